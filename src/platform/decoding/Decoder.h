#pragma once

#include "platform/decoding/DecodeError.h"
#include "platform/decoding/MediaInput.h"
#include "platform/decoding/PacketIndex.h"
#include "platform/decoding/SampleConverter.h"
#include "platform/decoding/StreamDecoder.h"

#include <QString>

#include <cstdint>
#include <memory>

struct AVFrame;
struct AVPacket;

// Decodes one file or URL stream into interleaved float stereo at the
// output rate the engine mixes at.
//
// Positions and lengths count output frames. The engine's byte positions
// are those of the same audio as 16-bit stereo: BytesPerFrame bytes a frame.
//
// A file's length is exact: decoding it from the start yields exactly
// Length() frames, and a seek lands on the frame asked for with the samples
// an unbroken decode has there. A URL stream has no index; a live one
// (no known size) has the length 0 and cannot seek.
//
// A long file is not measured at open, which would hold up the opening
// thread for as long as reading the whole file takes. Its length is then
// the container's (exact for Ogg, from the granule positions, for MP3 with
// an info header and encoder tag, and for PCM; an estimate for other MP3
// and for WMA) until the index is complete, when
// LengthKnown() turns true and Length() is exact. The index grows in steps
// (IndexStep, on the decoding thread while it has nothing else to do) and
// as far as needed by every seek and read, so playing never waits for more
// of it than the audio it plays.
//
// All calls but Abort belong to one thread.
class TDecoder : public IStreamDecoder {
public:
    static constexpr int Channels = TSampleConverter::Channels;
    // Files up to this long by their container are measured at open.
    static constexpr int DefaultMeasureAtOpenMs = 30000;

    explicit TDecoder(int outputRate, int measureAtOpenMs = DefaultMeasureAtOpenMs);
    ~TDecoder() override;
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // Opens a local file by its path (never as a URL) and measures it.
    TDecodeError OpenFile(const QString& path) override;
    // Opens an http:// or https:// URL; anything else is refused.
    TDecodeError OpenUrl(const QString& url, int timeoutMs = DefaultUrlTimeoutMs) override;

    // Makes a blocking open or read on another thread return with an error
    // (DecodeErrorUnknown); the decoder is of no further use afterwards.
    void Abort() override
    {
        FInput.Abort();
        FScanInput.Abort();
    }
    bool Aborted() const { return FInput.Aborted(); }

    bool IsOpen() const { return FOpen; }
    bool IsLive() const override { return FOpen && !FIndexed && FLength == 0; }
    int OutputRate() const override { return FOutputRate; }
    int SourceRate() const { return FSourceRate; }
    int SourceChannels() const { return FSourceChannels; }

    std::int64_t Length() const override { return FLength; }
    bool LengthKnown() const override { return !FIndexed || FIndex.Complete(); }
    bool IndexStep() override;
    std::int64_t Position() const { return FPosition; }
    static std::int64_t FramesToBytes(std::int64_t frames) { return frames * BytesPerFrame; }
    static std::int64_t BytesToFrames(std::int64_t bytes) { return bytes / BytesPerFrame; }

    // Moves to an output frame from 0 to Length() (the end) of a file.
    TDecodeError Seek(std::int64_t frame) override;

    // Decodes up to frames frames into out (frames * Channels floats).
    // Returns the frames written, 0 at the end, or -1 on an error, whose
    // code Error() then gives. After a failure of the input every read
    // fails until a seek.
    int Read(float* out, int frames) override;
    TDecodeError Error() const { return FError; }

private:
    TDecodeError Opened();
    TDecodeError BeginIndex();
    TDecodeError ExtendIndex();
    TDecodeError IndexUpTo(std::int64_t sample);
    TDecodeError IndexPacket(const AVPacket& packet);
    TDecodeError DecodeMore();
    TDecodeError DecodePacket(AVPacket* packet);
    TDecodeError FinishInput();
    TDecodeError ReceiveFrames(int expected);
    TDecodeError Deliver(const AVFrame& frame, int count);
    TDecodeError DeliverSilence(int count);
    TDecodeError PositionInput(std::size_t packet);
    int Fail(TDecodeError error);

    TMediaInput FInput;
    // The second reading of a long file, which measures it for the index.
    TMediaInput FScanInput;
    QString FPath;
    TPacketIndex FIndex;
    TSampleConverter FConverter;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> FPacket;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> FFrame;
    int FOutputRate;
    int FMeasureAtOpenMs;
    int FSourceRate = 0;
    int FSourceChannels = 0;
    bool FOpen = false;
    bool FIndexed = false;
    bool FMpegAudio = false;
    TDecodeError FError = DecodeOk;
    // A failure of the measuring, which every seek and read beyond what
    // was measured then gives.
    TDecodeError FIndexError = DecodeOk;
    // The failure of the input, repeated by every read until a seek.
    TDecodeError FFailure = DecodeOk;

    std::int64_t FLength = 0;
    // The length the file states, in source samples; 0 when unknown.
    std::int64_t FStatedSamples = 0;
    std::int64_t FPosition = 0;
    // Output frames the converter gives before the position sought.
    std::int64_t FDiscardOutput = 0;
    // Source samples before this position are not converted (a seek's lead).
    std::int64_t FFeedFrom = 0;
    // Source position of the next decoded sample.
    std::int64_t FSourcePosition = 0;
    // The index entry of the next packet, and a packet read ahead by a seek.
    std::size_t FNextPacket = 0;
    bool FHavePacket = false;
    bool FInputEnded = false;
};
