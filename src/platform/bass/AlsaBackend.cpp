#include "platform/bass/AlsaBackend.h"

#include "platform/bass/Bass.h"

#include <alsa/asoundlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

constexpr unsigned MaxSpeakers = 10;
// Short periods: what is stopped or paused is taken back to within a
// period, and syncs are called close to their sample.
constexpr unsigned PeriodMicroseconds = 10'000;

// How much the card holds, in periods, and how low it may fall before the
// mixer wakes to fill it again. A long buffer filled at a low mark wakes the
// mixer seldom; what a stream started, stopped or changed must then be
// taken back and mixed again to be heard within a period. Where the card
// cannot take back part of its buffer (ALSA's rate converter), the short
// buffer is filled a period at a time, as it always was heard soon enough.
struct TBufferShape {
    unsigned Periods;
    unsigned LowMarkPeriods;
    bool TakesBackForChanges;
};
constexpr TBufferShape LongBuffer{10, 3, true};
constexpr TBufferShape ShortBuffer{3, 2, false};
// The rates a device plays at when asked for its own, in this order.
constexpr unsigned PreferredRates[] = {48000, 44100};
constexpr int StereoSpeakers = 2;
const std::string DefaultPcm = "default";
// The longest wait for room in one poll: a device that stopped moving is
// asked again after it, so that a hung card cannot hold the thread.
constexpr int RoomWaitMilliseconds = 100;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// The part of a PCM name before its arguments ("sysdefault:CARD=PCH").
std::string BaseName(const std::string& name)
{
    return name.substr(0, name.find(':'));
}

bool IsLeftOut(const TAlsaHint& hint)
{
    const std::string base = BaseName(hint.Name);
    return hint.Name.empty() || base == "null" || base == DefaultPcm || base == "sysdefault"
        || hint.Direction == "Input" || hint.Name.find("CARD=") != std::string::npos;
}

// A configured PCM played through the plug layer, which converts to the
// formats, rates and channels the PCM takes; a name with arguments is
// quoted so that it stays the plug's one slave.
std::string ThroughPlug(const std::string& name)
{
    if (name.find_first_of(":,='\" ") == std::string::npos) return "plug:" + name;
    return "plug:\"" + name + "\"";
}

std::string TakeHint(void* hint, const char* id)
{
    char* value = snd_device_name_get_hint(hint, id);
    if (!value) return {};
    std::string text(value);
    std::free(value);
    return text;
}

std::vector<TAlsaHint> ReadHints()
{
    std::vector<TAlsaHint> result;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return result;
    for (void** hint = hints; *hint; ++hint)
        result.push_back({TakeHint(*hint, "NAME"), TakeHint(*hint, "DESC"), TakeHint(*hint, "IOID")});
    snd_device_name_free_hint(hints);
    return result;
}

void ReadPlaybackPcms(snd_ctl_t* control, const std::string& cardId, const std::string& cardName,
                      std::vector<TAlsaCardPcm>& result)
{
    snd_pcm_info_t* info = nullptr;
    if (snd_pcm_info_malloc(&info) < 0) return;
    int device = -1;
    while (snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
        // A device without a playback stream is an input.
        if (snd_ctl_pcm_info(control, info) < 0) continue;
        const snd_pcm_class_t pcmClass = snd_pcm_info_get_class(info);
        if (pcmClass == SND_PCM_CLASS_MODEM || pcmClass == SND_PCM_CLASS_DIGITIZER) continue;
        result.push_back({cardId, cardName, device, snd_pcm_info_get_name(info)});
    }
    snd_pcm_info_free(info);
}

std::vector<TAlsaCardPcm> ReadCardPcms()
{
    std::vector<TAlsaCardPcm> result;
    snd_ctl_card_info_t* cardInfo = nullptr;
    if (snd_ctl_card_info_malloc(&cardInfo) < 0) return result;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        const std::string controlName = "hw:" + std::to_string(card);
        if (snd_ctl_open(&control, controlName.c_str(), SND_CTL_NONBLOCK) < 0) continue;
        if (snd_ctl_card_info(control, cardInfo) >= 0)
            ReadPlaybackPcms(control, snd_ctl_card_info_get_id(cardInfo), snd_ctl_card_info_get_name(cardInfo),
                             result);
        snd_ctl_close(control);
    }
    snd_ctl_card_info_free(cardInfo);
    return result;
}

unsigned ChannelMapMaximum(snd_pcm_t* pcm)
{
    snd_pcm_chmap_query_t** maps = snd_pcm_query_chmaps(pcm);
    if (!maps) return 0;
    unsigned maximum = 0;
    for (snd_pcm_chmap_query_t** map = maps; *map; ++map) maximum = std::max(maximum, (*map)->map.channels);
    snd_pcm_free_chmaps(maps);
    return maximum;
}

struct THardwareRange {
    unsigned MaximumChannels = 0;
    unsigned Rate = 0;
};

// The most channels, and the rate the device plays without converting:
// a preferred one it offers, else the nearest it has.
THardwareRange HardwareRange(snd_pcm_t* pcm)
{
    THardwareRange range;
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0) return range;
    if (snd_pcm_hw_params_any(pcm, params) >= 0) {
        if (snd_pcm_hw_params_get_channels_max(params, &range.MaximumChannels) < 0) range.MaximumChannels = 0;
        for (const unsigned rate : PreferredRates) {
            if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0) {
                range.Rate = rate;
                break;
            }
        }
        unsigned nearest = PreferredRates[0];
        if (range.Rate == 0 && snd_pcm_hw_params_set_rate_near(pcm, params, &nearest, nullptr) >= 0)
            range.Rate = nearest;
    }
    snd_pcm_hw_params_free(params);
    return range;
}

struct TPcmLayout {
    bool FloatSamples = true;
    int PeriodFrames = 0;
    int BlockFrames = 0;
};

// Sets the hardware and software parameters for the buffer's shape.
int ConfigurePcm(snd_pcm_t* pcm, std::uint32_t rate, int channels, const TBufferShape& shape, TPcmLayout& layout)
{
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0) return BASS_ERROR_UNKNOWN;
    const std::unique_ptr<snd_pcm_hw_params_t, void (*)(snd_pcm_hw_params_t*)> hwOwner(hw, snd_pcm_hw_params_free);
    if (snd_pcm_hw_params_any(pcm, hw) < 0
        || snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        return BASS_ERROR_DRIVER;
    layout.FloatSamples = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE) >= 0;
    if (!layout.FloatSamples && snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0)
        return BASS_ERROR_FORMAT;
    if (snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels)) < 0
        || snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0)
        return BASS_ERROR_FORMAT;
    unsigned bufferTime = shape.Periods * PeriodMicroseconds;
    unsigned periodTime = PeriodMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0) return BASS_ERROR_FORMAT;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    if (snd_pcm_hw_params_get_period_size(hw, &period, nullptr) < 0 || period == 0
        || snd_pcm_hw_params_get_buffer_size(hw, &buffer) < 0)
        return BASS_ERROR_DRIVER;
    layout.PeriodFrames = static_cast<int>(period);
    // The card may hold other sizes than asked for: what stays at the low
    // mark is counted in its own periods.
    const snd_pcm_uframes_t lowMark = std::min<snd_pcm_uframes_t>(buffer - period, shape.LowMarkPeriods * period);
    layout.BlockFrames = static_cast<int>(buffer - lowMark);

    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) < 0) return BASS_ERROR_UNKNOWN;
    const std::unique_ptr<snd_pcm_sw_params_t, void (*)(snd_pcm_sw_params_t*)> swOwner(sw, snd_pcm_sw_params_free);
    // Playing starts once the buffer is as full as the mixer fills it, so
    // that it does not run dry at once; the mixer is woken only once a
    // block fits.
    const snd_pcm_uframes_t start = shape.TakesBackForChanges ? layout.BlockFrames : buffer;
    if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm, sw, start) < 0
        || snd_pcm_sw_params_set_avail_min(pcm, sw, layout.BlockFrames) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
        return BASS_ERROR_DRIVER;
    return BASS_OK;
}

struct TPcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using TPcm = std::unique_ptr<snd_pcm_t, TPcmCloser>;

// Written in non-blocking mode: the mixer waits for room in a poll that its
// waker can end, so that a stream stopped is taken back from the buffer
// without waiting for a period to be played.
class TAlsaOutput final : public IBassOutput {
public:
    TAlsaOutput(TPcm pcm, std::uint32_t rate, int channels, const TPcmLayout& layout)
        : FPcm(std::move(pcm)), FRate(rate), FChannels(channels), FLayout(layout),
          FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~TAlsaOutput() override
    {
        if (FWake >= 0) close(FWake);
    }
    TAlsaOutput(const TAlsaOutput&) = delete;
    TAlsaOutput& operator=(const TAlsaOutput&) = delete;

    int PeriodFrames() const override { return FLayout.PeriodFrames; }
    int BlockFrames() const override { return FLayout.BlockFrames; }
    bool TakesBackForChanges() const override { return FShape->TakesBackForChanges; }

    bool WaitForRoom(int count, std::chrono::steady_clock::time_point until) override
    {
        for (;;) {
            if (TakeWake()) return false;
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(FPcm.get());
            // A failure is left to the write, which recovers or reports it.
            if (avail < 0 || avail >= count) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return false;
            // The wait is cut to the time asked for, a millisecond rounded up.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            if (!Poll(int(std::min<std::int64_t>(left, RoomWaitMilliseconds)))) return true;
        }
    }

    void Wake() override
    {
        const std::uint64_t one = 1;
        // A counter that cannot grow any more wakes the poll all the same.
        if (FWake >= 0) {
            [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof one);
        }
    }

    int Write(const float* frames, int count) override
    {
        const void* data = frames;
        if (!FLayout.FloatSamples) {
            FShorts.resize(static_cast<size_t>(count) * FChannels);
            for (size_t i = 0; i < FShorts.size(); ++i)
                FShorts[i] = static_cast<short>(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
            data = FShorts.data();
        }
        const size_t frameBytes = (FLayout.FloatSamples ? sizeof(float) : sizeof(short)) * FChannels;
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (count > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(FPcm.get(), bytes, static_cast<snd_pcm_uframes_t>(count));
            if (written == -EAGAIN) {
                snd_pcm_wait(FPcm.get(), RoomWaitMilliseconds);
                continue;
            }
            if (written < 0) {
                // An underrun or a suspend is recovered from; anything else
                // means the device is gone.
                if (snd_pcm_recover(FPcm.get(), static_cast<int>(written), 1) < 0) return BASS_ERROR_DRIVER;
                continue;
            }
            bytes += static_cast<size_t>(written) * frameBytes;
            count -= static_cast<int>(written);
        }
        return BASS_OK;
    }

    std::int64_t Delay() override
    {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(FPcm.get(), &delay) < 0 || delay < 0) return 0;
        return delay;
    }

    std::int64_t Rewind(std::int64_t frames) override
    {
        if (frames <= 0) return 0;
        // A quarter of a period stays: what the card is about to fetch.
        const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(FPcm.get());
        if (rewindable < 0) return 0;
        const std::int64_t wanted = std::min<std::int64_t>(frames, rewindable - FLayout.PeriodFrames / 4);
        bool refused = false;
        if (wanted > 0) {
            const snd_pcm_sframes_t taken = snd_pcm_rewind(FPcm.get(), static_cast<snd_pcm_uframes_t>(wanted));
            if (taken > 0) return taken;
            refused = true;
        }
        // Plug-ins that convert the rate take nothing back, whatever they
        // claim: the buffer is dropped whole and filled again at once, a
        // gap of a few frames.
        const std::int64_t delay = Delay();
        if (delay <= 0) return 0;
        Stop();
        if (refused && FShape != &ShortBuffer) TakeShortBuffer();
        return delay;
    }

    void Stop() override
    {
        snd_pcm_drop(FPcm.get());
        snd_pcm_prepare(FPcm.get());
    }

private:
    // From here on only what must be taken back is: Stop, Pause and Free.
    void TakeShortBuffer()
    {
        TPcmLayout layout;
        if (ConfigurePcm(FPcm.get(), FRate, FChannels, ShortBuffer, layout) != BASS_OK) return;
        FLayout = layout;
        FShape = &ShortBuffer;
    }

    bool TakeWake()
    {
        std::uint64_t count = 0;
        return FWake >= 0 && read(FWake, &count, sizeof count) == sizeof count;
    }

    // Waits for the device or the waker for at most timeout milliseconds;
    // false when the device cannot be polled.
    bool Poll(int timeout)
    {
        const int count = snd_pcm_poll_descriptors_count(FPcm.get());
        if (count <= 0) return false;
        FPolls.resize(static_cast<size_t>(count) + 1);
        if (snd_pcm_poll_descriptors(FPcm.get(), FPolls.data(), static_cast<unsigned>(count)) != count) return false;
        FPolls[static_cast<size_t>(count)] = {FWake, POLLIN, 0};
        if (poll(FPolls.data(), FPolls.size(), timeout) < 0) return errno == EINTR;
        // Plug-ins learn here that their descriptors were seen (a timer is
        // read, for one): without it they would keep the poll awake.
        unsigned short events = 0;
        snd_pcm_poll_descriptors_revents(FPcm.get(), FPolls.data(), static_cast<unsigned>(count), &events);
        return true;
    }

    TPcm FPcm;
    const std::uint32_t FRate;
    const int FChannels;
    TPcmLayout FLayout;
    const TBufferShape* FShape = &LongBuffer;
    const int FWake;
    std::vector<short> FShorts;
    std::vector<pollfd> FPolls;
};

}  // namespace

std::string OneLine(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        if (!line.empty()) {
            if (!result.empty()) result += " - ";
            result += line;
        }
        start = end + 1;
    }
    for (char& c : result)
        if (IsSpace(c)) c = ' ';
    return result;
}

std::vector<TBassDeviceEntry> ArrangeAlsaDevices(const std::vector<TAlsaHint>& hints,
                                                 std::vector<TAlsaCardPcm> cardPcms)
{
    std::vector<TBassDeviceEntry> result;

    std::string defaultName = "Default";
    for (const TAlsaHint& hint : hints) {
        if (hint.Name == DefaultPcm && !OneLine(hint.Description).empty()) {
            defaultName = OneLine(hint.Description);
            break;
        }
    }
    result.push_back({defaultName, ThroughPlug(DefaultPcm), DefaultPcm});

    std::sort(cardPcms.begin(), cardPcms.end(), [](const TAlsaCardPcm& a, const TAlsaCardPcm& b) {
        return std::tie(a.CardId, a.Device) < std::tie(b.CardId, b.Device);
    });
    std::map<std::string, int> nameCounts;
    std::vector<std::string> cardNames;
    for (const TAlsaCardPcm& pcm : cardPcms) {
        cardNames.push_back(OneLine(pcm.CardName + ", " + pcm.PcmName));
        ++nameCounts[cardNames.back()];
    }
    for (size_t i = 0; i < cardPcms.size(); ++i) {
        const TAlsaCardPcm& pcm = cardPcms[i];
        std::string name = cardNames[i];
        if (nameCounts[name] > 1) name += " (" + pcm.CardId + ")";
        const std::string address = "CARD=" + pcm.CardId + ",DEV=" + std::to_string(pcm.Device);
        result.push_back({name, "plughw:" + address, "hw:" + address});
    }

    std::map<std::string, std::string> named;  // by PCM name: sorted, first hint kept
    for (const TAlsaHint& hint : hints) {
        if (IsLeftOut(hint) || named.count(hint.Name)) continue;
        const std::string description = OneLine(hint.Description);
        named[hint.Name] = description.empty() ? hint.Name : description;
    }
    for (const auto& [pcmName, name] : named) result.push_back({name, ThroughPlug(pcmName), pcmName});
    return result;
}

int SpeakersFromCapabilities(unsigned channelMapMaximum, unsigned hardwareMaximum, bool isHardware)
{
    unsigned speakers = channelMapMaximum;
    if (speakers == 0) {
        if (hardwareMaximum == 0 || (!isHardware && hardwareMaximum > MaxSpeakers)) return StereoSpeakers;
        speakers = hardwareMaximum;
    }
    speakers = std::min(speakers, MaxSpeakers);
    if (speakers >= 2) speakers -= speakers % 2;
    return static_cast<int>(speakers);
}

TAlsaBackend::TAlsaBackend()
{
    snd_lib_error_set_handler(&IgnoreAlsaError);
}

std::vector<TBassDeviceEntry> TAlsaBackend::EnumerateDevices()
{
    return ArrangeAlsaDevices(ReadHints(), ReadCardPcms());
}

TBassProbeResult TAlsaBackend::ProbeDevice(const TBassDeviceEntry& device)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.ProbeName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return {BASS_ERROR_DRIVER, 0};
    const unsigned channelMapMaximum = ChannelMapMaximum(pcm);
    const THardwareRange range = HardwareRange(pcm);
    const bool isHardware = snd_pcm_type(pcm) == SND_PCM_TYPE_HW;
    snd_pcm_close(pcm);
    return {BASS_OK, SpeakersFromCapabilities(channelMapMaximum, range.MaximumChannels, isHardware), range.Rate};
}

std::unique_ptr<IBassOutput> TAlsaBackend::OpenOutput(const TBassDeviceEntry& device, std::uint32_t rate,
                                                      int channels, int& error)
{
    snd_pcm_t* opened = nullptr;
    // Opened without blocking, so that a card in use fails instead of
    // hanging; it stays so for the writes.
    if (snd_pcm_open(&opened, device.PlaybackName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        error = BASS_ERROR_DRIVER;
        return nullptr;
    }
    TPcm pcm(opened);
    TPcmLayout layout;
    error = ConfigurePcm(pcm.get(), rate, channels, LongBuffer, layout);
    if (error != BASS_OK) return nullptr;
    return std::make_unique<TAlsaOutput>(std::move(pcm), rate, channels, layout);
}
