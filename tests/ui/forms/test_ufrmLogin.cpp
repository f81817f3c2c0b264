// The login dialog against the test server: the flows and messages of an attempt, the
// remembered settings, the key rules, the form's controls and the layout indicator.
#include "../../app/SessionTestKit.h"
#include "app/uDM.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

// Looks up a line edit by object name. findChild gives null when no child has that name, and every
// caller dereferences the result at once, so the name must exist on the form.
QLineEdit* Edit(TfrmLogin& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(S(name));
}

// Lets the dialog finish an attempt: input given meanwhile is dropped until then.
void Settle(TfrmLogin& dialog) {
    // qWaitFor keeps processing events until the dialog reports no attempt in progress, or until
    // its default timeout; the EXPECT fails the test if the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.LoginInProgress(); }));
}

// gtest builds a new fixture for each test, so site, messages and errors start empty every time.
// They are destroyed in reverse order after the test body.
class TLoginDialogTest : public testing::Test {
protected:
    // Runs once before the suite's first test. Dropping NOT NULL lets the NULL-hash row be
    // inserted. Deleting both logins first lets the insert repeat against a server that already
    // holds them.
    static void SetUpTestSuite() {
        // Users whose stored hash is empty or NULL.
        TPgTestServer::Instance().ExecAsSuperuser(
            S("ALTER TABLE kavex.central_users ALTER central_password DROP NOT NULL;"
              "DELETE FROM kavex.central_users WHERE central_login IN ('nohash', 'nullhash');"
              "INSERT INTO kavex.central_users (central_surname, central_name, central_login,"
              " central_password, central_creator_name, central_creator_user_uuid,"
              " central_unit_uuid) VALUES"
              " ('S', 'N', 'nohash', '', 'c', gen_random_uuid(), gen_random_uuid()),"
              " ('S', 'N', 'nullhash', NULL, 'c', gen_random_uuid(), gen_random_uuid());"));
    }

    // The session context, its own login at construction cancelled.
    std::unique_ptr<Tdm> MakeDm() {
        // The driver lives only until MakeDm returns, so it answers only the dialog opened while
        // Tdm is constructed. Drivers created later in a test handle the later dialogs.
        const TLoginDriver cancel([](TfrmLogin& dialog) { dialog.reject(); });
        auto dm = std::make_unique<Tdm>(nullptr, TSessionSite::PointAtServer);
        // Drops whatever the construction-time login recorded, so each test compares only the
        // messages of its own attempts.
        messages.Clear();
        return dm;
    }

    TSessionSite site;
    MessageRecorder messages;
    TStandardErrorRecorder errors;
};

TEST_F(TLoginDialogTest, OneAttempt) {
    // accepted means the attempt itself closed the dialog; result is what ExecuteLogin returns.
    // They differ only in "no alias", where the password is accepted but ExecuteLogin still
    // returns false and gives no profile.
    const struct {
        const char* name;
        bool alias;
        const char* user;
        const char* password;
        QStringList messages;
        bool accepted;
        bool result;
    } cases[] = {
        {"empty user name", true, "", "U*U", {S("Provide UserName.")}, false, false},
        {"unknown user", true, "ghost", "U*U", {S("Username: \rghost\r not found.")}, false, false},
        {"empty hash",
         true,
         "nohash",
         "x",
         {S("DB Error:Invalid base64 hash string")},
         false,
         false},
        {"NULL hash",
         true,
         "nullhash",
         "x",
         {S("DB Error:Invalid base64 hash string")},
         false,
         false},
        {"wrong password", true, "admin", "U*U*", {S("Wrong password.")}, false, false},
        {"right password", true, "admin", "U*U", {}, true, true},
        {"other user", true, "operator", "U*U*", {}, true, true},
        {"no alias", false, "admin", "U*U", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each case, so a login written by an accepted case does not reach the next
        // case.
        TSessionSite caseSite;
        caseSite.WriteProfile();
        // Without the alias, the settings file is replaced by one holding only a [LOCALE] section;
        // the user check itself still passes.
        if (!c.alias)
            caseSite.WriteFile(S("lodvar.ini"), "[LOCALE]\nLANG=1033\n");
        auto dm = MakeDm();
        bool stayedOpen = false;
        // Return in the password box runs the attempt before keyClick returns, so the messages can
        // be compared straight after it.
        const TLoginDriver driver([&](TfrmLogin& dialog) {
            Edit(dialog, "edUserName")->setText(S(c.user));
            Edit(dialog, "edPassword")->setText(S(c.password));
            QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Return);
            EXPECT_EQ(messages.Messages(), c.messages);
            // Still visible after Return means the attempt failed and the dialog stayed open; a
            // successful attempt hides it.
            stayedOpen = dialog.isVisible();
            if (stayedOpen) {
                // Every failed attempt leaves the boxes as typed.
                EXPECT_EQ(Edit(dialog, "edUserName")->text(), S(c.user));
                EXPECT_EQ(Edit(dialog, "edPassword")->text(), S(c.password));
                // Rejecting is what lets ExecuteLogin return after a failed attempt.
                dialog.reject();
            }
        });
        std::unique_ptr<TLodvarConnection> profile;
        // ExecuteLogin blocks until the dialog closes and fills profile only on success, as the
        // next checks assert.
        EXPECT_EQ(ExecuteLogin(*dm, profile), c.result);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(stayedOpen, !c.accepted);
        EXPECT_EQ(profile != nullptr, c.result);
        // Whichever way the dialog closed, the frmLogin pointer is back to null.
        EXPECT_EQ(frmLogin, nullptr);
        if (c.accepted) {
            EXPECT_EQ(dm->Login(), S(c.user));
        }
        // Closing the dialog closes the users query.
        EXPECT_FALSE(dm->Queries().qUsers->Active());
        // Refusals go to the message recorder. The error recorder stays empty in every case,
        // including those with refusals.
        EXPECT_TRUE(errors.Messages().isEmpty());
    }
}

// The work given to the session context runs on the main thread beside each password
// check, and neither its presence nor its failure changes what an attempt gives.
TEST_F(TLoginDialogTest, WorkBesideThePasswordCheck) {
    // runs is how often the work is expected to run, and start the expected isStart(). An unknown
    // user is refused before any password check, so the work runs 0 times.
    const struct {
        const char* name;
        const char* user;
        const char* password;
        bool workThrows;
        int runs;
        bool start;
    } cases[] = {
        {"unknown user: no check", "ghost", "U*U", false, 0, false},
        {"wrong password", "admin", "U*U*", false, 1, false},
        {"right password", "admin", "U*U", false, 1, true},
        {"failing work", "admin", "U*U", true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSessionSite caseSite;
        caseSite.WriteProfile();
        int runs = 0;
        bool onMainThread = true;
        const auto work = [&] {
            ++runs;
            // The && latches the flag: one run off the main thread leaves it false for the rest of
            // the case.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            if (c.workThrows)
                throw Exception(S("engine failed"));
        };
        const TLoginDriver driver([&](TfrmLogin& dialog) {
            Edit(dialog, "edUserName")->setText(S(c.user));
            Edit(dialog, "edPassword")->setText(S(c.password));
            QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Return);
            if (dialog.isVisible())
                dialog.reject();
        });
        // Here Tdm's own construction-time login is the one the driver answers. MakeDm is not
        // used, because the work must be passed in.
        const Tdm dm(nullptr, TSessionSite::PointAtServer, work);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(runs, c.runs);
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(dm.isStart(), c.start);
        EXPECT_TRUE(errors.Messages().isEmpty());
        // The fixture's recorder is shared by all the cases in the loop, so each case clears the
        // messages it left.
        messages.Clear();
    }
}

TEST_F(TLoginDialogTest, WrongPasswordThenRightOneWritesTheLoginToTheMainSettingsOnly) {
    site.WriteProfile();
    auto dm = MakeDm();
    const TLoginDriver driver([&](TfrmLogin& dialog) {
        // The user name comes already filled from the profile that WriteProfile writes.
        EXPECT_EQ(Edit(dialog, "edUserName")->text(), S("admin"));
        QTest::keyClicks(Edit(dialog, "edPassword"), S("U*U*"));
        QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Return);
        EXPECT_EQ(messages.Messages(), QStringList{S("Wrong password.")});
        ASSERT_TRUE(dialog.isVisible());
        // A key sent before the attempt finishes would be dropped, so the Backspace could be lost.
        Settle(dialog);
        // Backspace turns the typed "U*U*" into "U*U", which is the password the earlier cases
        // accept. The following Return therefore succeeds.
        QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Backspace);
        QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Return);
    });
    std::unique_ptr<TLodvarConnection> profile;
    EXPECT_TRUE(ExecuteLogin(*dm, profile));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->Alias(), Alias);
    // Only the first, failed attempt left a message; the second one closed the dialog without any.
    EXPECT_EQ(messages.Messages(), QStringList{S("Wrong password.")});
    const TIniFile ini(site.IniFileName());
    // The "none" default tells a missing key apart from a written "admin".
    EXPECT_EQ(ini.ReadString(S("Login"), S("Login"), S("none")), S("admin"));
    const TIniFile pdb(site.UserBinDir() + S("TEST.pdb"));
    EXPECT_EQ(pdb.ReadString(S("Login"), S("Login"), S("none")), S("admin"));
}

TEST_F(TLoginDialogTest, RememberedPasswordLogsInAtOnce) {
    site.WriteProfile(std::nullopt, S("lodvar"), S("U*U"));
    auto dm = MakeDm();
    const TLoginDriver driver([&](TfrmLogin& dialog) {
        // A remembered user name puts the focus into the password box.
        EXPECT_EQ(dialog.focusWidget(), Edit(dialog, "edPassword"));
        EXPECT_EQ(Edit(dialog, "edPassword")->text(), S("U*U"));
        dialog.findChild<QPushButton*>(S("btnLogin"))->click();
    });
    std::unique_ptr<TLodvarConnection> profile;
    EXPECT_TRUE(ExecuteLogin(*dm, profile));
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(TLoginDialogTest, WithoutAUserNameTheFocusStartsInTheUserNameBox) {
    site.WriteProfile();
    // An empty Login key in TEST.pdb leaves no remembered user name.
    site.WriteFile(S("TEST.pdb"), "[Login]\nLogin=\n");
    auto dm = MakeDm();
    const TLoginDriver driver([&](TfrmLogin& dialog) {
        EXPECT_EQ(dialog.focusWidget(), Edit(dialog, "edUserName"));
        dialog.reject();
    });
    std::unique_ptr<TLodvarConnection> profile;
    EXPECT_FALSE(ExecuteLogin(*dm, profile));
}

TEST_F(TLoginDialogTest, UnwritableMainSettingsFileKeepsTheDialogOpen) {
    // Only the folders are made; no profile is written in this test.
    site.MakeFolders();
    // A folder where the file should be: no write can succeed, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(site.IniFileName()));
    auto dm = MakeDm();
    const QString refused = S("Unable to write to ") + site.IniFileName();
    // Constructing Tdm already tries to write the file and reports one error ending in a period.
    EXPECT_EQ(errors.Messages(), QStringList{refused + S(".")});
    const TLoginDriver driver([&](TfrmLogin& dialog) {
        Edit(dialog, "edUserName")->setText(S("admin"));
        Edit(dialog, "edPassword")->setText(S("U*U"));
        // Both attempts fail in the same way, each giving a "DB Error:" message without the final
        // period. Settle between them keeps the second Enter from being dropped.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::keyClick(Edit(dialog, "edPassword"), Qt::Key_Return);
            Settle(dialog);
        }
        EXPECT_EQ(messages.Messages(),
                  (QStringList{S("DB Error:") + refused, S("DB Error:") + refused}));
        EXPECT_TRUE(dialog.isVisible());
        // The connection is still up, so the attempt failed after connecting, at the write.
        EXPECT_TRUE(dm->cnn().Connected());
        dialog.reject();
    });
    std::unique_ptr<TLodvarConnection> profile;
    EXPECT_FALSE(ExecuteLogin(*dm, profile));
    EXPECT_TRUE(driver.Done());
}

// The session connection is pointed at a profile only when one of its servers answers
// the port probe; with none, the message names each of them.
TEST_F(TLoginDialogTest, SetUpDmCnnProbesEveryServerOfTheProfile) {
    site.WriteProfile();
    auto dm = MakeDm();
    const TRefusingPort dead;
    const TRefusingPort alsoDead;
    const int live = TPgTestServer::Instance().Port();
    const QString host = TPgTestServer::Instance().Host();
    // For ports {p} the expected text is the fixed sentence followed by "\r Server: <host>\r Port:
    // p". Each further port adds one more pair, in the profile's order.
    const auto down = [&](const std::vector<int>& ports) {
        QString text = S("PostgreSQL Server's port could not be reached.");
        for (const int port : ports)
            text += S("\r Server: ") + host + S("\r Port: ") + QString::number(port);
        return text;
    };
    const struct {
        const char* name;
        std::vector<int> ports; // the profile's servers, the first one first
        QString message;
        int inUse; // the port connected to; 0: none
    } cases[] = {
        {"one server that answers", {live}, QString(), live},
        {"one server, down", {dead.Port()}, down({dead.Port()}), 0},
        {"the first of two answers", {live, dead.Port()}, QString(), live},
        {"only the second answers", {dead.Port(), live}, QString(), live},
        {"none of two answers",
         {dead.Port(), alsoDead.Port()},
         down({dead.Port(), alsoDead.Port()}),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A dialog built directly, never executed; SetUpDmCnn is called on it by hand.
        TfrmLogin dialog(*dm);
        TLodvarConnection profile(site.UserBinDir(), dm->cnn());
        profile.setServer(host);
        profile.SetPortNumber(c.ports.front());
        // The first port is the profile's own server; any further ports become the further
        // servers.
        std::vector<TDbServerAddress> further;
        for (size_t i = 1; i < c.ports.size(); ++i)
            further.push_back({host, c.ports[i]});
        profile.setFurtherServers(further);
        profile.setDBName(S("lodvar"));
        profile.setDBUserName(ProfileUser);
        profile.setDbPasswd(QString::fromLatin1(SiteConfig::ProfilePassword));
        // Closing first makes Connected() reflect only this case's probe.
        dm->cnn().Close();
        // An empty string means a server answered and the connection was set up.
        EXPECT_EQ(dialog.SetUpDmCnn(&profile), c.message);
        EXPECT_EQ(dm->cnn().Connected(), c.inUse != 0);
        if (c.inUse != 0) {
            EXPECT_EQ(dm->cnn().ServerInUse(), host + S(":") + QString::number(c.inUse));
            EXPECT_EQ(dm->cnn().Username(), ProfileUser);
        }
    }
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(TLoginDialogTest, KeyRules) {
    site.WriteProfile();
    auto dm = MakeDm();
    const struct {
        const char* name;
        const char* box;
        Qt::Key key;
        bool closes;
    } cases[] = {
        {"Enter in the user-name box", "edUserName", Qt::Key_Return, false},
        {"keypad Enter in the user-name box", "edUserName", Qt::Key_Enter, false},
        {"Escape in the user-name box", "edUserName", Qt::Key_Escape, false},
        {"Escape in the password box", "edPassword", Qt::Key_Escape, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        const TLoginDriver driver([&](TfrmLogin& dialog) {
            // A password is filled in, so a key that started an attempt would have something to
            // check.
            Edit(dialog, "edPassword")->setText(S("U*U"));
            // Enter and keypad Enter in the user-name box neither submit nor close, and Escape
            // there is ignored as well. Only Escape in the password box closes the dialog.
            QTest::keyClick(Edit(dialog, c.box), c.key);
            closed = !dialog.isVisible();
            if (!closed)
                dialog.reject();
        });
        std::unique_ptr<TLodvarConnection> profile;
        // No case logs in: the only closing key is Escape, and rejecting gives false.
        EXPECT_FALSE(ExecuteLogin(*dm, profile));
        EXPECT_EQ(closed, c.closes);
        EXPECT_TRUE(messages.Messages().isEmpty());
        // No attempt ran: the users query was never opened on the session connection.
        EXPECT_FALSE(dm->cnn().Connected());
    }
}

TEST_F(TLoginDialogTest, SecondEnterDuringAnAttemptStartsNoSecondAttempt) {
    site.WriteProfile();
    auto dm = MakeDm();
    // Queued behind the two Enters, as input given during the check is.
    struct TProbe : QObject {
        bool ran = false;
        bool busy = false;
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            ran = true;
            // True only if the probe was delivered while the attempt still ran, which shows that
            // events queued behind the Enters are processed during the check.
            busy = frmLogin != nullptr && frmLogin->LoginInProgress();
            return true;
        }
    } probe;
    // The lookup runs inside the attempt: the wait cursor shows while it does.
    int lookups = 0;
    bool waitCursorDuringLookup = false;
    // Counts only changes that happen during an attempt while the users query is open, so opening
    // and closing outside an attempt are not counted.
    QObject::connect(dm->Queries().qUsers, &TDbQuery::DataSetChanged, [&] {
        if (frmLogin == nullptr || !frmLogin->LoginInProgress() || !dm->Queries().qUsers->Active())
            return;
        ++lookups;
        waitCursorDuringLookup = QApplication::overrideCursor() != nullptr &&
                                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    std::optional<TWhen> settled;
    const TLoginDriver driver([&](TfrmLogin& dialog) {
        QLineEdit* edPassword = Edit(dialog, "edPassword");
        edPassword->setText(S("U*U*"));
        // Posting queues both presses together instead of sending them one at a time. The probe is
        // posted after them, so it is delivered after both.
        for (int i = 0; i < 2; ++i)
            QCoreApplication::postEvent(
                edPassword, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
        // The checks and the reject wait until the attempt is over and the probe has been
        // delivered.
        settled.emplace([&] { return !dialog.LoginInProgress() && probe.ran; },
                        [&] {
                            EXPECT_EQ(messages.Messages(), QStringList{S("Wrong password.")});
                            // The wait cursor is restored once the attempt ends.
                            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
                            dialog.reject();
                        });
    });
    std::unique_ptr<TLodvarConnection> profile;
    EXPECT_FALSE(ExecuteLogin(*dm, profile));
    ASSERT_TRUE(settled && settled->Done());
    EXPECT_TRUE(probe.ran);
    EXPECT_TRUE(probe.busy);
    // One lookup for two Enters: the second press, arriving during the attempt, started nothing.
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(waitCursorDuringLookup);
}

TEST_F(TLoginDialogTest, FormControls) {
    site.WriteProfile();
    auto dm = MakeDm();
    TfrmLogin dialog(*dm);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), S("Provide Username and Password:"));
    // The dialog keeps a fixed 422 by 154 size when shown.
    EXPECT_EQ(dialog.size(), QSize(422, 154));
    EXPECT_EQ(dialog.IniFileName(), site.IniFileName());
    EXPECT_EQ(dialog.findChild<QLabel*>(S("lblUserName"))->text(), S("Логін:"));
    EXPECT_EQ(dialog.findChild<QLabel*>(S("lblPassord"))->text(), S("Пароль:"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(S("btnLogin"))->text(), S("Login..."));
    EXPECT_EQ(dialog.findChild<QPushButton*>(S("cxButton1"))->text(), S("Cancel"));

    // Tab order: the Login button comes before the password box.
    const char* order[] = {"edUserName", "btnLogin",       "edPassword",
                           "cxButton1",  "cbShowPassword", "edUserName"};
    // Walks the focus chain from the user-name box, skipping widgets without Qt::TabFocus. The
    // walk ends back at edUserName, so the chain loops through exactly five tab stops.
    QWidget* widget = Edit(dialog, "edUserName");
    for (const char* name : order) {
        EXPECT_EQ(widget->objectName(), S(name));
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
    }

    // Show password.
    QLineEdit* edPassword = Edit(dialog, "edPassword");
    auto* cbShowPassword = dialog.findChild<QCheckBox*>(S("cbShowPassword"));
    EXPECT_EQ(cbShowPassword->text(), S("Показати пароль"));
    EXPECT_EQ(edPassword->echoMode(), QLineEdit::Password);
    // Each click toggles the password box between hidden and plain echo.
    cbShowPassword->click();
    EXPECT_EQ(edPassword->echoMode(), QLineEdit::Normal);
    cbShowPassword->click();
    EXPECT_EQ(edPassword->echoMode(), QLineEdit::Password);
}

TEST_F(TLoginDialogTest, KeyboardLayoutIndicator) {
    site.WriteProfile();
    auto dm = MakeDm();
    const struct {
        const char* layout;
        const char* shown;   // when the dialog opens
        const char* changed; // after a change of input language
    } cases[] = {
        {"00000409", " En ", " En "},
        {"00000809", " En ", " En "},
        {"00000419", " Ru ", " Ru "},
        {"00000422", " Uk ", " Uk "},
        {"00000407", "???", "??"},
        {"00010409", " En ", " En "},
        {"", "???", "??"},
        {"zz", "???", "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // Supplies the case's layout id for as long as the case runs.
        const TScopedLayoutSource source([&] { return S(c.layout); });
        TfrmLogin dialog(*dm);
        auto* lblLang = dialog.findChild<QLabel*>(S("lblLang"));
        // Before show() the label still holds its placeholder text; the indicator is filled in
        // when the dialog is shown.
        EXPECT_EQ(lblLang->text(), S("lblLang"));
        dialog.show();
        EXPECT_EQ(lblLang->text(), S(c.shown));
        // Emitting the watcher's signal directly stands for a change of input language.
        emit dialog.findChild<TKeyboardLayoutWatcher*>()->LayoutChanged();
        EXPECT_EQ(lblLang->text(), S(c.changed));
    }
}

} // namespace
