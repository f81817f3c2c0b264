/*
 * Gives typed access to columns: TColumn<C> reads a query field or a row value as the C++ type of
 * field class C, with the branch chosen at compile time. It is instantiated explicitly for eight
 * classes at the end. ForEachUnit walks a units query and hands each row's name and position to a
 * callback.
 */
#include "data/uDMFields.h"

#include "data/uDataRow.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>

namespace {

template <TFieldClass C>
typename TColumn<C>::TValue ReadField(const TDbField& field) {
    // The final else covers every class not named above, here Memo and Guid, which are read as
    // text.
    if constexpr (C == TFieldClass::Integer)
        return field.AsInteger();
    else if constexpr (C == TFieldClass::LargeInt)
        return field.AsLargeInt();
    else if constexpr (C == TFieldClass::Float)
        return field.AsFloat();
    else if constexpr (C == TFieldClass::Date)
        return field.AsDate();
    else if constexpr (C == TFieldClass::Time)
        return field.AsTime();
    else if constexpr (C == TFieldClass::DateTime)
        return field.AsDateTime();
    else
        return field.AsString();
}

// A number held in a row, strictly: a value that is not one raises, with the wording of the
// facility's own conversions.
template <class T>
T NumberOf(const QVariant& value, const char* kind) {
    // For example, a QVariant holding "12a" read as int leaves ok false and raises "'12a' is not a
    // valid integer value".
    bool ok = false;
    T number{};
    if constexpr (std::is_same_v<T, double>)
        number = value.toDouble(&ok);
    else if constexpr (std::is_same_v<T, qint64>)
        number = value.toLongLong(&ok);
    else
        number = value.toInt(&ok);
    if (!ok)
        throw EConvertError(QCoreApplication::translate("DMFields", "'%1' is not a valid %2 value")
                                .arg(value.toString(), QLatin1String(kind)));
    return number;
}

template <TFieldClass C>
typename TColumn<C>::TValue ConvertValue(const QVariant& value) {
    // Only the numeric classes are checked strictly. A date or time value that does not convert
    // gives an invalid QDate, QTime or QDateTime instead of raising.
    if constexpr (C == TFieldClass::Integer)
        return NumberOf<int>(value, "integer");
    else if constexpr (C == TFieldClass::LargeInt)
        return NumberOf<qint64>(value, "integer");
    else if constexpr (C == TFieldClass::Float)
        return NumberOf<double>(value, "floating point");
    else if constexpr (C == TFieldClass::Date)
        return value.toDate();
    else if constexpr (C == TFieldClass::Time)
        return value.toTime();
    else if constexpr (C == TFieldClass::DateTime)
        return value.toDateTime();
    else
        return value.toString();
}

} // namespace

template <TFieldClass C>
typename TColumn<C>::TValue TColumn<C>::Read(const TDbQuery& query) const {
    return ReadField<C>(query.FieldByName(FieldName()));
}

template <TFieldClass C>
std::optional<typename TColumn<C>::TValue> TColumn<C>::Value(const TDataRow& row) const {
    // A field the row lacks gives an invalid QVariant, and SQL NULL gives a null one; both read as
    // no value. Only a present value is converted, and it may raise.
    const QVariant value = row.Value(FieldName());
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return ConvertValue<C>(value);
}

template struct TColumn<TFieldClass::Integer>;
template struct TColumn<TFieldClass::LargeInt>;
template struct TColumn<TFieldClass::Float>;
template struct TColumn<TFieldClass::Date>;
template struct TColumn<TFieldClass::Time>;
template struct TColumn<TFieldClass::DateTime>;
template struct TColumn<TFieldClass::Memo>;
template struct TColumn<TFieldClass::Guid>;

void ForEachUnit(TDbQuery& qUnits, const std::function<void(const TUnitRow&)>& visit) {
    using namespace DMFields::Units;
    // Opens the query if needed and always rewinds it, so each call visits every row from the
    // first. The field references are looked up once, before the loop.
    if (!qUnits.Active())
        qUnits.Open();
    qUnits.First();
    const TDbField& latitude = qUnits.FieldByName(Latitude.FieldName());
    const TDbField& longitude = qUnits.FieldByName(Longitude.FieldName());
    const TDbField& name = qUnits.FieldByName(Name.FieldName());
    for (; !qUnits.Eof(); qUnits.Next()) {
        // A position is set only when both coordinates are present; if either is missing, both
        // stay empty.
        TUnitRow unit{name.AsString(), std::nullopt, std::nullopt};
        if (!latitude.IsNull() && !longitude.IsNull()) {
            unit.Latitude = latitude.AsFloat();
            unit.Longitude = longitude.AsFloat();
        }
        visit(unit);
    }
}
