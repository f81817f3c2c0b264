/*
 * Turns each change report of the live service into reads on the service's worker, and takes their
 * rows over on this thread. ChangesArrived picks one of two reads for each query: a full read
 * (ReadWhole) or a read of a few commands by key (ReadCommands). Both go through Fetch, whose
 * callback checks the outcome in Succeeded and passes the take-over to Deliver. Deliver runs it at
 * once, or keeps it in FHeld until the hold ends and FHoldRetry's DeliverHeld drains the queue.
 * TakeOver brackets each take with TakingOver and TakenOver; when the commands changed,
 * FollowCurrentCommand rereads the details for the current command.
 */
#include "data/uLiveQueries.h"

#include "data/uDMFields.h"
#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"
#include "platform/Exceptions.h"

#include <QPointer>
#include <chrono>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The interval between checks of a standing hold; DeliverHeld restarts the timer each time the
// hold still stands.
constexpr auto HoldRetry = 250ms;

// The commands of the given ids that the grid's range ($2, $3) and mode ($4) show, each
// found by its key: the rows a whole read of the range would hold for those ids.
const QByteArray CommandsByIdSql = "SELECT * FROM lodvar.tbl_fn_get_commands_by_id($1::integer[], "
                                   "$2::timestamp, $3::timestamp, $4::integer)";

// The same for a server without that function: the commands function for each of the
// given days, with the grid's mode, filtered to the ids. Each day costs a read of it.
const QByteArray CommandsOfDaysSql =
    "SELECT f.* FROM unnest($1::date[]) AS d (day) "
    "CROSS JOIN LATERAL lodvar.tbl_fn_get_commands(p_DateBegin => d.day::timestamp, "
    "p_DateEnd => d.day::timestamp, p_CommandsQueryMode => $2::integer) AS f "
    "WHERE f._id = ANY ($3::integer[])";

// The day ("yyyy-MM-dd") of a date-time parameter; empty when it is NULL (an open end).
QString DayOf(const TDbQuery& query, const QString& param) {
    const TDbParam* value = query.FindParam(param);
    // Keeps the first ten characters, so it relies on the parameter's text starting with the date
    // in "yyyy-MM-dd" form; ChangesArrived reads the empty result as an open bound.
    return value == nullptr || value->IsNull() ? QString() : value->AsString().left(10);
}

// Builds a PostgreSQL array literal without quoting: the items 3 and 17 become {3,17}, so items
// must hold no commas, braces or quotes (numbers and ISO days do not).
QByteArray ArrayLiteral(const QStringList& items) {
    return '{' + items.join(QLatin1Char(',')).toLatin1() + '}';
}

QString Text(std::string_view value) {
    // The view is not null-terminated, so the explicit length is needed.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The id a detail query was read for; 0 when none.
int CommandOf(const TDbQuery& query) {
    const TDbParam* id = query.FindParam(DMParams::CommandId);
    return id == nullptr || id->IsNull() ? 0 : id->AsString().toInt();
}

} // namespace

TLiveQueries::TLiveQueries(TDMQueries& queries, TLiveChanges& live, QObject* parent)
    : QObject(parent), dm(queries), FLive(live) {
    connect(&FLive, &TLiveChanges::Changed, this, &TLiveQueries::ChangesArrived);
    FHoldRetry.setSingleShot(true);
    FHoldRetry.setInterval(HoldRetry);
    connect(&FHoldRetry, &QTimer::timeout, this, &TLiveQueries::DeliverHeld);
}

TLiveQueries::~TLiveQueries() = default;

void TLiveQueries::SetHold(std::function<bool()> holding) {
    FHolding = std::move(holding);
}

void TLiveQueries::ChangesArrived(const TDbChanges& changes) {
    TDbQuery& commands = *dm.qCommands;
    // Takes the failed-read set and clears it in one step, so a failed query is read in full at
    // this change only; a new failure puts it back through Succeeded.
    const QSet<TDbQuery*> inFull = std::exchange(FReadInFull, {});
    QSet<int> ids;
    for (const TDbChangedCommand& command : changes.Commands)
        ids.insert(command.Id);
    // Each open detail is read again whole on Everything, after its own failed read, or when its
    // command is among the changed ones. This happens even when the commands query is closed.
    for (TDbQuery* detail : {dm.qLodvarsByCommand, dm.qIntersections})
        if (detail->Active() &&
            (changes.Everything || inFull.contains(detail) || ids.contains(CommandOf(*detail))))
            ReadWhole(*detail);
    if (!commands.Active())
        return;
    if (changes.Everything || inFull.contains(&commands)) {
        ReadWhole(commands);
        return;
    }

    // An empty bound is an open end of the range; ISO days compare as text in date order.
    const QString first = DayOf(commands, DMParams::DateBegin);
    const QString last = DayOf(commands, DMParams::DateEnd);
    const TDbField* idField = commands.FindField(DMFields::Commands::Id.FieldName());
    const TDbField* dateField = commands.FindField(DMFields::Commands::Date.FieldName());
    // Without the id or date column no row can be matched, so the whole range is read instead.
    if (idField == nullptr || dateField == nullptr) {
        ReadWhole(commands);
        return;
    }
    QList<int> shownIds;
    QStringList days;
    for (const TDbChangedCommand& command : changes.Commands) {
        QString day = command.Date.isValid() ? command.Date.toString(Qt::ISODate) : QString();
        // A command that is gone has no date: the one it showed with, if any.
        const TDbRowSet& rows = commands.Rows();
        // The id is matched as text: id 17 matches a row whose id column reads "17", and that
        // row's date column gives the day. A command found in no row keeps an empty day and is
        // skipped.
        for (int row = 0; day.isEmpty() && row < rows.RowCount(); ++row)
            if (Text(rows.Value(row, idField->Index())) == QString::number(command.Id))
                day = Text(rows.Value(row, dateField->Index()));
        // With a range from first to last, a day before first or after last, or an empty day,
        // reads nothing for that command.
        const bool shownDay =
            !day.isEmpty() && (first.isEmpty() || day >= first) && (last.isEmpty() || day <= last);
        if (!shownDay)
            continue;
        // A change of the command's own row can move it in the order, and merging by key cannot
        // move it, so the range is read whole and the loop ends.
        if (command.OwnRow) {
            ReadWhole(commands);
            return;
        }
        // Ids and days are kept unique, since they become the statement's array parameters.
        if (!shownIds.contains(command.Id))
            shownIds.append(command.Id);
        if (!days.contains(day))
            days.append(day);
    }
    if (!shownIds.isEmpty())
        ReadCommands(shownIds, days);
}

bool TLiveQueries::Succeeded(TDbQuery& query, const TDbFetchOutcome& outcome) {
    // An empty message means success; on failure the query is marked for a full read before Failed
    // is emitted.
    if (outcome.Error.isEmpty())
        return true;
    FReadInFull.insert(&query);
    emit Failed(outcome.Error);
    return false;
}

void TLiveQueries::Fetch(TDbQuery& query, const TDbFetchRequest& request, TTake take) {
    FLive.Fetch(request, this,
                [this, target = QPointer<TDbQuery>(&query),
                 take = std::move(take)](TDbFetchOutcome& outcome) {
                    // The query may have been deleted while the fetch ran; a failed outcome ends
                    // here after Succeeded has marked the query.
                    if (!target || !Succeeded(*target, outcome))
                        return;
                    // The rows move into a shared_ptr because std::function needs a copyable
                    // closure, and a held closure may wait until the hold ends.
                    auto rows = std::make_shared<TDbFetched>(std::move(outcome.Rows));
                    Deliver([this, target, rows, take] {
                        if (target)
                            TakeOver(*target, *rows, take);
                    });
                });
}

void TLiveQueries::Deliver(std::function<void()> takeOver) {
    // Behind rows that already wait, so that the order of arrival holds.
    if (FHeld.empty() && !(FHolding && FHolding())) {
        takeOver();
        return;
    }
    // Once a take-over waits, later ones queue behind it even after the hold has ended, until
    // DeliverHeld drains the queue.
    FHeld.push_back(std::move(takeOver));
    // A running timer is not restarted, so the first held take-over sets the next check.
    if (!FHoldRetry.isActive())
        FHoldRetry.start();
}

void TLiveQueries::DeliverHeld() {
    // Still holding: look again in a quarter second.
    if (FHolding && FHolding()) {
        FHoldRetry.start();
        return;
    }
    // Runs every held take-over in the order it arrived, each moved out of the queue and removed
    // before it runs.
    while (!FHeld.empty()) {
        const std::function<void()> next = std::move(FHeld.front());
        FHeld.pop_front();
        next();
    }
}

void TLiveQueries::TakeOver(TDbQuery& query, TDbFetched& rows, const TTake& take) {
    emit TakingOver(&query);
    // The take function reports whether the query now holds other rows; only a changed commands
    // query can leave a different command current.
    const bool changed = take(query, rows) == TTakeOver::Changed;
    if (changed && &query == dm.qCommands)
        FollowCurrentCommand();
    emit TakenOver(&query, changed);
}

void TLiveQueries::FollowCurrentCommand() {
    using namespace DMFields;
    const TDbQuery& commands = *dm.qCommands;
    TDbQuery& intersections = *dm.qIntersections;
    TDbQuery& lodvars = *dm.qLodvarsByCommand;
    int id = 0;
    qint64 count = 0;
    try {
        // A negative RecNo means no current row: id and count stay 0, and the intersections are
        // closed below.
        if (commands.Active() && commands.RecNo() >= 0) {
            id = Commands::Id.Read(commands);
            count = Commands::LodvarCount.Read(commands);
        }
    } catch (const Exception& e) {
        // A current row that cannot be read leaves the details as they are.
        emit Failed(e.Message());
        return;
    }
    const auto shows = [id](const TDbQuery& detail) {
        return detail.Active() && CommandOf(detail) == id;
    };
    // Returns when nothing has to change. Example: count 3 with both details open for the current
    // id returns here; count 0 with the intersections already closed also returns; count 0 with
    // them open closes them.
    if (count > 0 ? shows(intersections) && shows(lodvars) : !intersections.Active())
        return;
    intersections.Close();
    if (count <= 0)
        return;
    // Each detail gets the command's id as its parameter and is read whole in the background.
    for (TDbQuery* detail : {&intersections, &lodvars}) {
        detail->ParamByName(DMParams::CommandId).AsInteger(id);
        ReadWhole(*detail);
    }
}

void TLiveQueries::ReadWhole(TDbQuery& query) {
    // true tells the Reading listeners that this is a full read; Adopt replaces the query's rows
    // with the fetched ones.
    emit Reading(&query, true);
    Fetch(query, query.FetchRequest(),
          [](TDbQuery& target, TDbFetched& rows) { return target.Adopt(std::move(rows)); });
}

void TLiveQueries::ReadCommands(const QList<int>& ids, const QStringList& days) {
    TDbQuery& commands = *dm.qCommands;
    const auto param = [&commands](const QString& name) {
        const TDbParam* value = commands.FindParam(name);
        return value != nullptr ? value->Value() : TDbParamValue();
    };
    QStringList idTexts;
    std::vector<QByteArray> keys;
    for (const int id : ids) {
        idTexts.append(QString::number(id));
        keys.push_back(QByteArray::number(id));
    }
    // Starts from the commands query's own request and swaps in the statement and its values,
    // keeping every other field.
    TDbFetchRequest request = commands.FetchRequest();
    // The form depends on what the worker found at connect. Example: ids 5 and 9 on one day give
    // {5,9}, both range bounds and the mode for the by-id function; otherwise they give {day}, the
    // mode and {5,9}.
    if (FLive.Status().CommandsById) {
        request.Statement = CommandsByIdSql;
        request.Values = {ArrayLiteral(idTexts), param(DMParams::DateBegin),
                          param(DMParams::DateEnd), param(DMParams::CommandsQueryMode)};
    } else {
        request.Statement = CommandsOfDaysSql;
        request.Values = {ArrayLiteral(days), param(DMParams::CommandsQueryMode),
                          ArrayLiteral(idTexts)};
    }
    emit Reading(&commands, false);
    // keys are the ids as byte text, which MergeRows matches against the id column.
    Fetch(commands, request, [this, keys](TDbQuery& target, TDbFetched& rows) {
        const TTakeOver merged = target.MergeRows(rows, DMFields::Commands::Id.FieldName(), keys);
        // A command new to the shown rows has no place yet: the range is read again.
        if (merged == TTakeOver::NotInView)
            ReadWhole(target);
        return merged;
    });
}
