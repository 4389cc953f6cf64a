// A patcher file in the older text form opened like any other patcher file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/jbox.h"
#include "kiv/jloading.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "patcher/legacytext/legacy_fixture.h"
#include "patcher/support/temp_folder.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class LegacyFile : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        ASSERT_FALSE(temp.dir.empty());
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    TempFolder temp;
    const std::string& dir = temp.dir;
    short folder = 0;
};

TEST_F(LegacyFile, OpensWithItsBoxesAndCords)
{
    std::ofstream(fs::path(dir) / "old.txt") << "kiv v2;\n"
                                                "#N vpatcher 10 59 610 459;\n"
                                                "#P button 50 60 15;\n"
                                                "#P user com 50 100 100 196617 a note;\n"
                                                "#P button 50 150 15;\n"
                                                "#P fasten 2 0 0 0 70 120;\n"
                                                "#P pop;\n";
    void* before = sym("#P")->binding;
    auto made = static_cast<t_jpatcher*>(fileload("old.txt", folder));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), sym("jpatcher"));
    EXPECT_EQ(made->defrect.width, 600);
    EXPECT_EQ(box_count(made), 3);
    ASSERT_EQ(linklist_getsize(made->lines), 1);
    auto cord = static_cast<t_jpatchline*>(linklist_getindex(made->lines, 0));
    EXPECT_EQ(cord->box1->b_patching_rect.y, 60);
    EXPECT_EQ(cord->box2->b_patching_rect.y, 150);
    EXPECT_EQ(attr_numbers(cord, "midpoints"), (std::vector<double>{70, 120}));
    EXPECT_EQ(comment_atoms(), (std::vector<std::string>{"twobytecomment 50 100 100 196617 a note"}));
    EXPECT_EQ(sym("#P")->binding, before);
    object_free(made);
}

// A box whose constructor frees the patcher it is made in.
void* legacyfrees_new(symbol*, t_atom_long, atom*)
{
    object_free(gensym("#P")->binding);
    return nullptr;
}

// A box line whose box frees the patcher being read: the lines after it reach no patcher, and
// the file gives none (a subpatcher's outer patcher, left open, is finished and given).
void register_legacyfrees()
{
    using kiv::objects::as_method;
    if (!class_findbyname(sym("box"), sym("legacyfrees"))) {
        kivclass* c = class_new("legacyfrees", as_method(&legacyfrees_new), nullptr, sizeof(t_jbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_register(sym("box"), c);
    }
}

TEST_F(LegacyFile, ABoxThatFreesItsPatcherLeavesNoPatcher)
{
    register_legacyfrees();
    struct Case {
        const char* name;
        std::string text;
        long outer_boxes;  // -1: no patcher
    };
    const std::string freeing = "#N vpatcher 10 59 610 459;\n"
                                "#P button 50 60 15;\n"
                                "#P user legacyfrees 50 100 15;\n"
                                "#P button 50 150 15;\n"
                                "#P fasten 1 0 0 0;\n"
                                "#P pop;\n";
    const Case cases[] = {
        {"top.txt", "kiv v2;\n" + freeing, -1},
        {"sub.txt",
         "kiv v2;\n#N vpatcher 10 59 610 459;\n#P button 20 20 15;\n" + freeing +
             "#P newex 50 50 40 196617 p sub;\n#P pop;\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(fs::path(dir) / c.name) << c.text;
        void* before = sym("#P")->binding;
        auto made = static_cast<t_jpatcher*>(fileload(c.name, folder));
        EXPECT_EQ(sym("#P")->binding, before);
        if (c.outer_boxes < 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(box_count(made), c.outer_boxes);
        object_free(made);
    }
}

// Text pasted into a patcher that a box of it frees: the paste says so and leaves "#P" as it was;
// the same text without that box pastes every box.
TEST_F(LegacyFile, PastingTextWhoseBoxFreesThePatcherSaysSo)
{
    register_legacyfrees();
    const auto text = [](const char* second) {
        return "#P button 50 60 15;\n" + std::string(second) + " 50 100 15;\n#P button 50 150 15;\n";
    };
    binbuf* kept = parse(text("#P button"));
    EXPECT_EQ(jpatcher_pastefrombinbuf(p, kept, 0), 0);
    object_free(kept);
    EXPECT_EQ(box_count(), 3);

    binbuf* freeing = parse(text("#P user legacyfrees"));
    void* before = sym("#P")->binding;
    t_jpatcher* gone = p;
    p = nullptr;  // freed by the second box's constructor
    EXPECT_EQ(jpatcher_pastefrombinbuf(gone, freeing, 0), KIV_ERR_INVALID_PTR);
    object_free(freeing);
    EXPECT_EQ(sym("#P")->binding, before);
}

// A file cut short before its "pop" lines gives its outer patcher, finished, and leaves "#P" and
// "#B" as they were; so does a file that pops more patchers than it made.
TEST_F(LegacyFile, TextEndingBeforeItsPopStillGivesItsPatcher)
{
    for (const char* tail : {"", "#P background;", "#P connect 0 0 1 0; #P lcolor 3;", "#N vpatcher 0 0 5 5;",
                             "#N vpatcher 0 0 5 5; #P button 1 1 15;", "#P pop; #P pop;"}) {
        const bool overpops = std::string(tail) == "#P pop; #P pop;";
        SCOPED_TRACE(tail);
        std::ofstream(fs::path(dir) / "cut.txt") << "kiv v2;\n#N vpatcher 10 59 610 459;\n#P button 50 60 15;\n"
                                                    "#P button 50 150 15;\n"
                                                 << tail << "\n";
        // Loaded where "#P" is a patcher that has a parent patcher of its own.
        t_jpatcher* caller_parent = overpops ? new_patcher() : nullptr;
        t_jpatcher* caller = overpops ? new_patcher_in(caller_parent) : nullptr;
        if (overpops)
            sym("#P")->binding = caller;
        void* before_p = sym("#P")->binding;
        void* before_b = sym("#B")->binding;
        console.lines.clear();
        auto made = static_cast<t_jpatcher*>(fileload("cut.txt", folder));
        EXPECT_EQ(console.posted("cut.txt: the text ends before its patcher is finished"), !overpops);
        EXPECT_EQ(sym("#P")->binding, before_p);
        EXPECT_EQ(sym("#B")->binding, before_b);
        if (overpops) {
            // A file opens with no parent: its second "pop" reaches nothing outside it.
            EXPECT_NE(made, caller);
            EXPECT_NE(made, caller_parent);
            EXPECT_EQ(caller->creationparent, reinterpret_cast<object*>(caller_parent));
            if (made && made != caller && made != caller_parent)
                object_free(made);
            sym("#P")->binding = nullptr;
            object_free(caller);
            object_free(caller_parent);
            continue;
        }
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(object_classname(made), sym("jpatcher"));
        EXPECT_EQ(made->defrect.width, 600);
        EXPECT_EQ(box_count(made), 2);
        EXPECT_EQ(made->creationparent, nullptr);
        object_free(made);
    }
}

// Classes of the box namespace whose objects are no boxes: built from atoms, or from a box
// dictionary.
struct legacynonbox {
    object ob;
};

int& legacynonbox_live()
{
    static int n;
    return n;
}

void* legacynonbox_new(symbol* s, t_atom_long, atom*)
{
    ++legacynonbox_live();
    return object_alloc(class_findbyname(sym("box"), s));
}

void legacynonbox_free(legacynonbox*)
{
    --legacynonbox_live();
}

void register_legacynonbox()
{
    using kiv::objects::as_method;
    for (const char* name : {"legacynonbox", "legacynonbox_dict"}) {
        if (class_findbyname(sym("box"), sym(name)))
            continue;
        kivclass* c = class_new(name, as_method(&legacynonbox_new), as_method(&legacynonbox_free),
                                sizeof(legacynonbox), nullptr, atomtype_gimme, 0);
        if (name == std::string("legacynonbox_dict"))
            c->flags |= CLASS_FLAG_NEWDICTIONARY;
        class_register(sym("box"), c);
    }
}

// A box line whose class makes an object but no box, in a file or pasted: the object is freed
// and a placeholder keeps the line at its position, saying why; the lines after it count it as
// a box.
TEST_F(LegacyFile, ALineWhoseClassMakesNoBoxLeavesAPlaceholder)
{
    register_legacynonbox();
    for (const char* kind : {"legacynonbox", "legacynonbox_dict"})
        for (const bool from_file : {true, false}) {
            const std::string line = std::string("user ") + kind + " 50 100 100 196617";
            const std::string boxes = "#P button 20 20 15;\n#P " + line + ";\n#P button 50 150 15;\n"
                                      "#P connect 2 0 0 0;\n";
            SCOPED_TRACE(line + (from_file ? " in a file" : " pasted"));
            legacynonbox_live() = 0;
            console.lines.clear();
            t_jpatcher* x = nullptr;
            if (from_file) {
                std::ofstream(fs::path(dir) / "nonbox.txt") << "kiv v2;\n#N vpatcher 10 59 610 459;\n"
                                                            << boxes << "#P pop;\n";
                x = static_cast<t_jpatcher*>(fileload("nonbox.txt", folder));
                ASSERT_NE(x, nullptr);
            } else {
                x = new_patcher();
                binbuf* b = parse(boxes);
                EXPECT_EQ(jpatcher_pastefrombinbuf(x, b, 0), 0);
                object_free(b);
            }
            EXPECT_EQ(legacynonbox_live(), 0);
            ASSERT_EQ(box_count(x), 3);
            auto* made = static_cast<t_jbox*>(linklist_getindex(x->boxes, 1));
            EXPECT_EQ(made->b_bogus, 1);
            EXPECT_EQ(object_attr_getsym(made, sym("realclass")), sym(kind));
            EXPECT_EQ(attr_numbers(made, "patching_rect"), (std::vector<double>{50, 100, 100, 20}));
            EXPECT_EQ(object_attr_getsym(made, sym("text")), sym(line.c_str()));
            // The placeholder's own line ("kiv: no such object" is the file's first line, unanswered here).
            EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(), "makes an object, not a box"), 1);
            EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(), "no such object"), 0);
            // "connect 2 0 0 0" joins the first button to the last.
            ASSERT_EQ(linklist_getsize(x->lines), 1);
            auto* cord = static_cast<t_jpatchline*>(linklist_getindex(x->lines, 0));
            EXPECT_EQ(cord->box1->b_patching_rect.y, 20);
            EXPECT_EQ(cord->box2->b_patching_rect.y, 150);
            object_free(x);
        }
}

}  // namespace
}  // namespace kiv::test
