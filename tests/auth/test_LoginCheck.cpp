// A login's password check on both paths a site may have: the users table read by the
// client, and the check on the server that db/harden_login.sql installs. Every case gives
// the same outcome on both; once the check is installed the reader role reads no hash.
#include "PgTestServer.h"
#include "auth/Bcrypt.h"
#include "auth/PasswordCheck.h"
#include "auth/ServerPasswordCheck.h"
#include "data/PgHandles.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <typeinfo>

namespace {

enum class TPath { TableRead, ServerCheck };

// googletest calls this to print a parameter, so failures name the path instead of a number.
void PrintTo(TPath path, std::ostream* os) {
    *os << (path == TPath::ServerCheck ? "ServerCheck" : "TableRead");
}

const QString CaseLogin = QStringLiteral("case");
const QString CorrectHorse = QStringLiteral("correct horse");
// 80 'a' and a final 'X' make 81 bytes. Plain bcrypt uses only the first 72 bytes, so changing the
// last character matters only when the password is prehashed.
const QString LongPassword = QString(80, u'a') + QStringLiteral("X");
const QString NonAscii = QStringLiteral("Пароль-äöü €");

// A fixed salt makes each Hash call give the same string on every run and on both paths.
const TBCrypt::TSalt FixedSalt = {0x1f, 0x2e, 0x3d, 0x4c, 0x5b, 0x6a, 0x79, 0x88,
                                  0x97, 0xa6, 0xb5, 0xc4, 0xd3, 0xe2, 0xf1, 0x00};

// For the enhanced form, the password is first passed through Prehash256 and that result is
// hashed. The fields record version, cost, salt and the enhanced flag for the composed string.
QString Hash(const QString& password, const char* version, int cost, bool enhanced = false) {
    THashStringFields fields;
    fields.Version = QString::fromLatin1(version);
    fields.Cost = cost;
    fields.Salt = FixedSalt;
    fields.Enhanced = enhanced;
    const QString key = enhanced ? TBCrypt::Prehash256(password) : password;
    return TBCrypt::ComposeHashString(fields, TBCrypt::HashPassword(key, FixedSalt, cost));
}

QString Enhanced(const QString& password, const char* version, int cost) {
    return Hash(password, version, cost, true);
}

// A readable hash string with the salt's last character swapped for one that decodes to
// the same bytes (only its stray low bits differ).
QString WithStraySaltBits(QString hash) {
    // "$2b$04$" is 7 characters and the 22 salt characters follow, so 7 + 21 indexes the salt's
    // last character.
    const qsizetype last = 7 + 21;
    hash[last] = hash[last] == u'.' ? u'/' : QChar(hash[last].unicode() ^ 1);
    return hash;
}

const QString Accepted = QStringLiteral("accepted");
const QString Wrong = QStringLiteral("wrong password");
const QString Unknown = QStringLiteral("unknown user");
// These texts match what Outcome returns, so a case's expected outcome compares as one string.
const QString Unreadable = QStringLiteral("Exception: Invalid base64 hash string");

QString BadCost(int cost) {
    return QStringLiteral("EBCryptException: BCrypt cost factor must be between 4..31 (%1)")
        .arg(cost);
}

// Login is what the check is asked about and Typed is the password entered. Outcome is one of the
// texts above or an exception's class and message.
struct TLoginCase {
    const char* Name;
    QString Login;
    // The stored hash of a row added for the login "case"; none for the fixtures' rows.
    std::optional<QString> StoredHash;
    QString Typed;
    QString Outcome;
};

void PrintTo(const TLoginCase& c, std::ostream* os) {
    *os << c.Name;
}

// The fixture rows admin, twin and operator need no stored hash; "nobody" and "Admin" have no row.
// Each other case stores one row under "case". Malformed hashes give Unreadable, while costs
// outside 4..31 give the bcrypt exception with that cost. The "$4$" form, stray salt bits and
// trailing text each still read but never match.
const TLoginCase LoginCases[] = {
    {"FixtureVector", QStringLiteral("admin"), std::nullopt, QStringLiteral("U*U"), Accepted},
    {"FixtureVectorWrong", QStringLiteral("admin"), std::nullopt, QStringLiteral("U*U*"), Wrong},
    {"FirstRowOfTwoCounts", QStringLiteral("twin"), std::nullopt, QStringLiteral("U*U*U"),
     Accepted},
    {"SecondRowOfTwoIgnored", QStringLiteral("twin"), std::nullopt, QString(), Wrong},
    {"UnknownLogin", QStringLiteral("nobody"), std::nullopt, QStringLiteral("U*U"), Unknown},
    {"LoginIsCaseSensitive", QStringLiteral("Admin"), std::nullopt, QStringLiteral("U*U"), Unknown},
    {"Version2b", CaseLogin, Hash(CorrectHorse, "2b", 4), CorrectHorse, Accepted},
    {"Version2bWrong", CaseLogin, Hash(CorrectHorse, "2b", 4), QStringLiteral("correct hors"),
     Wrong},
    {"Version2a", CaseLogin, Hash(CorrectHorse, "2a", 5), CorrectHorse, Accepted},
    {"Version2y", CaseLogin, Hash(CorrectHorse, "2y", 4), CorrectHorse, Accepted},
    {"Version2Alone", CaseLogin, Hash(CorrectHorse, "2", 4), CorrectHorse, Accepted},
    {"Version2x", CaseLogin, Hash(CorrectHorse, "2x", 4), CorrectHorse, Accepted},
    {"NonAsciiPassword", CaseLogin, Hash(NonAscii, "2b", 4), NonAscii, Accepted},
    {"NonAsciiPasswordWrong", CaseLogin, Hash(NonAscii, "2b", 4), NonAscii.toLower(), Wrong},
    {"TypedTextFoldedNfkc", CaseLogin, Hash(QStringLiteral("fine"), "2b", 4),
     QStringLiteral("\uFB01ne"), Accepted},
    {"EmptyPassword", CaseLogin, Hash(QString(), "2b", 4), QString(), Accepted},
    {"EmptyPasswordWrong", CaseLogin, Hash(QString(), "2b", 4), QStringLiteral("x"), Wrong},
    {"Beyond72BytesIgnored", CaseLogin, Hash(LongPassword, "2b", 4), LongPassword.chopped(1) + u'Y',
     Accepted},
    {"UnpaddedCostNeverMatches", CaseLogin,
     Hash(CorrectHorse, "2b", 4).replace(QStringLiteral("$04$"), QStringLiteral("$4$")),
     CorrectHorse, Wrong},
    {"StraySaltBitsNeverMatch", CaseLogin, WithStraySaltBits(Hash(CorrectHorse, "2b", 4)),
     CorrectHorse, Wrong},
    {"TrailingTextNeverMatches", CaseLogin, Hash(CorrectHorse, "2b", 4) + u'x', CorrectHorse,
     Wrong},
    {"Enhanced", CaseLogin, Enhanced(CorrectHorse, "2b", 4), CorrectHorse, Accepted},
    {"EnhancedWrong", CaseLogin, Enhanced(CorrectHorse, "2b", 4), QStringLiteral("Correct horse"),
     Wrong},
    {"EnhancedUpperCaseVersion", CaseLogin, Enhanced(CorrectHorse, "2B", 4), CorrectHorse,
     Accepted},
    {"EnhancedNonAscii", CaseLogin, Enhanced(NonAscii, "2a", 5), NonAscii, Accepted},
    {"EnhancedEmptyPassword", CaseLogin, Enhanced(QString(), "2y", 4), QString(), Accepted},
    {"EnhancedSeesBeyond72Bytes", CaseLogin, Enhanced(LongPassword, "2b", 4),
     LongPassword.chopped(1) + u'Y', Wrong},
    {"EnhancedUpperCasePrefixNeverMatches", CaseLogin,
     Enhanced(CorrectHorse, "2b", 4)
         .replace(QStringLiteral("bcrypt-sha256"), QStringLiteral("BCRYPT-SHA256")),
     CorrectHorse, Wrong},
    {"EmptyHash", CaseLogin, QString(), CorrectHorse, Unreadable},
    {"ShortHash", CaseLogin, QStringLiteral("$2b$04$abc"), CorrectHorse, Unreadable},
    {"BadSaltCharacter", CaseLogin, Hash(CorrectHorse, "2b", 4).replace(10, 1, u'!'), CorrectHorse,
     Unreadable},
    {"NotBcrypt", CaseLogin, QStringLiteral("$1$saltsalt$qjXMvbEw8oaL.CzflDugX/abcdefghij"),
     CorrectHorse, Unreadable},
    {"EnhancedUnknownVersion", CaseLogin,
     Enhanced(CorrectHorse, "2b", 4).replace(QStringLiteral("$2b,"), QStringLiteral("$3b,")),
     CorrectHorse, Unreadable},
    {"CostAboveRange", CaseLogin,
     Hash(CorrectHorse, "2b", 4).replace(QStringLiteral("$04$"), QStringLiteral("$32$")),
     CorrectHorse, BadCost(32)},
    {"CostBelowRange", CaseLogin,
     Hash(CorrectHorse, "2b", 4).replace(QStringLiteral("$04$"), QStringLiteral("$03$")),
     CorrectHorse, BadCost(3)},
};

class LoginCheck : public testing::Test {
protected:
    // Touching the server instance once makes it ready before any test. Removing the check at the
    // end leaves the server on the table-read path for later suites.
    static void SetUpTestSuite() { TPgTestServer::Instance(); }
    static void TearDownTestSuite() { UseServerCheck(false); }

    void SetUp() override {
        // A fresh query set per test, with its connection pointed at the test server.
        FDm = std::make_unique<TDMQueries>();
        TPgTestServer::Instance().PointAt(*FDm->cnn);
    }

    // Installs or removes the server's check, as a site administrator does.
    static void UseServerCheck(bool use) {
        // The static flag records which state was last loaded, so the script runs only when the
        // wanted state differs.
        if (FServerCheckInstalled == use)
            return;
        TPgTestServer::Instance().ExecFileAsSuperuser(TPgTestServer::DbFile(
            use ? QStringLiteral("harden_login.sql") : QStringLiteral("harden_login_remove.sql")));
        FServerCheckInstalled = use;
    }

    // The check's outcome, or the class and message of what it raised.
    QString Outcome(const QString& login, const QString& typed,
                    const std::function<void()>& beside = {}) {
        try {
            // Every branch of the switch returns, so "no outcome" is reached only for a value the
            // switch does not list.
            switch (CheckLogin(*FDm->qUsers, login, typed, beside)) {
            case TLoginOutcome::Accepted:
                return Accepted;
            case TLoginOutcome::WrongPassword:
                return Wrong;
            case TLoginOutcome::UnknownUser:
                return Unknown;
            }
        } catch (const EBCryptException& e) {
            // EBCryptException is caught first, so it keeps its own label.
            return QStringLiteral("EBCryptException: ") + e.Message();
        } catch (const Exception& e) {
            // Only an exception of exactly the Exception type is labelled "Exception: ". Any other
            // Exception type gives "other: ", so a case expecting Unreadable fails if a different
            // type is raised.
            return (typeid(e) == typeid(Exception) ? QStringLiteral("Exception: ")
                                                   : QStringLiteral("other: ")) +
                   e.Message();
        }
        return QStringLiteral("no outcome");
    }

    // Whether the session's role reads the users' hashes; a refusal reads as false.
    bool ReaderReadsHashes() {
        try {
            // Any successful read counts, whether or not rows come back.
            FDm->cnn->Execute("SELECT central_password FROM kavex.central_users", {});
            return true;
        } catch (const EDatabaseError& e) {
            // A refusal that is not a permission error still returns false but fails the test.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("permission denied")))
                << e.Message().toStdString();
            return false;
        }
    }

    // Shared by LoginCheck and LoginCheckCase, so consecutive tests see which script was last
    // loaded.
    static inline bool FServerCheckInstalled = false;
    std::unique_ptr<TDMQueries> FDm;
};

class LoginCheckCase : public LoginCheck,
                       public testing::WithParamInterface<std::tuple<TLoginCase, TPath>> {};

TEST_P(LoginCheckCase, GivesTheSameOutcomeOnEitherPath) {
    const auto& [c, path] = GetParam();
    UseServerCheck(path == TPath::ServerCheck);
    TPgTestServer& server = TPgTestServer::Instance();
    // Removes any "case" row left by the previous case, so each case has at most its own row. The
    // fixture rows are not touched.
    server.ExecAsSuperuser(QStringLiteral("DELETE FROM kavex.central_users WHERE central_login "
                                          "= 'case'"));
    if (c.StoredHash) {
        // The hash is placed in the statement as a literal. The uuid columns get fresh values from
        // gen_random_uuid.
        server.ExecAsSuperuser(
            QStringLiteral("INSERT INTO kavex.central_users (central_surname, central_name, "
                           "central_login, central_password, central_creator_name, "
                           "central_creator_user_uuid, central_unit_uuid) VALUES ('S', 'N', "
                           "'case', '%1', 'test', gen_random_uuid(), gen_random_uuid())")
                .arg(*c.StoredHash));
    }
    // Confirms that the detection sees the intended path before the outcome is compared, so a case
    // cannot pass on the wrong path.
    ASSERT_EQ(ServerChecksPasswords(*FDm->cnn), path == TPath::ServerCheck);
    EXPECT_EQ(Outcome(c.Login, c.Typed), c.Outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginCheckCase,
                         testing::Combine(testing::ValuesIn(LoginCases),
                                          testing::Values(TPath::TableRead, TPath::ServerCheck)),
                         [](const testing::TestParamInfo<std::tuple<TLoginCase, TPath>>& info) {
                             // Names each instance after the case and the path, for example
                             // Version2b_ServerCheck.
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) == TPath::ServerCheck ? "_ServerCheck"
                                                                                   : "_TableRead");
                         });

TEST_F(LoginCheck, InstallingTheCheckTakesTheHashesFromTheReaderAndRemovingGivesThemBack) {
    UseServerCheck(false);
    EXPECT_TRUE(ReaderReadsHashes());
    UseServerCheck(true);
    EXPECT_FALSE(ReaderReadsHashes());
    // Loading it again is harmless and keeps them out of reach.
    TPgTestServer::Instance().ExecFileAsSuperuser(
        TPgTestServer::DbFile(QStringLiteral("harden_login.sql")));
    EXPECT_FALSE(ReaderReadsHashes());
    // With the check loaded twice, a known login is still accepted.
    EXPECT_EQ(Outcome(QStringLiteral("admin"), QStringLiteral("U*U")), Accepted);
    UseServerCheck(false);
    EXPECT_TRUE(ReaderReadsHashes());
    EXPECT_FALSE(ServerChecksPasswords(*FDm->cnn));
}

TEST_F(LoginCheck, ServerAnswersWithTheVerdictAndNoHash) {
    UseServerCheck(true);
    const auto row = [&](const char* key) {
        // Calls the server's check directly, passing the key as a bytea given in hex. Every column
        // of the first row is printed as name=value, with NULL for nulls.
        const TPgResult result = FDm->cnn->Execute(
            "SELECT * FROM kavex.fn_check_login('admin', $1::bytea)", {QByteArray(key)});
        QStringList values;
        for (int i = 0; i < PQnfields(result.get()); ++i)
            values << QString::fromUtf8(PQfname(result.get(), i)) + u'=' +
                          (PQgetisnull(result.get(), 0, i)
                               ? QStringLiteral("NULL")
                               : QString::fromUtf8(PQgetvalue(result.get(), 0, i)));
        return values.join(u' ');
    };
    // "U*U" and its zero byte; then one letter off.
    EXPECT_EQ(row("\\x552a5500"), QStringLiteral("verdict=accepted user_id=1 user_status=1 "
                                                 "cost=NULL"));
    EXPECT_EQ(row("\\x552a5600"),
              QStringLiteral("verdict=wrong password user_id=NULL user_status=NULL cost=NULL"));
}

TEST_F(LoginCheck, CallerWorkRunsWhileTheServerHashes) {
    UseServerCheck(true);
    int besideRuns = 0;
    // The beside callback must run exactly once while the server checks the password. The users
    // query must not be left open afterwards.
    EXPECT_EQ(Outcome(QStringLiteral("operator"), QStringLiteral("U*U*"), [&] { ++besideRuns; }),
              Accepted);
    EXPECT_EQ(besideRuns, 1);
    EXPECT_FALSE(FDm->qUsers->Active());
}

} // namespace
