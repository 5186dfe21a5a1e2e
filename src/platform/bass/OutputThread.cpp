#include "platform/bass/OutputThread.h"

#include "platform/bass/Bass.h"

#include <chrono>
#include <vector>

namespace {

// The block of a device that runs without an output.
constexpr int UnpacedBlockMilliseconds = 20;

}  // namespace

TOutputThread::TOutputThread(IBassBackend& backend, TBassDeviceEntry device, std::shared_ptr<TDeviceMixer> mixer)
    : FBackend(backend), FDevice(std::move(device)), FMixer(std::move(mixer))
{
    FThread = std::thread(&TOutputThread::Run, this);
}

TOutputThread::~TOutputThread()
{
    FQuit = true;
    FMixer->NotifyActivity();
    FThread.join();
}

void TOutputThread::Run()
{
    using TClock = std::chrono::steady_clock;
    const int channels = FMixer->Channels();
    const int clockBlock = static_cast<int>(FMixer->Rate()) * UnpacedBlockMilliseconds / 1000;
    std::unique_ptr<IBassOutput> output;
    bool outputFailed = false;
    TClock::time_point deadline;
    std::vector<float> block;
    while (!FQuit) {
        const std::uint64_t seen = FMixer->ActivityCount();
        if (!FMixer->Active()) {
            if (output) output->Drain();
            output.reset();
            outputFailed = false;
            FMixer->Hear(FMixer->Written());
            if (!FQuit) FMixer->WaitForActivity(seen);
            continue;
        }
        if (!output && !outputFailed) {
            int error = BASS_OK;
            output = FBackend.OpenOutput(FDevice, FMixer->Rate(), channels, error);
            outputFailed = !output;
            deadline = TClock::now();
        }
        const int count = output ? output->PeriodFrames() : clockBlock;
        block.resize(static_cast<size_t>(count) * channels);
        FMixer->Mix(block.data(), count);
        if (output && output->Write(block.data(), count) != BASS_OK) {
            output.reset();
            outputFailed = true;
            deadline = TClock::now();
        }
        if (!output) {
            deadline += std::chrono::microseconds(std::int64_t(count) * 1'000'000 / FMixer->Rate());
            std::this_thread::sleep_until(deadline);
        }
        FMixer->Hear(FMixer->Written() - (output ? output->Delay() : 0));
    }
}
