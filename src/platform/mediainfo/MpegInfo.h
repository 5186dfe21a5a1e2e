#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class TFileBytes;

// What the frame headers of an MPEG audio file (layers I to III) say.
struct TMpegInfo {
    // The raw header fields: version 0 = 2.5, 2 = 2, 3 = 1; layer 1 = III,
    // 2 = II, 3 = I; channel mode 0 stereo, 1 joint stereo, 2 dual channel,
    // 3 single channel.
    int VersionField = 0;
    int LayerField = 0;
    int ChannelMode = 0;
    int SampleRate = 0;
    int SamplesPerFrame = 0;
    // kbit/s: the first frame's, or the average where the rate varies.
    int BitRate = 0;
    bool Vbr = false;
    std::int64_t Frames = 0;

    // The length in whole seconds, truncated.
    std::int64_t Seconds() const;
};

// Reads fileName. Raises EBrondalo when it cannot be read or holds no
// MPEG audio frame.
TMpegInfo ReadMpegInfo(const QString& fileName);
// The same through a file already open, which a tag reader may share.
TMpegInfo ReadMpegInfo(TFileBytes& bytes);
// Where the first frame of MPEG audio after the tags at the start begins,
// looked for as far as ReadMpegInfo looks: from there on the file is audio,
// which a tag writer must not touch. None where no frame is found.
std::optional<std::int64_t> FirstMpegFrame(TFileBytes& bytes);
// The same on bytes already in memory; name is only for the messages.
TMpegInfo ParseMpegInfo(const unsigned char* data, std::int64_t size, const QString& name);
