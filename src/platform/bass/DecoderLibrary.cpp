/*
 * Loads the decoding library once, at the first NewStreamDecoder call, and makes each decoder
 * through the entry found there. A missing library or entry becomes BASS_ERROR_CODEC, and a
 * decoder the entry fails to make becomes BASS_ERROR_MEM.
 */
#include "platform/bass/DecoderLibrary.h"

#include "platform/bass/Bass.h"
#include "platform/core/ExeFolder.h"

#include <QFile>

#include <cstdio>

#include <dlfcn.h>

namespace {

// The library the build puts beside the programs (src/CMakeLists.txt).
const char* const DecodingLibraryName = "libbrondalo_decoding.so";

TNewStreamDecoder* LoadDecodingLibrary()
{
    const QByteArray path = QFile::encodeName(ExeFolder() + QLatin1String(DecodingLibraryName));
    // Never closed: every decoder's code lives there.
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "Cannot load the decoders: %s\n", dlerror());
        return nullptr;
    }
    void* entry = dlsym(library, NewStreamDecoderSymbol);
    if (!entry) std::fprintf(stderr, "Cannot load the decoders: %s\n", dlerror());
    // nullptr when the symbol is missing, which NewStreamDecoder then reports as a codec error.
    return reinterpret_cast<TNewStreamDecoder*>(entry);
}

}  // namespace

std::unique_ptr<IStreamDecoder> NewStreamDecoder(int outputRate, int& error)
{
    // A function-local static, so the library is looked for at most once per process, even when
    // that fails. Its message therefore goes to stderr only once.
    static TNewStreamDecoder* const newDecoder = LoadDecodingLibrary();
    if (!newDecoder) {
        error = BASS_ERROR_CODEC;
        return nullptr;
    }
    std::unique_ptr<IStreamDecoder> decoder(newDecoder(outputRate));
    error = decoder ? BASS_OK : BASS_ERROR_MEM;
    return decoder;
}
