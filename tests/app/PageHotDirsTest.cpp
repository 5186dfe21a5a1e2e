/*
 * Tests the hot-directories page: entries load from the Item0, Item1, … keys of [HotDirs], the Add
 * button appends a folder chosen through FDialogs, Delete removes the selected rows, and Save
 * writes the list back. Shown reads the list widget and Saved rereads the file, so each test
 * compares both.
 */
#include "support/ConfigFormFixture.h"

#include <QListWidget>
#include <QPushButton>

namespace {

class PageHotDirs : public TConfigFormFixture {
protected:
    QStringList Shown() const
    {
        QStringList items;
        auto* list = Child<QListWidget>("lbHotDirs");
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }

    QStringList Saved() const
    {
        TIniFile saved(IniPath());
        QStringList items;
        // Reads Item0, Item1, … up to the first missing or empty value, so a gap ends the list,
        // and a missing Item0 gives an empty list.
        for (int i = 0;; ++i) {
            const QString item = saved.ReadString("HotDirs", QStringLiteral("Item%1").arg(i), {});
            if (item.isEmpty()) return items;
            items << item;
        }
    }
};

TEST_F(PageHotDirs, AddAppendsEvenTwiceAndCancelAddsNothing)
{
    WriteIni("[HotDirs]\r\nItem0=/music/old\r\n");
    Create();
    EXPECT_EQ(Shown(), QStringList{"/music/old"});
    // There are two answers for three clicks. The third click finds none and is treated as
    // cancelled: it still asks with the same caption but adds nothing. The duplicate /music/new is
    // kept twice.
    FDialogs.FolderAnswers = {"/music/new", "/music/new"};
    auto* add = Child<QPushButton>("btnHotDirsAdd");
    add->click();
    add->click();
    add->click();  // cancelled
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Folder), QStringList({"Add directory", "Add directory", "Add directory"}));
    EXPECT_EQ(Shown(), QStringList({"/music/old", "/music/new", "/music/new"}));
    Child<QPushButton>("btnSave")->click();
    EXPECT_EQ(Saved(), QStringList({"/music/old", "/music/new", "/music/new"}));
}

TEST_F(PageHotDirs, RemoveDeletesEverySelectedEntry)
{
    WriteIni("[HotDirs]\r\nItem0=/a\r\nItem1=/b\r\nItem2=/c\r\nItem3=/d\r\n");
    Create();
    auto* list = Child<QListWidget>("lbHotDirs");
    // Rows 1 and 3 (/b and /d) are selected together, which ExtendedSelection allows, and a single
    // Delete removes both.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
    Child<QPushButton>("btnHotDirsDelete")->click();
    EXPECT_EQ(Shown(), QStringList({"/a", "/c"}));
    Child<QPushButton>("btnSave")->click();
    EXPECT_EQ(Saved(), QStringList({"/a", "/c"}));
}

} // namespace
