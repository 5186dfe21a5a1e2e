/*
 * Checks a source's defaults, how it fires events, and what destroying it through
 * TBrondaloSourcePtr does. TRecordingSource writes play, stop and release steps into a shared log,
 * so the tests can check their order. Destruction is expected to call the concrete Stop at the
 * current position before the destructor runs. A Stop that throws must not escape destruction.
 */
#include "audio/BrondaloSource.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A source that records what is done to it, to show the order of the
// deleter's steps.
class TRecordingSource : public TBrondaloSource {
public:
    // FLog is a reference, so the log must outlive the source. failStop makes Stop throw only
    // after it has logged and reset the position.
    explicit TRecordingSource(QStringList& log, bool failStop = false) : FLog(log), FFailStop(failStop) {}
    ~TRecordingSource() override { FLog << "released"; }

    std::int64_t GetLength() override { return 0; }
    std::int64_t GetPosition() override { return FPosition; }
    void SetPosition(std::int64_t value) override { FPosition = value; }
    std::uint8_t GetVolume() override { return 100; }
    void SetVolume(std::uint8_t) override {}
    std::uint8_t GetStatus() override { return 0; }
    std::uint8_t GetCapabilities() override { return SOURCE_CAN_FADE | SOURCE_CAN_CUE_OUT; }
    void SetFadeOut(std::int64_t) override {}
    void SetCueOut(std::int64_t) override {}
    void Open(const QString&) override { FOpened = true; }
    void Play() override { FLog << "play"; }
    void Pause() override {}
    // Logs the position before zeroing it, so after SetPosition(1234) the entry reads "stop at
    // 1234".
    void Stop() override
    {
        FLog << QStringLiteral("stop at %1").arg(FPosition);
        FPosition = 0;
        if (FFailStop) throw EBrondalo("device gone");
    }
    // Fires OnEnd at once, which lets the tests raise an event without any playback.
    void FadeOut(int) override { FireEvent(OnEnd); }

private:
    QStringList& FLog;
    bool FFailStop;
    std::int64_t FPosition = 0;
};

TEST(BrondaloSource, NewSourceHasNoHandlersFlagsOrPositions)
{
    QStringList log;
    TBrondaloSourcePtr source(new TRecordingSource(log));
    EXPECT_FALSE(source->OnEnd);
    EXPECT_FALSE(source->OnFadePoint);
    EXPECT_FALSE(source->OnCueOut);
    EXPECT_FALSE(source->PFL());
    EXPECT_FALSE(source->Opened());
    EXPECT_EQ(source->FadeOutPosition(), 0);
    EXPECT_EQ(source->CueOutPosition(), 0);

    source->SetPFL(true);
    EXPECT_TRUE(source->PFL());
    EXPECT_FALSE(source->Opened());
    // An event without a handler is dropped.
    EXPECT_NO_THROW(source->FadeOut(0));
}

TEST(BrondaloSource, EventsCarryTheSourceAsSender)
{
    QStringList log;
    TBrondaloSourcePtr source(new TRecordingSource(log));
    TBrondaloSource* sender = nullptr;
    source->OnEnd = [&](TBrondaloSource* s) { sender = s; };
    source->FadeOut(0);
    EXPECT_EQ(sender, source.get());
}

TEST(BrondaloSource, DestructionStopsThroughTheConcreteSourceFirst)
{
    QStringList log;
    {
        TBrondaloSourcePtr source(new TRecordingSource(log));
        source->SetPosition(1234);
        source->Play();
    }
    // "stop at 1234" comes between play and released, so the deleter stops the source while the
    // concrete object still exists and before its destructor logs.
    EXPECT_EQ(log, QStringList({"play", "stop at 1234", "released"}));
}

TEST(BrondaloSource, DestructionNeverThrows)
{
    QStringList log;
    EXPECT_NO_THROW({ TBrondaloSourcePtr source(new TRecordingSource(log, true)); });
    // The position was never set, hence "stop at 0". "released" still follows the thrown stop, so
    // the exception is caught and the object is still deleted.
    EXPECT_EQ(log, QStringList({"stop at 0", "released"}));
}

}  // namespace
