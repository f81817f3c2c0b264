// The fix panel's model: one row per bearing with its residual and outlier mark, the check
// box that leaves a bearing out, the standard deviation, and the summary line.
#include "ui/map/AngleText.h"
#include "ui/map/FixModel.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Five stations around a transmitter at (50.5, 31.0); bearings to it
// within a degree, except "D", which is 20 degrees off: ten standard deviations of 2 degrees.
std::vector<TFixInput> Network() {
    return {{QStringLiteral("1"), QStringLiteral("A"), {50.0, 30.0}, 52.5},
            {QStringLiteral("2"), QStringLiteral("B"), {50.0, 32.0}, 307.6},
            {QStringLiteral("3"), QStringLiteral("C"), {49.5, 31.0}, 0.5},
            {QStringLiteral("4"), QStringLiteral("D"), {51.5, 31.0}, 200},
            {QStringLiteral("5"), QStringLiteral("E"), {50.5, 29.5}, 88.9}};
}

} // namespace

TEST(FixModel, RowsShowResidualsAndMarkOutliers) {
    TFixModel model;
    EXPECT_EQ(model.SummaryText(), QString()) << "nothing selected, nothing to say";
    model.SetBearings(Network());
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), TFixModel::ColCount);
    const TFixEstimate& fix = model.Estimate();
    ASSERT_TRUE(fix.IsFix()) << model.SummaryText().toStdString();
    EXPECT_EQ(fix.Outliers, std::vector<int>{3});
    EXPECT_EQ(fix.Used, 4);
    EXPECT_EQ(model.data(model.index(3, TFixModel::ColOutlier), Qt::DisplayRole).toString(),
              QStringLiteral("викид"));
    EXPECT_EQ(model.data(model.index(0, TFixModel::ColOutlier), Qt::DisplayRole).toString(),
              QString());
    EXPECT_EQ(model.data(model.index(3, TFixModel::ColResidual), Qt::DisplayRole).toString(),
              QStringLiteral("%1°").arg(fix.ResidualsDegrees[3], 0, 'f', 1));
    EXPECT_GT(std::abs(fix.ResidualsDegrees[3]), 15);
    EXPECT_EQ(model.data(model.index(0, TFixModel::ColBearing), Qt::CheckStateRole).toInt(),
              Qt::Checked);
    EXPECT_TRUE(model.flags(model.index(0, TFixModel::ColBearing)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, TFixModel::ColResidual)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.SummaryText().startsWith(QStringLiteral("Оцінка: 50.")))
        << model.SummaryText().toStdString();
    EXPECT_TRUE(model.SummaryText().endsWith(QStringLiteral("пеленгів: 4")));
}

TEST(FixModel, LeftOutBearingsStayOutAcrossNewSelectionsByKey) {
    TFixModel model;
    int leftOut = 0;
    QObject::connect(&model, &TFixModel::LeftOutChanged, [&] { ++leftOut; });
    model.SetBearings(Network());
    const TCoordinate before = model.Estimate().Position;
    ASSERT_TRUE(
        model.setData(model.index(4, TFixModel::ColBearing), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(leftOut, 1);
    EXPECT_TRUE(model.IsLeftOut(4));
    EXPECT_EQ(model.Estimate().Used, 3) << "E out, D still an outlier";
    EXPECT_NE(model.Estimate().Position.Longitude, before.Longitude);
    EXPECT_FALSE(
        model.setData(model.index(4, TFixModel::ColResidual), Qt::Unchecked, Qt::CheckStateRole))
        << "only the first column has the check box";

    // A new selection without E, then with it again: E comes back left out.
    auto fewer = Network();
    fewer.pop_back();
    model.SetBearings(fewer);
    EXPECT_EQ(model.rowCount(), 4);
    model.SetBearings(Network());
    EXPECT_TRUE(model.IsLeftOut(4));
    model.SetLeftOut(4, false);
    EXPECT_EQ(leftOut, 2);
    EXPECT_EQ(model.Estimate().Used, 4);
    model.SetLeftOut(4, false);
    EXPECT_EQ(leftOut, 2) << "no change, no signal";
}

TEST(FixModel, StandardDeviationScalesTheEllipseAndBadValuesAreRefused) {
    TFixModel model;
    model.SetBearings(Network());
    EXPECT_EQ(model.SigmaDegrees(), 2.0);
    const double major = model.Estimate().Ellipse.SemiMajorMetres;
    ASSERT_TRUE(model.SetSigmaDegrees(4));
    EXPECT_NEAR(model.Estimate().Ellipse.SemiMajorMetres, 2 * major, 0.05 * major);
    for (const double bad : {0.0, -1.0, 91.0, std::nan(""), 1e-150}) {
        EXPECT_FALSE(model.SetSigmaDegrees(bad)) << bad;
    }
    EXPECT_EQ(model.SigmaDegrees(), 4.0);
}

// The panel speaks the operator's language: every reason for no fix has its own text, with
// no word of the core's English left in it.
TEST(FixModel, EveryNoFixReasonHasItsOwnUkrainianText) {
    const struct {
        const char* name;
        TFixFailure failure;
    } reasons[] = {
        {"invalid input", TFixFailure::InvalidInput},
        {"too few stations", TFixFailure::TooFewStations},
        {"near parallel", TFixFailure::NearParallel},
        {"behind stations", TFixFailure::BehindStations},
        {"no convergence", TFixFailure::NoConvergence},
        {"inconsistent", TFixFailure::Inconsistent},
    };
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    QSet<QString> texts;
    for (const auto& r : reasons) {
        SCOPED_TRACE(r.name);
        const QString text = TFixModel::FailureText(r.failure);
        EXPECT_TRUE(text.contains(cyrillic)) << text.toStdString();
        EXPECT_FALSE(text.contains(latin)) << text.toStdString();
        EXPECT_NE(text, FixFailureText(r.failure));
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(reasons)) << "no two reasons read alike";
    EXPECT_EQ(TFixModel::FailureText(TFixFailure::None), QString());

    // The line the panel shows, for a selection that cannot give a fix.
    TFixModel model;
    model.SetBearings({Network().front()});
    ASSERT_EQ(model.Estimate().Failure, TFixFailure::TooFewStations);
    EXPECT_EQ(model.SummaryText(), QStringLiteral("Немає оцінки: ") +
                                       TFixModel::FailureText(TFixFailure::TooFewStations));
    EXPECT_FALSE(model.SummaryText().contains(latin)) << model.SummaryText().toStdString();
}

// A value that rounds to zero is written without a sign, whatever its own sign; a value
// that rounds to something else keeps it.
TEST(AngleText, ZeroIsWrittenWithoutASign) {
    const struct {
        const char* name;
        double degrees;
        int decimals;
        const char* text;
    } cases[] = {
        {"negative zero", -0.0, 1, "0.0"},
        {"just below zero", -0.04, 1, "0.0"},
        {"the smallest negative", -4.9e-324, 1, "0.0"},
        {"no decimals", -0.4, 0, "0"},
        {"seven decimals", -4e-8, 7, "0.0000000"},
        {"rounds away from zero", -0.06, 1, "-0.1"},
        {"negative", -12.34, 1, "-12.3"},
        {"positive near zero", 0.04, 1, "0.0"},
        {"north", 359.96, 1, "360.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedDegreesText(c.degrees, c.decimals), QString::fromLatin1(c.text)) << c.name;
}

// Two bearings that cross exactly leave residuals of rounding noise, some just below zero:
// the panel shows each as "0.0°".
TEST(FixModel, ResidualsAroundZeroShowNoSign) {
    bool belowZero = false;
    for (int b = 20; b <= 70; b += 5) {
        SCOPED_TRACE(b);
        TFixModel model;
        model.SetBearings({{QStringLiteral("1"), QStringLiteral("A"), {50.0, 30.0}, double(b)},
                           {QStringLiteral("2"), QStringLiteral("B"), {50.0, 32.0}, 360.0 - b}});
        ASSERT_TRUE(model.Estimate().IsFix()) << model.SummaryText().toStdString();
        for (int row = 0; row < 2; ++row) {
            const double residual = model.Estimate().ResidualsDegrees[size_t(row)];
            ASSERT_LT(std::abs(residual), 0.05);
            belowZero = belowZero || std::signbit(residual);
            EXPECT_EQ(model.data(model.index(row, TFixModel::ColResidual), Qt::DisplayRole),
                      QStringLiteral("0.0°"));
        }
        EXPECT_FALSE(model.SummaryText().contains(QStringLiteral("-0")))
            << model.SummaryText().toStdString();
    }
    EXPECT_TRUE(belowZero) << "the case needs a residual just below zero";
}
