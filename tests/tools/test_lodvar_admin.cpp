// lodvar-admin end to end: the real program in a child process, its exit codes and
// its exact output.
#include "../platform/TestFiles.h"
#include "AdminToolRun.h"
#include "LodvarSiteConfig.h"
#include "PgTestServer.h"
#include "TestPorts.h"
#include "config/uLodvarClasses.h"
#include "config/uUtils.h"
#include "data/uDbConnection.h"
#include "platform/IniFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

// Runs the built lodvar-admin through RunAdminTool and compares its exit code, standard output and
// standard error. kCases drives the table test: each row gives arguments, standard input, an exit
// code, a pattern for the whole standard output and text the error must contain. The profile tests
// share a temporary folder through LodvarAdminProfiles, check that each refusal leaves the folder
// empty, and read profiles back with TLodvarConnection and TIniFile. Other tests reach into the
// child process: gdb searches its memory at exit, /proc shows when it waits on input, and umask or
// file-size limits are set in the child.
struct TCase {
    const char* name;
    QStringList args;
    QByteArray input;
    int exitCode;
    const char* outPattern; // whole standard output, a regular expression
    const char* errContains;
};

// A fixed hash for the check-password cases. The case expecting "match" gives the password that
// matches it.
const QString kVectorHash = S("$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");

// Exit code 0 means success and 2 means refused arguments or input; in this table, 1 appears only
// for a password that does not match. destination prints the point reached, to six decimals. A
// negative distance mirrors the eastward case about the start longitude (30 ± 26.769759), and
// longitudes past 180 are printed unwrapped. An input line may hold 4096 bytes, not counting a CR
// LF ending.
const TCase kCases[] = {
    {"no command", {}, {}, 2, "", "usage: lodvar-admin COMMAND"},
    {"unknown command", {S("frobnicate")}, {}, 2, "", "unknown command frobnicate"},
    {"overview",
     {S("--help")},
     {},
     0,
     "usage: lodvar-admin COMMAND[\\s\\S]*probe ALIAS[\\s\\S]*",
     ""},
    {"destination help",
     {S("destination"), S("--help")},
     {},
     0,
     "usage: lodvar-admin destination LAT LON BEARING DISTANCE\n\n[\\s\\S]*",
     ""},
    {"write-profile help",
     {S("write-profile"), S("--help")},
     {},
     0,
     "usage: lodvar-admin write-profile ALIAS[\\s\\S]*--force[\\s\\S]*",
     ""},
    {"unknown option",
     {S("hash-password"), S("--salt"), S("x")},
     {},
     2,
     "",
     "unknown option --salt"},
    {"destination east",
     {S("destination"), S("50"), S("30"), S("90"), S("2000000")},
     {},
     0,
     "46\\.776738 56\\.769759\n",
     ""},
    {"destination negative distance",
     {S("destination"), S("50"), S("30"), S("90"), S("-2000000")},
     {},
     0,
     "46\\.776738 3\\.230241\n",
     ""},
    {"destination past the antimeridian",
     {S("destination"), S("0"), S("179"), S("90"), S("2000000")},
     {},
     0,
     "0\\.000000 196\\.966306\n",
     ""},
    {"destination zero distance",
     {S("destination"), S("-0"), S("0"), S("0"), S("0")},
     {},
     0,
     "0\\.000000 0\\.000000\n",
     ""},
    {"destination not a number",
     {S("destination"), S("abc"), S("30"), S("90"), S("1")},
     {},
     2,
     "",
     "LAT must be a finite decimal number: abc"},
    {"destination not finite",
     {S("destination"), S("1"), S("2"), S("3"), S("inf")},
     {},
     2,
     "",
     "DISTANCE must be a finite decimal number"},
    {"destination latitude beyond a pole",
     {S("destination"), S("91"), S("0"), S("0"), S("0")},
     {},
     2,
     "",
     "LAT must lie within -90..90 degrees"},
    {"destination too few",
     {S("destination"), S("1"), S("2"), S("3")},
     {},
     2,
     "",
     "expected 4 argument(s), got 3"},
    {"hash cost too low",
     {S("hash-password"), S("--cost"), S("3")},
     "pw\n",
     2,
     "",
     "--cost must be a whole number from 4 to 31"},
    {"hash cost not a number",
     {S("hash-password"), S("--cost=x")},
     "pw\n",
     2,
     "",
     "--cost must be a whole number from 4 to 31"},
    {"hash empty password",
     {S("hash-password"), S("--cost"), S("4")},
     "\n",
     2,
     "",
     "the password is empty"},
    {"hash new string",
     {S("hash-password"), S("--cost"), S("4")},
     "secret\n",
     0,
     "\\$2b\\$04\\$[./A-Za-z0-9]{53}\n",
     ""},
    {"check public vector",
     {S("check-password"), kVectorHash},
     "U*U\n",
     0,
     "match\nrenewal advised\n",
     ""},
    {"check wrong password",
     {S("check-password"), kVectorHash},
     "U*V",
     1,
     "no match\nrenewal advised\n",
     ""},
    {"check unreadable hash",
     {S("check-password"), S("$2a$05$short")},
     "x\n",
     2,
     "",
     "Invalid base64 hash string"},
    {"check cost out of range",
     {S("check-password"), S("$2a$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW")},
     "x\n",
     2,
     "",
     "BCrypt cost factor must be between 4..31 (3)"},
    {"encrypt invalid UTF-8",
     {S("encrypt-password")},
     "\xff\xfe\n",
     2,
     "",
     "standard input is not valid UTF-8"},
    {"input line too long",
     {S("encrypt-password")},
     QByteArray(5000, 'a'),
     2,
     "",
     "the input line is longer than 4096 bytes"},
    {"longest input line",
     {S("hash-password"), S("--cost"), S("4")},
     QByteArray(4096, 'a'),
     0,
     "\\$2b\\$04\\$[./A-Za-z0-9]{53}\n",
     ""},
    {"longest input line ending in CR LF",
     {S("hash-password"), S("--cost"), S("4")},
     QByteArray(4096, 'a') + "\r\n",
     0,
     "\\$2b\\$04\\$[./A-Za-z0-9]{53}\n",
     ""},
    {"input line too long before its CR LF",
     {S("encrypt-password")},
     QByteArray(4097, 'a') + "\r\n",
     2,
     "",
     "the input line is longer than 4096 bytes"},
    {"decrypt empty", {S("decrypt-password")}, "\n", 0, "\n", ""},
};

TEST(LodvarAdmin, CommandTable) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each row runs in a new process, with the row's bytes as its standard input.
        const TRun run = RunAdminTool(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // anchoredPattern makes the pattern match the whole output, so an empty outPattern
        // requires no output at all.
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QString::fromUtf8(c.outPattern)));
        EXPECT_TRUE(pattern.match(run.out).hasMatch()) << run.out.toStdString();
        // Containing an empty string is always true, so rows with an empty errContains accept any
        // standard error.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errContains))) << run.err.toStdString();
    }
}

// A new hash of a Cyrillic password at cost 5 must check back as a match. The same password with
// one character changed must give exit code 1.
TEST(LodvarAdmin, HashedPasswordChecksAndStoredPasswordDecrypts) {
    const TRun hashed = RunAdminTool({S("hash-password"), S("--cost"), S("5")}, "Пароль 1\n");
    ASSERT_EQ(hashed.exitCode, 0);
    const QString hash = hashed.out.trimmed();
    EXPECT_EQ(RunAdminTool({S("check-password"), hash}, "Пароль 1\n").out,
              S("match\nrenewal advised\n"));
    EXPECT_EQ(RunAdminTool({S("check-password"), hash}, "Пароль 2\n").exitCode, 1);

    // The CR LF ending is dropped before encrypting. The output must be exactly EncryptStr with
    // SystemPassPhrase plus a newline, and decrypting that output gives the password back.
    const TRun encrypted = RunAdminTool({S("encrypt-password")}, "Пароль 1\r\n");
    ASSERT_EQ(encrypted.exitCode, 0);
    EXPECT_EQ(encrypted.out, EncryptStr(S("Пароль 1"), SystemPassPhrase()) + S("\n"));
    EXPECT_EQ(RunAdminTool({S("decrypt-password")}, encrypted.out.toUtf8()).out, S("Пароль 1\n"));
}

// Standard input is redirected from a folder, so reading it fails. Each command that reads a
// password must exit 2 with empty standard output, and write-profile must leave the folder empty.
TEST(LodvarAdmin, StandardInputThatCannotBeReadIsAnError) {
    TTempFolder folder;
    const auto fromAFolder = [&folder](QProcess& process) {
        process.setStandardInputFile(folder.Path());
    };
    const QStringList commands[] = {
        {S("encrypt-password")},
        {S("decrypt-password")},
        {S("hash-password"), S("--cost"), S("4")},
        {S("check-password"), kVectorHash},
        {S("write-profile"), S("site"), S("--server"), S("h"), S("--port"), S("1"), S("--db"),
         S("d"), S("--user"), S("u"), S("--folder"), folder.Path(), S("--remember-password")},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.first().toStdString());
        const TRun run =
            RunAdminTool(args, {}, QProcessEnvironment::systemEnvironment(), fromAFolder);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.contains(S(": standard input cannot be read\n")))
            << run.err.toStdString();
    }
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// The memory of the tool as it ends: gdb stops it at its exit system call and saves
// a core. Empty when gdb could not.
QByteArray MemoryAtExit(const QStringList& args, const QByteArray& input,
                        const TTempFolder& folder) {
    // The input goes through a file, so that gdb's run can redirect it.
    const QString inputFile = folder.File("input");
    const QString coreFile = folder.File("core");
    WriteFileBytes(inputFile, input);
    QStringList quoted;
    // Each argument is wrapped in single quotes for the shell behind gdb's run, so arguments must
    // not themselves contain a single quote.
    for (const QString& arg : args)
        quoted.append(QLatin1Char('\'') + arg + QLatin1Char('\''));
    QProcess gdb;
    // catch syscall exit_group stops the tool as it ends its process, after everything it does on
    // the way out. gcore then writes the core. The tool's own output is discarded.
    gdb.start(S("gdb"),
              {S("-q"), S("-batch"), S("-nx"), S("-ex"), S("catch syscall exit_group"), S("-ex"),
               S("run ") + quoted.join(QLatin1Char(' ')) + S(" < '") + inputFile +
                   S("' > /dev/null 2>&1"),
               S("-ex"), S("gcore ") + coreFile, QStringLiteral(LODVAR_ADMIN_PATH)});
    EXPECT_TRUE(gdb.waitForFinished(120000));
    QFile core(coreFile);
    // A core that is absent or unreadable gives an empty result. The caller's check for the
    // arguments then fails the case.
    const QByteArray memory = core.open(QIODevice::ReadOnly) ? core.readAll() : QByteArray();
    QFile::remove(coreFile);
    return memory;
}

TEST(LodvarAdmin, NoCopyOfAPasswordIsLeftInMemoryAtExit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed blocks as they were";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed blocks as they were";
#endif
#endif
    // The test is skipped, not failed, when gdb cannot be found on the path.
    if (QStandardPaths::findExecutable(S("gdb")).isEmpty())
        GTEST_SKIP() << "gdb is not installed";
    // A password unlikely to occur in memory by chance, mixing Latin letters, Cyrillic letters and
    // digits, so that both its UTF-8 and its UTF-16 forms are distinctive.
    const QString password = S("Zq7Wombat-Пароль-9913");
    const QByteArray line = password.toUtf8() + "\n";
    TTempFolder folder;
    const struct {
        const char* Name;
        QStringList Args;
        QByteArray Input;
    } cases[] = {
        {"encrypt", {S("encrypt-password")}, line},
        {"decrypt",
         {S("decrypt-password")},
         EncryptStr(password, SystemPassPhrase()).toUtf8() + "\n"},
        {"hash", {S("hash-password"), S("--cost"), S("4")}, line},
        {"write-profile",
         {S("write-profile"), S("site"), S("--server"), S("h"), S("--port"), S("1"), S("--db"),
          S("d"), S("--user"), S("u"), S("--folder"), folder.Path(), S("--remember-password")},
         line},
        {"invalid UTF-8 after the password", {S("encrypt-password")}, password.toUtf8() + "\xff\n"},
    };
    // The last case ends in an invalid byte, so the tool refuses its input after reading the
    // password. That refusal must also leave no copy behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray memory = MemoryAtExit(c.Args, c.Input, folder);
        // The arguments lie on the stack: the core holds the process's memory.
        ASSERT_TRUE(memory.contains(c.Args.last().toUtf8())) << "no core of the process";
        // Neither the UTF-8 bytes nor the UTF-16 little-endian form of a QString copy may remain
        // anywhere in the core.
        EXPECT_EQ(memory.count(password.toUtf8()), 0);
        EXPECT_EQ(memory.count(Utf16Le(password)), 0);
    }
}

// Each test gets a new FFolder with its fixture, so Entries starts out empty.
class LodvarAdminProfiles : public testing::Test {
protected:
    // A complete, valid write-profile command line. Tests append options, or replace the alias at
    // index 1. --folder and its path come last, so removing the last two entries drops the folder.
    QStringList WriteArgs(const char* alias) const {
        return {S("write-profile"), S(alias),      S("--server"), S("db.example"),
                S("--port"),        S("6543"),     S("--db"),     S("lodvar"),
                S("--user"),        S("оператор"), S("--folder"), FFolder.Path()};
    }
    // Names in the folder, so a test can tell that nothing was left behind.
    QStringList Entries() const {
        return QDir(FFolder.Path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    TTempFolder FFolder;
};

TEST_F(LodvarAdminProfiles, WritesAProfileThatLoadsBack) {
    // --remember-password makes the tool read the password from standard input and store it in the
    // profile.
    const TRun run = RunAdminTool(
        WriteArgs("site") << S("--login") << S("Іван") << S("--remember-password"), "таємно\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, S("wrote ") + FFolder.File("site.pdb") + S("\n"));
    // Only site.pdb remains, so nothing temporary is left in the folder.
    EXPECT_EQ(Entries(), QStringList{S("site.pdb")});

    TDbConnection cnn;
    // The profile is read back through TLodvarConnection, so the written keys must be the ones it
    // looks for.
    TLodvarConnection profile(FFolder.Path(), cnn);
    ASSERT_TRUE(profile.LoadByAlias(S("site"), false));
    EXPECT_EQ(profile.server(), S("db.example"));
    EXPECT_EQ(profile.Port(), 6543);
    EXPECT_EQ(profile.DBName(), S("lodvar"));
    EXPECT_EQ(profile.DBUserName(), S("оператор"));
    const TIniFile file(FFolder.File("site.pdb"));
    EXPECT_EQ(file.ReadString(S("Login"), S("Login"), QString()), S("Іван"));
    // The stored password is not plain: DecryptStr with SystemPassPhrase must recover it.
    EXPECT_EQ(DecryptStr(file.ReadString(S("Login"), S("Password"), QString()), SystemPassPhrase()),
              S("таємно"));
}

// Each refusal must exit 2 and leave the folder empty. Port 65535 is refused, so the accepted
// range ends at 65534, and nine further servers exceed the eight a file can name.
TEST_F(LodvarAdminProfiles, RefusalsWriteNothing) {
    const struct {
        const char* name;
        QStringList args;
        const char* errContains;
    } cases[] = {
        {"missing port",
         {S("write-profile"), S("a"), S("--server"), S("h"), S("--db"), S("d"), S("--user"), S("u"),
          S("--folder"), FFolder.Path()},
         "--port is required"},
        {"port out of range",
         {S("write-profile"), S("a"), S("--server"), S("h"), S("--port=65535"), S("--db"), S("d"),
          S("--user"), S("u"), S("--folder"), FFolder.Path()},
         "--port must be a whole number from 1 to 65534"},
        {"option given twice", WriteArgs("a") << S("--port=1"), "option --port is given twice"},
        {"missing server",
         {S("write-profile"), S("a"), S("--port"), S("1"), S("--db"), S("d"), S("--user"), S("u"),
          S("--folder"), FFolder.Path()},
         "--server is required"},
        {"alias with a path", WriteArgs("../a"), "the alias must be a plain file name"},
        {"alias with the extension", WriteArgs("a.PDB"), "give the alias without \".pdb\""},
        {"folder missing",
         {S("write-profile"), S("a"), S("--server"), S("h"), S("--port"), S("1"), S("--db"), S("d"),
          S("--user"), S("u"), S("--folder"), FFolder.File("absent")},
         "folder does not exist"},
        {"value that would not read back",
         {S("write-profile"), S("a"), S("--server"), S(" h"), S("--port"), S("1"), S("--db"),
          S("d"), S("--user"), S("u"), S("--folder"), FFolder.Path()},
         "would not read back as given"},
        {"line break in a value",
         {S("write-profile"), S("a"), S("--server"), S("h\n[X]"), S("--port"), S("1"), S("--db"),
          S("d"), S("--user"), S("u"), S("--folder"), FFolder.Path()},
         "--server must not hold control characters"},
        {"further server's port out of range", WriteArgs("a") << S("--also=standby:65535"),
         "--also: the port of standby:65535 must be a whole number from 1 to 65534"},
        {"further server without a name", WriteArgs("a") << S("--also=standby,,far"),
         "--also: not a server: "},
        {"more further servers than a file names",
         WriteArgs("a") << S("--also=h2,h3,h4,h5,h6,h7,h8,h9,h10"),
         "--also names at most 8 servers"},
        {"session kind no read-only session matches",
         WriteArgs("a") << S("--session-attrs") << S("read-write"),
         "--session-attrs must be one of any, primary, standby, prefer-standby"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = RunAdminTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(S(c.errContains))) << run.err.toStdString();
        EXPECT_EQ(Entries(), QStringList());
    }
}

// --also takes servers separated by commas, with optional ports and spaces allowed after a comma.
// A missing port becomes 5432, and IPv6 addresses given in brackets are stored without them.
TEST_F(LodvarAdminProfiles, WritesFurtherServersAndTheSessionKind) {
    const struct {
        const char* Also;
        std::vector<TDbServerAddress> Servers;
    } cases[] = {
        {"standby.example", {{S("standby.example"), 5432}}},
        {"standby.example:5433, far.example",
         {{S("standby.example"), 5433}, {S("far.example"), 5432}}},
        {"[::1]:6000,[fe80::2]", {{S("::1"), 6000}, {S("fe80::2"), 5432}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Also);
        // Each case writes a new alias, so no --force is needed.
        const QString alias = S("multi%1").arg(++n);
        const TRun run = RunAdminTool(WriteArgs(alias.toUtf8().constData())
                                      << S("--also") << S(c.Also) << S("--session-attrs")
                                      << S("prefer-standby"));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        TDbConnection cnn;
        TLodvarConnection profile(FFolder.Path(), cnn);
        ASSERT_TRUE(profile.LoadByAlias(alias, false));
        EXPECT_EQ(profile.server(), S("db.example"));
        EXPECT_EQ(profile.FurtherServers(), c.Servers);
        EXPECT_EQ(profile.TargetSessionAttrs(), S("prefer-standby"));
    }
}

TEST_F(LodvarAdminProfiles, KeepsAnExistingFileUnlessForced) {
    // The existing file must stay byte for byte. --force must then replace it and leave no
    // temporary file beside it.
    WriteFileBytes(FFolder.File("site.pdb"), "[CONNECTION]\nserver=old\n");
    const TRun refused = RunAdminTool(WriteArgs("site"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(S("exists; use --force to overwrite it")));
    EXPECT_EQ(ReadFileBytes(FFolder.File("site.pdb")), QByteArray("[CONNECTION]\nserver=old\n"));

    EXPECT_EQ(RunAdminTool(WriteArgs("site") << S("--force")).exitCode, 0);
    EXPECT_EQ(TIniFile(FFolder.File("site.pdb")).ReadString(S("CONNECTION"), S("server"), {}),
              S("db.example"));
    EXPECT_EQ(Entries(), QStringList{S("site.pdb")});
}

mode_t ModeOf(const QString& fileName) {
    struct stat info {};
    // A failing stat is reported, and then 0 is returned from the zeroed struct.
    EXPECT_EQ(::stat(fileName.toLocal8Bit().constData(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits along with the permissions.
    return info.st_mode & 07777;
}

TEST_F(LodvarAdminProfiles, ProfilesAreTheOwnersAloneAndForceKeepsAStricterMode) {
    // Without a umask the mode shows what the tool asked for.
    const auto noUmask = [](QProcess& process) {
        process.setChildProcessModifier([] { ::umask(0); });
    };
    const auto write = [&](QStringList args) {
        return RunAdminTool(args << S("--remember-password"), "secret\n",
                            QProcessEnvironment::systemEnvironment(), noUmask);
    };
    // With umask 0, a new profile still gets 0600.
    ASSERT_EQ(write(WriteArgs("site")).exitCode, 0);
    EXPECT_EQ(ModeOf(FFolder.File("site.pdb")), 0600u);

    const struct {
        mode_t Before;
        mode_t After;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        ASSERT_EQ(::chmod(FFolder.File("site.pdb").toLocal8Bit().constData(), c.Before), 0);
        ASSERT_EQ(write(WriteArgs("site") << S("--force")).exitCode, 0);
        EXPECT_EQ(ModeOf(FFolder.File("site.pdb")), c.After);
    }
    EXPECT_EQ(Entries(), QStringList{S("site.pdb")});
}

// True while the process is blocked reading its standard input (Linux: the system
// call and first argument in /proc/PID/syscall).
bool WaitsOnStandardInput(qint64 pid) {
    // The first field of /proc/PID/syscall is the system call number and the second its first
    // argument, where descriptor 0 appears as 0x0. An unreadable file, as after the process has
    // ended, gives false.
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 && fields[0].toLong() == SYS_read && fields[1] == "0x0";
}

TEST_F(LodvarAdminProfiles, AProfileThatAppearsAfterTheTestIsNeverReplaced) {
    QProcess process;
    process.start(QStringLiteral(LODVAR_ADMIN_PATH), WriteArgs("site") << S("--remember-password"));
    ASSERT_TRUE(process.waitForStarted());
    // The tool has found the name free and waits for the password; now the file appears.
    const QDeadlineTimer patience(5000);
    // Polls every 10 ms and gives up after 5 s.
    while (!WaitsOnStandardInput(process.processId()) && !patience.hasExpired())
        QThread::msleep(10);
    const QByteArray theirs = "[CONNECTION]\nserver=theirs\n";
    WriteFileBytes(FFolder.File("site.pdb"), theirs);
    process.write("secret\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    // The tool must notice the file when it comes to write. It must exit 2 with the exists message
    // and keep the other writer's bytes.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(
        QString::fromUtf8(process.readAllStandardError())
            .contains(FFolder.File("site.pdb") + S(" exists; use --force to overwrite it")));
    EXPECT_EQ(ReadFileBytes(FFolder.File("site.pdb")), theirs);
    EXPECT_EQ(Entries(), QStringList{S("site.pdb")});
}

TEST_F(LodvarAdminProfiles, AliasesThatLodvarIniCannotNameAreRefused) {
    // 300 characters plus .pdb are too long for a file name. The expected error quotes the full
    // path, and FFolder.Path() already ends with a separator.
    const QString tooLong(300, QLatin1Char('a'));
    const char* const unnamable = "lodvar.ini cannot name this alias";
    const struct {
        const char* Name;
        QString Alias;
        QString ErrContains;
    } cases[] = {
        {"tab", S("a\tb"), S(unnamable)},
        {"delete", S("a\x7f"), S(unnamable)},
        {"C1 control", S("a\u0085"), S(unnamable)},
        {"leading blank", S(" a"), S(unnamable)},
        {"trailing blank", S("a "), S(unnamable)},
        {"enclosing quotes", S("'a'"), S(unnamable)},
        {"too long for a file name", tooLong,
         S("the file name is too long: ") + FFolder.Path() + tooLong + S(".pdb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList args = WriteArgs("x");
        // Only the alias changes; every other argument is valid, so the error must come from the
        // alias check.
        args[1] = c.Alias;
        const TRun run = RunAdminTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.ErrContains)) << run.err.toStdString();
        EXPECT_EQ(Entries(), QStringList());
    }

    // Bytes that are no UTF-8 can only come from a shell.
    QProcess shell;
    // $0 and $1 carry the tool's path and the folder into the shell script. printf places a byte
    // that is not UTF-8 inside the alias.
    shell.start(S("/bin/sh"), {S("-c"),
                               S("exec \"$0\" write-profile \"$(printf 'a\\377b')\" "
                                 "--server h --port 1 --db d --user u --folder \"$1\""),
                               QStringLiteral(LODVAR_ADMIN_PATH), FFolder.Path()});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(shell.readAllStandardError()).contains(S(unnamable)));
    EXPECT_EQ(Entries(), QStringList());
}

TEST_F(LodvarAdminProfiles, AFileSizeLimitFailsTheWriteAndLeavesNothingBehind) {
    const auto noFileBytes = [](QProcess& process) {
        // A file-size limit of zero in the child makes writing any byte to a file fail. The tool
        // must exit 1, name the target file and leave nothing in the folder.
        process.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        });
    };
    const TRun run =
        RunAdminTool(WriteArgs("site"), {}, QProcessEnvironment::systemEnvironment(), noFileBytes);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(S("Unable to write to ") + FFolder.File("site.pdb")))
        << run.err.toStdString();
    EXPECT_EQ(Entries(), QStringList());
}

TEST_F(LodvarAdminProfiles, DefaultFolderIsThePerUserSettingsFolder) {
    ASSERT_TRUE(QDir().mkpath(FFolder.Path() + S("KAVEX/Lodvar")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LOCALAPPDATA points at the temporary folder, with a trailing '.' entry, so the real settings
    // folder is never touched. KAVEX/Lodvar is created first because the tool writes into it.
    env.insert(S("LOCALAPPDATA"), FFolder.Path() + S("."));
    QStringList args = WriteArgs("site");
    args.removeLast();
    // Removing --folder and its path makes the tool fall back to the per-user folder.
    args.removeLast();
    const TRun run = RunAdminTool(args, {}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(FFolder.Path() + S("KAVEX/Lodvar/site.pdb")));
}

TEST_F(LodvarAdminProfiles, ProbeSaysWhatFailed) {
    auto& server = TPgTestServer::Instance();
    // The profiles written here hold no password, so connecting as probe_user must work with the
    // password this role is created with.
    server.CreateReaderRole(S("probe_user"), QString::fromLatin1(SiteConfig::ProfilePassword));
    const QByteArray port = QByteArray::number(server.Port());
    WriteFileBytes(FFolder.File("good.pdb"), "[CONNECTION]\nserver=127.0.0.1\nPort=" + port +
                                                 "\ndb_name=lodvar\ndb_username=probe_user\n");
    WriteFileBytes(FFolder.File("refused.pdb"), "[CONNECTION]\nserver=127.0.0.1\nPort=" + port +
                                                    "\ndb_name=lodvar\ndb_username=nobody\n");
    // closed.pdb gives only the server and the port. The database and user shown in its expected
    // output are what the loader fills in for missing keys.
    WriteFileBytes(FFolder.File("closed.pdb"), "[CONNECTION]\nserver=127.0.0.1\nPort=1\n");
    const struct {
        const char* alias;
        int exitCode;
        QString out;
        const char* errContains;
    } cases[] = {
        {"good", 0,
         S("profile: server 127.0.0.1, port ") + QString::fromLatin1(port) +
             S(", database lodvar, user probe_user\nport: reachable\ndatabase: connected\n"),
         ""},
        {"closed", 1,
         S("profile: server 127.0.0.1, port 1, database need_to_edit_idb_name, user "
           "need_to_edit_idb_username\nport: nothing accepts TCP connections at 127.0.0.1:1\n"),
         ""},
        {"missing", 1, S("profile: could not be loaded (see the message above)\n"),
         "Error in LoadByAlias: DB settings file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        // An alias with no file fails to load. The loader's own message goes to standard error,
        // and the profile line points to it.
        const TRun run = RunAdminTool({S("probe"), S(c.alias), S("--folder"), FFolder.Path()});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(run.err.contains(S(c.errContains))) << run.err.toStdString();
    }
    // TRefusingPort supplies a port that refuses connections, used as the first server of a pair.
    // The probe must report each port in order, then connect through the second server and still
    // exit 0.
    const TRefusingPort down;
    const QByteArray downPort = QByteArray::number(down.Port());
    WriteFileBytes(FFolder.File("pair.pdb"), "[CONNECTION]\nserver=127.0.0.1\nPort=" + downPort +
                                                 "\nserver2=127.0.0.1\n"
                                                 "Port2=" +
                                                 port +
                                                 "\ntarget_session_attrs=any\n"
                                                 "db_name=lodvar\ndb_username=probe_user\n");
    WriteFileBytes(FFolder.File("gone.pdb"), "[CONNECTION]\nserver=127.0.0.1\nPort=" + downPort +
                                                 "\nserver2=127.0.0.1\nPort2=1\n");
    const TRun pair = RunAdminTool({S("probe"), S("pair"), S("--folder"), FFolder.Path()});
    EXPECT_EQ(pair.exitCode, 0) << pair.err.toStdString();
    EXPECT_EQ(pair.out, S("profile: server 127.0.0.1, port %1, database lodvar, user probe_user\n"
                          "profile: further server 127.0.0.1, port %2\n"
                          "profile: target_session_attrs any\n"
                          "port: nothing accepts TCP connections at 127.0.0.1:%1\n"
                          "port: reachable at 127.0.0.1:%2\n"
                          "database: connected to 127.0.0.1:%2\n")
                            .arg(down.Port())
                            .arg(server.Port()));
    // When every server refuses, each refusal is listed in order and the exit code is 1.
    const TRun gone = RunAdminTool({S("probe"), S("gone"), S("--folder"), FFolder.Path()});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.out.endsWith(S("port: nothing accepts TCP connections at 127.0.0.1:%1\n"
                                    "port: nothing accepts TCP connections at 127.0.0.1:1\n")
                                      .arg(down.Port())))
        << gone.out.toStdString();

    // A reachable port with an unknown user: the port line says reachable, and the database line
    // carries the server's error, which names the user.
    const TRun refused = RunAdminTool({S("probe"), S("refused"), S("--folder"), FFolder.Path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains(S("port: reachable\ndatabase: could not connect: ")));
    EXPECT_TRUE(refused.out.contains(S("nobody"))) << refused.out.toStdString();
}

} // namespace
