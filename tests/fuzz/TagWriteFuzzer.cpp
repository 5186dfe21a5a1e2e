// Bytes from the fuzzer become an MP3 file whose tag the item's writer
// changes; what must hold afterwards is the tests' oracle: the file as it
// was, or its audio untouched and the new XML read back.
#include "support/TagWriteOracle.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the system has it: every write is flushed to disk.
    static const QTemporaryDir folder(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/brondalo-fuzz-XXXXXX"));
    const QString fault = TagWriteCaseFault(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                            folder.filePath(QStringLiteral("case.mp3")));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "tag write fault: %s\n", fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}
