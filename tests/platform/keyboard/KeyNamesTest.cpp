#include "platform/keyboard/KeyNames.h"
#include "platform/keyboard/OperatorKeyboard.h"
#include "platform/keyboard/ShortCuts.h"
#include "support/KeyNamesScope.h"

#include <gtest/gtest.h>

namespace {

struct TCaptionCase {
    int shortcut;
    const char* german;
    const char* us;
};

// Stored codes as each layout shows them: the keys whose character depends
// on the layout by that layout, everything else unchanged.
constexpr TCaptionCase CaptionCases[] = {
    {0xBA, "Ü", ";"},
    {0xBB, "+", "="},
    {0xBC, ",", ","},
    {0xBD, "-", "-"},
    {0xBE, ".", "."},
    {0xBF, "#", "/"},
    {0xC0, "Ö", "`"},
    {0xDB, "ß", "["},
    // Dead keys by their accent.
    {0xDC, "^", "\\"},
    {0xDD, "´", "]"},
    {0xDE, "Ä", "'"},
    // The key beside the left Shift prints "<" in both X layouts.
    {0xE2, "<", "<"},
    {scShift | scCtrl | 0xC0, "Shift+Ctrl+Ö", "Shift+Ctrl+`"},
    {scAlt | 0xDB, "Alt+ß", "Alt+["},
    {'Y', "Y", "Y"},
    {'Z', "Z", "Z"},
    {'7', "7", "7"},
    {0x67, "7", "7"},
    {0x74, "F5", "F5"},
    {0x0D, "Enter", "Enter"},
    {0x6B, "Num +", "Num +"},
    {0x6E, "Num Del", "Num Del"},
    {0xDF, "", ""},
    {0xFF, "", ""},
};

TEST(KeyNames, CaptionsUnderGermanAndUsLayouts)
{
    for (const bool german : {true, false}) {
        const TKeyNamesScope layout(german ? QStringLiteral("de") : QStringLiteral("us"));
        for (const TCaptionCase& c : CaptionCases) {
            SCOPED_TRACE(testing::Message() << (german ? "de " : "us ") << std::hex << c.shortcut);
            EXPECT_EQ(ShortCutToText(c.shortcut), QString::fromUtf8(german ? c.german : c.us));
        }
    }
    // Without a layout the US names of the playout program come back.
    EXPECT_EQ(ShortCutToText(0xC0), "`");
    EXPECT_EQ(ShortCutToText(0xE2), "\\");
}

TEST(KeyNames, VariantsAndUnknownLayouts)
{
    const std::optional<TKeyNames> noDeadKeys = TKeyNames::ForLayout("de", "nodeadkeys");
    ASSERT_TRUE(noDeadKeys);
    EXPECT_EQ(noDeadKeys->Name(0xDD), "´");
    EXPECT_EQ(noDeadKeys->Name(0xC0), "Ö");
    EXPECT_EQ(noDeadKeys->Name('A'), QString());

    // French: the keys take the codes the US places give them.
    const std::optional<TKeyNames> french = TKeyNames::ForLayout("fr");
    ASSERT_TRUE(french);
    EXPECT_EQ(french->Name(0xDB), "^");
    EXPECT_EQ(french->Name(0xDE), "Ù");

    EXPECT_FALSE(TKeyNames::ForLayout("no-such-layout"));
    EXPECT_EQ(TKeyNames().Name(0xC0), QString());
}

// Restores an environment variable when the test ends.
class TEnvironmentScope {
public:
    TEnvironmentScope(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TEnvironmentScope()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// The tests run without an X server, where the environment names the layout.
TEST(KeyNames, OperatorLayoutFromTheEnvironment)
{
    {
        const TEnvironmentScope layout("XKB_DEFAULT_LAYOUT", "de,us");
        const TEnvironmentScope variant("XKB_DEFAULT_VARIANT", "nodeadkeys,");
        const TKeyNames names = OperatorKeyNames();
        EXPECT_EQ(names.Name(0xC0), "Ö");
        EXPECT_EQ(names.Name(0xDC), "^");
    }
    {
        const TEnvironmentScope layout("XKB_DEFAULT_LAYOUT", "no-such-layout");
        EXPECT_EQ(OperatorKeyNames().Name(0xC0), QString());
    }
    const TEnvironmentScope layout("XKB_DEFAULT_LAYOUT", "");
    EXPECT_EQ(OperatorKeyNames().Name(0xC0), QString());
}

}  // namespace
