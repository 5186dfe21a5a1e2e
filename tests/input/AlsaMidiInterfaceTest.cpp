/*
 * Tests the ALSA MIDI input against a fake driver that names two devices and lets each test push
 * raw bytes to one of them. Each test opens inputs through the descriptor, installs a handler that
 * drains waiting event codes into Received and Senders, sends bytes, then pumps the main thread's
 * event loop until enough codes arrive. Parameterised cases check how byte streams, split
 * deliveries, real-time bytes and SysEx lengths become 32-bit codes. The remaining tests cover
 * buffer overflow, when the handler runs, teardown with messages pending, ownership, and the exact
 * error text raised by bad calls, each of which must leave no open connection.
 */
#include "input/AlsaMidiInterface.h"
#include "platform/core/Errors.h"
#include "support/FakeMidiDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;
using TCodes = std::vector<MidiEventCode>;

// Builds a SysEx message of size bytes: 0xF0 first, 0xF7 last and 0x22 between, so size 10 gives
// F0, eight 0x22 bytes, F7. Callers pass at least 2, since front() and back() of an empty vector
// are undefined.
TBytes SysExOfSize(std::size_t size)
{
    TBytes bytes(size, 0x22);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// Cuts bytes into consecutive slices of pieceSize, with std::min keeping the last slice in range;
// 4097 bytes in 256-byte pieces give 16 full pieces and one of a single byte.
std::vector<TBytes> InPieces(const TBytes& bytes, std::size_t pieceSize)
{
    std::vector<TBytes> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        pieces.emplace_back(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(std::min(bytes.size(), at + pieceSize)));
    return pieces;
}

// Sends the numbered note-on that stands for message number i (below 16384).
TBytes NumberedNote(int i)
{
    // The high seven bits of i become the note and the low seven the velocity, so i = 200 gives
    // 0x90, 0x01, 0x48; below 16384 both stay valid data bytes under 0x80.
    return {0x90, static_cast<std::uint8_t>(i >> 7), static_cast<std::uint8_t>(i & 0x7F)};
}

MidiEventCode NumberedCode(int i)
{
    // The code the input should make from NumberedNote(i) on device 0: status in bits 16 to 23,
    // note in 8 to 15, velocity in 0 to 7, so i = 200 gives 0x00900148.
    return 0x00900000u | static_cast<MidiEventCode>(i >> 7) << 8 | static_cast<MidiEventCode>(i & 0x7F);
}

class MidiInputTest : public ::testing::Test {
protected:
    // Created with no parent, the input is owned by the returned pointer; resetting it closes its
    // driver connection, as the teardown test checks.
    std::unique_ptr<TAbstractMidiInterface> Open(int device)
    {
        return std::unique_ptr<TAbstractMidiInterface>(Class.Create(nullptr, device));
    }

    // Every handler call takes all waiting messages, as the MIDI page does.
    void Collect(TAbstractMidiInterface& input)
    {
        input.SetOnMessage([this](TAbstractMidiInterface* sender) {
            ++HandlerCalls;
            // Senders grows with Received, so each code can be matched to the input that delivered
            // it.
            while (sender->MessageCount() > 0) {
                Received.push_back(sender->GetMessage());
                Senders.push_back(sender);
            }
        });
    }

    void SendAll(int device, const std::vector<TBytes>& pieces)
    {
        for (const TBytes& piece : pieces)
            Driver.Send(device, piece);
    }

    // Runs the main thread's posted messages until count codes have arrived
    // (bounded), then once more, so that a surplus code would show as well.
    void DeliverUntil(std::size_t count)
    {
        // Waits for the driver to hand over every sent byte before pumping; the 10-second deadline
        // stops a missing code from hanging the test.
        Driver.WaitUntilDelivered();
        const QDeadlineTimer deadline(10000);
        while (Received.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents();
        // The extra pass would let a surplus code or a second handler call show up in Received or
        // HandlerCalls.
        QCoreApplication::processEvents();
    }

    // Declared before Class because Class is built on Driver and members are initialised in
    // declaration order.
    TFakeMidiDriver Driver{{"Fake Keys", "Fake Faders"}};
    TAlsaMidiInterfaceDescriptor Class{Driver};
    TCodes Received;
    std::vector<TAbstractMidiInterface*> Senders;
    int HandlerCalls = 0;
};

struct TDeliveryCase {
    std::string Name;
    std::vector<TBytes> Pieces;
    TCodes Codes;
};

// Keeps the test names readable.
void PrintTo(const TDeliveryCase& c, std::ostream* out)
{
    *out << c.Name;
}


std::vector<TDeliveryCase> DeliveryCases()
{
    const MidiEventCode sysEx = 0x00F00000;
    // Expected codes keep unused data bytes zero, as in ProgramChange's 0x00C50A00. 0xF8 and 0xFE
    // give nothing, even inside a note, and data without a status is dropped. A SysEx yields
    // 0x00F00000 with no data, once for each started 4096 bytes, as the 4097- and 8193-byte cases
    // expect. A real-time byte inside a SysEx comes out before it.
    return {
        {"NoteOn", {{0x90, 0x3C, 0x64}}, {0x00903C64}},
        {"NoteOff", {{0x80, 0x3C, 0x00}}, {0x00803C00}},
        {"ControlChange", {{0xB3, 0x07, 0x7F}}, {0x00B3077F}},
        {"ProgramChange", {{0xC5, 0x0A}}, {0x00C50A00}},
        {"ChannelPressure", {{0xD0, 0x40}}, {0x00D04000}},
        {"PolyPressure", {{0xA1, 0x3C, 0x20}}, {0x00A13C20}},
        {"PitchBend", {{0xE0, 0x00, 0x40}}, {0x00E00040}},
        {"SongPosition", {{0xF2, 0x34, 0x24}}, {0x00F23424}},
        {"TimingClockDropped", {{0xF8}}, {}},
        {"ActiveSensingDropped", {{0xFE}}, {}},
        {"QuarterFrameKept", {{0xF1, 0x10}}, {0x00F11000}},
        {"StartContinueStopKept", {{0xFA}, {0xFB}, {0xFC}}, {0x00FA0000, 0x00FB0000, 0x00FC0000}},
        {"ClockAndSensingInsideANote", {{0x90, 0xF8, 0x3C, 0xFE, 0x64}}, {0x00903C64}},
        {"MessageSplitOverTwoDeliveries", {{0x90, 0x3C}, {0x64}}, {0x00903C64}},
        {"SeveralMessagesInOneDelivery", {{0x90, 0x3C, 0x64, 0xC0, 0x05}}, {0x00903C64, 0x00C00500}},
        {"DataWithoutStatusDropped", {{0x3C, 0x64}, {0xF7}}, {}},
        {"SysExOf10Bytes", {SysExOfSize(10)}, {sysEx}},
        {"SysExOf4096Bytes", {SysExOfSize(4096)}, {sysEx}},
        {"SysExOf4097Bytes", {SysExOfSize(4097)}, {sysEx, sysEx}},
        {"SysExOf8193Bytes", {SysExOfSize(8193)}, {sysEx, sysEx, sysEx}},
        {"SysExOf4097BytesInPieces", InPieces(SysExOfSize(4097), 256), {sysEx, sysEx}},
        {"SysExCutShortByAStatus", {{0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64}}, {sysEx, 0x00903C64}},
        {"RealTimeInsideSysEx", {{0xF0, 0x01, 0xFA, 0x02, 0xF7}}, {0x00FA0000, sysEx}},
    };
}

class MidiDeliveryTest : public MidiInputTest, public ::testing::WithParamInterface<TDeliveryCase> {};

TEST_P(MidiDeliveryTest, ArrivesOnTheMainThreadAsEventCodes)
{
    auto input = Open(0);
    Collect(*input);
    SendAll(0, GetParam().Pieces);
    DeliverUntil(GetParam().Codes.size());
    EXPECT_EQ(Received, GetParam().Codes);
    // A zero count shows the handler drained every code it was called for.
    EXPECT_EQ(input->MessageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(MidiMessages, MidiDeliveryTest, ::testing::ValuesIn(DeliveryCases()),
                         [](const ::testing::TestParamInfo<TDeliveryCase>& info) { return info.param.Name; });

TEST_F(MidiInputTest, TwoDevicesGiveTheirIndexInTheTopByte)
{
    auto first = Open(0);
    auto second = Open(1);
    Collect(*first);
    Collect(*second);
    // Device 1 is sent to first, and its code carries 0x01 in the top byte.
    Driver.Send(1, {0x90, 0x3C, 0x64});
    DeliverUntil(1);
    Driver.Send(0, {0xB0, 0x07, 0x7F});
    DeliverUntil(2);
    EXPECT_EQ(Received, (TCodes{0x01903C64, 0x00B0077F}));
    EXPECT_EQ(Senders, (std::vector<TAbstractMidiInterface*>{second.get(), first.get()}));
    EXPECT_EQ(first->DeviceIndex(), 0);
    EXPECT_EQ(second->DeviceIndex(), 1);
}

TEST_F(MidiInputTest, TheMessageArrivingAtAFullBufferIsLost)
{
    auto input = Open(0);
    const int capacity = static_cast<int>(TMidiInput::Capacity);
    // With no handler set, capacity + 1 notes go out; the last, number capacity, meets a full
    // buffer.
    for (int i = 0; i <= capacity; ++i)
        Driver.Send(0, NumberedNote(i));
    Driver.WaitUntilDelivered();
    QCoreApplication::processEvents();
    ASSERT_EQ(input->MessageCount(), capacity);

    TCodes waiting;
    while (input->MessageCount() > 0)
        waiting.push_back(input->GetMessage());
    TCodes expected;
    for (int i = 0; i < capacity; ++i)
        expected.push_back(NumberedCode(i));
    // The first capacity notes stay in order, so it is the newest arrival that is lost, not the
    // oldest.
    EXPECT_EQ(waiting, expected);

    Collect(*input);
    // Only this note arrives after draining, which shows the lost one is not delivered late;
    // capacity + 1 must stay below 16384 for NumberedNote.
    Driver.Send(0, NumberedNote(capacity + 1));
    DeliverUntil(1);
    EXPECT_EQ(Received, TCodes{NumberedCode(capacity + 1)});
}

TEST_F(MidiInputTest, WaitingMessagesGoOutWithTheNextArrival)
{
    auto input = Open(0);
    for (int i = 0; i < 3; ++i)
        Driver.Send(0, NumberedNote(i));
    Driver.WaitUntilDelivered();
    QCoreApplication::processEvents();
    EXPECT_EQ(input->MessageCount(), 3);

    Collect(*input);
    // Installing a handler does not call it for messages already waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(HandlerCalls, 0);

    Driver.Send(0, NumberedNote(3));
    DeliverUntil(4);
    EXPECT_EQ(Received, (TCodes{NumberedCode(0), NumberedCode(1), NumberedCode(2), NumberedCode(3)}));
    // One call on the next arrival takes all four codes.
    EXPECT_EQ(HandlerCalls, 1);
}

TEST_F(MidiInputTest, DestroyingAnInputWithMessagesPendingCallsNothing)
{
    auto input = Open(0);
    Collect(*input);
    for (int i = 0; i < 5; ++i)
        Driver.Send(0, NumberedNote(i));
    Driver.WaitUntilDelivered();
    // Destroyed while its deliveries are still posted; the later processEvents shows none of them
    // reaches the handler.
    input.reset();
    EXPECT_EQ(Driver.OpenConnections(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(HandlerCalls, 0);
}

TEST_F(MidiInputTest, AHandlerMayFreeItsInput)
{
    TAbstractMidiInterface* input = Class.Create(nullptr, 0);
    input->SetOnMessage([this](TAbstractMidiInterface* sender) {
        ++HandlerCalls;
        Received.push_back(sender->GetMessage());
        // Deleting the sender inside its own handler must stop the second note; DeliverUntil's
        // extra pass would expose a second call.
        delete sender;
    });
    Driver.Send(0, NumberedNote(0));
    Driver.Send(0, NumberedNote(1));
    DeliverUntil(1);
    EXPECT_EQ(HandlerCalls, 1);
    EXPECT_EQ(Received, TCodes{NumberedCode(0)});
    EXPECT_EQ(Driver.OpenConnections(), 0);
}

TEST_F(MidiInputTest, TheOwnerFreesItsInputs)
{
    auto owner = std::make_unique<QObject>();
    TAbstractMidiInterface* input = Class.Create(owner.get(), 1);
    Collect(*input);
    EXPECT_EQ(input->parent(), owner.get());
    Driver.Send(1, NumberedNote(0));
    Driver.WaitUntilDelivered();
    // The QObject parent deletes the input, which closes its connection before any posted delivery
    // runs.
    owner.reset();
    EXPECT_EQ(Driver.OpenConnections(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(HandlerCalls, 0);
}

TEST_F(MidiInputTest, ListsTheDriversDevices)
{
    EXPECT_EQ(Class.GetDeviceCount(), 2);
    EXPECT_EQ(Class.GetDeviceName(0), QStringLiteral("Fake Keys"));
    EXPECT_EQ(Class.GetDeviceName(1), QStringLiteral("Fake Faders"));
}

struct TFailureCase {
    std::string Name;
    std::function<void(MidiInputTest&, TFakeMidiDriver&, TMidiInterfaceClass, QObject* owner)> Action;
    QString Message;
};

// Keeps the test names readable.
void PrintTo(const TFailureCase& c, std::ostream* out)
{
    *out << c.Name;
}


class MidiFailureTest : public MidiInputTest, public ::testing::WithParamInterface<TFailureCase> {
protected:
    void Run()
    {
        // The owner lives on the stack, so each case can check afterwards that a failed Create
        // left no child under it.
        QObject owner;
        try {
            GetParam().Action(*this, Driver, &Class, &owner);
            // Reached only when the action returns without throwing.
            ADD_FAILURE() << "no error raised";
        } catch (const EBrondalo& error) {
            EXPECT_EQ(error.Message(), GetParam().Message);
        }
        EXPECT_TRUE(owner.children().isEmpty());
        EXPECT_EQ(Driver.OpenConnections(), 0);
    }
};

TEST_P(MidiFailureTest, RaisesTheSystemsText)
{
    Run();
}

std::vector<TFailureCase> FailureCases()
{
    const QString badDevice = QStringLiteral("WindowsMidiInterface: Error 2");
    const QString invalidId = QStringLiteral("Invalid device ID");
    // Index 2 equals the fixture's device count of two; the messages are compared with the raised
    // text exactly.
    return {
        {"NameOfDeviceAtTheCount", [](auto&, auto&, auto cls, auto) { cls->GetDeviceName(2); }, badDevice},
        {"NameOfNegativeDevice", [](auto&, auto&, auto cls, auto) { cls->GetDeviceName(-1); }, badDevice},
        {"CreateAtTheCount", [](auto&, auto&, auto cls, auto owner) { cls->Create(owner, 2); }, invalidId},
        {"CreateNegative", [](auto&, auto&, auto cls, auto owner) { cls->Create(owner, -1); }, invalidId},
        {"DeviceThatCannotBeOpened",
         [](auto&, TFakeMidiDriver& driver, auto cls, auto owner) {
             // Makes the driver refuse device 1, so the raised error must carry the driver's own
             // text.
             driver.FailOpen(1, "Device or resource busy");
             cls->Create(owner, 1);
         },
         QStringLiteral("Device or resource busy")},
        {"MessageWhenNoneWaits",
         [](auto&, auto&, auto cls, auto) {
             std::unique_ptr<TAbstractMidiInterface> input(cls->Create(nullptr, 0));
             input->GetMessage();
         },
         QStringLiteral("No MIDI message is waiting")},
        {"AbstractClassCount", [](auto&, auto&, auto, auto) { AbstractMidiInterfaceClass()->GetDeviceCount(); },
         QStringLiteral("Abstract Error")},
        {"AbstractClassCreate", [](auto&, auto&, auto, auto owner) { AbstractMidiInterfaceClass()->Create(owner, 0); },
         QStringLiteral("Abstract Error")},
    };
}

INSTANTIATE_TEST_SUITE_P(MidiFailures, MidiFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

TEST(MidiStartUp, NamesTheSequencerClass)
{
    // Compares the two descriptors by address.
    EXPECT_EQ(MidiInterfaceClass, AlsaMidiInterfaceClass());
}

}  // namespace
