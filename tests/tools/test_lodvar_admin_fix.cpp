// lodvar-admin fix end to end: the real program in a child process, its JSON against the
// fix estimation run in this process on the same bearings, and its refusals.
#include "AdminToolRun.h"
#include "SyntheticNetwork.h"
#include "geo/FixEstimate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Prepends the "fix" subcommand so each test passes only that subcommand's own options and its
// standard input.
TRun RunFix(const QStringList& AArgs, const QByteArray& AInput) {
    return RunAdminTool(QStringList{S("fix")} + AArgs, AInput);
}

// The 'g' format with 17 significant digits makes the program parse exactly the doubles this
// process hands to EstimateFix.
QByteArray Number(double AValue) {
    return QByteArray::number(AValue, 'g', 17); // reads back as the same double
}

// Five stations around a transmitter, one bearing spoilt, as the program's input: a
// comment, blank lines, CRLF endings, some lines with their own deviation.
struct TInput {
    // The noisy bearings as this process passes them to EstimateFix, in the same order as the CSV
    // lines.
    std::vector<TFixBearing> bearings;
    // The same bearings as program input, so residual i in the JSON belongs to bearings[i].
    QByteArray csv;
};

// The fixed seed gives the same noise on every run. The stations step 72 degrees round the truth,
// starting at 20, at 30e3, 50e3 and so on up to 110e3. Station 3 gets 25 degrees added on top of
// its noise, which is enough for EstimateFix to list it as the only outlier.
TInput FiveStations(double ADefaultSigma) {
    synthetic::TRandom random(7);
    const TCoordinate truth{48.9, 24.7};
    TInput input;
    input.csv = "# station,lat,lon\n\n";
    for (int i = 0; i < 5; ++i) {
        const TCoordinate station = DestinationPoint(truth, 20 + 72.0 * i, 30e3 + 20e3 * i);
        const bool ownSigma = i % 2 == 0;
        // Even stations carry their own sigma: 0.5, 2.5 and 4.5. Odd stations take ADefaultSigma,
        // which the program learns only from --sigma or its default, so callers must pass that
        // same value.
        const double sigma = ownSigma ? 0.5 + i : ADefaultSigma;
        TFixBearing b = synthetic::ExactBearing(station, truth, sigma);
        b.BearingDegrees += sigma * random.Normal() + (i == 3 ? 25 : 0);
        input.bearings.push_back(b);
        // The space after a comma, the trailing comment, the CRLF and the blank line after each
        // record test the parser's tolerance. Odd stations omit the fourth field.
        input.csv += Number(b.Station.Latitude) + ", " + Number(b.Station.Longitude) + "," +
                     Number(b.BearingDegrees) + (ownSigma ? "," + Number(sigma) : "") +
                     "  # bearing\r\n\n";
    }
    return input;
}

TEST(LodvarAdminFix, PrintsWhatTheFixEstimationGives) {
    const TInput input = FiveStations(1.5);
    // The separate and joined option forms are both used.
    const TRun run = RunFix({S("--sigma"), S("1.5"), S("--confidence=0.9")}, input.csv);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    ASSERT_TRUE(run.out.endsWith(u'\n'));
    // Exactly one newline: the whole result is one JSON line.
    ASSERT_EQ(run.out.count(u'\n'), 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    // Only Confidence is set here; each bearing already carries the sigma the program applies.
    const TFixEstimate fix = EstimateFix(input.bearings, {.Confidence = 0.9});
    ASSERT_TRUE(fix.IsFix());
    ASSERT_EQ(fix.Outliers, std::vector<int>{3}); // the spoilt one, so the list is exercised
    // Each tolerance is just over half a unit in a printed last place: 1e-7 degrees for position,
    // 0.1 m for the axes, 1e-4 degrees for angles. The 1e-4 step for angles matches the "0.0000"
    // residuals in the exact-crossing case.
    EXPECT_NEAR(json[S("latitude")].toDouble(), fix.Position.Latitude, 5.1e-8);
    EXPECT_NEAR(json[S("longitude")].toDouble(), fix.Position.Longitude, 5.1e-8);
    const QJsonObject ellipse = json[S("ellipse")].toObject();
    EXPECT_NEAR(ellipse[S("semi_major_m")].toDouble(), fix.Ellipse.SemiMajorMetres, 0.051);
    EXPECT_NEAR(ellipse[S("semi_minor_m")].toDouble(), fix.Ellipse.SemiMinorMetres, 0.051);
    EXPECT_NEAR(ellipse[S("orientation_deg")].toDouble(), fix.Ellipse.OrientationDegrees, 5.1e-5);
    // Exact equality: the confidence comes back unchanged rather than recomputed.
    EXPECT_EQ(ellipse[S("confidence")].toDouble(), 0.9);
    const QJsonArray residuals = json[S("residuals_deg")].toArray();
    ASSERT_EQ(residuals.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(residuals[i].toDouble(), fix.ResidualsDegrees[i], 5.1e-5) << i;
    EXPECT_EQ(json[S("outliers")].toArray(), QJsonArray{3});
    // Four of the five bearings remain after the one outlier is dropped.
    EXPECT_EQ(json[S("used")].toInt(), 4);
    // No keys beyond the six checked above.
    EXPECT_EQ(json.size(), 6);
}

TEST(LodvarAdminFix, DefaultsAreTwoDegreesAndNinetyFivePercent) {
    // A default of 2 matches the program's own default sigma, since no --sigma is passed.
    const TInput input = FiveStations(2);
    const TRun run = RunFix({}, input.csv);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject ellipse =
        QJsonDocument::fromJson(run.out.toUtf8()).object()[S("ellipse")].toObject();
    // EstimateFix with no options must agree with the program run without --confidence, and its
    // ellipse must be the 0.95 one checked below.
    const TFixEstimate fix = EstimateFix(input.bearings);
    EXPECT_NEAR(ellipse[S("semi_major_m")].toDouble(), fix.Ellipse.SemiMajorMetres, 0.051);
    EXPECT_EQ(ellipse[S("confidence")].toDouble(), 0.95);
}

// Exit code 0 prints a fix as JSON. Exit code 1 prints a JSON error object on stdout when no fix
// can be made. Exit code 2 is a usage error with its message on stderr.
struct TCase {
    const char* name;
    QStringList args;
    QByteArray input;
    int exitCode;
    const char* out; // whole standard output, a regular expression
    const char* errContains;
};

// The first bearing runs almost due east and the second due north, crossing near (50, 30). The
// exact-crossing case expects zero residuals for them, and the pointing-away case turns both
// round.
const QByteArray kTwo = "50,29.1609,89.3\n49.2811,30,0\n";

// The messages show where each input is checked. Line-level errors report a line number counted
// over all lines, including comments and blank ones. Range errors name the field, and option
// errors name the option.
const TCase kCases[] = {
    {"help",
     {S("--help")},
     {},
     0,
     "usage: lodvar-admin fix \\[--sigma DEG\\] \\[--confidence "
     "P\\]\n\n[\\s\\S]*residuals_deg[\\s\\S]*",
     ""},
    {"empty input", {}, {}, 1, "\\{\"error\": \"fewer than two distinct stations\"\\}\n", ""},
    {"only comments",
     {},
     "# nothing\n   \n",
     1,
     "\\{\"error\": \"fewer than two distinct stations\"\\}\n",
     ""},
    {"parallel",
     {},
     "50,30,45\n50.5,30,45\n",
     1,
     "\\{\"error\": \"the bearings are parallel or nearly so\"\\}\n",
     ""},
    {"pointing away",
     {},
     "50,29.1609,269.3\n49.2811,30,180\n",
     1,
     "\\{\"error\": \"the bearings cross behind the stations\"\\}\n",
     ""},
    {"exact crossing",
     {},
     kTwo,
     0,
     "\\{\"latitude\": 50\\.00\\d+, \"longitude\": 30\\.00\\d+, [^\n]*\"residuals_deg\": "
     "\\[0\\.0000, 0\\.0000\\], \"outliers\": \\[\\], \"used\": 2\\}\n",
     ""},
    {"too few fields",
     {},
     "# header\n50,30,45\n50,30\n",
     2,
     "",
     "line 3: expected LAT,LON,BEARING[,SIGMA], got 2 field(s)"},
    {"too many fields",
     {},
     "50,30,45,1,2\n",
     2,
     "",
     "line 1: expected LAT,LON,BEARING[,SIGMA], got 5 field(s)"},
    {"not a number",
     {},
     kTwo + "\n50,3O,45\n",
     2,
     "",
     "line 4: LON must be a finite decimal number: 3O"},
    {"empty field", {}, "50,,45\n", 2, "", "line 1: LON must be a finite decimal number"},
    {"not a number literal",
     {},
     "nan,30,45\n",
     2,
     "",
     "line 1: LAT must be a finite decimal number: nan"},
    {"infinite bearing",
     {},
     "50,30,inf\n",
     2,
     "",
     "line 1: BEARING must be a finite decimal number: inf"},
    {"latitude beyond a pole",
     {},
     "50,30,45\n-90.5,30,45\n",
     2,
     "",
     "line 2: LAT must lie within -90..90 degrees"},
    {"bearing out of range",
     {},
     "50,30,361\n",
     2,
     "",
     "line 1: BEARING must lie within -360..360 degrees"},
    {"sigma zero",
     {},
     "50,30,45,0\n",
     2,
     "",
     "line 1: SIGMA must be at least 1e-06 and at most 90 degrees"},
    {"sigma negative",
     {},
     "50,30,45,-1\n",
     2,
     "",
     "line 1: SIGMA must be at least 1e-06 and at most 90 degrees"},
    {"sigma beyond a quarter turn",
     {},
     "50,30,45,90.5\n",
     2,
     "",
     "line 1: SIGMA must be at least 1e-06 and at most 90 degrees"},
    {"sigma so small the weights would overflow",
     {},
     "50,29.1609,89.3,1e-150\n",
     2,
     "",
     "line 1: SIGMA must be at least 1e-06 and at most 90 degrees"},
    {"bearings that disagree beyond their deviation",
     {S("--sigma"), S("0.5")},
     "50,29.1609,99.3\n49.2811,30,-10\n50.5,30.5,225\n",
     1,
     "\\{\"error\": \"the bearings disagree beyond their standard deviation\"\\}\n",
     ""},
    {"line too long",
     {},
     "50,30,45," + QByteArray(5000, '1') + "\n",
     2,
     "",
     "line 1: longer than 4096 bytes"},
    {"option sigma zero",
     {S("--sigma"), S("0")},
     kTwo,
     2,
     "",
     "--sigma must be at least 1e-06 and at most 90 degrees"},
    {"option sigma not a number",
     {S("--sigma=nan")},
     kTwo,
     2,
     "",
     "--sigma must be a finite decimal number: nan"},
    {"option confidence one",
     {S("--confidence"), S("1")},
     kTwo,
     2,
     "",
     "--confidence must lie strictly between 0 and 1"},
    {"option confidence zero",
     {S("--confidence=0")},
     kTwo,
     2,
     "",
     "--confidence must lie strictly between 0 and 1"},
    {"option confidence as percent",
     {S("--confidence"), S("95")},
     kTwo,
     2,
     "",
     "--confidence must lie strictly between 0 and 1"},
    {"positional argument", {S("input.csv")}, kTwo, 2, "", "expected 0 argument(s), got 1"},
};

// One test runs every case in turn; SCOPED_TRACE tags each failure with the case name.
TEST(LodvarAdminFix, CommandTable) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TRun run = RunFix(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The anchored pattern must match the whole of stdout, so an empty out demands empty
        // output.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(S(c.out)));
        EXPECT_TRUE(pattern.match(run.out).hasMatch()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(S(c.errContains))) << run.err.toStdString();
        // Every exit-2 run also prints the usage line on stderr and writes nothing to stdout,
        // whatever the specific message.
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains(S("usage: lodvar-admin fix"))) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}

} // namespace
