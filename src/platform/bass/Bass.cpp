#include "platform/bass/Bass.h"

#include "platform/bass/AlsaBackend.h"
#include "platform/bass/BassBackend.h"
#include "platform/bass/SilentDevice.h"

#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int NoDevice = -1;
// Beyond the rates any sound card offers; keeps the frame arithmetic sane.
constexpr std::uint32_t MaxSampleRate = 768'000;
constexpr std::uint32_t SilentDeviceSpeakers = 2;

thread_local int LastError = BASS_OK;
thread_local int CurrentDevice = NoDevice;

struct TDeviceState {
    bool Initialised = false;
    std::uint32_t Rate = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Speakers = 0;
};

// The device table behind the functions. One lock guards it; probing a
// device happens under it, but never blocks, since PCMs open non-blocking.
class TBassEngine {
public:
    static TBassEngine& Instance()
    {
        static TBassEngine engine;
        return engine;
    }

    void Reset(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FSilentDevice = std::make_unique<TSilentDevice>(std::move(silentClock));
        FBackend = std::move(backend);
        FDevices.reset();
        FStates.clear();
    }

    int Description(std::uint32_t device, const char*& description)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const std::vector<TBassDeviceEntry>& devices = Devices();
        if (device == 0) {
            description = "No sound";
            return BASS_OK;
        }
        if (device > devices.size()) return BASS_ERROR_DEVICE;
        description = devices[device - 1].Name.c_str();
        return BASS_OK;
    }

    int Init(int device, std::uint32_t rate, std::uint32_t flags)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!Exists(device)) return BASS_ERROR_DEVICE;
        TDeviceState& state = FStates[static_cast<size_t>(device)];
        if (state.Initialised) return BASS_ERROR_ALREADY;
        if (rate == 0 || rate > MaxSampleRate) return BASS_ERROR_ILLPARAM;
        if (device == 0) {
            FSilentDevice->Start(rate);
            state.Speakers = SilentDeviceSpeakers;
        } else {
            const TBassProbeResult probe = FBackend->ProbeDevice((*FDevices)[static_cast<size_t>(device) - 1]);
            if (probe.Error != BASS_OK) return probe.Error;
            state.Speakers = static_cast<std::uint32_t>(probe.Speakers);
        }
        state.Initialised = true;
        state.Rate = rate;
        state.Flags = flags;
        CurrentDevice = device;
        return BASS_OK;
    }

    int SetDevice(std::uint32_t device)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (device > static_cast<std::uint32_t>(INT32_MAX) || !Exists(static_cast<int>(device)))
            return BASS_ERROR_DEVICE;
        if (!FStates[device].Initialised) return BASS_ERROR_INIT;
        CurrentDevice = static_cast<int>(device);
        return BASS_OK;
    }

    int CheckCurrent()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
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

private:
    TBassEngine() : FSilentDevice(std::make_unique<TSilentDevice>(std::make_unique<TSteadySilentClock>())) {}

    // The backend comes to life at the first call that needs devices, so
    // that nothing touches the sound system during start-up.
    const std::vector<TBassDeviceEntry>& Devices()
    {
        if (!FDevices) {
            if (!FBackend) FBackend = std::make_unique<TAlsaBackend>();
            FDevices = FBackend->EnumerateDevices();
            FStates.assign(FDevices->size() + 1, TDeviceState{});
        }
        return *FDevices;
    }

    bool Exists(int device)
    {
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

    std::mutex FMutex;
    std::unique_ptr<TSilentDevice> FSilentDevice;
    std::unique_ptr<IBassBackend> FBackend;
    std::optional<std::vector<TBassDeviceEntry>> FDevices;
    std::vector<TDeviceState> FStates;  // by device number, 0 the silent device
};

bool Report(int error)
{
    LastError = error;
    return error == BASS_OK;
}

}  // namespace

const char* BASS_GetDeviceDescription(std::uint32_t device)
{
    const char* description = nullptr;
    return Report(TBassEngine::Instance().Description(device, description)) ? description : nullptr;
}

bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* /*window*/, const void* /*clsid*/)
{
    return Report(TBassEngine::Instance().Init(device, freq, flags));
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

void BassSetBackendForTesting(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock)
{
    TBassEngine::Instance().Reset(std::move(backend), std::move(silentClock));
    CurrentDevice = NoDevice;
}
