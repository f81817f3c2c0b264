#include "tiles/MbTilesOpener.h"

#include "platform/Exceptions.h"

#include <system_error>

struct TMbTilesOpener::TResult {
    std::unique_ptr<TMbTiles> Archive;
    QString Error;
};

TMbTilesOpener::TMbTilesOpener(const TMbTilesLimits& limits) : FLimits(limits) {}

TMbTilesOpener::~TMbTilesOpener() {
    // Every run is told first, so that they stop side by side; the list's end joins them.
    for (TRun& run : FRuns)
        run.Thread.request_stop();
}

void TMbTilesOpener::Open(const QString& fileName, TDone done) {
    for (TRun& run : FRuns)
        run.Thread.request_stop();
    const int id = ++FLatest;
    FDone = std::move(done);
    const auto deliver = [this, id](std::shared_ptr<TResult> result) {
        QMetaObject::invokeMethod(
            &FHome, [this, id, result] { Finished(id, result); }, Qt::QueuedConnection);
    };
    const TMbTilesLimits limits = FLimits;
    try {
        FRuns.push_back({id, std::jthread([fileName, limits, deliver](std::stop_token stop) {
                             auto result = std::make_shared<TResult>();
                             try {
                                 result->Archive =
                                     std::make_unique<TMbTiles>(fileName, limits, stop);
                             } catch (const Exception& e) {
                                 result->Error = e.Message();
                             } catch (const std::exception& e) {
                                 result->Error = QStringLiteral("%1 %2").arg(
                                     fileName, QString::fromLocal8Bit(e.what()));
                             }
                             deliver(std::move(result));
                         })});
    } catch (const std::system_error& e) {
        // No thread to be had: the refusal arrives as any other would.
        auto result = std::make_shared<TResult>();
        result->Error = QStringLiteral("%1 %2").arg(fileName, QString::fromLocal8Bit(e.what()));
        deliver(std::move(result));
    }
}

void TMbTilesOpener::Finished(int id, const std::shared_ptr<TResult>& result) {
    // The run has posted its result as its last act: joining it takes no time.
    FRuns.remove_if([id](const TRun& run) { return run.Id == id; });
    if (id != FLatest || !FDone)
        return;
    // The callback may open again: it is taken out first.
    const TDone done = std::exchange(FDone, nullptr);
    done(std::move(result->Archive), result->Error);
}
