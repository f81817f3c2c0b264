// The start-up: one instance per user session (real processes of the program), the
// session's paths to the main window or to the end, and the connection-error box.
#include "SessionTestKit.h"
#include "app/Startup.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

namespace {

// Whether the process holds a flock, as the kernel lists them.
bool HoldsFlock(qint64 pid) {
    // Reads the kernel's lock table once per call. A held flock appears as a line such as "1:
    // FLOCK ADVISORY WRITE 4242 00:1a:123 0 EOF". Once runs of spaces are collapsed, field 1 is
    // the lock type and field 4 is the owner's pid. Any flock held by the pid counts, whichever
    // file it is on.
    QFile locks(S("/proc/locks"));
    // An unreadable table reads as "no lock", so AwaitGuard ends in its timeout failure rather
    // than here.
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The size check skips the empty piece after the final newline and any short line. A
        // waiting lock's line carries "->" in field 1, so only held locks match.
        if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid)
            return true;
    }
    return false;
}

// Real processes of the program with a runtime folder and a per-user folder of their own.
class TProgramTest : public testing::Test {
protected:
    // Each test gets its own runtime folder and application-data folder, so the single-instance
    // lock and the settings are never shared with other runs or tests.
    TProgramTest() {
        EXPECT_TRUE(FRuntime.isValid());
        ::chmod(QFile::encodeName(FRuntime.path()).constData(), 0700);
        FEnvironment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child open its windows and boxes without a display.
        FEnvironment.insert(S("QT_QPA_PLATFORM"), S("offscreen"));
        FEnvironment.insert(S("XDG_RUNTIME_DIR"), FRuntime.path());
        FEnvironment.insert(S("LOCALAPPDATA"), FAppData.path());
    }

    // The program is started with no arguments and this test's environment. A start that fails is
    // reported but still returned, so the caller's waits fail too.
    std::unique_ptr<QProcess> Start() {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnvironment);
        process->start(S(LODVAR_PROGRAM), {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Waits until the program has passed its guard (it then waits in its first box,
    // whatever the built-in server answers).
    static void AwaitGuard(const QProcess& process) {
        // Polls for up to 30 s while processing events. The child's flock is the sign that its
        // guard has been passed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return HoldsFlock(process.processId()); }, 30000));
        // The child must still be running after taking the lock; an exit right after the guard
        // would fail here.
        EXPECT_EQ(process.state(), QProcess::Running);
    }

    // Killing the process ends it at once. Its flock goes with it, which is what lets a later
    // Start pass the guard again.
    static void Stop(QProcess& process) {
        process.kill();
        process.waitForFinished();
    }

    QTemporaryDir FRuntime;
    QTemporaryDir FAppData;
    QProcessEnvironment FEnvironment;
};

TEST_F(TProgramTest, SecondInstanceEndsSilentlyAndTheNextStartRunsAgain) {
    const auto first = Start();
    AwaitGuard(*first);

    // The second instance finds the first one's lock and must end by itself. It must exit normally
    // with ExitNormal and write nothing to either stream, and the first instance must keep
    // running.
    const auto second = Start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), ExitNormal);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);

    // With the first instance dead, its lock is released, so a third start must reach the guard
    // again.
    Stop(*first);
    const auto third = Start();
    AwaitGuard(*third);
    Stop(*third);
}

TEST_F(TProgramTest, GuardThatCannotBeCreatedEndsWithTheSystemMessage) {
    // Whatever the lock file's name, a folder there cannot be opened as the lock.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    const QString lock = SingleInstanceLockPath(SingleInstanceName);
    qunsetenv("XDG_RUNTIME_DIR");
    // A directory at the lock file's path cannot be opened as the lock file, so the child's guard
    // fails.
    ASSERT_TRUE(QDir().mkpath(lock));

    const auto process = Start();
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitCode(), ExitSystemError);
    const QString error = QString::fromLocal8Bit(process->readAllStandardError());
    // Only the prefix is compared. The system's reason text follows ": " and varies by platform.
    EXPECT_TRUE(error.startsWith(S("lodvar: Cannot open the lock file ") + lock + S(": ")))
        << error.toStdString();
}

class TSessionStartTest : public testing::Test {
protected:
    // The database named after the role is created only when pg_database has no row for it, so a
    // rerun on the same server does not fail on an existing database.
    static void SetUpTestSuite() {
        // An empty database name makes the client library use the user's name.
        auto& server = TPgTestServer::Instance();
        if (server.QueryValueAsSuperuser(
                S("SELECT count(*) FROM pg_database WHERE datname = 'profile_user'")) == S("0"))
            server.ExecAsSuperuser(S("CREATE DATABASE profile_user"), S("postgres"));
    }

    // The site points LOCALAPPDATA at a temporary folder for the whole test. The recorders collect
    // message boxes and standard-error lines. windows counts the calls to the main-window factory.
    TSessionSite site;
    MessageRecorder messages;
    TStandardErrorRecorder errors;
    int windows = 0;
};

// Logs in as admin.
void LogIn(TfrmLogin& dialog) {
    // Types the admin password that the server's users table accepts ("U*U"). Return in the
    // password box submits the dialog.
    auto* edPassword = dialog.findChild<QLineEdit*>(S("edPassword"));
    edPassword->setText(S("U*U"));
    QTest::keyClick(edPassword, Qt::Key_Return);
}

// The box names the server, port and database the connection tried, as they are (the
// design's empty lines said only that nothing had been remembered yet).
TEST_F(TSessionStartTest, StoredSettingsThatFailGiveTheBoxWithTheValuesTried) {
    const TRefusingPort dead;
    // If the dialog ever appeared, it would be rejected. Done() staying false later proves the
    // failure came before any dialog.
    const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
    const int code = RunSession(
        [&](Tdm&) {
            ++windows;
            return std::make_unique<QMainWindow>();
        },
        [&](TDbConnection& cnn) {
            // The connection is pointed at the test server first and then given the dead port and
            // an empty database, so the box must show exactly those values.
            TSessionSite::PointAtServer(cnn);
            cnn.SetPortNumber(dead.Port());
            cnn.SetDatabase(QString());
        });
    EXPECT_EQ(code, ExitWithoutMainWindow);
    EXPECT_FALSE(driver.Done());
    EXPECT_EQ(windows, 0);
    // Exactly one box. Its fields are separated by \r, and the empty database is shown as it is,
    // not replaced. The size check requires some text after "Message: ".
    ASSERT_EQ(messages.Messages().size(), 1);
    const QString prefix = S("Error while connecting to:\rServer: %1\rPort: %2\rDatabase: \r"
                             "Message: ")
                               .arg(TPgTestServer::Instance().Host())
                               .arg(dead.Port());
    EXPECT_TRUE(messages.Messages()[0].startsWith(prefix)) << messages.Messages()[0].toStdString();
    EXPECT_GT(messages.Messages()[0].size(), prefix.size());
}

TEST_F(TSessionStartTest, MainWindowThatFailsShowsTheRememberedTextsWithDemoForNoDatabase) {
    // The profile names no database. The login still works because the server has a database named
    // after the role.
    site.WriteProfile(std::nullopt, QString());
    const TLoginDriver driver(LogIn);
    const int code = RunSession(
        [&](Tdm& dm) -> std::unique_ptr<QWidget> {
            ++windows;
            dm.cnn().SetServer(S("changed after the texts were taken"));
            throw Exception(S("no window"));
        },
        TSessionSite::PointAtServer);
    EXPECT_EQ(code, ExitWithoutMainWindow);
    EXPECT_EQ(windows, 1);
    // Unlike the stored-settings failure, this box replaces the empty database with DEMO.
    EXPECT_EQ(messages.Messages(),
              QStringList{S("Error while connecting to:\rServer: 127.0.0.1\rPort: %1\r"
                            "Database: DEMO\rMessage: no window")
                              .arg(TPgTestServer::Instance().Port())});
}

TEST(ConnectionTexts, Substitutions) {
    const struct {
        const char* name;
        const char* server;
        int port;
        const char* database;
        bool substitute;
        TConnectionTexts texts;
    } cases[] = {
        {"all empty, substituted", "", 0, "", true, {S("127.0.0.1"), S("0"), S("DEMO")}},
        {"all empty, as they are", "", 0, "", false, {S(""), S("0"), S("")}},
        {"all set", "db.site", 6543, "lodvar", true, {S("db.site"), S("6543"), S("lodvar")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection for each case, so no setting carries over from the previous row.
        TDbConnection cnn;
        cnn.SetServer(S(c.server));
        cnn.SetPortNumber(c.port);
        cnn.SetDatabase(S(c.database));
        const TConnectionTexts texts = ConnectionTexts(cnn, c.substitute);
        EXPECT_EQ(texts.Server, c.texts.Server);
        EXPECT_EQ(texts.Port, c.texts.Port);
        EXPECT_EQ(texts.Database, c.texts.Database);
    }
}

TEST_F(TSessionStartTest, CancelledLoginEndsWithoutMainWindowOrMessage) {
    site.WriteProfile();
    const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
    const int code = RunSession(
        [&](Tdm&) {
            ++windows;
            return std::make_unique<QMainWindow>();
        },
        TSessionSite::PointAtServer);
    EXPECT_EQ(code, ExitWithoutMainWindow);
    // Done() true means the dialog was shown and rejected. No window was made, and neither a box
    // nor a standard-error line was produced.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(windows, 0);
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

TEST_F(TSessionStartTest, LoginOpensTheMainWindowMaximisedUntilItCloses) {
    site.WriteProfile();
    const TLoginDriver driver(LogIn);
    // The QPointer turns null once the window is deleted; the isNull check after RunSession relies
    // on this.
    QPointer<QWidget> shown;
    // The closer is created inside the factory, once the window exists. It is a std::optional
    // because TWhen can be neither copied nor moved, and it must outlive the factory call.
    std::optional<TWhen> closer;
    const int code = RunSession(
        [&](Tdm& dm) -> std::unique_ptr<QWidget> {
            ++windows;
            EXPECT_TRUE(dm.isStart());
            EXPECT_EQ(dm.Login(), S("admin"));
            auto window = CreateMainWindow(dm);
            shown = window.get();
            // The closer waits until the session shows the window, checks that it is maximised,
            // then closes it. Closing it ends RunSession with ExitNormal.
            closer.emplace([&] { return shown && shown->isVisible(); },
                           [&] {
                               EXPECT_TRUE(shown->windowState() & Qt::WindowMaximized);
                               shown->close();
                           });
            return window;
        },
        TSessionSite::PointAtServer);
    EXPECT_EQ(code, ExitNormal);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(closer && closer->Done());
    EXPECT_TRUE(shown.isNull()); // freed before the session context
    // A first run has no stored date range, so the window's first refresh says so.
    ASSERT_EQ(messages.Messages().size(), 1);
    // The only box is the first refresh's fetch error for "commands". No standard-error line is
    // expected.
    EXPECT_TRUE(messages.Messages().front().startsWith(S("Error while fetching \"commands\":\r")))
        << messages.Messages().front().toStdString();
    EXPECT_TRUE(errors.Messages().isEmpty());
}

} // namespace
