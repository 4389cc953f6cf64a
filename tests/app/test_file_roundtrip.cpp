// Patcher files saved by the editing environment and read back, through the real object box:
// every example and a set of rich files come back byte for byte from their second save, and
// the saved copies run as the originals do in the kiv program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jfileformat.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/attr.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "editing_environment.h"
#include "program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// A patcher file of the box and cord entries.
std::string patcher_file(const std::string& boxes, const std::string& lines = "")
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]}}";
}

std::string obj(const std::string& id, const std::string& text, const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [20.0, 20.0, 80.0, 22.0])" + extra + "}}";
}

// A "p" box holding the boxes and cords.
std::string sub(const std::string& id, const std::string& text, const std::string& boxes, const std::string& lines)
{
    return obj(id, text, R"(, "patcher": {"fileversion": 1, "boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}");
}

std::string cord(const std::string& from, int outlet, const std::string& to, int inlet, const std::string& extra = "")
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", )" + std::to_string(inlet) + "]" + extra + "}}";
}

struct File {
    const char* name;
    std::string text;
};

// Files beside the examples: nested subpatchers, abstractions with arguments, placeholders
// with entries of their own, cords of every kind, object boxes with fonts and colours.
std::vector<File> rich_files()
{
    const std::string deepest = obj("obj-1", "loadbang") + "," + obj("obj-2", "int 21") + "," +
                                obj("obj-3", "send deepval");
    const std::string third = sub("obj-1", "p three", deepest, cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0));
    const std::string second = sub("obj-5", "p two", third, "") + "," + obj("obj-6", "print second");
    return {
        {"deep.kivpat",
         patcher_file(sub("obj-1", "p one", second, "") + "," + obj("obj-2", "receive deepval") + "," +
                          obj("obj-3", "* 2") + "," + obj("obj-4", "print deep"),
                      cord("obj-2", 0, "obj-3", 0) + "," + cord("obj-3", 0, "obj-4", 0))},
        {"abstractions.kivpat",
         patcher_file(obj("obj-1", "scale 2 21 outer") + "," +
                      sub("obj-2", "patcher holder", obj("obj-1", "scale 7 3 inner"), ""))},
        {"placeholders.kivpat",
         patcher_file(R"({"box": {"id": "obj-1", "kivclass": "spinner", "patching_rect": [20.0, 20.0, 40.0, 40.0],)"
                      R"( "knobs": 3, "mood": "calm", "shape": [1, 2, 3], "numinlets": 2, "numoutlets": 1}},)" +
                          obj("obj-2", "nosuchthing 1 2") + "," + obj("obj-3", "loadbang") + "," +
                          obj("obj-4", "print after"),
                      cord("obj-3", 0, "obj-2", 1) + "," + cord("obj-3", 0, "obj-4", 0) + "," +
                          cord("obj-2", 2, "obj-1", 1))},
        // An object that saves itself as messages, at the top and in a subpatcher.
        {"messages.kivpat",
         patcher_file(obj("obj-1", "thispatcher") + "," + obj("obj-2", "loadbang") + "," +
                          obj("obj-3", "print messages") + "," + sub("obj-4", "p held", obj("obj-1", "thispatcher"), ""),
                      cord("obj-2", 0, "obj-3", 0))},
        {"cords.kivpat",
         patcher_file(obj("obj-1", "loadbang") + "," + obj("obj-2", "t b b b") + "," + obj("obj-3", "print hidden") +
                          "," + obj("obj-4", "print coloured") + "," + obj("obj-5", "print disabled"),
                      cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0, R"(, "hidden": 1)") + "," +
                          cord("obj-2", 1, "obj-4", 0,
                               R"(, "color": [0.8, 0.1, 0.2, 1.0], "midpoints": [60.0, 80.0, 120.0, 80.0])") +
                          "," + cord("obj-2", 2, "obj-5", 0, R"(, "disabled": 1, "midpoints": [200.0, 60.0])"))},
        {"styled.kivpat",
         patcher_file(obj("obj-1", "loadbang",
                          R"(, "fontname": "Courier", "fontsize": 16.0, "fontface": 1, "color": [0.1, 0.2, 0.3, 1.0])") +
                          "," +
                          obj("obj-2", "print styled",
                              R"(, "bgcolor": [0.5, 0.5, 0.5, 1.0], "textcolor": [1.0, 0.0, 0.0, 1.0], "fontsize": 9.0)") +
                          "," + obj("obj-3", "p styledsub", R"(, "fontface": 2, "patcher": {"boxes": [)" +
                                                                 obj("obj-1", "print inside", R"(, "fontname": "Mono")") +
                                                                 R"(], "lines": []})"),
                      cord("obj-1", 0, "obj-2", 0))},
    };
}

class Saving : public kiv::test::EditingEnvironment {};

std::vector<std::string> write_sources(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KIV_EXAMPLES_DIR)) {
        fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
        names.push_back(entry.path().filename().string());
    }
    for (const File& f : rich_files()) {
        std::ofstream(fs::path(folder) / f.name, std::ios::binary) << f.text;
        names.push_back(f.name);
    }
    return names;
}

// Load, save, load, save: the two saves are the same bytes, and each saved file runs as its
// original (the same console lines, abstractions taken from beside the file).
TEST_F(Saving, EveryFileSurvivesTwoSavesAndRunsTheSame)
{
    TempFolder original, first, second;
    const std::vector<std::string> names = write_sources(original.path());
    for (const std::string& name : names)
        load_and_save(name, original.path(), first.path());
    for (const std::string& name : names)
        load_and_save(name, first.path(), second.path());
    std::string all;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string once = read_all(first.path() + "/" + name);
        ASSERT_FALSE(once.empty());
        EXPECT_EQ(read_all(second.path() + "/" + name), once);
        all += " " + name;
    }
    // One run of every file, the originals and then the saved copies.
    const ProgramRun before = run_program(original, "--until-idle" + all);
    const ProgramRun after = run_program(first, "--until-idle" + all);
    EXPECT_EQ(before.exit_code(), 0) << before.err;
    EXPECT_EQ(after.out, before.out);
    // Nothing of a subpatcher, an abstraction or a cord is lost.
    for (const char* line : {"answer: 42\n", "deep: 42\n", "outer: 42\n", "inner: 21\n",
                             "coloured: bang\nhidden: bang\n", "styled: bang\n", "after: bang\n", "messages: bang\n"})
        EXPECT_NE(after.out.find(line), std::string::npos) << line << " in\n" << after.out;
    EXPECT_EQ(after.out.find("disabled:"), std::string::npos) << after.out;
}

// A save records the saved state of every patcher saved in the file: an edit inside the
// subpatcher is saved with it, and undoing that edit afterwards makes the patcher dirty again.
TEST_F(Saving, SaveRecordsTheSavedStateOfTheSubpatchersInTheFile)
{
    TempFolder folder;
    const std::string name = "withsub.kivpat";
    std::ofstream(folder.path() + "/" + name)
        << patcher_file(sub("obj-1", "p inner", "", ""));
    auto* p = static_cast<t_jpatcher*>(fileload(name.c_str(), folder_id(folder.path())));
    ASSERT_NE(p, nullptr);
    auto* inner = reinterpret_cast<t_jpatcher*>(jbox_get_object(jpatcher_get_firstobject(reinterpret_cast<object*>(p))));
    ASSERT_NE(inner, nullptr);
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(inner->controller);
    ASSERT_NE(controller, nullptr);
    auto dirty = [p] { return object_attr_getchar(p, gensym("dirty")) != 0; };
    atom av[3];
    atom_setsym(av, gensym("gridonopen"));
    atom_setlong(av + 1, 1);
    atom_setlong(av + 2, 1);
    ASSERT_EQ(jpatchercontroller_setpatcherattr_imp(controller, nullptr, 3, av), 0);
    EXPECT_TRUE(dirty()) << "edited inside";
    ASSERT_EQ(jpatcher_saveto(p, nullptr, name.c_str(), folder_id(folder.path()), 0), 0);
    EXPECT_FALSE(dirty()) << "saved";
    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_TRUE(dirty()) << "undone inside past the saved state";
    object_free(p);
}

// A file opened on its own is made an entry at a time; the same bytes parsed whole make a
// patcher that saves to the same file.
TEST_F(Saving, AFileOpenedOnItsOwnSavesAsTheSameBytesParsedWhole)
{
    TempFolder original, streamed, whole;
    const std::vector<std::string> names = write_sources(original.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        load_and_save(name, original.path(), streamed.path());
        const std::string text = read_all(original.path() + "/" + name);
        auto* p = static_cast<t_jpatcher*>(jpatcher_load_frombuffer(name.c_str(), folder_id(original.path()), text.data(),
                                                                     static_cast<t_atom_long>(text.size()), 0, nullptr));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(jpatcher_saveto(p, nullptr, name.c_str(), folder_id(whole.path()), 0), 0);
        object_free(p);
        const std::string saved = read_all(streamed.path() + "/" + name);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved, read_all(whole.path() + "/" + name));
    }
}

// The saved file keeps what the loaded boxes hold: the subpatchers' contents, the abstraction
// as its text, the placeholder's own entries, the cords' settings, the fonts and colours.
TEST_F(Saving, SavedEntriesKeepWhatTheFileGave)
{
    TempFolder original, first;
    write_sources(original.path());
    struct Case {
        const char* file;
        const char* holds;
    };
    const Case cases[] = {
        {"subpatcher.kivpat", R"("text" : "send fromsub")"},
        {"deep.kivpat", R"("text" : "send deepval")"},
        {"abstractions.kivpat", R"("text" : "scale 7 3 inner")"},
        {"placeholders.kivpat", R"("kivclass" : "spinner")"},
        {"placeholders.kivpat", R"("mood" : "calm")"},
        {"placeholders.kivpat", R"("shape" : [ 1, 2, 3 ])"},
        {"placeholders.kivpat", R"("text" : "nosuchthing 1 2")"},
        {"messages.kivpat", R"("save" : [ "#N", "thispatcher", ";", "#Q", "end", ";" ])"},
        {"cords.kivpat", R"("hidden" : 1)"},
        {"cords.kivpat", R"("disabled" : 1)"},
        {"cords.kivpat", R"("midpoints" : [ 60.0, 80.0, )"},
        {"cords.kivpat", R"("color" : [ 0.8, 0.1, 0.2, 1.0 ])"},
        {"styled.kivpat", R"("fontname" : "Courier")"},
        {"styled.kivpat", R"("fontsize" : 16.0)"},
        {"styled.kivpat", R"("fontface" : 1)"},
        {"styled.kivpat", R"("color" : [ 0.1, 0.2, 0.3, 1.0 ])"},
        {"styled.kivpat", R"("bgcolor" : [ 0.5, 0.5, 0.5, 1.0 ])"},
        {"styled.kivpat", R"("textcolor" : [ 1.0, 0.0, 0.0, 1.0 ])"},
        {"styled.kivpat", R"("fontsize" : 9.0)"},
        {"styled.kivpat", R"("fontface" : 2)"},
        {"styled.kivpat", R"("fontname" : "Mono")"},
    };
    for (const char* name : {"subpatcher.kivpat", "deep.kivpat", "abstractions.kivpat", "placeholders.kivpat",
                             "cords.kivpat", "styled.kivpat", "count.kivpat", "messages.kivpat"})
        load_and_save(name, original.path(), first.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.holds);
        const std::string saved = read_all(first.path() + "/" + c.file);
        EXPECT_NE(saved.find(c.holds), std::string::npos) << saved;
    }
    // An abstraction is written as its text only; boxes at the patcher's font and the box
    // colours write none of them.
    const std::string abstractions = read_all(first.path() + "/abstractions.kivpat");
    EXPECT_EQ(abstractions.find(R"("text" : "int #1")"), std::string::npos) << abstractions;
    const std::string count = read_all(first.path() + "/count.kivpat");
    for (const char* key : {"\"fontname\"", "\"fontsize\"", "\"fontface\"", "\"color\"", "\"bgcolor\"", "\"textcolor\""})
        EXPECT_EQ(count.find(key), std::string::npos) << key;
}

// Two boxes with one id: the later gets an id the file does not use, the cord naming the id
// starts at the first box, the repeat is reported once, and the cord is saved.
TEST_F(Saving, DuplicateIdKeepsTheCordOfTheFirstBox)
{
    TempFolder original, first;
    std::ofstream(original.path() + "/dup.kivpat")
        << patcher_file(obj("obj-1", "loadbang") + "," + obj("obj-1", "print D1") + "," + obj("obj-2", "print D2"),
                        cord("obj-1", 0, "obj-2", 0));
    const ProgramRun run = run_program(original, "--until-idle dup.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("D2: bang\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("D1:"), std::string::npos) << run.out;
    const std::string warning = "box id obj-1 is used by an earlier box: this box is now obj-3";
    const size_t at = run.out.find(warning);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(warning, at + 1), std::string::npos) << run.out;

    load_and_save("dup.kivpat", original.path(), first.path());
    t_dictionary* saved = dictionary_fromjson(read_all(first.path() + "/dup.kivpat").c_str());
    ASSERT_NE(saved, nullptr);
    object* inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, gensym("patcher"), &inner), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(inner), gensym("lines"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    object* line = nullptr;
    ASSERT_EQ(dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(av)), gensym("patchline"), &line), 0);
    atom* ends = nullptr;
    long n = 0;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("source"), &n, &ends), 0);
    EXPECT_EQ(atom_getsym(ends), gensym("obj-1"));
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("destination"), &n, &ends), 0);
    EXPECT_EQ(atom_getsym(ends), gensym("obj-2"));
    object_free(saved);
    // The saved file runs the same cord, with no repeat left to report.
    const ProgramRun again = run_program(first, "--until-idle dup.kivpat");
    EXPECT_EQ(again.out, "D2: bang\n");
}

}  // namespace
