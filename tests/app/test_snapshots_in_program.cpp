// Patcher snapshots through the program: taken in a loaded patcher, saved with it, and after a
// reload in the kiv program still there, restored into the boxes and exported by patch
// messages; deleted with their files; and, when taken from the user interface, undone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/snapshots.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_layers_support.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;

// A parameter box, and an "if" box that sends the patcher the message exporting the first
// snapshot to the file when the patcher loads.
std::string snapshot_patcher_text(const std::string& exported)
{
    const std::string gain = R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "Gain"})";
    const std::string boxes = program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-5", "newobj", "t 0", 40) +
                              ", " + program_box("obj-2", "newobj", "if $i1 == 0 then exportsnapshot 0 " + exported, 60) +
                              ", " + program_box("obj-3", "newobj", "thispatcher", 100) + ", " +
                              program_box("obj-4", "newobj", "array", 140, gain);
    const std::string lines =
        program_cord("obj-1", 0, "obj-5") + ", " + program_cord("obj-5", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3");
    return program_patcher(boxes, lines);
}

using SnapshotsInProgram = kiv::test::ProgramLayersTest;

TEST_F(SnapshotsInProgram, ASnapshotSavedWithThePatcherIsThereAfterAReload)
{
    TempFolder original;
    TempFolder saved;
    const std::string exported = saved.path() + "/exported.kivsnap";
    std::ofstream(original.path() + "/snap.kivpat") << snapshot_patcher_text(exported);

    auto* p = static_cast<object*>(fileload("snap.kivpat", folder_id(original.path())));
    ASSERT_NE(p, nullptr);
    sched_dequeue();
    atom none;
    object_method_typed(p, gensym("addsnapshot"), 0, &none, nullptr);
    atom rename[2];
    atom_setlong(rename, 0);
    atom_setsym(rename + 1, gensym("First"));
    object_method_typed(p, gensym("setsnapshotname"), 2, rename, nullptr);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(p, gensym("getnumsnapshots"))), 1)
        << "a patcher with a parameter takes a snapshot";
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, "snap.kivpat", folder_id(saved.path()), 0), 0);
    object_free(p);
    const std::string text = read_all(saved.path() + "/snap.kivpat");
    EXPECT_NE(text.find("\"snapshotlist\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"First\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"autosave\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fileref\""), std::string::npos) << "the patcher's copy names its file:\n" << text;

    const ProgramRun run = run_program(saved, "--until-idle snap.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string file = read_all(exported);
    EXPECT_NE(file.find("\"First\""), std::string::npos) << run.out << run.err;
    EXPECT_NE(file.find("\"patcher\""), std::string::npos) << file;
    EXPECT_EQ(file.find("fileref"), std::string::npos) << file;
}

// A parameter box holding a list, which prints "value: ..." whenever its value is set: its
// array goes to a trigger asking it for its atoms. The steps are boxes and cords that a
// loadbang runs, right to left, through a trigger with one outlet per step.
struct Step {
    std::string box;       // the box the trigger's outlet bangs (id "s<n>")
    std::string then;      // where that box sends: "arr" or "tp" (thispatcher)
    std::string through;   // a box between the step and its target, or empty
};

// The value boxes and their cords, with a loadbang running the steps.
std::string steps_patcher(std::string boxes, std::string lines, const std::vector<Step>& steps)
{
    std::string bangs = "t";
    for (size_t i = 0; i < steps.size(); ++i)
        bangs += " b";
    boxes += ", " + program_box("lb", "newobj", "loadbang", 20) + ", " + program_box("tr", "newobj", bangs, 40) + ", " +
             program_box("tp", "newobj", "thispatcher", 390);
    lines += ", " + program_cord("lb", 0, "tr");
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string id = "s" + std::to_string(i);
        const int outlet = static_cast<int>(steps.size() - 1 - i);
        boxes += ", " + program_box(id, "newobj", steps[i].box, 80 + 40 * static_cast<int>(i));
        lines += ", " + program_cord("tr", outlet, id);
        if (steps[i].through.empty()) {
            lines += ", " + program_cord(id, 0, steps[i].then);
        } else {
            boxes += ", " + program_box(id + "t", "newobj", steps[i].through, 100 + 40 * static_cast<int>(i));
            lines += ", " + program_cord(id, 0, id + "t") + ", " + program_cord(id + "t", 0, steps[i].then);
        }
    }
    return program_patcher(boxes, lines);
}

std::string value_patcher(const std::vector<Step>& steps)
{
    const std::string gain = R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "Gain"})";
    const std::string boxes = program_box("arr", "newobj", "array", 300, gain) + ", " +
                              program_box("show", "newobj", "t atoms", 330) + ", " + program_box("pr", "newobj", "print value", 360);
    const std::string lines =
        program_cord("arr", 0, "show") + ", " + program_cord("show", 0, "arr") + ", " + program_cord("arr", 1, "pr");
    return steps_patcher(boxes, lines, steps);
}

// A message to the patcher with arguments, sent when a step bangs.
Step to_patcher(const std::string& message)
{
    return {"t 0", "tp", "if $i1 == 0 then " + message};
}

// A patch that sets its box, takes a snapshot, sets the box again and restores the snapshot:
// the box has the snapshot's value again.
TEST(SnapshotsInProgramRun, ARestoredSnapshotSetsTheBoxValues)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/restore.kivpat")
        << value_patcher({{"pack 7 8 9", "arr", ""}, {"t addsnapshot", "tp", ""}, {"pack 1 2 3", "arr", ""}, to_patcher("restore 0")});
    const ProgramRun run = run_program(folder, "--until-idle restore.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("value: 7 8 9\nvalue: 1 2 3\nvalue: 7 8 9\n"), std::string::npos) << run.out << run.err;
}

// A dict box whose parameter is a Blob: its snapshot holds a copy of the dictionary, and the
// restore applies a copy of that, so the box gets its old contents back.
TEST(SnapshotsInProgramRun, ADictionaryParameterComesBackFromItsSnapshot)
{
    TempFolder folder;
    const std::string blob = R"(, "saved_object_attributes": {"parameter_enable": 1}, )"
                             R"("saved_attribute_attributes": {"valueof": {"parameter_longname": "Data", "parameter_type": 3}})";
    const auto to_dict = [](const std::string& message) { return Step{"t 0", "d", "if $i1 == 0 then " + message}; };
    std::ofstream(folder.path() + "/dict.kivpat")
        << steps_patcher(program_box("d", "newobj", "dict store", 300, blob) + ", " + program_box("pr", "newobj", "print value", 360),
                         program_cord("d", 1, "pr"),
                         {to_dict("set a 7"), {"t addsnapshot", "tp", ""}, to_dict("set a 1"), to_dict("get a"),
                          to_patcher("restore 0"), to_dict("get a")});
    const ProgramRun run = run_program(folder, "--until-idle dict.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("value: a 1\nvalue: a 7\n"), std::string::npos) << run.out << run.err;
}

// The editing program keeps snapshot files in the Snapshots folder of the user's documents; a
// run gets a home of its own so that the folder holds only its files.
class OwnHome {
public:
    explicit OwnHome(const std::string& home) : home_(home)
    {
        if (const char* h = std::getenv("HOME"))
            old_ = h;
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
    }
    ~OwnHome() { setenv("HOME", old_.c_str(), 1); }
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

    // The names of the snapshot files there.
    std::vector<std::string> snapshot_files() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home_))
            if (e.path().extension() == ".kivsnap")
                out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::string home_;
    std::string old_;
};

// Two snapshots are taken, each into a file of its own; deleting the first deletes its file and
// leaves the other.
TEST(SnapshotsInProgramRun, DeletingASnapshotDeletesItsFile)
{
    TempFolder folder;
    OwnHome home(folder.path() + "/home");
    std::ofstream(folder.path() + "/take.kivpat")
        << value_patcher({{"t addsnapshot", "tp", ""}, {"t addsnapshot", "tp", ""}, to_patcher("deletesnapshot 0")});
    const ProgramRun run = run_program(folder, "--edit --until-idle take.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::vector<std::string> files = home.snapshot_files();
    ASSERT_EQ(files.size(), 1u) << run.out << run.err;
    EXPECT_NE(files[0], "take.kivsnap") << "the first snapshot's file went with it";
    EXPECT_EQ(files[0].rfind("take_", 0), 0u) << files[0];
}

// The object of the patcher's array box.
object* array_in(object* p)
{
    for (object* b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        if (object* o = jbox_get_object(b); o && object_classname(o) == gensym("array"))
            return o;
    return nullptr;
}

t_atom_long snapshot_count(object* p)
{
    return reinterpret_cast<t_atom_long>(object_method(p, gensym("getnumsnapshots")));
}

// A snapshot of 7 8 9 saved with a patcher whose loadbang sets 1 2 3: the program applies the
// snapshot after the load bangs.
TEST_F(SnapshotsInProgram, TheSavedSnapshotIsAppliedAfterTheLoadBangs)
{
    TempFolder original;
    TempFolder saved;
    std::ofstream(original.path() + "/load.kivpat") << value_patcher({{"pack 1 2 3", "arr", ""}});
    auto* p = static_cast<object*>(fileload("load.kivpat", folder_id(original.path())));
    ASSERT_NE(p, nullptr);
    object* array = array_in(p);
    ASSERT_NE(array, nullptr);
    atom values[3];
    for (int i = 0; i < 3; ++i)
        atom_setlong(values + i, 7 + i);
    object_method_typed(array, gensym("list"), 3, values, nullptr);
    object_method_typed(p, gensym("addsnapshot"), 0, nullptr, nullptr);
    ASSERT_EQ(snapshot_count(p), 1);
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, "load.kivpat", folder_id(saved.path()), 0), 0);
    object_free(p);

    const ProgramRun run = run_program(saved, "--until-idle load.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("value: 1 2 3\nvalue: 7 8 9\n"), std::string::npos) << run.out << run.err;
}

// The full name of the file of the patcher's snapshot at the index, or "" without one.
std::string snapshot_file(object* p, t_atom_long index)
{
    symbol* name = nullptr;
    short path = 0;
    if (object_method(p, gensym("getfileinfo"), reinterpret_cast<void*>(index), &name, &path) != nullptr || !name)
        return "";
    char full[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, name->name, full);
    return full;
}

// Snapshot edits made from the user interface (the snapshot menu or window marks them) go
// through the patcher's controller: each is undone and redone, files included. The same edits
// sent by a patch are not recorded.
TEST_F(SnapshotsInProgram, EditsFromTheUserInterfaceAreUndone)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/undo.kivpat") << value_patcher({});
    auto* p = static_cast<object*>(fileload("undo.kivpat", folder_id(folder.path())));
    ASSERT_NE(p, nullptr);
    auto* ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p));
    ASSERT_NE(ctl, nullptr);
    const auto from_ui = [p](const char* message, std::vector<atom> args) {
        eventcontext_begin(EVENTCONTEXT_KIND_UI, 772, 0, p);
        object_method_typed(p, gensym(message), static_cast<long>(args.size()), args.data(), nullptr);
        eventcontext_end();
    };
    const auto name_at = [p](t_atom_long i) {
        auto* s = static_cast<symbol*>(object_method(p, gensym("getsnapshotname"), reinterpret_cast<void*>(i)));
        return std::string(s ? s->name : "");
    };
    atom zero;
    atom_setlong(&zero, 0);

    object_method_typed(p, gensym("addsnapshot"), 0, nullptr, nullptr);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0) << "a patch's snapshot is not an edit";

    from_ui("addsnapshot", {});
    ASSERT_EQ(snapshot_count(p), 2);
    const std::string added = snapshot_file(p, 1);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(access(added.c_str(), F_OK), 0);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(snapshot_count(p), 1);
    EXPECT_NE(access(added.c_str(), F_OK), 0) << "undoing the snapshot deletes its file";
    jpatchercontroller_undo_or_redo(ctl, 0);
    EXPECT_EQ(snapshot_count(p), 2);
    EXPECT_EQ(access(added.c_str(), F_OK), 0) << "redoing writes it again";

    // Replacing takes the box's values now; undoing it gives the snapshot its old values back.
    object* array = array_in(p);
    ASSERT_NE(array, nullptr);
    const auto values_after_restore = [p, array, &zero] {
        object_method_typed(p, gensym("restore"), 1, &zero, nullptr);
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string text;
        // The box's value is its array of atoms.
        if (object_getvalueof(array, &ac, &av) == 0 && ac == 1 && atom_gettype(av) == atomtype_object) {
            long n = 0;
            atom* items = nullptr;
            atomarray_getatoms(static_cast<t_atomarray*>(atom_getobj(av)), &n, &items);
            for (long i = 0; i < n; ++i)
                text += std::to_string(atom_getlong(items + i)) + " ";
        }
        sysmem_freeptr(av);
        return text;
    };
    const std::string taken = values_after_restore();
    atom values[3];
    for (int i = 0; i < 3; ++i)
        atom_setlong(values + i, 4 + i);
    object_method_typed(array, gensym("list"), 3, values, nullptr);
    from_ui("snapshot", {zero});
    EXPECT_EQ(snapshot_count(p), 2);
    EXPECT_EQ(values_after_restore(), "4 5 6 ");
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(values_after_restore(), taken) << "undoing the replacement";
    jpatchercontroller_undo_or_redo(ctl, 0);
    EXPECT_EQ(values_after_restore(), "4 5 6 ") << "redoing it";

    atom rename[2] = {zero, {}};
    atom_setsym(rename + 1, gensym("Verse"));
    const std::string before = name_at(0);
    from_ui("setsnapshotname", {rename[0], rename[1]});
    EXPECT_EQ(name_at(0), "Verse");
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(name_at(0), before);

    atom to_end[2] = {zero, {}};
    atom_setlong(to_end + 1, 2);
    const std::string second = name_at(1);
    from_ui("movesnapshot", {to_end[0], to_end[1]});
    EXPECT_EQ(name_at(0), second);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(name_at(1), second);

    const std::string first = snapshot_file(p, 0);
    from_ui("deletesnapshot", {zero});
    EXPECT_EQ(snapshot_count(p), 1);
    EXPECT_NE(access(first.c_str(), F_OK), 0);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(snapshot_count(p), 2);
    EXPECT_EQ(access(first.c_str(), F_OK), 0) << "undoing the deletion writes the file again";
    object_free(p);
}

// A patcher file of the folder opened, once its snapshot list has looked for its files (on a deferred step
// that a query schedules).
object* open_and_search(short folder, const std::string& name)
{
    auto* p = static_cast<object*>(fileload(name.c_str(), folder));
    EXPECT_NE(p, nullptr) << name;
    if (p) {
        snapshot_count(p);
        sched_dequeue();
    }
    return p;
}

// A patcher's snapshot file outlives the patcher when it is not saved: the patcher opened again
// finds it through the file database, another patcher does not, and once deleted it is gone.
TEST_F(SnapshotsInProgram, APatchersSnapshotFilesAreFoundWhenItOpensAgain)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/found.kivpat") << value_patcher({});
    std::ofstream(folder.path() + "/unfound.kivpat") << value_patcher({});
    const auto open = [&folder](const char* name) { return open_and_search(folder_id(folder.path()), name); };
    object* p = open("found.kivpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(snapshot_count(p), 0);
    object_method_typed(p, gensym("addsnapshot"), 0, nullptr, nullptr);
    ASSERT_EQ(snapshot_count(p), 1);
    const std::string file = snapshot_file(p, 0);
    ASSERT_EQ(access(file.c_str(), F_OK), 0) << file;
    object_free(p);

    object* other = open("unfound.kivpat");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(snapshot_count(other), 0) << "a snapshot of another patcher";
    object_free(other);

    p = open("found.kivpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(snapshot_count(p), 1);
    EXPECT_EQ(snapshot_file(p, 0), file);
    atom zero;
    atom_setlong(&zero, 0);
    object_method_typed(p, gensym("deletesnapshot"), 1, &zero, nullptr);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    object_free(p);
    p = open("found.kivpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(snapshot_count(p), 0) << "the deleted file is not found again";
    object_free(p);
}

// Patchers whose names differ from a snapshot's origin only in case or by characters that
// patterns treat specially do not find it.
TEST_F(SnapshotsInProgram, OnlyThePatcherOfTheExactNameFindsItsSnapshotFile)
{
    TempFolder folder;
    const char* names[] = {"a_c%", "a__%", "A_C%", "a_c%d", "A_c%"};
    for (const char* name : names)
        std::ofstream(folder.path() + "/" + name + ".kivpat") << value_patcher({});
    const auto open = [&folder](const char* name) { return open_and_search(folder_id(folder.path()), std::string(name) + ".kivpat"); };
    object* owner = open("a_c%");
    ASSERT_NE(owner, nullptr);
    object_method_typed(owner, gensym("addsnapshot"), 0, nullptr, nullptr);
    ASSERT_EQ(snapshot_count(owner), 1);
    const std::string file = snapshot_file(owner, 0);
    object_free(owner);
    for (const char* name : names) {
        object* p = open(name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(snapshot_count(p), name == names[0] ? 1 : 0) << name;
        object_free(p);
    }
    if (!file.empty())
        std::filesystem::remove(file);
}

// A snapshot list file holding two snapshots of a patcher: the patcher opened finds each, at
// its position in the file.
TEST_F(SnapshotsInProgram, EachSnapshotOfAListFileIsFound)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/it's listed.kivpat") << value_patcher({});
    symbol* origin = gensym("it's listed");  // the patcher's name
    std::vector<atom> entries(2);
    const char* names[] = {"Verse", "Chorus"};
    for (int i = 0; i < 2; ++i) {
        t_snapshotwriter* e = snapshotwriter_new(gensym(names[i]), origin, "patcher", "Undefined", 0, 0);
        ASSERT_NE(e, nullptr);
        atom_setobj(&entries[i], snapshotwriter_extractdictionary(e));
        object_free(e);
    }
    t_dictionary* list = dictionary_new();
    dictionary_appendlong(list, gensym("current_snapshot"), 0);
    dictionary_appendatoms(list, gensym("entries"), 2, entries.data());
    t_snapshotwriter* w = snapshotwriter_new(gensym("snapshotlist"), origin, "list", "Undefined", 0, 0);
    ASSERT_NE(w, nullptr);
    snapshotwriter_addlist(w, list);
    object_free(list);  // the writer keeps a copy
    snapshotwriter_addfileref(w, gensym("it's two.kivsnap"), snapshot_snapshotfolder(), -1);
    EXPECT_EQ(snapshotwriter_writefilesnapshot(w), 0);
    object_free(w);

    auto* p = static_cast<object*>(fileload("it's listed.kivpat", folder_id(folder.path())));
    ASSERT_NE(p, nullptr);
    snapshot_count(p);
    sched_dequeue();
    EXPECT_EQ(snapshot_count(p), 2);
    const std::string file = snapshot_file(p, 0);
    EXPECT_NE(file.find("/Snapshots/it's two.kivsnap"), std::string::npos) << file;
    for (t_atom_long i = 0; i < 2; ++i) {
        auto* name = static_cast<symbol*>(object_method(p, gensym("getsnapshotname"), reinterpret_cast<void*>(i)));
        EXPECT_STREQ(name ? name->name : "", names[i]);
        EXPECT_EQ(snapshot_file(p, i), file);
    }
    object_free(p);
    if (!file.empty())
        std::filesystem::remove(file);
}

// A patch asking to export a snapshot that does not exist is told so.
TEST(SnapshotsInProgramRun, ExportingWithoutASnapshotIsAnError)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/none.kivpat") << snapshot_patcher_text(folder.path() + "/x.kivsnap");
    const ProgramRun run = run_program(folder, "--until-idle none.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE((run.out + run.err).find("No valid snapshot position given."), std::string::npos) << run.out << run.err;
}

}  // namespace
