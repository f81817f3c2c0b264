/*
 * Each row set is built in two passes: first the text lengths of all cells are summed, then one
 * block of that size is allocated and every value is copied into it, with its start offset
 * recorded and the top bit set for NULL. A final offset closes the last value, so a cell's length
 * is the next offset minus its own. Compose copies rows of other sets the same way. SameRow and
 * operator== compare cell by cell, NULL marks included.
 */
#include "data/uDbRowSet.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <cstring>

void TDbRowSet::Allocate(size_t textBytes, size_t cells) {
    // Every offset must stay below the NULL bit, so a text of NullBit bytes or more cannot be
    // addressed and is refused before anything is allocated.
    if (textBytes >= NullBit)
        throw EDatabaseError(QCoreApplication::translate(
                                 "TDbRowSet", "The result is too large to be held (%1 bytes)")
                                 .arg(static_cast<qulonglong>(textBytes)));
    // An empty text still gets a one-byte block, so FText always points at something for the
    // views.
    FText.reset(new char[textBytes == 0 ? 1 : textBytes]);
    FTextSize = textBytes;
    // One offset more than cells: the extra one is the end of the last value.
    FOffsets.resize(cells + 1);
}

TDbRowSet::TDbRowSet(const PGresult* result, const std::vector<int>& columns)
    : FRows(PQntuples(result)), FColumns(static_cast<int>(columns.size())) {
    size_t total = 0;
    for (int row = 0; row < FRows; ++row)
        for (const int column : columns)
            total += static_cast<size_t>(PQgetlength(result, row, column));
    Allocate(total, static_cast<size_t>(FRows) * columns.size());
    uint32_t offset = 0;
    size_t cell = 0;
    for (int row = 0; row < FRows; ++row) {
        for (const int column : columns) {
            const auto length = static_cast<uint32_t>(PQgetlength(result, row, column));
            std::memcpy(FText.get() + offset, PQgetvalue(result, row, column), length);
            // libpq gives a NULL cell length 0, so its offset equals the next one and it reads as
            // empty text; only the bit tells it from an empty string.
            FOffsets[cell++] = PQgetisnull(result, row, column) ? (offset | NullBit) : offset;
            offset += length;
        }
    }
    FOffsets[cell] = offset;
}

TDbRowSet TDbRowSet::Compose(const std::vector<TRowRef>& rows, int columns) {
    TDbRowSet set;
    set.FRows = static_cast<int>(rows.size());
    set.FColumns = columns;
    size_t total = 0;
    for (const TRowRef& ref : rows)
        for (int column = 0; column < columns; ++column)
            total += ref.Set->Value(ref.Row, column).size();
    set.Allocate(total, rows.size() * static_cast<size_t>(columns));
    uint32_t offset = 0;
    size_t cell = 0;
    for (const TRowRef& ref : rows) {
        for (int column = 0; column < columns; ++column) {
            const std::string_view value = ref.Set->Value(ref.Row, column);
            std::memcpy(set.FText.get() + offset, value.data(), value.size());
            set.FOffsets[cell++] = ref.Set->IsNull(ref.Row, column) ? (offset | NullBit) : offset;
            offset += static_cast<uint32_t>(value.size());
        }
    }
    set.FOffsets[cell] = offset;
    return set;
}

bool TDbRowSet::SameRow(int row, const TDbRowSet& other, int otherRow) const noexcept {
    for (int column = 0; column < FColumns; ++column) {
        // The NULL marks are compared as well, because a NULL and an empty string both read as an
        // empty view.
        if (IsNull(row, column) != other.IsNull(otherRow, column) ||
            Value(row, column) != other.Value(otherRow, column))
            return false;
    }
    return true;
}

bool TDbRowSet::operator==(const TDbRowSet& other) const noexcept {
    // SameRow reads as many columns of the other set as this one has, so the shapes are checked
    // first.
    if (FRows != other.FRows || FColumns != other.FColumns)
        return false;
    for (int row = 0; row < FRows; ++row)
        if (!SameRow(row, other, row))
            return false;
    return true;
}
