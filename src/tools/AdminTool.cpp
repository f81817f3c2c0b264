/*
 * Runs the administration commands named on the command line. RunAdmin hands the words to
 * RunCommand, which finds the CommandSpec of that name in the Commands table. Parse checks the
 * remaining words against that spec, and the spec's run callback does the work and returns the
 * exit code. A UsageError becomes AdminBadUsage with the usage line, and any other Exception
 * becomes AdminFailed. Passwords arrive through SecretLine and leave through WriteSecretLine, so
 * they never pass through the shared Out and Err text streams, which RunAdmin flushes before
 * returning.
 */
#include "tools/AdminTool.h"

#include "auth/Bcrypt.h"
#include "config/SettingsFiles.h"
#include "config/uLodvarClasses.h"
#include "config/uUtils.h"
#include "data/uDbConnection.h"
#include "geo/DestinationPoint.h"
#include "platform/Console.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OsServices.h"
#include "platform/SecureBytes.h"
#include "tools/FixCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// One text stream on standard output, made on first use and shared by every command; RunAdmin
// flushes it before returning.
QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

// The matching shared stream on standard error, for messages and the overview after bad usage.
QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

// A parsed command line: "--name value" / "--name=value" options, flags, and
// positional words. Anything not starting with "--" is positional, so negative
// numbers ("-12.5") need no quoting; "--" ends the options.
struct ParsedArgs {
    // Value options by name without the dashes; Parse refuses a name given twice.
    QHash<QString, QString> values;
    // Flags in the order given; a repeated flag is appended again.
    QStringList flags;
    // Every non-option word in order; after the first "--", even words starting with "--" land
    // here.
    QStringList positional;
    // Set by a bare --help; when set, Parse skips the positional count check.
    bool help = false;
};

// One entry of the command table: Parse checks the words against its option lists and count, and
// RunCommand calls run with the result.
struct CommandSpec {
    QString name;
    QString usage;   // first line of --help
    QString details; // the rest of --help
    QStringList valueOptions;
    QStringList flagOptions;
    // The exact number of positional words required, not a minimum.
    int positionalCount;
    // Returns the exit code; it may throw UsageError or Exception, which RunCommand turns into
    // exit codes.
    std::function<int(const ParsedArgs&)> run;
};

// Raised for bad arguments or unreadable input: exit code 2, nothing written.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

// Walks the words once. For example, {"--port", "5432", "ALIAS"} gives values {port: "5432"} and
// positional {"ALIAS"}.
ParsedArgs Parse(const CommandSpec& spec, const QStringList& args) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        // A word is an option only before the end marker, when it starts with "--" and has more
        // after it; a bare "--" falls through to here.
        if (optionsEnded || !word.startsWith(QLatin1String("--")) || word.size() == 2) {
            if (!optionsEnded && word == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            parsed.positional.append(word);
            continue;
        }
        QString name = word.mid(2);
        QString value;
        // Only the first '=' splits, so "--login=a=b" gives the value "a=b".
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        // "--help=x" is not help; it goes on to the checks below and is unknown unless the command
        // lists help as a value option.
        if (name == QLatin1String("help") && !inlineValue) {
            parsed.help = true;
        } else if (spec.flagOptions.contains(name) && !inlineValue) {
            parsed.flags.append(name);
        } else if (spec.valueOptions.contains(name)) {
            if (!inlineValue) {
                // Takes the next word whatever it is, so "--port --force" sets port to "--force".
                if (++i >= args.size())
                    throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
                value = args[i];
            }
            if (parsed.values.contains(name))
                throw UsageError(QStringLiteral("option --%1 is given twice").arg(name));
            parsed.values.insert(name, value);
        } else {
            // Reports the whole word, including any "=value" part.
            throw UsageError(QStringLiteral("unknown option %1").arg(word));
        }
    }
    // Under --help a wrong count is not reported, so "COMMAND --help" works without arguments.
    if (!parsed.help && parsed.positional.size() != spec.positionalCount)
        throw UsageError(QStringLiteral("expected %1 argument(s), got %2")
                             .arg(spec.positionalCount)
                             .arg(parsed.positional.size()));
    return parsed;
}

// One line of standard input (without its line break), UTF-8, of at most MaxBytes
// bytes besides a CR LF ending. The bytes go into a buffer that never grows, so no
// copy is left behind, and both the bytes and the text are wiped on every path out.
class SecretLine {
public:
    // The longest accepted line, in bytes, after a trailing CR is removed.
    static constexpr std::size_t MaxBytes = 4096;

    // The buffer holds MaxBytes + 1 bytes, so a line of exactly MaxBytes followed by CR LF fits
    // before the CR is trimmed, while anything longer is refused.
    explicit SecretLine(const char* prompt) : FBytes(MaxBytes + 1) {
        // The prompt goes to standard error and only on a terminal, so piped input and standard
        // output stay free of it.
        if (Os::StdinIsTerminal())
            std::fprintf(stderr, "%s", prompt);
        std::size_t size = 0;
        {
            // Held for the read loop only and released before decoding.
            const Os::TEchoOff quiet;
            for (std::uint8_t c = 0;;) {
                // A negative result is a read error and zero is end of input; end of input without
                // a line break still ends the line.
                const int got = Os::ReadStdinByte(c);
                if (got < 0)
                    throw UsageError(QStringLiteral("standard input cannot be read"));
                if (got == 0 || c == '\n')
                    break;
                // The size is checked before each write, so the buffer is never written past its
                // end.
                if (size == FBytes.Size())
                    throw LineTooLong();
                FBytes.Data()[size++] = c;
            }
        }
        // Only one trailing CR is removed, for CR LF line endings.
        if (size > 0 && FBytes.Data()[size - 1] == '\r')
            --size;
        if (size > MaxBytes)
            throw LineTooLong();
        FBytes.Resize(size);
        // The whole line is decoded at once, and hasError reports any invalid UTF-8 sequence in
        // it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        FText = decoder.decode(
            QByteArrayView(reinterpret_cast<const char*>(FBytes.Data()), qsizetype(size)));
        if (decoder.hasError()) {
            // The destructor does not run for a constructor that throws.
            CleanseString(FText);
            throw UsageError(QStringLiteral("standard input is not valid UTF-8"));
        }
    }
    // Wipes the decoded text; FBytes is a TSecureBytes member and is destroyed after this body
    // runs.
    ~SecretLine() { CleanseString(FText); }
    // Copying is deleted, so the text lives in one object only.
    SecretLine(const SecretLine&) = delete;
    SecretLine& operator=(const SecretLine&) = delete;

    // Valid only while this object lives.
    const QString& Text() const noexcept { return FText; }

private:
    // Shared by the constructor's two length checks.
    static UsageError LineTooLong() {
        return UsageError(QStringLiteral("the input line is longer than %1 bytes").arg(MaxBytes));
    }

    // Fixed at MaxBytes + 1 bytes when constructed and resized to the line's length after reading.
    TSecureBytes FBytes;
    QString FText;
};

// Writes bytes to standard output past every buffer (the text stream's, the C
// library's), so that a secret leaves no copy behind.
void WriteOutput(const std::uint8_t* data, std::size_t size) {
    // Flushes the text already queued on Out, so earlier output comes first, then hands the bytes
    // to Os::WriteStdout; a failure exits with AdminFailed.
    Out().flush();
    if (!Os::WriteStdout(data, size))
        throw Exception(QStringLiteral("standard output cannot be written"));
}

// A secret and a line break, from a buffer that is wiped afterwards.
void WriteSecretLine(const QString& text) {
    // The UTF-8 encoding goes into a TSecureBytes rather than a QByteArray.
    const TSecureBytes utf8 = Utf8SecureBytes(text);
    WriteOutput(utf8.Data(), utf8.Size());
    const std::uint8_t lineFeed = '\n';
    WriteOutput(&lineFeed, 1);
}

// Returns fallback only when the option is absent. A present value must parse as a base-10 int
// within [low, high]; for example "--cost 3" with 4..31 is a UsageError, and so is an empty
// "--cost=".
int ReadInteger(const ParsedArgs& args, const QString& option, int low, int high, int fallback) {
    if (!args.values.contains(option))
        return fallback;
    bool ok = false;
    const int value = args.values.value(option).toInt(&ok, 10);
    if (!ok || value < low || value > high)
        throw UsageError(QStringLiteral("--%1 must be a whole number from %2 to %3")
                             .arg(option)
                             .arg(low)
                             .arg(high));
    return value;
}

// A parsed infinity or NaN is refused by the isfinite test, as is text that does not parse.
double ReadNumber(const QString& text, const QString& what) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw UsageError(QStringLiteral("%1 must be a finite decimal number: %2").arg(what, text));
    return value;
}

// A value that INI files can keep exactly: no line breaks or other control characters.
QString ReadFileValue(const ParsedArgs& args, const QString& option) {
    // An absent option reads as empty and is refused as missing, and so is an explicit empty
    // value.
    const QString value = args.values.value(option);
    if (value.isEmpty())
        throw UsageError(QStringLiteral("--%1 is required").arg(option));
    for (const QChar c : value) {
        // Tab, CR, LF and DEL all count as control characters, while characters from U+0080 on
        // pass.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw UsageError(QStringLiteral("--%1 must not hold control characters").arg(option));
    }
    return value;
}

// The further servers of --also: "HOST[:PORT]" items separated by commas, an IPv6
// address in brackets ("[::1]:5433"); a server without a port uses 5432.
std::vector<TDbServerAddress> ReadFurtherServers(const ParsedArgs& args) {
    // Splits each item at its port only where the last colon is unambiguous. "[::1]:5433" gives
    // "::1" and 5433; "host:6000" gives port 6000. "::1" has two colons and no brackets, so it
    // keeps them all and gets port 5432; "[::1]" has no ']' before its last colon, so it only
    // loses its brackets.
    std::vector<TDbServerAddress> servers;
    if (!args.values.contains(QStringLiteral("also")))
        return servers;
    const qsizetype most =
        ConnectionFile::LastFurtherServer - ConnectionFile::FirstFurtherServer + 1;
    // An empty value or a trailing comma gives an empty item, which is refused below as not a
    // server.
    const QStringList items = args.values.value(QStringLiteral("also")).split(QLatin1Char(','));
    if (items.size() > most)
        throw UsageError(QStringLiteral("--also names at most %1 servers").arg(most));
    for (const QString& item : items) {
        QString host = item.trimmed();
        int port = 5432;
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        const bool bracketed = host.startsWith(QLatin1Char('['));
        if (colon > 0 && (!bracketed || host.at(colon - 1) == QLatin1Char(']')) &&
            (bracketed || host.count(QLatin1Char(':')) == 1)) {
            bool ok = false;
            port = host.mid(colon + 1).toInt(&ok, 10);
            // Ports run from 1 to 65534, the same range --port uses.
            if (!ok || port < 1 || port > 65534)
                throw UsageError(QStringLiteral("--also: the port of %1 must be a whole number "
                                                "from 1 to 65534")
                                     .arg(item.trimmed()));
            host.truncate(colon);
        }
        // Brackets are removed only as a pair; a lone "[" stays and is refused below.
        if (bracketed && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        const bool controls = std::any_of(host.cbegin(), host.cend(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F;
        });
        if (host.isEmpty() || controls || host.contains(QLatin1Char(',')) ||
            host.contains(QLatin1Char('[')) || host.contains(QLatin1Char(']')))
            throw UsageError(QStringLiteral("--also: not a server: %1").arg(item));
        servers.push_back({host, port});
    }
    return servers;
}

// --session-attrs: which of the servers a connect accepts.
QString ReadSessionAttrs(const ParsedArgs& args) {
    // An absent or empty value means no attribute and comes back empty; anything else must match
    // one of SessionAttrsValues exactly, case included.
    const QString attrs = args.values.value(QStringLiteral("session-attrs"));
    if (!attrs.isEmpty() && !ConnectionFile::SessionAttrsValues.contains(attrs))
        throw UsageError(QStringLiteral("--session-attrs must be one of %1")
                             .arg(ConnectionFile::SessionAttrsValues.join(QStringLiteral(", "))));
    return attrs;
}

// The folder of the connection files: --folder, else the per-user settings folder.
QString SettingsFolder(const ParsedArgs& args) {
    // A --folder that is given but empty does not fall back to the default; it fails the check
    // below.
    const QString folder = args.values.contains(QStringLiteral("folder"))
                               ? args.values.value(QStringLiteral("folder"))
                               : UserBinDirUnder(Os::LocalAppDataFolder());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw UsageError(QStringLiteral("folder does not exist: %1").arg(folder));
    // Made absolute, with native separators and one trailing separator, so callers can append a
    // file name directly.
    QString withDelimiter = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    if (!withDelimiter.endsWith(QDir::separator()))
        withDelimiter += QDir::separator();
    return withDelimiter;
}

// An alias that a connection file can be named after and that the main settings
// file's DB_ALIAS can name: no path, no ".pdb", nothing the INI reader would change
// (blanks at the ends, a pair of enclosing quotes), no control characters, and text
// that was valid UTF-8 on the command line (invalid bytes arrive as U+FFFD).
QString CheckedAlias(const QString& alias) {
    // The empty alias is refused first, so front() and back() below are only reached for a
    // non-empty one; ".pdb" is refused anywhere in the alias and in any case, for example
    // "a.PDB.x".
    if (alias.isEmpty() || alias == QLatin1String(".") || alias == QLatin1String("..") ||
        alias.contains(QLatin1Char('/')) || alias.contains(QLatin1Char('\\')))
        throw UsageError(QStringLiteral("the alias must be a plain file name: %1").arg(alias));
    if (alias.contains(QLatin1String(".pdb"), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("give the alias without \".pdb\": %1").arg(alias));
    // Unlike ReadFileValue, this also refuses U+0080 to U+009F.
    const bool controls = std::any_of(alias.cbegin(), alias.cend(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
    // Quotes of the same kind at both ends, such as 'x'; a lone quote character has size 1 and
    // passes this test.
    const bool quoted = alias.size() >= 2 && alias.front() == alias.back() &&
                        (alias.front() == QLatin1Char('"') || alias.front() == QLatin1Char('\''));
    if (controls || quoted || alias.front().isSpace() || alias.back().isSpace() ||
        alias.contains(QChar::ReplacementCharacter) || !alias.isValidUtf16())
        throw UsageError(QStringLiteral("lodvar.ini cannot name this alias (control characters, "
                                        "blanks at an end, enclosing quotes or invalid "
                                        "UTF-8): %1")
                             .arg(alias));
    return alias;
}

// The longest file name the file systems of the workstations take, in bytes.
constexpr qsizetype MaxFileNameBytes = 255;

// The plain password stays in the SecretLine; only the EncryptStr result goes through Out.
int EncryptPassword(const ParsedArgs&) {
    const SecretLine password("Password to encrypt: ");
    Out() << EncryptStr(password.Text(), SystemPassPhrase()) << '\n';
    return AdminOk;
}

int DecryptPassword(const ParsedArgs&) {
    const SecretLine stored("Stored-password text: ");
    // Blanks at the ends of the pasted text are dropped before decrypting, and the decrypted text
    // is printed through WriteSecretLine rather than Out.
    QString password = DecryptStr(stored.Text().trimmed(), SystemPassPhrase());
    const TCleanseStringOnExit wipePassword(password);
    WriteSecretLine(password);
    return AdminOk;
}

int HashPassword(const ParsedArgs& args) {
    // The cost defaults to 12 and must lie within 4..31.
    const int cost = ReadInteger(args, QStringLiteral("cost"), 4, 31, 12);
    const SecretLine password("Password to hash: ");
    // An empty line, including input that ends at once, is refused before hashing.
    if (password.Text().isEmpty())
        throw UsageError(QStringLiteral("the password is empty"));
    Out() << TBCrypt::HashPassword(password.Text(), cost) << '\n';
    return AdminOk;
}

// The hash comes as an argument and the password from standard input. An Exception from
// TBCrypt::CheckPassword, such as an unreadable hash, becomes a UsageError (AdminBadUsage), while
// a mismatch gives AdminFailed.
int CheckPassword(const ParsedArgs& args) {
    const QString hash = args.positional.at(0);
    const SecretLine password("Password to check: ");
    bool renew = false;
    bool match = false;
    try {
        match = TBCrypt::CheckPassword(password.Text(), hash, renew);
    } catch (const Exception& e) {
        throw UsageError(e.Message());
    }
    Out() << (match ? "match" : "no match") << '\n'
          << (renew ? "renewal advised" : "no renewal needed") << '\n';
    return match ? AdminOk : AdminFailed;
}

int Destination(const ParsedArgs& args) {
    const double latitude = ReadNumber(args.positional.at(0), QStringLiteral("LAT"));
    const double longitude = ReadNumber(args.positional.at(1), QStringLiteral("LON"));
    const double bearing = ReadNumber(args.positional.at(2), QStringLiteral("BEARING"));
    const double distance = ReadNumber(args.positional.at(3), QStringLiteral("DISTANCE"));
    // Only the latitude is range-checked; the longitude, bearing and distance may be any finite
    // number, negative ones included.
    if (latitude < -90 || latitude > 90)
        throw UsageError(QStringLiteral("LAT must lie within -90..90 degrees"));
    const TCoordinate end = DestinationPoint({latitude, longitude}, bearing, distance);
    // Adding 0.0 turns a negative zero into a positive one, so "-0.000000" never shows.
    Out() << QString::number(end.Latitude + 0.0, 'f', 6) << ' '
          << QString::number(end.Longitude + 0.0, 'f', 6) << '\n';
    return AdminOk;
}

// Checks every argument and the target name before prompting for a password. It then writes the
// file into a staging folder, reads it back to compare, and only then moves it onto the target.
int WriteProfile(const ParsedArgs& args) {
    const QString alias = CheckedAlias(args.positional.at(0));
    const QString folder = SettingsFolder(args);
    const QString server = ReadFileValue(args, QStringLiteral("server"));
    if (!args.values.contains(QStringLiteral("port")))
        throw UsageError(QStringLiteral("--port is required"));
    // The fallback 0 is never returned, because the option's presence was checked above.
    const int port = ReadInteger(args, QStringLiteral("port"), 1, 65534, 0);
    const QString dbName = ReadFileValue(args, QStringLiteral("db"));
    const QString dbUserName = ReadFileValue(args, QStringLiteral("user"));
    const std::vector<TDbServerAddress> further = ReadFurtherServers(args);
    const QString sessionAttrs = ReadSessionAttrs(args);
    // --login counts whenever it is present; an empty value is then refused by ReadFileValue.
    const bool rememberLogin = args.values.contains(QStringLiteral("login"));
    const QString login = rememberLogin ? ReadFileValue(args, QStringLiteral("login")) : QString();

    const QString target = ConnectionFileName(folder, alias);
    // Measured in the bytes of the local file-name encoding, so a non-ASCII character can count as
    // several bytes.
    if (QFile::encodeName(QFileInfo(target).fileName()).size() > MaxFileNameBytes)
        throw UsageError(QStringLiteral("the file name is too long: %1").arg(target));
    const bool force = args.flags.contains(QStringLiteral("force"));
    // Used twice: for the early check and when a file appears before the final move.
    const auto exists = [&target] {
        return UsageError(QStringLiteral("%1 exists; use --force to overwrite it").arg(target));
    };
    // This early check stops before the password prompt; the move below checks once more.
    if (QFileInfo::exists(target) && !force)
        throw exists();

    // Read only after every argument check, so a bad argument never leads to a prompt.
    std::optional<SecretLine> password;
    if (args.flags.contains(QStringLiteral("remember-password")))
        password.emplace("Password to remember: ");

    // Written in a private folder beside the target and moved into place at the end,
    // so a failure leaves no file and an overwritten profile is replaced whole. Errors
    // name the target: the staging folder is gone by the time they are read.
    QTemporaryDir staging(folder + QStringLiteral(".lodvar-admin-XXXXXX"));
    // QTemporaryDir removes the folder and anything left in it when staging goes out of scope, on
    // success and on failure alike.
    if (!staging.isValid())
        throw Exception(QStringLiteral("Unable to write to %1").arg(target));
    const QString stagingFolder = QDir::toNativeSeparators(staging.path()) + QDir::separator();
    const QString stagedFile = ConnectionFileName(stagingFolder, alias);
    // Only passed to the profile objects, which need a connection; it is never opened here.
    TDbConnection unused;
    // Bound to the staging folder, so SaveByAlias writes the file there and not at the target.
    TLodvarConnection profile(stagingFolder, unused);
    profile.setServer(server);
    profile.SetPortNumber(port);
    profile.setDBName(dbName);
    profile.setDBUserName(dbUserName);
    profile.setFurtherServers(further);
    profile.setTargetSessionAttrs(sessionAttrs);
    // Names the same staged path, so the Login and Password keys go into that file.
    const TIniFile stagedIni(stagedFile);
    try {
        profile.SaveByAlias(alias);
        if (rememberLogin)
            WriteKey(stagedIni, ConnectionFile::Login, login);
        if (password)
            WriteKey(stagedIni, ConnectionFile::Password,
                     EncryptStr(password->Text(), SystemPassPhrase()));
    } catch (const Exception&) {
        // The inner message is replaced so that the output names the target; the exit code is
        // AdminFailed.
        throw Exception(QStringLiteral("Unable to write to %1").arg(target));
    }

    // What the program will read must be what was asked for.
    TLodvarConnection check(stagingFolder, unused);
    // A mismatch is a UsageError, because the cause lies in the given values, and the target has
    // not been touched yet.
    if (!check.LoadByAlias(alias, false) || check.server() != profile.server() ||
        check.Port() != profile.Port() || check.DBName() != profile.DBName() ||
        check.DBUserName() != profile.DBUserName() ||
        check.FurtherServers() != profile.FurtherServers() ||
        check.TargetSessionAttrs() != profile.TargetSessionAttrs() ||
        (rememberLogin && ReadKey(stagedIni, ConnectionFile::Login) != login))
        throw UsageError(QStringLiteral(
            "the values would not read back as given (leading or trailing blanks, or quotes)"));

    // The staged file is its owner's alone; a file it replaces keeps a stricter mode.
    if (force && QFileInfo::exists(target)) {
        // Keeps only the owner's read and write bits of the old file: 0644 becomes 0600 and 0400
        // stays 0400, and no group or other bits carry over.
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QFile::setPermissions(stagedFile, QFileInfo(target).permissions() & ownerOnly);
        // A failure exits with AdminFailed; the staged copy goes away with the staging folder.
        if (!Os::MoveReplacing(stagedFile, target))
            throw Exception(QStringLiteral("Unable to write to %1").arg(target));
    } else {
        // Without --force a file that appeared since the test above is never replaced.
        switch (Os::MoveNoReplace(stagedFile, target)) {
        // Every outcome is handled; NameTaken gives the same usage error as the early check.
        case Os::TMoveOutcome::Moved:
            break;
        case Os::TMoveOutcome::NameTaken:
            throw exists();
        case Os::TMoveOutcome::Failed:
            throw Exception(QStringLiteral("Unable to write to %1").arg(target));
        }
    }
    // Printed only after the file is in place.
    Out() << "wrote " << target << '\n';
    return AdminOk;
}

// Reports in stages: loading the profile, listing its servers, a TCP check of each, then a
// connect. It returns AdminFailed at the first stage that fails.
int Probe(const ParsedArgs& args) {
    // The alias is not passed through CheckedAlias, so any name that LoadByAlias accepts can be
    // probed.
    const QString alias = args.positional.at(0);
    const QString folder = SettingsFolder(args);
    TDbConnection cnn;
    TLodvarConnection profile(folder, cnn);
    // The reason is not printed here; the output line points to an earlier message.
    if (!profile.LoadByAlias(alias, false)) {
        Out() << "profile: could not be loaded (see the message above)\n";
        return AdminFailed;
    }
    Out() << "profile: server " << profile.server() << ", port " << profile.Port() << ", database "
          << profile.DBName() << ", user " << profile.DBUserName() << '\n';
    // True when there are further servers; it decides whether the lines below name the host.
    const bool several = !profile.FurtherServers().empty();
    for (const TDbServerAddress& server : profile.FurtherServers())
        Out() << "profile: further server " << server.Host << ", port " << server.Port << '\n';
    if (!profile.TargetSessionAttrs().isEmpty())
        Out() << "profile: target_session_attrs " << profile.TargetSessionAttrs() << '\n';
    // Every server is probed, so the report says which of them answer.
    bool reachable = false;
    for (const TDbServerAddress& server : profile.Servers()) {
        const bool answers = TLodvarConnection::CheckServerPort(server.Host, server.Port);
        reachable = reachable || answers;
        if (!answers)
            Out() << "port: nothing accepts TCP connections at " << server.Host << ':'
                  << server.Port << '\n';
        else if (several)
            Out() << "port: reachable at " << server.Host << ':' << server.Port << '\n';
        else
            Out() << "port: reachable\n";
    }
    // No connect is tried when no port answered.
    if (!reachable)
        return AdminFailed;
    // On success, cnn tells which server took the connection and whether it is a standby.
    if (profile.Connect()) {
        if (several)
            Out() << "database: connected to " << cnn.ServerInUse()
                  << (cnn.ServerIsStandby() ? " (a standby)" : "") << '\n';
        else
            Out() << "database: connected\n";
        return AdminOk;
    }
    // Connect keeps the server's reason to itself; ask once more to show it.
    QString reason = QStringLiteral("the server refused the login");
    // If this succeeds the default reason stays; an exception other than EDatabaseError goes on to
    // RunCommand.
    try {
        cnn.SetConnected(true);
    } catch (const EDatabaseError& e) {
        reason = e.Message().trimmed();
    }
    Out() << "database: could not connect: " << reason << '\n';
    return AdminFailed;
}

// Built once, on the first call. The order here is the order of the overview listing, and the
// fields run name, usage, details, value options, flags, positional count and run.
const QList<CommandSpec>& Commands() {
    static const QList<CommandSpec> commands = {
        {QStringLiteral("encrypt-password"),
         QStringLiteral("encrypt-password"),
         QStringLiteral("Reads a password from standard input and prints its stored-password "
                        "text for the [Login] Password key of a connection file."),
         {},
         {},
         0,
         EncryptPassword},
        {QStringLiteral("decrypt-password"),
         QStringLiteral("decrypt-password"),
         QStringLiteral("Reads a stored-password text from standard input and prints the "
                        "password it holds."),
         {},
         {},
         0,
         DecryptPassword},
        {QStringLiteral("write-profile"),
         QStringLiteral("write-profile ALIAS --server HOST --port N --db NAME --user NAME "
                        "[--also HOST[:PORT],...] [--session-attrs KIND] [--folder DIR] "
                        "[--login NAME] [--remember-password] [--force]"),
         QStringLiteral("Writes the connection file ALIAS.pdb (default folder: the per-user "
                        "settings folder). --also names further servers (a standby, a "
                        "second site; up to 8, an IPv6 address in brackets, port 5432 when "
                        "none is given), tried in turn after the first; --session-attrs says "
                        "which of them a connect accepts: any, primary, standby or "
                        "prefer-standby. --login remembers a login name; "
                        "--remember-password reads a password from standard input and "
                        "stores it encrypted. An existing file is kept unless --force."),
         {QStringLiteral("server"), QStringLiteral("port"), QStringLiteral("db"),
          QStringLiteral("user"), QStringLiteral("folder"), QStringLiteral("login"),
          QStringLiteral("also"), QStringLiteral("session-attrs")},
         {QStringLiteral("remember-password"), QStringLiteral("force")},
         1,
         WriteProfile},
        {QStringLiteral("hash-password"),
         QStringLiteral("hash-password [--cost N]"),
         QStringLiteral("Reads a password from standard input and prints a new bcrypt hash "
                        "string for the users table (cost 4..31, default 12)."),
         {QStringLiteral("cost")},
         {},
         0,
         HashPassword},
        {QStringLiteral("check-password"),
         QStringLiteral("check-password HASH"),
         QStringLiteral("Reads a password from standard input and checks it against HASH. "
                        "Prints \"match\" or \"no match\" and whether a renewal is advised. "
                        "Exit code 0 on a match, 1 otherwise, 2 for an unreadable hash."),
         {},
         {},
         1,
         CheckPassword},
        {QStringLiteral("destination"),
         QStringLiteral("destination LAT LON BEARING DISTANCE"),
         QStringLiteral("Prints the end point (latitude and longitude, degrees, six decimals) "
                        "of a bearing line: from LAT LON (degrees) along BEARING (degrees, "
                        "clockwise from north) for DISTANCE metres."),
         {},
         {},
         4,
         Destination},
        {QStringLiteral("probe"),
         QStringLiteral("probe ALIAS [--folder DIR]"),
         QStringLiteral("Loads the connection profile ALIAS, probes the port of each of its "
                        "servers and tries to connect with it, saying what failed and, for a "
                        "profile of several servers, which one it connected to."),
         {QStringLiteral("folder")},
         {},
         1,
         Probe},
        {QStringLiteral("fix"),
         FixUsage(),
         FixDetails(),
         FixValueOptions(),
         {},
         0,
         [](const ParsedArgs& args) { return RunFixCommand(args.values, Out(), Err()); }},
    };
    return commands;
}

// Prints usage lines only and returns AdminOk, so the help path can return its result directly.
int Overview(QTextStream& stream) {
    stream << "usage: lodvar-admin COMMAND [ARGUMENTS] (COMMAND --help for details)\n"
              "commands:\n";
    for (const CommandSpec& c : Commands())
        stream << "  " << c.usage << '\n';
    return AdminOk;
}

} // namespace

namespace {
// The first word names the command, and only the words after it go to Parse.
int RunCommand(const QStringList& AArguments) {
    if (AArguments.isEmpty()) {
        Overview(Err());
        return AdminBadUsage;
    }
    const QString name = AArguments.first();
    if (name == QLatin1String("--help") || name == QLatin1String("help"))
        return Overview(Out());
    const CommandSpec* command = nullptr;
    for (const CommandSpec& c : Commands()) {
        // There is no break, so with duplicate names the later entry wins.
        if (c.name == name)
            command = &c;
    }
    if (!command) {
        Err() << "lodvar-admin: unknown command " << name << '\n';
        Overview(Err());
        return AdminBadUsage;
    }
    // Parse runs before the help check, so "COMMAND --bogus --help" is still a usage error, while
    // a valid --help never reaches run, prompts or writes.
    try {
        const ParsedArgs args = Parse(*command, AArguments.mid(1));
        if (args.help) {
            Out() << "usage: lodvar-admin " << command->usage << "\n\n" << command->details << '\n';
            return AdminOk;
        }
        return command->run(args);
    } catch (const UsageError& e) {
        Err() << "lodvar-admin " << name << ": " << e.Message() << '\n'
              << "usage: lodvar-admin " << command->usage << '\n';
        return AdminBadUsage;
    } catch (const Exception& e) {
        Err() << "lodvar-admin " << name << ": " << e.Message() << '\n';
        return AdminFailed;
    }
}
} // namespace

// Flushes both streams before returning the code, after usage errors as well as successes.
int RunAdmin(const QStringList& AArguments) {
    const int code = RunCommand(AArguments);
    Out().flush();
    Err().flush();
    return code;
}
