#include "data/uChangeDetection.h"

#include "data/uDbConnection.h"
#include "platform/Exceptions.h"

#include <limits>
#include <optional>

namespace {

// Entries read in one look at most; more than that is read as "everything changed".
constexpr int MaxEntries = 500;

const QByteArray HasChangeLogSql =
    "SELECT coalesce(has_table_privilege(to_regclass('lodvar.change_log'), 'SELECT'), false)";

// The oldest and newest version kept, whether the server is a standby, and the entries
// after $1 (at least one row: the entry columns are NULL when there is none).
const QByteArray ChangeLogSql =
    "SELECT coalesce((SELECT min(version) FROM lodvar.change_log), 0), "
    "coalesce((SELECT max(version) FROM lodvar.change_log), 0), pg_is_in_recovery(), "
    "e.version, e.table_name, e.command_id, e.command_date "
    "FROM (VALUES (1)) AS one (x) LEFT JOIN LATERAL ("
    "SELECT version, table_name, command_id, command_date FROM lodvar.change_log "
    "WHERE version > $1 ORDER BY version LIMIT " +
    QByteArray::number(MaxEntries) + ") e ON true";

// The largest id of each table (index-only), then per table the rows inserted, updated
// and deleted as the server has counted them; on a standby (which counts nothing that
// it replays) its snapshot of running transactions, which moves with every replayed
// transaction that wrote anything.
const QByteArray StampSql =
    "SELECT pg_is_in_recovery(), concat_ws(' ', "
    "(SELECT max(id) FROM lodvar.comset), (SELECT max(id) FROM lodvar.lodset), "
    "(SELECT max(id) FROM lodvar.arms), (SELECT max(id) FROM lodvar.units), "
    "CASE WHEN pg_is_in_recovery() THEN txid_current_snapshot()::text "
    "ELSE (SELECT string_agg(pg_stat_get_tuples_inserted(t.oid) || '.' || "
    "pg_stat_get_tuples_updated(t.oid) || '.' || pg_stat_get_tuples_deleted(t.oid), ' ' "
    "ORDER BY t.oid) FROM unnest(ARRAY['lodvar.comset', 'lodvar.lodset', 'lodvar.arms', "
    "'lodvar.units']::regclass[]) AS t (oid)) END)";

QByteArray Text(const PGresult* result, int row, int column) {
    return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

bool Flag(const PGresult* result, int row, int column) {
    return Text(result, row, column) == "t";
}

qint64 Number(const PGresult* result, int row, int column) {
    return Text(result, row, column).toLongLong();
}

TDbChanges EverythingChanged() {
    TDbChanges changes;
    changes.Everything = true;
    return changes;
}

void AddCommand(std::vector<TDbChangedCommand>& commands, const TDbChangedCommand& command) {
    for (TDbChangedCommand& known : commands)
        if (known.Id == command.Id && known.Date == command.Date) {
            known.OwnRow = known.OwnRow || command.OwnRow;
            return;
        }
    commands.push_back(command);
}

class TChangeLogDetector : public TChangeDetector {
public:
    TChangeSource Source() const noexcept override { return TChangeSource::ChangeLog; }

    TDbChanges Check(TDbConnection& connection) override {
        const qint64 after = FLast.value_or(std::numeric_limits<qint64>::max());
        const TPgResult result = connection.ExecutePrepared("lodvar_change_log_look", ChangeLogSql,
                                                            {QByteArray::number(after)});
        const PGresult* const rows = result.get();
        const qint64 oldest = Number(rows, 0, 0);
        const qint64 newest = Number(rows, 0, 1);
        FStandby = Flag(rows, 0, 2);
        const int entries = PQgetisnull(rows, 0, 3) ? 0 : PQntuples(rows);
        // A first look; a log that went back (another server, a restore) or was pruned
        // past the last version seen; more entries than one look reads.
        const bool unknown = !FLast || newest < *FLast || *FLast + 1 < oldest ||
                             (entries == MaxEntries && Number(rows, entries - 1, 3) < newest);
        FLast = newest;
        if (unknown)
            return EverythingChanged();
        TDbChanges changes;
        for (int row = 0; row < entries; ++row) {
            if (PQgetisnull(rows, row, 5))
                return EverythingChanged();
            TDbChangedCommand command;
            command.Id = static_cast<int>(Number(rows, row, 5));
            if (!PQgetisnull(rows, row, 6))
                command.Date =
                    QDate::fromString(QString::fromLatin1(Text(rows, row, 6)), Qt::ISODate);
            command.OwnRow = Text(rows, row, 4) == "comset";
            AddCommand(changes.Commands, command);
        }
        return changes;
    }

private:
    std::optional<qint64> FLast;
};

class TStampDetector : public TChangeDetector {
public:
    TChangeSource Source() const noexcept override { return TChangeSource::Stamp; }

    TDbChanges Check(TDbConnection& connection) override {
        const TPgResult result = connection.ExecutePrepared("lodvar_change_stamp", StampSql, {});
        FStandby = Flag(result.get(), 0, 0);
        QByteArray stamp = Text(result.get(), 0, 1);
        const bool changed = stamp != FLast;
        FLast = std::move(stamp);
        return changed ? EverythingChanged() : TDbChanges();
    }

private:
    std::optional<QByteArray> FLast;
};

} // namespace

void TDbChanges::Add(const TDbChanges& later) {
    Everything = Everything || later.Everything;
    for (const TDbChangedCommand& command : later.Commands)
        AddCommand(Commands, command);
}

std::unique_ptr<TChangeDetector> MakeChangeDetector(TDbConnection& connection) {
    const TPgResult result = connection.Execute(HasChangeLogSql, {});
    if (Flag(result.get(), 0, 0))
        return std::make_unique<TChangeLogDetector>();
    return std::make_unique<TStampDetector>();
}
