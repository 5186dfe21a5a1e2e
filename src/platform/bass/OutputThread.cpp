/*
 * Drives one output device on a real-time thread: it waits for room, mixes a block, writes it and
 * tells the mixer what is heard so that syncs fire. Rewind requests take back what the device has
 * not played. A failed write drops the output, which the loop then tries to open again until it is
 * back. FOutputLock guards FOutput against WakeOutput called from other threads.
 */
#include "platform/bass/OutputThread.h"

#include "platform/bass/Bass.h"
#include "platform/bass/EngineThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// How often a lost output is looked for again.
constexpr std::chrono::milliseconds ReopenInterval{250};

}  // namespace

TOutputThread::TOutputThread(IBassBackend& backend, TBassDeviceEntry device, std::shared_ptr<TDeviceMixer> mixer,
                             std::unique_ptr<IBassOutput> output)
    : FBackend(backend), FDevice(std::move(device)), FMixer(std::move(mixer)), FOutput(std::move(output))
{
    // The waker reaches into this object; the destructor clears it only after the thread has
    // ended.
    FMixer->SetWaker([this] { WakeOutput(); });
    FMixer->SetBlockFrames(FOutput->BlockFrames());
    FThread = std::thread(&TOutputThread::Run, this);
}

TOutputThread::~TOutputThread()
{
    // FQuit is set before both waits are broken: NotifyActivity ends WaitForActivity, WakeOutput a
    // wait for room.
    FQuit = true;
    FMixer->NotifyActivity();
    WakeOutput();
    FThread.join();
    FMixer->SetWaker(nullptr);
}

void TOutputThread::WakeOutput()
{
    const std::lock_guard<std::mutex> lock(FOutputLock);
    if (FOutput) FOutput->Wake();
}

void TOutputThread::Run()
{
    SetUpEngineThread("brondalo-output", true);
    bool idle = true;
    while (!FQuit) {
        const std::uint64_t seen = FMixer->ActivityCount();
        if (!FOutput) {
            // Without an output, tries again after ReopenInterval, or sooner when activity is
            // notified.
            if (!Reopen()) FMixer->WaitForActivity(seen, ReopenInterval);
            continue;
        }
        const bool rewind = FMixer->TakeRewindRequest();
        const bool changed = FMixer->TakeChangeRequest();
        // An idle device holds nothing to take back. A change asks for a rewind only from an
        // output that takes back for changes.
        if (!idle && (rewind || (changed && FOutput->TakesBackForChanges()))) Rewind(*FOutput);
        // Silence goes on until everything audible and every sync is heard.
        if (!FMixer->Active() && FMixer->Heard() >= FAudibleUntil && !FMixer->SyncsPending()) {
            if (!idle) {
                FOutput->Stop();
                // Once stopped, everything written counts as heard.
                FMixer->Hear(FMixer->Written());
                idle = true;
            }
            if (!FQuit) FMixer->WaitForActivity(seen);
            continue;
        }
        idle = false;
        // Written minus the frames the device still holds is the frame being heard now.
        if (FMixer->SyncsPending()) FMixer->Hear(FMixer->Written() - FOutput->Delay());
        // The wait also ends at the next sync's time, so the sync fires on time with no room free.
        // A false result goes round the loop again.
        if (!FOutput->WaitForRoom(FOutput->BlockFrames(), NextSyncTime())) continue;
        if (!PlayBlock(*FOutput)) idle = true;
    }
}

std::chrono::steady_clock::time_point TOutputThread::NextSyncTime() const
{
    const std::int64_t due = FMixer->NextDue();
    if (due < 0) return std::chrono::steady_clock::time_point::max();
    const std::int64_t frames = std::max<std::int64_t>(0, due - FMixer->Heard());
    return std::chrono::steady_clock::now() + std::chrono::microseconds(frames * 1'000'000 / FMixer->Rate());
}

bool TOutputThread::PlayBlock(IBassOutput& output)
{
    FMixer->SetBlockFrames(output.BlockFrames());
    const int period = output.PeriodFrames();
    const int block = output.BlockFrames();
    FBlock.resize(static_cast<size_t>(block) * FMixer->Channels());
    // In one piece while the device has enough left to play meanwhile: each
    // mixing pass costs every stream its turn. A device nearly empty (after
    // a take-back, or starting) gets its first period at once.
    const int head = output.Delay() < 2 * std::int64_t(period) ? std::min(period, block) : block;
    for (const int count : {head, block - head}) {
        if (count == 0) continue;
        const std::int64_t start = FMixer->Written();
        // Marks the end of the last frames mixed while a stream was active, so the loop keeps
        // running until those are heard.
        if (FMixer->Active()) FAudibleUntil = start + count;
        FMixer->Mix(FBlock.data(), count);
        const int error = output.Write(FBlock.data(), count);
        if (error != BASS_OK) {
            Lose(error);
            return false;
        }
    }
    FMixer->Hear(FMixer->Written() - output.Delay());
    return true;
}

void TOutputThread::Rewind(IBassOutput& output)
{
    const std::int64_t taken = output.Rewind(output.Delay());
    if (taken <= 0) return;
    FMixer->Rewind(FMixer->Written() - taken);
    // With 10000 written and 1500 taken, mixing restarts at 8500 and the audible end is capped
    // there.
    FAudibleUntil = std::min(FAudibleUntil, FMixer->Written());
    FMixer->Hear(FMixer->Written() - output.Delay());
}

void TOutputThread::Lose(int error)
{
    {
        const std::lock_guard<std::mutex> lock(FOutputLock);
        FOutput.reset();
    }
    FMixer->Lose();
    // The mixer has gone back to its last heard frame, so nothing mixed before counts as still to
    // be heard.
    FAudibleUntil = 0;
    std::fprintf(stderr, "Audio output \"%s\" lost (error %d); it is opened again once it is back.\n",
                 FDevice.Name.c_str(), error);
}

bool TOutputThread::Reopen()
{
    int error = BASS_OK;
    std::unique_ptr<IBassOutput> output = FBackend.OpenOutput(FDevice, FMixer->Rate(), FMixer->Channels(), error);
    if (!output) return false;
    {
        const std::lock_guard<std::mutex> lock(FOutputLock);
        FOutput = std::move(output);
    }
    FMixer->Regain();
    std::fprintf(stderr, "Audio output \"%s\" is back.\n", FDevice.Name.c_str());
    return true;
}
