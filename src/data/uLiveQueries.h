// Keeps the session's grid queries in step with the database while the live mode is on:
// it takes the changes the service reports (TLiveChanges::Changed) and reads again, on
// the service's worker, only what they touch; the rows are taken over on this thread
// (TDbQuery::Adopt, MergeRows), so this thread never waits for the server.
//
// - The commands (qCommands, when open): changed bearings of commands on the shown days
//   read those commands alone (one statement, with the grid's range and mode) and put
//   them in place: by key where the live connection's server has the schema's
//   tbl_fn_get_commands_by_id (TLiveStatus::CommandsById), else through the commands
//   function for each of their days. A change of a command's own row (its place in the order may
//   move), a command new to the shown rows, or a change the service cannot name reads the shown
//   range again. Changes on days outside the shown range read nothing.
// - The bearings and the intersections of a command (qLodvarsByCommand, qIntersections,
//   when open) are read again when their command changed, and on Everything.
// - The details follow the current command as the window's focused-command handler
//   loads them: when taken-over commands leave another command current (the current one
//   went), or the current one has bearings its details do not show yet (its first
//   bearing arrived), the intersections close and, when it has bearings, both details
//   are read for it in the background.
// - Rows that read as before are not taken over (no signal). Rows read before the query
//   was loaded by its owner are dropped: the owner's load is newer.
// - While the owner holds (SetHold: a drag, a popup, a dialog), rows that arrive wait and
//   are taken over in the order they came once it lets go.
// - Each take-over is bracketed: TakingOver just before the query may change, TakenOver
//   right after (changed: the query holds other rows now), so the owner can keep what
//   its views show.
// - A read that failed leaves its query to be read in full at the next change (the
//   first look after a lost connection reports Everything anyway); Failed says why.
#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <functional>

class TDMQueries;
class TDbQuery;
class TLiveChanges;
struct TDbChanges;
struct TDbFetchOutcome;
struct TDbFetchRequest;
struct TDbFetched;
enum class TTakeOver;

class TLiveQueries : public QObject {
    Q_OBJECT

public:
    TLiveQueries(TDMQueries& dm, TLiveChanges& live, QObject* parent = nullptr);
    ~TLiveQueries() override;

    // While holding() is true, arrived rows wait (looked at again every quarter second).
    void SetHold(std::function<bool()> holding);

signals:
    // A read of the query was asked for: in full, or of a few of its rows.
    void Reading(TDbQuery* query, bool inFull);
    void TakingOver(TDbQuery* query);
    void TakenOver(TDbQuery* query, bool changed);
    void Failed(const QString& message);

private:
    using TTake = std::function<TTakeOver(TDbQuery& query, TDbFetched& rows)>;

    void ChangesArrived(const TDbChanges& changes);
    void ReadWhole(TDbQuery& query);
    // Reads the commands of these ids on these days again and puts them in place.
    void ReadCommands(const QList<int>& ids, const QStringList& days);
    // Fetches on the service's worker; take runs once the rows may be taken over.
    void Fetch(TDbQuery& query, const TDbFetchRequest& request, TTake take);
    // Runs the take-over now, or after the owner's hold, in arrival order.
    void Deliver(std::function<void()> takeOver);
    void DeliverHeld();
    void TakeOver(TDbQuery& query, TDbFetched& rows, const TTake& take);
    void FollowCurrentCommand();
    // False (the query to be read in full at the next change) when the read failed.
    bool Succeeded(TDbQuery& query, const TDbFetchOutcome& outcome);

    TDMQueries& dm;
    TLiveChanges& FLive;
    QSet<TDbQuery*> FReadInFull; // after a failed read
    std::function<bool()> FHolding;
    std::deque<std::function<void()>> FHeld;
    QTimer FHoldRetry;
};
