// Reads the bearings of the commands of a date range (the rows of qLodvars, with the
// position of each bearing's station through its workstation's unit and the command's
// frequency) straight from the server's text into a compact TBearingSet, without a row
// set or a QString per value.
//
// The read runs in one read-only transaction with a single snapshot: the stations, then
// the number of bearings of the range, then the bearings through a cursor, a chunk of rows
// at a time, so the client library never holds more than one chunk. A range holding more
// bearings than the limit is refused before any bearing is read.
#pragma once

#include "data/BearingSet.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

class TDbConnection;

struct TBearingRangeOptions {
    // Most bearings a range may hold; about 24 bytes each are kept, plus their lines and
    // intersections when drawn.
    qint64 MaxBearings = 10'000'000;
    // Rows fetched from the cursor at a time.
    int ChunkRows = 50'000;
    // Told the bearings read so far and the range's total after each chunk; returning
    // false stops the read.
    std::function<bool(qint64 read, qint64 total)> Progress;
    // Only the bearings with a greater id: those added since a read whose greatest id it
    // was (ids grow as bearings are added). None: every bearing of the range.
    std::optional<qint64> AfterId;
};

// Bearings of the commands dated from AFirst to ALast, both days included. Raises
// Exception when the range holds more than AOptions.MaxBearings bearings (nothing is read
// then), EDatabaseError on a server or connection failure. Returns null when Progress
// stopped the read. The connection is left outside any transaction in every case.
std::shared_ptr<const TBearingSet> ReadBearingRange(TDbConnection& ACnn, const QDate& AFirst,
                                                    const QDate& ALast,
                                                    const TBearingRangeOptions& AOptions = {});
