// What the login dialog needs of the session it logs into: the per-user folder, the users
// lookup and password check, the session's login name, and the session connection that a
// successful login leaves open. The session context implements it.
#pragma once

#include "auth/PasswordCheck.h"

#include <QString>

class TDbConnection;

class TLoginContext {
public:
    virtual ~TLoginContext() = default;

    // The per-user settings folder, with a trailing path delimiter.
    virtual const QString& UserBinDir() const = 0;
    // Looks the login up and checks the password (see CheckLogin in auth/PasswordCheck.h).
    virtual TLoginOutcome CheckUserPassword(const QString& ALogin, const QString& APassword) = 0;
    virtual const QString& Login() const = 0;
    virtual void setLogin(const QString& AValue) = 0;
    // The session connection: the lookup opens it with its stored settings; a login pointed
    // at the chosen profile connects it again.
    virtual TDbConnection& cnn() const = 0;
    // The dialog closes: the users, commands and intersections queries are closed.
    virtual void LoginDialogClosed() = 0;
};
