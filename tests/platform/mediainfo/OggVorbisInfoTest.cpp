#include "platform/core/Errors.h"
#include "platform/mediainfo/OggVorbisInfo.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(OggVorbisInfo, StreamAndCommentsOfAGeneratedFile)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("tagged.ogg"));
    const TTestAudio audio{TTestAudioFormat::OggVorbis, 48000, 1, 48000 * 3 / 2};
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
    for (const QString& path : {wav, dir.File(QStringLiteral("missing.ogg")), dir.Path()})
        EXPECT_THROW(ReadOggVorbisInfo(path), EBrondalo) << path.toStdString();
}
