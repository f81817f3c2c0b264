// The session context: the one non-visual container of a run. It owns the database
// connection `cnn` with every query and data source (TDMQueries), and holds the
// session's state: the per-user settings folder, the debug flag of the main settings
// file, the connection profile chosen at login and the operator's login name. It is the
// login dialog's context (TLoginContext): the users lookup and the password check run on
// its queries.
//
// Construction opens `cnn` with its stored settings (an EDatabaseError then ends the
// construction), then runs the creation handler: it prepares the per-user folders
// (which become the current directory), reads the debug flag, runs the login dialog
// and connects with the chosen profile. `isStart` is set only when all of that
// succeeded; the start-up opens the main window only then. An error escaping the
// handler is shown in the standard error box and the context stays as it got.
#pragma once

#include "config/uLodvarClasses.h"
#include "data/uDMQueries.h"
#include "ui/forms/LoginContext.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Tdm : public QObject, public TLoginContext {
    Q_OBJECT

public:
    // Changes the stored settings of `cnn` before it opens (a site or a test pointing
    // the session at another server); by default the built-in ones stay.
    using TStoredSettings = std::function<void(TDbConnection& cnn)>;
    // Work for the main thread while the login's password check runs on a worker thread
    // (a quarter of a second at cost 12): the start-up readies the main window there.
    // Only a head start: it must not rely on the login succeeding.
    using TBesidePasswordCheck = std::function<void()>;

    explicit Tdm(QObject* AOwner = nullptr, const TStoredSettings& AStoredSettings = {},
                 TBesidePasswordCheck ABesidePasswordCheck = {});
    ~Tdm() override;

    TDMQueries& Queries() noexcept { return FQueries; }
    TDbConnection& cnn() const noexcept override { return *FQueries.cnn; }

    bool isStart() const noexcept { return FisStart; }
    // The per-user settings folder, with a trailing path delimiter.
    const QString& UserBinDir() const noexcept override { return FUserBinDir; }
    bool Debug() const noexcept { return FDebug; }
    // The profile chosen at login; null until then.
    TLodvarConnection* db_cnn() const noexcept { return Fdb_cnn.get(); }
    const QString& Login() const noexcept override { return Flogin; }
    void setLogin(const QString& AValue) override { Flogin = AValue; }

    // The login dialog's lookup on qUsers; the work given at construction runs beside the
    // password check, and a failure there is left for the main window's own construction
    // to meet and report.
    TLoginOutcome CheckUserPassword(const QString& ALogin, const QString& APassword) override;
    void LoginDialogClosed() override;

private:
    void DataModuleCreate(QObject* Sender);
    // Creates the folder when no directory is there; false (after the message) when
    // the system refuses.
    bool ForceFolder(const QString& APath);
    QString GetPCName();
    void RunBesidePasswordCheck() const noexcept;

    TDMQueries FQueries;
    TBesidePasswordCheck FBesidePasswordCheck;

    bool FisStart = false;
    QString FHDDirPath;
    QString FUserBinDir;
    bool FDebug = false;
    // Declared after FQueries: the profile refers to `cnn` and goes first.
    std::unique_ptr<TLodvarConnection> Fdb_cnn;
    QString Flogin;
};
