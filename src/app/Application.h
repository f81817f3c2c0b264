// The application object and the real boxes behind the message channel.
//
// TApplication catches every exception at the event loop, so none crosses it; what it
// catches goes to the standard error box (platform/MessageBox.h).
#pragma once

#include "platform/MessageBox.h"

#include <QApplication>

// Installs the real boxes (QMessageBox, centred, one OK button, "\r" shown as a line
// break) behind ShowMessage and ShowStandardError.
void InstallMessageBoxes();

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // Delivers the event; an exception thrown by a handler ends in the standard error
    // box instead of crossing the event loop.
    bool notify(QObject* receiver, QEvent* event) override;
};
