/*
 * Tests the container sniffer. Id3v2TagSize measures an ID3v2 tag at the start of a buffer.
 * SniffedDemuxer names a demuxer from up to 16 leading bytes plus up to 4 bytes just after any
 * tag, or gives null to leave the choice to a probe. The Sniff helper feeds both: tag size first,
 * then the bytes that follow the tag. Id3Tag builds tags of a chosen size so the tests can place
 * audio after them. Files written by the test-audio support check each format end to end.
 */
#include "platform/decoding/ContainerSniff.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

namespace {

const char* Sniff(const QByteArray& bytes)
{
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::int64_t tag = Id3v2TagSize(head, std::size_t(bytes.size()));
    // With no tag the size is 0, so the audio bytes are the first four. If a tag claims more than
    // the buffer holds, mid gives fewer bytes or none, and the sniffer receives their real count.
    const QByteArray audio = bytes.mid(qsizetype(tag), 4);
    return SniffedDemuxer(head, std::size_t(std::min<qsizetype>(bytes.size(), 16)),
                          reinterpret_cast<const unsigned char*>(audio.constData()), std::size_t(audio.size()));
}

std::string Name(const char* demuxer)
{
    // A null result becomes (probe), so results compare as strings and print readably in failure
    // messages.
    return demuxer ? demuxer : "(probe)";
}

// An ID3v2.4 tag of body bytes, with a footer when asked.
QByteArray Id3Tag(int body, bool footer = false)
{
    // The header is the ID3 marker, version 4 and revision 0, then a flags byte whose 0x10 bit
    // announces the footer. Next comes the body size in four bytes of seven bits each, highest
    // first: for 300 those bytes are 0, 0, 2 and 44. The footer is ten bytes starting with 3DI.
    QByteArray tag("ID3\x04\x00", 5);
    tag.append(char(footer ? 0x10 : 0));
    for (const int shift : {21, 14, 7, 0}) tag.append(char((body >> shift) & 0x7f));
    tag.append(QByteArray(body, '\0'));
    if (footer) tag.append(QByteArray("3DI\x04\x00\x10", 6)).append(QByteArray(4, '\0'));
    return tag;
}

}  // namespace

TEST(ContainerSniff, FilesOfEveryFormatNameTheirDemuxer)
{
    TTempDir dir;
    const struct {
        TTestAudioFormat Format;
        const char* Demuxer;
    } cases[] = {{TTestAudioFormat::Wav, "wav"},       {TTestAudioFormat::Aiff, "aiff"},
                 {TTestAudioFormat::OggVorbis, "ogg"}, {TTestAudioFormat::Wma, "asf"},
                 {TTestAudioFormat::Mp3, "mp3"},       {TTestAudioFormat::Mp2, "mp3"}};
    // Each format is written at 44,100 Hz stereo for 4410 frames and read back whole. Layer II
    // must still name the mp3 demuxer.
    for (const auto& c : cases) {
        const QString path = dir.File(QStringLiteral("sound") + TestAudioExtension(c.Format));
        WriteTestAudio(path, {c.Format, 44100, 2, 4410});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // An MPEG file is told only by the tag before its first frame.
        if (std::string(c.Demuxer) == "mp3" && !bytes.startsWith("ID3")) bytes.prepend(Id3Tag(300));
        EXPECT_EQ(Name(Sniff(bytes)), c.Demuxer) << path.toStdString();
    }
}

TEST(ContainerSniff, AnythingNotCertainIsLeftToTheProbe)
{
    const QByteArray frame("\xff\xfb\x90\x64", 4);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Demuxer;
    } cases[] = {
        {"tag and frame", Id3Tag(100) + frame, "mp3"},
        {"tag with footer and frame", Id3Tag(100, true) + frame, "mp3"},
        {"frame without tag", frame + QByteArray(100, '\0'), nullptr},
        {"tag before no frame", Id3Tag(100) + QByteArray("fLaC\0\0\0\x22", 8), nullptr},
        {"tag before a reserved version", Id3Tag(10) + QByteArray("\xff\xeb\x90\x64", 4), nullptr},
        {"tag before a free-format frame", Id3Tag(10) + QByteArray("\xff\xfb\x00\x64", 4), nullptr},
        {"tag cut short", Id3Tag(100).left(60), nullptr},
        {"RIFF of another kind", QByteArray("RIFF\x10\0\0\0AVI LIST", 16), nullptr},
        {"FORM of another kind", QByteArray("FORM\x10\0\0\08SVXVHDR", 16), nullptr},
        {"Ogg signature", QByteArray("OggS\0\x02\0\0\0\0\0\0\0\0\0\0", 16), "ogg"},
        {"too short for a signature", QByteArray("Ogg", 3), nullptr},
        {"empty", QByteArray(), nullptr},
    };
    // Only a tag followed by a frame header the sniffer accepts names mp3. A bare frame, a tag
    // before other data, the reserved-version and free-format headers, and a 110-byte tag cut to
    // 60 bytes all fall to the probe. RIFF and FORM need their own form types, while OggS alone
    // names ogg when 16 bytes are given.
    for (const auto& c : cases) EXPECT_EQ(Name(Sniff(c.Bytes)), Name(c.Demuxer)) << c.Name;
}

TEST(ContainerSniff, TagSizesCountHeaderBodyAndFooter)
{
    const auto size = [](const QByteArray& bytes) {
        return Id3v2TagSize(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    };
    // A tag counts its 10-byte header, its body and, when flagged, a 10-byte footer. A body of 0
    // gives 10, 1000 gives 1010, and 1000 with a footer gives 1020.
    EXPECT_EQ(size(Id3Tag(0)), 10);
    EXPECT_EQ(size(Id3Tag(1000)), 1010);
    EXPECT_EQ(size(Id3Tag(1000, true)), 1020);
    // Synchsafe: the high bit of each size byte is not part of the size.
    EXPECT_EQ(size(QByteArray("ID3\x04\0\0\x01\x01\x01\x01", 10)), 10 + (1 << 21) + (1 << 14) + (1 << 7) + 1);
    // Fewer than 10 bytes, or no ID3 marker, give 0, meaning there is no tag.
    EXPECT_EQ(size(QByteArray("ID3\x04\0\0", 6)), 0);
    EXPECT_EQ(size(QByteArray("XYZ\x04\0\0\0\0\0\0", 10)), 0);
}
