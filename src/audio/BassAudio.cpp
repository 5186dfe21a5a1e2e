#include "audio/BassAudio.h"

#include "audio/BassSource.h"
#include "platform/bass/Bass.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

namespace {

constexpr std::uint32_t ListingSampleRate = 44100;

}  // namespace

TAudioInterfaceClass TBassAudioInterface::Class()
{
    static const TBassAudioInterface descriptor;
    return &descriptor;
}

QString TBassAudioInterface::GetDescription() const
{
    return QStringLiteral("BASS.DLL");
}

QString TBassAudioInterface::GetName() const
{
    return QStringLiteral("BASS");
}

int TBassAudioInterface::GetDeviceCount() const
{
    std::uint32_t count = 1;
    while (BASS_GetDeviceDescription(count)) ++count;
    return static_cast<int>(count);
}

QString TBassAudioInterface::GetDeviceName(int index) const
{
    if (index == 0) return _("Dummy (no sound output)");
    if (index < 0) return QString();
    return QString::fromUtf8(BASS_GetDeviceDescription(static_cast<std::uint32_t>(index)));
}

int TBassAudioInterface::GetDefaultDevice() const
{
    return 1;
}

int TBassAudioInterface::GetChannelCount(int device) const
{
    if (device == 0) return 1;
    // Refused when the device is initialised already, which leaves it as it
    // is: the speakers are read all the same.
    BASS_Init(device, ListingSampleRate, 0, nullptr, nullptr);
    // Without the device made current, the information would be that of
    // whichever device was current before.
    if (device < 0 || !BASS_SetDevice(static_cast<std::uint32_t>(device))) return 1;
    BASS_INFO info{};
    if (!BASS_GetInfo(&info)) return 1;
    return static_cast<int>(info.speakers / 2 + 1);
}

QString TBassAudioInterface::GetChannelName(int /*device*/, int channel) const
{
    switch (channel) {
    case 0: return _("default");
    case 1: return _("1/2 (front)");
    case 2: return _("3/4 (rear)");
    case 3: return _("5/6 (sub, center)");
    case 4: return _("7/8");
    case 5: return _("9/10");
    default: return QStringLiteral("?");
    }
}

TBrondaloSourcePtr TBassAudioInterface::CreateSource(const TOutputDevice& device, const QString& location) const
{
    const TBassSourceChoice choice = ChooseBassSource(location);
    // A source that fails to open is freed whole by its pointer.
    TBrondaloSourcePtr source = NewBassSource(choice.Kind);
    static_cast<TBassSource*>(source.get())->SetDevice(StrToInt(device.DeviceID), device.SampleRate, device.Channel);
    source->Open(choice.Location);
    return source;
}

void StartBassAudio(TSortedStringList& supportedFileExtensions)
{
    AudioInterfaceClasses().Insert(0, TBassAudioInterface::Class());
    for (const char* extension : {".mp3", ".mp2", ".mpa", ".ogg", ".wav", ".wma"})
        supportedFileExtensions.Add(QString::fromLatin1(extension));
}
