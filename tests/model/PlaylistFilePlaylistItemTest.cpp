/*
 * Checks the item that stands for a playlist file: built by CreateFileItem from an .m3u or .M3U8
 * name, it reports the type name Playlist, adds up the lengths of the listed files, loads them
 * into its own playlist, builds no audio source, and raises a loading error for a list that names
 * itself or does not exist.
 */
#include "model/Playlist.h"
#include "model/PlaylistFilePlaylistItem.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t Second = 10'000'000;

} // namespace

TEST(PlaylistFileItem, TheListedLengthsAddUpAndNoSourceIsBuilt)
{
    TTempDir dir;
    // The two files last 3 and 2 seconds, which is where the expected 5 * Second below comes from.
    WriteTestAudio(dir.File(QStringLiteral("a.wav")), {TTestAudioFormat::Wav, 44100, 2, 44100 * 3});
    WriteTestAudio(dir.File(QStringLiteral("b.wav")), {TTestAudioFormat::Wav, 8000, 1, 8000 * 2});
    // The extension is matched without regard to case, so both names must yield a playlist item.
    for (const char* name : {"list.m3u", "list.M3U8"}) {
        SCOPED_TRACE(name);
        const QString list = dir.File(QString::fromLatin1(name));
        WriteFileBytes(list, "#EXTM3U\na.wav\nb.wav\n");
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(list, true);
        EXPECT_EQ(item->GetTypeName(), QStringLiteral("Playlist"));
        EXPECT_FALSE(item->GetHasError());
        EXPECT_EQ(item->GetDuration(), 5 * Second);
        auto* playlistItem = dynamic_cast<TPlaylistFilePlaylistItem*>(item.get());
        ASSERT_NE(playlistItem, nullptr);
        EXPECT_EQ(playlistItem->GetPlaylist().GetCount(), 2);
        // A list item has nothing to play itself, so asking it for a source gives null instead of
        // raising.
        EXPECT_EQ(item->BuildSource(QStringLiteral("BASS::\"0\"::\"Silent\"::0::44100")), nullptr);
        // The clone loads the list again through its own file name.
        const std::shared_ptr<IPlaylistItem> clone = item->Clone();
        EXPECT_EQ(dynamic_cast<TPlaylistFilePlaylistItem*>(clone.get())->GetPlaylist().GetCount(), 2);
    }
}

TEST(PlaylistFileItem, AListNamingItselfRaisesInsteadOfOverflowing)
{
    TTempDir dir;
    const QString list = dir.File(QStringLiteral("self.m3u"));
    WriteFileBytes(list, "self.m3u\n");
    // A list that names itself must stop with a load error instead of recursing without end; a
    // missing file gives the same message.
    EXPECT_EQ(ErrorText([&] { CreateFileItem(list, true); }), QStringLiteral("Error loading ") + list);
    const QString missing = dir.File(QStringLiteral("missing.m3u"));
    EXPECT_EQ(ErrorText([&] { CreateFileItem(missing, false); }), QStringLiteral("Error loading ") + missing);
}
