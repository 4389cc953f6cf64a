// Menu records: 1-based positions, bounded text copies, and submenus that are freed.
#include <cstring>

#include "menus_fixture.h"

namespace {

using kiv::toolkit::test::make_menu;
using kiv::toolkit::test::MenuTest;

// Exercises the menu records through the jm_ calls alone, on a fresh three-item menu for each
// test. Results are judged by what the calls return: the setters give the item's record or null,
// and deletion gives 0 or -1. The menu is freed before the base TearDown shuts the menu system
// down.
class JmRecords : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        menu = make_menu("File", {{"New"}, {"Open"}, {"Close"}});
    }
    void TearDown() override
    {
        jm_delete(menu);
        MenuTest::TearDown();
    }
    t_jm* menu = nullptr;
};

TEST_F(JmRecords, PositionOneIsTheFirstItem)
{
    EXPECT_NE(jm_checkitem(menu, 1, 1), nullptr);
    short out = -1;
    EXPECT_EQ(jm_getcheck(menu, 1, &out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(jm_getcheck(menu, 2, nullptr), 0);
    char text[16];
    ASSERT_NE(jm_gettext(menu, 3, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "Close");
    // Deleting an item moves the later ones up: "Open" goes from position 2 to 1.
    EXPECT_EQ(jm_deleteitem(menu, 1), 0);
    ASSERT_NE(jm_gettext(menu, 1, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "Open");
}

TEST_F(JmRecords, PositionsWithoutAnItemDoNothing)
{
    // With three items, 4 is the first position past the end and 0 the one just before the start.
    for (t_atom_long position : {0L, -1L, 4L, 1000L}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(jm_checkitem(menu, position, 1), nullptr);
        EXPECT_EQ(jm_setitem(menu, position, 0), nullptr);
        EXPECT_EQ(jm_settext(menu, position, "x"), nullptr);
        EXPECT_EQ(jm_setcmdid(menu, position, 5), nullptr);
        EXPECT_EQ(jm_assignsubmenu(menu, position, menu), 0);
        // Starts at 7 to show that a failed read still writes 0, unlike jm_gettext, which leaves
        // its buffer alone.
        short out = 7;
        EXPECT_EQ(jm_getcheck(menu, position, &out), 0);
        EXPECT_EQ(out, 0);
        char text[8] = "keep";
        EXPECT_EQ(jm_gettext(menu, position, text, sizeof text), nullptr);
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(jm_deleteitem(menu, position), -1);
    }
    // The count and the checks together show that no call landed on a neighbouring item.
    EXPECT_EQ(jm_itemcount(menu), 3);
    for (t_atom_long p = 1; p <= 3; ++p)
        EXPECT_EQ(jm_getcheck(menu, p, nullptr), 0);
}

TEST_F(JmRecords, TextCopiesStopAtTheCallersBufferSize)
{
    jm_settext(menu, 1, "Preferences");
    struct Case {
        t_atom_long size;
        // "Preferences" needs 11 characters and a terminator, so 12 is the exact fit, while 4
        // leaves room for "Pre".
        const char* copied;  // null: nothing copied
    } cases[] = {{4, "Pre"}, {1, ""}, {12, "Preferences"}, {64, "Preferences"}, {0, nullptr}, {-5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        char* answer = jm_gettext(menu, 1, buffer, c.size);
        // Counts the terminator: "Pre" accounts for 4 bytes, and the remaining 76 must still hold
        // '#'.
        const size_t written = c.copied != nullptr ? std::strlen(c.copied) + 1 : 0;
        if (c.copied != nullptr) {
            ASSERT_EQ(answer, buffer);
            EXPECT_STREQ(buffer, c.copied);
        } else {
            EXPECT_EQ(answer, nullptr);
        }
        for (size_t i = written; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "byte " << i;
    }
    char title[3];
    std::memset(title, '#', sizeof title);
    jm_gettitle(menu, title, 2);
    EXPECT_STREQ(title, "F");
    EXPECT_EQ(title[2], '#');
}

TEST_F(JmRecords, FreeingASubmenuClearsTheItemThatShowedIt)
{
    t_jm* recent = make_menu("Recent", {{"a.kivpat"}});
    jm_assignsubmenu(menu, 2, recent);
    // Called for the record it returns. The pointer stays good after `recent` is freed, because
    // the item belongs to `menu`.
    t_jm* item = jm_setitem(menu, 2, 1);
    ASSERT_EQ(item->submenu, recent);
    jm_delete(recent);
    EXPECT_EQ(item->submenu, nullptr);

    // An item freed before its submenu leaves the submenu free of it.
    t_jm* again = make_menu("Again", {{"b"}});
    jm_assignsubmenu(menu, 3, again);
    jm_deleteallitems(menu);
    EXPECT_EQ(jm_itemcount(menu), 0);
    // The item that showed `again` no longer exists, so this must not reach back to it.
    jm_delete(again);
}

TEST_F(JmRecords, NewRecordsAreEnabledAndKeepNoId)
{
    t_jm* m = jm_new(42, "Edit");
    EXPECT_EQ(jm_getid(m), 0);
    EXPECT_EQ(m->enabled, 1);
    jm_appendseparator(m);
    // A separator takes a position like any item, so it is found at 1.
    const t_jm* sep = jm_setitem(m, 1, 1);
    EXPECT_EQ(sep->separator, 1);
    EXPECT_STREQ(sep->text->name, "");
    jm_delete(m);
}

}  // namespace
