/*
 * Plays audio through the engine. ChooseBassSource turns a location into a file, WMA or URL
 * choice, and NewBassSource builds the matching source. Open then starts and selects the device,
 * creates the stream on the chosen speaker pair and sets its end sync. The engine's syncs only
 * post a message carrying the source's message-target id; the target later calls WndProc, which
 * fires the matching event. The stream variant keeps its stream running and only changes its
 * volume.
 */
#include "audio/BassSource.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageTarget.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <cmath>

// Indexed by the channel choice: 0 adds no flag, and 2, for example, selects the second speaker
// pair, which GetChannelName calls "3/4 (rear)".
const std::uint32_t SpeakerFlags[6] = {0,
                                       BASS_SPEAKER_PAIR(1),
                                       BASS_SPEAKER_PAIR(2),
                                       BASS_SPEAKER_PAIR(3),
                                       BASS_SPEAKER_PAIR(4),
                                       BASS_SPEAKER_PAIR(5)};

namespace {

// Times are 100 ns ticks, so 2.5 s is 25,000,000 ticks.
constexpr double TicksPerSecond = 10'000'000.0;
constexpr int LeaveFrequency = -1;
constexpr int KeepFrequency = -2;
constexpr int LeavePanning = -101;
constexpr std::uint32_t PreBufferMilliseconds = 1;
// This is the last index of SpeakerFlags.
constexpr int MaxChannel = 5;

// The engine's user value of a sync is the id of the source's message
// target: the sync never touches the source itself.
TMessageTargetId TargetOf(void* user)
{
    // Undoes SyncUser: the target id travels through the pointer-sized user value and back.
    return static_cast<TMessageTargetId>(reinterpret_cast<std::uintptr_t>(user));
}

void PostTo(void* user, unsigned message)
{
    const TMessageTargetId target = TargetOf(user);
    // The target id also goes out as the first parameter, but WndProc looks only at the message.
    TMessageTarget::Post(target, message, static_cast<std::intptr_t>(target), 0);
}

// Each sync proc only posts a message. The handler runs later, through the message target, not
// inside the engine's callback.
void SourceEndSyncProc(HSYNC, std::uint32_t, std::uint32_t, void* user)
{
    PostTo(user, WM_SOURCE_END);
}

void SourceFadePointSyncProc(HSYNC, std::uint32_t, std::uint32_t, void* user)
{
    PostTo(user, WM_SOURCE_FADEPOINT);
}

void SourceCueOutSyncProc(HSYNC, std::uint32_t, std::uint32_t, void* user)
{
    PostTo(user, WM_SOURCE_CUEOUT);
}

[[noreturn]] void RaiseError(const char* format, int error)
{
    // The format is passed through translation before the error code fills its placeholder.
    throw EBrondalo(Format(_(format), {std::int64_t(error)}));
}

[[noreturn]] void RaiseDeviceError(const char* format, int error, std::int32_t device)
{
    throw EBrondalo(Format(_(format), {std::int64_t(error), std::int64_t(device)}));
}

}  // namespace

TBassSource::TBassSource()
    : FWindow(std::make_unique<TMessageTarget>([this](unsigned message, std::intptr_t, std::intptr_t) {
          // The target is owned by this source, so the captured this stays valid for as long as
          // the target can deliver.
          WndProc(message);
      }))
{
}

TBassSource::~TBassSource()
{
    // No sync runs after this, and events still queued die with the target.
    if (FStreamHandle) BASS_StreamFree(FStreamHandle);
    FWindow.reset();
}

void TBassSource::SetDevice(std::int32_t deviceNumber, std::int32_t sampleRate, std::int32_t channel)
{
    // This only stores the values; Open checks them.
    FDeviceNumber = deviceNumber;
    FSampleRate = sampleRate;
    FChannel = channel;
}

void* TBassSource::SyncUser() const
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(FWindow->Id()));
}

void TBassSource::RequireStream() const
{
    // Every call that touches the stream goes through this, so using a source before a successful
    // stream creation raises instead of passing handle 0 to the engine.
    if (!FStreamHandle) throw EBrondalo(QStringLiteral("Source not open."));
}

void TBassSource::WndProc(unsigned message)
{
    // Any other message is ignored.
    switch (message) {
    case WM_SOURCE_END: FireEvent(OnEnd); break;
    case WM_SOURCE_FADEPOINT: FireEvent(OnFadePoint); break;
    case WM_SOURCE_CUEOUT: FireEvent(OnCueOut); break;
    default: break;
    }
}

void TBassSource::Open(const QString& location)
{
    // A second Open raises and leaves the existing stream as it was.
    if (FStreamHandle) throw EBrondalo(QStringLiteral("Source already open."));
    try {
        // Checked before anything is touched: the flags exist for 0 to 5 only.
        if (FChannel < 0 || FChannel > MaxChannel) RaiseError("BASS_StreamCreateFile: error %d", BASS_ERROR_ILLPARAM);
        // 0 is the device's own rate; a negative one is none.
        if (FSampleRate < 0) RaiseDeviceError("BASS_Init: error %d (device %d)", BASS_ERROR_ILLPARAM, FDeviceNumber);
        // A device initialised already (by the device chooser or another
        // source) keeps its first rate, which is fine.
        if (!BASS_Init(FDeviceNumber, static_cast<std::uint32_t>(FSampleRate), 0, nullptr, nullptr)
            && BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            RaiseDeviceError("BASS_Init: error %d (device %d)", BASS_ErrorGetCode(), FDeviceNumber);
        // Starting the output and then making the device current come before the stream is
        // created, so that the stream is made on this device.
        if (!BASS_Start()) RaiseDeviceError("BASS_Start: error %d (device %d)", BASS_ErrorGetCode(), FDeviceNumber);
        if (!BASS_SetDevice(static_cast<std::uint32_t>(FDeviceNumber)))
            RaiseDeviceError("BASS_SetDevice: error %d (device %d)", BASS_ErrorGetCode(), FDeviceNumber);
        // The channel was range-checked above, so this index stays within 0 to 5.
        FStreamHandle = CreateStream(location, SpeakerFlags[FChannel]);
        if (!FStreamHandle) RaiseError("BASS_StreamCreateFile: error %d", BASS_ErrorGetCode());
        // If this fails, the stream handle stays set and the destructor frees it.
        FEndSync = BASS_ChannelSetSync(FStreamHandle, BASS_SYNC_END, 0, &SourceEndSyncProc, SyncUser());
        if (!FEndSync) RaiseError("BASS_ChannelSetSync: error %d", BASS_ErrorGetCode());
        BASS_ChannelPreBuf(FStreamHandle, PreBufferMilliseconds);
        // Opened becomes true only after every step above has succeeded; the catch clears it on
        // any failure.
        FStatus = 0;
        FOpened = true;
    } catch (...) {
        FOpened = false;
        throw;
    }
}

HSTREAM TBassSource::CreateStream(const QString& location, std::uint32_t flags)
{
    // The UTF-8 bytes live in path until the call returns.
    const QByteArray path = location.toUtf8();
    return BASS_StreamCreateFile(false, path.constData(), 0, 0, flags);
}

std::int64_t TBassSource::Ticks(std::uint64_t bytes) const
{
    // A stream without a length (a live one) reports 0.
    if (bytes == BASS_POSITION_ERROR) return 0;
    const double seconds = BASS_ChannelBytes2Seconds(FStreamHandle, bytes);
    // A zero, negative or NaN result also gives 0.
    if (!(seconds > 0.0)) return 0;
    return static_cast<std::int64_t>(seconds * TicksPerSecond);
}

std::int64_t TBassSource::GetLength()
{
    RequireStream();
    return Ticks(BASS_ChannelGetLength(FStreamHandle));
}

std::int64_t TBassSource::GetPosition()
{
    RequireStream();
    return Ticks(BASS_ChannelGetPosition(FStreamHandle));
}

void TBassSource::SetPosition(std::int64_t value)
{
    RequireStream();
    // A position read back lost less than a tick to truncation: with one
    // tick added it lands on its own frame again, not the one before.
    const double seconds = (static_cast<double>(value) + 1.0) / TicksPerSecond;
    // For example, 25,000,000 ticks seeks to 2.5000001 s, converted to a byte offset of this
    // stream.
    BASS_ChannelSetPosition(FStreamHandle, BASS_ChannelSeconds2Bytes(FStreamHandle, seconds));
}

std::uint8_t TBassSource::GetVolume()
{
    RequireStream();
    std::uint32_t volume = 0;
    BASS_ChannelGetAttributes(FStreamHandle, nullptr, &volume, nullptr);
    // The value is clamped to 100, which keeps it in the 0 to 100 scale that SetVolume and the
    // stream variant use.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(volume, 100));
}

void TBassSource::SetVolume(std::uint8_t value)
{
    RequireStream();
    BASS_ChannelSetAttributes(FStreamHandle, LeaveFrequency, value, LeavePanning);
}

void TBassSource::SetPositionSync(std::int64_t value, std::int64_t& position, HSYNC& sync, SYNCPROC* proc,
                                  const char* failure)
{
    // An unchanged value returns before RequireStream, so setting the same value on an unopened
    // source does not raise.
    if (value == position) return;
    RequireStream();
    if (sync) {
        BASS_ChannelRemoveSync(FStreamHandle, sync);
        sync = 0;
    }
    // The old sync is gone: until a new one is set there is no position.
    position = 0;
    // Zero or a negative value is stored without a sync, so no event comes for it.
    if (value <= 0) {
        position = value;
        return;
    }
    const double seconds = static_cast<double>(value) / TicksPerSecond;
    // The tick value is turned into seconds, then into this stream's byte offset, which is where
    // the sync fires.
    sync = BASS_ChannelSetSync(FStreamHandle, BASS_SYNC_POS, BASS_ChannelSeconds2Bytes(FStreamHandle, seconds), proc,
                               SyncUser());
    // On failure, both the position and the sync stay 0. Unlike RaiseError, this message is not
    // translated.
    if (!sync) throw EBrondalo(Format(QString::fromLatin1(failure), {std::int64_t(BASS_ErrorGetCode())}));
    position = value;
}

void TBassSource::SetFadeOut(std::int64_t value)
{
    // Reaching this position posts the fade-point message, which fires OnFadePoint.
    SetPositionSync(value, FFadeOutPosition, FFadeOutSync, &SourceFadePointSyncProc,
                    "Error setting FadeOut Sync: %d");
}

void TBassSource::SetCueOut(std::int64_t value)
{
    SetPositionSync(value, FCueOutPosition, FCueOutSync, &SourceCueOutSyncProc, "Error setting CueOut Sync: %d");
}

void TBassSource::Play()
{
    RequireStream();
    // A device whose output cannot run must not look as if it played.
    if (!BASS_ChannelPlay(FStreamHandle, false)) RaiseError("BASS_ChannelPlay: error %d", BASS_ErrorGetCode());
}

void TBassSource::Pause()
{
    RequireStream();
    // Stopping keeps the position, so Play resumes where playback paused; pre-buffering again
    // prepares that resume.
    BASS_ChannelStop(FStreamHandle);
    BASS_ChannelPreBuf(FStreamHandle, PreBufferMilliseconds);
}

void TBassSource::Stop()
{
    RequireStream();
    BASS_ChannelStop(FStreamHandle);
    // Unlike Pause, this rewinds to the start.
    BASS_ChannelSetPosition(FStreamHandle, 0);
    BASS_ChannelPreBuf(FStreamHandle, PreBufferMilliseconds);
}

void TBassSource::FadeOut(int milliseconds)
{
    RequireStream();
    if (milliseconds < 0) RaiseError("BASS_ChannelSlideAttributes: error %d", BASS_ERROR_ILLPARAM);
    // One slide sync serves every fade.
    if (!FSlideSync) {
        // The slide sync is set once, on the first fade, and stays for the stream's life. It uses
        // the end proc, so a finished fade fires OnEnd like the stream's end.
        FSlideSync = BASS_ChannelSetSync(FStreamHandle, BASS_SYNC_SLIDE, 0, &SourceEndSyncProc, SyncUser());
        if (!FSlideSync) RaiseError("BASS_ChannelSetSync: error %d", BASS_ErrorGetCode());
    }
    // Slides the volume to 0 over the given time; FadeOut(3000), for example, fades over 3 s and
    // then raises OnEnd.
    if (!BASS_ChannelSlideAttributes(FStreamHandle, KeepFrequency, 0, LeavePanning,
                                     static_cast<std::uint32_t>(milliseconds)))
        RaiseError("BASS_ChannelSlideAttributes: error %d", BASS_ErrorGetCode());
}

HSTREAM TBassWMASource::CreateStream(const QString& location, std::uint32_t flags)
{
    const QByteArray path = location.toUtf8();
    return BASS_WMA_StreamCreateFile(false, path.constData(), 0, 0, flags);
}

void TBassStreamSource::Open(const QString& location)
{
    TBassSource::Open(location);
    // Running from here on, so that Play only has to make it heard.
    SetChannelVolume(0);
    if (!BASS_ChannelPlay(FStreamHandle, false)) {
        // The stream stays set here and is freed by the destructor.
        FOpened = false;
        RaiseError("BASS_ChannelPlay: error %d", BASS_ErrorGetCode());
    }
}

HSTREAM TBassStreamSource::CreateStream(const QString& location, std::uint32_t flags)
{
    const QByteArray url = location.toUtf8();
    // A URL is opened whole, from offset 0, with no download callback.
    return BASS_StreamCreateURL(url.constData(), 0, flags, nullptr, nullptr);
}

void TBassStreamSource::SetChannelVolume(int volume)
{
    // Without a stream this does nothing. Play, Pause and Stop on this variant therefore never
    // raise, unlike in the base class.
    if (FStreamHandle) BASS_ChannelSetAttributes(FStreamHandle, LeaveFrequency, volume, LeavePanning);
}

void TBassStreamSource::Play()
{
    SetChannelVolume(100);
}

void TBassStreamSource::Pause()
{
    SetChannelVolume(0);
}

void TBassStreamSource::Stop()
{
    // This only silences the stream, like Pause; a stream cannot be rewound.
    SetChannelVolume(0);
}

TBassSourceChoice ChooseBassSource(const QString& location)
{
    const QString scheme = QStringLiteral("file://");
    if (!location.startsWith(scheme)) return {TBassSourceChoice::Url, location};
    const QString path = location.mid(scheme.size());
    const qsizetype stop = path.lastIndexOf(QLatin1Char('.'));
    const bool wma = stop >= 0 && path.indexOf(QLatin1Char('/'), stop) < 0
                     && path.mid(stop).toLower() == QStringLiteral(".wma");
    return {wma ? TBassSourceChoice::Wma : TBassSourceChoice::File, path};
}

TBrondaloSourcePtr NewBassSource(TBassSourceChoice::TKind kind)
{
    switch (kind) {
    case TBassSourceChoice::Wma: return TBrondaloSourcePtr(new TBassWMASource);
    case TBassSourceChoice::Url: return TBrondaloSourcePtr(new TBassStreamSource);
    case TBassSourceChoice::File: break;
    }
    // File, and any value not handled above, gets the plain source.
    return TBrondaloSourcePtr(new TBassSource);
}
