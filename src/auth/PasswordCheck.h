// The window-free part of a login: the operator is looked up in the users table and the
// typed password is checked against the stored bcrypt hash of the first row found. Where
// the site has moved that check to the server (db/harden_login.sql), the server does both
// (auth/ServerPasswordCheck.h) and the table is not read.
#pragma once

#include <QString>
#include <functional>

class TDbQuery;

enum class TLoginOutcome {
    UnknownUser,   // the users query gave no row for the login
    WrongPassword, // the password does not match the stored hash
    Accepted,
};

// Closes qUsers and asks its connection whether the server checks passwords. If it does,
// CheckPasswordOnServer gives the outcome, with ABeside running while the server hashes;
// qUsers stays closed. Otherwise sets the parameter "Login" of qUsers to ALogin as text
// and opens it; with a row, checks APassword against that row's "central_password" (NULL
// reads as empty) with TBCrypt::CheckPassword on a worker thread while ABeside runs on the
// calling thread; qUsers stays open. Raises what the lookup or the check raises ("Invalid
// base64 hash string" for an empty hash) on either path.
TLoginOutcome CheckLogin(TDbQuery& qUsers, const QString& ALogin, const QString& APassword,
                         const std::function<void()>& ABeside = {});
