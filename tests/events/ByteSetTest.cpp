/*
 * Tests TByteSet's text form. GetText writes members in ascending order as runs and single values
 * joined by ", ". SetText reads that form or throws EBrondalo and keeps the members it had before.
 * The set's Min and Max are kept but not applied to members, and random sets survive a round trip
 * through text.
 */
#include "events/ByteSet.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

namespace {

// Each member must be below the size of TValues, or set() throws std::out_of_range.
TByteSet::TValues SetOf(std::initializer_list<int> members)
{
    TByteSet::TValues values;
    for (int member : members)
        values.set(std::size_t(member));
    return values;
}

TByteSet::TValues FullSet()
{
    // set() with no argument sets every bit, which GetText writes as 0-255.
    return TByteSet::TValues().set();
}

TEST(ByteSet, WritesRunsAndSingleValues)
{
    const struct {
        TByteSet::TValues values;
        const char* text;
    } cases[] = {
        {SetOf({}), ""},
        {SetOf({5}), "5"},
        {SetOf({0}), "0"},
        {SetOf({1, 2}), "1-2"},
        {SetOf({1, 2, 3, 5, 7, 8}), "1-3, 5, 7-8"},
        {FullSet(), "0-255"},
        {SetOf({254, 255}), "254-255"},
        {SetOf({0, 255}), "0, 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TByteSet set(0, 255);
        set.Values = c.values;
        EXPECT_EQ(set.GetText(), QString::fromUtf8(c.text));
    }
}

// Every failing text leaves the members the set had before.
TEST(ByteSet, ReadsTheTextFormOrRefusesItWhole)
{
    const struct {
        const char* text;
        TByteSet::TValues values;  // when the text is read
        const char* error;         // when it is refused
    } cases[] = {
        {" 1 , 2 - 4 ", SetOf({1, 2, 3, 4}), nullptr},
        {"", SetOf({}), nullptr},
        {"   ", SetOf({}), nullptr},
        {"1,2,", SetOf({1, 2}), nullptr},
        {"4-5", SetOf({4, 5}), nullptr},
        {"007", SetOf({7}), nullptr},
        {"3,3", SetOf({3}), nullptr},
        {"5-7,6", SetOf({5, 6, 7}), nullptr},
        {"0-255", FullSet(), nullptr},
        {",1", {}, "Invalid ByteSet Format"},
        {"1,,2", {}, "Invalid ByteSet Format"},
        {"5-5", {}, "Invalid ByteSet Format"},
        {"7-3", {}, "Invalid ByteSet Format"},
        {"1-300", {}, "Invalid ByteSet Format"},
        {"300-301", {}, "Invalid ByteSet Format"},
        {"300", {}, "Invalid ByteSet Format"},
        {"256", {}, "Invalid ByteSet Format"},
        {"1;2", {}, "Invalid ByteSet Format"},
        {"a", {}, "Invalid ByteSet Format"},
        {"-3", {}, "Invalid ByteSet Format"},
        {"3-", {}, "Invalid ByteSet Format"},
        {"1-2-3", {}, "Invalid ByteSet Format"},
        {"1,2\t3", {}, "Invalid ByteSet Format"},
        {"+5", {}, "Invalid ByteSet Format"},
        {"\xd9\xa5", {}, "Invalid ByteSet Format"},  // an Arabic-Indic five
        {"1-3, x", {}, "Invalid ByteSet Format"},
        // "$" matches before a final line feed, so the line feed reaches the
        // integer conversion.
        {"5\n", {}, "'5\n' is not a valid integer value"},
        {"99999999999", {}, "'99999999999' is not a valid integer value"},
        {"1-99999999999", {}, "'99999999999' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The range 1 to 31 does not limit what is read, as the 0-255 case shows.
        TByteSet set(1, 31);
        // Includes 200, outside the range, so a refusal must restore even members the range would
        // not allow.
        const TByteSet::TValues before = SetOf({9, 200});
        set.Values = before;
        const QString text = QString::fromUtf8(c.text);
        if (!c.error) {
            set.SetText(text);
            EXPECT_EQ(set.Values, c.values);
            continue;
        }
        try {
            set.SetText(text);
            ADD_FAILURE() << "no error";
        } catch (const EBrondalo& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(set.Values, before);
    }
}

TEST(ByteSet, KeepsItsRangeAndDoesNotLimitMembersToIt)
{
    // Members 0, 13 and 14 lie outside 1 to 12 and are kept anyway.
    TByteSet set(1, 12);
    set.SetText(QStringLiteral("0, 13-14"));
    EXPECT_EQ(set.Min, 1);
    EXPECT_EQ(set.Max, 12);
    EXPECT_EQ(set.Values, SetOf({0, 13, 14}));
}

TEST(ByteSet, RandomSetsSurviveTheirTextForm)
{
    // A fixed seed makes every run test the same 500 sets.
    std::mt19937 random(23);
    for (int round = 0; round < 500; ++round) {
        TByteSet written(0, 255);
        // Dense and sparse sets alike, so both runs and lone values occur.
        std::bernoulli_distribution member(double(round % 10 + 1) / 11);
        for (std::size_t value = 0; value < 256; ++value)
            written.Values[value] = member(random);
        TByteSet read(0, 255);
        read.SetText(written.GetText());
        ASSERT_EQ(read.Values, written.Values) << written.GetText().toStdString();
    }
}

}  // namespace
