/*
 * Runs a session from the single-instance guard to the exit code. RunLodvar exports the per-user
 * folder variable, takes the guard, builds the application object with its boxes and calls
 * RunSession. RunSession builds the session context; when its isStart holds, it builds the main
 * window through the factory and runs the event loop until the window closes. An Exception on the
 * way becomes the connection-error box, naming the server, port and database of whichever
 * connection the step reached.
 */
#include "app/Startup.h"

#include "app/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/OsServices.h"
#include "platform/SingleInstance.h"
#include "ui/forms/ufrmMain.h"
#include "ui/map/WebMapView.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

TConnectionTexts ConnectionTexts(const TDbConnection& cnn, bool ASubstitute) {
    TConnectionTexts texts{cnn.Server(), QString::number(cnn.Port()), cnn.Database()};
    // With ASubstitute, an empty server or database is filled with the defaults; without it, empty
    // texts stay empty.
    if (ASubstitute && texts.Server.isEmpty())
        texts.Server = QStringLiteral("127.0.0.1");
    if (ASubstitute && texts.Database.isEmpty())
        texts.Database = QStringLiteral("DEMO");
    return texts;
}

QString ConnectionErrorText(const TConnectionTexts& ATexts, const QString& AMessage) {
    // Each "\r" shows as a line break, because the installed boxes replace it with "\n".
    return QCoreApplication::translate("Startup", "Error while connecting to:\rServer: ") +
           ATexts.Server + QCoreApplication::translate("Startup", "\rPort: ") + ATexts.Port +
           QCoreApplication::translate("Startup", "\rDatabase: ") + ATexts.Database +
           QCoreApplication::translate("Startup", "\rMessage: ") + AMessage;
}

std::unique_ptr<QWidget> CreateMainWindow(Tdm& dm) {
    return std::make_unique<TfrmMain>(dm.Queries());
}

void PrepareMainWindow() {
    TWebMapView::Profile();
}

namespace {

// The stored settings the session context opens its connection with, as they are: a
// failure of that open names what was tried.
TConnectionTexts StoredConnectionTexts(const Tdm::TStoredSettings& AStoredSettings) {
    // A throwaway query set: the settings are applied to its connection only to read them back
    // before the real context exists.
    TDMQueries stored;
    if (AStoredSettings)
        AStoredSettings(*stored.cnn);
    return ConnectionTexts(*stored.cnn, false);
}

} // namespace

int RunSession(const TMainWindowFactory& ACreateMainWindow,
               const Tdm::TStoredSettings& AStoredSettings,
               const Tdm::TBesidePasswordCheck& APrepareMainWindow) {
    TConnectionTexts texts = StoredConnectionTexts(AStoredSettings);
    try {
        // The login dialog and the boxes before the main window must not end the run.
        QApplication::setQuitOnLastWindowClosed(false);
        auto dm = std::make_unique<Tdm>(nullptr, AStoredSettings, APrepareMainWindow);
        // From here on, errors from the window or its loop name the opened connection, with its
        // empty fields filled.
        texts = ConnectionTexts(dm->cnn(), true);
        if (dm->isStart()) {
            std::unique_ptr<QWidget> frmMain = ACreateMainWindow(*dm);
            QApplication::setQuitOnLastWindowClosed(true);
            frmMain->showMaximized();
            QApplication::exec();
            // The window goes first: it uses the queries of dm.
            frmMain.reset();
            dm.reset();
            return ExitNormal;
        }
        texts = ConnectionTexts(dm->cnn(), false);
        dm.reset();
    } catch (const Exception& e) {
        ShowMessage(ConnectionErrorText(texts, e.Message()));
    }
    return ExitWithoutMainWindow;
}

int RunLodvar(int& argc, char** argv) {
    // The per-user folder is found through %LOCALAPPDATA%, which POSIX systems lack.
    Os::ExportLocalAppData();
    std::optional<TSingleInstance> guard;
    try {
        guard.emplace(SingleInstanceName);
    } catch (const EOSError& e) {
        std::fprintf(stderr, "lodvar: %s\n", e.Message().toLocal8Bit().constData());
        return ExitSystemError;
    }
    if (guard->AlreadyRunning())
        return ExitNormal;
    TApplication app(argc, argv);
    InstallMessageBoxes();
    return RunSession();
}
