/*
 * Keeps a label naming the connection's server in use, with a standby mark, and refreshes it when
 * it is built, when the connection signals a change of server and when the language changes. It is
 * visible only when the connection has further servers and a server name is known.
 */
#include "ui/forms/ServerStatus.h"

#include "data/uDbConnection.h"

#include <QEvent>

TServerStatus::TServerStatus(TDbConnection& connection, QWidget* parent)
    : QLabel(parent), FConnection(connection) {
    setObjectName(QStringLiteral("lblServer"));
    connect(&FConnection, &TDbConnection::ServerInUseChanged, this,
            &TServerStatus::ServerInUseChanged);
    ServerInUseChanged(FConnection.ServerInUse());
}

void TServerStatus::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ServerInUseChanged(FConnection.ServerInUse());
}

void TServerStatus::ServerInUseChanged(const QString& server) {
    setVisible(!FConnection.FurtherServers().empty() && !server.isEmpty());
    setText(FConnection.ServerIsStandby() ? tr("Сервер: %1 (резервний)").arg(server)
                                          : tr("Сервер: %1").arg(server));
}
