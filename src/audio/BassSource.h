#pragma once

#include "audio/BrondaloSource.h"
#include "platform/bass/Bass.h"

#include <QString>
#include <cstdint>
#include <memory>

class TMessageTarget;

// Messages that carry the engine's syncs to the main thread.
enum : unsigned {
    WM_SOURCE_END = 1024 + 87,
    WM_SOURCE_FADEPOINT = 1024 + 88,
    WM_SOURCE_CUEOUT = 1024 + 89,
};

// The creation flag of each channel choice 0 to 5: none for the device's
// default, else the speaker pair.
extern const std::uint32_t SpeakerFlags[6];

// A file played by the engine. Created without a stream; Open, called once
// with the device values copied in, creates and prepares it. Its syncs are
// posted to a message target of its own, whose events it raises on the
// main thread; none is raised after the source is destroyed.
class TBassSource : public TBrondaloSource {
public:
    TBassSource();

    // What TAudioInterface::CreateSource copies in before Open.
    void SetDevice(std::int32_t deviceNumber, std::int32_t sampleRate, std::int32_t channel);

    std::int64_t GetLength() override;
    std::int64_t GetPosition() override;
    void SetPosition(std::int64_t value) override;
    std::uint8_t GetVolume() override;
    void SetVolume(std::uint8_t value) override;
    std::uint8_t GetStatus() override { return FStatus; }
    std::uint8_t GetCapabilities() override { return SOURCE_CAN_FADE | SOURCE_CAN_CUE_OUT; }
    void SetFadeOut(std::int64_t value) override;
    void SetCueOut(std::int64_t value) override;
    void Open(const QString& location) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void FadeOut(int milliseconds) override;

    virtual void WndProc(unsigned message);

protected:
    ~TBassSource() override;

    // The stream of the location, 0 on failure (the engine's error code
    // then tells why).
    virtual HSTREAM CreateStream(const QString& location, std::uint32_t flags);
    void RequireStream() const;

    HSTREAM FStreamHandle = 0;

private:
    void SetPositionSync(std::int64_t value, std::int64_t& position, HSYNC& sync, SYNCPROC* proc,
                         const char* failure);
    std::int64_t Ticks(std::uint64_t bytes) const;
    void* SyncUser() const;

    std::unique_ptr<TMessageTarget> FWindow;
    std::uint8_t FStatus = 0;
    std::int32_t FDeviceNumber = 0;
    std::int32_t FSampleRate = 0;
    std::int32_t FChannel = 0;
    HSYNC FEndSync = 0;
    HSYNC FFadeOutSync = 0;
    HSYNC FCueOutSync = 0;
    HSYNC FSlideSync = 0;
};

// A WMA file.
class TBassWMASource : public TBassSource {
protected:
    HSTREAM CreateStream(const QString& location, std::uint32_t flags) override;
};

// An http:// or https:// stream. It runs from its opening on, at volume 0:
// Play, Pause and Stop only set its volume, since a stream from the network
// cannot be held or rewound.
class TBassStreamSource : public TBassSource {
public:
    void Open(const QString& location) override;
    void Play() override;
    void Pause() override;
    void Stop() override;

protected:
    HSTREAM CreateStream(const QString& location, std::uint32_t flags) override;

private:
    void SetChannelVolume(int volume);
};

// Which source a location of CreateSource asks for, and what it opens:
// "file://" (in that case) then a path is a file, a WMA file when its
// extension is ".wma" in any case; anything else is a URL, opened whole.
struct TBassSourceChoice {
    enum TKind { File, Wma, Url };
    TKind Kind;
    QString Location;
};
TBassSourceChoice ChooseBassSource(const QString& location);
TBrondaloSourcePtr NewBassSource(TBassSourceChoice::TKind kind);
