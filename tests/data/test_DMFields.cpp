// The typed columns of the session's statements: a column read at a query's current row in
// its class, a column's value in a row read by field name (NULL as none, a value of another
// kind refused with the facility's wording), and the walk over the stations list.
#include "PgTestServer.h"
#include "data/uDMFields.h"
#include "data/uDMQueries.h"
#include "data/uDataRow.h"
#include "platform/Exceptions.h"

#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace DMFields;

// A result row backed by a QVariantMap, so field reads by name can be checked without a database.
// A name that is absent raises an Exception, whereas a name mapped to an invalid QVariant stands
// for NULL. This keeps "no such column" apart from "column is NULL".
class TMapRow : public TDataRow {
public:
    explicit TMapRow(QVariantMap values) : FValues(std::move(values)) {}
    // The lookup is by exact key only. The throw, rather than returning QVariant(), is what the
    // final EXPECT_THROW in InARowReadByFieldName depends on.
    QVariant Value(const QString& fieldName) const override {
        const auto it = FValues.constFind(fieldName);
        if (it == FValues.cend())
            throw Exception(QStringLiteral("No column for field ") + fieldName);
        return *it;
    }

private:
    QVariantMap FValues;
};

class DMFieldsTest : public testing::Test {
protected:
    // Instance() is reached once per suite, so the shared server exists before any SetUp points a
    // connection at it.
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        // Each test builds a fresh TDMQueries, so open state, parameter values and cursor position
        // never carry over from another test.
        FDm = std::make_unique<TDMQueries>();
        // Points the module's connection at the test server. This must happen before any query
        // opens, since the first Open connects with the settings held at that moment.
        TPgTestServer::Instance().PointAt(*FDm->cnn);
    }

    std::unique_ptr<TDMQueries> FDm;
};

TEST_F(DMFieldsTest, ReadAtTheCurrentRowInTheColumnsClass) {
    TDbQuery& q = *FDm->qCommands;
    q.ParamByName(DMParams::DateBegin).AsDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
    q.ParamByName(DMParams::DateEnd).AsDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    q.Open();
    // This is a linear search for command 3. If the id is absent the loop ends at Eof, which the
    // ASSERT_FALSE below turns into a failure instead of a read past the end.
    for (q.First(); !q.Eof() && Commands::Id.Read(q) != 3; q.Next()) {
    }
    ASSERT_FALSE(q.Eof());
    // These column reads use the query's current row, the one the search loop stopped on.
    EXPECT_EQ(Commands::LodvarCount.Read(q), 2);
    EXPECT_EQ(Commands::Date.Read(q), QDate(2026, 11, 2));
    EXPECT_EQ(Commands::Time.Read(q), QTime(10, 0));
    EXPECT_EQ(Commands::DayNumber.Read(q), 1);

    // A column the result does not declare is named in the error.
    constexpr TColumn<TFieldClass::Memo> missing{u"no_such_column"};
    try {
        // The column is resolved by name only when it is read, so the constexpr declaration
        // compiles, and the failure appears here as an EDatabaseError carrying the name.
        missing.Read(q);
        ADD_FAILURE() << "read a column the query does not have";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no_such_column")))
            << e.Message().toStdString();
    }
}

TEST(DMFieldsValue, InARowReadByFieldName) {
    // Each entry drives one conversion: a plain int, digits held as text, non-numeric text, a
    // double, a NULL, non-numeric text for a float, Cyrillic text, and a value past 32 bits. For
    // the last one, 1 << 40 = 1099511627776.
    const TMapRow row({{QStringLiteral("lodvar"), 315},
                       {QStringLiteral("_lodvar1"), QStringLiteral("45")},
                       {QStringLiteral("_lodvar2"), QStringLiteral("north")},
                       {QStringLiteral("unit_x_coord"), 50.25},
                       {QStringLiteral("unit_y_coord"), QVariant()},
                       {QStringLiteral("i_x"), QStringLiteral("abc")},
                       {QStringLiteral("note"), QStringLiteral("Сильний")},
                       {QStringLiteral("_lodvar_cnt"), qlonglong(1) << 40}});
    EXPECT_EQ(Lodvars::Bearing.Value(row), 315);
    EXPECT_EQ(Intersections::Lodvar1.Value(row), 45) << "a number held as text";
    EXPECT_EQ(Lodvars::UnitLatitude.Value(row), 50.25);
    EXPECT_EQ(Lodvars::UnitLongitude.Value(row), std::nullopt) << "NULL";
    EXPECT_EQ(Lodvars::Note.Value(row), QStringLiteral("Сильний"));
    // 2^40 does not fit in int, so this passes only if LodvarCount keeps the full 64-bit value.
    EXPECT_EQ(Commands::LodvarCount.Value(row), qint64(1) << 40);

    // These are the cases that must be refused. Each lambda captures row by reference and discards
    // the result; only the exception and its exact wording matter.
    const struct {
        const char* Name;
        std::function<void()> Read;
        const char* Message;
    } refused[] = {
        {"integer", [&] { Intersections::Lodvar2.Value(row); },
         "'north' is not a valid integer value"},
        {"float", [&] { Intersections::Latitude.Value(row); },
         "'abc' is not a valid floating point value"},
    };
    for (const auto& c : refused) {
        // SCOPED_TRACE puts the case name on any failure raised inside this iteration.
        SCOPED_TRACE(c.Name);
        try {
            c.Read();
            ADD_FAILURE() << "a value of another kind was read";
        } catch (const EConvertError& e) {
            // The message is compared in full, so any change to the facility's wording breaks this
            // check.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
    }
    EXPECT_THROW(Lodvars::Id.Value(row), Exception) << "no column for the field";
}

TEST_F(DMFieldsTest, ForEachUnitOpensTheListOnceAndWalksItFromTheFirstRow) {
    // Each unit is rendered as "name latitude longitude". An ASSERT inside the lambda returns only
    // from the lambda, so a unit without coordinates fails the test but does not stop the walk.
    const auto walk = [this] {
        QStringList seen;
        ForEachUnit(*FDm->qUnits, [&seen](const TUnitRow& unit) {
            ASSERT_TRUE(unit.Latitude && unit.Longitude);
            seen << QStringLiteral("%1 %2 %3")
                        .arg(unit.Name)
                        .arg(*unit.Latitude)
                        .arg(*unit.Longitude);
        });
        return seen;
    };
    const QStringList stations = {QStringLiteral("Alpha 50 30"), QStringLiteral("Beta 50 32"),
                                  QStringLiteral("Gamma 49 31")};
    EXPECT_EQ(walk(), stations);
    // After the walk the list is still open; the second walk below depends on this to read the
    // same rows again.
    EXPECT_TRUE(FDm->qUnits->Active()) << "kept open: read once per run";
    // A station added meanwhile is not seen: the open list is walked again from its first row.
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("INSERT INTO lodvar.units (id, unit_uuid, name, x_coord, y_coord) VALUES "
                       "(9, 'aaaaaaaa-0000-4000-8000-000000000009', 'Delta', 48, 33)"));
    // The list is not reopened, so the inserted Delta row stays invisible and the result matches
    // the first walk exactly.
    EXPECT_EQ(walk(), stations);
    // Restores the fixtures so that Delta (id 9) does not appear in any later test that reads the
    // shared database.
    TPgTestServer::Instance().ReloadFixtures();

    // What the visitor raises ends the walk and reaches the caller; the rows before it stay
    // visited.
    int visits = 0;
    // The visitor throws on its second call. ForEachUnit does not swallow the exception, and the
    // third station is never visited.
    EXPECT_THROW(ForEachUnit(*FDm->qUnits,
                             [&visits](const TUnitRow&) {
                                 if (++visits == 2)
                                     throw Exception(QStringLiteral("stop"));
                             }),
                 Exception);
    EXPECT_EQ(visits, 2);
}

} // namespace
