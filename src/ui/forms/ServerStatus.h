// The status bar's note of the database server in use ("lblServer"), for a session whose
// profile names several servers: its host and port, and whether it is a standby. It
// follows the session's connection as it moves to another server. With one server there
// is nothing to choose and it stays hidden, so the designed window is unchanged.
#pragma once

#include <QLabel>

class TDbConnection;

class TServerStatus : public QLabel {
    Q_OBJECT

public:
    explicit TServerStatus(TDbConnection& connection, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ServerInUseChanged(const QString& server);

    TDbConnection& FConnection;
};
