#include "audio/BassAudio.h"
#include "platform/bass/AlsaBackend.h"
#include "platform/bass/Bass.h"
#include "support/AudioFiles.h"
#include "support/FakeBassBackend.h"
#include "support/HttpTestServer.h"
#include "support/PacedCard.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int Rate = 44100;
constexpr std::int64_t ToneFrames = Rate * 3 / 2;

struct TAlsaCase {
    const char* Name;
    TTestAudioFormat Format;
    bool OverHttp;
};

std::ostream& operator<<(std::ostream& out, const TAlsaCase& c)
{
    return out << c.Name;
}

std::vector<float> Floats(const QByteArray& bytes)
{
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The frame of decoded from which played holds it to its end, with only
// silent frames between, as a stream that runs dry for a while plays; -1
// when it does not. The first frames heard are skipped: the volume was
// still coming up there.
// The stereo frames that sound: a device that consumes faster than real
// time (the file PCM) gets silence wherever a decoder fell behind, since the
// mixer never waits for one.
std::vector<float> AudibleFrames(const std::vector<float>& samples)
{
    std::vector<float> audible;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0.0f || samples[i + 1] != 0.0f) audible.insert(audible.end(), {samples[i], samples[i + 1]});
    return audible;
}

std::int64_t PlaysTheRestFrom(const std::vector<float>& played, const std::vector<float>& decoded, size_t skippedFrames)
{
    size_t at = 0;
    while (at < played.size() && played[at] == 0.0f && played[at + 1] == 0.0f) at += 2;
    at += 2 * skippedFrames;
    // Where a run of frames without a gap is found in the stream.
    constexpr size_t Window = 2 * 64;
    size_t next = decoded.size();
    for (; at + Window <= played.size() && next == decoded.size(); at += 2) {
        if (played[at] == 0.0f && played[at + 1] == 0.0f) continue;
        for (next = 0; next + Window <= decoded.size(); next += 2)
            if (std::equal(played.begin() + at, played.begin() + at + Window, decoded.begin() + next)) break;
        if (next + Window > decoded.size()) next = decoded.size();
    }
    if (next == decoded.size()) return -1;
    at -= 2;
    const size_t first = next / 2;
    for (; at < played.size() && next < decoded.size(); at += 2) {
        if (played[at] == decoded[next] && played[at + 1] == decoded[next + 1])
            next += 2;
        else if (played[at] != 0.0f || played[at + 1] != 0.0f)
            return -1;
    }
    return next == decoded.size() ? static_cast<std::int64_t>(first) : -1;
}

}  // namespace

// Plays through the engine's real ALSA output into a PCM writing a file that the
// test's own ALSA configuration declares, and compares what was written.
class BassSourceAlsaAlone : public ::testing::TestWithParam<TAlsaCase> {
protected:
    void SetUp() override
    {
        const QString home = QString::fromLocal8Bit(std::getenv("HOME"));
        ASSERT_TRUE(home.startsWith(QDir::tempPath())) << "tests must not touch the developer's ALSA configuration";
        FPlayed = home + QStringLiteral("/played.raw");
        // A URL stream runs from its opening: on the file PCM, which takes
        // audio as fast as it comes, it could pass its fade point before the
        // test sets it. It plays on a card paced in real time instead.
        const QByteArray card =
            GetParam().OverHttp
                ? PacedCardConfiguration(QStringLiteral("brondalo_played"), int(Rate), QStringLiteral("FLOAT_LE"),
                                         QStringLiteral("Brondalo played"), FPlayed)
                : QByteArray("pcm.brondalo_played {\n"
                             "  type file\n"
                             "  slave.pcm \"null\"\n"
                             "  file \"") + FPlayed.toUtf8() + "\"\n"
                  "  format \"raw\"\n"
                  "  hint { show on description \"Brondalo played\" }\n"
                  "}\n";
        WriteFileBytes(home + QStringLiteral("/.asoundrc"), card);
        BassSetBackendForTesting(std::make_unique<TAlsaBackend>(), std::make_unique<TManualSilentClock>());
        FDevice = static_cast<int>(BassDeviceNamed("Brondalo played"));
        ASSERT_GT(FDevice, 0);
    }

    // Waits for the source's end as the main thread's events bring it.
    static bool WaitForEnd(bool& ended)
    {
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return ended;
    }

    QString FPlayed;
    int FDevice = 0;
};

TEST_P(BassSourceAlsaAlone, PlaysItsSamplesThroughTheFilePcm)
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("tone") + TestAudioExtension(GetParam().Format));
    WriteTestAudio(path, {GetParam().Format, Rate, 2, ToneFrames});
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    THttpTestServer::TAnswer answer;
    answer.ContentType = "audio/wav";
    answer.Body = ReadFileBytes(path);
    const THttpTestServer server(answer);

    TOutputDevice device;
    device.InterfaceName = QStringLiteral("BASS");
    device.DeviceID = QString::number(FDevice);
    device.SampleRate = Rate;
    const QString location = GetParam().OverHttp ? QString::fromUtf8(server.Url()) : QStringLiteral("file://") + path;
    TBrondaloSourcePtr source = TBassAudioInterface::Class()->CreateSource(device, location);
    const std::thread::id main = std::this_thread::get_id();
    QStringList events;
    bool ended = false;
    auto record = [&](const char* name) {
        return [&, name](TBrondaloSource*) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            events << QString::fromLatin1(name);
            ended = ended || events.last() == QStringLiteral("end");
        };
    };
    source->OnFadePoint = record("fade point");
    source->OnCueOut = record("cue out");
    source->OnEnd = record("end");
    // Late in the tone, since a URL stream runs from its opening.
    source->SetFadeOut(11'000'000);
    source->SetCueOut(13'000'000);
    source->Play();
    ASSERT_TRUE(WaitForEnd(ended));
    EXPECT_EQ(events, (QStringList{"fade point", "cue out", "end"}));
    source.reset();
    // A fresh engine ends the device's thread, which closes the PCM.
    BassSetBackendForTesting(std::make_unique<TFakeBassBackend>(std::vector<TFakeBassDevice>{}),
                             std::make_unique<TManualSilentClock>());

    const std::vector<float> played = Floats(ReadFileBytes(FPlayed));
    if (!GetParam().OverHttp) {
        // Every decoded frame sounds once and in order; what comes between
        // is silence.
        EXPECT_EQ(AudibleFrames(played), AudibleFrames(decoded));
        return;
    }
    // The stream ran silently from its opening, and the network may have
    // left gaps: what sounds is the stream up to its end, past the few
    // milliseconds in which its volume came up.
    const std::int64_t first = PlaysTheRestFrom(played, decoded, Rate / 100);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, ToneFrames / 2);
}

INSTANTIATE_TEST_SUITE_P(, BassSourceAlsaAlone,
                         ::testing::Values(TAlsaCase{"WavFile", TTestAudioFormat::Wav, false},
                                           TAlsaCase{"WmaFile", TTestAudioFormat::Wma, false},
                                           TAlsaCase{"WavOverHttp", TTestAudioFormat::Wav, true}),
                         [](const ::testing::TestParamInfo<TAlsaCase>& info) { return info.param.Name; });
