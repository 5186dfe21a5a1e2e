// An ALSA PCM for tests: a stereo card that plays at one rate and in one
// sample format only, consumes its frames in real time from its buffer,
// and writes the frames it played to a file as they are heard. It lets the
// tests play through ALSA's plug layer onto a card that refuses what the
// engine mixes. Declared as
//   pcm_type.brondalo_paced { lib "/path/to/the/plugin.so" }
//   pcm.NAME { type brondalo_paced rate 48000 format S32_LE file "/path" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
// How often the speaker writes what was heard to the file, so that the
// file tells at any time what was heard by then.
constexpr std::chrono::milliseconds SpeakerInterval{2};
// The timer's states besides a time to expire at.
constexpr std::int64_t NotArmed = 0;
constexpr std::int64_t AtOnce = 1;
// A timer due within this much of the time wanted is left as it is: every
// setting costs a system call, which a card's interrupt does not.
constexpr std::int64_t TimerSlackNanoseconds = 100'000;

struct TPacedPcm {
    snd_pcm_ioplug_t Io{};
    unsigned Rate = 48000;
    snd_pcm_format_t Format = SND_PCM_FORMAT_S16_LE;
    std::FILE* Out = nullptr;
    // Readable while the writer has room for avail_min frames, and set to
    // the time the card will have made that room otherwise: a writer waiting
    // in poll wakes once when it can write, as a card's interrupt wakes it.
    int Timer = -1;
    std::int64_t TimerAt = NotArmed;  // CLOCK_MONOTONIC nanoseconds, or AtOnce
    snd_pcm_uframes_t AvailMin = 0;  // 0 until the software parameters come
    std::vector<unsigned char> Ring;  // the buffer, by frame position modulo its size
    size_t FrameBytes = 0;
    bool Running = false;
    timespec Start{};
    snd_pcm_uframes_t StartConsumed = 0;  // frames consumed when the clock last started
    snd_pcm_uframes_t Consumed = 0;       // frames played since the last prepare
    // The callbacks and the speaker take turns.
    std::mutex Lock;
    std::condition_variable Closing;
    bool Closed = false;
    std::thread Speaker;
};

using TGuard = std::lock_guard<std::mutex>;

TPacedPcm* Of(snd_pcm_ioplug_t* io)
{
    return static_cast<TPacedPcm*>(io->private_data);
}

std::int64_t NanosecondsSince(const timespec& from)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (std::int64_t(now.tv_sec) - from.tv_sec) * 1'000'000'000 + (now.tv_nsec - from.tv_nsec);
}

snd_pcm_uframes_t Room(const TPacedPcm& pcm)
{
    return pcm.Io.buffer_size - (pcm.Io.appl_ptr - pcm.Consumed);
}

snd_pcm_uframes_t AvailMin(const TPacedPcm& pcm)
{
    return pcm.AvailMin > 0 ? pcm.AvailMin : pcm.Io.period_size;
}

std::int64_t Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

// Sets the timer to expire at a time, at once, or never; setting it clears
// an expiry not read yet.
void SetTimer(TPacedPcm& pcm, std::int64_t at)
{
    const bool near = at > AtOnce && pcm.TimerAt > AtOnce && std::abs(at - pcm.TimerAt) < TimerSlackNanoseconds;
    if (at == pcm.TimerAt || near) return;
    pcm.TimerAt = at;
    // A time long past expires at once.
    const itimerspec once{{0, 0}, {time_t(at / NanosecondsPerSecond), long(at % NanosecondsPerSecond)}};
    timerfd_settime(pcm.Timer, TFD_TIMER_ABSTIME, &once, nullptr);
}

// Plays what the clock says is due, up to what was written; a card that ran
// dry waits for the next frames.
void Consume(TPacedPcm& pcm)
{
    // ALSA moves the pointer outside the callbacks, also back for a rewind;
    // the speaker reads it as it stands (ALSA declares it volatile).
    const snd_pcm_uframes_t written = pcm.Io.appl_ptr;
    if (!pcm.Running || pcm.Ring.empty()) return;
    const auto due = pcm.StartConsumed + snd_pcm_uframes_t(NanosecondsSince(pcm.Start) * pcm.Rate / NanosecondsPerSecond);
    const snd_pcm_uframes_t target = std::min(due, written);
    const snd_pcm_uframes_t size = pcm.Io.buffer_size;
    while (pcm.Consumed < target) {
        // The frames up to the ring's end lie together.
        const snd_pcm_uframes_t at = pcm.Consumed % size;
        const snd_pcm_uframes_t count = std::min(target - pcm.Consumed, size - at);
        if (pcm.Out) std::fwrite(&pcm.Ring[at * pcm.FrameBytes], pcm.FrameBytes, count, pcm.Out);
        pcm.Consumed += count;
    }
    if (pcm.Out) std::fflush(pcm.Out);
    if (pcm.Consumed >= written) {
        clock_gettime(CLOCK_MONOTONIC, &pcm.Start);
        pcm.StartConsumed = pcm.Consumed;
    }
}

// Sets the timer for what was written and played. Called wherever ALSA
// asks where the card is, which it does before every wait.
void Arm(TPacedPcm& pcm)
{
    Consume(pcm);
    const snd_pcm_uframes_t room = Room(pcm);
    const snd_pcm_uframes_t wanted = AvailMin(pcm);
    if (room >= wanted) {
        SetTimer(pcm, AtOnce);
    } else if (pcm.Running) {
        const std::int64_t frames = std::int64_t(wanted - room);
        SetTimer(pcm, Now() + (frames * NanosecondsPerSecond + pcm.Rate - 1) / pcm.Rate);
    } else {
        // Nothing moves before the start.
        SetTimer(pcm, NotArmed);
    }
}

// Writes what is heard to the file while no callback does, as a card's
// speaker sounds whether the writer calls or not.
void Speak(TPacedPcm& pcm)
{
    std::unique_lock<std::mutex> lock(pcm.Lock);
    while (!pcm.Closing.wait_for(lock, SpeakerInterval, [&] { return pcm.Closed; })) Consume(pcm);
}

int Start(snd_pcm_ioplug_t* io)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    pcm.Running = true;
    clock_gettime(CLOCK_MONOTONIC, &pcm.Start);
    pcm.StartConsumed = pcm.Consumed;
    Arm(pcm);
    return 0;
}

int Stop(snd_pcm_ioplug_t* io)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    Consume(pcm);
    pcm.Running = false;
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    Arm(pcm);
    return snd_pcm_sframes_t(pcm.Consumed % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    const auto* source = static_cast<const unsigned char*>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
    for (snd_pcm_uframes_t i = 0; i < size; ++i)
        std::memcpy(&pcm.Ring[((io->appl_ptr + i) % io->buffer_size) * pcm.FrameBytes], source + i * pcm.FrameBytes,
                    pcm.FrameBytes);
    if (pcm.Running && pcm.Consumed >= io->appl_ptr) {
        clock_gettime(CLOCK_MONOTONIC, &pcm.Start);
        pcm.StartConsumed = pcm.Consumed;
    }
    return snd_pcm_sframes_t(size);
}

int HwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    pcm.FrameBytes = size_t(snd_pcm_format_physical_width(io->format) / 8) * io->channels;
    pcm.Ring.assign(io->buffer_size * pcm.FrameBytes, 0);
    pcm.AvailMin = 0;
    Arm(pcm);
    return 0;
}

int SwParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    if (snd_pcm_sw_params_get_avail_min(params, &pcm.AvailMin) < 0) pcm.AvailMin = 0;
    Arm(pcm);
    return 0;
}

int Prepare(snd_pcm_ioplug_t* io)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    pcm.Running = false;
    pcm.Consumed = 0;
    pcm.StartConsumed = 0;
    Arm(pcm);
    return 0;
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int count, unsigned short* revents)
{
    TPacedPcm& pcm = *Of(io);
    const TGuard guard(pcm.Lock);
    std::uint64_t ticks = 0;
    if (count > 0 && (fds[0].revents & POLLIN)) {
        [[maybe_unused]] const ssize_t read = ::read(pcm.Timer, &ticks, sizeof ticks);
        pcm.TimerAt = NotArmed;
    }
    Consume(pcm);
    *revents = Room(pcm) >= AvailMin(pcm) ? POLLOUT : 0;
    Arm(pcm);
    return 0;
}

int Close(snd_pcm_ioplug_t* io)
{
    TPacedPcm* pcm = Of(io);
    if (pcm->Speaker.joinable()) {
        {
            const TGuard guard(pcm->Lock);
            pcm->Closed = true;
        }
        pcm->Closing.notify_all();
        pcm->Speaker.join();
    }
    if (pcm->Out) std::fclose(pcm->Out);
    if (pcm->Timer >= 0) close(pcm->Timer);
    delete pcm;
    return 0;
}

const snd_pcm_ioplug_callback_t Callbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.close = Close;
    callbacks.hw_params = HwParams;
    callbacks.sw_params = SwParams;
    callbacks.prepare = Prepare;
    callbacks.poll_revents = PollRevents;
    return callbacks;
}();

int ReadConfig(snd_config_t* conf, TPacedPcm& pcm, const char*& file)
{
    snd_config_iterator_t i = nullptr;
    snd_config_iterator_t next = nullptr;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint")) continue;
        if (!std::strcmp(id, "rate")) {
            long rate = 0;
            if (snd_config_get_integer(entry, &rate) < 0 || rate <= 0) return -EINVAL;
            pcm.Rate = unsigned(rate);
            continue;
        }
        if (!std::strcmp(id, "format")) {
            const char* format = nullptr;
            if (snd_config_get_string(entry, &format) < 0) return -EINVAL;
            pcm.Format = snd_pcm_format_value(format);
            if (pcm.Format == SND_PCM_FORMAT_UNKNOWN) return -EINVAL;
            continue;
        }
        if (!std::strcmp(id, "file")) {
            if (snd_config_get_string(entry, &file) < 0) return -EINVAL;
            continue;
        }
        return -EINVAL;
    }
    return 0;
}

int Constrain(TPacedPcm& pcm)
{
    snd_pcm_ioplug_t* io = &pcm.Io;
    // The plug layer writes to its slave by memory mapping.
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    const unsigned format[] = {unsigned(pcm.Format)};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access);
    if (error >= 0) error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, pcm.Rate, pcm.Rate);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 22);
    return error;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(brondalo_paced)
{
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    auto* pcm = new TPacedPcm;
    const char* file = nullptr;
    int error = ReadConfig(conf, *pcm, file);
    if (error >= 0 && file) {
        pcm->Out = std::fopen(file, "ab");
        if (!pcm->Out) error = -errno;
    }
    if (error >= 0) {
        pcm->Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (pcm->Timer < 0) error = -errno;
    }
    if (error < 0) {
        if (pcm->Out) std::fclose(pcm->Out);
        if (pcm->Timer >= 0) close(pcm->Timer);
        delete pcm;
        return error;
    }
    // Without a file nobody listens: the card moves only when asked.
    if (pcm->Out) pcm->Speaker = std::thread(Speak, std::ref(*pcm));
    pcm->Io.version = SND_PCM_IOPLUG_VERSION;
    pcm->Io.name = "Brondalo paced test card";
    pcm->Io.poll_fd = pcm->Timer;
    pcm->Io.poll_events = POLLIN;
    pcm->Io.mmap_rw = 0;
    pcm->Io.callback = &Callbacks;
    pcm->Io.private_data = pcm;
    error = snd_pcm_ioplug_create(&pcm->Io, name, stream, mode);
    if (error < 0) {
        Close(&pcm->Io);
        return error;
    }
    error = Constrain(*pcm);
    if (error < 0) {
        snd_pcm_ioplug_delete(&pcm->Io);
        return error;
    }
    *pcmp = pcm->Io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(brondalo_paced)
}
