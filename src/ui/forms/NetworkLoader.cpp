/*
 * Runs each load on a QThread of its own and keeps every started job until its thread finishes,
 * while FCurrent marks the one whose results count. Start abandons the current job by setting its
 * interrupt flag, which both the connection and the reader's progress callback check. Results come
 * back as queued calls that do nothing unless their job is still current. The destructor flags
 * every job and then waits for each thread.
 */
#include "ui/forms/NetworkLoader.h"

#include "data/BearingRangeReader.h"
#include "platform/Exceptions.h"

#include <QThread>
#include <new>

TNetworkLoader::TNetworkLoader(QObject* parent) : QObject(parent) {
    // Registering the type lets the shared data pointer travel through queued signal connections.
    qRegisterMetaType<std::shared_ptr<const TNetworkData>>();
}

TNetworkLoader::~TNetworkLoader() {
    // All flags are set before any wait, so the threads stop together rather than one after
    // another.
    for (const auto& job : FJobs)
        job->Interrupt = true;
    for (const auto& job : FJobs)
        job->Thread->wait();
}

void TNetworkLoader::Stop() {
    if (FCurrent)
        FCurrent->Interrupt = true;
    FCurrent = nullptr;
}

void TNetworkLoader::Start(const TNetworkLoadRequest& request) {
    Stop();
    auto job = std::make_shared<TJob>();
    job->Thread = QThread::create([this, job, request] { Run(job, request); });
    job->Thread->setParent(this); // goes with the loader, after its wait
    job->Thread->setObjectName(QStringLiteral("lodvar-network-load"));
    // On finish the job is found by its raw pointer, removed and its thread deleted later; the
    // connection holds only a raw pointer, so it does not keep the job alive.
    connect(job->Thread, &QThread::finished, this, [this, raw = job.get()] {
        const auto it = std::find_if(FJobs.begin(), FJobs.end(),
                                     [raw](const auto& j) { return j.get() == raw; });
        if (it != FJobs.end()) {
            (*it)->Thread->deleteLater();
            FJobs.erase(it);
        }
    });
    FJobs.push_back(job);
    // FCurrent is set before the thread starts, so its very first report already counts.
    FCurrent = job.get();
    job->Thread->start();
}

// On the job's thread: every report goes to the window's thread, where only the current
// job's reports count.
void TNetworkLoader::Run(const std::shared_ptr<TJob>& job, const TNetworkLoadRequest& request) {
    // report leaves FCurrent set, which suits progress; finish clears it before running, so Busy
    // is false when Loaded, Added or Failed arrives and any later report from that job is dropped.
    const auto report = [this, raw = job.get()](std::function<void()> what) {
        QMetaObject::invokeMethod(
            this,
            [this, raw, what = std::move(what)] {
                if (FCurrent == raw)
                    what();
            },
            Qt::QueuedConnection);
    };
    const auto finish = [this, raw = job.get()](std::function<void()> what) {
        QMetaObject::invokeMethod(
            this,
            [this, raw, what = std::move(what)] {
                if (FCurrent != raw)
                    return;
                FCurrent = nullptr;
                what();
            },
            Qt::QueuedConnection);
    };
    try {
        TDbConnection cnn;
        cnn.SetSettings(request.Settings);
        cnn.SetInterruptFlag(&job->Interrupt);
        TBearingRangeOptions options;
        options.MaxBearings = request.MaxBearings;
        const TNetworkData* base = request.Base.get();
        if (base) {
            // Only ids above the base's greatest are read; progress is not reported, but the
            // callback still lets an interruption stop the read.
            options.AfterId = base->Bearings->MaxId();
            options.Progress = [&](qint64, qint64) { return !job->Interrupt; };
        } else {
            options.Progress = [&](qint64 read, qint64 total) {
                report([this, read, total] { emit Progress(read, total); });
                return !job->Interrupt;
            };
        }
        auto bearings = ReadBearingRange(cnn, request.First, request.Last, options);
        // A null result or an interruption ends the job without any signal.
        if (!bearings || job->Interrupt)
            return;
        // With nothing new and nothing skipped, the base itself is sent back with count 0, without
        // remaking lines and intersections.
        if (base && bearings->Count() == 0 && bearings->Skipped().Total() == 0) {
            finish([this, data = request.Base] { emit Added(data, 0); });
            return;
        }
        // Counted before the join so Added reports only the new bearings: a base of 1000 plus 25
        // read gives 1025 joined and a count of 25.
        const qint64 added = qint64(bearings->Count());
        if (base)
            bearings = JoinBearingSets(*base->Bearings, *bearings);
        auto data = std::make_shared<const TNetworkData>(
            MakeNetworkData(std::move(bearings), request.LengthMetres, request.MaxIntersections));
        if (base)
            finish([this, data, added] { emit Added(data, added); });
        else
            finish([this, data] { emit Loaded(data); });
    } catch (const Exception& e) {
        finish([this, message = e.Message()] { emit Failed(message); });
    } catch (const std::bad_alloc&) {
        // Running out of memory for a large range is reported as a failure instead of escaping the
        // thread.
        finish([this] { emit Failed(tr("Not enough memory for the bearings of the range")); });
    }
}
