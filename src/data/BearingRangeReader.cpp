#include "data/BearingRangeReader.h"

#include "data/uDbConnection.h"
#include "data/uDbValue.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <limits>
#include <string_view>

namespace {

// The range's commands are those of qLodvars: dated within the range, both days included.
constexpr char StationsSql[] = "SELECT u.id, u.name, u.x_coord, u.y_coord\n"
                               "FROM lodvar.units u\n"
                               "ORDER BY u.id";

constexpr char CountSql[] = "SELECT count(*)\n"
                            "FROM lodvar.lodset p\n"
                            "JOIN lodvar.comset c ON c.id = p.id_comset\n"
                            "WHERE c.date BETWEEN $1 AND $2 AND p.id > $3::bigint";

// Columns: 0 id, 1 command, 2 unit of the workstation, 3 bearing, 4 date, 5 time,
// 6 frequency of the command.
constexpr char CursorSql[] = "DECLARE lodvar_range NO SCROLL CURSOR FOR\n"
                             "SELECT p.id, p.id_comset, a.id_unit, p.lodvar, p.date, p.time,\n"
                             "       c.frequency\n"
                             "FROM lodvar.lodset p\n"
                             "JOIN lodvar.comset c ON c.id = p.id_comset\n"
                             "LEFT JOIN lodvar.arms a ON a.id = p.id_arm\n"
                             "WHERE c.date BETWEEN $1 AND $2 AND p.id > $3::bigint";
constexpr int CursorColumns = 7;

constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 UnixEpochJulianDay = 2440588;

// Ends the transaction on every path; a failed read rolls back, which also removes the
// cursor. A connection that is gone is not reopened for it.
class TReadTransaction {
public:
    explicit TReadTransaction(TDbConnection& cnn) : FCnn(cnn) {
        FCnn.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
        // The reader parses ISO dates whatever the server's or the role's default.
        FCnn.Execute("SET LOCAL DateStyle = ISO", {});
        // The cursor is read to its end: plan it for all rows, not for the first few.
        FCnn.Execute("SET LOCAL cursor_tuple_fraction = 1.0", {});
    }
    ~TReadTransaction() {
        if (FOpen && FCnn.Connected()) {
            try {
                FCnn.Execute("ROLLBACK", {});
            } catch (const Exception&) {
                // The server dropped the transaction with the connection; nothing is left.
            }
        }
    }
    TReadTransaction(const TReadTransaction&) = delete;
    TReadTransaction& operator=(const TReadTransaction&) = delete;

    void Commit() {
        FCnn.Execute("COMMIT", {});
        FOpen = false;
    }

private:
    TDbConnection& FCnn;
    bool FOpen = true;
};

std::string_view Value(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column))};
}

void ReadStations(TDbConnection& cnn, TBearingSetBuilder& builder) {
    const TPgResult result = cnn.Execute(StationsSql, {});
    const PGresult* r = result.get();
    for (int row = 0, rows = PQntuples(r); row < rows; ++row) {
        const std::optional<qint64> id = TextToInt64(Value(r, row, 0));
        if (!id)
            continue;
        const std::optional<double> latitude = TextToDouble(Value(r, row, 2));
        const std::optional<double> longitude = TextToDouble(Value(r, row, 3));
        const std::string_view name = Value(r, row, 1);
        // A missing coordinate reads as NaN: the station is known but cannot be drawn.
        builder.AddStation(static_cast<qint32>(*id),
                           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                           latitude.value_or(std::nan("")), longitude.value_or(std::nan("")));
    }
}

// Seconds since 1970-01-01 00:00 of an ISO date and time of day.
std::optional<qint64> SecondsOf(std::string_view date, std::string_view time) {
    const std::optional<QDate> day = TextToDate(date);
    const std::optional<QTime> clock = TextToTime(time);
    if (!day || !clock)
        return std::nullopt;
    return (day->toJulianDay() - UnixEpochJulianDay) * SecondsPerDay +
           clock->msecsSinceStartOfDay() / 1000;
}

// One fetched chunk into the builder; bearings whose values do not read are counted.
void ReadChunk(const PGresult* r, TBearingSetBuilder& builder) {
    if (PQnfields(r) != CursorColumns)
        throw EDatabaseError(QCoreApplication::translate(
            "TBearingRangeReader", "The bearings of the range came with an unexpected set of "
                                   "columns."));
    // Rows of one command follow each other, so the last unit and frequency usually match.
    qint64 lastUnit = -1;
    int lastStation = -1;
    std::string_view lastFrequencyText;
    quint32 lastFrequency = 0;
    for (int row = 0, rows = PQntuples(r); row < rows; ++row) {
        const std::optional<qint64> id = TextToInt64(Value(r, row, 0));
        const std::optional<qint64> command = TextToInt64(Value(r, row, 1));
        const std::optional<qint64> degrees = TextToInt64(Value(r, row, 3));
        const std::optional<qint64> time = SecondsOf(Value(r, row, 4), Value(r, row, 5));
        if (!id || !command || !degrees || !time) {
            builder.SkipMalformed();
            continue;
        }
        if (PQgetisnull(r, row, 2)) {
            builder.SkipNoStation();
            continue;
        }
        const std::optional<qint64> unit = TextToInt64(Value(r, row, 2));
        if (!unit) {
            builder.SkipMalformed();
            continue;
        }
        if (*unit != lastUnit) {
            lastUnit = *unit;
            lastStation = builder.StationOfUnit(static_cast<qint32>(*unit));
        }
        const std::string_view frequencyText = Value(r, row, 6);
        if (frequencyText != lastFrequencyText) {
            lastFrequencyText = frequencyText;
            lastFrequency = builder.FrequencyIndex(frequencyText);
        }
        builder.AddBearing(static_cast<qint32>(*id), static_cast<qint32>(*command), lastStation,
                           *degrees, *time, lastFrequency);
    }
}

} // namespace

std::shared_ptr<const TBearingSet> ReadBearingRange(TDbConnection& ACnn, const QDate& AFirst,
                                                    const QDate& ALast,
                                                    const TBearingRangeOptions& AOptions) {
    if (!AFirst.isValid() || !ALast.isValid())
        throw EConvertError(QCoreApplication::translate("TBearingRangeReader",
                                                        "The date range of the bearings is not "
                                                        "valid."));
    const std::vector<TDbParamValue> range{
        AFirst.toString(Qt::ISODate).toLatin1(),
        ALast.toString(Qt::ISODate).toLatin1(),
        QByteArray::number(AOptions.AfterId.value_or(std::numeric_limits<qint64>::min())),
    };

    TReadTransaction transaction(ACnn);
    TBearingSetBuilder builder;
    ReadStations(ACnn, builder);

    const TPgResult counted = ACnn.Execute(CountSql, range);
    const qint64 total = TextToInt64(Value(counted.get(), 0, 0)).value_or(0);
    if (total > AOptions.MaxBearings)
        throw Exception(QCoreApplication::translate("TBearingRangeReader",
                                                    "The chosen days hold %1 bearings, more than "
                                                    "the %2 this workstation loads at once. "
                                                    "Choose fewer days.")
                            .arg(total)
                            .arg(AOptions.MaxBearings));
    builder.Reserve(static_cast<size_t>(total));

    ACnn.Execute(CursorSql, range);
    const QByteArray fetch =
        "FETCH " + QByteArray::number(qMax(1, AOptions.ChunkRows)) + " FROM lodvar_range";
    qint64 read = 0;
    for (;;) {
        const TPgResult chunk = ACnn.Execute(fetch, {});
        const int rows = PQntuples(chunk.get());
        if (rows == 0)
            break;
        ReadChunk(chunk.get(), builder);
        read += rows;
        if (AOptions.Progress && !AOptions.Progress(read, total))
            return nullptr;
    }
    transaction.Commit();
    return builder.Finish();
}
