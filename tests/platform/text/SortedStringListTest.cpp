/*
 * Checks TSortedStringList. Entries are kept in case-insensitive order whatever the order of Add
 * calls. Add returns the entry's index, and a text differing only in case keeps the first
 * spelling. Get raises on bad indexes.
 */
#include "platform/core/Errors.h"
#include "platform/text/SortedStringList.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList Texts(const TSortedStringList& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) texts << list.Get(i);
    return texts;
}

}  // namespace

TEST(BassSortedStringList, StaysSortedWhateverTheOrderOfAdditions)
{
    QStringList additions{".wma", ".Ogg", ".mp3", ".aac", ".WAV", ".mp2"};
    // next_permutation visits every order only when it starts from sorted input, giving all 720
    // orders here.
    std::sort(additions.begin(), additions.end());
    // The order ignores case, so ".Ogg" falls between ".mp3" and ".WAV".
    const QStringList expected{".aac", ".mp2", ".mp3", ".Ogg", ".WAV", ".wma"};
    do {
        TSortedStringList list;
        for (const QString& text : additions) list.Add(text);
        ASSERT_EQ(Texts(list), expected) << additions.join(QLatin1Char(' ')).toStdString();
    } while (std::next_permutation(additions.begin(), additions.end()));
}

TEST(BassSortedStringList, ATextInOtherLetterCaseKeepsTheFirstSpelling)
{
    TSortedStringList list;
    EXPECT_EQ(list.Add(QStringLiteral(".MP3")), 0);
    EXPECT_EQ(list.Add(QStringLiteral(".ogg")), 1);
    // A text already present in another case is not added. Add returns the existing index.
    EXPECT_EQ(list.Add(QStringLiteral(".mp3")), 0);
    EXPECT_EQ(list.Add(QStringLiteral(".Mp3")), 0);
    EXPECT_EQ(Texts(list), (QStringList{".MP3", ".ogg"}));
    EXPECT_EQ(list.IndexOf(QStringLiteral(".OGG")), 1);
    EXPECT_EQ(list.IndexOf(QStringLiteral(".wav")), -1);
}

TEST(BassSortedStringList, BadIndexRaises)
{
    TSortedStringList list;
    list.Add(QStringLiteral(".mp3"));
    EXPECT_THROW(list.Get(1), EBrondalo);
    EXPECT_THROW(list.Get(-1), EBrondalo);
}
