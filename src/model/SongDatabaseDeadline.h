#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Bounds an exchange with a database server whose driver waits for the
// server's answer without a limit of its own (libpq has none for reads and
// writes): when the deadline passes before the exchange ends, the link's
// socket is shut down from a thread of its own, which ends the driver's wait
// with an error. A server whose process has stopped is caught as well as a
// dead host, since the deadline does not rely on the peer's kernel.
//
// One exchange at a time; Arm and Disarm are called by the link's own thread.
class TSongDatabaseDeadline {
public:
    TSongDatabaseDeadline() = default;
    ~TSongDatabaseDeadline();

    TSongDatabaseDeadline(const TSongDatabaseDeadline&) = delete;
    TSongDatabaseDeadline& operator=(const TSongDatabaseDeadline&) = delete;

    // Watches the socket until Disarm, shutting it down should within pass
    // first. The descriptor is duplicated, so one that the driver closes
    // meanwhile (and the system may hand out again) is never touched.
    // Returns false, watching nothing, when descriptor is not open.
    bool Arm(int descriptor, std::chrono::milliseconds within);
    // Ends the watch; true when the deadline had passed and the socket was
    // shut down. Without a watch it does nothing and gives false.
    bool Disarm();

private:
    void Watch();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::thread FWatcher;
    // Our duplicate of the watched socket, -1 between watches.
    int FSocket = -1;
    std::chrono::steady_clock::time_point FDeadline;
    bool FFired = false;
    bool FStopping = false;
    // When the watcher's wait ends by itself; none while it waits for a
    // watch.
    std::optional<std::chrono::steady_clock::time_point> FWakeAt;
};
