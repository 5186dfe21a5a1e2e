#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "platform/i18n/Gettext.h"
#include "platform/mediainfo/MpegInfo.h"
#include "support/ArchiveCorpus.h"
#include "support/ExternalTools.h"
#include "support/ReferenceDecode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string Described(const TCorpusFile& file)
{
    return (file.Name + QStringLiteral(": ") + file.HowMade).toStdString();
}

QString FramesLine(const QStringList& lines)
{
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Frames: "))) return line;
    return QStringLiteral("(no frame count)");
}

} // namespace

// Every file of the archive is measured as a decoder plays it: the frames
// FFmpeg's demuxer finds (in the undamaged file where bytes were damaged,
// less the frames the damage cost) and the whole seconds they last; for
// Ogg and WAV the whole seconds FFmpeg's decoders give.
TEST(ArchiveLengths, EveryFileLastsAsADecoderPlaysIt)
{
    UseLanguage(QStringLiteral("C"));
    const std::vector<TCorpusFile>& corpus = ArchiveCorpus();
    ASSERT_GT(corpus.size(), 50u);
    for (const TCorpusFile& file : corpus) {
        SCOPED_TRACE(Described(file));
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(file.Path, true);
        if (file.StreamRefused) {
            EXPECT_TRUE(item->GetHasError());
            continue;
        }
        EXPECT_FALSE(item->GetHasError());
        if (file.Audio != TCorpusAudio::Mpeg) {
            const TDecodedAudio decoded = DecodeAudio(file.ReferencePath);
            ASSERT_GT(decoded.SampleRate, 0);
            EXPECT_EQ(item->GetDuration() / TicksPerSecond, decoded.Samples / decoded.SampleRate);
            continue;
        }
        const TDemuxedAudio reference = DemuxAudio(file.ReferencePath);
        ASSERT_GT(reference.Packets, 0);
        ASSERT_GT(reference.SamplesPerPacket, 0);
        const std::int64_t frames = reference.Packets - file.FramesDestroyed;
        EXPECT_EQ(FramesLine(item->GetInfoLines()), QStringLiteral("Frames: %1").arg(frames));
        EXPECT_EQ(item->GetDuration() / TicksPerSecond, frames * reference.SamplesPerPacket / reference.SampleRate);
    }
}

// The stream information fails where it must; the tags do not.
TEST(ArchiveLengths, RefusedStreamsKeepTheirTagsAndSayWhy)
{
    UseLanguage(QStringLiteral("C"));
    for (const TCorpusFile& file : ArchiveCorpus()) {
        if (!file.StreamRefused) continue;
        SCOPED_TRACE(Described(file));
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(file.Path, true);
        const QString error = item->GetInfoLines().last();
        EXPECT_TRUE(error.startsWith(QLatin1String("Error retrieving MP3 info: "))) << error.toStdString();
        if (file.Name.contains(QLatin1String("freeformat"))) {
            EXPECT_TRUE(error.endsWith(QLatin1String("MPEG audio in free format is not supported")))
                << error.toStdString();
        } else {
            EXPECT_EQ(item->GetTitle(), QStringLiteral("Song beyond"));
            EXPECT_EQ(item->GetArtist(), QStringLiteral("Band"));
            EXPECT_EQ(item->GetPositions().GetPositionValue(ptCueIn), 500000);
            EXPECT_TRUE(error.endsWith(QLatin1String("no MPEG audio frame"))) << error.toStdString();
        }
    }
}

namespace {

// The bit rate ogginfo prints after label, in bit/s; -1 where it says the
// rate is not set, -2 where it prints no such line.
long OgginfoBitRate(const QString& output, const QString& label)
{
    for (QString line : output.split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(label)) continue;
        if (line.contains(QLatin1String("not set"))) return -1;
        return std::lround(line.section(u' ', -2, -2).toDouble() * 1000.0);
    }
    return -2;
}

// Our line's value after label, with the same markers.
long LineBitRate(const QStringList& lines, const QString& label)
{
    for (const QString& line : lines)
        if (line.startsWith(label)) return line.mid(label.size()).toLong();
    return -1;
}

} // namespace

// An Ogg file's bit rates read as ogginfo reads them; one it says is not
// set is left out, and so is an average where nothing plays.
TEST(ArchiveOggInformation, BitRatesAgreeWithOgginfo)
{
    UseLanguage(QStringLiteral("C"));
    int files = 0;
    for (const TCorpusFile& file : ArchiveCorpus()) {
        if (file.Audio != TCorpusAudio::OggVorbis) continue;
        SCOPED_TRACE(Described(file));
        ++files;
        const QString output =
            QString::fromUtf8(RunToolOrRaise(QStringLiteral("ogginfo"), {file.Path}, TToolExit::AnyCode));
        const QStringList lines = CreateFileItem(file.Path, true)->GetInfoLines();
        EXPECT_EQ(LineBitRate(lines, QStringLiteral("Nominal bit rate: ")),
                  OgginfoBitRate(output, QStringLiteral("Nominal bitrate")));
        const long average = OgginfoBitRate(output, QStringLiteral("Average bitrate: "));
        ASSERT_GT(average, 0) << output.toStdString();
        EXPECT_NEAR(LineBitRate(lines, QStringLiteral("Average bit rate: ")), average, 1);
    }
    EXPECT_GE(files, 6);
}
