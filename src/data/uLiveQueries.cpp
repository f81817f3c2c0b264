#include "data/uLiveQueries.h"

#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"

#include <QPointer>
#include <utility>

namespace {

// The commands of the given ids as the commands function gives them for each of the
// given days, with the grid's mode: the rows a whole read of the range would hold for
// those ids.
const QByteArray CommandsOfDaysSql =
    "SELECT f.* FROM unnest($1::date[]) AS d (day) "
    "CROSS JOIN LATERAL lodvar.tbl_fn_get_commands(p_DateBegin => d.day::timestamp, "
    "p_DateEnd => d.day::timestamp, p_CommandsQueryMode => $2::integer) AS f "
    "WHERE f._id = ANY ($3::integer[])";

// The day ("yyyy-MM-dd") of a date-time parameter; empty when it is NULL (an open end).
QString DayOf(const TDbQuery& query, const char* param) {
    const TDbParam* value = query.FindParam(QString::fromLatin1(param));
    return value == nullptr || value->IsNull() ? QString() : value->AsString().left(10);
}

QByteArray ArrayLiteral(const QStringList& items) {
    return '{' + items.join(QLatin1Char(',')).toLatin1() + '}';
}

QString Text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The id a detail query was read for; 0 when none.
int CommandOf(const TDbQuery& query) {
    const TDbParam* id = query.FindParam(QStringLiteral("command_id"));
    return id == nullptr || id->IsNull() ? 0 : id->AsString().toInt();
}

} // namespace

TLiveQueries::TLiveQueries(TDMQueries& queries, TLiveChanges& live, QObject* parent)
    : QObject(parent), dm(queries), FLive(live) {
    connect(&FLive, &TLiveChanges::Changed, this, &TLiveQueries::ChangesArrived);
}

TLiveQueries::~TLiveQueries() = default;

void TLiveQueries::ChangesArrived(const TDbChanges& changes) {
    TDbQuery& commands = *dm.qCommands;
    const QSet<TDbQuery*> inFull = std::exchange(FReadInFull, {});
    QSet<int> ids;
    for (const TDbChangedCommand& command : changes.Commands)
        ids.insert(command.Id);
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

    const QString first = DayOf(commands, "DateBegin");
    const QString last = DayOf(commands, "DateEnd");
    const TDbField* idField = commands.FindField(QStringLiteral("_id"));
    const TDbField* dateField = commands.FindField(QStringLiteral("_date"));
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
        for (int row = 0; day.isEmpty() && row < rows.RowCount(); ++row)
            if (Text(rows.Value(row, idField->Index())) == QString::number(command.Id))
                day = Text(rows.Value(row, dateField->Index()));
        const bool shownDay =
            !day.isEmpty() && (first.isEmpty() || day >= first) && (last.isEmpty() || day <= last);
        if (!shownDay)
            continue;
        if (command.OwnRow) {
            ReadWhole(commands);
            return;
        }
        if (!shownIds.contains(command.Id))
            shownIds.append(command.Id);
        if (!days.contains(day))
            days.append(day);
    }
    if (!shownIds.isEmpty())
        ReadCommands(shownIds, days);
}

bool TLiveQueries::Succeeded(TDbQuery& query, const TDbFetchOutcome& outcome) {
    if (outcome.Error.isEmpty())
        return true;
    FReadInFull.insert(&query);
    emit Failed(outcome.Error);
    return false;
}

void TLiveQueries::Took(TDbQuery& query, TTakeOver outcome) {
    if (outcome == TTakeOver::Changed)
        emit Applied(&query);
}

void TLiveQueries::ReadWhole(TDbQuery& query) {
    emit Reading(&query, true);
    FLive.Fetch(query.FetchRequest(), this,
                [this, target = QPointer<TDbQuery>(&query)](TDbFetchOutcome& outcome) {
                    if (target && Succeeded(*target, outcome))
                        Took(*target, target->Adopt(std::move(outcome.Rows)));
                });
}

void TLiveQueries::ReadCommands(const QList<int>& ids, const QStringList& days) {
    TDbQuery& commands = *dm.qCommands;
    TDbFetchRequest request = commands.FetchRequest();
    request.Statement = CommandsOfDaysSql;
    const TDbParam* mode = commands.FindParam(QStringLiteral("CommandsQueryMode"));
    QStringList idTexts;
    std::vector<QByteArray> keys;
    for (const int id : ids) {
        idTexts.append(QString::number(id));
        keys.push_back(QByteArray::number(id));
    }
    request.Values = {ArrayLiteral(days), mode != nullptr ? mode->Value() : TDbParamValue(),
                      ArrayLiteral(idTexts)};
    emit Reading(&commands, false);
    FLive.Fetch(request, this,
                [this, target = QPointer<TDbQuery>(&commands), keys](TDbFetchOutcome& outcome) {
                    if (!target || !Succeeded(*target, outcome))
                        return;
                    const TTakeOver merged =
                        target->MergeRows(outcome.Rows, QStringLiteral("_id"), keys);
                    // A command new to the shown rows has no place yet: the range is read
                    // again.
                    if (merged == TTakeOver::NotInView)
                        ReadWhole(*target);
                    else
                        Took(*target, merged);
                });
}
