/*
 * The login dialog loads the login and stored password from the connection file named by the main
 * settings alias. It checks the user through the session context, then copies the alias profile's
 * server settings into the session connection and connects. The dialog is accepted only once that
 * connection is up, and ExecuteLogin then takes the loaded profile. While an attempt runs, a wait
 * cursor shows and FLoginInProgress drops repeated logins, cancels and closes. The password texts
 * in the box and in FPassword are wiped when the dialog is destroyed.
 */
#include "ui/forms/ufrmLogin.h"

#include "config/SettingsFiles.h"
#include "config/uLodvarClasses.h"
#include "config/uUtils.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/KeyboardLayout.h"
#include "platform/MessageBox.h"
#include "platform/OsServices.h"
#include "platform/SecureBytes.h"
#include "ui/forms/LoginContext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

// Points at the dialog only while ExecuteLogin runs it, and is null otherwise.
TfrmLogin* frmLogin = nullptr;

namespace {

template <class T, class P>
T* Make(P* parent, const char* name) {
    T* component = new T(parent);
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The wait cursor while the window is blocked.
class TfrmLogin::TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The layout name is read as hex and its low byte picks the indicator. For example, "00000422"
// gives 0x422, whose low byte 0x22 gives " Uk ". A name that is not hex, or any other low byte,
// gives AFallback.
QString KeyboardLayoutIndicator(const QString& ALayoutName, const QString& AFallback) {
    bool ok = false;
    const uint id = ALayoutName.toUInt(&ok, 16);
    if (!ok)
        return AFallback;
    switch (id & 0xFF) {
    case 0x09:
        return QStringLiteral(" En ");
    case 0x19:
        return QStringLiteral(" Ru ");
    case 0x22:
        return QStringLiteral(" Uk ");
    default:
        return AFallback;
    }
}

TfrmLogin::TfrmLogin(TLoginContext& AContext, QWidget* parent)
    : QDialog(parent), FContext(AContext) {
    setObjectName(QStringLiteral("frmLogin"));
    setFixedSize(422, 154);
    move(207, 160);
    setFont(QFont(QStringLiteral("Segoe UI"), 9));

    lblUserName = Make<QLabel>(this, "lblUserName");
    lblUserName->move(8, 16);
    edUserName = Make<QLineEdit>(this, "edUserName");
    edUserName->setGeometry(90, 16, 273, edUserName->sizeHint().height());
    lblPassord = Make<QLabel>(this, "lblPassord");
    lblPassord->move(8, 45);
    edPassword = Make<QLineEdit>(this, "edPassword");
    edPassword->setGeometry(90, 45, 273, edPassword->sizeHint().height());
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    cbShowPassword = Make<QCheckBox>(this, "cbShowPassword");
    cbShowPassword->move(90, 85);
    lblLang = Make<QLabel>(this, "lblLang");
    lblLang->setText(QStringLiteral("lblLang"));
    lblLang->move(369, 32);

    alMain = Make<QObject>(this, "alMain");
    actLogin = Make<QAction>(alMain, "actLogin");
    actCancel = Make<QAction>(alMain, "actCancel");
    btnLogin = Make<QPushButton>(this, "btnLogin");
    btnLogin->setGeometry(88, 110, 80, 36);
    cxButton1 = Make<QPushButton>(this, "cxButton1");
    cxButton1->setGeometry(281, 110, 80, 36);
    // Enter belongs to the handlers below, never to a default button of the dialog.
    for (QPushButton* button : {btnLogin, cxButton1}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    RetranslateUi();

    // Tab moves between boxes and buttons in turn: user name, Login, password, Cancel, then the
    // show-password check box.
    setTabOrder(edUserName, btnLogin);
    setTabOrder(btnLogin, edPassword);
    setTabOrder(edPassword, cxButton1);
    setTabOrder(cxButton1, cbShowPassword);

    connect(actLogin, &QAction::triggered, this, &TfrmLogin::actLoginExecute);
    connect(actCancel, &QAction::triggered, this, &TfrmLogin::actCancelExecute);
    connect(btnLogin, &QPushButton::clicked, actLogin, &QAction::trigger);
    connect(cxButton1, &QPushButton::clicked, actCancel, &QAction::trigger);
    connect(edUserName, &QLineEdit::textChanged, this,
            &TfrmLogin::edUserNamePropertiesEditValueChanged);
    connect(edPassword, &QLineEdit::textChanged, this,
            &TfrmLogin::edPasswordPropertiesEditValueChanged);
    connect(cbShowPassword, &QCheckBox::toggled, this,
            &TfrmLogin::cbShowPasswordPropertiesEditValueChanged);
    // Both boxes pass their key presses through eventFilter first.
    edUserName->installEventFilter(this);
    edPassword->installEventFilter(this);

    FLayoutWatcher = new TKeyboardLayoutWatcher(this);
    connect(FLayoutWatcher, &TKeyboardLayoutWatcher::LayoutChanged, this,
            &TfrmLogin::InputLanguageChanged);

    // Loading comes last, after every widget exists and the textChanged connections above are in
    // place, so that FLogin and FPassword pick up the loaded text.
    FormCreate();
}

TfrmLogin::~TfrmLogin() {
    // This runs while the boxes still exist, because QObject destroys children only after this
    // destructor's body.
    WipePasswords();
}

void TfrmLogin::RetranslateUi() {
    setWindowTitle(tr("Provide Username and Password:"));
    lblUserName->setText(tr("Логін:"));
    lblPassord->setText(tr("Пароль:"));
    cbShowPassword->setText(tr("Показати пароль"));
    cbShowPassword->adjustSize();
    actLogin->setText(tr("Login..."));
    actCancel->setText(tr("Cancel"));
    // The buttons are not tied to the actions, so their captions are copied from them.
    btnLogin->setText(actLogin->text());
    cxButton1->setText(actCancel->text());
}

void TfrmLogin::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TfrmLogin::WipePasswords() noexcept {
    // The box shares its text with FPassword; once both have let go, the last copy is
    // ours alone and can be wiped.
    QString text = edPassword->text();
    CleanseString(FPassword);
    FPassword.clear();
    edPassword->setText(QString()); // setText, unlike clear(), also drops the undo history
    CleanseString(text);
}

std::unique_ptr<TLodvarConnection> TfrmLogin::Takedb_cnn() noexcept {
    // This leaves Fdb_cnn null, so a second call returns null.
    return std::move(Fdb_cnn);
}

void TfrmLogin::FormCreate() {
    FIniFileName = MainSettingsFileName(FContext.UserBinDir());
    // Settings errors are shown in a box and the dialog still opens, keeping whatever was loaded
    // before the failure.
    try {
        LoadLoginSettings();
    } catch (const Exception& e) {
        ShowStandardError(e.Message());
    }
}

void TfrmLogin::LoadLoginSettings() {
    // A missing main settings file is created with defaults. If it still does not exist
    // afterwards, loading stops with an Exception.
    if (!Os::FileExists(FIniFileName))
        CreateDefaultSettingsFile(FIniFileName);
    if (!Os::FileExists(FIniFileName))
        throw Exception(tr("Can not find INI file: ") + FIniFileName);

    Fdb_alias = ReadKey(TIniFile(FIniFileName), MainSettings::DbAlias);
    FConnectionFileName = ConnectionFileName(FContext.UserBinDir(), Fdb_alias);
    const TIniFile connectionFile(FConnectionFileName);
    const QString login = ReadKey(connectionFile, ConnectionFile::Login);
    FContext.setLogin(login);
    edUserName->setText(login);

    const QString stored = ReadKey(connectionFile, ConnectionFile::Password);
    // The stored password is decrypted into a local that is wiped on leaving the block, after the
    // box has taken its copy.
    if (!stored.isEmpty()) {
        QString password = DecryptStr(stored, SystemPassPhrase());
        TCleanseStringOnExit wipe(password);
        edPassword->setText(password);
    }

    // With the empty alias no profile object is made, so Takedb_cnn later returns null and
    // ExecuteLogin reports failure.
    if (Fdb_alias != EmptyAlias) {
        // A profile made earlier is reused and only reloaded.
        if (!Fdb_cnn)
            Fdb_cnn = std::make_unique<TLodvarConnection>(FContext.UserBinDir(), FContext.cnn());
        // LoadByAlias shows its own errors ("Error in LoadByAlias: ...") and raises none.
        Fdb_cnn->LoadByAlias(Fdb_alias, true);
    }
}

void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ShowKeyboardLayout(QStringLiteral("???"));
    // Focus goes to the password box when a login was loaded, otherwise to the user-name box.
    if (!edUserName->text().isEmpty())
        edPassword->setFocus();
    else
        edUserName->setFocus();
}

void TfrmLogin::ShowKeyboardLayout(const QString& AFallback) {
    lblLang->setText(KeyboardLayoutIndicator(Os::ActiveKeyboardLayoutName(), AFallback));
    lblLang->adjustSize();
}

void TfrmLogin::InputLanguageChanged() {
    ShowKeyboardLayout(QStringLiteral("??"));
}

void TfrmLogin::edUserNamePropertiesEditValueChanged() {
    FLogin = edUserName->text();
}

void TfrmLogin::edPasswordPropertiesEditValueChanged() {
    // The box has moved to a new buffer; the old one is now FPassword's alone.
    CleanseString(FPassword);
    FPassword = edPassword->text();
}

void TfrmLogin::cbShowPasswordPropertiesEditValueChanged() {
    edPassword->setEchoMode(cbShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Anything other than a key press in one of the two boxes gets the dialog's default filtering.
    if (event->type() != QEvent::KeyPress || (watched != edPassword && watched != edUserName))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Other keys reach the box as usual.
    if (!IsEnter(key) && key != Qt::Key_Escape)
        return false;
    // edPasswordKeyDown: Enter logs in, Escape cancels; the user-name box ignores both.
    if (watched == edPassword) {
        if (IsEnter(key))
            actLogin->trigger();
        else
            actCancel->trigger();
    }
    // Enter and Escape are consumed in both boxes, so they never reach keyPressEvent.
    return true;
}

void TfrmLogin::keyPressEvent(QKeyEvent* event) {
    // FormKeyDown: only keys addressed to the form itself, not those of its controls.
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == this) {
        if (IsEnter(event->key())) {
            actLogin->trigger();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            actCancel->trigger();
            return;
        }
    }
    // Ignored keys go on to the parent widget.
    event->ignore();
}

void TfrmLogin::actLoginExecute() {
    // A login asked for while one runs, such as a queued Enter, is dropped.
    if (FLoginInProgress)
        return;
    // FLogin follows the user-name box through textChanged, so an empty box stops here without
    // blocking the window.
    if (FLogin.isEmpty()) {
        ShowMessage(tr("Provide UserName."));
        return;
    }
    FLoginInProgress = true;
    QString message;
    {
        const TWaitCursor wait;
        message = RunLoginAttempt();
    }
    // Keys and clicks given while the window was blocked are still queued. A zero timer
    // fires once they have been handled, so they find the attempt running and are
    // dropped instead of starting another one.
    QTimer::singleShot(0, this, [this] { FLoginInProgress = false; });
    // A failed attempt leaves the dialog open for another try. With no message, the dialog is
    // accepted only if the session connection is up.
    if (!message.isEmpty())
        ShowMessage(message);
    else if (FContext.cnn().Connected())
        accept();
}

QString TfrmLogin::RunLoginAttempt() {
    try {
        // The session readies the main window while the hash is checked. The dialog
        // handles no events meanwhile, so FPassword cannot change under the check.
        switch (FContext.CheckUserPassword(FLogin, FPassword)) {
        case TLoginOutcome::UnknownUser:
            return tr("Username: \r") + FLogin + tr("\r not found.");
        case TLoginOutcome::WrongPassword:
            return tr("Wrong password.");
        case TLoginOutcome::Accepted:
            break;
        }
        FContext.setLogin(edUserName->text());
        // A session that is already connected is kept, and only its login is updated and saved.
        if (!FContext.cnn().Connected()) {
            try {
                const QString message = SetUpDmCnn(Fdb_cnn.get());
                if (!message.isEmpty())
                    return message;
            } catch (const EDatabaseError& e) {
                return tr("Database Error:") + e.Message();
            }
        }
        // The login is written to the main settings file only after a successful connect.
        if (FContext.cnn().Connected())
            WriteKey(TIniFile(FIniFileName), MainSettings::Login, FContext.Login());
    } catch (const Exception& e) {
        return tr("DB Error:") + e.Message();
    }
    return QString();
}

QString TfrmLogin::SetUpDmCnn(TLodvarConnection* Adb_cnn) {
    // No profile was loaded, as happens with the empty alias.
    if (Adb_cnn == nullptr)
        return tr("Setup IDB Connection and select it.");
    TDbConnection& cnn = FContext.cnn();
    // A profile of several servers needs one of them to answer; the connect then tries
    // them all, in order, as the profile's own connect does.
    const std::vector<TDbServerAddress> servers = Adb_cnn->Servers();
    // The settings are applied if any one listed server answers on its port.
    const bool reachable =
        std::any_of(servers.begin(), servers.end(), [](const TDbServerAddress& server) {
            return TLodvarConnection::CheckServerPort(server.Host, server.Port);
        });
    if (reachable) {
        // Every setting is copied from the profile before SetConnected, which may raise
        // EDatabaseError; RunLoginAttempt turns that into a message.
        cnn.SetServer(Adb_cnn->server());
        cnn.SetPortNumber(Adb_cnn->Port());
        cnn.SetFurtherServers(Adb_cnn->FurtherServers());
        cnn.SetTargetSessionAttrs(Adb_cnn->TargetSessionAttrs());
        cnn.SetUsername(Adb_cnn->DBUserName());
        cnn.SetPassword(Adb_cnn->dbPasswd());
        cnn.SetDatabase(Adb_cnn->DBName());
        cnn.SetConnected(true);
        return QString();
    }
    QString message = tr("PostgreSQL Server's port could not be reached.");
    // With two unreachable servers the message lists both, each as a server line and a port line.
    for (const TDbServerAddress& server : servers)
        message += tr("\r Server: ") + server.Host + tr("\r Port: ") + QString::number(server.Port);
    cnn.Close();
    return message;
}

void TfrmLogin::actCancelExecute() {
    // An Escape or Cancel queued during an attempt arrives here and is dropped.
    if (!FLoginInProgress)
        reject();
}

void TfrmLogin::closeEvent(QCloseEvent* event) {
    // A close asked for while an attempt blocked the window is dropped with the rest.
    if (FLoginInProgress) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmLogin::done(int result) {
    // This runs for accept and reject alike, so the context learns of every close.
    FContext.LoginDialogClosed();
    QDialog::done(result);
}

bool ExecuteLogin(TLoginContext& AContext, std::unique_ptr<TLodvarConnection>& Adb_cnn) {
    auto dialog = std::make_unique<TfrmLogin>(AContext);
    // TForget's destructor resets the global on every return path, including an exception from
    // exec.
    frmLogin = dialog.get();
    struct TForget {
        ~TForget() { frmLogin = nullptr; }
    } forget;
    dialog->hide();
    if (dialog->exec() != QDialog::Accepted)
        return false;
    Adb_cnn = dialog->Takedb_cnn();
    // An accepted dialog with no profile made, as with the empty alias, still counts as failure.
    return Adb_cnn != nullptr;
}
