// Style attributes: the chain a box reads through, own values, and choosing a named style.
#include <thread>

#include "kiv/jfill.h"
#include "kiv/qelem.h"
#include "styles_fixture.h"

namespace kiv::test {
namespace {

using StyleAttributes = StyleTest;

TEST_F(StyleAttributes, MappedAttributeReadsTheMappedStyleValueUntilItHasItsOwn)
{
    // "tstyled" maps "textcolor" to "textcolor_inverse", so the box first reads the global style's
    // inverse colour, then the patcher's green under the mapped name, and at last its own red, set
    // under the unmapped name.
    tstyled* b = box();
    EXPECT_EQ(read_colour(b, "textcolor"), kGlobalTextInverse);
    // The patcher's own value of the mapped name comes before the global style.
    set_colour(p, "textcolor_inverse", kGreen);
    EXPECT_EQ(read_colour(b, "textcolor"), kGreen);
    set_colour(b, "textcolor", kRed);
    EXPECT_EQ(object_attr_getinherited(b, sym("textcolor")), 0);
    EXPECT_EQ(read_colour(b, "textcolor"), kRed);
    // The map is asked in both directions: from the style's name to the box's attribute, and back.
    EXPECT_EQ(object_attr_attrname_forstylemap(b, sym("textcolor_inverse")), sym("textcolor"));
    EXPECT_EQ(object_attr_stylemapname(b, sym("textcolor")), sym("textcolor_inverse"));
}

TEST_F(StyleAttributes, OnlyADifferentValueBecomesTheBoxsOwn)
{
    tstyled* b = box();
    // Writing the value the box already inherits leaves it inherited, so the patcher's later blue
    // still reaches it. The red below differs, becomes the box's own and shields it from the
    // patcher's green.
    set_colour(b, "bgcolor", kGlobalBg);
    EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), 1);
    set_colour(p, "bgcolor", kBlue);
    EXPECT_EQ(read_colour(b, "bgcolor"), kBlue);

    set_colour(b, "bgcolor", kRed);
    EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), 0);
    set_colour(p, "bgcolor", kGreen);
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);

    // Made inherited again, it follows the patcher.
    object_attr_setinherited(b, sym("bgcolor"), 1, 0);
    EXPECT_EQ(read_colour(b, "bgcolor"), kGreen);
}

TEST_F(StyleAttributes, PatcherColourReachesItsBoxesButNotThoseOfOtherPatchers)
{
    tstyled* inside = box();
    // A second patcher made on its own, not placed inside p, so nothing set on p may reach its
    // box.
    t_jpatcher* sub = new_patcher();
    tstyled* other = box("tstyled", sub);
    set_colour(p, "bgcolor", kBlue);
    EXPECT_EQ(read_colour(inside, "bgcolor"), kBlue);
    EXPECT_EQ(read_colour(other, "bgcolor"), kGlobalBg);
    // A style of the box with a value comes before the patcher.
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "reds", "parentstyle": "", "multi": 0})", p);
    // The patcher is still blue at this point; red shows that the chain asks the box's style
    // before the patcher.
    set_style(inside, "reds");
    EXPECT_EQ(read_colour(inside, "bgcolor"), kRed);
    object_free(sub);
}

// A style that exists clears the box's own colours so that its values show. A name nobody has
// stored clears nothing and is kept in "parentstyle".
TEST_F(StyleAttributes, ChoosingAStyleThatExistsDropsOwnValuesAndAnnouncesEach)
{
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "reds", "parentstyle": "", "multi": 0})", p);
    struct Case {
        const char* chosen;
        bool keeps_own;
        const char* parentstyle;
    };
    for (const Case& c : {Case{"reds", false, ""}, Case{"nowhere", true, "nowhere"}}) {
        tstyled* b = box();
        set_colour(b, "bgcolor", kGreen);
        set_colour(b, "textcolor", kBlue);
        // Watched only after the own colours are set; watch() also empties the list, so just the
        // announcements of choosing the style are compared.
        watch(b);
        set_style(b, c.chosen);
        EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), c.keeps_own ? 0 : 1) << c.chosen;
        EXPECT_EQ(object_attr_getinherited(b, sym("textcolor")), c.keeps_own ? 0 : 1) << c.chosen;
        // One "style" is the attribute write's own, which even an empty style sends; the other
        // comes with choosing a name. The dropped colours are announced before both, so order
        // matters in this comparison.
        const std::vector<std::string> expected =
            c.keeps_own ? std::vector<std::string>{"style", "style"}
                        : std::vector<std::string>{"bgcolor", "textcolor", "style", "style"};
        EXPECT_EQ(announced(), expected) << c.chosen;
        EXPECT_EQ(object_attr_getsym(b, sym("parentstyle")), sym(c.parentstyle)) << c.chosen;
        EXPECT_EQ(read_colour(b, "bgcolor"), c.keeps_own ? kGreen : kRed) << c.chosen;
    }
}

// Styles naming each other as parents: the box still reads on, past the styles.
TEST_F(StyleAttributes, ParentStylesThatLoopEndTheirClimb)
{
    // The box asks for "textcolor_inverse", which "a" lacks despite its "textcolor". The climb
    // goes on to "b" and finds blue; red would mean the map was skipped.
    stored(R"({"default": {"textcolor": [1, 0, 0, 1]}, "name": "a", "parentstyle": "b", "multi": 0})", nullptr);
    stored(R"({"default": {"textcolor_inverse": [0, 0, 1, 1]}, "name": "b", "parentstyle": "a", "multi": 0})", nullptr);
    // The shortest loop, a style that is its own parent, with no values at all. These styles go to
    // the library (null patcher), so the fixture frees them.
    stored(R"({"name": "self", "parentstyle": "self", "multi": 0})", nullptr);
    set_colour(p, "bgcolor", kGreen);
    struct Case {
        const char* style;
        const char* attr;
        Colour expected;
    };
    // Neither style of the loop has a "bgcolor", so a to b and back to a finds nothing and the
    // read has to move on to the patcher's green.
    for (const Case& c : {Case{"a", "bgcolor", kGreen}, Case{"a", "textcolor", kBlue}, Case{"b", "bgcolor", kGreen},
                          Case{"self", "bgcolor", kGreen}}) {
        tstyled* b = box();
        set_style(b, c.style);
        EXPECT_EQ(read_colour(b, c.attr), c.expected) << c.style << " " << c.attr;
    }
}

TEST_F(StyleAttributes, EmptyStyleOnABoxWithoutOneSendsNothing)
{
    tstyled* b = box();
    watch(b);
    set_style(b, "");
    // Only the attribute write's own announcement.
    EXPECT_EQ(announced(), std::vector<std::string>{"style"});
    // An empty name does not count as a value of the box's own.
    EXPECT_EQ(object_attr_getinherited(b, sym("style")), 1);
}

TEST_F(StyleAttributes, SettingFromAnotherThreadWaitsForTheMainQueue)
{
    tstyled* b = box();
    // Joined before the read, so the write has surely been made; the old colour below shows that
    // it is only queued until sched_dequeue runs on this thread.
    std::thread([&] { set_colour(b, "bgcolor", kRed); }).join();
    EXPECT_EQ(read_colour(b, "bgcolor"), kGlobalBg);
    sched_dequeue();
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
    EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), 0);
}

// The caller's dictionary goes at once; the box goes before the main queue runs.
TEST_F(StyleAttributes, SetQueuedForABoxFreedMeanwhileIsDropped)
{
    tstyled* b = box();
    tstyled* kept = box();
    // A dictionary as value, because here the queued set needs something that the caller can free
    // too early; plain numbers would not show that.
    t_dictionary* fill = parse(R"({"type": "gradient", "color": [1, 0, 0, 1]})");
    std::thread([&] {
        for (tstyled* x : {b, kept}) {
            atom a;
            atom_setobj(&a, fill);
            object_attr_setvalueof(x, sym("bgcolor"), 1, &a);
        }
    }).join();
    // Both frees have to come before sched_dequeue: the first shows that the queued set keeps its
    // own copy, the second that a set for a box no longer there is skipped.
    object_free(fill);
    object_free(b);
    sched_dequeue();
    // The other box got the copy, whole.
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(kept, sym("bgcolor"), &ac, &av), 0);
    // Not inherited means that the queued set did arrive: dropping the one for b must not drop its
    // neighbour in the queue.
    EXPECT_EQ(object_attr_getinherited(kept, sym("bgcolor")), 0);
    sysmem_freeptr(av);
}

TEST_F(StyleAttributes, StyleAttributesAreKnownAsSuch)
{
    tstyled* b = box();
    EXPECT_EQ(object_attr_isstyleattr(b, sym("bgcolor")), 1);
    // "style" chooses where style values come from but is not one of them, and neither is a plain
    // box attribute such as "patching_rect".
    EXPECT_EQ(object_attr_isstyleattr(b, sym("style")), 0);
    EXPECT_EQ(object_attr_isstyleattr(b, sym("patching_rect")), 0);
    EXPECT_EQ(object_hasstyle(p), 1);
}

TEST_F(StyleAttributes, BoxSavesOnlyItsOwnStyleValues)
{
    tstyled* b = box();
    set_colour(b, "bgcolor", kRed);
    t_dictionary* d = dictionary_new();
    // Only "bgcolor" was set. The inherited text colour and the style never chosen stay out, so a
    // reloaded box goes on following its patcher.
    jbox_appendtodictionary(&b->b, d);
    EXPECT_TRUE(dictionary_hasentry(d, sym("bgcolor")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("textcolor")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("style")));
    object_free(d);
}

TEST_F(StyleAttributes, BoxMadeFromItsSavedEntryTakesItsStyle)
{
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "reds", "parentstyle": "", "multi": 0})", p);
    t_dictionary* d = parse(R"({"style": "reds"})");
    // Made by hand because box() passes an empty dictionary. tstyled_new finds this one among the
    // arguments and processes it before jbox_ready, so the saved "style" is applied during
    // creation.
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    auto* b = static_cast<tstyled*>(object_new_typed(sym("box"), sym("tstyled"), 2, av));
    object_free(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(b, sym("style")), sym("reds"));
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
}

TEST_F(StyleAttributes, AliasReadsAndWritesItsTarget)
{
    // Added to the class, so every later box of it has the alias; the class is registered anew for
    // the next case. Writing through the alias makes the target itself the box's own.
    class_attr_style_alias(class_findbyname(sym("box"), sym("tstyled")), "bgcolor", "bgcolour", 0);
    tstyled* b = box();
    EXPECT_EQ(read_colour(b, "bgcolour"), kGlobalBg);
    set_colour(b, "bgcolour", kRed);
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
    EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), 0);
}

// A box entry writing the alias, loaded from a file of the older or the modern interface.
TEST_F(StyleAttributes, LegacyOnlyAliasIgnoresWritesFromModernFilesOnly)
{
    // Three aliases of "bgcolor" separate the two conditions: "legacyonly" has the flag 1 and the
    // "setlegacyonly" attribute, "legacy" only the flag, "plainonly" only the attribute. A write
    // is ignored only with both, and only while a modern file loads.
    kivclass* c = class_findbyname(sym("box"), sym("tstyled"));
    class_attr_style_alias(c, "bgcolor", "legacyonly", 1);
    class_attr_addattr_parse(c, "legacyonly", "setlegacyonly", sym("long"), 0, "1");
    class_attr_style_alias(c, "bgcolor", "legacy", 1);
    class_attr_style_alias(c, "bgcolor", "plainonly", 0);
    class_attr_addattr_parse(c, "plainonly", "setlegacyonly", sym("long"), 0, "1");
    // Spliced in after "lines", hence the leading comma. Without it the file has no "appversion"
    // at all and stands for the older interface.
    const std::string modern = R"(, "appversion": {"major": 8, "minor": 0, "revision": 0, "architecture": "x64",
                                                   "modernui": 1})";
    struct Case {
        const char* alias;
        bool modern_file;
        bool written;
    };
    for (const Case& c : {Case{"legacyonly", true, false}, Case{"legacyonly", false, true}, Case{"legacy", true, true},
                          Case{"plainonly", true, true}, Case{"bgcolor", true, true}}) {
        t_jpatcher* loaded = new_patcher();
        // The alias name is put in as the key of the colour, so each row loads the same box and
        // differs only in the name it writes.
        t_dictionary* d = parse(std::string(R"({"boxes": [{"box": {"kivclass": "tstyled", "id": "obj-1",
                                                 "patching_rect": [0, 0, 50, 20], ")") +
                                c.alias + R"(": [1, 0, 0, 1]}}], "lines": [])" + (c.modern_file ? modern : "") + "}");
        jpatcher_pastefromdictionary(loaded, d);
        object_free(d);
        object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(loaded));
        ASSERT_NE(b, nullptr) << c.alias;
        EXPECT_EQ(read_colour(b, "bgcolor"), c.written ? kRed : kGlobalBg) << c.alias << " modern " << c.modern_file;
        // Outside a load every alias writes.
        set_colour(b, c.alias, kBlue);
        EXPECT_EQ(read_colour(b, "bgcolor"), kBlue) << c.alias;
        object_free(loaded);
    }
}

}  // namespace
}  // namespace kiv::test
