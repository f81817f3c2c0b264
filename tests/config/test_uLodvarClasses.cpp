/*
 * Exercises TLodvarConnection, the connection profile built from a folder and a session
 * TDbConnection. The tests cover port limits, loading a .pdb file by alias (including further
 * servers and target_session_attrs), saving and reloading, the TCP reachability probe, and
 * Connect. MessageRecorder captures what would go to the message box, so each test states exactly
 * which failures are reported and which stay silent. A failed Connect leaves the session
 * connection's server as it was. The tests that need a live database use the
 * TLodvarConnectionOnServer fixture, which creates the login role once per suite.
 */
#include "../platform/TestFiles.h"
#include "LodvarSiteConfig.h"
#include "PgTestServer.h"
#include "TestPorts.h"
#include "config/uLodvarClasses.h"
#include "config/uUtils.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds expected text from UTF-8 literals, so Cyrillic names compare as text.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Ports 1 to 65534 are kept. Any other value, such as 65535, 0, -1 or INT_MIN, is replaced by 5432
// rather than moved to the nearest bound. A new profile reports 0, so 5432 appears only after
// SetPortNumber or a load.
TEST(TLodvarConnection, SetPortClampsToOneThrough65534) {
    const struct {
        int given;
        int held;
    } cases[] = {{1, 1},        {5432, 5432}, {8080, 8080}, {65534, 65534}, {65535, 5432},
                 {70000, 5432}, {0, 5432},    {-1, 5432},   {INT_MIN, 5432}};
    TDbConnection cnn;
    // An empty folder is enough, since this test neither reads nor writes files.
    TLodvarConnection profile(QString(), cnn);
    EXPECT_EQ(profile.Port(), 0) << "a new profile";
    for (const auto& c : cases) {
        profile.SetPortNumber(c.given);
        EXPECT_EQ(profile.Port(), c.held) << "SetPortNumber(" << c.given << ")";
    }
}

// One row per file: its name on disk, its bytes, the alias passed in, and what the profile holds
// afterwards. further and attrs have defaults, so single-server rows can leave them out.
struct TLoadCase {
    const char* name;
    const char* fileName; // created in the folder
    QByteArray contents;
    const char* alias;     // passed to LoadByAlias
    const char* heldAlias; // Alias afterwards
    const char* server;
    int port;
    const char* dbName;
    const char* dbUserName;
    std::vector<TDbServerAddress> further = {};
    const char* attrs = "";
};

// The alias kept is the part before ".pdb" in any case, so "SITE.PDB" gives SITE and "a.pdb.old"
// gives a. Missing keys give the need_to_edit defaults and port 5432. In the further servers row:
// an empty server4 is dropped along with its Port4, a missing or out-of-range port becomes 5432,
// SERVER9 is still read after the gap at 6 to 8, server10 is ignored, and Prefer-Standby is
// lowercased.
const TLoadCase kLoadCases[] = {
    {"plain alias", "main.pdb",
     "[CONNECTION]\nserver=db1\nPort=6543\ndb_name=lodvar\ndb_username=op\n", "main", "main", "db1",
     6543, "lodvar", "op"},
    {"extension in capitals", "SITE.PDB", "[CONNECTION]\nserver=db2\n", "SITE.PDB", "SITE", "db2",
     5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"extension in the middle", "a.pdb.old", "[CONNECTION]\nserver=db3\n", "a.pdb.old", "a", "db3",
     5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"no CONNECTION section", "bare.pdb", "[Login]\nLogin=x\n", "bare", "bare",
     "need_to_edit_server", 5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"hexadecimal port", "hex.pdb", "[CONNECTION]\nPort=0x1F90\n", "hex", "hex",
     "need_to_edit_server", 8080, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"port above range", "big.pdb", "[CONNECTION]\nPort=70000\n", "big", "big",
     "need_to_edit_server", 5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"negative port", "neg.pdb", "[CONNECTION]\nPort=-1\n", "neg", "neg", "need_to_edit_server",
     5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"key names in other case", "case.pdb",
     "[connection]\nSERVER=db4\nport=1234\nDB_NAME=d\nDB_USERNAME=u\n", "case", "case", "db4", 1234,
     "d", "u"},
    {"garbage bytes", "junk.pdb", QByteArray("\x00\xff[CONNECTION\n=\n\x01\x02", 12), "junk",
     "junk", "need_to_edit_server", 5432, "need_to_edit_idb_name", "need_to_edit_idb_username"},
    {"further servers",
     "multi.pdb",
     "[CONNECTION]\nserver=db1\nPort=5433\nserver2=db2\nPort2=5434\nserver3=db3\nserver4=\n"
     "Port4=5999\nserver5=db5\nPort5=70000\nSERVER9=db9\nserver10=db10\n"
     "target_session_attrs=Prefer-Standby\n",
     "multi",
     "multi",
     "db1",
     5433,
     "need_to_edit_idb_name",
     "need_to_edit_idb_username",
     {{S("db2"), 5434}, {S("db3"), 5432}, {S("db5"), 5432}, {S("db9"), 5432}},
     "prefer-standby"},
    {"session attributes alone",
     "attrs.pdb",
     "[CONNECTION]\ntarget_session_attrs=primary\n",
     "attrs",
     "attrs",
     "need_to_edit_server",
     5432,
     "need_to_edit_idb_name",
     "need_to_edit_idb_username",
     {},
     "primary"},
};

// Each row gets a fresh folder and profile, so nothing carries over between rows. Even the 12
// garbage bytes, with their NUL, load without a message. No file holds a password key, so dbPasswd
// stays empty.
TEST(TLodvarConnection, LoadByAliasReadsTheConnectionFile) {
    for (const TLoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        WriteFileBytes(folder.File(c.fileName), c.contents);
        TDbConnection cnn;
        TLodvarConnection profile(folder.Path(), cnn);
        MessageRecorder messages;
        EXPECT_TRUE(profile.LoadByAlias(S(c.alias), false));
        EXPECT_TRUE(messages.Messages().isEmpty());
        EXPECT_EQ(profile.Alias(), S(c.heldAlias));
        EXPECT_EQ(profile.server(), S(c.server));
        EXPECT_EQ(profile.Port(), c.port);
        EXPECT_EQ(profile.DBName(), S(c.dbName));
        EXPECT_EQ(profile.DBUserName(), S(c.dbUserName));
        EXPECT_EQ(profile.dbPasswd(), QString());
        EXPECT_EQ(profile.FurtherServers(), c.further);
        EXPECT_EQ(profile.TargetSessionAttrs(), S(c.attrs));
    }
}

// Only any, primary, standby and prefer-standby pass. Other libpq-style values, or a comma list,
// make the load fail and report the file path, the alias and the refused value.
TEST(TLodvarConnection, LoadByAliasRefusesASessionKindNoServerCanMatch) {
    const char* const refused[] = {"read-write", "read-only", "primary, standby"};
    for (const char* attrs : refused) {
        SCOPED_TRACE(attrs);
        TTempFolder folder;
        WriteFileBytes(folder.File("site.pdb"),
                       QByteArray("[CONNECTION]\nserver=db1\ntarget_session_attrs=") + attrs);
        TDbConnection cnn;
        TLodvarConnection profile(folder.Path(), cnn);
        MessageRecorder messages;
        EXPECT_FALSE(profile.LoadByAlias(S("site"), false));
        EXPECT_EQ(messages.Messages(),
                  QStringList{S("Error in LoadByAlias: DB settings file ") +
                              folder.File("site.pdb") +
                              S(" for alias site: target_session_attrs must be one of any, "
                                "primary, standby, prefer-standby, not ") +
                              S(attrs) + S(".\r0")});
    }
}

// A load into a reused profile replaces the further servers and session attributes. It does not
// keep those of the earlier file, so a single-server file leaves both empty.
TEST(TLodvarConnection, ADesignedFileAfterAMultiServerOneNamesOneServer) {
    TTempFolder folder;
    WriteFileBytes(folder.File("multi.pdb"),
                   "[CONNECTION]\nserver=db1\nserver2=db2\ntarget_session_attrs=standby\n");
    WriteFileBytes(folder.File("one.pdb"), "[CONNECTION]\nserver=db1\n");
    TDbConnection cnn;
    TLodvarConnection profile(folder.Path(), cnn);
    ASSERT_TRUE(profile.LoadByAlias(S("multi"), false));
    ASSERT_EQ(profile.FurtherServers().size(), 1u);
    ASSERT_TRUE(profile.LoadByAlias(S("one"), false));
    EXPECT_TRUE(profile.FurtherServers().empty());
    EXPECT_EQ(profile.TargetSessionAttrs(), QString());
}

// With the ignore flag, an absent file returns true silently and leaves every field as it was.
// Without the flag, the load returns false and reports "not found", and the alias still stays
// "before". The reported path is folder plus alias plus ".pdb", which works because the folder
// ends in '/'.
TEST(TLodvarConnection, LoadByAliasOnAMissingFile) {
    TTempFolder folder;
    TDbConnection cnn;
    TLodvarConnection profile(folder.Path(), cnn);
    profile.setServer(S("kept"));
    profile.SetPortNumber(1234);
    profile.setAlias(S("before"));
    {
        MessageRecorder messages;
        EXPECT_TRUE(profile.LoadByAlias(S("missing"), true));
        EXPECT_TRUE(messages.Messages().isEmpty());
        EXPECT_EQ(profile.server(), S("kept"));
        EXPECT_EQ(profile.Port(), 1234);
        EXPECT_EQ(profile.Alias(), S("before"));
    }
    {
        MessageRecorder messages;
        EXPECT_FALSE(profile.LoadByAlias(S("missing"), false));
        EXPECT_EQ(messages.Messages(),
                  QStringList{S("Error in LoadByAlias: DB settings file ") + folder.Path() +
                              S("missing.pdb for alias missing not found.\r0")});
        EXPECT_EQ(profile.Alias(), S("before"));
    }
}

// Four entries exist but cannot be read as a file: a directory, a FIFO, a file longer than
// TIniFile::MaxFileSize, and a file with no permissions. The ignore flag excuses only absence, so
// each fails with a "cannot be read" message and changes no field.
TEST(TLodvarConnection, LoadByAliasRefusesAFileItCannotRead) {
    TTempFolder folder;
    ASSERT_TRUE(QDir().mkdir(folder.File("folder.pdb")));
    ASSERT_EQ(::mkfifo(folder.File("fifo.pdb").toLocal8Bit().constData(), 0600), 0);
    WriteFileBytes(folder.File("huge.pdb"), QByteArray("[CONNECTION]\nserver=db1\n") +
                                                QByteArray(TIniFile::MaxFileSize, '\n'));
    WriteFileBytes(folder.File("locked.pdb"), "[CONNECTION]\nserver=db1\n");
    ASSERT_EQ(::chmod(folder.File("locked.pdb").toLocal8Bit().constData(), 0), 0);
    QStringList aliases{S("folder"), S("fifo"), S("huge")};
    // Permissions do not hold back the superuser.
    if (::geteuid() != 0)
        aliases.append(S("locked"));
    for (const QString& alias : aliases) {
        SCOPED_TRACE(alias.toStdString());
        TDbConnection cnn;
        TLodvarConnection profile(folder.Path(), cnn);
        profile.setServer(S("kept"));
        // Each alias is tried with both flag values to show that the flag makes no difference
        // here.
        for (const bool ignore : {true, false}) {
            MessageRecorder messages;
            EXPECT_FALSE(profile.LoadByAlias(alias, ignore));
            EXPECT_EQ(messages.Messages(),
                      QStringList{S("Error in LoadByAlias: DB settings file ") + folder.Path() +
                                  alias + S(".pdb for alias ") + alias + S(" cannot be read.\r0")});
            EXPECT_EQ(profile.server(), S("kept"));
        }
    }
}

// A save followed by a load into a second profile must give back every field. The password is
// checked in the raw file, where it sits encrypted with SystemPassPhrase under
// IDB_CONNECTION/idb_passwd.
TEST(TLodvarConnection, SaveByAliasWritesWhatLoadByAliasReads) {
    TTempFolder folder;
    TDbConnection cnn;
    TLodvarConnection saved(folder.Path(), cnn);
    saved.setServer(S("db.example"));
    saved.SetPortNumber(6000);
    saved.setDBName(S("lodvar"));
    saved.setDBUserName(S("оператор"));
    saved.setDbPasswd(S("таємно"));
    EXPECT_TRUE(saved.SaveByAlias(S("site")));

    TLodvarConnection loaded(folder.Path(), cnn);
    ASSERT_TRUE(loaded.LoadByAlias(S("site"), false));
    EXPECT_EQ(loaded.Alias(), S("site"));
    EXPECT_EQ(loaded.server(), saved.server());
    EXPECT_EQ(loaded.Port(), 6000);
    EXPECT_EQ(loaded.DBName(), saved.DBName());
    EXPECT_EQ(loaded.DBUserName(), saved.DBUserName());
    const TIniFile file(folder.File("site.pdb"));
    EXPECT_EQ(DecryptStr(file.ReadString(S("IDB_CONNECTION"), S("idb_passwd"), QString()),
                         SystemPassPhrase()),
              S("таємно"));
}

// The first save has no further servers, so no server2 or target_session_attrs key is written. A
// further server saved with port 0 reads back as 5432, like any port outside 1 to 65534.
TEST(TLodvarConnection, SaveByAliasWritesFurtherServersOnlyForAProfileThatHasThem) {
    TTempFolder folder;
    TDbConnection cnn;
    TLodvarConnection saved(folder.Path(), cnn);
    saved.setServer(S("primary.example"));
    saved.SetPortNumber(5432);
    EXPECT_TRUE(saved.SaveByAlias(S("one")));
    saved.setFurtherServers({{S("standby.example"), 5433}, {S("far.example"), 0}});
    saved.setTargetSessionAttrs(S("prefer-standby"));
    EXPECT_TRUE(saved.SaveByAlias(S("multi")));

    EXPECT_FALSE(ReadFileBytes(folder.File("one.pdb")).contains("server2"));
    EXPECT_FALSE(ReadFileBytes(folder.File("one.pdb")).contains("target_session_attrs"));
    TLodvarConnection loaded(folder.Path(), cnn);
    ASSERT_TRUE(loaded.LoadByAlias(S("multi"), false));
    const std::vector<TDbServerAddress> expected = {{S("standby.example"), 5433},
                                                    {S("far.example"), 5432}};
    EXPECT_EQ(loaded.FurtherServers(), expected);
    EXPECT_EQ(loaded.TargetSessionAttrs(), S("prefer-standby"));
}

// SaveByAlias does not create a missing folder. It throws an Exception that names the full target
// path instead of returning false.
TEST(TLodvarConnection, SaveByAliasRaisesWhenTheFolderIsMissing) {
    TTempFolder folder;
    TDbConnection cnn;
    TLodvarConnection profile(folder.Path() + S("absent/"), cnn);
    try {
        profile.SaveByAlias(S("site"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S("Unable to write to ") + folder.Path() + S("absent/site.pdb"));
    }
}

// The probe only opens a TCP connection, so a port that accepts and never speaks counts as
// reachable. An empty host, port 0, port 70000, a refused port and a name that does not resolve
// all give false, and none of them raises a message.
TEST(TLodvarConnection, CheckServerPort) {
    const TSilentPort listening;
    const TRefusingPort refusing;
    const struct {
        const char* name;
        QString server;
        int port;
        bool reachable;
    } cases[] = {
        {"any program accepting TCP", S("127.0.0.1"), listening.Port(), true},
        {"by host name", S("localhost"), listening.Port(), true},
        {"nothing listening", S("127.0.0.1"), refusing.Port(), false},
        {"empty host", QString(), listening.Port(), false},
        {"port 0", S("127.0.0.1"), 0, false},
        {"port out of range", S("127.0.0.1"), 70000, false},
        {"name that does not resolve", S("no-such-host.invalid"), 5432, false},
    };
    MessageRecorder messages;
    for (const auto& c : cases)
        EXPECT_EQ(TLodvarConnection::CheckServerPort(c.server, c.port), c.reachable) << c.name;
    EXPECT_TRUE(messages.Messages().isEmpty());
}

// With nothing set, Connect fails in the reachability probe before any login. It throws a plain
// Exception, not EDatabaseError.
TEST(TLodvarConnection, ConnectOnAnEmptyProfileNamesServerAndPort) {
    TDbConnection cnn;
    cnn.SetServer(S("untouched"));
    TLodvarConnection profile(QString(), cnn);
    try {
        profile.Connect();
        FAIL() << "no error";
    } catch (const EDatabaseError&) {
        FAIL() << "the probe's failure is not a database error";
    } catch (const Exception& e) {
        // The list is preceded by two spaces, so with an empty server name three spaces fall
        // between "to" and "on".
        EXPECT_EQ(e.Message(), S("PostgreSQL Server: could not connect to   on port 0"));
    }
    EXPECT_EQ(cnn.Server(), S("untouched"));
}

// Each server is probed once, main first and then the further ones, and all are listed
// comma-separated in that order. Only the exception reports the failure, and cnn keeps its server.
TEST(TLodvarConnection, ConnectWithEveryServerDownNamesEachOnce) {
    const TRefusingPort first;
    const TRefusingPort second;
    TDbConnection cnn;
    cnn.SetServer(S("untouched"));
    TLodvarConnection profile(QString(), cnn);
    profile.setServer(S("127.0.0.1"));
    profile.SetPortNumber(first.Port());
    profile.setFurtherServers({{S("127.0.0.1"), second.Port()}});
    MessageRecorder messages;
    try {
        profile.Connect();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S("PostgreSQL Server: could not connect to  127.0.0.1 on port %1, "
                                 "127.0.0.1 on port %2")
                                   .arg(first.Port())
                                   .arg(second.Port()));
    }
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_EQ(cnn.Server(), S("untouched"));
}

// SetUpTestSuite runs once for the fixture. It creates the role whose password is
// SiteConfig::ProfilePassword. The profiles below never set a password, yet the connection ends up
// with that one, as checked after Connect.
class TLodvarConnectionOnServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        TPgTestServer::Instance().CreateReaderRole(
            S("profile_user"), QString::fromLatin1(SiteConfig::ProfilePassword));
    }
};

TEST_F(TLodvarConnectionOnServer, ConnectPointsTheSessionConnectionAtTheProfile) {
    auto& server = TPgTestServer::Instance();
    TDbConnection cnn;
    server.PointAt(cnn);
    // The session is already connected as another login. Connect must reconnect it with the
    // profile's user, password and port, not keep the old session.
    cnn.SetConnected(true);
    TLodvarConnection profile(QString(), cnn);
    profile.setServer(server.Host());
    profile.SetPortNumber(server.Port());
    profile.setDBName(server.Database());
    profile.setDBUserName(S("profile_user"));
    MessageRecorder messages;
    ASSERT_TRUE(profile.Connect());
    EXPECT_TRUE(cnn.Connected());
    EXPECT_EQ(cnn.Username(), S("profile_user"));
    EXPECT_EQ(cnn.Password(), QString::fromLatin1(SiteConfig::ProfilePassword));
    EXPECT_EQ(cnn.Port(), server.Port());
    // The query proves that the live session runs as the profile user, not just that the fields
    // were copied.
    const TPgResult who = cnn.Execute("select current_user", {});
    EXPECT_STREQ(PQgetvalue(who.get(), 0, 0), "profile_user");
    EXPECT_TRUE(messages.Messages().isEmpty());
}

// The main server refuses, so Connect moves on to the further server. ServerInUse reports the host
// and port of the server that answered, and the profile's further list and session attributes are
// copied into cnn.
TEST_F(TLodvarConnectionOnServer, ConnectTakesTheFirstServerThatAnswers) {
    auto& server = TPgTestServer::Instance();
    const TRefusingPort down;
    TDbConnection cnn;
    TLodvarConnection profile(QString(), cnn);
    profile.setServer(server.Host());
    profile.SetPortNumber(down.Port());
    profile.setFurtherServers({{server.Host(), server.Port()}});
    profile.setTargetSessionAttrs(S("any"));
    profile.setDBName(server.Database());
    profile.setDBUserName(S("profile_user"));
    MessageRecorder messages;
    ASSERT_TRUE(profile.Connect());
    EXPECT_EQ(cnn.ServerInUse(), S("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(cnn.FurtherServers(), profile.FurtherServers());
    EXPECT_EQ(cnn.TargetSessionAttrs(), S("any"));
    EXPECT_TRUE(messages.Messages().isEmpty());
}

// Here the server is reachable but refuses the login. Connect returns false, leaves cnn
// disconnected and shows no message, whereas an unreachable server throws. The third row's user
// exists, but its password is not the profile password.
TEST_F(TLodvarConnectionOnServer, RefusedLoginGivesFalseWithoutAMessage) {
    auto& server = TPgTestServer::Instance();
    const struct {
        const char* name;
        const char* database;
        const char* user;
    } cases[] = {
        {"unknown user", "lodvar", "nobody_here"},
        {"unknown database", "no_such_db", "profile_user"},
        {"user whose password is not the profile password", "lodvar", "lodvar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDbConnection cnn;
        TLodvarConnection profile(QString(), cnn);
        profile.setServer(server.Host());
        profile.SetPortNumber(server.Port());
        profile.setDBName(S(c.database));
        profile.setDBUserName(S(c.user));
        MessageRecorder messages;
        EXPECT_FALSE(profile.Connect());
        EXPECT_FALSE(cnn.Connected());
        EXPECT_TRUE(messages.Messages().isEmpty());
    }
}

} // namespace
