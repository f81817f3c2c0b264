// Opens tile archives on threads of their own, so that an archive that is slow or never
// answers holds up nothing but its own open (a window goes on painting meanwhile). The
// result comes back on the thread that made the opener, through the callback given to
// Open: the archive, or none and the message of its refusal. Only the latest open
// reports; an earlier one still under way is told to stop and its result dropped. The
// opener's end stops every open under way and waits for them (each stops within a step
// of SQLite's machine), and no callback runs after it.
#pragma once

#include "tiles/MbTiles.h"

#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class TMbTilesOpener {
public:
    using TDone = std::function<void(std::unique_ptr<TMbTiles> archive, const QString& error)>;

    explicit TMbTilesOpener(const TMbTilesLimits& limits = {});
    ~TMbTilesOpener();
    TMbTilesOpener(const TMbTilesOpener&) = delete;
    TMbTilesOpener& operator=(const TMbTilesOpener&) = delete;

    void Open(const QString& fileName, TDone done);
    // Whether the latest open has not reported yet.
    bool IsOpening() const noexcept { return bool(FDone); }

private:
    struct TResult;
    struct TRun {
        int Id = 0;
        std::jthread Thread;
    };

    void Finished(int id, const std::shared_ptr<TResult>& result);

    TMbTilesLimits FLimits;
    QObject FHome; // results are delivered to its thread; goes after the runs have ended
    std::list<TRun> FRuns;
    int FLatest = 0;
    TDone FDone; // of the latest open, until it reports
};
