// Subpatchers of the older text form: the "#N vpatcher ... #P pop" block before a "p" box line
// is that box's subpatcher; a block no box holds is named on the console and freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/jaccess.h"
#include "kiv/jediting.h"
#include "kiv/jlegacysubpatcher.h"
#include "kiv/jloading.h"
#include "kiv/path.h"
#include "jpatcher/jpatcher_internal.h"
#include "legacytext/legacytext_internal.h"
#include "patcher/legacytext/legacy_fixture.h"
#include "patcher/support/temp_folder.h"

namespace kiv::test {
namespace {

// An object box that holds the subpatcher the text offers to its line when its text is "p ...".
struct pbox {
    t_jbox b;
    t_jpatcher* held;
};

void pbox_free(pbox* x)
{
    jbox_free(&x->b);
    if (x->held)
        object_free(x->held);
}

void* pbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto d = static_cast<t_dictionary*>(atom_getobj(argv));
    object* parent = nullptr;
    dictionary_getobject(d, sym("#P"), &parent);
    const char* text = "";
    dictionary_getstring(d, sym("text"), &text);
    auto x = static_cast<pbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->held = std::strncmp(text, "p ", 2) == 0 ? jpatcher_takelegacysubpatcher(reinterpret_cast<t_jpatcher*>(parent))
                                               : nullptr;
    if (x->held)
        jpatcher_imbed(x->held, &x->b);
    jbox_ready(&x->b);
    return x;
}

class LegacySubpatchers : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        legacy_box_class("newobj", kiv::objects::as_method(&pbox_new), kiv::objects::as_method(&pbox_free),
                         sizeof(pbox), true);
        ASSERT_FALSE(temp.dir.empty());
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(temp.dir.c_str(), &folder, name), 0);
    }
    const ClassForgotten forgotten{"box", "newobj"};
    TempFolder temp;
    short folder = 0;

    // The patcher a file of the text opens as.
    t_jpatcher* open(const std::string& name, const std::string& text)
    {
        std::ofstream(std::filesystem::path(temp.dir) / name) << text << "\n";
        return static_cast<t_jpatcher*>(fileload(name.c_str(), folder));
    }
};

// The subpatcher a box of the outer patcher holds at the index (newest first), or null.
t_jpatcher* held_at(t_jpatcher* x, t_atom_long index)
{
    auto box = static_cast<object*>(linklist_getindex(x->boxes, index));
    return box && object_classname(box) == sym("newobj") ? reinterpret_cast<pbox*>(box)->held : nullptr;
}

TEST_F(LegacySubpatchers, TheBlockBeforeAPBoxLineIsThatBoxsSubpatcher)
{
    struct Case {
        const char* name;
        const char* text;
        t_atom_long held_index;  // of the box holding the block, -1 for none
        bool dropped;            // the block is named as dropped
    };
    const Case cases[] = {
        {"p box", "#N vpatcher 0 0 50 50; #P button 1 1 15; #P button 1 30 15; #P pop;"
                  "#P newex 10 10 50 196617 p inner; #P button 10 40 15;", 1, false},
        {"hidden p box", "#N vpatcher 0 0 50 50; #P button 1 1 15; #P button 1 30 15; #P pop;"
                         "#P hidden newex 10 10 50 196617 p inner;", 0, false},
        {"other box line", "#N vpatcher 0 0 50 50; #P button 1 1 15; #P button 1 30 15; #P pop;"
                           "#P newex 10 10 50 196617 print; #P newex 10 10 50 196617 p late;", -1, true},
        {"outer pops first", "#N vpatcher 0 0 50 50; #P button 1 1 15; #P button 1 30 15; #P pop;", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.lines.clear();
        const t_atom_long before = kiv::patcher::instance_count();
        t_jpatcher* made = open("case.txt", std::string("#N vpatcher 0 0 400 400;") + c.text + "#P pop;");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(console.posted("a subpatcher not followed by its \"p\" box is dropped"), c.dropped);
        if (c.held_index >= 0) {
            t_jpatcher* sub = held_at(made, c.held_index);
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(box_count(sub), 2);
            EXPECT_EQ(jpatcher_get_box(reinterpret_cast<object*>(sub)), linklist_getindex(made->boxes, c.held_index));
            EXPECT_EQ(kiv::patcher::instance_count(), before + 2);
        } else {
            for (t_atom_long i = 0; i < box_count(made); ++i)
                EXPECT_EQ(held_at(made, i), nullptr);
            // Nothing holds the block: it is gone.
            EXPECT_EQ(kiv::patcher::instance_count(), before + 1);
        }
        object_free(made);
        EXPECT_EQ(kiv::patcher::instance_count(), before);
    }
}

TEST_F(LegacySubpatchers, NestedBlocksGoToTheirOwnBoxes)
{
    console.lines.clear();
    t_jpatcher* made = open("nested.txt", "#N vpatcher 0 0 400 400;"
                                "#N vpatcher 0 0 300 300;"
                                "#N vpatcher 0 0 200 200; #P button 1 1 15; #P pop;"
                                "#P newex 10 10 50 196617 p two; #P button 1 40 15; #P pop;"
                                "#P newex 10 10 50 196617 p one; #P pop;");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(console.posted("dropped"));
    t_jpatcher* one = held_at(made, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(box_count(one), 2);
    t_jpatcher* two = held_at(one, 1);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(box_count(two), 1);
    object_free(made);
}

// A text's own patcher is never offered: read while "#P" names a patcher being built (an older
// text file used as an abstraction), it is what the caller gets when the text ends.
TEST_F(LegacySubpatchers, TheTextsOwnPatcherIsNotOffered)
{
    console.lines.clear();
    void* before = sym("#P")->binding;
    sym("#P")->binding = p;
    t_jpatcher* loaded = open("abs.txt", "#N vpatcher 0 0 50 50; #P button 1 1 15; #P pop;");
    sym("#P")->binding = before;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(box_count(loaded), 1);
    EXPECT_FALSE(console.posted("dropped"));
    object_free(loaded);
}

// Pasted into itself, a block before a "p" line lands in that line's box.
TEST_F(LegacySubpatchers, PastedIntoItselfTheBlockGoesToItsBox)
{
    paste("#N vpatcher 0 0 400 400; #N vpatcher 0 0 50 50; #P button 1 1 15; #P pop;"
          "#P newex 10 10 50 196617 p pasted; #P pop;",
          1);
    ASSERT_EQ(box_count(), 1);
    t_jpatcher* sub = held_at(p, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(box_count(sub), 1);
}

// Patchers nested `levels` deep, each with a button before and after its subpatcher's "p" box.
std::string nested_text(int levels)
{
    std::string text = "kiv v2;\n";
    for (int i = 0; i < levels; ++i)
        text += "#N vpatcher 0 0 100 100;\n#P button 1 1 15;\n";
    for (int i = 0; i < levels; ++i)
        text += std::string(i ? "#P newex 10 10 50 196617 p sub;\n" : "") + "#P button 2 2 15;\n#P pop;\n";
    return text;
}

// The subpatchers below the patcher, each the one its "p" box holds; and the last of them.
int depth_below(t_jpatcher* x, t_jpatcher** deepest)
{
    int depth = 0;
    *deepest = x;
    while (t_jpatcher* sub = held_at(*deepest, 1)) {
        *deepest = sub;
        ++depth;
    }
    return depth;
}

// A text may nest its patchers as deep as the walks from its outermost patcher reach (loadbang
// among them); the deeper ones are left out with one error naming the file and the limit, the
// rest of the text is read as written, and nothing of the deeper part is left behind.
TEST_F(LegacySubpatchers, PatchersNestedPastTheLimitAreLeftOut)
{
    const int limit = static_cast<int>(kiv::patcher::legacy::kMaxOpenPatchers);
    const std::string error =
        "deep.txt: patchers nested too deeply (more than " + std::to_string(limit) + " levels): the deeper ones are left out";
    struct Case {
        int levels;
        bool refused;
    };
    for (const Case c : {Case{limit, false}, Case{limit + 1, true}, Case{8000, true}}) {
        SCOPED_TRACE(c.levels);
        console.lines.clear();
        const t_atom_long before = kiv::patcher::instance_count();
        t_jpatcher* made = open("deep.txt", nested_text(c.levels));
        ASSERT_NE(made, nullptr);
        t_jpatcher* deepest = nullptr;
        EXPECT_EQ(depth_below(made, &deepest), limit - 1);
        EXPECT_EQ(std::count_if(console.lines.begin(), console.lines.end(),
                                [&](const std::string& line) { return line.find(error) != std::string::npos; }),
                  c.refused ? 1 : 0);
        EXPECT_FALSE(console.posted("dropped"));
        EXPECT_FALSE(console.posted("\"pop\""));
        // The deepest patcher kept has its own buttons; refused, also the "p" box of the part left out.
        EXPECT_EQ(box_count(deepest), c.refused ? 3 : 2);
        EXPECT_EQ(kiv::patcher::instance_count(), before + limit);
        EXPECT_EQ(sym("#P")->binding, nullptr);
        object_free(made);
        EXPECT_EQ(kiv::patcher::instance_count(), before);
    }
}

// Every line of the part left out goes nowhere, whatever it is addressed to: its objects, the
// inlet comment and preset slots it holds, and the script lines of its boxes leave nothing behind
// for the part read after it, and post nothing beyond the one error.
TEST_F(LegacySubpatchers, LinesOfEveryKindInThePartLeftOutGoNowhere)
{
    const int limit = static_cast<int>(kiv::patcher::legacy::kMaxOpenPatchers);
    const char* const receivers[] = {"#N", "#X", "#Q", "g_inout_binlet"};
    void* bound[std::size(receivers)];
    for (size_t i = 0; i < std::size(receivers); ++i)
        bound[i] = sym(receivers[i])->binding;
    std::string text;
    for (int i = 0; i < limit; ++i)
        text += "#N vpatcher 0 0 100 100;\n#P button 1 1 15;\n";
    text += "#N vpatcher 0 0 100 100;\n#N comlet left out;\n#P inlet 1 1 15;\n#N vpreset 2;\n#X append 1 0 5;\n"
            "#P preset 1 1 50;\n#N vtable 10 0 0 100 100 0 127 left;\n#P newex 1 1 50 196617 thispatcher;\n"
            "#Q window flags nogrow;\n#Q end;\n#N vpatcher 0 0 10 10;\n#X pop;\n#N pop;\n#P pop;\n"
            "#P newex 1 1 50 196617 p inner;\n#P pop;\n#P newex 1 1 50 196617 p deeper;\n";
    for (int i = 0; i < limit; ++i)
        text += std::string(i ? "#P newex 10 10 50 196617 p sub;\n" : "") + "#P button 2 2 15;\n#P pop;\n";
    console.lines.clear();
    const t_atom_long before = kiv::patcher::instance_count();
    t_jpatcher* made = open("mixed.txt", text);
    ASSERT_NE(made, nullptr);
    t_jpatcher* deepest = nullptr;
    EXPECT_EQ(depth_below(made, &deepest), limit - 1);
    EXPECT_EQ(box_count(deepest), 3);
    EXPECT_EQ(console.lines.size(), 1u) << ::testing::PrintToString(console.lines);
    for (size_t i = 0; i < std::size(receivers); ++i) {
        EXPECT_EQ(sym(receivers[i])->binding, bound[i]) << receivers[i];
        if (i > 0 && sym(receivers[i])->binding != bound[i]) {
            if (i == 1)
                object_free(static_cast<object*>(sym(receivers[i])->binding));
            sym(receivers[i])->binding = bound[i];
        }
    }
    EXPECT_EQ(kiv::patcher::instance_count(), before + limit);
    object_free(made);
}

// Pasted text is held to the same depth: the pasted patchers below the limit stay in the target.
TEST_F(LegacySubpatchers, PastedPatchersNestedPastTheLimitAreLeftOut)
{
    const int limit = static_cast<int>(kiv::patcher::legacy::kMaxOpenPatchers);
    console.lines.clear();
    const t_atom_long before = kiv::patcher::instance_count();
    paste(nested_text(8000), 1);
    t_jpatcher* deepest = nullptr;
    EXPECT_EQ(depth_below(p, &deepest), limit - 1);
    EXPECT_TRUE(console.posted("older text: patchers nested too deeply (more than " + std::to_string(limit) + " levels)"));
    EXPECT_EQ(box_count(deepest), 3);
    EXPECT_EQ(sym("#P")->binding, nullptr);
    EXPECT_EQ(kiv::patcher::instance_count(), before + limit - 1);
    while (box_count() > 0)
        object_free(box_at(0));
    EXPECT_EQ(kiv::patcher::instance_count(), before);
}

// A "pop" with no patcher of the text open finishes nothing outside the text: read as an
// abstraction of a patcher, the text gives nothing and leaves that patcher as it was.
TEST_F(LegacySubpatchers, APopWithNoPatcherOfTheTextOpenIsIgnored)
{
    const char* texts[] = {"kiv v2;\n#P pop;\n", "kiv v2;\n#N vpatcher 0 0 50 50;\n#P pop;\n#P pop;\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        console.lines.clear();
        t_jpatcher* caller_parent = new_patcher();
        t_jpatcher* caller = new_patcher_in(caller_parent);
        std::ofstream(std::filesystem::path(temp.dir) / "stray.txt") << text;
        sym("#P")->binding = caller;
        void* made = primload("stray.txt", folder);
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(console.posted("stray.txt: \"pop\" with no patcher of the text open is ignored"));
        EXPECT_EQ(sym("#P")->binding, caller);
        EXPECT_EQ(caller->creationparent, reinterpret_cast<object*>(caller_parent));
        sym("#P")->binding = nullptr;
        if (made && made != caller && made != caller_parent)
            object_free(made);
        object_free(caller);
        object_free(caller_parent);
    }
}

}  // namespace
}  // namespace kiv::test
