// Loads the network picture's data of a date range off the window's thread: a thread of its
// own with a connection of its own (the session's settings) reads the range's bearings in
// compact form, then makes their lines and intersections. What it has read so far, the
// result and a failure's message come back on the window's thread. A new load abandons the
// one under way (its waits for the server end within a tenth of a second, its result is
// dropped); the loader's end waits for its threads, which give up at once.
//
// A load with a base (the data of an earlier load of the range) reads only the bearings
// added since (ids above the base's greatest) and joins them to the base's: the live
// mode's additions without a full read. It reports no progress, and ends with Added.
#pragma once

#include "data/uDbConnection.h"
#include "tiles/NetworkPicture.h"

#include <QDate>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

struct TNetworkLoadRequest {
    TDbConnectionSettings Settings;
    QDate First, Last; // both days included
    double LengthMetres = 0;
    qint64 MaxBearings = 10'000'000;
    size_t MaxIntersections = 4'000'000;
    std::shared_ptr<const TNetworkData> Base; // null: the whole range
};

class TNetworkLoader : public QObject {
    Q_OBJECT

public:
    explicit TNetworkLoader(QObject* parent = nullptr);
    ~TNetworkLoader() override;

    void Start(const TNetworkLoadRequest& request);
    // Abandons the load under way, if any.
    void Stop();
    bool Busy() const noexcept { return FCurrent != nullptr; }

signals:
    // Bearings read so far and the range's total (-1 while not known).
    void Progress(qint64 read, qint64 total);
    void Loaded(const std::shared_ptr<const TNetworkData>& data);
    // A load with a base: the base joined with the count of bearings added (0: the base).
    void Added(const std::shared_ptr<const TNetworkData>& data, qint64 count);
    void Failed(const QString& message);

private:
    struct TJob {
        std::atomic<bool> Interrupt{false};
        QThread* Thread = nullptr;
    };
    void Run(const std::shared_ptr<TJob>& job, const TNetworkLoadRequest& request);

    std::vector<std::shared_ptr<TJob>> FJobs; // every thread still running
    TJob* FCurrent = nullptr;                 // the load whose result is wanted
};
