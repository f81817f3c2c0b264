// A server backend process stopped (SIGSTOP) for a test: it answers nothing until the
// object goes, or until a bound time has passed, so that an unbounded wait of the code
// under test ends too (and then fails the test).
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

class TStoppedBackend {
public:
    TStoppedBackend(int pid, std::chrono::seconds bound) : FPid(pid) {
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        FResume = std::thread([this, bound] {
            std::unique_lock lock(FMutex);
            FReleased.wait_for(lock, bound, [this] { return FDone; });
            ::kill(FPid, SIGCONT);
        });
    }
    ~TStoppedBackend() {
        {
            const std::lock_guard lock(FMutex);
            FDone = true;
        }
        FReleased.notify_all();
        FResume.join();
    }
    TStoppedBackend(const TStoppedBackend&) = delete;
    TStoppedBackend& operator=(const TStoppedBackend&) = delete;

private:
    int FPid;
    std::mutex FMutex;
    std::condition_variable FReleased;
    bool FDone = false;
    std::thread FResume;
};
