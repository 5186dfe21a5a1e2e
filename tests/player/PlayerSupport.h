#pragma once

#include "audio/AudioInterface.h"
#include "model/FilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "player/PlayerControl.h"
#include "support/FakeAudioInterface.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// A source without a library: a length, a position moved by the test, and
// a log of every call, shared by the sources of one interface. Each call is
// logged with the device's name in front.
class TFakeSource : public TBrondaloSource {
public:
    TFakeSource(QStringList& log, QString device, std::uint8_t capabilities, std::int64_t length)
        : FLog(log), FDevice(std::move(device)), FCapabilities(capabilities), FLength(length)
    {
    }
    ~TFakeSource() override { Log(QStringLiteral("freed")); }

    std::int64_t GetLength() override { return FLength; }
    std::int64_t GetPosition() override { return FPosition; }
    void SetPosition(std::int64_t value) override
    {
        Log(QStringLiteral("position %1").arg(value));
        if (FailSeek) throw EBrondalo(QStringLiteral("cannot seek"));
        FPosition = value;
    }
    std::uint8_t GetVolume() override { return FVolume; }
    void SetVolume(std::uint8_t value) override
    {
        Log(QStringLiteral("volume %1").arg(value));
        FVolume = value;
    }
    void SetPFL(bool value) override
    {
        Log(QStringLiteral("pfl %1").arg(value));
        FPFL = value;
    }
    std::uint8_t GetStatus() override { return FPlaying ? 1 : 0; }
    std::uint8_t GetCapabilities() override { return FCapabilities; }
    void SetFadeOut(std::int64_t value) override { Log(QStringLiteral("fade point %1").arg(value)); }
    void SetCueOut(std::int64_t value) override { Log(QStringLiteral("cue out %1").arg(value)); }
    void Open(const QString&) override { FOpened = true; }
    void Play() override
    {
        Log(QStringLiteral("play"));
        FPlaying = true;
    }
    void Pause() override
    {
        Log(QStringLiteral("pause"));
        FPlaying = false;
    }
    void Stop() override
    {
        Log(QStringLiteral("stop"));
        FPlaying = false;
    }
    void FadeOut(int milliseconds) override { Log(QStringLiteral("fade %1").arg(milliseconds)); }

    bool FailSeek = false;

    const QString& Device() const { return FDevice; }
    void Move(std::int64_t position) { FPosition = position; }
    bool Playing() const { return FPlaying; }
    void FireEnd() { FireEvent(OnEnd); }
    void FireFadePoint() { FireEvent(OnFadePoint); }
    void FireCueOut() { FireEvent(OnCueOut); }

private:
    void Log(const QString& call) { FLog << FDevice + QStringLiteral(": ") + call; }

    QStringList& FLog;
    QString FDevice;
    std::uint8_t FCapabilities;
    std::int64_t FLength;
    std::int64_t FPosition = 0;
    std::uint8_t FVolume = 100;
    bool FPlaying = false;
};

// An interface "FAKE" whose sources are fake ones, named by the device text's
// device name; the devices in Failing refuse to open.
class TFakeSourceInterface : public TFakeAudioInterface {
public:
    TFakeSourceInterface()
        : TFakeAudioInterface(QStringLiteral("FAKE"), QStringLiteral("Fake"), {{QStringLiteral("Main"), 1}}, 0, {})
    {
    }

    TBrondaloSourcePtr CreateSource(const TOutputDevice& device, const QString&) const override
    {
        if (Failing.contains(device.DeviceName)) throw EBrondalo(QStringLiteral("device busy"));
        auto* source = new TFakeSource(Log, device.DeviceName, Capabilities, Length);
        Sources.emplace_back(device.DeviceName, source);
        return TBrondaloSourcePtr(source);
    }

    // The last source made on a device (it may have been freed since).
    TFakeSource* Last(const QString& device) const
    {
        for (auto it = Sources.rbegin(); it != Sources.rend(); ++it)
            if (it->first == device) return it->second;
        return nullptr;
    }

    mutable QStringList Log;
    mutable std::vector<std::pair<QString, TFakeSource*>> Sources;
    QSet<QString> Failing;
    std::uint8_t Capabilities = 0;
    std::int64_t Length = 600000000;
};

// The text of a device of the fake interface.
inline QString FakeDevice(const QString& name)
{
    return QStringLiteral("FAKE::\"0\"::\"%1\"::0").arg(name);
}
