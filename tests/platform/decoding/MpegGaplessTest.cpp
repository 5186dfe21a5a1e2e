/*
 * Checks MpegGaplessSamples against real decoding. Each case writes a test file, decodes it whole,
 * and expects the reported sample count to equal the decoded count, or 0 when the file has no
 * stated length. A second test expects 0 for truncated prefixes of a valid file and for a missing
 * file.
 */
#include "platform/decoding/MpegGapless.h"
#include "support/AudioFiles.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// One second at 44.1 kHz plus 333 more, so the length is not a whole second.
constexpr std::int64_t Frames = 44100 + 333;

struct TGaplessCase {
    const char* Name;
    TTestAudioFormat Format;
    int Rate;
    TTestAudioTags Tags;
    bool Stated;  // whether the file states its length
};

} // namespace

TEST(MpegGapless, TheInfoHeaderStatesTheDecodedLengthBehindATagOrNothing)
{
    const TGaplessCase cases[] = {
        {"cbr", TTestAudioFormat::Mp3, 44100, {}, true},
        {"vbr behind an ID3v2 tag", TTestAudioFormat::Mp3Vbr, 44100, {{"TITLE", "Song"}, {"ARTIST", "Band"}}, true},
        {"MPEG-2", TTestAudioFormat::Mp3Vbr, 22050, {}, true},
        {"no info header", TTestAudioFormat::Mp3VbrNoHeader, 44100, {}, false},
        {"layer II", TTestAudioFormat::Mp2, 44100, {}, false},
    };
    TTempDir dir;
    // The same path is rewritten for every case, so each case reads only its own file.
    for (const TGaplessCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.File(QStringLiteral("sound.mp3"));
        WriteTestAudio(path, {c.Format, c.Rate, 2, Frames}, c.Tags);
        // DecodeWhole's result is divided by the two channels the file was written with, giving
        // frames per channel.
        const std::int64_t decoded = static_cast<std::int64_t>(DecodeWhole(path, c.Rate).size() / 2);
        EXPECT_EQ(MpegGaplessSamples(path), c.Stated ? decoded : 0);
    }
}

TEST(MpegGapless, AFileCutShortOrMissingStatesNothing)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("sound.mp3"));
    WriteTestAudio(path, {TTestAudioFormat::Mp3, 44100, 2, Frames});
    const QByteArray whole = ReadFileBytes(path);
    const QString cut = dir.File(QStringLiteral("cut.mp3"));
    // Each prefix of a valid file, down to empty, must give 0 rather than a partial count.
    for (const qsizetype size : {0, 3, 40, 150}) {
        SCOPED_TRACE(size);
        WriteFileBytes(cut, whole.left(size));
        EXPECT_EQ(MpegGaplessSamples(cut), 0);
    }
    EXPECT_EQ(MpegGaplessSamples(dir.File(QStringLiteral("missing.mp3"))), 0);
}
