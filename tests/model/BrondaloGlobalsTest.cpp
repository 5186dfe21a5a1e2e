/*
 * Checks that stopping the globals unit clears the extension list and the repository playlist, and
 * that starting it again creates them new and empty.
 */
#include "model/BrondaloGlobals.h"
#include "model/Playlist.h"

#include <gtest/gtest.h>

TEST(BassBrondaloGlobals, ARestartCreatesTheExtensionListEmpty)
{
    ASSERT_NE(SupportedFileExtensions, nullptr);
    StopBrondaloGlobals();
    EXPECT_EQ(SupportedFileExtensions, nullptr);

    StartBrondaloGlobals();
    ASSERT_NE(SupportedFileExtensions, nullptr);
    // The restart must give a fresh, empty extension list, not restore the previous entries.
    EXPECT_EQ(SupportedFileExtensions->Count(), 0);
}

TEST(BrondaloGlobals, TheRepositoryExistsEmptyAcrossARestart)
{
    ASSERT_NE(RepositoryPlaylist, nullptr);
    EXPECT_EQ(RepositoryPlaylist->Name, QStringLiteral("Repository"));
    EXPECT_EQ(RepositoryPlaylist->GetCount(), 0);
    EXPECT_TRUE(PlaybackControls.empty());
    EXPECT_TRUE(EventControls.empty());

    // Stopping destroys the repository and sets the pointer to null; starting makes a new one
    // named "Repository".
    StopBrondaloGlobals();
    EXPECT_EQ(RepositoryPlaylist, nullptr);
    StartBrondaloGlobals();
    ASSERT_NE(RepositoryPlaylist, nullptr);
    EXPECT_EQ(RepositoryPlaylist->Name, QStringLiteral("Repository"));
    EXPECT_EQ(RepositoryPlaylist->GetCount(), 0);
}
