/*
 * Implements the MIDI driver on the ALSA sequencer through one non-blocking input client, opened
 * lazily by the first device query. ListDevices enumerates and sorts the readable ports once. Open
 * creates one local write port per device, connects the device to it and records a subscription
 * keyed by that local port number; Close deletes the port again. A single reader thread polls the
 * sequencer together with an eventfd, decodes each event into bytes and hands them to the sink of
 * the subscription named by the event's destination port. Every change to the subscriptions stops
 * the reader first and restarts it while any remain, so the thread never reads the map while it
 * changes.
 */
#include "platform/midi/AlsaSequencerDriver.h"

#include "platform/core/Errors.h"
#include "platform/midi/MidiEventDecoder.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The sorted list is cut to its first 256 entries so that any device index fits one byte.
constexpr std::size_t MaxDevices = 256;
// A port is listed only if it has both capabilities: it can be read, and others may subscribe to
// read it.
constexpr unsigned ReadableCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// Installed as alsa-lib's error handler so that library messages are dropped; failures still reach
// callers as return codes.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Turns a negative alsa or errno code into an EBrondalo with the library's text, such as -ENODEV
// from Open.
EBrondalo SequencerError(int code)
{
    return EBrondalo(QString::fromLocal8Bit(snd_strerror(code)));
}

struct TSequencerPort {
    std::string ClientName;
    std::string PortName;
    int Client = 0;
    int Port = 0;

    // The name an operator knows the device by: the port's own name where it
    // already names its client (as the ports of sound cards do).
    std::string DisplayName() const
    {
        // rfind from position 0 is a prefix test: client "X" with port "X MIDI 1" gives "X MIDI
        // 1", while port "Out" gives "X: Out".
        if (PortName.rfind(ClientName, 0) == 0) return PortName;
        return ClientName + ": " + PortName;
    }
};

// Matches the kernel's loopback client by its kernel type and exact name, so that it is not
// offered as a device.
bool IsMidiThrough(snd_seq_client_info_t* client)
{
    return snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT
        && std::string(snd_seq_client_info_get_name(client)) == "Midi Through";
}

class TAlsaSequencerDriver final : public IMidiDriver {
public:
    TAlsaSequencerDriver() { snd_lib_error_set_handler(IgnoreAlsaError); }
    ~TAlsaSequencerDriver() override;

    int DeviceCount() override;
    std::string DeviceName(int index) override;
    std::unique_ptr<IMidiDriverConnection> Open(int index, IMidiByteSink& sink) override;

    void Close(int port);

private:
    struct TSubscription {
        IMidiByteSink* Sink = nullptr;
        int SourceClient = 0;
        int SourcePort = 0;
    };

    void ListDevices();
    std::vector<TSequencerPort> ReadablePorts() const;
    void StartReader();
    void StopReader();
    void ReadEvents();
    void Dispatch(const snd_seq_event_t& event);

    // Set on the first attempt, so a failed open is not retried and the list stays as it was first
    // taken.
    bool FListed = false;
    std::vector<TSequencerPort> FDevices;
    snd_seq_t* FSequencer = nullptr;
    // Changed only while the reader is stopped, so the reader needs no lock.
    std::map<int, TSubscription> FSubscriptions;
    std::thread FReader;
    // The eventfd StopReader writes to wake the reader's poll; it stays -1 until the sequencer
    // opens or when eventfd fails, and Open then refuses every device.
    int FWakeUp = -1;
    TMidiEventDecoder FDecoder;         // the reader's
    std::vector<std::uint8_t> FBytes;  // the reader's
};

// Owns one local port of the driver and closes it through the driver on destruction.
class TAlsaSequencerConnection final : public IMidiDriverConnection {
public:
    TAlsaSequencerConnection(TAlsaSequencerDriver& driver, int port) : FDriver(driver), FPort(port) {}
    ~TAlsaSequencerConnection() override { FDriver.Close(FPort); }

private:
    TAlsaSequencerDriver& FDriver;
    int FPort;
};

// Joins the reader before closing the sequencer it reads and the eventfd it polls.
TAlsaSequencerDriver::~TAlsaSequencerDriver()
{
    StopReader();
    if (FSequencer) snd_seq_close(FSequencer);
    if (FWakeUp >= 0) close(FWakeUp);
}

int TAlsaSequencerDriver::DeviceCount()
{
    ListDevices();
    return static_cast<int>(FDevices.size());
}

std::string TAlsaSequencerDriver::DeviceName(int index)
{
    ListDevices();
    if (index < 0 || index >= static_cast<int>(FDevices.size())) return {};
    return FDevices[static_cast<std::size_t>(index)].DisplayName();
}

void TAlsaSequencerDriver::ListDevices()
{
    if (FListed) return;
    FListed = true;
    // No sequencer (no /dev/snd/seq, no permission): no MIDI devices.
    if (snd_seq_open(&FSequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        FSequencer = nullptr;
        return;
    }
    snd_seq_set_client_name(FSequencer, "Brondalo");
    FWakeUp = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FDevices = ReadablePorts();
    // Names sort first, so the order survives changed client numbers; the numbers only break ties
    // between equal names.
    std::sort(FDevices.begin(), FDevices.end(), [](const TSequencerPort& a, const TSequencerPort& b) {
        return std::tie(a.ClientName, a.PortName, a.Client, a.Port)
             < std::tie(b.ClientName, b.PortName, b.Client, b.Port);
    });
    if (FDevices.size() > MaxDevices) FDevices.resize(MaxDevices);
}

std::vector<TSequencerPort> TAlsaSequencerDriver::ReadablePorts() const
{
    std::vector<TSequencerPort> ports;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    // An allocation failure leaves the device list empty rather than raising an error.
    if (snd_seq_client_info_malloc(&client) < 0) return ports;
    if (snd_seq_port_info_malloc(&port) < 0) {
        snd_seq_client_info_free(client);
        return ports;
    }
    const int ownClient = snd_seq_client_id(FSequencer);
    // Client -1 makes query_next_client begin at the first client; port -1 does the same for the
    // ports below.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(FSequencer, client) >= 0) {
        const int clientId = snd_seq_client_info_get_client(client);
        if (clientId == SND_SEQ_CLIENT_SYSTEM || clientId == ownClient || IsMidiThrough(client)) continue;
        snd_seq_port_info_set_client(port, clientId);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(FSequencer, port) >= 0) {
            if ((snd_seq_port_info_get_capability(port) & ReadableCaps) != ReadableCaps) continue;
            ports.push_back(TSequencerPort{snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port),
                                           clientId, snd_seq_port_info_get_port(port)});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    return ports;
}

std::unique_ptr<IMidiDriverConnection> TAlsaSequencerDriver::Open(int index, IMidiByteSink& sink)
{
    ListDevices();
    if (!FSequencer || FWakeUp < 0 || index < 0 || index >= static_cast<int>(FDevices.size()))
        throw SequencerError(-ENODEV);
    const TSequencerPort& device = FDevices[static_cast<std::size_t>(index)];
    // The reader stays away from the client while ports change.
    StopReader();
    // A local port that accepts writes, named after the device; connect_from subscribes the
    // device's port to it, so the device's events arrive addressed to this port.
    const int port = snd_seq_create_simple_port(FSequencer, device.DisplayName().c_str(), SND_SEQ_PORT_CAP_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    int result = port;
    if (port >= 0) {
        result = snd_seq_connect_from(FSequencer, port, device.Client, device.Port);
        // A failed connection deletes the new port again, so that no unused port remains.
        if (result < 0) snd_seq_delete_simple_port(FSequencer, port);
    }
    if (result < 0) {
        // The devices already open keep being read even though this one failed.
        if (!FSubscriptions.empty()) StartReader();
        throw SequencerError(result);
    }
    // Keyed by the local port, which is also what Dispatch finds in each event's destination.
    FSubscriptions[port] = TSubscription{&sink, device.Client, device.Port};
    StartReader();
    return std::make_unique<TAlsaSequencerConnection>(*this, port);
}

void TAlsaSequencerDriver::Close(int port)
{
    StopReader();
    FSubscriptions.erase(port);
    // Deleting the port also removes its subscription.
    snd_seq_delete_simple_port(FSequencer, port);
    // With no device open the reader stays stopped until the next Open starts it.
    if (!FSubscriptions.empty()) StartReader();
}

void TAlsaSequencerDriver::StartReader()
{
    // Called only while no reader runs; assigning to a joinable std::thread would call
    // std::terminate.
    FReader = std::thread([this] { ReadEvents(); });
}

void TAlsaSequencerDriver::StopReader()
{
    if (!FReader.joinable()) return;
    // The counter write wakes the reader through descriptor 0; reading it back after the join
    // resets it, so the next reader does not return at once.
    eventfd_write(FWakeUp, 1);
    FReader.join();
    eventfd_t ignored = 0;
    eventfd_read(FWakeUp, &ignored);
}

void TAlsaSequencerDriver::ReadEvents()
{
    // Descriptor 0 is the eventfd and the sequencer's descriptors follow; the list is built once
    // per reader start.
    const int count = snd_seq_poll_descriptors_count(FSequencer, POLLIN);
    std::vector<pollfd> descriptors(static_cast<std::size_t>(count) + 1);
    descriptors[0] = pollfd{FWakeUp, POLLIN, 0};
    snd_seq_poll_descriptors(FSequencer, descriptors.data() + 1, static_cast<unsigned>(count), POLLIN);
    for (;;) {
        if (poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the eventfd means StopReader wants the thread to end.
        if (descriptors[0].revents != 0) return;
        // A sequencer that went away cannot be read any more.
        for (std::size_t i = 1; i < descriptors.size(); ++i)
            if (descriptors[i].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        // Drains every event waiting in the non-blocking client before polling again; a negative
        // result other than -ENOSPC ends the pass.
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(FSequencer, &event);
            if (result == -ENOSPC) continue;  // the client's queue overran; what was lost is lost
            if (result < 0 || !event) break;
            Dispatch(*event);
        }
    }
}

void TAlsaSequencerDriver::Dispatch(const snd_seq_event_t& event)
{
    // The destination is the local port Open created, which names the subscription and its sink.
    const auto found = FSubscriptions.find(event.dest.port);
    if (found == FSubscriptions.end()) return;
    // Only the subscribed device speaks for itself on its port.
    const TSubscription& subscription = found->second;
    if (event.source.client != subscription.SourceClient || event.source.port != subscription.SourcePort) return;
    // Events that carry no MIDI bytes are dropped, and FBytes is reused for every event.
    if (!FDecoder.Decode(event, FBytes)) return;
    subscription.Sink->ReceiveMidiBytes(FBytes.data(), FBytes.size());
}

}  // namespace

// One driver per process, created on first use; as a static it is destroyed at exit, which joins
// its reader.
IMidiDriver& AlsaSequencerDriver()
{
    static TAlsaSequencerDriver driver;
    return driver;
}
