// The password check of a site that keeps the operators' hashes from the roles the client
// connects with (db/harden_login.sql): the server hashes the password and answers with a
// verdict. The password's key bytes (TBCrypt::PasswordStringPrep: NFKC, UTF-8, a final
// zero byte) travel to the server for it; the hashes never travel.
#pragma once

#include "auth/PasswordCheck.h"

#include <QString>
#include <functional>

class TDbConnection;

// Whether the server checks passwords itself: the site installed kavex.fn_check_login. A
// catalogue lookup; connects ACnn first when it is closed. Raises EDatabaseError.
bool ServerChecksPasswords(TDbConnection& ACnn);

// Checks APassword for the first users row of ALogin with kavex.fn_check_login, with the
// reading rules and verdicts of TBCrypt::CheckPassword for every hash form. AWhileWaiting
// runs on the calling thread while the server hashes (see TDbConnection::Execute). Raises
// as TBCrypt::CheckPassword does for a stored hash it cannot read or whose cost is
// outside 4..31, and EDatabaseError for what the server raises.
TLoginOutcome CheckPasswordOnServer(TDbConnection& ACnn, const QString& ALogin,
                                    const QString& APassword,
                                    const std::function<void()>& AWhileWaiting = {});
