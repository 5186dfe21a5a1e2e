#pragma once

// Failures of the decoding layer, numbered as the engine's error codes, so a
// stream can hand them on unchanged.
enum TDecodeError : int {
    DecodeOk = 0,
    DecodeErrorMem = 1,        // out of memory
    DecodeErrorFileOpen = 2,   // the file or URL could not be opened
    DecodeErrorPosition = 7,   // a position outside the stream
    DecodeErrorIllParam = 20,  // a parameter out of its range
    DecodeErrorNoNet = 32,     // no connection to the server
    DecodeErrorNotAvail = 37,  // not available for this stream (seeking a live stream)
    DecodeErrorTimeout = 40,   // the server did not answer in time
    DecodeErrorFileForm = 41,  // an unsupported file format
    DecodeErrorCodec = 44,     // no decoder for the stream's codec
    DecodeErrorUnknown = -1,
};

// The code for an FFmpeg error while opening or reading the input (not
// while probing the format, which is always DecodeErrorFileForm). A network
// input maps connection failures to DecodeErrorNoNet; a file never does.
TDecodeError DecodeErrorFromInput(int averror, bool network);
