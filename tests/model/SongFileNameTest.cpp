/*
 * Checks SongFilePath, which joins a stored song name onto a base folder, against a table of
 * cases. Each row gives the base, the stored name and either the expected path or nullptr where no
 * path may come back. A loop feeds every row through the function and compares the optional
 * result.
 */
#include "model/SongFileName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct SongFilePathCase {
    const char* baseDir;
    const char* storedName;
    const char* expected; // nullptr: no path
};

TEST(SongFilePathTest, JoinsBelowTheBaseFolderOnly)
{
    // Duplicate separators collapse and backslashes become slashes. Dot segments resolve. Names
    // that end above the base, are absolute, start with a drive such as C:\, or are empty, "." or
    // ".." give no path. A colon elsewhere is kept. With an empty base the stored name comes back
    // unchanged.
    const SongFilePathCase cases[] = {
        {"/music", "pop/a.mp3", "/music/pop/a.mp3"},
        {"/music/", "pop/a.mp3", "/music/pop/a.mp3"},
        {"/music//", "pop//a.mp3", "/music/pop/a.mp3"},
        {"/music", "pop\\a.mp3", "/music/pop/a.mp3"},
        {"/music", "./pop/../a.mp3", "/music/a.mp3"},
        {"/music", "Artist: Song #1?.mp3", "/music/Artist: Song #1?.mp3"},
        {"/", "a.mp3", "/a.mp3"},
        {"relative/base", "a.mp3", "relative/base/a.mp3"},
        {"/music", "../etc/passwd", nullptr},
        {"/music", "pop/../../etc/passwd", nullptr},
        {"/music", "..\\secret.mp3", nullptr},
        {"/music", "/etc/passwd", nullptr},
        {"/music", "\\etc\\passwd", nullptr},
        {"/music", "C:\\music\\a.mp3", nullptr},
        {"/music", "a:b.mp3", "/music/a:b.mp3"},
        {"/music", "..", nullptr},
        {"/music", ".", nullptr},
        {"/music", "", nullptr},
        {"/music", "../music2/a.mp3", nullptr},
        {"", "D:\\music\\a.mp3", "D:\\music\\a.mp3"},
        {"", "../a.mp3", "../a.mp3"},
    };
    for (const SongFilePathCase& c : cases) {
        SCOPED_TRACE(std::string(c.baseDir) + " + " + c.storedName);
        const std::optional<QString> path = SongFilePath(QString::fromUtf8(c.baseDir), QString::fromUtf8(c.storedName));
        // Streaming the unexpected path into the message shows what was joined.
        if (c.expected == nullptr)
            EXPECT_FALSE(path.has_value()) << path.value_or(QString()).toStdString();
        else
            EXPECT_EQ(path, std::optional<QString>(QString::fromUtf8(c.expected)));
    }
}

} // namespace
