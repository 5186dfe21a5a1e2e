/*
 * Checks the ALSA MIDI interface from outside. Listing its devices must write nothing to standard
 * error and give a count from 0 to 256, and 0 on a machine without a sequencer device. Asking for
 * the device just past the list must throw.
 */
#include "input/AlsaMidiInterface.h"
#include "platform/core/Errors.h"
#include "platform/midi/AlsaSequencerDriver.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Everything the calls write to the standard error stream.
template <typename F>
std::string StandardErrorOf(F&& calls)
{
    // Flushing first keeps output buffered before the calls out of the capture, and the saved
    // descriptor lets fd 2 be restored afterwards.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    calls();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(capture);
    return text;
}

TEST(MidiAlsaSequencer, ListsQuietlyAndWithoutASequencerNothing)
{
    int count = -1;
    const std::string errors = StandardErrorOf([&] { count = AlsaMidiInterfaceClass()->GetDeviceCount(); });
    EXPECT_EQ(errors, "");
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 256);
    if (!QFile::exists(QStringLiteral("/dev/snd/seq"))) {
        EXPECT_EQ(count, 0);
    }
}

TEST(MidiAlsaSequencer, NoInputBeyondTheDeviceList)
{
    const int count = AlsaMidiInterfaceClass()->GetDeviceCount();
    try {
        // count is one past the last valid index; the delete frees the device should Create return
        // one instead of throwing.
        delete AlsaMidiInterfaceClass()->Create(nullptr, count);
        ADD_FAILURE() << "opened a device beyond the list";
    } catch (const EBrondalo& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Invalid device ID"));
    }
}

}  // namespace
