// The File Preferences window: the global search path's slots (1 to 4 read-only, removing the
// last or a middle slot, adding one) and a project owner's (Embedded switching Subfolders off,
// an invalid folder shown red).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "filepreferences/filepreferences.h"
#include "header_hints_support.h"
#include "filepreferences/fp_internal.h"
#include "input_support.h"
#include "kiv/atom.h"
#include "kiv/fileref.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jdataview.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "projects/project.h"
#include "shell/startup.h"

namespace file_preferences_tests {
namespace {

namespace fp = kiv::app::filepreferences;
using kiv::objects::as_method;

// Shows the File Preferences window after a real start-up and works it through its data view and
// commands, without mouse or keys. A row's id is the slot number itself cast to a pointer, counted
// from 1, so nothing may follow that pointer. The global tests work on the program's search path,
// where the fixture adds slots 5 and 6 after the four read-only ones. The project tests hand the
// controller an owner, either a stub that answers the slot messages from fixed data or a real
// project.
void* row(t_atom_long slot)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(slot));
}

// A slot owner as a project answers: two slots, the second one's folder not found.
struct FpOwnerStub {
    // Must stay first: the class system allocates the whole struct, and the tests pass the address
    // of this member around as the object.
    object ob;
    // Indexed by slot number, so place 0 goes unused and two slots need three places.
    t_atom_long flags[3];
};

t_atom_long stub_size(FpOwnerStub*)
{
    return 2;
}
void stub_getname(FpOwnerStub*, t_atom_long slot, symbol** out)
{
    *out = gensym(slot == 1 ? "project default" : "project_searchpath_1");
}
void stub_getpath(FpOwnerStub*, t_atom_long slot, symbol** out)
{
    *out = gensym(slot == 1 ? "/project" : "/gone");
}
void stub_getflags(FpOwnerStub* x, t_atom_long slot, t_atom_long* out)
{
    *out = x->flags[slot];
}
void stub_setflags(FpOwnerStub* x, t_atom_long slot, t_atom_long flags)
{
    // Kept exactly as the window sends them, so a test can read the flags it worked out.
    x->flags[slot] = flags;
}
t_atom_long stub_isreadonly(FpOwnerStub*, t_atom_long slot)
{
    return slot == 1;
}
t_atom_long stub_isvalid(FpOwnerStub*, t_atom_long slot)
{
    // The answer is fixed, with no look at the disk, so slot 2 counts as not found on every
    // machine.
    return slot == 1;
}

kivclass* stub_class()
{
    // Kept in a static so that the class is made and registered once, however many tests ask for
    // it. Being static, it can also be used in the lambda below without a capture.
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("fp_owner_stub", nullptr, nullptr, sizeof(FpOwnerStub), nullptr, 0);
        auto add = [](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
        add(&stub_size, "pathslot_getprefsize");
        add(&stub_getname, "pathslot_getname");
        add(&stub_getpath, "pathslot_getpath");
        add(&stub_getflags, "pathslot_getflags");
        add(&stub_setflags, "pathslot_setflags");
        add(&stub_isreadonly, "pathslot_isreadonly");
        add(&stub_isvalid, "pathslot_isvalid");
        class_register(gensym("nobox"), c);
    }
    return c;
}

// Records the data view's "cellenabled" notices: column id and enabled flag.
struct FpNoticeRecorder {
    object ob;
    // Borrowed from the test. It must be set before the recorder is attached and must outlive the
    // attachment, since each matching notice writes through it.
    std::vector<std::pair<t_atom_long, t_atom_long>>* seen;
};

t_kiv_err recorder_notify(FpNoticeRecorder* x, symbol*, symbol* msg, void*, void* data)
{
    // Other notices come through the same method and are passed over. Only this one has its data
    // read as a cell description.
    if (msg == gensym("cellenabled") && data) {
        const auto* cell = static_cast<t_celldesc*>(data);
        x->seen->emplace_back(cell->column, cell->value);
    }
    return 0;
}

kivclass* recorder_class()
{
    // Made and registered once for the run, like the stub's class.
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("fp_notice_recorder", nullptr, nullptr, sizeof(FpNoticeRecorder), nullptr, 0);
        class_addmethod(c, as_method(&recorder_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

class FilePreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // Gives each global test the same two user slots, without a folder, so 5 is a middle slot
        // and 6 the last.
        for (t_atom_long slot = 5; slot <= 6; ++slot) {
            const std::string label = "userpath_" + std::to_string(slot);
            path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym("<none>"), 1, gensym(label.c_str()), 0);
        }
        // Four fixed slots and the two just set. A slot left over from elsewhere would shift the
        // row counts in the tests, so the set-up stops here instead.
        ASSERT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 6);
    }
    void TearDown() override
    {
        // A controller made for an owner belongs to the test and is freed whole. The global one is
        // shared by later tests, so only its window is freed, and only if it is open.
        if (controller && window()->owner)
            object_free(controller);
        else if (controller && window()->patcher)
            object_free(window()->patcher);  // the global controller stays for the run
        // Freed after its controller, which still refers to it.
        if (owner)
            object_free(owner);
        // Goes past slot 7, the highest a test here adds, so the next test finds no extra user
        // slot.
        for (t_atom_long slot = 5; slot <= 8; ++slot)
            path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym("<none>"), 0, gensym("<none>"), 1);
        // Messages still queued by the closing window are run while the layers are up.
        kiv::test::run_pending_messages();
        kiv::app::stop_layers();
    }
    fp::t_filepreferences* window() { return reinterpret_cast<fp::t_filepreferences*>(controller); }
    // Null until the window has been shown, and null without a controller, so show() can test it
    // safely in either state.
    t_jdataview* dv() { return window() && window()->viewer ? window()->viewer->dv : nullptr; }
    void show(object* c)
    {
        // Kept before the window opens, so TearDown() cleans up even when the check below fails.
        controller = c;
        filepreferences_doshow(c);
        ASSERT_NE(dv(), nullptr);
    }
    std::string cell(const char* column, t_atom_long slot)
    {
        char text[512] = "";
        jdataview_getcelltext(dv(), gensym(column), row(slot), text, sizeof text);
        return text;
    }
    t_atom_long value(const char* column, t_atom_long slot)
    {
        atom a;
        // Goes in as the room for one atom and comes back as the number of values. Anything but
        // one gives -1, which no test here expects from a cell.
        t_atom_long n = 1;
        jdataview_getcellvalue(dv(), gensym(column), row(slot), &n, &a);
        return n == 1 ? atom_getlong(&a) : -1;
    }
    int component(const char* column, t_atom_long slot)
    {
        t_atom_ulong options = 0;
        symbol* label = nullptr;
        return static_cast<int>(jdataview_getcellcomponent(dv(), gensym(column), row(slot), &options, &label));
    }
    void select(t_atom_long slot) { jdataview_selectrow(dv(), row(slot), 1); }
    // Sent without asking enabled() first, so a test can check that the handler itself refuses a
    // command that is not available.
    void command(const char* name) { object_handlecommand(controller, gensym(name), nullptr, nullptr, nullptr); }
    bool enabled(const char* name) { return object_commandenabled(controller, gensym(name)) != 0; }
    void set(const char* column, t_atom_long slot, atom a)
    {
        jdataview_setcellvalue(dv(), gensym(column), row(slot), 1, &a);
    }
    object* controller = nullptr;
    object* owner = nullptr;
};

// The headers show the window's hints, and the number and Subfolders cells theirs.
TEST_F(FilePreferences, HeadersAndCellsShowHints)
{
    const kiv::test::ProgramClues clues;
    show(filepreferences_global());
    kiv::test::expect_header_hints(dv(), "filepreferenceswindow");
    for (const char* column : {"slot", "recursive"}) {
        SCOPED_TRACE(column);
        // The view allocates the text and the caller frees it, hence the sysmem_freeptr() in each
        // round.
        char* text = nullptr;
        jdataview_getcellclue(dv(), gensym(column), row(5), &text);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::string(text).size(), 10u);
        sysmem_freeptr(text);
    }
}

TEST_F(FilePreferences, GlobalSlotsOneToFourAreReadOnly)
{
    show(filepreferences_global());
    ASSERT_EQ(jdataview_getnumrows(dv()), 6);
    EXPECT_EQ(cell("slot", 3), "3");
    EXPECT_EQ(cell("name", 6), "userpath_6");
    for (t_atom_long slot = 1; slot <= 6; ++slot) {
        const int editable = slot <= 4 ? 0 : 2;  // read-only slots are plain text
        EXPECT_EQ(component("name", slot), editable) << "slot " << slot;
        EXPECT_EQ(component("path", slot), editable) << "slot " << slot;
    }
    EXPECT_EQ(jdataview_getnamedcolumn(dv(), gensym("includeincollective")), nullptr) << "no Embedded column";

    atom a;
    atom_setsym(&a, gensym("renamed"));
    // The two ends of the read-only range. Slot 5, just past it, takes the same new name.
    for (t_atom_long slot : {1, 4}) {
        const std::string label = cell("name", slot);
        set("name", slot, a);
        EXPECT_EQ(cell("name", slot), label) << "a read-only slot is not edited: " << slot;
    }
    set("name", 5, a);
    EXPECT_EQ(cell("name", 5), "renamed");

    EXPECT_FALSE(enabled("removepath")) << "nothing selected";
    select(3);
    EXPECT_FALSE(enabled("removepath"));
    // Sent although it is disabled: the six rows must stay.
    command("removepath");
    EXPECT_EQ(jdataview_getnumrows(dv()), 6);
    select(5);
    EXPECT_TRUE(enabled("removepath"));
    EXPECT_TRUE(enabled("listpaths"));
}

TEST_F(FilePreferences, RemovingTheLastSlotDeletesItsRowAndAnotherKeepsItsRow)
{
    path_setprefstring(PATHLIST_KIND_SEARCH, 5, gensym("/tmp"), 1, gensym("userpath_5"), 0);
    show(filepreferences_global());
    select(5);
    command("removepath");
    // Removing a middle slot empties it but keeps its row, so slot 6 does not move up to 5.
    EXPECT_EQ(jdataview_getnumrows(dv()), 6);
    EXPECT_EQ(cell("path", 5), "<none>");
    EXPECT_EQ(cell("name", 5), "userpath_5") << "the slot keeps its label";
    select(6);
    command("removepath");
    // Only the removed slot goes. Slot 5, emptied before, is last now and still keeps its row.
    EXPECT_EQ(jdataview_getnumrows(dv()), 5);
    // The stored search path has shrunk too, not just the view.
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 5);
}

TEST_F(FilePreferences, AddingMakesTheNextUserSlot)
{
    show(filepreferences_global());
    command("addpath");
    // From six slots to seven, and the new label takes its number from the new slot.
    ASSERT_EQ(jdataview_getnumrows(dv()), 7);
    EXPECT_EQ(cell("name", 7), "userpath_7");
    EXPECT_EQ(cell("path", 7), "<none>");
    EXPECT_EQ(value("recursive", 7), 1) << "subfolders on";
}

TEST_F(FilePreferences, AProjectOwnerShowsEmbeddedAndAnInvalidFolderInRed)
{
    auto* stub = static_cast<FpOwnerStub*>(object_alloc(stub_class()));
    // Set before the window is shown, because the stub answers flag requests straight from this
    // array.
    stub->flags[1] = 1;
    stub->flags[2] = 1;
    owner = &stub->ob;
    atom a;
    atom_setobj(&a, owner);
    // The owner goes in as the object's one argument. The global window has none, and TearDown()
    // tells the two apart by that.
    auto* c = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("filepreferences"), 1, &a));
    ASSERT_NE(c, nullptr);
    object_attr_setlong(c, gensym("showincludeincollective"), 1);
    object_attr_setsym(c, gensym("title"), gensym("Project Search Paths"));
    show(c);
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    EXPECT_NE(jdataview_getnamedcolumn(dv(), gensym("includeincollective")), nullptr);

    // Starts as black, so the red expected below has to be written by the call.
    t_jrgba colour{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv(), gensym("path"), row(2), &colour);
    EXPECT_EQ(colour.red, 0.8);
    EXPECT_EQ(colour.green, 0);
    t_jrgba fine{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv(), gensym("path"), row(1), &fine);
    EXPECT_FALSE(fine.red == 0.8 && fine.green == 0) << "a valid folder is not red";

    std::vector<std::pair<t_atom_long, t_atom_long>> seen;
    auto* recorder = static_cast<FpNoticeRecorder*>(object_alloc(recorder_class()));
    recorder->seen = &seen;
    // Attached after the window is shown, so notices from building the view are not recorded.
    object_attach_byptr_register(recorder, dv(), gensym("nobox"));
    const t_atom_long subfolders = jdataview_colname2id(dv(), gensym("recursive"));
    atom on;
    atom_setlong(&on, 1);
    set("includeincollective", 2, on);
    // 257 is 256 + 1: Embedded adds its own bit and the 1 set above stays. Switching Embedded off
    // takes the 256 away and leaves 1 again.
    EXPECT_EQ(stub->flags[2], 257);
    EXPECT_EQ(value("includeincollective", 2), 1);
    ASSERT_FALSE(seen.empty());
    // The disabled cell is a matter of display; the 1 in the flags was not cleared, so enabling
    // the cell again needs no stored copy.
    EXPECT_EQ(seen.front(), std::make_pair(subfolders, t_atom_long(0))) << "Subfolders disabled";
    seen.clear();
    atom off;
    atom_setlong(&off, 0);
    set("includeincollective", 2, off);
    EXPECT_EQ(stub->flags[2], 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(subfolders, t_atom_long(1))) << "enabled again";
    // Detached while the view still exists and before the recorder and the vector it writes to are
    // gone.
    object_detach_byptr(recorder, dv());
    object_free(recorder);
}

TEST_F(FilePreferences, AProjectsOwnFolderIsItsReadOnlyFirstSlot)
{
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp() replaces the six X in place, so the string has to be writable. The folder is then
    // resolved through symbolic links before it is used.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fpprojectXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path base = fs::canonical(templ);
    fs::create_directories(base / "P");
    short vol = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(((base / "P").string() + "/").c_str(), &vol, name), 0);
    t_project* project = project_new(gensym("P"), vol, PROJECT_FLAG_NODATABASE);
    ASSERT_NE(project, nullptr);
    owner = reinterpret_cast<object*>(project);
    atom a;
    atom_setobj(&a, owner);
    show(static_cast<object*>(object_new_typed(gensym("nobox"), gensym("filepreferences"), 1, &a)));
    // A new project has one slot, its own folder, even though nothing was added to its search
    // path.
    ASSERT_EQ(jdataview_getnumrows(dv()), 1);
    EXPECT_EQ(cell("name", 1), "project default");
    EXPECT_EQ(component("name", 1), 0) << "the project's own folder cannot be edited";
    select(1);
    EXPECT_FALSE(enabled("removepath"));
    command("addpath");
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    EXPECT_EQ(component("path", 2), 2);
    select(2);
    EXPECT_TRUE(enabled("removepath"));
    command("removepath");
    // The added slot was the last, so its row goes, as in the global window. The project's own
    // folder stays.
    EXPECT_EQ(jdataview_getnumrows(dv()), 1);
    // Freed here, controller before project, so that both are gone before the folder is deleted.
    // The pointers are set to null to keep TearDown() from freeing them again.
    object_free(controller);
    controller = nullptr;
    object_free(owner);
    owner = nullptr;
    // With an error code, a folder that cannot be removed does not throw and so does not fail the
    // test.
    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace
}  // namespace file_preferences_tests
