// The session context: construction over the stored settings, the per-user folders,
// the debug flags, the login and the connect with the chosen profile.
#include "SessionTestKit.h"
#include "app/uDM.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {

class TdmTest : public testing::Test {
protected:
    TSessionSite site;
    MessageRecorder messages;
    TStandardErrorRecorder errors;
};

// Types the password into the dialog and presses Enter in the password box.
void LogIn(TfrmLogin& dialog, const char* password) {
    auto* edPassword = dialog.findChild<QLineEdit*>(S("edPassword"));
    edPassword->setText(S(password));
    QTest::keyClick(edPassword, Qt::Key_Return);
}

// Tdm is given a null parent and a setup that points it at the dead port. Construction must throw
// EDatabaseError. The missing KAVEX folder shows the connect is tried before any folder is made.
// The dialog was never shown, and no box or standard-error line appeared.
TEST_F(TdmTest, AServerThatCannotBeReachedEndsTheConstructionBeforeAnyFolderOrDialog) {
    const TRefusingPort dead;
    const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
    EXPECT_THROW(Tdm(nullptr,
                     [&](TDbConnection& cnn) {
                         TSessionSite::PointAtServer(cnn);
                         cnn.SetPortNumber(dead.Port());
                     }),
                 EDatabaseError);
    EXPECT_FALSE(QFileInfo::exists(site.HDDir()));
    EXPECT_FALSE(driver.Done());
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

// Each row prepares the folders, optionally unsets LOCALAPPDATA, and states whether the login
// dialog must appear. The dialog appears only when the per-user folder exists or can be made.
TEST_F(TdmTest, PerUserFolders) {
    const struct {
        const char* name;
        std::function<void(const TSessionSite&)> prepare;
        bool unsetLocalAppData;
        bool dialogShown;
    } cases[] = {
        {"both present", [](const TSessionSite& s) { s.MakeFolders(); }, false, true},
        {"only the per-user one missing", [](const TSessionSite& s) { QDir().mkpath(s.HDDir()); },
         false, true},
        {"neither present", [](const TSessionSite&) {}, false, true},
        {"a file at the per-user folder's path",
         [](const TSessionSite& s) {
             QDir().mkpath(s.HDDir());
             // chopped(1) drops the trailing slash, so a plain file takes the per-user folder's
             // name and the folder cannot be created.
             QFile file(s.UserBinDir().chopped(1));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         false, false},
        {"LOCALAPPDATA not set", [](const TSessionSite&) {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own site with a fresh temporary root. Its destructor restores
        // LOCALAPPDATA and the current folder to the values the outer site set up.
        TSessionSite caseSite;
        c.prepare(caseSite);
        if (c.unsetLocalAppData)
            qunsetenv("LOCALAPPDATA");
        // Clears boxes left by earlier rows, so each row's check sees only its own.
        messages.Clear();
        // Taken before construction, so a failed row can show that the current folder did not
        // move.
        const QString before = QDir::currentPath();
        const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
        Tdm dm(nullptr, TSessionSite::PointAtServer);

        // The dialog is rejected or never shown, so no row ends started.
        EXPECT_FALSE(dm.isStart());
        EXPECT_EQ(driver.Done(), c.dialogShown);
        if (c.dialogShown) {
            EXPECT_TRUE(messages.Messages().isEmpty())
                << messages.Messages().join(S("|")).toStdString();
            EXPECT_TRUE(QFileInfo(caseSite.UserBinDir()).isDir());
            // currentPath has no trailing slash, while UserBinDir ends in one.
            EXPECT_EQ(QDir::currentPath() + S("/"), caseSite.UserBinDir());
            EXPECT_EQ(dm.UserBinDir(), caseSite.UserBinDir());
        } else {
            const QString folder =
                c.unsetLocalAppData ? S("%LOCALAPPDATA%/KAVEX/") : caseSite.UserBinDir();
            // With LOCALAPPDATA unset, the box names the literal "%LOCALAPPDATA%/KAVEX/" rather
            // than a real path.
            EXPECT_EQ(messages.Messages(), QStringList{S("Can not create Directory:\r") + folder});
            EXPECT_EQ(QDir::currentPath(), before);
        }
    }
    EXPECT_TRUE(errors.Messages().isEmpty());
}

TEST_F(TdmTest, DebugFlagOfTheMainSettingsFile) {
    const struct {
        const char* name;
        const char* ini; // nullptr: no file
        // Only DEBUG=1 turns the flag on. A missing file, 0, text that is not a number, or a
        // [DEBUG] section without DEBUG all leave it off.
        bool debug;
    } cases[] = {
        {"no file", nullptr, false},
        {"DEBUG=1", "[DEBUG]\nDEBUG=1\n", true},
        {"DEBUG=0", "[DEBUG]\nDEBUG=0\n", false},
        {"not a number", "[DEBUG]\nDEBUG=yes\n", false},
        {"only LOGREWRITE", "[DEBUG]\nLOGREWRITE=1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSessionSite caseSite;
        caseSite.MakeFolders();
        if (c.ini != nullptr)
            caseSite.WriteFile(S("lodvar.ini"), c.ini);
        const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
        const Tdm dm(nullptr, TSessionSite::PointAtServer);
        // The flag is read even though the login is then rejected.
        EXPECT_EQ(dm.Debug(), c.debug);
        EXPECT_TRUE(driver.Done());
    }
}

TEST_F(TdmTest, CancelledLoginLeavesNoProfileAndNoMessage) {
    site.WriteProfile();
    const TLoginDriver driver([](TfrmLogin& dialog) { dialog.reject(); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(dm.isStart());
    // After a cancel, no profile connection object exists and the session connection reports that
    // it is not connected.
    EXPECT_EQ(dm.db_cnn(), nullptr);
    EXPECT_FALSE(dm.cnn().Connected());
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

TEST_F(TdmTest, ProfileWhosePortDoesNotListenGivesOneErrorBoxNamingServerAndPort) {
    const TRefusingPort dead;
    site.WriteProfile(dead.Port());
    const TLoginDriver driver([](TfrmLogin& dialog) { LogIn(dialog, "U*U"); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(dm.isStart());
    // This failure goes to standard error, not to a box. The expected text keeps the two spaces
    // before the host.
    EXPECT_EQ(
        errors.Messages(),
        QStringList{
            S("PostgreSQL Server: could not connect to  127.0.0.1 on port %1.").arg(dead.Port())});
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(TdmTest, ProfileWhoseEveryServerIsDownGivesOneErrorBoxNamingEach) {
    const TRefusingPort first;
    const TRefusingPort second;
    site.WriteProfile(first.Port());
    // WriteProfile made the folders and lodvar.ini; this overwrites TEST.pdb with two servers. The
    // error line must list both, comma-separated, in the order given.
    site.WriteFile(Alias + S(".pdb"),
                   S("[CONNECTION]\nserver=127.0.0.1\nPort=%1\nserver2=127.0.0.1\nPort2=%2\n"
                     "db_name=lodvar\ndb_username=%3\n[Login]\nLogin=admin\n")
                       .arg(first.Port())
                       .arg(second.Port())
                       .arg(ProfileUser)
                       .toUtf8());
    const TLoginDriver driver([](TfrmLogin& dialog) { LogIn(dialog, "U*U"); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(dm.isStart());
    EXPECT_EQ(errors.Messages(), QStringList{S("PostgreSQL Server: could not connect to  127.0.0.1 "
                                               "on port %1, 127.0.0.1 on port %2.")
                                                 .arg(first.Port())
                                                 .arg(second.Port())});
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(TdmTest, ProfileThatTheDatabaseRefusesEndsWithoutAMessage) {
    site.WriteProfile(std::nullopt, S("no_such_database"));
    const TLoginDriver driver([](TfrmLogin& dialog) { LogIn(dialog, "U*U"); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(dm.isStart());
    // Here the profile connection exists but its database refuses it. The session is not started,
    // and neither a box nor a standard-error line appears.
    EXPECT_NE(dm.db_cnn(), nullptr);
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

TEST_F(TdmTest, SuccessfulLoginAndConnect) {
    site.WriteProfile();
    // Rewrites lodvar.ini to keep the alias and add DEBUG=1.
    site.WriteFile(S("lodvar.ini"), "[CONNECTION]\nDB_ALIAS=TEST\n[DEBUG]\nDEBUG=1\n");
    const TLoginDriver driver([](TfrmLogin& dialog) { LogIn(dialog, "U*U"); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);

    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(dm.isStart());
    EXPECT_TRUE(dm.Debug());
    EXPECT_EQ(dm.Login(), S("admin"));
    ASSERT_NE(dm.db_cnn(), nullptr);
    EXPECT_EQ(dm.db_cnn()->Alias(), Alias);
    EXPECT_EQ(dm.db_cnn()->DBUserName(), ProfileUser);
    EXPECT_EQ(QDir::currentPath() + S("/"), site.UserBinDir());
    // The session now runs on the profile's connection.
    ASSERT_TRUE(dm.cnn().Connected());
    EXPECT_EQ(dm.cnn().Username(), ProfileUser);
    // Asks the server itself which role the session uses, so a client-side name alone cannot pass.
    const TPgResult who = dm.cnn().Execute("select current_user", {});
    EXPECT_STREQ(PQgetvalue(who.get(), 0, 0), "profile_user");
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

// A site that installed the server's password check (db/harden_login.sql): the same dialog
// logs into the same session, though the client can no longer read the users table.
TEST_F(TdmTest, SuccessfulLoginWhereTheServerChecksPasswords) {
    const TPgTestServer& server = TPgTestServer::Instance();
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(S("harden_login.sql")));
    // The local destructor runs the removal script even when an assertion ends the test early.
    // Catching Exception keeps a failed removal from throwing out of a destructor; it is reported
    // as a failure instead.
    struct TRemoveCheck {
        ~TRemoveCheck() {
            try {
                TPgTestServer::Instance().ExecFileAsSuperuser(
                    TPgTestServer::DbFile(S("harden_login_remove.sql")));
            } catch (const Exception& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
    } removeCheck;
    site.WriteProfile();
    const TLoginDriver driver([](TfrmLogin& dialog) { LogIn(dialog, "U*U"); });
    const Tdm dm(nullptr, TSessionSite::PointAtServer);

    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(dm.isStart());
    EXPECT_EQ(dm.Login(), S("admin"));
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(errors.Messages().isEmpty());
}

} // namespace
