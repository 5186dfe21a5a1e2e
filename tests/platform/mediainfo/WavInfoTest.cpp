/*
 * Checks the WAV header reader on generated files and on headers built byte by byte from
 * little-endian helpers. The cases cover padded chunks, the extensible format tag, data sizes that
 * are wrong, zero or unknown, and RF64 with a ds64 chunk. Other cases cover input that must be
 * refused and a duration computed without overflow. Durations are in ticks of 100 ns, derived from
 * data bytes and the byte rate.
 */
#include "platform/core/Errors.h"
#include "platform/mediainfo/WavInfo.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

namespace {

QByteArray Le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Le16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Writes id, 32-bit size and body. Passing size writes a size field that disagrees with the body.
// An odd body gets a pad byte that the size field does not count, so the next chunk starts at an
// even offset.
QByteArray Chunk(const char* id, const QByteArray& body, std::optional<std::uint32_t> size = std::nullopt)
{
    QByteArray chunk = QByteArray(id, 4) + Le32(size.value_or(std::uint32_t(body.size()))) + body;
    if (body.size() % 2) chunk += '\0';
    return chunk;
}

QByteArray Format(std::uint16_t tag, std::uint32_t byteRate, int extra = 0)
{
    // Always 2 channels, 44100 Hz, block align 4 and 16 bits; only the tag and byte rate vary. A
    // nonzero extra appends the extension size and that many bytes.
    QByteArray body = Le16(tag) + Le16(2) + Le32(44100) + Le32(byteRate) + Le16(4) + Le16(16);
    if (extra) body += Le16(std::uint16_t(extra)) + QByteArray(extra, '\x01');
    return Chunk("fmt ", body);
}

QByteArray Riff(const QByteArray& chunks, const char* magic = "RIFF")
{
    // The RIFF size counts the four bytes of WAVE plus the chunks.
    return QByteArray(magic, 4) + Le32(std::uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

TWavInfo Parse(const QByteArray& bytes)
{
    return ParseWavInfo(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                        QStringLiteral("test.wav"));
}

} // namespace

TEST(WavInfo, GeneratedFilesGiveTheirExactLength)
{
    TTempDir dir;
    for (const auto& [rate, channels, frames] : {std::tuple{44100, 2, 44100LL}, {48000, 1, 12345LL}, {8000, 2, 1LL}}) {
        const QString path = dir.File(QStringLiteral("t%1.wav").arg(rate));
        WriteTestAudio(path, {TTestAudioFormat::Wav, rate, channels, frames});
        const TWavInfo info = ReadWavInfo(path);
        EXPECT_EQ(info.SampleRate, rate);
        EXPECT_EQ(info.Channels, channels);
        // The samples are 16-bit: 12,345 mono frames at 48 kHz give 24,690 bytes and 12345 *
        // 10,000,000 / 48000 = 2,571,875 ticks.
        EXPECT_EQ(info.DataBytes, std::uint64_t(frames) * 2 * channels);
        EXPECT_EQ(info.DurationTicks(), frames * 10'000'000 / rate) << rate;
    }
}

TEST(WavInfo, HeadersAsTheyComeFromOutside)
{
    const QByteArray data(1000, '\x02');
    struct Case {
        const char* what;
        QByteArray file;
        std::uint64_t bytes;
        int formatTag;
    };
    // Every case carries 1000 data bytes. A size past the end, 0 or 0xFFFFFFFF each still yield
    // those 1000, while the ds64 data size of 600 overrides them. 1000 bytes at 176,400 bytes/s
    // give 56,689 ticks.
    const Case cases[] = {
        {"plain", Riff(Format(1, 176400) + Chunk("data", data)), 1000, 1},
        {"odd LIST chunk before the format, padded", Riff(Chunk("LIST", "INFOabc") + Format(1, 176400) + Chunk("data", data)),
         1000, 1},
        {"extensible format", Riff(Format(0xFFFE, 176400, 22) + Chunk("data", data)), 1000, 0xFFFE},
        {"data size past the end", Riff(Format(1, 176400) + Chunk("data", data, 5000)), 1000, 1},
        {"data size 0", Riff(Format(1, 176400) + Chunk("data", data, 0)), 1000, 1},
        {"data size unknown", Riff(Format(1, 176400) + Chunk("data", data, 0xFFFFFFFF)), 1000, 1},
        {"RF64 with ds64", Riff(Chunk("ds64", Le32(0) + Le32(0) + Le32(600) + Le32(0) + Le32(0) + Le32(0))
                                    + Format(1, 176400) + Chunk("data", data, 0xFFFFFFFF), "RF64"),
         600, 1},
    };
    for (const Case& c : cases) {
        const TWavInfo info = Parse(c.file);
        EXPECT_EQ(info.DataBytes, c.bytes) << c.what;
        EXPECT_EQ(info.FormatTag, c.formatTag) << c.what;
        EXPECT_EQ(info.DurationTicks(), std::int64_t(c.bytes) * 10'000'000 / 176400) << c.what;
    }
}

TEST(WavInfo, WhatIsNoWaveRaises)
{
    const QByteArray data(100, '\0');
    // Refused: empty input, the RIFX magic, data without fmt, fmt without data, a byte rate of 0,
    // and a fmt body of only 8 bytes.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("RIFX\0\0\0\0WAVE", 12),
        Riff(Chunk("data", data)),
        Riff(Format(1, 176400)),
        Riff(Format(1, 0) + Chunk("data", data)),
        Riff(Chunk("fmt ", QByteArray(8, '\0')) + Chunk("data", data)),
    };
    for (const QByteArray& file : cases) EXPECT_THROW(Parse(file), EBrondalo) << file.toHex().constData();
}

TEST(WavInfo, DurationOfHugeDataIsExactWithoutOverflow)
{
    TWavInfo info;
    info.ByteRate = 3;
    info.DataBytes = 0xFFFFFFFFFFull;
    // DataBytes * 10,000,000 is about 1.1e19, beyond std::int64_t, so the expected value splits
    // DataBytes into quotient and remainder by the byte rate.
    EXPECT_EQ(info.DurationTicks(), std::int64_t(0xFFFFFFFFFFull / 3 * 10'000'000 + 0xFFFFFFFFFFull % 3 * 10'000'000 / 3));
}

TEST(WavInfo, MissingFileAndFolderRaiseWithTheName)
{
    TTempDir dir;
    for (const QString& path : {dir.File(QStringLiteral("missing.wav")), dir.Path()}) {
        try {
            ReadWavInfo(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const EBrondalo& error) {
            EXPECT_TRUE(error.Message().startsWith(path)) << error.what();
        }
    }
}
