#include "model/SongDatabaseDeadline.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TSongDatabaseDeadline::~TSongDatabaseDeadline()
{
    Disarm();
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_one();
    if (FWatcher.joinable()) FWatcher.join();
}

bool TSongDatabaseDeadline::Arm(int descriptor, std::chrono::milliseconds within)
{
    Disarm();
    const int duplicate = descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return false;
    bool wake = false;
    {
        const std::lock_guard lock(FLock);
        FSocket = duplicate;
        FDeadline = std::chrono::steady_clock::now() + within;
        FFired = false;
        // Started at the first watch: links that never need one cost no thread.
        if (!FWatcher.joinable()) FWatcher = std::thread(&TSongDatabaseDeadline::Watch, this);
        // A watcher that wakes by itself before the deadline finds the new
        // watch then: exchanges in a row do not wake it each time.
        wake = !FWakeAt || *FWakeAt > FDeadline;
    }
    if (wake) FChanged.notify_one();
    return true;
}

bool TSongDatabaseDeadline::Disarm()
{
    int duplicate = -1;
    bool fired = false;
    {
        const std::lock_guard lock(FLock);
        std::swap(duplicate, FSocket);
        std::swap(fired, FFired);
    }
    if (duplicate >= 0) close(duplicate);
    return fired;
}

void TSongDatabaseDeadline::Watch()
{
    std::unique_lock lock(FLock);
    while (!FStopping) {
        const bool watching = FSocket >= 0 && !FFired;
        if (!watching) {
            FWakeAt.reset();
            FChanged.wait(lock);
        } else if (std::chrono::steady_clock::now() < FDeadline) {
            FWakeAt = FDeadline;
            FChanged.wait_until(lock, FDeadline);
        } else {
            shutdown(FSocket, SHUT_RDWR);
            FFired = true;
        }
    }
}
