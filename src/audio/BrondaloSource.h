#pragma once

#include "platform/core/Errors.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Source capability bits.
enum : std::uint8_t {
    SOURCE_CAN_FADE = 1,     // fades out by itself and reports a fade-out position
    SOURCE_CAN_CUE_OUT = 2,  // reports a cue-out position
};

// One opened playback stream on one output device. Times are 100 ns ticks.
// Sources are created opened by TAudioInterface::CreateSource and used on
// the main thread only; events fire there, with the source as sender, and
// only when a handler is assigned.
class TBrondaloSource {
public:
    using TSourceEvent = std::function<void(TBrondaloSource* sender)>;

    TBrondaloSource() = default;
    TBrondaloSource(const TBrondaloSource&) = delete;
    TBrondaloSource& operator=(const TBrondaloSource&) = delete;

    TSourceEvent OnEnd;        // end of stream, or a FadeOut slide complete
    TSourceEvent OnFadePoint;  // the fade-out position was reached
    TSourceEvent OnCueOut;     // the cue-out position was reached

    virtual std::int64_t GetLength() = 0;
    virtual std::int64_t GetPosition() = 0;
    virtual void SetPosition(std::int64_t value) = 0;
    virtual std::uint8_t GetVolume() = 0;
    virtual void SetVolume(std::uint8_t value) = 0;
    virtual void SetPFL(bool value) { FPFL = value; }
    virtual std::uint8_t GetStatus() = 0;
    virtual std::uint8_t GetCapabilities() = 0;
    virtual void SetFadeOut(std::int64_t value) = 0;
    virtual void SetCueOut(std::int64_t value) = 0;
    virtual void Open(const QString& location) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void FadeOut(int milliseconds) = 0;

    bool PFL() const { return FPFL; }
    bool Opened() const { return FOpened; }
    std::int64_t FadeOutPosition() const { return FFadeOutPosition; }
    std::int64_t CueOutPosition() const { return FCueOutPosition; }

protected:
    // Only the deleter destroys a source, after stopping it through the
    // concrete class: a base destructor can no longer reach the derived Stop.
    virtual ~TBrondaloSource() = default;
    friend struct TBrondaloSourceDeleter;

    // A handler may free this source (an ended source unloads its player),
    // so a copy runs and nothing of the source is touched afterwards; what
    // it raises goes to the error sink.
    void FireEvent(const TSourceEvent& event)
    {
        const TSourceEvent handler = event;
        if (handler) RunLogged([&] { handler(this); });
    }

    bool FPFL = false;
    bool FOpened = false;
    std::int64_t FFadeOutPosition = 0;
    std::int64_t FCueOutPosition = 0;
};

// Stops the source (a failing Stop is swallowed: destruction never throws),
// then releases it.
struct TBrondaloSourceDeleter {
    void operator()(TBrondaloSource* source) const noexcept;
};

using TBrondaloSourcePtr = std::unique_ptr<TBrondaloSource, TBrondaloSourceDeleter>;
