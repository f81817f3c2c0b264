// The window-free part of a login: the operator is looked up in the users table and the
// typed password is checked against the stored bcrypt hash of the first row found.
#pragma once

#include <QString>
#include <functional>

class TDbQuery;

enum class TLoginOutcome {
    UnknownUser,   // the users query gave no row for the login
    WrongPassword, // the password does not match the stored hash
    Accepted,
};

// Closes qUsers, sets its parameter "Login" to ALogin as text and opens it; with a row,
// checks APassword against that row's "central_password" (NULL reads as empty) with
// TBCrypt::CheckPassword on a worker thread while ABeside runs on the calling thread.
// Raises what the lookup or the check raises ("Invalid base64 hash string" for an empty
// hash); qUsers stays open after a lookup.
TLoginOutcome CheckLogin(TDbQuery& qUsers, const QString& ALogin, const QString& APassword,
                         const std::function<void()>& ABeside = {});
