#include "audio/BassAudio.h"
#include "platform/bass/AlsaBackend.h"
#include "platform/bass/Bass.h"
#include "support/AudioFiles.h"
#include "support/ManualSilentClock.h"
#include "support/PacedCard.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

std::vector<std::string> Names(const std::vector<TBassDeviceEntry>& entries)
{
    std::vector<std::string> names;
    for (const TBassDeviceEntry& entry : entries) names.push_back(entry.Name);
    return names;
}

}  // namespace

TEST(BassAlsaNames, DescriptionsBecomeOneLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"HDA Intel PCH, ALC892 Analog\nFront output / default", "HDA Intel PCH, ALC892 Analog - Front output / default"},
        {"  USB Audio \r\n\n  Direct hardware device\n", "USB Audio - Direct hardware device"},
        {"PipeWire Sound Server", "PipeWire Sound Server"},
        {"Tab\tinside", "Tab inside"},
        {"\n \n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(OneLine(text), expected) << text;
}

TEST(BassAlsaNames, DevicesFollowDefaultThenCardsByIdThenNamedPcmsByName)
{
    const std::vector<TAlsaHint> hints = {
        {"null", "Discard all samples (playback) or generate zero samples (capture)", ""},
        {"pipewire", "PipeWire Sound Server", ""},
        {"default", "Default ALSA Output (currently PipeWire Media Server)", ""},
        {"sysdefault", "Default Audio Device", ""},
        {"sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog\nDefault Audio Device", ""},
        {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / default", "Output"},
        {"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample snooping device", "Input"},
        {"mic_only", "Microphone", "Input"},
        {"jack", "JACK Audio Connection Kit", ""},
        {"pipewire", "A second hint of the same PCM", ""},
        {"studio", "", "Output"},
    };
    const std::vector<TAlsaCardPcm> cards = {
        {"PCH", "HDA Intel PCH", 3, "HDMI 0"},
        {"Device_1", "USB Audio Device", 0, "USB Audio"},
        {"PCH", "HDA Intel PCH", 0, "ALC892 Analog"},
        {"Device", "USB Audio Device", 0, "USB Audio"},
    };

    const std::vector<TBassDeviceEntry> devices = ArrangeAlsaDevices(hints, cards);

    EXPECT_EQ(Names(devices), (std::vector<std::string>{
                                  "Default ALSA Output (currently PipeWire Media Server)",
                                  "USB Audio Device, USB Audio (Device)",
                                  "USB Audio Device, USB Audio (Device_1)",
                                  "HDA Intel PCH, ALC892 Analog",
                                  "HDA Intel PCH, HDMI 0",
                                  "JACK Audio Connection Kit",
                                  "PipeWire Sound Server",
                                  "studio",
                              }));
    ASSERT_EQ(devices.size(), 8u);
    EXPECT_EQ(devices[0].PlaybackName, "plug:default");
    EXPECT_EQ(devices[0].ProbeName, "default");
    EXPECT_EQ(devices[4].PlaybackName, "plughw:CARD=PCH,DEV=3");
    EXPECT_EQ(devices[4].ProbeName, "hw:CARD=PCH,DEV=3");
    EXPECT_EQ(devices[6].PlaybackName, "plug:pipewire");
    EXPECT_EQ(devices[6].ProbeName, "pipewire");
}

TEST(BassAlsaNames, DefaultIsPresentWithoutAnyHintOrCard)
{
    const std::vector<TBassDeviceEntry> devices = ArrangeAlsaDevices({{"null", "Discard", ""}}, {});
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, "Default");
    EXPECT_EQ(devices[0].PlaybackName, "plug:default");
}

TEST(BassAlsaSpeakers, ChannelMapsThenHardwareLimitsCappedAndEven)
{
    struct TCase {
        unsigned ChannelMaps;
        unsigned Hardware;
        bool IsHardware;
        int Speakers;
    };
    const TCase cases[] = {
        {8, 8, true, 8},            // channel maps of a surround card
        {4, 10000, false, 4},       // a plug-in that knows its speakers
        {12, 0, true, 10},
        {7, 7, true, 6},
        {0, 2, true, 2},            // no channel maps: the hardware's maximum
        {0, 6, true, 6},
        {0, 5, true, 4},
        {0, 32, true, 10},          // a multi-channel card
        {0, 1, true, 1},            // mono
        {0, 10000, false, 2},       // a sound server's plug-in
        {0, 1073741823, false, 2},  // a plug-in without a bound
        {0, 8, false, 8},
        {0, 0, true, 2},            // nothing known
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SpeakersFromCapabilities(c.ChannelMaps, c.Hardware, c.IsHardware), c.Speakers)
            << c.ChannelMaps << " " << c.Hardware << " " << c.IsHardware;
}

// The real ALSA path: PCMs declared in the test's own ~/.asoundrc.
class BassAlsaAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString home = QString::fromLocal8Bit(std::getenv("HOME"));
        ASSERT_TRUE(home.startsWith(QDir::tempPath())) << "tests must not touch the developer's ALSA configuration";
        FAsoundrc = home + QStringLiteral("/.asoundrc");
        // Declared in the reverse of their listed order: the list is sorted.
        WriteFileBytes(FAsoundrc,
                       "pcm.brondalo_test_wide {\n"
                       "  type file\n"
                       "  slave.pcm \"null\"\n"
                       "  file \"/dev/null\"\n"
                       "  hint { show on description \"Brondalo wide\nFile output\" }\n"
                       "}\n"
                       "pcm.brondalo_test_quad {\n"
                       "  type file\n"
                       "  slave.pcm { type null chmap [ \"FL,FR,RL,RR\" ] }\n"
                       "  file \"/dev/null\"\n"
                       "  hint { show on description \"Brondalo quad\" }\n"
                       "}\n"
                       "namehint.pcm { capture \"brondalo_test_capture|Brondalo capture|IOIDInput\" }\n");
        BassSetBackendForTesting(std::make_unique<TAlsaBackend>(), std::make_unique<TManualSilentClock>());
    }

    QString FAsoundrc;
};

TEST_F(BassAlsaAlone, ListsConfiguredPcmsOnOneLineWithTheirChannels)
{
    const TAudioInterface& bass = *TBassAudioInterface::Class();
    const int count = bass.GetDeviceCount();
    QStringList names;
    for (int i = 0; i < count; ++i) names << bass.GetDeviceName(i);

    const int quad = static_cast<int>(names.indexOf(QStringLiteral("Brondalo quad")));
    ASSERT_GT(quad, 1) << names.join(QStringLiteral(" | ")).toStdString();
    ASSERT_LT(quad + 1, count);
    EXPECT_EQ(names[quad + 1], QStringLiteral("Brondalo wide - File output"));
    for (const QString& name : names) {
        EXPECT_FALSE(name.contains(QLatin1Char('\n')));
        EXPECT_NE(name, QStringLiteral("Brondalo capture"));
        EXPECT_FALSE(name.startsWith(QStringLiteral("Discard all samples")));
    }

    EXPECT_EQ(bass.GetChannelCount(quad), 3);      // its channel map: four speakers
    EXPECT_EQ(bass.GetChannelCount(quad + 1), 2);  // a plug-in without a bound: stereo
    BASS_INFO info{};
    ASSERT_TRUE(BASS_SetDevice(static_cast<std::uint32_t>(quad)));
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.speakers, 4u);
    EXPECT_EQ(info.freq, 44100u);
}

TEST_F(BassAlsaAlone, DeviceListIsTakenOnceAndInAStableOrder)
{
    const std::vector<std::string> fresh = Names(TAlsaBackend().EnumerateDevices());
    std::vector<std::string> listed;
    for (std::uint32_t device = 1; const char* description = BASS_GetDeviceDescription(device); ++device)
        listed.push_back(description);
    EXPECT_EQ(listed, fresh);

    WriteFileBytes(FAsoundrc, ReadFileBytes(FAsoundrc)
                                  + "pcm.brondalo_test_late { type file slave.pcm \"null\" file \"/dev/null\"\n"
                                    "  hint { show on description \"Brondalo late\" } }\n");
    EXPECT_EQ(BASS_GetDeviceDescription(static_cast<std::uint32_t>(listed.size()) + 1), nullptr);
    EXPECT_EQ(TAlsaBackend().EnumerateDevices().size(), listed.size() + 1);
}

namespace {

// A card that refuses what the engine mixes: the test's own ALSA plug-in,
// paced in real time, at one rate and in one sample format only, writing
// what it played to a file.
struct TRefusingCard {
    const char* Name;
    unsigned Rate;
    const char* Format;
    int SampleBytes;
    // Within how many periods a stream started or silenced is heard: one,
    // and one for the threads to be scheduled, where the card takes back
    // part of its buffer; a card ALSA resamples for cannot, and keeps a
    // buffer of three periods.
    int ChangePeriods;
};

std::ostream& operator<<(std::ostream& out, const TRefusingCard& card)
{
    return out << card.Name;
}

// The largest sample of a file of signed little-endian samples, as a part
// of full scale, from frame first on (frames of two channels).
double Peak(const QByteArray& played, int sampleBytes, std::int64_t first)
{
    double peak = 0;
    for (qsizetype at = qsizetype(first) * 2 * sampleBytes; at + sampleBytes <= played.size(); at += sampleBytes) {
        std::int64_t value = 0;
        std::memcpy(&value, played.constData() + at, static_cast<size_t>(sampleBytes));
        value = (value << (64 - 8 * sampleBytes)) >> (64 - 8 * sampleBytes);
        peak = std::max(peak, std::abs(double(value)) / double(std::int64_t(1) << (8 * sampleBytes - 1)));
    }
    return peak;
}

class BassRefusingCardSerialAlone : public ::testing::TestWithParam<TRefusingCard> {
protected:
    void SetUp() override
    {
        const QString home = QString::fromLocal8Bit(std::getenv("HOME"));
        ASSERT_TRUE(home.startsWith(QDir::tempPath())) << "tests must not touch the developer's ALSA configuration";
        const TRefusingCard& card = GetParam();
        FPlayed = FDir.File(QStringLiteral("played.raw"));
        WriteFileBytes(home + QStringLiteral("/.asoundrc"),
                       PacedCardConfiguration(QStringLiteral("brondalo_test_refusing"), card.Rate,
                                              QString::fromLatin1(card.Format), QStringLiteral("Brondalo refusing"),
                                              FPlayed));
        BassSetBackendForTesting(std::make_unique<TAlsaBackend>(), std::make_unique<TManualSilentClock>());
    }

    static std::uint32_t Device() { return BassDeviceNamed("Brondalo refusing"); }

    TTempDir FDir;
    QString FPlayed;
};

}  // namespace

TEST_P(BassRefusingCardSerialAlone, PlaysThroughThePlugLayerAndPausesWithinAPeriod)
{
    const TRefusingCard& card = GetParam();
    constexpr std::uint32_t Rate = 44100;
    constexpr std::int64_t Length = Rate / 2;
    const QString path = FDir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, int(Rate), 2, Length});
    const std::uint32_t device = Device();
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(BASS_Init(int(device), Rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();

    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    TSyncLog log;
    const HSYNC end = log.Set(stream, BASS_SYNC_END);
    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 1000));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false)) << BASS_ErrorGetCode();
    ASSERT_TRUE(log.WaitFor(end, 1));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), std::uint64_t(Length) * 4);

    // Heard at the card's own rate and in its own format, at full level.
    const QByteArray played = ReadFileBytes(FPlayed);
    const std::int64_t frameBytes = 2 * card.SampleBytes;
    const std::int64_t heard = played.size() / frameBytes;
    const std::int64_t period = card.Rate / 100;
    EXPECT_GE(heard, Length * card.Rate / Rate - period);
    EXPECT_NEAR(Peak(played, card.SampleBytes, 0), 0.5, 0.01);

    // Paused after a while: no more than a period of it is heard after.
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 0));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BASS_ChannelGetPosition(stream) < std::uint64_t(Length / 2) * 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::int64_t heardAtPause = ReadFileBytes(FPlayed).size() / frameBytes;
    ASSERT_TRUE(BASS_ChannelStop(stream));
    const std::uint64_t positionAtPause = BASS_ChannelGetPosition(stream);
    // Until the card has played what it was left and the engine let it idle.
    qsizetype size = -1;
    for (int unchanged = 0; unchanged < 20 && std::chrono::steady_clock::now() < deadline; ++unchanged) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qsizetype now = ReadFileBytes(FPlayed).size();
        if (now != size) unchanged = 0;
        size = now;
    }
    EXPECT_EQ(Peak(ReadFileBytes(FPlayed), card.SampleBytes, heardAtPause + 2 * period), 0.0);
    // Read at once, the position was no more than a period ahead of what
    // the card went on to play before it fell silent.
    const std::uint64_t positionHeard = BASS_ChannelGetPosition(stream);
    EXPECT_LE(std::int64_t(positionAtPause) - std::int64_t(positionHeard), std::int64_t(Rate / 100) * 4);
    BASS_StreamFree(stream);
}

namespace {

// The first frame of a file of signed little-endian samples, from frame
// first on, that is not silent; -1 when none is.
std::int64_t FirstSound(const QByteArray& played, int sampleBytes, std::int64_t first)
{
    const qsizetype frameBytes = 2 * sampleBytes;
    for (qsizetype at = qsizetype(first) * frameBytes; at + frameBytes <= played.size(); at += frameBytes)
        for (qsizetype sample = at; sample < at + frameBytes; ++sample)
            if (played[sample] != 0) return at / frameBytes;
    return -1;
}

// The last frame that is not silent; -1 when none is.
std::int64_t LastSound(const QByteArray& played, int sampleBytes)
{
    const qsizetype frameBytes = 2 * sampleBytes;
    for (qsizetype at = played.size() / frameBytes * frameBytes - frameBytes; at >= 0; at -= frameBytes)
        for (qsizetype sample = at; sample < at + frameBytes; ++sample)
            if (played[sample] != 0) return at / frameBytes;
    return -1;
}

// Where a sync was called: the frames the card had played by then.
struct TCardAtSync {
    std::string Played;
    std::int64_t FrameBytes = 0;
    std::mutex Lock;
    std::vector<std::pair<HSYNC, std::int64_t>> Calls;

    static void Proc(HSYNC sync, std::uint32_t, std::uint32_t, void* user)
    {
        auto* at = static_cast<TCardAtSync*>(user);
        const auto heard = std::int64_t(std::filesystem::file_size(at->Played)) / at->FrameBytes;
        const std::lock_guard<std::mutex> lock(at->Lock);
        at->Calls.push_back({sync, heard});
    }
};

}  // namespace

TEST_P(BassRefusingCardSerialAlone, StartsVolumesAndSyncsAreHeardWithinAPeriod)
{
    const TRefusingCard& card = GetParam();
    constexpr std::uint32_t Rate = 44100;
    const std::int64_t period = card.Rate / 100;
    const std::int64_t frameBytes = 2 * card.SampleBytes;
    const QString path = FDir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, int(Rate), 2, 3 * std::int64_t(Rate)});
    ASSERT_TRUE(BASS_Init(int(Device()), Rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    const auto played = [&] { return std::int64_t(ReadFileBytes(FPlayed).size()) / frameBytes; };
    const auto reaches = [](HSTREAM stream, std::int64_t frame) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (BASS_ChannelGetPosition(stream) < std::uint64_t(frame) * 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return BASS_ChannelGetPosition(stream) >= std::uint64_t(frame) * 4;
    };

    // A silent stream keeps the card's buffer full.
    const HSTREAM keeper = CreateFileStream(path);
    const HSTREAM tone = CreateFileStream(path);
    ASSERT_NE(keeper, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(tone, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelSetAttributes(keeper, -1, 0, -101));
    TCardAtSync at;
    at.Played = FPlayed.toStdString();
    at.FrameBytes = frameBytes;
    const std::vector<std::int64_t> points = {Rate / 10, Rate / 4, Rate / 2};
    std::vector<HSYNC> syncs;
    for (const std::int64_t point : points)
        syncs.push_back(BASS_ChannelSetSync(tone, BASS_SYNC_POS, std::uint64_t(point) * 4, &TCardAtSync::Proc, &at));
    ASSERT_TRUE(BASS_ChannelPreBuf(keeper, 1000));
    ASSERT_TRUE(BASS_ChannelPreBuf(tone, 1000));
    ASSERT_TRUE(BASS_ChannelPlay(keeper, false));
    ASSERT_TRUE(reaches(keeper, Rate / 2));

    const std::int64_t heardAtPlay = played();
    ASSERT_TRUE(BASS_ChannelPlay(tone, false));
    // Positions read while it plays, with what the card had played before.
    std::vector<std::pair<std::int64_t, std::int64_t>> readings;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(13));
        const std::int64_t heard = played();
        readings.push_back({heard, std::int64_t(BASS_ChannelGetPosition(tone) / 4)});
    }
    ASSERT_TRUE(reaches(tone, Rate * 3 / 4));
    const std::int64_t heardAtMute = played();
    ASSERT_TRUE(BASS_ChannelSetAttributes(tone, -1, 0, -101));
    ASSERT_TRUE(reaches(tone, Rate));
    BASS_StreamFree(tone);
    BASS_StreamFree(keeper);

    const QByteArray sound = ReadFileBytes(FPlayed);
    const std::int64_t start = FirstSound(sound, card.SampleBytes, 0);
    ASSERT_GE(start, heardAtPlay);
    EXPECT_LE(start - heardAtPlay, card.ChangePeriods * period);
    // The volume falls to nothing over 5 ms, so as not to click.
    EXPECT_LE(LastSound(sound, card.SampleBytes) - heardAtMute, card.ChangePeriods * period + card.Rate / 200);
    // Read between the mixer's wakes, the position is what was heard.
    for (const auto& [heard, position] : readings) {
        if (heard <= start) continue;
        EXPECT_GE(position, (heard - start) * Rate / card.Rate - Rate / 100) << heard;
    }
    const std::lock_guard<std::mutex> lock(at.Lock);
    ASSERT_EQ(at.Calls.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(points[i]);
        EXPECT_EQ(at.Calls[i].first, syncs[i]);
        const std::int64_t due = start + points[i] * card.Rate / Rate;
        // Never before its frame is heard (a frame either way for the rate
        // converted); one period, and another for the thread to be
        // scheduled, after it at most.
        EXPECT_GE(at.Calls[i].second, due - 1);
        EXPECT_LE(at.Calls[i].second, due + 2 * period);
    }
}

const TRefusingCard RefusingCards[] = {
    {"Only48kHz", 48000, "S16_LE", 2, 4},
    {"Only32Bit", 44100, "S32_LE", 4, 2},
};

INSTANTIATE_TEST_SUITE_P(Cards, BassRefusingCardSerialAlone, ::testing::ValuesIn(RefusingCards),
                         [](const ::testing::TestParamInfo<TRefusingCard>& info) { return info.param.Name; });
