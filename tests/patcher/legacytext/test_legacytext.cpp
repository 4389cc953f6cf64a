// The older text form: new patchers from "#N vpatcher", box lines, cords with midpoints and
// colours, placeholders for missing kinds, "pop", and pasting into a patcher.
#include <gtest/gtest.h>

#include <cstring>

#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jlegacypresets.h"
#include "kiv/jpatchline.h"
#include "objects/object_live.h"
#include "patcher/legacytext/legacy_fixture.h"

namespace kiv::test {
namespace {

// Null stands for both no cord and several, so the null check in each caller also catches a cord
// made twice.
t_jpatchline* only_cord(t_jpatcher* x)
{
    return linklist_getsize(x->lines) == 1 ? static_cast<t_jpatchline*>(linklist_getindex(x->lines, 0)) : nullptr;
}

TEST_F(LegacyTest, VpatcherMakesAPatcherFromItsCornersAndPopRestoresTheBindings)
{
    struct Case {
        const char* corners;
        t_rect rect;
    };
    // The text gives left, top, right and bottom, while defrect holds a position and a size: for
    // "10 59 610 459" the width is 610 - 10 = 600 and the height 459 - 59 = 400.
    for (const Case& c : {Case{"10 59 610 459", {10, 59, 600, 400}}, Case{"0 0 50 20", {0, 0, 50, 20}}}) {
        SCOPED_TRACE(c.corners);
        // Both bindings are read before the text runs, because "#N vpatcher" points "#P" at the
        // new patcher and the button line must land there. "#P pop" has to put back exactly what
        // was bound here, whatever that was.
        void* before_p = sym("#P")->binding;
        void* before_b = sym("#B")->binding;
        binbuf* b = parse(std::string("#N vpatcher ") + c.corners + "; #P button 5 6 15; #P pop;");
        auto made = static_cast<t_jpatcher*>(binbuf_eval(b, 0, nullptr, nullptr));
        // The text goes first, so everything checked below belongs to the patcher alone.
        object_free(b);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(object_classname(made), sym("jpatcher"));
        EXPECT_EQ(made->defrect.x, c.rect.x);
        EXPECT_EQ(made->defrect.y, c.rect.y);
        EXPECT_EQ(made->defrect.width, c.rect.width);
        EXPECT_EQ(made->defrect.height, c.rect.height);
        EXPECT_EQ(box_count(made), 1);
        EXPECT_EQ(made->importing, 0);
        EXPECT_EQ(sym("#P")->binding, before_p);
        EXPECT_EQ(sym("#B")->binding, before_b);
        object_free(made);
    }
}

TEST_F(LegacyTest, BoxLinesPassTheirAtomsAndUserComBecomesATwoByteComment)
{
    struct Case {
        const char* line;
        const char* atoms;
    };
    // A "user com" line reaches the box with the class name twobytecomment in front of its
    // numbers, while a plain "comment" line passes its atoms without a name.
    for (const Case& c : {Case{"#P user com 10 20 100 196617 hello world;", "twobytecomment 10 20 100 196617 hello world"},
                          Case{"#P comment 10 20 100 196617 hello;", "10 20 100 196617 hello"}}) {
        SCOPED_TRACE(c.line);
        // The record of atoms is shared by both cases. Without clearing it, the second case would
        // find two entries and compare the wrong one.
        comment_atoms().clear();
        paste(c.line);
        ASSERT_EQ(comment_atoms().size(), 1u);
        EXPECT_EQ(comment_atoms()[0], c.atoms);
        // A new box goes to the front of the list, so index 0 is the box this line made, even with
        // the first case's box still in p.
        EXPECT_EQ(p->lastnewbox, reinterpret_cast<object*>(box_at(0)));
    }
    // Both cases paste into the same p, so one box from each remains.
    EXPECT_EQ(box_count(), 2);
}

// "connect" and "fasten" count boxes from the newest: 0 is the box made last.
TEST_F(LegacyTest, FastenConnectsFromTheNewestBoxAndTakesWholeMidpointPairs)
{
    struct Case {
        const char* numbers;
        std::vector<double> midpoints;
    };
    // Numbers after the first four are taken as x and y pairs. In "20 30 40" the 40 has no partner
    // and is dropped, leaving {20, 30}; "20 30 40 50" gives two full pairs.
    for (const Case& c : {Case{"0 0 1 0", {}}, Case{"0 0 1 0 20 30 40", {20, 30}},
                          Case{"0 0 1 0 20 30 40 50", {20, 30, 40, 50}}}) {
        SCOPED_TRACE(c.numbers);
        // Each case needs its own patcher, since only_cord gives null as soon as a second cord
        // exists.
        t_jpatcher* x = new_patcher();
        binbuf* b = parse(std::string("#P button 100 10 15; #P button 200 10 15; #P fasten ") + c.numbers + ";");
        jpatcher_pastefrombinbuf(x, b, 0);
        object_free(b);
        t_jpatchline* cord = only_cord(x);
        ASSERT_NE(cord, nullptr);
        // In "0 0 1 0" the first number picks box1 and the third box2. Box 0 is the button at 200,
        // made last, and box 1 is the one at 100, so the cord runs from the newer to the older.
        EXPECT_EQ(cord->box1->b_patching_rect.x, 200);
        EXPECT_EQ(cord->box2->b_patching_rect.x, 100);
        EXPECT_EQ(attr_numbers(cord, "midpoints"), c.midpoints);
        object_free(x);
    }
}

TEST_F(LegacyTest, LcolorColoursTheLastCord)
{
    // The expected colour for index 5 comes from the palette function itself, so the case checks
    // that "lcolor" uses that palette without fixing its values here.
    t_jrgba palette5{};
    set_jrgba_from_palette_index(5, &palette5);
    struct Case {
        const char* index;
        t_jrgba expected;
    };
    // Three sources of colour are covered: 1 gives a fixed opaque grey, 0 the patcher's default
    // cord colour, and 5 a palette entry. The default is read from p although the cord lives in x,
    // so the case relies on both patchers having the same default.
    for (const Case& c : {Case{"1", {0.6667, 0.6667, 0.6667, 1.0}}, Case{"0", p->default_plcolor},
                          Case{"5", palette5}}) {
        SCOPED_TRACE(c.index);
        t_jpatcher* x = new_patcher();
        binbuf* b = parse(std::string("#P button 100 10 15; #P button 200 10 15; #P connect 0 0 1 0; #P lcolor ") +
                          c.index + ";");
        jpatcher_pastefrombinbuf(x, b, 0);
        object_free(b);
        t_jpatchline* cord = only_cord(x);
        ASSERT_NE(cord, nullptr);
        t_jrgba got{};
        ASSERT_EQ(jpatchline_get_color(&cord->ob, &got), 0);
        EXPECT_EQ((std::vector<double>{got.red, got.green, got.blue, got.alpha}),
                  (std::vector<double>{c.expected.red, c.expected.green, c.expected.blue, c.expected.alpha}));
        object_free(x);
    }
}

TEST_F(LegacyTest, AKindThatCannotBeMadeLeavesAPlaceholderAtItsPosition)
{
    struct Case {
        const char* line;
        const char* realclass;
    };
    // Without an object box class here, "newex" lines stand in as placeholders too.
    for (const Case& c : {Case{"#P slider 30 40 15 0 127;", "slider"}, Case{"#P newex 30 40 60 65545 foo 1;", "newex"},
                          Case{"#P user gadget 30 40 80 80;", "gadget"}}) {
        SCOPED_TRACE(c.line);
        // Messages from the previous case would satisfy the "no such object" check below, so they
        // are dropped first.
        console.lines.clear();
        paste(c.line);
        t_jbox* made = box_at(0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->b_bogus, 1);
        EXPECT_EQ(object_attr_getsym(made, sym("realclass")), sym(c.realclass));
        // Only the position comes from the line. The three lines ask for different sizes, yet each
        // placeholder is 100 by 20.
        EXPECT_EQ(attr_numbers(made, "patching_rect"), (std::vector<double>{30, 40, 100, 20}));
        EXPECT_TRUE(console.posted("no such object"));
        EXPECT_FALSE(console.posted(std::string(c.realclass) + ":"));
        // The line's atoms are kept as its text, saved with it.
        const std::string line(c.line + 3, std::strlen(c.line) - 4);
        // The expected text is the line without its leading "#P " (three characters) and its
        // closing semicolon, hence the 4 taken off the length. For the first case that is "slider
        // 30 40 15 0 127".
        EXPECT_EQ(object_attr_getsym(made, sym("text")), sym(line.c_str()));
        t_dictionary* saved = dictionary_new();
        jbox_appendtodictionary(made, saved);
        symbol* text = nullptr;
        EXPECT_EQ(dictionary_getsym(saved, sym("text"), &text), 0);
        EXPECT_EQ(text, sym(line.c_str()));
        object_free(saved);
    }
}

TEST_F(LegacyTest, PastingIntoItselfFillsTheTargetInsteadOfMakingASubpatcher)
{
    const char* text = "#N vpatcher 0 0 100 100; #P button 10 10 15; #P button 40 10 15; #P connect 0 0 1 0; #P pop;";
    void* before = sym("#P")->binding;
    void* before_patcher = sym("patcher")->binding;
    // With the flag set, the "#N vpatcher" line opens no patcher of its own, so the two buttons
    // and their cord land directly in p.
    paste(text, 1);
    EXPECT_EQ(box_count(), 2);
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    EXPECT_EQ(sym("#PO")->binding, nullptr);
    EXPECT_EQ(sym("#P")->binding, before);
    // The paste binds "patcher" to its target only while it runs.
    EXPECT_EQ(sym("patcher")->binding, before_patcher);

    // Without the flag the text makes its own patcher; the target gets nothing.
    t_jpatcher* other = new_patcher();
    // The binding is read again after new_patcher, so the comparison below covers the second paste
    // only.
    before = sym("#P")->binding;
    binbuf* b = parse(text);
    jpatcher_pastefrombinbuf(other, b, 0);
    object_free(b);
    EXPECT_EQ(box_count(other), 0);
    EXPECT_EQ(sym("#P")->binding, before);
    object_free(other);
}

TEST_F(LegacyTest, PasteShiftsNewBoxesByTheOffset)
{
    jpatcher_setoffset(p, 5, 7);
    paste("#P button 10 20 15;");
    // The offset is added to the position in the text: 10 + 5 = 15 across and 20 + 7 = 27 down.
    EXPECT_EQ(box_at(0)->b_patching_rect.x, 15);
    EXPECT_EQ(box_at(0)->b_patching_rect.y, 27);
}

TEST_F(LegacyTest, HiddenBackgroundAndNoclickApplyToTheBoxJustMade)
{
    // "hidden" stands twice on purpose: the mode must return to 0 even when the prefix is nested.
    // The newest box is first, so index 1 is the hidden button at 10 and index 0 the one at 40,
    // which "noclick" reaches.
    paste("#P hidden hidden button 10 10 15; #P button 40 10 15; #P noclick;");
    EXPECT_EQ(box_at(1)->b_hidden, 1);
    EXPECT_EQ(p->hiddenmode, 0);
    EXPECT_EQ(box_at(0)->b_hidden, 0);
    EXPECT_EQ(box_at(0)->b_ignoreclick, 1);
    EXPECT_EQ(box_at(1)->b_ignoreclick, 0);
}

// Background boxes stand first in the list; the newest box is not always the first.
TEST_F(LegacyTest, BackgroundReachesTheNewestBoxBehindEarlierBackgroundBoxes)
{
    paste("#P button 10 10 15; #P background; #P button 40 10 15; #P background; #P button 70 10 15;");
    ASSERT_EQ(box_count(), 3);
    int background = 0;
    for (t_atom_long i = 0; i < 3; ++i) {
        t_jbox* b = box_at(i);
        SCOPED_TRACE(b->b_patching_rect.x);
        // Boxes are told apart by their x, because background boxes move to the front and an index
        // no longer shows a box's age. Only the button at 70 has no "background" line after it.
        EXPECT_EQ(b->b_background, b->b_patching_rect.x == 70 ? 0 : 1);
        background += b->b_background;
    }
    // The sum adds something the loop cannot show: exactly one of the three boxes is the one at
    // 70.
    EXPECT_EQ(background, 2);
}

TEST_F(LegacyTest, ObjectBoxLinesBecomeABoxDictionary)
{
    // Other cases run without an object box class.
    const ClassForgotten forgotten{"box", "newobj"};
    dbox_class("newobj");
    // A value other than 0 is set beforehand, so that the 0 read at the end proves a reset and not
    // merely an untouched counter.
    p->linecount = 2;
    paste("#P newobj 10 20 60 65545 print hello;");
    auto made = reinterpret_cast<dbox*>(box_at(0));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(object_classname(made), sym("newobj"));
    t_dictionary* d = made->made_from;
    // The starting values differ from the expected 1 and 0, so a lookup that wrote nothing could
    // not pass.
    t_atom_long donewobj = 0, linecount = -1;
    symbol* fontname = nullptr;
    double fontsize = 0;
    EXPECT_EQ(dictionary_getlong(d, sym("donewobj"), &donewobj), 0);
    EXPECT_EQ(donewobj, 1);
    EXPECT_EQ(dictionary_getsym(d, sym("fontname"), &fontname), 0);
    EXPECT_EQ(fontname, sym("Arial"));
    EXPECT_EQ(dictionary_getfloat(d, sym("fontsize"), &fontsize), 0);
    EXPECT_EQ(fontsize, 9.0);
    const char* text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, sym("text"), &text), 0);
    // The numbers in front of "print" are not part of the text.
    EXPECT_STREQ(text, "print hello");
    // The counter is reset around a paste.
    EXPECT_EQ(dictionary_getlong(d, sym("linecount"), &linecount), 0);
    EXPECT_EQ(linecount, 0);
}

TEST_F(LegacyTest, LegacyPresetsCanBeRefused)
{
    // The class must exist here. A kind that cannot be made leaves a placeholder, and the count of
    // 0 below would then fail for another reason.
    lbox_class("preset");
    g_kiv_ignorelegacypresets = 1;
    paste("#P preset 10 10 30;");
    EXPECT_EQ(box_count(), 0);
    // The switch is global and outlives the test. The check above is an EXPECT, which does not
    // return on failure, so this reset is reached either way.
    g_kiv_ignorelegacypresets = 0;
    paste("#P preset 10 10 30;");
    EXPECT_EQ(box_count(), 1);
}

TEST_F(LegacyTest, TheObjectMakerAnswersTheLegacyMessages)
{
    binbuf* b = parse("#N comlet left inlet: bang;");
    binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
    ASSERT_NE(comlet_buffer(), nullptr);
    EXPECT_EQ(sym("g_inout_binlet")->binding, comlet_buffer());
    // The object bound to "#N" receives these lines. Its class is only asked whether it has each
    // method; none is called.
    auto receiver = static_cast<object*>(sym("#N")->binding);
    for (const char* message : {"vpatcher", "vpreset", "picture", "comlet", "vtable"}) {
        SCOPED_TRACE(message);
        EXPECT_NE(class_method(object_class(receiver), sym(message)), nullptr);
    }
}

// A preset container no preset box took is gone when the next "#N vpreset" line makes another,
// in the same text or a later one; a container made by code is left to it.
TEST_F(LegacyTest, APresetContainerNoBoxTookIsFreedByTheNext)
{
    symbol* const s_x = sym("#X");
    // "#X" is bound to the container just made, which is how "append" finds it and how the test
    // gets hold of it.
    paste("#N vpreset; #X append 1 0 a;");
    auto* unclaimed = static_cast<t_vpreset*>(s_x->binding);
    ASSERT_NE(unclaimed, nullptr);
    paste("#N vpreset; #X append 2 0 b; #N vpreset;");
    auto* last = static_cast<t_vpreset*>(s_x->binding);
    ASSERT_NE(last, nullptr);
    // The containers made since may take the freed one's address.
    const bool kept = kiv::objects::live_object_contains(unclaimed) && unclaimed != last;
    EXPECT_FALSE(kept);
    // Record b went into the container made before this one, so an empty list shows that "last" is
    // the second container of that text.
    EXPECT_EQ(linklist_getsize(last->records), 0);
    object_free(last);

    // Made by a direct call and not by a text line, this container must survive the next "#N
    // vpreset", and the test has to free it itself.
    t_vpreset* held = vpreset_new();
    paste("#N vpreset;");
    EXPECT_TRUE(kiv::objects::live_object_contains(held));
    // Only when the check above has failed is the old container still there to free; otherwise
    // this would free it twice.
    if (kept)
        object_free(unclaimed);
    // The binding is the only way to reach the container from the last paste, as no variable holds
    // it.
    object_free(s_x->binding);
    object_free(held);
    EXPECT_EQ(s_x->binding, nullptr);
}

}  // namespace
}  // namespace kiv::test
