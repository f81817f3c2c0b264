/*
 * Describes in constexpr tables the columns of the three main-window grids: field, caption,
 * visibility, minimum and initial width, and caption alignment. ColumnsOf turns a table into
 * TGridColumn values. The captions are only marked with QT_TRANSLATE_NOOP in the
 * "MainWindowColumns" context and are translated when ColumnsOf runs, so each call yields texts in
 * the language current at that moment. RetranslateColumns writes captions into a view by position,
 * so it needs a vector in the order the view's columns were built from.
 */
#include "ui/forms/MainWindowColumns.h"

#include "data/uDMFields.h"
#include "ui/grid/GridView.h"

#include <QCoreApplication>

#include <span>
#include <string_view>

namespace {

using namespace DMFields;

// Named flags so each table row reads as words rather than bare booleans.
constexpr bool Shown = true;
constexpr bool Hidden = false;
constexpr bool Centred = true;
constexpr bool Left = false;

// The field is a UTF-16 string view so the tables can stay constexpr.
struct TColumnRow {
    std::u16string_view Field;
    const char* Caption; // UTF-8; empty: the header shows nothing
    bool Visible;
    int MinWidth; // pixels
    int Width;    // pixels; 0: the grid's default
    bool CaptionCentred;
};

// The commands grid's columns, in order; hidden rows still become columns with Visible false.
constexpr TColumnRow CommandTable[] = {
    {Commands::Id.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "ID"), Shown, 30, 30, Centred},
    {Commands::LodvarCount.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Пеленгів:"), Shown, 60, 0,
     Centred},
    {Commands::ArmId.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "АРМ ID"), Hidden, 60, 60,
     Centred},
    {Commands::Date.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Дата"), Shown, 80, 0, Centred},
    {Commands::Time.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Час"), Shown, 60, 0, Centred},
    {Commands::DayNumber.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "№"), Shown, 20, 0, Centred},
    {Commands::ArmName.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "АРМ"), Shown, 100, 0, Centred},
    {Commands::Frequency.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Частота"), Shown, 60, 0,
     Centred},
    {Commands::Note.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Примітки"), Shown, 150, 0,
     Centred},
    {Commands::Address.Name, "", Hidden, 20, 0, Centred},
    {Commands::CommandUuid.Name, "", Hidden, 100, 0, Centred},
    {Commands::CreateDate.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Час створення"), Hidden, 80,
     0, Centred},
};

// The bearings grid's columns, in order.
constexpr TColumnRow LodvarTable[] = {
    {Lodvars::Id.Name, "", Hidden, 20, 0, Centred},
    {Lodvars::CommandId.Name, "", Hidden, 20, 0, Centred},
    {Lodvars::Date.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Дата"), Shown, 80, 0, Centred},
    {Lodvars::Time.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Час"), Shown, 80, 0, Centred},
    {Lodvars::ArmName.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "АРМ"), Shown, 100, 0, Centred},
    {Lodvars::Bearing.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Пеленг"), Shown, 20, 0,
     Centred},
    {Lodvars::Note.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Приміткі"), Shown, 20, 0, Centred},
    {Lodvars::LodvarUuid.Name, "", Hidden, 20, 0, Left},
    {Lodvars::IntersectionUuid.Name, "", Hidden, 20, 0, Left},
    {Lodvars::CreateDate.Name, "", Hidden, 20, 0, Left},
    {Lodvars::IntersectionCount1.Name,
     QT_TRANSLATE_NOOP("MainWindowColumns", "Кількість З-к по П1"), Shown, 20, 0, Centred},
    {Lodvars::IntersectionCount2.Name,
     QT_TRANSLATE_NOOP("MainWindowColumns", "Кількість З-к по П2"), Shown, 20, 0, Centred},
    {Lodvars::UnitLatitude.Name, "", Hidden, 20, 0, Left},
    {Lodvars::UnitLongitude.Name, "", Hidden, 20, 0, Left},
};

// The intersections grid's columns, in order; most of them are hidden.
constexpr TColumnRow IntersectionTable[] = {
    {Intersections::Latitude.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Широта"), Shown, 20, 0,
     Centred},
    {Intersections::Longitude.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Довгота"), Shown, 20, 0,
     Centred},
    {Intersections::Arm1Name.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "АРМ1"), Shown, 20, 0,
     Centred},
    {Intersections::Arm2Name.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "АРМ2"), Shown, 20, 0,
     Centred},
    {Intersections::Lodvar1Note.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Прим.1"), Shown, 20,
     0, Centred},
    {Intersections::Lodvar2Note.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Прим.2"), Shown, 20,
     0, Centred},
    {Intersections::CreateDate.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Дата створення"),
     Shown, 90, 90, Centred},
    {Intersections::Lodvar1.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Пеленег1"), Hidden, 20, 0,
     Left},
    {Intersections::Lodvar2.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Пеленег2"), Hidden, 20, 0,
     Left},
    {Intersections::Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit1Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit2Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Lodvar1Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Lodvar1Id.Name, "", Hidden, 20, 0, Left},
    {Intersections::Lodvar2Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Lodvar2Id.Name, "", Hidden, 20, 0, Left},
    {Intersections::CommandUuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::CommandId.Name, "", Hidden, 20, 0, Left},
    {Intersections::Arm1Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Arm1Id.Name, "", Hidden, 20, 0, Left},
    {Intersections::Arm2Uuid.Name, "", Hidden, 20, 0, Left},
    {Intersections::Arm2Id.Name, "", Hidden, 20, 0, Left},
    {Intersections::Coords.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit1Latitude.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit1Longitude.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit2Latitude.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit2Longitude.Name, "", Hidden, 20, 0, Left},
    {Intersections::Unit1Name.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Комплекс1"), Hidden, 20,
     0, Left},
    {Intersections::Unit2Name.Name, QT_TRANSLATE_NOOP("MainWindowColumns", "Комплекс2"), Hidden, 20,
     0, Left},
};

// Builds one TGridColumn per table row, in table order.
std::vector<TGridColumn> ColumnsOf(std::span<const TColumnRow> table) {
    std::vector<TGridColumn> columns;
    columns.reserve(table.size());
    // The field name is copied with its explicit length, since a string view need not end in a
    // terminator. Each caption is translated at this call, not when the table is built.
    for (const TColumnRow& row : table)
        columns.push_back({QString::fromUtf16(row.Field.data(), qsizetype(row.Field.size())),
                           QCoreApplication::translate("MainWindowColumns", row.Caption),
                           row.Visible, row.MinWidth, row.Width, row.CaptionCentred});
    return columns;
}

} // namespace

// A fresh vector on each call, with captions in the current language.
std::vector<TGridColumn> CommandColumns() {
    return ColumnsOf(CommandTable);
}

std::vector<TGridColumn> LodvarColumns() {
    return ColumnsOf(LodvarTable);
}

std::vector<TGridColumn> IntersectionColumns() {
    return ColumnsOf(IntersectionTable);
}

void RetranslateColumns(TGridView& view, const std::vector<TGridColumn>& columns) {
    // Only captions are set again; visibility and widths are not reapplied.
    for (int c = 0; c < int(columns.size()); ++c)
        view.Columns().SetCaption(c, columns[size_t(c)].Caption);
}
