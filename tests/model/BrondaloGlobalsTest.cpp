#include "model/BrondaloGlobals.h"

#include <gtest/gtest.h>

TEST(BassBrondaloGlobalsAlone, ARestartCreatesTheExtensionListEmpty)
{
    ASSERT_NE(SupportedFileExtensions, nullptr);
    StopBrondaloGlobals();
    EXPECT_EQ(SupportedFileExtensions, nullptr);

    StartBrondaloGlobals();
    ASSERT_NE(SupportedFileExtensions, nullptr);
    EXPECT_EQ(SupportedFileExtensions->Count(), 0);
}
