#pragma once

#include <QString>

#include <cstdint>

// The exact length of an MPEG audio layer III file as its encoder recorded
// it in the info header of the first frame: the frames it counts, less the
// encoder's delay and padding from the encoder tag that follows (written by
// LAME and by FFmpeg alike). It is what a decoder that trims both yields,
// known without reading the file through. 0 when the file has no such
// header, or cannot be read.
std::int64_t MpegGaplessSamples(const QString& path);
