#pragma once

#include <cstddef>
#include <cstdint>

// What a local file's first bytes tell about its container, so that opening
// it need not run the probe of every demuxer FFmpeg has.

// The bytes an ID3v2 tag at the start of head takes, its footer included;
// 0 when head does not begin with one (or is shorter than its header).
std::int64_t Id3v2TagSize(const unsigned char* head, std::size_t size);

// Whether p begins with a frame header of MPEG audio, layer I to III, with
// none of its fields at a reserved value (and not of the free format, which
// only a probe tells from noise).
bool IsMpegAudioFrameHeader(const unsigned char* p, std::size_t size);

// The FFmpeg demuxer of the engine's file formats that the bytes name:
// "ogg", "wav", "aiff" or "asf" by the signature at the start of head, and
// "mp3" for an ID3v2 tag followed by an MPEG audio frame header (audio
// holds the bytes after the tag). nullptr when they name none of them
// for certain: FFmpeg's probe decides then.
const char* SniffedDemuxer(const unsigned char* head, std::size_t headSize, const unsigned char* audio,
                           std::size_t audioSize);
