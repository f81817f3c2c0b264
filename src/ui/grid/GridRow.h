// A data row of a grid as the grid's users read it: each value by the field name of the
// column bound to it, as the grid holds it.
#pragma once

#include <QString>
#include <QVariant>

class TGridRow {
public:
    virtual ~TGridRow() = default;
    // The value of the column bound to the field; an invalid QVariant for NULL. Raises
    // Exception when the grid has no column bound to that field.
    virtual QVariant Value(const QString& fieldName) const = 0;
};
