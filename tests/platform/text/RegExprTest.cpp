/*
 * Checks TRegExpr against QString and UTF-8 byte input. Exec fills the groups, and positions and
 * lengths count QString units rather than bytes. Unset or out-of-range groups read as empty with
 * -1, and a failed Exec clears the groups of the previous match. ExecNext continues from the last
 * match, modifiers persist across expression changes, and invalid UTF-8 never matches. Pattern
 * errors surface at Exec as EBrondalo, with a message and a character offset.
 */
#include "platform/core/Errors.h"
#include "platform/text/RegExpr.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(RegExprMatch, GroupsGivePositionsInCharacters)
{
    TRegExpr re(QStringLiteral("(\\w+)=(\\d+)"));
    // "ä" is two bytes in UTF-8 and "😀" four (two UTF-16 units): positions
    // must count characters of the QString, not bytes.
    const QString input = QString::fromUtf8("\xc3\xa4\xf0\x9f\x98\x80 key=42 rest");
    ASSERT_TRUE(re.Exec(input));
    EXPECT_EQ(re.SubExprMatchCount(), 2);
    EXPECT_EQ(re.Match(0), QStringLiteral("key=42"));
    // Three QString units for the two leading characters plus one for the space put "key" at 4.
    // Byte counting would give 7.
    EXPECT_EQ(re.MatchPos(0), 4);
    EXPECT_EQ(re.MatchLen(0), 6);
    EXPECT_EQ(re.Match(1), QStringLiteral("key"));
    // Group 2 starts after "key=", at 4 + 4 = 8.
    EXPECT_EQ(re.MatchPos(2), 8);
    EXPECT_EQ(re.MatchLen(2), 2);
    EXPECT_EQ(re.InputString(), input);
}

TEST(RegExprMatch, NonAsciiTextInsideGroups)
{
    TRegExpr re(QStringLiteral("\"(.*)\""));
    const QString input = QString::fromUtf8("x\"Gr\xc3\xbc\xc3\x9f\xf0\x9f\x8e\xb5\"");
    ASSERT_TRUE(re.Exec(input));
    EXPECT_EQ(re.Match(1), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\xf0\x9f\x8e\xb5"));
    // Group 1 begins after the single "x" and the opening quote, so it sits at 2 whatever
    // characters it contains.
    EXPECT_EQ(re.MatchPos(1), 2);
    EXPECT_EQ(re.MatchLen(1), 6);
}

TEST(RegExprMatch, UnsetAndOutOfRangeGroupsAreEmpty)
{
    TRegExpr re(QStringLiteral("(a)|(b)(c)?"));
    ASSERT_TRUE(re.Exec(QStringLiteral("xb")));
    // The count is 2 although the pattern has three groups: the trailing unset (c)? is not
    // counted, while the unset group 1 lies below it.
    EXPECT_EQ(re.SubExprMatchCount(), 2);
    EXPECT_EQ(re.Match(1), QString());
    EXPECT_EQ(re.MatchPos(1), -1);
    EXPECT_EQ(re.MatchLen(1), -1);
    EXPECT_EQ(re.Match(2), QStringLiteral("b"));
    EXPECT_EQ(re.MatchPos(2), 1);
    // Groups past the pattern and negative numbers behave like unset groups rather than raising.
    for (int group : {3, 4, -1}) {
        EXPECT_EQ(re.Match(group), QString());
        EXPECT_EQ(re.MatchPos(group), -1);
    }
}

TEST(RegExprMatch, FailedExecLeavesNoGroups)
{
    TRegExpr re(QStringLiteral("(a+)"));
    ASSERT_TRUE(re.Exec(QStringLiteral("baa")));
    EXPECT_FALSE(re.Exec(QStringLiteral("bbb")));
    // A failed Exec resets the count to -1 and drops the "aa" match from before, so ExecNext has
    // nothing to continue from.
    EXPECT_EQ(re.SubExprMatchCount(), -1);
    EXPECT_EQ(re.Match(0), QString());
    EXPECT_EQ(re.MatchPos(1), -1);
    EXPECT_FALSE(re.ExecNext());
}

TEST(RegExprMatch, DollarEndOnlyRefusesFinalLineBreak)
{
    TRegExpr re(QStringLiteral("^\\d+$"));
    const QString withBreak = QStringLiteral("123\n");
    EXPECT_TRUE(re.Exec(withBreak)) << "by default $ matches before a final line break";
    re.SetModifierDollarEndOnly(true);
    EXPECT_TRUE(re.ModifierDollarEndOnly());
    // With the modifier, $ accepts only the true end, so the trailing line break blocks the match.
    EXPECT_FALSE(re.Exec(withBreak));
    EXPECT_TRUE(re.Exec(QStringLiteral("123")));
    re.SetModifierDollarEndOnly(false);
    EXPECT_TRUE(re.Exec(withBreak));
}

TEST(RegExprMatch, CaseInsensitiveModifier)
{
    TRegExpr re(QStringLiteral("fade=(\\d+)"));
    EXPECT_FALSE(re.Exec(QStringLiteral("FADE=5")));
    re.SetModifierI(true);
    ASSERT_TRUE(re.Exec(QStringLiteral("FADE=5")));
    EXPECT_EQ(re.Match(1), QStringLiteral("5"));
    // Case folding covers letters beyond ASCII in UTF mode.
    re.SetExpression(QString::fromUtf8("\xc3\xa4"));
    EXPECT_TRUE(re.Exec(QString::fromUtf8("\xc3\x84")));
}

TEST(RegExprMatch, ExpressionChangeTakesEffect)
{
    TRegExpr re;
    re.SetExpression(QStringLiteral("a(b)"));
    ASSERT_TRUE(re.Exec(QStringLiteral("xab")));
    re.SetExpression(QStringLiteral("x(a)"));
    EXPECT_EQ(re.Expression(), QStringLiteral("x(a)"));
    // Changing the expression between Exec calls must take effect, so the compiled pattern cannot
    // be reused.
    ASSERT_TRUE(re.Exec(QStringLiteral("xab")));
    EXPECT_EQ(re.Match(1), QStringLiteral("a"));
}

TEST(RegExprMatch, ExecNextWalksAllMatches)
{
    TRegExpr re(QStringLiteral("\\d+"));
    QStringList found;
    for (bool ok = re.Exec(QString::fromUtf8("1 \xc3\xa4" "22 333")); ok; ok = re.ExecNext())
        found << re.Match(0) + "@" + QString::number(re.MatchPos(0));
    // The two-byte character before "22" counts as one position, which puts "22" at 3 and "333" at
    // 6.
    EXPECT_EQ(found, (QStringList{"1@0", "22@3", "333@6"}));
}

TEST(RegExprMatch, ExecNextStepsOverEmptyMatchesByCharacter)
{
    TRegExpr re(QStringLiteral("x*"));
    QStringList found;
    for (bool ok = re.Exec(QString::fromUtf8("\xf0\x9f\x98\x80xx\xc3\xa4")); ok; ok = re.ExecNext())
        found << re.Match(0) + "@" + QString::number(re.MatchPos(0));
    // The empty match at 0 is stepped over by a whole character, two QString units, so the next
    // match "xx" is at 2. After "xx" ends at 4, an empty match is found there, then at 5, the end
    // of the text.
    EXPECT_EQ(found, (QStringList{"@0", "xx@2", "@4", "@5"}));
}

TEST(RegExprBytes, InvalidUtf8NeverMatches)
{
    TRegExpr re(QStringLiteral("a"));
    // Any malformed UTF-8 in the bytes makes the whole call fail, even when a match precedes the
    // bad byte, and leaves no groups.
    EXPECT_FALSE(re.ExecBytes(QByteArray("a\xff", 2)));
    EXPECT_FALSE(re.ExecBytes(QByteArray("a\xc3", 2)));   // cut-off sequence
    EXPECT_FALSE(re.ExecBytes(QByteArray("\xc0\xa1" "a"))); // overlong form
    EXPECT_EQ(re.MatchPos(0), -1);
    ASSERT_TRUE(re.ExecBytes(QByteArray("\xc3\xa4" "a")));
    // Byte input is reported in characters too: the two-byte character counts one, so "a" is at 1.
    EXPECT_EQ(re.MatchPos(0), 1);
    EXPECT_EQ(re.InputString(), QString::fromUtf8("\xc3\xa4" "a"));
}

TEST(RegExprBytes, NulBytesAreText)
{
    TRegExpr re(QStringLiteral("b$"));
    // The length is given explicitly so the QByteArray keeps its NUL byte, which then matches as
    // an ordinary character.
    EXPECT_TRUE(re.ExecBytes(QByteArray("a\0b", 3)));
    EXPECT_EQ(re.MatchPos(0), 2);
}

TEST(RegExprCompile, BadPatternRaisesWithMessageAndOffset)
{
    TRegExpr re(QStringLiteral("(ab"));
    try {
        // The pattern is compiled at Exec, so the error is raised here and not by the constructor.
        re.Exec(QStringLiteral("ab"));
        FAIL() << "no error";
    } catch (const EBrondalo& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("missing closing parenthesis"))) << error.what();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("offset 3"))) << error.what();
    }
    // A valid expression set after a failed compile works again.
    re.SetExpression(QStringLiteral("(ab)"));
    EXPECT_TRUE(re.Exec(QStringLiteral("ab")));
}

TEST(RegExprCompile, ErrorOffsetCountsCharacters)
{
    TRegExpr re(QString::fromUtf8("\xc3\xa4\xc3\xa4["));
    try {
        re.Exec(QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const EBrondalo& error) {
        // The pattern's end is 3 characters in but 5 bytes in, so offset 3 shows that characters
        // are counted.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("offset 3"))) << error.what();
    }
}

}  // namespace
