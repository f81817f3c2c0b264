// A row of one of the session's result sets as the parts of the window read it, whatever
// holds it (a grid, a test's fixture): each column's value by its field name. And the rows
// an operator chose, walked in the order they are shown.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class TDataRow {
public:
    virtual ~TDataRow() = default;
    // The value of the column with that field name; an invalid QVariant for NULL. Raises
    // Exception when the row has no column of that name.
    virtual QVariant Value(const QString& fieldName) const = 0;
};

class TDataRowSelection {
public:
    virtual ~TDataRowSelection() = default;
    // Calls visit once for each chosen row, top to bottom as shown; an exception from
    // visit ends the walk and goes on to the caller.
    virtual void ForEachSelectedRow(const std::function<void(const TDataRow&)>& visit) const = 0;
};
