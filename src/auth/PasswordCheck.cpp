#include "auth/PasswordCheck.h"

#include "auth/Bcrypt.h"
#include "auth/ServerPasswordCheck.h"
#include "data/uDMFields.h"
#include "data/uDbQuery.h"

#include <future>

TLoginOutcome CheckLogin(TDbQuery& qUsers, const QString& ALogin, const QString& APassword,
                         const std::function<void()>& ABeside) {
    qUsers.Close();
    TDbConnection& cnn = *qUsers.Connection();
    if (ServerChecksPasswords(cnn))
        return CheckPasswordOnServer(cnn, ALogin, APassword, ABeside);
    qUsers.ParamByName(DMParams::Login).AsString(ALogin);
    qUsers.Open();
    if (qUsers.RecordCount() == 0)
        return TLoginOutcome::UnknownUser;
    const QString hash = DMFields::Users::Password.Read(qUsers);
    // A quarter of a second at cost 12: the caller's work goes on meanwhile. The future
    // waits for the worker on every path out, so what it reads outlives it.
    auto check = std::async(std::launch::async, [&APassword, &hash] {
        bool rehashNeeded = false;
        return TBCrypt::CheckPassword(APassword, hash, rehashNeeded);
    });
    if (ABeside)
        ABeside();
    return check.get() ? TLoginOutcome::Accepted : TLoginOutcome::WrongPassword;
}
