#pragma once

#include "platform/decoding/StreamDecoder.h"

#include <memory>

// The decoders live in a library beside the program (libbrondalo_decoding.so),
// loaded at the first stream: FFmpeg brings a hundred libraries with it,
// which a program that only lists and tests devices, as the configuration
// utility does, should not load at start.

// A new decoder for the output rate. Without the library, or when its entry
// is missing, the failure goes to stderr once and every call gives nullptr
// with BASS_ERROR_CODEC; nullptr with BASS_ERROR_MEM when memory fails.
std::unique_ptr<IStreamDecoder> NewStreamDecoder(int outputRate, int& error);
