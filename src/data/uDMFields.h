// The columns and parameters of the session's six statements (uDMQueries), each declared
// once here: a column's field name, its class (which fixes the C++ type it is read as) and
// whether the design declares it never NULL. Everything above data/ names a column or a
// parameter through these constants, never by its text.
//
// Coordinates come in pairs of float columns: latitude and longitude in decimal degrees.
// Bearings are whole degrees, clockwise from north.
#pragma once

#include "data/uDbQuery.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

class TDataRow;

template <TFieldClass C>
struct TColumnValue;
template <>
struct TColumnValue<TFieldClass::Integer> {
    using Type = int;
};
template <>
struct TColumnValue<TFieldClass::LargeInt> {
    using Type = qint64;
};
template <>
struct TColumnValue<TFieldClass::Float> {
    using Type = double;
};
template <>
struct TColumnValue<TFieldClass::Date> {
    using Type = QDate;
};
template <>
struct TColumnValue<TFieldClass::Time> {
    using Type = QTime;
};
template <>
struct TColumnValue<TFieldClass::DateTime> {
    using Type = QDateTime;
};
template <>
struct TColumnValue<TFieldClass::Memo> {
    using Type = QString;
};
template <>
struct TColumnValue<TFieldClass::Guid> {
    using Type = QString;
};

// A column of a statement's result.
template <TFieldClass C>
struct TColumn {
    using TValue = typename TColumnValue<C>::Type;
    static constexpr TFieldClass Class = C;

    std::u16string_view Name;
    bool Required = false;

    // Shares the literal's characters: reading a column by name in a row allocates nothing.
    QString FieldName() const {
        return QString::fromRawData(reinterpret_cast<const QChar*>(Name.data()),
                                    qsizetype(Name.size()));
    }
    // As the query declares it; the client never writes a column.
    TFieldDef Def() const { return {FieldName(), C, Required, true}; }
    // The value at the query's current row as TDbField reads it: NULL as empty text, 0 or
    // an invalid date/time. Raises EDatabaseError when the query has no such column,
    // EConvertError when the value is not of the column's class.
    TValue Read(const TDbQuery& query) const;
    // The value in a row: none for NULL. Raises EConvertError when the value is not of
    // the column's class, Exception when the row has no such column.
    std::optional<TValue> Value(const TDataRow& row) const;
};

namespace DMFields {

using C = TFieldClass;

// qUsers: the user with a given login.
namespace Users {
inline constexpr TColumn<C::Integer> UserId{u"central_user_id"};
inline constexpr TColumn<C::Memo> Surname{u"central_surname", true};
inline constexpr TColumn<C::Memo> MiddleName{u"central_middlename"};
inline constexpr TColumn<C::Integer> Unit{u"central_unit"};
inline constexpr TColumn<C::Memo> Phone{u"central_phone"};
inline constexpr TColumn<C::Memo> Name{u"central_name", true};
inline constexpr TColumn<C::Memo> Login{u"central_login", true};
inline constexpr TColumn<C::Memo> Password{u"central_password", true}; // a bcrypt hash string
inline constexpr TColumn<C::Integer> CreatorUserId{u"central_creator_user_id"};
inline constexpr TColumn<C::Memo> CreatorName{u"central_creator_name", true};
inline constexpr TColumn<C::DateTime> CreateDate{u"central_create_date", true};
inline constexpr TColumn<C::DateTime> UpdateDate{u"central_update_date", true};
inline constexpr TColumn<C::Integer> UpdateUserId{u"central_update_user_id"};
inline constexpr TColumn<C::Memo> UpdaterName{u"central_updater_name"};
inline constexpr TColumn<C::Guid> UserUuid{u"central_user_uuid", true};
inline constexpr TColumn<C::Guid> UpdaterUuid{u"central_updater_uuid"};
inline constexpr TColumn<C::Guid> CreatorUserUuid{u"central_creator_user_uuid", true};
inline constexpr TColumn<C::Guid> UnitUuid{u"central_unit_uuid", true};
inline constexpr TColumn<C::Integer> UserStatus{u"central_user_status", true};
} // namespace Users

// qCommands: the commands of a date range; key Id.
namespace Commands {
inline constexpr TColumn<C::LargeInt> LodvarCount{u"_lodvar_cnt"}; // bearings of the command
inline constexpr TColumn<C::Integer> Id{u"_id"};
inline constexpr TColumn<C::Integer> ArmId{u"_id_arm"};
inline constexpr TColumn<C::Date> Date{u"_date"};
inline constexpr TColumn<C::Time> Time{u"_time"};
inline constexpr TColumn<C::Integer> DayNumber{u"_day_num"};
inline constexpr TColumn<C::Memo> ArmName{u"_arm_name"};
inline constexpr TColumn<C::Memo> Frequency{u"_frequency"};
inline constexpr TColumn<C::Memo> Note{u"_note"};
inline constexpr TColumn<C::Memo> Address{u"_address"};
inline constexpr TColumn<C::Guid> CommandUuid{u"_command_uuid"};
inline constexpr TColumn<C::DateTime> CreateDate{u"_create_date"};
} // namespace Commands

// qIntersections: the intersections of one command; no key.
namespace Intersections {
inline constexpr TColumn<C::Guid> Uuid{u"_intersection_uuid"};
inline constexpr TColumn<C::Float> Latitude{u"i_x"};
inline constexpr TColumn<C::Float> Longitude{u"i_y"};
inline constexpr TColumn<C::Guid> Unit1Uuid{u"_unit1_uuid"};
inline constexpr TColumn<C::Guid> Unit2Uuid{u"_unit2_uuid"};
inline constexpr TColumn<C::Guid> Lodvar1Uuid{u"_lodvar1_uuid"};
inline constexpr TColumn<C::Integer> Lodvar1Id{u"_lodvar1_id"};
inline constexpr TColumn<C::Integer> Lodvar1{u"_lodvar1"}; // bearing 1
inline constexpr TColumn<C::Guid> Lodvar2Uuid{u"_lodvar2_uuid"};
inline constexpr TColumn<C::Integer> Lodvar2Id{u"_lodvar2_id"};
inline constexpr TColumn<C::Integer> Lodvar2{u"_lodvar2"}; // bearing 2
inline constexpr TColumn<C::Guid> CommandUuid{u"_command_uuid"};
inline constexpr TColumn<C::Integer> CommandId{u"_command_id"};
inline constexpr TColumn<C::Guid> Arm1Uuid{u"_arm1_uuid"};
inline constexpr TColumn<C::Integer> Arm1Id{u"_arm1_id"};
inline constexpr TColumn<C::Guid> Arm2Uuid{u"_arm2_uuid"};
inline constexpr TColumn<C::Integer> Arm2Id{u"_arm2_id"};
inline constexpr TColumn<C::Memo> Arm1Name{u"_arm1_name"};
inline constexpr TColumn<C::Memo> Arm2Name{u"_arm2_name"};
inline constexpr TColumn<C::Memo> Lodvar1Note{u"_lodvar1_note"};
inline constexpr TColumn<C::Memo> Lodvar2Note{u"_lodvar2_note"};
inline constexpr TColumn<C::DateTime> CreateDate{u"_create_date"};
inline constexpr TColumn<C::Memo> Coords{u"_coords"};
inline constexpr TColumn<C::Float> Unit1Latitude{u"_u1_x"};
inline constexpr TColumn<C::Float> Unit1Longitude{u"_u1_y"};
inline constexpr TColumn<C::Float> Unit2Latitude{u"_u2_x"};
inline constexpr TColumn<C::Float> Unit2Longitude{u"_u2_y"};
inline constexpr TColumn<C::Memo> Unit1Name{u"_unit1_name"};
inline constexpr TColumn<C::Memo> Unit2Name{u"_unit2_name"};

// The columns of each of the two bearings that cross, station 1 then station 2.
struct TSide {
    TColumn<C::Float> UnitLatitude;
    TColumn<C::Float> UnitLongitude;
    TColumn<C::Integer> Bearing;
    TColumn<C::Memo> UnitName;
    TColumn<C::Memo> ArmName;
    TColumn<C::Memo> Note;
};
inline constexpr TSide Sides[2] = {
    {Unit1Latitude, Unit1Longitude, Lodvar1, Unit1Name, Arm1Name, Lodvar1Note},
    {Unit2Latitude, Unit2Longitude, Lodvar2, Unit2Name, Arm2Name, Lodvar2Note},
};
} // namespace Intersections

// qLodvarsByCommand: the bearings of one command, key Id; qLodvars has the first ten.
namespace Lodvars {
inline constexpr TColumn<C::Integer> Id{u"id"};
inline constexpr TColumn<C::Integer> CommandId{u"id_comset", true};
inline constexpr TColumn<C::Date> Date{u"date", true};
inline constexpr TColumn<C::Time> Time{u"time", true};
inline constexpr TColumn<C::Memo> ArmName{u"arm_name", true};
inline constexpr TColumn<C::Integer> Bearing{u"lodvar", true};
inline constexpr TColumn<C::Memo> Note{u"note"};
inline constexpr TColumn<C::Guid> LodvarUuid{u"lodvar_uuid", true};
inline constexpr TColumn<C::Memo> IntersectionUuid{u"interseption_uuid"};
inline constexpr TColumn<C::DateTime> CreateDate{u"create_date", true};
inline constexpr TColumn<C::LargeInt> IntersectionCount1{u"intersections_cnt1"};
inline constexpr TColumn<C::LargeInt> IntersectionCount2{u"intersections_cnt2"};
inline constexpr TColumn<C::Float> UnitLatitude{u"unit_x_coord"};  // the bearing's station
inline constexpr TColumn<C::Float> UnitLongitude{u"unit_y_coord"}; // the bearing's station
} // namespace Lodvars

// qUnits: all direction-finding stations.
namespace Units {
inline constexpr TColumn<C::Guid> Uuid{u"_unit_uuid"};
inline constexpr TColumn<C::Memo> Name{u"_unit_name"};
inline constexpr TColumn<C::Memo> Description{u"_unit_description"};
inline constexpr TColumn<C::Float> Latitude{u"_x"};
inline constexpr TColumn<C::Float> Longitude{u"_y"};
} // namespace Units

} // namespace DMFields

// Parameters of the statements, by the names the statements give them.
namespace DMParams {
inline const QString Login = QStringLiteral("Login");         // qUsers: the typed login
inline const QString DateBegin = QStringLiteral("DateBegin"); // qCommands, qLodvars
inline const QString DateEnd = QStringLiteral("DateEnd");     // qCommands, qLodvars
inline const QString CommandsQueryMode = QStringLiteral("CommandsQueryMode"); // 1, 2 or 3
inline const QString CommandId = QStringLiteral("command_id");                // the command's "_id"
inline const QString MasterId = QStringLiteral("_id");                        // of the master link
} // namespace DMParams

// A station of the units list. A NULL coordinate leaves both out: no position.
struct TUnitRow {
    QString Name;
    std::optional<double> Latitude;  // degrees
    std::optional<double> Longitude; // degrees
};

// Opens qUnits when it is not open (it stays open: the list is read once per run), then
// calls visit for each row from the first to the last. Raises what opening or reading
// raises, and what visit raises; the rows visited before stay visited.
void ForEachUnit(TDbQuery& qUnits, const std::function<void(const TUnitRow&)>& visit);
