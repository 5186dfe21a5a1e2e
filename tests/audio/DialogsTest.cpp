#include "audio/Dialogs.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogsFileFilter, BecomesQtsForm)
{
    const struct {
        QString Filter;
        QString Qt;
    } cases[] = {
        {"Brondalo cart set (*.cart)|*.cart", "Brondalo cart set (*.cart)"},
        {"Sets|*.cart", "Sets (*.cart)"},
        {"Audio (*.mp3)|*.mp3;*.ogg|All files|*", "Audio (*.mp3 *.ogg);;All files (*)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QtFileFilter(c.Filter), c.Qt) << c.Filter.toStdString();
}

} // namespace
