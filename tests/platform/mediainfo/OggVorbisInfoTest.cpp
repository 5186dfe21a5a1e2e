/*
 * Checks the Ogg Vorbis reader on files written by the test support code and by oggenc. It covers
 * the stream and comment fields of one stream, the refusal of paths that hold no Vorbis file, and
 * the summed duration of two streams joined end to end. Durations are in ticks of 100 ns, so 48000
 * * 3 / 2 = 72,000 frames at 48 kHz give 1.5 s, or 15,000,000 ticks.
 */
#include "platform/core/Errors.h"
#include "platform/mediainfo/OggVorbisInfo.h"
#include "support/AudioFiles.h"
#include "support/ExternalTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

TEST(OggVorbisInfo, StreamAndCommentsOfAGeneratedFile)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("tagged.ogg"));
    const TTestAudio audio{TTestAudioFormat::OggVorbis, 48000, 1, 48000 * 3 / 2};
    // The title holds a non-ASCII letter that must come back unchanged. TRACKNUMBER is given as
    // "7/12", and only the number before the slash is expected in Track.
    const TTestAudioTags tags = {{QStringLiteral("TITLE"), QStringLiteral("Morgenlied Ä")},
                  {QStringLiteral("ARTIST"), QStringLiteral("Band")},
                  {QStringLiteral("ALBUM"), QStringLiteral("Album")},
                  {QStringLiteral("TRACKNUMBER"), QStringLiteral("7/12")},
                  {QStringLiteral("DATE"), QStringLiteral("2026")},
                  {QStringLiteral("GENRE"), QStringLiteral("Pop")},
                  {QStringLiteral("COMMENT"), QStringLiteral("Brondalo cue=5")}};
    WriteTestAudio(path, audio, tags);

    const TOggVorbisInfo info = ReadOggVorbisInfo(path);
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.SampleRate, 48000);
    EXPECT_EQ(info.DurationTicks, 15'000'000);
    EXPECT_GT(info.AverageBitRate, 0);
    EXPECT_EQ(info.Title, QStringLiteral("Morgenlied Ä"));
    EXPECT_EQ(info.Artist, QStringLiteral("Band"));
    EXPECT_EQ(info.Album, QStringLiteral("Album"));
    EXPECT_EQ(info.Track, 7);
    EXPECT_EQ(info.Date, QStringLiteral("2026"));
    EXPECT_EQ(info.Genre, QStringLiteral("Pop"));
    EXPECT_EQ(info.Comment, QStringLiteral("Brondalo cue=5"));
    EXPECT_FALSE(info.Vendor.isEmpty());
}

TEST(OggVorbisInfo, WhatIsNoVorbisFileRaises)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("a.ogg"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 4410});
    // A FIFO is refused at once: opening it would wait for a writer.
    const QString fifo = dir.File(QStringLiteral("fifo.ogg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A WAV file with an .ogg name, a missing file, a directory and the FIFO must each raise
    // EBrondalo.
    for (const QString& path : {wav, dir.File(QStringLiteral("missing.ogg")), dir.Path(), fifo})
        EXPECT_THROW(ReadOggVorbisInfo(path), EBrondalo) << path.toStdString();
}

TEST(OggVorbisInfo, EachPartOfAChainCountsAtItsOwnRate)
{
    TTempDir dir;
    const struct {
        int Rate;
        std::int64_t Frames;
    } parts[] = {{44100, 135'055}, {22050, 15'312}};
    // The two encoded files are joined byte for byte into one chained stream whose second part
    // runs at half the rate of the first.
    QByteArray chain;
    for (const auto& part : parts) {
        const QString wav = dir.File(QStringLiteral("part%1.wav").arg(part.Rate));
        const QString ogg = dir.File(QStringLiteral("part%1.ogg").arg(part.Rate));
        WriteTestAudio(wav, {TTestAudioFormat::Wav, part.Rate, 2, part.Frames});
        RunTool(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-o"), ogg, wav});
        chain += ReadFileBytes(ogg);
    }
    const QString path = dir.File(QStringLiteral("chain.ogg"));
    WriteFileBytes(path, chain);
    const TOggVorbisInfo info = ReadOggVorbisInfo(path);
    // 135,055 / 44,100 s and 15,312 / 22,050 s, each in whole ticks.
    EXPECT_EQ(info.DurationTicks, 30'624'716 + 6'944'217);
    // The reported rate is that of the first part.
    EXPECT_EQ(info.SampleRate, 44100);
}
