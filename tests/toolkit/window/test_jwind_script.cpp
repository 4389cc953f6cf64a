// The old-format window scripting and the window lines saved for it.
#include <limits>
#include <string>

#include "window_fixture.h"

namespace kiv::toolkit::test {
namespace {

// The handle starts at zero bytes and the conversion fills it. The string is built from the
// reported size, not up to a terminator, and it is a copy, so the handle can be freed before the
// return.
std::string text_of(binbuf* b)
{
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    binbuf_totext(b, h, &size);
    std::string out(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
    return out;
}

std::string saved_window(t_jwind* w)
{
    binbuf* b = binbuf_new();
    // The second argument is the word every saved line begins with, as the expected texts below
    // show.
    object_method(w, gensym("savewindow"), b, gensym("#Q"));
    std::string out = text_of(b);
    object_free(b);
    return out;
}

TEST_F(WindowTest, FlagsAreAppliedOnExecAndOnlyTheFirstTwenty)
{
    t_jwind* w = new_window(new_owner());
    // Starts with grow off, so the later change of "hasgrow" from 0 to 1 can only come from
    // "exec".
    fake(w).setResizable(false, false);
    std::string words = "flags";
    // Twenty words fill the queue, so the five that follow are dropped: had "noclose" or "nozoom"
    // been kept, "hasclose" or "haszoom" would read 0 after "exec".
    for (int i = 0; i < 20; ++i)
        words += " grow";
    words += " noclose nozoom nofloat nominimize nomenu";
    window(w, words.c_str());
    EXPECT_EQ(w->numpendingflags, 20);
    // Nothing changes before "exec".
    EXPECT_EQ(object_attr_getlong(w, gensym("hasgrow")), 0);
    window(w, "exec");
    EXPECT_EQ(object_attr_getlong(w, gensym("hasgrow")), 1);
    EXPECT_EQ(object_attr_getlong(w, gensym("hasclose")), 1);
    EXPECT_EQ(object_attr_getlong(w, gensym("haszoom")), 1);
    EXPECT_EQ(w->numpendingflags, 0);

    // A scan stops at the first word that is not a symbol; rebuilds wait for the end of "exec".
    window_log.clear();
    window(w, "flags noclose 3 nozoom");
    window(w, "exec");
    EXPECT_EQ(object_attr_getlong(w, gensym("hasclose")), 0);
    EXPECT_EQ(object_attr_getlong(w, gensym("haszoom")), 1);
    EXPECT_EQ(window_log, (std::vector<std::string>{"rebuilds off", "rebuild later", "rebuilds on"}));
}

TEST_F(WindowTest, SizeAndWindowrectReachTheOwnerOnExec)
{
    t_testowner* owner = new_owner();
    t_jwind* w = new_window(owner);
    // The four numbers are corners, while the owner receives position and extent: 410 - 10 = 400
    // wide, 320 - 20 = 300 high.
    window(w, "size 10 20 410 320");
    EXPECT_TRUE(owner->log->empty());
    window(w, "exec");
    EXPECT_EQ(*owner->log, (std::vector<std::string>{"inhibitosboundsconstraints 1", "rect 10 20 400 300"}));

    owner->log->clear();
    window(w, "windowrect 5 6 105 56");
    // Three numbers are too few for a rectangle, so the pending "windowrect" stays in place.
    window(w, "size 1 2 3");
    window(w, "exec");
    // The first "exec" uses the pending rectangle up; this second one must add nothing to the log.
    window(w, "exec");
    EXPECT_EQ(*owner->log, std::vector<std::string>{"windowrect 5 6 100 50"});
}

TEST_F(WindowTest, CornersFarApartGiveTheLargestExtentInsteadOfOverflowing)
{
    t_jwind* w = new_window(new_owner());
    constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
    constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();
    struct Case {
        const char* words;
        t_atom_long width, height;
    };
    // The first width would be max - (-max), beyond 64 bits, and is held at the maximum. The
    // second height is -max - max and is held at the minimum.
    for (const Case& c : {Case{"size -9223372036854775807 0 9223372036854775807 0", kMax, 0},
                          Case{"windowrect 0 9223372036854775807 0 -9223372036854775807", 0, kMin}}) {
        window(w, c.words);
        // The extents are worked out when the words arrive, so they can be read here without an
        // "exec".
        EXPECT_EQ(atom_getlong(&w->pendingrect[2]), c.width) << c.words;
        EXPECT_EQ(atom_getlong(&w->pendingrect[3]), c.height) << c.words;
    }
}

TEST_F(WindowTest, ConstrainLimitsEachValueAndFillsTheRestWithDefaults)
{
    struct Case {
        const char* words;
        int limits[4];
    };
    // Limits are minimum width, minimum height, maximum width, maximum height. A 2 is raised to 5
    // and 70000 is cut to 32768. All rows use one window, so the 50 in the second row shows that a
    // missing value comes from the defaults and not from the row before.
    const Case cases[] = {
        {"constrain 2", {5, 50, 32768, 32768}},
        {"constrain", {50, 50, 32768, 32768}},
        {"constrain 200 100 70000 400", {200, 100, 32768, 400}},
        {"constraincontent 100 100 800 600", {100, 100, 800, 600}},
    };
    t_jwind* w = new_window(new_owner());
    for (const Case& c : cases) {
        window(w, c.words);
        const auto* k = fake(w).getConstrainer();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ((std::vector<int>{k->getMinimumWidth(), k->getMinimumHeight(), k->getMaximumWidth(),
                                    k->getMaximumHeight()}),
                  (std::vector<int>(c.limits, c.limits + 4)))
            << c.words;
    }
}

TEST_F(WindowTest, ZoomQueuesMaximizeOrRestore)
{
    struct Case {
        const char* words;
        const char* queued;
    };
    t_jwind* w = new_window(new_owner());
    for (const Case& c : {Case{"zoom", "restore"}, Case{"zoom 1", "maximize"}, Case{"zoom 0", "restore"}}) {
        window(w, c.words);
        ASSERT_EQ(w->numpendingflags, 1) << c.words;
        EXPECT_EQ(w->pendingflags[0], gensym(c.queued)) << c.words;
        // Empties the queue, so that the next row again finds exactly one entry.
        window(w, "exec");
    }
}

void long_word_method(t_jwind* x)
{
    x->active = 1;
}

TEST_F(WindowTest, ABadFirstWordIsReportedAndLongWordsMatchNothing)
{
    t_jwind* w = new_window(new_owner());
    window(w, "3 flags");
    ASSERT_FALSE(console().lines.empty());
    EXPECT_NE(console().lines.back().find("patcher: window: bad arguments"), std::string::npos);

    // Method names are built in 256 bytes: "jw_" and 252 characters still reach a method.
    for (const size_t length : {252u, 253u}) {
        const std::string word(length, 'w');
        // Both lengths get a method of their own, so a miss at 253 comes from building the name: 3
        // + 252 characters and the terminator fill 256 bytes exactly.
        object_addmethod(w, as_method(&long_word_method), ("jw_" + word).c_str(), atomtype_cant, 0);
        w->active = 0;
        window(w, word.c_str());
        EXPECT_EQ(w->active, length == 252u ? 1 : 0) << length;
    }
}

TEST_F(WindowTest, SavewindowWritesTheOldFormatLinesInOrder)
{
    t_testowner* owner = new_owner();
    owner->rect[0] = 10;
    owner->rect[1] = 20;
    // The right edge is 10 + 400.7 = 410.7 and is saved as 410, without its fraction.
    owner->rect[2] = 400.7;
    owner->rect[3] = 300;
    t_jwind* w = new_window(owner);
    fake(w).setResizable(true, false);
    EXPECT_EQ(saved_window(w), "#Q window flags grow close zoom nofloat menu minimize;\r"
                               "#Q window constrain 50 50 32768 32768;\r"
                               "#Q window size 10 20 410 320;\r"
                               "#Q window title;\r"
                               "#Q window exec;\r");

    window(w, "constraincontent 100 100 800 600");
    window(w, "flags nogrow float nomenu notitle");
    window(w, "exec");
    // The saved keyword follows the last constraint given, and "notitle" appears as a line of its
    // own, not among the flags.
    EXPECT_EQ(saved_window(w), "#Q window flags nogrow close zoom float nomenu minimize;\r"
                               "#Q window constraincontent 100 100 800 600;\r"
                               "#Q window size 10 20 410 320;\r"
                               "#Q window notitle;\r"
                               "#Q window exec;\r");

    // The factory now returns null, so the window object has no component and saves no lines.
    make_windows = false;
    EXPECT_EQ(saved_window(new_window(new_owner())), "");
}

}  // namespace
}  // namespace kiv::toolkit::test
