// Keeps the session's grid queries in step with the database while the live mode is on:
// it takes the changes the service reports (TLiveChanges::Changed) and reads again, on
// the service's worker, only what they touch; the rows are taken over on this thread
// (TDbQuery::Adopt, MergeRows), so this thread never waits for the server.
//
// - The commands (qCommands, when open): changed bearings of commands on the shown days
//   read those commands alone (one statement, with the grid's range and mode) and put
//   them in place. A change of a command's own row (its place in the order may move), a
//   command new to the shown rows, or a change the service cannot name reads the shown
//   range again. Changes on days outside the shown range read nothing.
// - The bearings and the intersections of a command (qLodvarsByCommand, qIntersections,
//   when open) are read again when their command changed, and on Everything.
// - Rows that read as before are not taken over (no signal). Rows read before the query
//   was loaded by its owner are dropped: the owner's load is newer.
// - A read that failed leaves its query to be read in full at the next change (the
//   first look after a lost connection reports Everything anyway); Failed says why.
#pragma once

#include <QObject>
#include <QSet>

class TDMQueries;
class TDbQuery;
class TLiveChanges;
struct TDbChanges;
struct TDbFetchOutcome;
enum class TTakeOver;

class TLiveQueries : public QObject {
    Q_OBJECT

public:
    TLiveQueries(TDMQueries& dm, TLiveChanges& live, QObject* parent = nullptr);
    ~TLiveQueries() override;

signals:
    // A read of the query was asked for: in full, or of a few of its rows.
    void Reading(TDbQuery* query, bool inFull);
    // The query took rows over that differ from what it held.
    void Applied(TDbQuery* query);
    void Failed(const QString& message);

private:
    void ChangesArrived(const TDbChanges& changes);
    void ReadWhole(TDbQuery& query);
    // Reads the commands of these ids on these days again and puts them in place.
    void ReadCommands(const QList<int>& ids, const QStringList& days);
    // False (the query to be read in full at the next change) when the read failed.
    bool Succeeded(TDbQuery& query, const TDbFetchOutcome& outcome);
    void Took(TDbQuery& query, TTakeOver outcome);

    TDMQueries& dm;
    TLiveChanges& FLive;
    QSet<TDbQuery*> FReadInFull; // after a failed read
};
