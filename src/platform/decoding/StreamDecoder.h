#pragma once

#include "platform/decoding/DecodeError.h"

#include <QString>

#include <cstdint>

// A stream's decoder as the engine drives it. The engine reaches it only
// through this face, so that the device side carries no decoding library:
// the decoders live in a library of their own (DecoderLibrary.h), loaded
// when the first stream opens. Defined wholly here, so that both sides
// have it without linking each other.
class IStreamDecoder {
public:
    // The engine's byte positions are those of the audio as 16-bit stereo.
    static constexpr int BytesPerFrame = 4;
    static constexpr int DefaultUrlTimeoutMs = 10000;

    virtual ~IStreamDecoder() = default;

    virtual TDecodeError OpenFile(const QString& path) = 0;
    virtual TDecodeError OpenUrl(const QString& url, int timeoutMs = DefaultUrlTimeoutMs) = 0;
    // Makes a blocking open or read on another thread return with an error.
    virtual void Abort() = 0;

    virtual bool IsLive() const = 0;
    virtual int OutputRate() const = 0;
    virtual std::int64_t Length() const = 0;
    // Whether Length() is the measured one (always for URL streams).
    virtual bool LengthKnown() const = 0;
    // Measures a little more of a long file; returns whether more is left.
    // An error of the second reading ends the measuring with what it read.
    virtual bool IndexStep() = 0;

    virtual TDecodeError Seek(std::int64_t frame) = 0;
    // Returns the frames written, 0 at the end, or -1 on an error.
    virtual int Read(float* out, int frames) = 0;
};

// The one function the decoding library exports, by this name: a new
// decoder for the output rate, or nullptr when there is no memory.
using TNewStreamDecoder = IStreamDecoder*(int outputRate);
inline constexpr const char* NewStreamDecoderSymbol = "BrondaloNewStreamDecoder";
