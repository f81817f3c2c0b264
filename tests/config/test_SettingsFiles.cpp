/*
 * Checks how settings file names are built, how single INI keys read back their defaults or stored
 * values, and how writes land in the file. Each test makes its own TTempFolder, writes raw bytes
 * with WriteFileBytes and reads through ReadKey with a key descriptor from MainSettings or
 * ConnectionFile. The expected values pin down the readers' rules: section and key names match in
 * any case, integers accept a 0x prefix, and each key has its own default when the file or the key
 * is absent. Writes are compared byte for byte, which shows where a new section goes.
 */
#include "../platform/TestFiles.h"
#include "config/SettingsFiles.h"
#include "config/uUtils.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Builds expected text from UTF-8 literals, so Cyrillic values compare as text rather than as
// Latin-1 bytes.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Turns a NUL-terminated literal into a QByteArray so that file contents can be joined with +.
QByteArray B(const char* bytes) {
    return QByteArray(bytes);
}

// The folders passed here already end in '/', and the results add no separator of their own. The
// alias keeps its case and gains the .pdb extension.
TEST(SettingsFiles, FileNamesAreFormedInTheUserFolder) {
    EXPECT_EQ(MainSettingsFileName(S("/home/op/.local/share/KAVEX/Lodvar/")),
              S("/home/op/.local/share/KAVEX/Lodvar/lodvar.ini"));
    EXPECT_EQ(ConnectionFileName(S("/u/"), S("main")), S("/u/main.pdb"));
    EXPECT_EQ(ConnectionFileName(S("/u/"), S("EMPTY")), S("/u/EMPTY.pdb"));
}

// The session's folder is the current directory it moved into; the windows' settings files
// are found there.
TEST(SettingsFiles, TheSessionFolderIsTheCurrentDirectory) {
    TTempFolder folder;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    const QString session = SessionSettingsFolder();
    // The current directory is shared by the whole process. It is restored right after the call,
    // so later tests do not run inside a folder that TTempFolder removes.
    QDir::setCurrent(before);
    EXPECT_TRUE(session.endsWith(QLatin1Char('/')));
    // Canonical paths are compared because the returned folder carries a trailing '/' and either
    // path may reach the folder through a symbolic link.
    EXPECT_EQ(QDir(session).canonicalPath(), QDir(folder.Path()).canonicalPath());
}

// What each key gives when the file is missing, when the file lacks the key, and
// when the file holds the given line in the key's section (names in other case).
struct TKeyCase {
    // Also names the instantiated test, through PrintTo and the name generator lambda.
    const char* Name;
    QByteArray FileWithValue;
    QString MissingText; // expected for a missing file (text keys)
    QString PresentText; // expected from FileWithValue
};

// Lets gtest label a failing case by its name instead of dumping the byte array and strings.
void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class TextKeys : public testing::TestWithParam<std::pair<const TIniTextKey*, TKeyCase>> {};

// Three reads per key: an absent file, a file whose only section is unrelated, and a file that
// holds the key. The first two must both give MissingText.
TEST_P(TextKeys, GiveTheirDefaultOrTheValue) {
    const auto& [key, c] = GetParam();
    TTempFolder folder;
    const TIniFile missing(folder.File("absent.ini"));
    EXPECT_EQ(ReadKey(missing, *key), c.MissingText);

    const TIniFile other(folder.File("other.ini"));
    // server and Login are also names of ConnectionFile keys, so a reader that ignored the section
    // header would return "x" here instead of the default.
    WriteFileBytes(other.FileName(), B("[ELSEWHERE]\nserver=x\nLogin=x\n"));
    EXPECT_EQ(ReadKey(other, *key), c.MissingText);

    const TIniFile present(folder.File("present.ini"));
    WriteFileBytes(present.FileName(), c.FileWithValue);
    EXPECT_EQ(ReadKey(present, *key), c.PresentText);
}

// The MissingText column shows which keys carry a non-empty default (alias, server, database, user
// and connection login) and which default to empty (language, main login, password). The
// Db_UserName row also shows that surrounding double quotes are stripped: "op" in quotes reads as
// op.
INSTANTIATE_TEST_SUITE_P(
    Defaults, TextKeys,
    testing::Values(
        std::pair{
            &MainSettings::DbAlias,
            TKeyCase{"MainDbAlias", B("[connection]\ndb_alias=main\n"), S("EMPTY"), S("main")}},
        std::pair{&MainSettings::Lang,
                  TKeyCase{"MainLang", B("[LOCALE]\nLANG=1033\n"), QString(), S("1033")}},
        std::pair{&MainSettings::Login,
                  TKeyCase{"MainLogin", B("[LOGIN]\nlogin=Оператор\n"), QString(), S("Оператор")}},
        std::pair{&ConnectionFile::Server,
                  TKeyCase{"ConnServer", B("[CONNECTION]\nSERVER=db.example\n"),
                           S("need_to_edit_server"), S("db.example")}},
        std::pair{&ConnectionFile::DbName,
                  TKeyCase{"ConnDbName", B("[CONNECTION]\nDB_NAME=lodvar\n"),
                           S("need_to_edit_idb_name"), S("lodvar")}},
        std::pair{&ConnectionFile::DbUserName,
                  TKeyCase{"ConnDbUserName", B("[Connection]\nDb_UserName=\"op\"\n"),
                           S("need_to_edit_idb_username"), S("op")}},
        std::pair{&ConnectionFile::Login,
                  TKeyCase{"ConnLogin", B("[login]\nLOGIN=Іван\n"), S("admin"), S("Іван")}},
        std::pair{&ConnectionFile::Password,
                  TKeyCase{"ConnPassword", B("[Login]\nPassword=FZg=\n"), QString(), S("FZg=")}}),
    [](const auto& info) { return std::string(info.param.second.Name); });

// Line is raw value text. Port and Debug are what the integer and flag readers should make of it.
struct TNumberCase {
    const char* Name;
    const char* Line;
    int Port;
    bool Debug;
};

void PrintTo(const TNumberCase& c, std::ostream* os) {
    *os << c.Name;
}

class NumberKeys : public testing::TestWithParam<TNumberCase> {};

// The same text is written to the port and to both debug flags, so one row shows each reader at
// once. The port keeps any integer with no range check, including 70000 and -1. A flag is true for
// any non-zero integer. Non-numeric text such as "yes", or an empty value, reads as 0 and false.
TEST_P(NumberKeys, PortAndDebugFlagsReadAsIntegers) {
    const TNumberCase& c = GetParam();
    TTempFolder folder;
    const TIniFile file(folder.File("test.ini"));
    WriteFileBytes(file.FileName(), B("[CONNECTION]\nport=") + B(c.Line) + B("\n[DEBUG]\nDEBUG=") +
                                        B(c.Line) + B("\nLOGREWRITE=") + B(c.Line) + B("\n"));
    EXPECT_EQ(ReadKey(file, ConnectionFile::Port), c.Port);
    EXPECT_EQ(ReadKey(file, MainSettings::Debug), c.Debug);
    EXPECT_EQ(ReadKey(file, MainSettings::LogRewrite), c.Debug);
}

// Example: "0x1F90" reads as 8080, so a hexadecimal prefix is accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberKeys,
    testing::Values(TNumberCase{"Decimal", "5432", 5432, true},
                    TNumberCase{"Hex", "0x1F90", 8080, true}, TNumberCase{"Zero", "0", 0, false},
                    TNumberCase{"OutOfPortRange", "70000", 70000, true},
                    TNumberCase{"Negative", "-1", -1, true},
                    TNumberCase{"WordYes", "yes", 0, false}, TNumberCase{"Empty", "", 0, false}),
    [](const testing::TestParamInfo<TNumberCase>& info) { return std::string(info.param.Name); });

// Reading is side-effect free on disk: after reads from absent files, the main file still does not
// exist. The port of an absent connection file defaults to 0.
TEST(SettingsFiles, MissingMainFileGivesFalseFlagsAndIsNotCreated) {
    TTempFolder folder;
    const TIniFile main(MainSettingsFileName(folder.Path()));
    EXPECT_FALSE(ReadKey(main, MainSettings::Debug));
    EXPECT_FALSE(ReadKey(main, MainSettings::LogRewrite));
    EXPECT_EQ(
        ReadKey(TIniFile(ConnectionFileName(folder.Path(), EmptyAlias)), ConnectionFile::Port), 0);
    EXPECT_FALSE(QFile::exists(main.FileName()));
}

// CreateDefaultSettingsFile writes only the LOCALE section, so the alias falls back to EmptyAlias
// and Debug to false. The written 1033 must equal MainSettings::DefaultLang.
TEST(SettingsFiles, FirstStartCreatesTheMainFileWithLangOnly) {
    TTempFolder folder;
    const TIniFile main(MainSettingsFileName(folder.Path()));
    CreateDefaultSettingsFile(main.FileName());
    EXPECT_EQ(ReadFileBytes(main.FileName()), B("[LOCALE]\nLANG=1033\n"));
    EXPECT_EQ(ReadKey(main, MainSettings::DbAlias), EmptyAlias);
    EXPECT_EQ(ReadKey(main, MainSettings::Lang), MainSettings::DefaultLang);
    EXPECT_FALSE(ReadKey(main, MainSettings::Debug));
}

// WriteKey appends a missing section at the end, after a blank line, keeps the earlier lines byte
// for byte, and stores the value as UTF-8. The connection file, which holds its own Login key, is
// not touched.
TEST(SettingsFiles, LoginNameIsWrittenToTheMainFileOnly) {
    TTempFolder folder;
    const TIniFile main(MainSettingsFileName(folder.Path()));
    const TIniFile connection(ConnectionFileName(folder.Path(), S("main")));
    WriteFileBytes(main.FileName(), B("[CONNECTION]\nDB_ALIAS=main\n"));
    WriteFileBytes(connection.FileName(), B("[Login]\nLogin=admin2\n"));
    WriteKey(main, MainSettings::Login, S("Оператор"));
    EXPECT_EQ(ReadFileBytes(main.FileName()), B("[CONNECTION]\nDB_ALIAS=main\n\n[Login]\nLogin=") +
                                                  S("Оператор").toUtf8() + B("\n"));
    EXPECT_EQ(ReadKey(connection, ConnectionFile::Login), S("admin2"));
}

// The file does not exist before the first WriteKey. The string and integer overloads both write
// into it, and the encrypted password decrypts with the same SystemPassPhrase.
TEST(SettingsFiles, StoredPasswordOfAConnectionFileDecrypts) {
    TTempFolder folder;
    const TIniFile connection(ConnectionFileName(folder.Path(), S("main")));
    WriteKey(connection, ConnectionFile::Password, EncryptStr(S("Пароль"), SystemPassPhrase()));
    WriteKey(connection, ConnectionFile::Port, 5433);
    EXPECT_EQ(DecryptStr(ReadKey(connection, ConnectionFile::Password), SystemPassPhrase()),
              S("Пароль"));
    EXPECT_EQ(ReadKey(connection, ConnectionFile::Port), 5433);
}

} // namespace
