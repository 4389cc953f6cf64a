// Patcher files holding bpatcher boxes, read from a file or embedded: opened in a view of the
// program each box shows its patcher; run by the program each inner patcher runs; saved and
// read back the embedded one keeps its content; a file that includes itself ends in an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bpatcher_support.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jfileformat.h"
#include "kiv/jaccess.h"
#include "kiv/jfiles.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/text.h"
#include "support/log_capture.h"

namespace {

using kiv::test::BpatcherView;
using kiv::test::boxes_in;
using kiv::test::bpatcher_box;
using kiv::test::patcher_of_boxes;
using kiv::test::printing_patcher;
using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

// A file bpatcher at x 20 and an embedded one at x 300.
std::string two_bpatchers()
{
    const std::string embedded = R"("embed" : 1, "patcher" : )" +
                                 printing_patcher("embedded").substr(std::string(R"({ "patcher" : )").size());
    return patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 220, 140, R"("name" : "inner.kivpat",)") + ", " +
                            bpatcher_box("obj-2", 300, 20, 200, 120, embedded.substr(0, embedded.size() - 1) + ","));
}

TEST_F(BpatcherView, EachBoxShowsItsPatcherInsideItsHolder)
{
    write("inner.kivpat", printing_patcher("inner"));
    write("outer.kivpat", two_bpatchers());
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    for (double x : {20.0, 300.0}) {
        SCOPED_TRACE(x);
        t_jbpatcher* b = at(x);
        ASSERT_NE(b, nullptr);
        // The box's own parent is untouched by the dictionary's "patcher" entry.
        EXPECT_EQ(b->box.b_patcher, reinterpret_cast<object*>(patcher));
        ASSERT_TRUE(b->haspatcher);
        object* inner = b->box.b_firstin;
        EXPECT_EQ(object_classname(inner), gensym("jpatcher"));
        EXPECT_EQ(reinterpret_cast<t_jpatcher*>(inner)->box, reinterpret_cast<object*>(b));
        EXPECT_EQ(boxes_in(inner).size(), 2u);
        EXPECT_EQ(b->box.b_bogus, 0);
        ASSERT_NE(holder(b), nullptr);
        auto* pc = shown(b);
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(reinterpret_cast<object*>(pc->getPatcher()), inner);
        EXPECT_TRUE(pc->isShowing());
        EXPECT_TRUE(pc->getLocked());
        // The inner boxes have their views inside the holder.
        EXPECT_NE(pc->getBoxComponent(boxes_in(inner).front()), nullptr);
    }
    EXPECT_FALSE(at(300)->fromfile);
    EXPECT_TRUE(at(20)->fromfile);
}

TEST(BpatcherProgram, InnerPatchersOfBothKindsRun)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/inner.kivpat") << printing_patcher("inner");
    std::ofstream(folder.path() + "/outer.kivpat") << two_bpatchers();
    const ProgramRun run = run_program(folder, "--until-idle outer.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("inner: bang\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("embedded: bang\n"), std::string::npos) << run.out;
}

// A patcher that includes itself, directly or through another file, is refused with an error
// rather than read without end.
TEST(BpatcherProgram, SelfInclusionEndsInAnError)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, the file its bpatcher names
    };
    const Case cases[] = {
        {"direct", {{"a.kivpat", "a.kivpat"}}},
        {"indirect", {{"a.kivpat", "b.kivpat"}, {"b.kivpat", "a.kivpat"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& [file, names] : c.files)
            std::ofstream(folder.path() + "/" + file)
                << patcher_of_boxes(bpatcher_box("obj-1", 10, 10, 100, 80, "\"name\" : \"" + names + "\","));
        const ProgramRun run = run_program(folder, "--until-idle a.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_NE(run.out.find("bpatcher: error loading patcher a.kivpat"), std::string::npos) << run.out;
    }
}

// The program is a runtime and never writes a file itself (jpatcher_saveto answers -1 there):
// the patcher's dictionary and rectangles, which ask every view for its holder, are what is
// saved, written here as a file and opened again.
TEST_F(BpatcherView, SavingKeepsTheEmbeddedPatcherAndEverySymbolName)
{
    write("inner.kivpat", printing_patcher("inner"));
    write("outer.kivpat", two_bpatchers());
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    // Names the save path asks views for; a view's answer once went over one of them.
    std::vector<std::pair<symbol*, std::string>> names;
    for (const char* n : {"getholder", "rect", "getrect", "getsaverect", "bpatcher"})
        names.emplace_back(gensym(n), n);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/").c_str(), &path, name), 0);
    for (double x : {20.0, 300.0}) {
        ASSERT_NE(at(x), nullptr);
        object* inner = at(x)->box.b_firstin;
        t_rect r{};
        EXPECT_EQ(jpatcher_getrect_imp(reinterpret_cast<t_jpatcher*>(inner), &r, 1), 0);
        double rect[4] = {};
        EXPECT_EQ(object_attr_getdouble_array(inner, gensym("rect"), 4, rect), 4);
    }
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    t_dictionary* file = dictionary_new();
    dictionary_appenddictionary(file, gensym("patcher"), reinterpret_cast<object*>(d));
    ASSERT_EQ(dictionary_write(file, "saved.kivpat", path), 0);
    object_free(file);
    for (const auto& [s, text] : names) {
        ASSERT_NE(s->name, nullptr);
        EXPECT_EQ(std::string(s->name), text);
    }
    object_free(patcher);
    patcher = nullptr;
    open("saved.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    t_jbpatcher* embedded = at(300);
    ASSERT_NE(embedded, nullptr);
    EXPECT_TRUE(embedded->embed);
    ASSERT_TRUE(embedded->haspatcher);
    EXPECT_EQ(boxes_in(embedded->box.b_firstin).size(), 2u);
    ASSERT_NE(shown(embedded), nullptr);
    ASSERT_NE(at(20), nullptr);
    EXPECT_STREQ(at(20)->name->name, "inner.kivpat");
}

TEST_F(BpatcherView, AnotherFileTypePrefersItsPatcherSibling)
{
    write("inner.kivpat", printing_patcher("inner"));
    write("inner.txt", "print text;\n");
    write("outer.kivpat", patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 200, 120, R"("name" : "inner.txt",)")));
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    t_jbpatcher* b = at(20);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name->name, "inner.kivpat");
    ASSERT_TRUE(b->haspatcher);
    EXPECT_EQ(boxes_in(b->box.b_firstin).size(), 2u);
}

TEST_F(BpatcherView, TheSecondWordOfAnOlderBoxTextNamesTheFile)
{
    write("inner.kivpat", printing_patcher("inner"));
    write("outer.kivpat", patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 200, 120, R"("boxtext" : "bpatcher inner.kivpat",)")));
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(at(20), nullptr);
    EXPECT_STREQ(at(20)->name->name, "inner.kivpat");
    EXPECT_TRUE(at(20)->haspatcher);
}

TEST_F(BpatcherView, ErrorsLeaveTheBoxWithoutAPatcher)
{
    write("outer.kivpat", patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 200, 120, R"("name" : "missing.kivpat",)")));
    kiv::test::LogCapture log;
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    t_jbpatcher* b = at(20);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(log.contains("error loading patcher missing.kivpat"));
    EXPECT_FALSE(b->haspatcher);
    EXPECT_EQ(b->box.b_bogus, 1);
    EXPECT_EQ(b->box.b_firstin, reinterpret_cast<object*>(b));
    // What was loaded is not a patcher: the box stays empty, the object is the caller's.
    t_dictionary* other = dictionary_new();
    jbpatcher_setpatcher(b, reinterpret_cast<object*>(other));
    EXPECT_TRUE(log.contains("what was loaded is not a patcher!"));
    EXPECT_FALSE(b->haspatcher);
    object_free(other);
}

// With "extract" on, a file whose top level holds an embedded bpatcher shows that patcher, at
// that box's size.
TEST_F(BpatcherView, ExtractShowsTheInnerEmbeddedPatcherAtItsSize)
{
    const std::string embedded = R"("embed" : 1, "patcher" : )" +
                                 printing_patcher("deep").substr(std::string(R"({ "patcher" : )").size());
    write("holder.kivpat",
          patcher_of_boxes(bpatcher_box("obj-1", 5, 5, 150, 90, embedded.substr(0, embedded.size() - 1) + ",")));
    write("outer.kivpat",
          patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 300, 300, R"("name" : "holder.kivpat", "extract" : 1,)")));
    open("outer.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    t_jbpatcher* b = at(20);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->haspatcher);
    ASSERT_NE(b->extractholder, nullptr);
    object* inner = b->box.b_firstin;
    EXPECT_NE(inner, b->extractholder);
    EXPECT_EQ(reinterpret_cast<t_jpatcher*>(inner)->box, reinterpret_cast<object*>(b));
    EXPECT_EQ(boxes_in(inner).size(), 2u);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<object*>(b), &r);
    EXPECT_EQ(r.x, 20);
    EXPECT_EQ(r.width, 150);
    EXPECT_EQ(r.height, 90);
    ASSERT_NE(shown(b), nullptr);
    EXPECT_EQ(reinterpret_cast<object*>(shown(b)->getPatcher()), inner);
}

}  // namespace

// Older text: the box line holds the rectangle, the offset, an optional file name and a word
// of flags (border, embed, noscroll) before the arguments. An embedded box takes the patcher
// that follows it up to its "pop"; a named one loads its file.
constexpr const char* kOlderText = "kiv v2;\n"
                                   "#N vpatcher 10 10 600 400;\n"
                                   "#P bpatcher 20 20 200 120 0 0 3;\n"
                                   "#N vpatcher 0 0 300 200;\n"
                                   "#P newex 10 10 60 196617 loadbang;\n"
                                   "#P newex 10 60 90 196617 print embedded;\n"
                                   "#P connect 1 0 0 0;\n"
                                   "#P pop;\n"
                                   "#BP pop 1;\n"
                                   "#P bpatcher 300 20 200 120 5 7 inner.kivpat 1 tag 2;\n"
                                   "#P pop;\n";

TEST_F(BpatcherView, OlderTextLinesSetEmbedAndTheFlagsOfTheBox)
{
    write("inner.kivpat", printing_patcher("inner"));
    write("older.txt", kOlderText);
    open("older.txt");
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        double x;
        bool embed, border;
        const char* name;
        const char* args;
        double offset[2];
    };
    const Case cases[] = {
        {20, true, true, "<none>", "", {0, 0}},
        {300, false, true, "inner.kivpat", "tag 2", {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        t_jbpatcher* b = at(c.x);
        ASSERT_NE(b, nullptr);
        object* o = reinterpret_cast<object*>(b);
        EXPECT_EQ(object_attr_getlong(o, gensym("embed")) != 0, c.embed);
        EXPECT_EQ(object_attr_getlong(o, gensym("border")) != 0, c.border);
        EXPECT_STREQ(b->name->name, c.name);
        long size = 0;
        char* text = nullptr;
        ASSERT_EQ(atom_gettext(static_cast<long>(b->argc), b->argv, &size, &text, 0), 0);
        EXPECT_STREQ(text ? text : "", c.args);
        sysmem_freeptr(text);
        double offset[2] = {-1, -1};
        object_attr_getdouble_array(o, gensym("offset"), 2, offset);
        EXPECT_EQ(offset[0], c.offset[0]);
        EXPECT_EQ(offset[1], c.offset[1]);
        // Each box shows its own patcher of two boxes.
        ASSERT_TRUE(b->haspatcher);
        EXPECT_EQ(b->fromfile != 0, !c.embed);
        EXPECT_EQ(boxes_in(b->box.b_firstin).size(), 2u);
        ASSERT_NE(shown(b), nullptr);
        EXPECT_EQ(reinterpret_cast<object*>(shown(b)->getPatcher()), b->box.b_firstin);
    }
    // The embedded patcher is saved inside its box, the file's is not.
    for (const auto& [x, inside] : {std::pair{20.0, true}, std::pair{300.0, false}}) {
        t_dictionary* d = dictionary_new();
        object_method(at(x), gensym("jsave"), d);
        EXPECT_EQ(dictionary_hasentry(d, gensym("patcher")) != 0, inside) << x;
        object_free(d);
    }
}

TEST(BpatcherProgram, OlderTextWithAnEmbeddedBoxRunsBothPatchers)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/inner.kivpat") << printing_patcher("inner");
    std::ofstream(folder.path() + "/older.txt") << kOlderText;
    const ProgramRun run = run_program(folder, "--until-idle older.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(own_errors(run.err), "");
    EXPECT_NE(run.out.find("embedded: bang\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("inner: bang\n"), std::string::npos) << run.out;
}

// The three complaints of the box, as the console shows them: the box's class name once,
// then the text.
TEST(BpatcherProgram, ErrorsNameTheBoxOnce)
{
    TempFolder folder;
    TempFolder elsewhere;
    std::ofstream(elsewhere.path() + "/away.kivpat") << printing_patcher("away");
    // Text whose last line makes an object that is not a patcher.
    std::ofstream(folder.path() + "/notpatcher.txt") << "#N vpreset;\n";
    struct Case {
        const char* name;
        std::string file;
        std::string line;
    };
    const Case cases[] = {
        {"missing", "missing.kivpat", "bpatcher: error loading patcher missing.kivpat\n"},
        {"not a patcher", "notpatcher.txt", "bpatcher: what was loaded is not a patcher!\n"},
        {"outside the search path", elsewhere.path() + "/away.kivpat",
         "bpatcher: away.kivpat: patcher is not in the search path\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder.path() + "/outer.kivpat")
            << patcher_of_boxes(bpatcher_box("obj-1", 10, 10, 100, 80, "\"name\" : \"" + c.file + "\","));
        const ProgramRun run = run_program(folder, "--until-idle outer.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("bpatcher: bpatcher:"), std::string::npos) << run.out;
    }
}

namespace {

// Every bpatcher reached from `top`, however deep.
void bpatchers_in(object* top, std::vector<t_jbpatcher*>& out, int depth = 0)
{
    for (object* b : kiv::test::boxes_in(top)) {
        if (object_classname(b) != gensym("bpatcher"))
            continue;
        auto* x = reinterpret_cast<t_jbpatcher*>(b);
        out.push_back(x);
        if (x->haspatcher && depth < 8)
            bpatchers_in(x->box.b_firstin, out, depth + 1);
    }
}

// Older texts whose "#BP pop" lines do not match their embedded boxes: no patcher is taken by
// two boxes or by a box inside it, and no box is left waiting once the text is read.
TEST_F(BpatcherView, OlderTextsWithUnmatchedPopsLeaveEachPatcherOneBox)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"pop twice", "kiv v2;\n#N vpatcher 10 10 600 400;\n#P bpatcher 20 20 200 120 0 0 3;\n"
                      "#N vpatcher 0 0 300 200;\n#P bpatcher 10 10 100 80 0 0 3;\n#N vpatcher 0 0 100 100;\n"
                      "#P newex 10 10 60 196617 loadbang;\n#P pop;\n#BP pop 1;\n#BP pop 1;\n#P pop;\n#P pop;\n"},
        {"pop takes the box's own patcher", "kiv v2;\n#N vpatcher 10 10 600 400;\n#P bpatcher 20 20 200 120 0 0 3;\n"
                                            "#N vpatcher 0 0 300 200;\n#P bpatcher 10 10 100 80 0 0 3;\n#P pop;\n"
                                            "#BP pop 1;\n#P pop;\n"},
        {"no pop", "kiv v2;\n#N vpatcher 10 10 600 400;\n#P bpatcher 20 20 200 120 0 0 3;\n"
                   "#P bpatcher 300 20 200 120 0 0 3;\n#P pop;\n"},
    };
    symbol* bp = gensym("#BP");
    void* const before = bp->binding;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("older.txt", c.text);
        open("older.txt");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(bp->binding, before);
        std::vector<t_jbpatcher*> boxes;
        bpatchers_in(reinterpret_cast<object*>(patcher), boxes);
        ASSERT_FALSE(boxes.empty());
        std::vector<object*> held;
        for (t_jbpatcher* b : boxes) {
            ASSERT_TRUE(b->haspatcher);
            held.push_back(b->box.b_firstin);
            EXPECT_EQ(jpatcher_get_box(b->box.b_firstin), reinterpret_cast<object*>(b));
        }
        std::sort(held.begin(), held.end());
        EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end());
        object_free(patcher);
        patcher = nullptr;
        EXPECT_EQ(bp->binding, before);
    }
}

// Embedded boxes made outside an older text wait for no "pop"; those of a text being read wait
// until freed, in whatever order they go.
TEST_F(BpatcherView, EmbeddedBoxesWaitForAPopOnlyWhileATextIsRead)
{
    write("empty.kivpat", patcher_of_boxes(""));
    open("empty.kivpat");
    ASSERT_FALSE(HasFatalFailure());
    symbol* bp = gensym("#BP");
    void* const before = bp->binding;
    auto* p = reinterpret_cast<object*>(patcher);
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "reading" : "typed");
        patcher->importing = reading ? 1 : 0;
        auto* a = static_cast<object*>(newobject_sprintf(p, "@kivclass bpatcher @embed 1 @patching_rect 10 10 100 80"));
        auto* b = static_cast<object*>(newobject_sprintf(p, "@kivclass bpatcher @embed 1 @patching_rect 200 10 100 80"));
        patcher->importing = 0;
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bp->binding, reading ? static_cast<void*>(b) : before);
        // The first made goes first: the one above it in the chain no longer leads to it.
        object_free(a);
        EXPECT_EQ(bp->binding, reading ? static_cast<void*>(b) : before);
        object_free(b);
        EXPECT_EQ(bp->binding, before);
    }
}

}  // namespace
