#pragma once

#include "platform/decoding/DecodeError.h"

#include <QString>

#include <atomic>
#include <chrono>

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// One opened audio input: a local file or an HTTP(S) URL, demuxed by FFmpeg,
// with the decoder for its audio stream ready. Nothing from outside ever
// picks an FFmpeg protocol or container: a file is opened as a plain path,
// a URL only over HTTP or HTTPS (certificates verified), and only the
// containers of the supported formats are accepted.
class TMediaInput {
public:
    TMediaInput();
    ~TMediaInput();
    TMediaInput(const TMediaInput&) = delete;
    TMediaInput& operator=(const TMediaInput&) = delete;

    TDecodeError OpenFile(const QString& path);
    // timeoutMs bounds the whole open, and afterwards each read of the
    // network. An https:// URL is never followed to plain HTTP.
    TDecodeError OpenUrl(const QString& url, int timeoutMs);

    // Closes the input and its decoder, to be opened again or not; Abort
    // may still be called meanwhile from another thread.
    void Close();

    // Makes a blocking open or read return with an error; callable from any
    // thread. An aborted input stays aborted.
    void Abort() { FAborted.store(true); }
    bool Aborted() const { return FAborted.load(); }

    bool IsNetwork() const { return FNetwork; }
    // Whether the input can be repositioned (always for files).
    bool Seekable() const;

    AVFormatContext* Format() const { return FFormat; }
    AVStream* Stream() const;
    AVCodecContext* Codec() const { return FCodec; }

    // The next packet of the audio stream: 0, AVERROR_EOF at the end, or
    // another FFmpeg error. Packets of other streams are skipped.
    int ReadPacket(AVPacket* packet);

private:
    TDecodeError Open(const QByteArray& location, const char* protocols, const char* formats,
                      int timeoutMs);
    TDecodeError OpenDecoder();
    static int InterruptRequested(void* input);

    using TClock = std::chrono::steady_clock;

    std::atomic<bool> FAborted{false};
    std::atomic<TClock::time_point> FOpenDeadline{TClock::time_point::max()};
    bool FNetwork = false;
    AVIOContext* FIo = nullptr;
    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    int FStreamIndex = -1;
};
