// The Conflicts window of a device patcher: which entries conflict, the version and action
// texts, "No Action" red again, the posted list, rows following the count, and the window
// reopened where it was closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conflicts/conflicts_internal.h"
#include "conflicts/conflicts_text.h"
#include "conflicts/resolveconflicts.h"
#include "input_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/startup.h"

namespace conflicts_window_tests {
namespace {

namespace rc = kiv::app::conflicts;

constexpr t_fourcc kTextType = 0x54455854;      // 'TEXT'
constexpr t_fourcc kExternalFile = 0x694c6158;  // 'iLaX'
// The value is past the signed 32-bit limit of 2147483647, so it needs the 64-bit type.
constexpr int64_t kDate = 3900000000;           // seconds since 1904

// Builds one device whose collective holds four entries, of which a.kivpat and c.txt count as
// conflicts. Tests open the window on the device, then read and set its table cells through the
// helpers below, where rows are numbered from 1.
class ConflictsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        // A failed assertion here skips the test body but gtest still runs TearDown, which is why
        // device and coll are checked for null there.
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        data = sysmem_newhandleclear(4);
        coll = xpcoll_fromnameddata(data, 1, "synth.aqvd");
        ASSERT_NE(coll, nullptr);
        // a.kivpat: same date, other size; b.qvo: an external, the same; c.txt: other date;
        // d.txt: nothing on disk.
        add("a.kivpat", kTextType, kDate, 100, kDate, 120);
        add("b.qvo", kExternalFile, kDate, 100, kDate, 120);
        // Both sizes are 2048 and the disk date is 60 seconds later, so the date alone makes this
        // entry conflict.
        add("c.txt", kTextType, kDate, 2048, kDate + 60, 2048);
        add("d.txt", kTextType, kDate, 10, 0, 0);
        device = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(device, nullptr);
        object_attr_setsym(device, gensym("name"), gensym("synth"));
        // The window is opened on the device, so this attribute is how it gets to the entries
        // added above.
        object_attr_setobj(device, gensym("collective"), reinterpret_cast<object*>(coll));
    }
    // Undoes SetUp from the outside in: the device lets go of the collective before it is freed,
    // messages still queued run while the collective exists, and the data handle goes after its
    // reader.
    void TearDown() override
    {
        if (device) {
            object_attr_setobj(device, gensym("collective"), nullptr);
            object_free(device);
        }
        kiv::test::run_pending_messages();
        if (coll)
            xpcoll_free(coll);
        sysmem_freehandle(data);  // the collective reads it but does not own it
        kiv::app::stop_layers();
    }
    t_xpcentry* add(const char* name, t_fourcc type, int64_t date, t_uint32 size, int64_t diskdate, int64_t disksize)
    {
        t_xpcentry* e = xpcoll_newentry(coll);
        xpcentry_setname(e, name);
        e->type = type;
        e->moddate = date;
        e->size = size;
        e->diskmoddate = diskdate;
        e->disksize = disksize;
        // Zero is the undecided state, which the action column shows as a red "Choose...".
        e->mergeaction = 0;
        return e;
    }
    // Looked up on each call and not kept, because closing the window makes the result null and
    // reopening gives a new editor.
    rc::t_resolveconflicts* editor() { return reinterpret_cast<rc::t_resolveconflicts*>(resolveconflicts_editor(device)); }
    // Null while no window is open, so tests assert it before reading cells.
    t_jdataview* dv() { return editor() && editor()->viewer ? editor()->viewer->dv : nullptr; }
    std::string cell(const char* column, t_atom_long row)
    {
        char text[512] = "";
        // The row number itself travels in the pointer argument. The buffer starts empty, so a row
        // the table does not answer for reads as "".
        jdataview_getcelltext(dv(), gensym(column), reinterpret_cast<void*>(row), text, sizeof text);
        return text;
    }
    bool action_red(t_atom_long row)
    {
        // Starts as black with style 0, so a callback that sets nothing counts as not red. Both
        // the pure red colour and style 1 are required.
        t_jrgba c{0, 0, 0, 1};
        jdataview_getcelltextcolor(dv(), gensym("action"), reinterpret_cast<void*>(row), &c);
        t_atom_long style = 0;
        jdataview_getcelltextstyle(dv(), gensym("action"), reinterpret_cast<void*>(row), &style, nullptr);
        return c.red == 1 && c.green == 0 && c.blue == 0 && style == 1;
    }
    // Sets the action as an edit of the cell would; the value is the position in the action menu:
    // 0 no action, 1 device, 2 disk.
    void choose(t_atom_long row, t_atom_long value)
    {
        atom a;
        atom_setlong(&a, value);
        jdataview_setcellvalue(dv(), gensym("action"), reinterpret_cast<void*>(row), 1, &a);
    }
    t_handle data = nullptr;
    t_xpcoll* coll = nullptr;
    object* device = nullptr;
};

TEST(ConflictTexts, SizesGoFromBytesToKilobytesToMegabytes)
{
    struct Case {
        int64_t size;
        const char* text;
    };
    // Units change exactly at 1024 and 1048576, and fractions are cut, not rounded: 1048575 bytes
    // is just short of 1024 KB and gives 1023 KB, and 7 bytes over 5 MB still gives 5 MB.
    for (Case c : {Case{0, " - 0 bytes"}, Case{1023, " - 1023 bytes"}, Case{1024, " - 1 KB"},
                   Case{1048575, " - 1023 KB"}, Case{1048576, " - 1 MB"}, Case{5 * 1048576 + 7, " - 5 MB"}})
        EXPECT_EQ(rc::size_text(c.size), c.text) << c.size;
}

TEST_F(ConflictsWindow, SameDateOtherSizeConflictsForAPatcherNotAnExternal)
{
    resolveconflicts_show(device);
    ASSERT_NE(dv(), nullptr);
    // Two of the four entries are listed: b.qvo is left out because an external with an equal date
    // does not conflict on size, d.txt because the disk has no copy.
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    EXPECT_EQ(cell("name", 1), "a.kivpat");
    EXPECT_EQ(cell("name", 2), "c.txt");
    const std::string device_text = cell("device", 1);
    EXPECT_NE(device_text.find(" - 100 bytes"), std::string::npos) << device_text;
    EXPECT_NE(cell("disk", 2).find(" - 2 KB"), std::string::npos);
    EXPECT_EQ(object_attr_getsym(editor()->patcher, gensym("title")), gensym("synth Conflicts"));

    const std::vector<std::string> lines = rc::conflict_lines(coll);
    ASSERT_EQ(lines.size(), 2u);
    // The posted line is built from the same texts as the device and disk cells, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(lines[0], "conflict 1: a.kivpat: device (" + cell("device", 1) + "), disk (" + cell("disk", 1) + ")");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(lines[1].rfind("conflict 2: c.txt: device (", 0), 0u);
}

TEST_F(ConflictsWindow, NoActionTurnsTheActionRedAgain)
{
    resolveconflicts_show(device);
    ASSERT_NE(dv(), nullptr);
    EXPECT_EQ(cell("action", 2), "Choose...");
    EXPECT_TRUE(action_red(2));
    choose(2, 2);
    // Table row 2 is index 1 of the entries; the choice must reach the entry itself, not just the
    // cell's text.
    EXPECT_EQ(xpcentry_mergeaction(rc::conflicting_entries(coll)[1]), XPCOLL_MERGE_USEDISK);
    EXPECT_EQ(cell("action", 2), "Use Disk Version →");
    EXPECT_FALSE(action_red(2));
    choose(2, 1);
    EXPECT_EQ(cell("action", 2), "← Use Device Version");
    choose(2, 0);
    // The menu calls value 0 "No Action", but the cell goes back to "Choose...".
    EXPECT_EQ(cell("action", 2), "Choose...");
    EXPECT_TRUE(action_red(2));

    // The menu: the disk's copy of c.txt is the newer one.
    const auto menu = rc::action_menu(rc::conflicting_entries(coll)[1]);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0], "No Action");
    // The menu adds the age, here device kDate against disk kDate + 60, while the cell shows the
    // choice without it.
    EXPECT_EQ(menu[1], "← Use (Older) Device Version");
    EXPECT_EQ(menu[2], "Use (Newer) Disk Version →");
}

TEST_F(ConflictsWindow, RefreshingFollowsTheNumberOfConflicts)
{
    resolveconflicts_show(device);
    ASSERT_NE(dv(), nullptr);
    // The sizes were already equal, so matching the dates removes the last difference. The entry
    // is changed in place, and the table learns of it through the message below.
    rc::conflicting_entries(coll)[1]->diskmoddate = kDate;  // c.txt now matches the disk
    object_method(editor(), gensym("refreshconflicts"));
    EXPECT_EQ(jdataview_getnumrows(dv()), 1);
    EXPECT_EQ(cell("name", 1), "a.kivpat");
    EXPECT_EQ(cell("name", 2), "") << "cells past the conflicts answer nothing";
}

TEST_F(ConflictsWindow, ReopensWhereItWasClosed)
{
    // Opens the window by the device's own message, where the other tests call
    // resolveconflicts_show directly.
    object_method(device, gensym("resolveconflicts"));
    ASSERT_NE(editor(), nullptr);
    object* view = jpatcher_get_firstview(editor()->patcher);
    ASSERT_NE(view, nullptr);
    t_rect moved{260, 140, 520, 300};
    patcherview_set_rect(view, &moved);
    // Reads the rectangle back, so the check below compares with what the view reports and not
    // with what was asked for.
    t_rect was{};
    ASSERT_EQ(patcherview_get_rect(view, &was), 0);
    object_free(editor()->patcher);  // the window closed
    // Queued messages run first, so that the closing is complete before the editor is expected to
    // be gone.
    kiv::test::run_pending_messages();
    EXPECT_EQ(editor(), nullptr);

    resolveconflicts_show(device);
    ASSERT_NE(editor(), nullptr);
    double rect[4] = {};
    // The new window's patcher must carry the closed window's place and size as its default
    // rectangle.
    object_attr_getdouble_array(editor()->patcher, gensym("defrect"), 4, rect);
    EXPECT_DOUBLE_EQ(rect[0], was.x);
    EXPECT_DOUBLE_EQ(rect[1], was.y);
    EXPECT_DOUBLE_EQ(rect[2], was.width);
    EXPECT_DOUBLE_EQ(rect[3], was.height);
}

}  // namespace
}  // namespace conflicts_window_tests
