/*
 * Names a container from fixed signatures at the start of a file, and otherwise recognises MP3 by
 * an ID3v2 tag followed by a valid MPEG audio frame header. SniffedDemuxer tries the signatures in
 * turn; Id3v2TagSize and IsMpegAudioFrameHeader serve its last check.
 */
#include "platform/decoding/ContainerSniff.h"

#include <cstring>

namespace {

constexpr std::size_t Id3v2HeaderSize = 10;
constexpr unsigned char AsfHeaderGuid[16] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                             0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};

bool StartsWith(const unsigned char* bytes, std::size_t size, const void* signature, std::size_t length,
                std::size_t at = 0)
{
    // The size check comes first, so memcmp never reads past the buffer.
    return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
}

}  // namespace

bool IsMpegAudioFrameHeader(const unsigned char* p, std::size_t size)
{
    // A frame header begins with 11 set sync bits.
    if (size < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
    const int version = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    const int bitRate = p[2] >> 4;
    const int rate = (p[2] >> 2) & 3;
    // Version 1, layer 0 and sample rate index 3 are reserved; bit rate index 0 is free format.
    return version != 1 && layer != 0 && bitRate != 0 && bitRate != 15 && rate != 3;
}

std::int64_t Id3v2TagSize(const unsigned char* head, std::size_t size)
{
    if (!StartsWith(head, size, "ID3", 3) || size < Id3v2HeaderSize) return 0;
    // Seven bits per byte, high bits ignored: bytes 00 00 02 01 give 2<<7|1 = 257, so a tag of 267
    // bytes.
    const std::int64_t body = std::int64_t(head[6] & 0x7f) << 21 | std::int64_t(head[7] & 0x7f) << 14
                              | std::int64_t(head[8] & 0x7f) << 7 | std::int64_t(head[9] & 0x7f);
    // Flag bit 4 marks a footer, ten bytes more.
    const bool footer = head[5] & 0x10;
    return std::int64_t(Id3v2HeaderSize) + body + (footer ? std::int64_t(Id3v2HeaderSize) : 0);
}

const char* SniffedDemuxer(const unsigned char* head, std::size_t headSize, const unsigned char* audio,
                           std::size_t audioSize)
{
    if (StartsWith(head, headSize, "OggS", 4)) return "ogg";
    if (StartsWith(head, headSize, "RIFF", 4) && StartsWith(head, headSize, "WAVE", 4, 8)) return "wav";
    if (StartsWith(head, headSize, "FORM", 4)
        && (StartsWith(head, headSize, "AIFF", 4, 8) || StartsWith(head, headSize, "AIFC", 4, 8)))
        return "aiff";
    if (StartsWith(head, headSize, AsfHeaderGuid, sizeof AsfHeaderGuid)) return "asf";
    if (Id3v2TagSize(head, headSize) > 0 && IsMpegAudioFrameHeader(audio, audioSize)) return "mp3";
    return nullptr;
}
