/*
 * Carries the BASS-style entry points on one process-wide TBassEngine. Each public function calls
 * an engine method, and Report stores the returned code as the calling thread's last error and
 * turns it into true or false. The engine keeps the device list, which it takes lazily from the
 * backend (ALSA unless a test installs another). It also keeps a TDeviceState for each device
 * number, with 0 the silent device, and the stream table keyed by handle, all under one mutex.
 * Creating a stream takes three steps: the stream is planned on the thread's initialised current
 * device under the lock, its decoder is opened outside the lock, and it is added under the lock
 * again once the device is checked to still be initialised. Teardown moves every part out under
 * the lock and releases it after the lock is gone.
 */
#include "platform/bass/Bass.h"

#include "platform/bass/AlsaBackend.h"
#include "platform/bass/BassBackend.h"
#include "platform/bass/BassStream.h"
#include "platform/bass/DecoderLibrary.h"
#include "platform/bass/DeviceMixer.h"
#include "platform/bass/OutputThread.h"
#include "platform/bass/SilentDevice.h"
#include "platform/bass/SilentOutput.h"

#include <QString>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// The thread's current device before any BASS_Init or BASS_SetDevice and after the testing reset;
// CurrentState reads it as none.
constexpr int NoDevice = -1;
// Beyond the rates any sound card offers; keeps the frame arithmetic sane.
constexpr std::uint32_t MaxSampleRate = 768'000;
// The silent device always mixes stereo, and Info reports 2 speakers for it.
constexpr int SilentDeviceSpeakers = 2;
// The rate of a device asked for at its own rate that has none.
constexpr std::uint32_t SilentDeviceRate = 44100;
// The speaker pair sits above bit 24, where BASS_SPEAKER_PAIR puts it; PlanStream refuses any flag
// bit below it.
constexpr std::uint32_t SpeakerShift = 24;
// Pair 5 needs 10 output channels, the most SpeakersFromCapabilities reports.
constexpr std::uint32_t MaxSpeakerPair = 5;
// Only a frequency below 0 is accepted, leaving the stream's rate as it is; nothing resamples.
constexpr int LeaveFrequencyBelow = 0;
// The only panning value accepted, meaning panning is left alone.
constexpr int LeavePanning = -101;
// Longer spans than these are taken as negative numbers passed in.
constexpr std::uint32_t MaxMilliseconds = std::numeric_limits<std::int32_t>::max();
// At 768000 Hz, 1e9 seconds is 7.68e14 frames, far inside the uint64 byte count.
constexpr double MaxSeconds = 1e9;
// Byte positions count frames of this size, whatever channel count the device mixes in.
constexpr std::int64_t BytesPerFrame = IStreamDecoder::BytesPerFrame;

// Per thread, so one thread's call never overwrites the code another thread is about to read.
thread_local int LastError = BASS_OK;
// Per thread as well; it indexes FStates, so it is checked against the table's size before use,
// because a reset can empty the table.
thread_local int CurrentDevice = NoDevice;

// One slot for each device number. The slot exists once the device list has been taken, and it
// stays uninitialised until Init succeeds on it.
struct TDeviceState {
    bool Initialised = false;
    // The mixer's rate, which for a card may be the probed rate when 0 was asked.
    std::uint32_t Rate = 0;
    // Kept only to be reported by Info.
    std::uint32_t Flags = 0;
    // The probed count, or 2 for the silent device; output opens with at least 2 channels even
    // when it is lower.
    std::uint32_t Speakers = 0;
    // Created at the initialisation: device 0's clock and a card's output
    // run from then on.
    std::shared_ptr<TDeviceMixer> Mixer;
    // Set only for cards; device 0 is driven by FSilentOutput instead.
    std::unique_ptr<TOutputThread> Output;
};

// What the engine holds; taken apart outside the lock, since freeing
// streams waits for their syncs, which may call the engine.
struct TEngineParts {
    std::vector<std::shared_ptr<TBassStream>> Streams;
    std::unique_ptr<TSilentDevice> SilentDevice;
    std::unique_ptr<TSilentOutput> SilentOutput;
    std::vector<TDeviceState> States;
    std::unique_ptr<IBassBackend> Backend;

    // The order matters. Streams are freed first. The mixers' listeners are cleared next, so
    // nothing wakes the silent device once it is gone. Each output thread is destroyed before the
    // backend it holds a reference to.
    void Release()
    {
        for (const std::shared_ptr<TBassStream>& stream : Streams) stream->Free();
        Streams.clear();
        for (TDeviceState& state : States)
            if (state.Mixer) state.Mixer->SetActivityListener(nullptr);
        SilentDevice.reset();  // no clock report runs after this
        SilentOutput.reset();
        for (TDeviceState& state : States) state.Output.reset();
        States.clear();
        Backend.reset();
    }
};

// PlanStream's result, passed unchanged to AddStream; Device and Rate hold values only when Error
// is BASS_OK.
struct TStreamPlan {
    int Error = BASS_OK;
    int Device = NoDevice;
    std::uint32_t Rate = 0;
    // 1 to 5; no pair in the flags means 1.
    int SpeakerPair = 1;
};

// The device table and the streams behind the functions. One lock guards
// them; probing a device happens under it, but never blocks, since PCMs
// open non-blocking. Streams are opened outside it, since measuring a file
// takes a while.
class TBassEngine {
public:
    // A function-local static, built on first use and destroyed at program exit, which releases
    // every part.
    static TBassEngine& Instance()
    {
        static TBassEngine engine;
        return engine;
    }

    // The lock is held only inside TakeParts; Release runs after it is dropped.
    ~TBassEngine() { TakeParts().Release(); }

    // Everything is torn down before the lock is taken. The device list is then forgotten, so the
    // next call enumerates through the new backend.
    void Reset(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock)
    {
        TEngineParts old = TakeParts();
        old.Release();
        const std::lock_guard<std::mutex> lock(FMutex);
        FSilentDevice = std::make_unique<TSilentDevice>(std::move(silentClock));
        FBackend = std::move(backend);
        FDevices.reset();
        FStates.clear();
        FCapture = nullptr;
    }

    // Stored so that a silent output created later by Init gets it too; an existing one gets it at
    // once.
    void SetSilentCapture(TBassCapture capture)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FCapture = std::move(capture);
        if (FSilentOutput) FSilentOutput->SetCapture(FCapture);
    }

    // Devices() runs first even for device 0, so this call takes the list. The returned pointer
    // points into FDevices and stays valid until a reset.
    int Description(std::uint32_t device, const char*& description)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const std::vector<TBassDeviceEntry>& devices = Devices();
        if (device == 0) {
            description = "No sound";
            return BASS_OK;
        }
        // Device n is entry n-1: with 3 entries, 1 to 3 exist and 4 is refused.
        if (device > devices.size()) return BASS_ERROR_DEVICE;
        description = devices[device - 1].Name.c_str();
        return BASS_OK;
    }

    // Device 0 starts the silent clock feeding FSilentOutput, and every other device goes through
    // StartCard. Any failure leaves the slot uninitialised, so Init can be tried again.
    int Init(int device, std::uint32_t rate, std::uint32_t flags)
    {
        // Checked first: -1 never means some default device here.
        if (device < 0 || rate > MaxSampleRate) return BASS_ERROR_ILLPARAM;
        const std::lock_guard<std::mutex> lock(FMutex);
        // Exists takes the device list, which also sizes FStates, so the slot index below is in
        // range.
        if (!Exists(device)) return BASS_ERROR_DEVICE;
        TDeviceState& state = FStates[static_cast<size_t>(device)];
        if (state.Initialised) return BASS_ERROR_ALREADY;
        if (device == 0) {
            // A rate of 0 asks for the device's own rate; the silent device has none, so 44100 Hz
            // is used.
            if (rate == 0) rate = SilentDeviceRate;
            state.Speakers = SilentDeviceSpeakers;
            state.Mixer = std::make_shared<TDeviceMixer>(rate, SilentDeviceSpeakers);
            FSilentOutput = std::make_unique<TSilentOutput>(state.Mixer);
            FSilentOutput->SetCapture(FCapture);
            TSilentOutput* output = FSilentOutput.get();
            // The silent device pulls frames through the output at its clock's pace. The captured
            // pointer stays valid because Release resets the silent device before the silent
            // output.
            FSilentDevice->Start(rate, [output](std::int64_t frames) { return output->Consume(frames); });
            TSilentDevice* silentDevice = FSilentDevice.get();
            // The mixer wakes the silent device when it has activity; Release clears this listener
            // before the silent device goes.
            state.Mixer->SetActivityListener([silentDevice] { silentDevice->Wake(); });
        } else {
            const int error = StartCard(device, rate, state);
            if (error != BASS_OK) return error;
        }
        state.Initialised = true;
        // Read back from the mixer because StartCard chose a card's rate on its own copy, so rate
        // here may still be 0.
        state.Rate = state.Mixer->Rate();
        state.Flags = flags;
        // A successful initialisation also makes the device current for the calling thread.
        CurrentDevice = device;
        return BASS_OK;
    }

    // Probes a card and opens its output, which stays open from here on.
    int StartCard(int device, std::uint32_t rate, TDeviceState& state)
    {
        // FDevices is set here, because Exists took the list.
        const TBassDeviceEntry& entry = (*FDevices)[static_cast<size_t>(device) - 1];
        const TBassProbeResult probe = FBackend->ProbeDevice(entry);
        if (probe.Error != BASS_OK) return probe.Error;
        // Asked for 0 and probed at 48000, the card opens at 48000; asked for 0 with no probed
        // rate, it opens at 44100.
        if (rate == 0) rate = probe.Rate != 0 ? probe.Rate : SilentDeviceRate;
        state.Speakers = static_cast<std::uint32_t>(probe.Speakers);
        int error = BASS_OK;
        // A device probed with fewer than 2 speakers, or with 0, is still opened in stereo.
        std::unique_ptr<IBassOutput> output = FBackend->OpenOutput(entry, rate, OutputChannels(state), error);
        // A backend that fails without giving a code counts as a driver failure.
        if (!output) return error != BASS_OK ? error : BASS_ERROR_DRIVER;
        // Made only after the output has opened, with the same channel count, so a failed open
        // leaves no mixer behind.
        state.Mixer = std::make_shared<TDeviceMixer>(rate, OutputChannels(state));
        // From here the output thread feeds the card until Release resets it.
        state.Output = std::make_unique<TOutputThread>(*FBackend, entry, state.Mixer, std::move(output));
        return BASS_OK;
    }

    int Health(std::uint32_t device, BASS_DEVICEHEALTH& health)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // Numbers above INT32_MAX are refused before the cast, so they never turn into negative
        // ints.
        if (device > static_cast<std::uint32_t>(INT32_MAX) || !Exists(static_cast<int>(device)))
            return BASS_ERROR_DEVICE;
        const TDeviceState& state = FStates[device];
        if (!state.Initialised) return BASS_ERROR_INIT;
        // Reads the mixer's counters; the silent device answers as well as a card.
        health.running = state.Mixer->OutputRunning();
        health.losses = state.Mixer->Losses();
        health.returns = state.Mixer->Returns();
        return BASS_OK;
    }

    int SetDevice(std::uint32_t device)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (device > static_cast<std::uint32_t>(INT32_MAX) || !Exists(static_cast<int>(device)))
            return BASS_ERROR_DEVICE;
        // Only an initialised device can become current; on refusal the thread keeps its current
        // device.
        if (!FStates[device].Initialised) return BASS_ERROR_INIT;
        CurrentDevice = static_cast<int>(device);
        return BASS_OK;
    }

    int CheckCurrent()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // Backs BASS_Start: it succeeds exactly when the thread's current device is initialised.
        return CurrentState() ? BASS_OK : BASS_ERROR_INIT;
    }

    int Info(BASS_INFO& info)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const TDeviceState* state = CurrentState();
        if (!state) return BASS_ERROR_INIT;
        info.initflags = state->Flags;
        info.speakers = state->Speakers;
        info.freq = state->Rate;
        return BASS_OK;
    }

    // Where a new stream of the calling thread goes, from its flags.
    TStreamPlan PlanStream(std::uint32_t flags)
    {
        TStreamPlan plan;
        // BASS_SPEAKER_PAIR(3) is 3 << 24, which gives pair 3; a set bit in the lower 24 bits is
        // an unknown flag.
        const std::uint32_t pair = flags >> SpeakerShift;
        if ((flags & ((1u << SpeakerShift) - 1)) != 0 || pair > MaxSpeakerPair) {
            plan.Error = BASS_ERROR_ILLPARAM;
            return plan;
        }
        plan.SpeakerPair = pair == 0 ? 1 : static_cast<int>(pair);
        // The flag checks need no lock; only the device state does.
        const std::lock_guard<std::mutex> lock(FMutex);
        const TDeviceState* state = CurrentState();
        if (!state) {
            plan.Error = BASS_ERROR_INIT;
            return plan;
        }
        // On a stereo device, pair 2 needs 4 channels and is refused; pair 1 always fits, because
        // output has at least 2 channels.
        if (2 * plan.SpeakerPair > OutputChannels(*state)) {
            plan.Error = BASS_ERROR_SPEAKER;
            return plan;
        }
        plan.Device = CurrentDevice;
        // The plan fixes the rate, so the decoder opened outside the lock decodes at the rate of
        // the mixer it will join.
        plan.Rate = state->Rate;
        return plan;
    }

    HSTREAM AddStream(const TStreamPlan& plan, std::unique_ptr<IStreamDecoder> decoder, bool network, int& error)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // The engine may have been reset while the stream was opened.
        if (static_cast<size_t>(plan.Device) >= FStates.size() || !FStates[static_cast<size_t>(plan.Device)].Initialised) {
            error = BASS_ERROR_INIT;
            return 0;
        }
        TDeviceMixer& mixer = MixerOf(plan.Device);
        // Handles count up from the last one, skipping 0 (no stream) and any handle still in use
        // after a wrap-around.
        HSTREAM handle = ++FLastHandle;
        while (handle == 0 || FStreams.count(handle)) handle = ++FLastHandle;
        auto stream = std::make_shared<TBassStream>(handle, std::move(decoder), network, plan.SpeakerPair, mixer);
        // The stream joins its mixer and the handle table in the same locked step, so Take finds
        // it in both.
        mixer.Add(stream);
        FStreams.emplace(handle, std::move(stream));
        error = BASS_OK;
        return handle;
    }

    // Returns a shared pointer, so the mixer outlives a reset that runs while the caller uses it;
    // null past the table.
    std::shared_ptr<TDeviceMixer> Mixer(std::uint32_t device)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return device < FStates.size() ? FStates[device].Mixer : nullptr;
    }

    // The shared pointer keeps the stream alive through an operation even if BASS_StreamFree takes
    // it from the table meanwhile.
    std::shared_ptr<TBassStream> Find(std::uint32_t handle)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto found = FStreams.find(handle);
        return found == FStreams.end() ? nullptr : found->second;
    }

    // Under the lock, no later Find sees the stream and no mixer keeps it; the caller frees it
    // after the lock is dropped.
    std::shared_ptr<TBassStream> Take(std::uint32_t handle)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto found = FStreams.find(handle);
        if (found == FStreams.end()) return nullptr;
        std::shared_ptr<TBassStream> stream = std::move(found->second);
        FStreams.erase(found);
        for (TDeviceState& state : FStates)
            if (state.Mixer) state.Mixer->Remove(stream.get());
        return stream;
    }

private:
    // Starts with a silent device on the steady clock and no backend; Devices creates the backend
    // lazily.
    TBassEngine() : FSilentDevice(std::make_unique<TSilentDevice>(std::make_unique<TSteadySilentClock>())) {}

    // Leaves the engine empty and without a device list, so the next call that needs devices
    // enumerates afresh; FCapture stays.
    TEngineParts TakeParts()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        TEngineParts parts;
        for (auto& [handle, stream] : FStreams) parts.Streams.push_back(std::move(stream));
        FStreams.clear();
        parts.SilentDevice = std::move(FSilentDevice);
        parts.SilentOutput = std::move(FSilentOutput);
        parts.States = std::move(FStates);
        parts.Backend = std::move(FBackend);
        // A moved-from vector is in no defined state, so it is cleared explicitly.
        FStates.clear();
        FDevices.reset();
        return parts;
    }

    // The backend comes to life at the first call that needs devices, so
    // that nothing touches the sound system during start-up.
    const std::vector<TBassDeviceEntry>& Devices()
    {
        if (!FDevices) {
            // Created only when absent, so a testing backend installed by Reset is kept.
            if (!FBackend) FBackend = std::make_unique<TAlsaBackend>();
            FDevices = FBackend->EnumerateDevices();
            FStates.clear();
            // One slot for each entry plus slot 0 for the silent device.
            FStates.resize(FDevices->size() + 1);
        }
        return *FDevices;
    }

    bool Exists(int device)
    {
        // With 3 entries, devices 0 to 3 exist.
        return device >= 0 && static_cast<size_t>(device) <= Devices().size();
    }

    // The calling thread's current device, when it is initialised. A
    // current device exists only after the device list was taken.
    const TDeviceState* CurrentState() const
    {
        if (CurrentDevice == NoDevice || static_cast<size_t>(CurrentDevice) >= FStates.size()) return nullptr;
        const TDeviceState& state = FStates[static_cast<size_t>(CurrentDevice)];
        return state.Initialised ? &state : nullptr;
    }

    static int OutputChannels(const TDeviceState& state)
    {
        // At least stereo, for the opened output and the mixer alike.
        return std::max(2, static_cast<int>(state.Speakers));
    }

    TDeviceMixer& MixerOf(int device)
    {
        // Only for an initialised device, whose mixer is set.
        return *FStates[static_cast<size_t>(device)].Mixer;
    }

    std::mutex FMutex;
    std::unique_ptr<TSilentDevice> FSilentDevice;
    std::unique_ptr<TSilentOutput> FSilentOutput;
    // Survives TakeParts; only Reset clears it.
    TBassCapture FCapture;
    std::unique_ptr<IBassBackend> FBackend;
    // Empty until first enumerated and after a reset; Description hands out pointers into its
    // names.
    std::optional<std::vector<TBassDeviceEntry>> FDevices;
    std::vector<TDeviceState> FStates;  // by device number, 0 the silent device
    std::unordered_map<HSTREAM, std::shared_ptr<TBassStream>> FStreams;
    // Not reset by Reset, so handles keep counting across resets.
    HSTREAM FLastHandle = 0;
};

bool Report(int error)
{
    // Every public function ends here, so each call overwrites the thread's last error, success
    // included.
    LastError = error;
    return error == BASS_OK;
}

// The plan, the decoder and the open each report their code, and any failure stops the chain with
// handle 0. The open runs without the engine lock, so other calls go on while a file is measured.
HSTREAM CreateStream(std::uint32_t flags, bool network, const std::function<TDecodeError(IStreamDecoder&)>& open)
{
    TBassEngine& engine = TBassEngine::Instance();
    const TStreamPlan plan = engine.PlanStream(flags);
    if (!Report(plan.Error)) return 0;
    int error = BASS_OK;
    // Made at the device's rate, so its frames match the mixer's.
    std::unique_ptr<IStreamDecoder> decoder = NewStreamDecoder(static_cast<int>(plan.Rate), error);
    if (!Report(error)) return 0;
    // The decoder's codes are the engine's.
    if (!Report(open(*decoder))) return 0;
    // AddStream can still refuse if a reset came in between; the decoder is then dropped.
    const HSTREAM handle = engine.AddStream(plan, std::move(decoder), network, error);
    Report(error);
    return handle;
}

HSTREAM CreateFileStream(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                         std::uint32_t flags)
{
    // Only a plain path is taken; memory streams and file sections are refused before any engine
    // call.
    if (mem || !file || offset != 0 || length != 0) {
        Report(BASS_ERROR_ILLPARAM);
        return 0;
    }
    const QString path = QString::fromUtf8(static_cast<const char*>(file));
    // The path is captured by reference, because CreateStream runs the lambda before returning.
    return CreateStream(flags, false, [&path](IStreamDecoder& decoder) { return decoder.OpenFile(path); });
}

// Runs an operation on a stream, reporting its code; a missing stream is
// BASS_ERROR_HANDLE.
bool OnStream(std::uint32_t handle, const std::function<int(TBassStream&)>& operation)
{
    const std::shared_ptr<TBassStream> stream = TBassEngine::Instance().Find(handle);
    return Report(stream ? operation(*stream) : BASS_ERROR_HANDLE);
}

std::int64_t FramesIn(std::uint32_t milliseconds, std::uint32_t rate)
{
    // Widened to 64 bits before multiplying, so 4294967295 ms at 768000 Hz (about 3.3e15) does not
    // overflow; rounds down, so 250 ms at 44100 Hz is 11025 frames.
    return std::int64_t(milliseconds) * rate / 1000;
}

}  // namespace

const char* BASS_GetDeviceDescription(std::uint32_t device)
{
    const char* description = nullptr;
    // The description is returned only on success; otherwise nullptr, with the code stored.
    return Report(TBassEngine::Instance().Description(device, description)) ? description : nullptr;
}

bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* /*window*/, const void* /*clsid*/)
{
    return Report(TBassEngine::Instance().Init(device, freq, flags));
}

bool BASS_GetDeviceHealth(std::uint32_t device, BASS_DEVICEHEALTH* health)
{
    if (!health) return Report(BASS_ERROR_ILLPARAM);
    return Report(TBassEngine::Instance().Health(device, *health));
}

bool BASS_SetDevice(std::uint32_t device)
{
    return Report(TBassEngine::Instance().SetDevice(device));
}

bool BASS_Start()
{
    return Report(TBassEngine::Instance().CheckCurrent());
}

bool BASS_GetInfo(BASS_INFO* info)
{
    if (!info) return Report(BASS_ERROR_ILLPARAM);
    return Report(TBassEngine::Instance().Info(*info));
}

int BASS_ErrorGetCode()
{
    return LastError;
}

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                              std::uint32_t flags)
{
    return CreateFileStream(mem, file, offset, length, flags);
}

HSTREAM BASS_WMA_StreamCreateFile(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                                  std::uint32_t flags)
{
    return CreateFileStream(mem, file, offset, length, flags);
}

HSTREAM BASS_StreamCreateURL(const char* url, std::uint32_t offset, std::uint32_t flags, DOWNLOADPROC* proc,
                             void* /*user*/)
{
    if (!url || offset != 0 || proc) {
        Report(BASS_ERROR_ILLPARAM);
        return 0;
    }
    const QString location = QString::fromUtf8(url);
    return CreateStream(flags, true, [&location](IStreamDecoder& decoder) { return decoder.OpenUrl(location); });
}

bool BASS_StreamFree(HSTREAM handle)
{
    const std::shared_ptr<TBassStream> stream = TBassEngine::Instance().Take(handle);
    if (!stream) return Report(BASS_ERROR_HANDLE);
    stream->Free();
    return Report(BASS_OK);
}

bool BASS_ChannelPlay(std::uint32_t handle, bool restart)
{
    return OnStream(handle, [restart](TBassStream& stream) { return stream.Play(restart); });
}

bool BASS_ChannelStop(std::uint32_t handle)
{
    return OnStream(handle, [](TBassStream& stream) { return stream.Stop(); });
}

bool BASS_ChannelPreBuf(std::uint32_t handle, std::uint32_t length)
{
    return OnStream(handle,
                    [length](TBassStream& stream) { return stream.PreBuffer(FramesIn(length, stream.Rate())); });
}

std::uint64_t BASS_ChannelGetLength(std::uint32_t handle)
{
    std::uint64_t length = BASS_POSITION_ERROR;
    OnStream(handle, [&length](TBassStream& stream) {
        if (!stream.HasLength()) return int(BASS_ERROR_NOTAVAIL);
        // Frames times bytes per frame: at 4 bytes a frame, 44100 frames are 176400 bytes.
        length = static_cast<std::uint64_t>(stream.Length() * BytesPerFrame);
        return int(BASS_OK);
    });
    return length;
}

std::uint64_t BASS_ChannelGetPosition(std::uint32_t handle)
{
    std::uint64_t position = BASS_POSITION_ERROR;
    OnStream(handle, [&position](TBassStream& stream) {
        position = static_cast<std::uint64_t>(stream.Position() * BytesPerFrame);
        return int(BASS_OK);
    });
    return position;
}

bool BASS_ChannelSetPosition(std::uint32_t handle, std::uint64_t position)
{
    return OnStream(handle, [position](TBassStream& stream) {
        // Rounds down to a whole frame: at 4 bytes a frame, byte 10 is frame 2.
        const std::uint64_t frame = position / BytesPerFrame;
        if (frame > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return int(BASS_ERROR_POSITION);
        return stream.SetPosition(static_cast<std::int64_t>(frame));
    });
}

double BASS_ChannelBytes2Seconds(std::uint32_t handle, std::uint64_t position)
{
    double seconds = -1.0;
    OnStream(handle, [&](TBassStream& stream) {
        // The error value of the other conversions is refused rather than turned into a huge time.
        if (position == BASS_POSITION_ERROR) return int(BASS_ERROR_ILLPARAM);
        // At 4 bytes a frame and 44100 Hz, 176400 bytes are 1 second.
        seconds = static_cast<double>(position) / (double(BytesPerFrame) * stream.Rate());
        return int(BASS_OK);
    });
    return seconds;
}

std::uint64_t BASS_ChannelSeconds2Bytes(std::uint32_t handle, double seconds)
{
    std::uint64_t bytes = BASS_POSITION_ERROR;
    OnStream(handle, [&](TBassStream& stream) {
        // Written as a negated range test, so NaN is refused too, since every comparison with it
        // is false.
        if (!(seconds >= 0.0 && seconds <= MaxSeconds)) return int(BASS_ERROR_ILLPARAM);
        // A hair added, so that a time meant as a whole frame is one.
        const double frames = std::floor(seconds * stream.Rate() + 1e-6);
        // 0.5 s at 44100 Hz is 22050 frames, which is 88200 bytes at 4 bytes a frame.
        bytes = static_cast<std::uint64_t>(frames) * BytesPerFrame;
        return int(BASS_OK);
    });
    return bytes;
}

bool BASS_ChannelSetAttributes(std::uint32_t handle, int freq, int volume, int pan)
{
    return OnStream(handle, [=](TBassStream& stream) {
        // Only the volume can change; freq and pan must carry their leave-alone values.
        if (freq >= LeaveFrequencyBelow || pan != LeavePanning || volume < -1 || volume > 100)
            return int(BASS_ERROR_ILLPARAM);
        // A volume of -1 succeeds without touching the stream.
        return volume == -1 ? int(BASS_OK) : stream.SetVolume(volume);
    });
}

bool BASS_ChannelGetAttributes(std::uint32_t handle, std::uint32_t* freq, std::uint32_t* volume, int* pan)
{
    // These zeros stay when the stream is missing, so every output given is 0 after a refused
    // call.
    std::uint32_t rate = 0;
    std::uint32_t level = 0;
    const bool done = OnStream(handle, [&](TBassStream& stream) {
        rate = stream.Rate();
        level = static_cast<std::uint32_t>(stream.Volume());
        return int(BASS_OK);
    });
    if (freq) *freq = rate;
    if (volume) *volume = level;
    if (pan) *pan = 0;
    return done;
}

bool BASS_ChannelSlideAttributes(std::uint32_t handle, int freq, int volume, int pan, std::uint32_t time)
{
    return OnStream(handle, [=](TBassStream& stream) {
        // Unlike BASS_ChannelSetAttributes, -1 is no valid volume here.
        if (freq >= LeaveFrequencyBelow || pan != LeavePanning || volume < 0 || volume > 100 || time > MaxMilliseconds)
            return int(BASS_ERROR_ILLPARAM);
        // The slide counts device frames: 1000 ms at 48000 Hz is 48000 frames.
        return stream.Slide(volume, FramesIn(time, stream.Rate()));
    });
}

HSYNC BASS_ChannelSetSync(std::uint32_t handle, std::uint32_t type, std::uint64_t param, SYNCPROC* proc,
                          void* user)
{
    HSYNC sync = 0;
    OnStream(handle, [&](TBassStream& stream) {
        if (type != BASS_SYNC_POS && type != BASS_SYNC_END && type != BASS_SYNC_SLIDE) return int(BASS_ERROR_ILLTYPE);
        if (!proc) return int(BASS_ERROR_ILLPARAM);
        // The error value of a conversion is no position.
        if (type == BASS_SYNC_POS && param == BASS_POSITION_ERROR) return int(BASS_ERROR_ILLPARAM);
        // A position sync takes its byte position rounded down to a frame; the other types ignore
        // param and pass frame 0.
        const std::uint64_t frame = type == BASS_SYNC_POS ? param / BytesPerFrame : 0;
        sync = stream.AddSync(type, static_cast<std::int64_t>(frame), proc, user);
        // A zero sync from the stream is reported as BASS_ERROR_HANDLE.
        return sync ? int(BASS_OK) : int(BASS_ERROR_HANDLE);
    });
    return sync;
}

std::uint64_t BASS_ChannelGetUnderruns(std::uint32_t handle)
{
    std::uint64_t underruns = BASS_POSITION_ERROR;
    OnStream(handle, [&underruns](TBassStream& stream) {
        underruns = stream.Underruns();
        return int(BASS_OK);
    });
    return underruns;
}

bool BASS_ChannelRemoveSync(std::uint32_t handle, HSYNC sync)
{
    return OnStream(handle, [sync](TBassStream& stream) {
        return stream.RemoveSync(sync) ? int(BASS_OK) : int(BASS_ERROR_HANDLE);
    });
}

void BassSetBackendForTesting(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock)
{
    TBassEngine::Instance().Reset(std::move(backend), std::move(silentClock));
    // Only the calling thread's current device is cleared; other threads keep their number, which
    // CurrentState checks against the emptied table.
    CurrentDevice = NoDevice;
}

void BassPreBufferPlayingForTesting(std::uint32_t device, std::int64_t frames)
{
    // Does nothing when the device has no slot or no mixer.
    if (const std::shared_ptr<TDeviceMixer> mixer = TBassEngine::Instance().Mixer(device))
        mixer->PreBufferPlaying(frames);
}

void BassSetSilentCaptureForTesting(TBassCapture capture)
{
    TBassEngine::Instance().SetSilentCapture(std::move(capture));
}
