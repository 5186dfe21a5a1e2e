/*
 * A thread started in the constructor takes deliveries off the queue that Send fills. It hands
 * each one to every open connection on that device while holding FSinkMutex. A connection's
 * destructor removes it from FSinks under the same mutex. WaitUntilDelivered uses FDelivering
 * together with the empty queue to tell when the thread is done.
 */
#include "support/FakeMidiDriver.h"

#include "platform/core/Errors.h"

class TFakeMidiDriver::TConnection final : public IMidiDriverConnection {
public:
    explicit TConnection(TFakeMidiDriver& driver) : FDriver(driver) {}
    // Disconnect takes the sink mutex, so it waits for any delivery in progress to finish before
    // the sink may go away.
    ~TConnection() override { FDriver.Disconnect(this); }

private:
    TFakeMidiDriver& FDriver;
};

TFakeMidiDriver::TFakeMidiDriver(std::vector<std::string> deviceNames)
    : FDeviceNames(std::move(deviceNames)), FThread([this] { Run(); })
{
}

TFakeMidiDriver::~TFakeMidiDriver()
{
    {
        std::lock_guard lock(FQueueMutex);
        FStopping = true;
    }
    FQueueChanged.notify_all();
    FThread.join();
}

int TFakeMidiDriver::DeviceCount()
{
    return static_cast<int>(FDeviceNames.size());
}

std::string TFakeMidiDriver::DeviceName(int index)
{
    return FDeviceNames.at(static_cast<std::size_t>(index));
}

std::unique_ptr<IMidiDriverConnection> TFakeMidiDriver::Open(int index, IMidiByteSink& sink)
{
    const auto failure = FOpenFailures.find(index);
    // The failure is checked before any connection exists, so a failing open leaves
    // OpenConnections unchanged.
    if (failure != FOpenFailures.end()) throw EBrondalo(QString::fromStdString(failure->second));
    auto connection = std::make_unique<TConnection>(*this);
    std::lock_guard lock(FSinkMutex);
    FSinks[connection.get()] = {index, &sink};
    return connection;
}

void TFakeMidiDriver::FailOpen(int device, const std::string& text)
{
    FOpenFailures[device] = text;
}

void TFakeMidiDriver::Send(int device, std::vector<std::uint8_t> bytes)
{
    {
        std::lock_guard lock(FQueueMutex);
        FQueue.push_back(TDelivery{device, std::move(bytes)});
    }
    FQueueChanged.notify_all();
}

void TFakeMidiDriver::WaitUntilDelivered()
{
    std::unique_lock lock(FQueueMutex);
    FQueueChanged.wait(lock, [this] { return FQueue.empty() && !FDelivering; });
}

int TFakeMidiDriver::OpenConnections()
{
    std::lock_guard lock(FSinkMutex);
    return static_cast<int>(FSinks.size());
}

void TFakeMidiDriver::Run()
{
    std::unique_lock lock(FQueueMutex);
    for (;;) {
        FQueueChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        // Stopping comes before queued deliveries: any still in the queue are never delivered.
        if (FStopping) return;
        TDelivery delivery = std::move(FQueue.front());
        FQueue.pop_front();
        FDelivering = true;
        // The queue lock is released while sinks run, so Send can queue more in the meantime. In
        // that gap the queue may already be empty, and FDelivering keeps WaitUntilDelivered
        // waiting until the sinks are done.
        lock.unlock();
        {
            std::lock_guard sinkLock(FSinkMutex);
            for (const auto& [connection, sink] : FSinks)
                if (sink.first == delivery.Device) sink.second->ReceiveMidiBytes(delivery.Bytes.data(), delivery.Bytes.size());
        }
        lock.lock();
        FDelivering = false;
        FQueueChanged.notify_all();
    }
}

void TFakeMidiDriver::Disconnect(TConnection* connection)
{
    std::lock_guard lock(FSinkMutex);
    FSinks.erase(connection);
}
