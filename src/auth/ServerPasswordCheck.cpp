/*
 * Asks the server to check a password and turns its answer into a login outcome.
 * ServerChecksPasswords looks up kavex.fn_check_login in the catalogue, and CheckLogin calls it
 * before CheckPasswordOnServer. The check sends the login as UTF-8 and the password's key bytes as
 * bytea hex text, then reads one row of verdict and cost. Each known verdict becomes an outcome or
 * the matching bcrypt exception.
 */
#include "auth/ServerPasswordCheck.h"

#include "auth/Bcrypt.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"
#include "platform/SecureBytes.h"

#include <QCoreApplication>
#include <cstring>

namespace {

constexpr char CheckFunction[] = "kavex.fn_check_login(text,bytea)";
constexpr char CheckSql[] = "SELECT verdict, cost FROM kavex.fn_check_login($1, $2::bytea)";

// Bytes as bytea input text: "\x" and two hexadecimal digits a byte.
QByteArray ByteaText(std::span<const std::uint8_t> bytes) {
    constexpr char Digits[] = "0123456789abcdef";
    // Two characters for the prefix and two per byte: the bytes {0x0a, 0xff} give "\x0aff", six
    // characters.
    QByteArray text(static_cast<qsizetype>(2 + 2 * bytes.size()), Qt::Uninitialized);
    char* out = text.data();
    *out++ = '\\';
    *out++ = 'x';
    for (const std::uint8_t b : bytes) {
        *out++ = Digits[b >> 4];
        *out++ = Digits[b & 0x0F];
    }
    return text;
}

bool ValueIs(const PGresult* result, int column, const char* text) {
    // PQfnumber gives -1 for a missing column, and this test keeps that column from being read.
    // Only row 0 is read, so callers check the row count first.
    return column >= 0 && std::strcmp(PQgetvalue(result, 0, column), text) == 0;
}

} // namespace

bool ServerChecksPasswords(TDbConnection& ACnn) {
    const TPgResult result =
        ACnn.Execute("SELECT to_regprocedure($1) IS NOT NULL", {QByteArray(CheckFunction)});
    // to_regprocedure gives NULL when no such function exists, so the answer is "t" only where the
    // site installed it.
    return PQntuples(result.get()) == 1 && ValueIs(result.get(), 0, "t");
}

TLoginOutcome CheckPasswordOnServer(TDbConnection& ACnn, const QString& ALogin,
                                    const QString& APassword,
                                    const std::function<void()>& AWhileWaiting) {
    std::vector<TDbParamValue> params;
    params.reserve(2);
    params.emplace_back(ALogin.toUtf8());
    params.emplace_back(ByteaText(TBCrypt::PasswordStringPrep(APassword).Bytes()));
    // The one copy of the key text: the vector owns it alone and is not resized again.
    QByteArray& keyText = *params.back();
    const TCleanseOnExit wipeKeyText(keyText.data(), static_cast<std::size_t>(keyText.size()));

    const TPgResult answer = ACnn.Execute(CheckSql, params, AWhileWaiting);
    const PGresult* const result = answer.get();
    const int verdict = PQfnumber(result, "verdict");
    if (PQntuples(result) == 1) {
        if (ValueIs(result, verdict, "accepted"))
            return TLoginOutcome::Accepted;
        if (ValueIs(result, verdict, "wrong password"))
            return TLoginOutcome::WrongPassword;
        if (ValueIs(result, verdict, "unknown user"))
            return TLoginOutcome::UnknownUser;
        if (ValueIs(result, verdict, "unreadable hash"))
            TBCrypt::RaiseUnreadableHashString();
        // A cost outside 4..31 raises the same message as a local check. A cost inside that range
        // falls through to the error below.
        if (ValueIs(result, verdict, "bad cost"))
            CheckBcryptCost(QByteArray(PQgetvalue(result, 0, PQfnumber(result, "cost"))).toInt());
    }
    // No row, no verdict column or an unknown verdict ends here. The message quotes the verdict
    // text, or nothing when there is none.
    const QString answerText = PQntuples(result) == 1 && verdict >= 0
                                   ? QString::fromUtf8(PQgetvalue(result, 0, verdict))
                                   : QString();
    throw EDatabaseError(
        QCoreApplication::translate("ServerPasswordCheck",
                                    "The server's password check gave no verdict: \"%1\"")
            .arg(answerText));
}
