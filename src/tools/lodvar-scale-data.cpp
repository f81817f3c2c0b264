// lodvar-scale-data: fills a lodvar database with a generated network of a chosen size
// (see ScaleNetwork.h for its shape and db/README.md for typical runs). Exit codes: 0 done,
// 1 the load failed (nothing was changed), 2 bad arguments.
#include "platform/Exceptions.h"
#include "tools/ScaleLoad.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Looks the text up in the "lodvar-scale-data" translation context, so every message of the tool
// shares one context.
QString Tr(const char* AText) {
    return QCoreApplication::translate("lodvar-scale-data", AText);
}

// Converts to the local 8-bit encoding and ends the text with a newline.
void Print(std::FILE* AStream, const QString& AText) {
    std::fputs(AText.toLocal8Bit().constData(), AStream);
    std::fputc('\n', AStream);
}

// Deleter for the owned output file, so that a file this tool opened is closed on every way out of
// Run, thrown exceptions included; stdout is never handed to it.
struct TFileCloser {
    void operator()(std::FILE* AFile) const noexcept { std::fclose(AFile); }
};

// Marks bad arguments: main catches it before the plain Exception it derives from, which turns it
// into exit code 2 rather than 1.
class TUsageError : public Exception {
public:
    using Exception::Exception;
};

// An unset option gives the default as it is; a set one must parse as a finite double, so "abc",
// "inf" and "nan" are all refused.
double NumberOption(const QCommandLineParser& AParser, const QString& AName, double ADefault) {
    if (!AParser.isSet(AName))
        return ADefault;
    bool ok = false;
    const double value = AParser.value(AName).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw TUsageError(Tr("--%1 needs a number, not \"%2\"").arg(AName, AParser.value(AName)));
    return value;
}

// Refuses fractions and values beyond ±1e9, so the cast to int cannot overflow: "2.5" is refused,
// while "-3" passes here and is left to the network's own checks.
int WholeOption(const QCommandLineParser& AParser, const QString& AName, int ADefault) {
    const double value = NumberOption(AParser, AName, ADefault);
    if (value != std::floor(value) || std::fabs(value) > 1e9)
        throw TUsageError(
            Tr("--%1 needs a whole number, not \"%2\"").arg(AName, AParser.value(AName)));
    return static_cast<int>(value);
}

// Starts from TScaleOptions' defaults and overrides only what was given on the command line.
TScaleOptions NetworkOptions(const QCommandLineParser& AParser) {
    TScaleOptions options;
    const int days = WholeOption(AParser, QStringLiteral("days"), options.Days);
    const double fraction = NumberOption(AParser, QStringLiteral("fraction"), 1);
    // Written as a negated range test, so anything outside (0, 1] is refused; for example, 0 and
    // 1.5.
    if (!(fraction > 0 && fraction <= 1))
        throw TUsageError(Tr("--fraction must lie in (0, 1], not %1").arg(fraction));
    // A share of a valid history keeps at least a day; a bad one is refused as given.
    options.Days = days < 1 ? days : std::max(1, static_cast<int>(std::lround(days * fraction)));
    options.CommandsPerDay =
        NumberOption(AParser, QStringLiteral("per-day"), options.CommandsPerDay);
    options.Stations = WholeOption(AParser, QStringLiteral("stations"), options.Stations);
    const double seed = NumberOption(AParser, QStringLiteral("seed"), 1);
    // Up to 9e15 every whole double is exact, since that is below 2^53, so the conversion to
    // uint64 keeps the seed unchanged.
    if (seed < 0 || seed != std::floor(seed) || seed > 9.0e15)
        throw TUsageError(Tr("--seed needs a whole number of 0 or more"));
    options.Seed = static_cast<std::uint64_t>(seed);
    if (AParser.isSet(QStringLiteral("last-day"))) {
        // Only strict ISO dates parse; when the option is not given, LastDay keeps the default
        // that TScaleOptions gives it.
        options.LastDay = QDate::fromString(AParser.value(QStringLiteral("last-day")), Qt::ISODate);
        if (!options.LastDay.isValid())
            throw TUsageError(Tr("--last-day needs a date as YYYY-MM-DD"));
    }
    return options;
}

// Options the network refuses are bad arguments too.
std::unique_ptr<TScaleNetwork> MakeNetwork(const QCommandLineParser& AParser) {
    const TScaleOptions options = NetworkOptions(AParser);
    // The network is built from the options here, so any refusal it throws is reported as a usage
    // error and gives exit code 2.
    try {
        return std::make_unique<TScaleNetwork>(options);
    } catch (const Exception& e) {
        throw TUsageError(e.Message());
    }
}

int Run(const QCommandLineParser& AParser) {
    // isSet ignores --connect's default value, so only an explicit --connect conflicts with
    // --output.
    if (AParser.isSet(QStringLiteral("output")) && AParser.isSet(QStringLiteral("connect")))
        throw TUsageError(Tr("give --connect or --output, not both"));
    // The network is built before any file is opened or connection made, so bad options fail
    // without truncating an output file.
    const std::unique_ptr<TScaleNetwork> made = MakeNetwork(AParser);
    const TScaleNetwork& network = *made;
    TScaleLoadOptions load;
    load.Replace = AParser.isSet(QStringLiteral("replace"));
    // One clock times both the progress lines and the final summary.
    QElapsedTimer clock;
    clock.start();
    load.Progress = [&](const char* AStep, long long ARows) {
        const QString seconds = QString::number(clock.elapsed() / 1000.0, 'f', 1);
        const QString step = QString::fromLatin1(AStep);
        // A negative row count means the step has no count to report, so only its time is printed.
        Print(stderr, ARows < 0 ? Tr("%1 (%2 s)").arg(step, seconds)
                                : Tr("%1: %2 rows (%3 s)").arg(step).arg(ARows).arg(seconds));
    };

    TScaleCounts counts;
    if (AParser.isSet(QStringLiteral("output"))) {
        const QString path = AParser.value(QStringLiteral("output"));
        std::unique_ptr<std::FILE, TFileCloser> owned;
        std::FILE* file = stdout;
        // "-" selects standard output; owned then stays empty, so stdout is not closed.
        if (path != QStringLiteral("-")) {
            owned.reset(std::fopen(path.toLocal8Bit().constData(), "wb"));
            if (!owned)
                throw Exception(Tr("cannot write %1").arg(path));
            file = owned.get();
        }
        TScriptSink sink(file);
        counts = LoadScaleNetwork(network, sink, load);
        // Buffered data that could not be written shows up here, so it is reported as a failure
        // rather than as a success.
        if (std::fflush(file) != 0)
            throw Exception(Tr("cannot write %1").arg(path));
    } else {
        // With no --connect, value() returns the default "dbname=lodvar" declared in main.
        const QByteArray info = AParser.value(QStringLiteral("connect")).toUtf8();
        const TPgConn conn(PQconnectdb(info.constData()));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw Exception(PgConnError(conn.get()));
        // Tells the server that the text sent on this connection is UTF-8.
        PQsetClientEncoding(conn.get(), "UTF8");
        TPgCopySink sink(conn.get());
        counts = LoadScaleNetwork(network, sink, load);
    }
    // Goes to stdout, while the progress lines go to stderr.
    Print(stdout, Tr("%1 days from %2: %3 stations, %4 workstations, %5 commands, %6 bearings "
                     "in %7 s")
                      .arg(network.Days())
                      .arg(network.FirstDay().toString(Qt::ISODate))
                      .arg(counts.Units)
                      .arg(counts.Arms)
                      .arg(counts.Commands)
                      .arg(counts.Bearings)
                      .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Replaces the stations, workstations, commands and bearings of a lodvar database "
           "with a generated network (users stay). A year at the defaults: about 1 M "
           "commands and 2.6 M bearings. A dense week for a demo: --days 7."));
    parser.addHelpOption();
    // Only --connect has a default value; --replace takes no value.
    parser.addOptions({
        {QStringLiteral("connect"),
         Tr("libpq connection string; PGHOST, PGPORT, PGUSER, PGPASSWORD and ~/.pgpass apply."),
         Tr("conninfo"), QStringLiteral("dbname=lodvar")},
        {QStringLiteral("output"), Tr("Write a psql script instead (\"-\": standard output)."),
         Tr("file")},
        {QStringLiteral("days"), Tr("Days of history (default 365)."), Tr("n")},
        {QStringLiteral("fraction"), Tr("Keep this share of the days, in (0, 1] (default 1)."),
         Tr("f")},
        {QStringLiteral("per-day"), Tr("Commands a day on average (default 2740)."), Tr("n")},
        {QStringLiteral("stations"), Tr("Direction-finding stations, 2..99 (default 48)."),
         Tr("n")},
        {QStringLiteral("seed"), Tr("Seed: the same seed gives the same network (default 1)."),
         Tr("n")},
        {QStringLiteral("last-day"), Tr("Last day of the history (default today)."),
         Tr("yyyy-mm-dd")},
        {QStringLiteral("replace"), Tr("Replace commands the database already holds.")},
    });
    // Unknown options and missing option values end here with exit code 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        Print(stderr, parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, parser.helpText());
        return 0;
    }
    // The tool takes options only, so any positional argument is a bad argument.
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, Tr("unexpected argument: %1").arg(parser.positionalArguments().first()));
        return 2;
    }
    // TUsageError derives from Exception, so it must be caught first to keep exit code 2 apart
    // from 1.
    try {
        return Run(parser);
    } catch (const TUsageError& e) {
        Print(stderr, e.Message());
        return 2;
    } catch (const Exception& e) {
        Print(stderr, e.Message());
        return 1;
    }
}
