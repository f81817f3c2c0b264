// Change detection for the live mode: one look at the server tells what changed in the
// tables the grids show since the look before, at the cost of a primary-key lookup
// whatever the history holds.
//
// - With the site script db/notify.sql the server keeps a change log whose versions
//   follow commit order: a look reads the entries newer than the last version seen and
//   names the commands they touched (with their dates). Nothing committed is missed.
// - Without it a look reads a stamp: the largest id of each table (index-only) and the
//   server's own counts of inserted, updated and deleted rows of those tables; on a
//   standby, whose counts are local, its snapshot of the transactions it has replayed
//   instead. A different stamp means "something changed" without saying what
//   (Everything). db/README.md says what this can miss and how late.
// - The first look of a detector sets what "unchanged" means and reports Everything, as
//   does a look that cannot tell the changes apart (too many of them, a log that was
//   pruned past the last version seen or that went back: another server or a restore).
// - A look is one statement, prepared once per connection: at every look the server only
//   runs its plan (a few index probes), which is what keeps it near a primary-key lookup.
// - Every look raises EDatabaseError when the server does not answer it.
#pragma once

#include <QDate>
#include <memory>
#include <vector>

class TDbConnection;

// A command that changed, on a date it has or had (a command moved to another day is
// named with both dates).
struct TDbChangedCommand {
    int Id = 0;
    QDate Date;          // invalid when not known (the command is gone)
    bool OwnRow = false; // the command's own row changed, not only its bearings

    bool operator==(const TDbChangedCommand&) const = default;
};

// What a look found.
struct TDbChanges {
    bool Everything = false; // not known in detail: everything shown may have changed
    std::vector<TDbChangedCommand> Commands;

    bool Any() const noexcept { return Everything || !Commands.empty(); }
    // Adds what a later look found.
    void Add(const TDbChanges& later);
};

enum class TChangeSource {
    ChangeLog, // the site script's change log (exact)
    Stamp,     // the fallback stamp (something changed, not what)
};

class TChangeDetector {
public:
    virtual ~TChangeDetector() = default;

    virtual TChangeSource Source() const noexcept = 0;
    // One look (see above).
    virtual TDbChanges Check(TDbConnection& connection) = 0;
    // Whether the server was a standby (in recovery) at the last look.
    bool Standby() const noexcept { return FStandby; }

protected:
    bool FStandby = false;
};

// A detector for the server of the connection: the change log when the site script is
// installed and readable there, else the stamp. Raises EDatabaseError.
std::unique_ptr<TChangeDetector> MakeChangeDetector(TDbConnection& connection);
