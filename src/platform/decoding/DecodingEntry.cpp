#include "platform/decoding/Decoder.h"

#include <new>

// The decoding library's entry, which the engine looks up by name once it
// has loaded the library.
extern "C" __attribute__((visibility("default"))) IStreamDecoder* BrondaloNewStreamDecoder(int outputRate)
{
    try {
        return new TDecoder(outputRate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
