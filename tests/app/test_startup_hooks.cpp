// The hooks through which the view and the editor reach the program, after the program's own
// start-up: every one the program can answer is set, and the editor's Shift and pointer readers
// answer from the real keyboard and pointer.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "controller/edits_internal.h"
#include "kiv/collective.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jtextfield.h"
#include "kiv/jundolog.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/patchercontrol.h"
#include "kiv/qelem.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "kiv/patcherview_neighbours.h"
#include "program_support.h"
#include "collective_bytes_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
// After the view's headers: the X11 ones define names the toolkit uses.
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
namespace ctl = kiv::editor::controller;
using kiv::patcherview::Neighbours;
using kiv::test::one_patcher_collective;

// One row of the table below. The setter test is a plain function pointer, so it must come from a
// lambda that captures nothing. The reason text doubles as the expected result: null means the
// hook must be set, text means it must still be null.
struct HookCase {
    const char* name;
    bool (*set)(const Neighbours&);
    // Why the program leaves it unset; null for a hook start-up must set.
    const char* unsetBecause;
};

// Expands to two initialisers, the member's name as text and a lambda that tests that member for
// null, so a row in the table adds only the third field. A member renamed in Neighbours breaks the
// build here instead of leaving a stale name behind.
#define KIV_HOOK(member) #member, [](const Neighbours& n) { return n.member != nullptr; }

// No preferences window, debug value publisher, fonts support folder, system
// menu bar pass or reference-page viewer is built in the program yet.
const HookCase kHooks[] = {
    {KIV_HOOK(make_frame), nullptr},
    {KIV_HOOK(make_look_and_feel), nullptr},
    {KIV_HOOK(patcher_look_and_feel), nullptr},
    {KIV_HOOK(register_fonts_folder), "no font registration from a folder"},
    {KIV_HOOK(update_system_menus), "no menu bar update pass"},
    {KIV_HOOK(shutdown_system_menus), "no menu bar update pass"},
    {KIV_HOOK(workspace_removeclient), nullptr},
    {KIV_HOOK(attach_boxgroups), nullptr},
    {KIV_HOOK(simpleprefs), nullptr},
    {KIV_HOOK(publish_debug_long), nullptr},
    {KIV_HOOK(preference_long), nullptr},
    {KIV_HOOK(define_preference), "no preferences window"},
    {KIV_HOOK(inside_workspace_restore), nullptr},
    {KIV_HOOK(open_reference_page), "no reference page viewer"},
    {KIV_HOOK(commandgroup_contains), nullptr},
    {KIV_HOOK(command_gettooltip), nullptr},
    {KIV_HOOK(command_settooltip), nullptr},
    {KIV_HOOK(application_object), nullptr},
    {KIV_HOOK(save_dialog), nullptr},
    {KIV_HOOK(tabmenu_popup), nullptr},
    {KIV_HOOK(tabmenu_result), nullptr},
    {KIV_HOOK(menu_popup), nullptr},
    {KIV_HOOK(boxgroup_boxes_forbox), nullptr},
    {KIV_HOOK(menu_add_item), nullptr},
    {KIV_HOOK(menu_command_settext), nullptr},
    {KIV_HOOK(menu_command_setstate), nullptr},
};

#undef KIV_HOOK

// Starts and stops the program's layers around each test, so hooks, preferences and queues are
// those of a real start-up with an empty command line.
class StartupHooks : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs, so stop_layers
    // is also called after a start that returned an error.
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override { kiv::app::stop_layers(); }
};

// Each hook the program can answer is set; the ones it cannot are still unset, so that whoever
// builds their service finds this list to update.
TEST_F(StartupHooks, ViewNeighboursAreSetUnlessNothingAnswersThem)
{
    const Neighbours& n = kiv::patcherview::neighbours();
    // The comparison works in both directions: a null hook without a reason fails, and so does a
    // hook that is set while its row still gives a reason. The row's name and reason are printed,
    // since the loop has no other way to tell which row failed.
    for (const auto& h : kHooks)
        EXPECT_EQ(h.set(n), h.unsetBecause == nullptr) << h.name << (h.unsetBecause ? std::string(": ") + h.unsetBecause : "");
}

// Without a preferences file every reader answers the built-in values, and after the shut-down
// each reads 0 again.
TEST_F(StartupHooks, PreferenceReadersAnswerTheBuiltInValues)
{
    // Readers with different signatures are wrapped in captureless lambdas, so one loop can call
    // them and name the one that differs.
    struct Read {
        const char* what;
        t_atom_long (*read)();
        t_atom_long expected;
    };
    // "patchingmechanics" is read through both the view and the editor, because each has its own
    // reader function and one could be joined without the other. The crash recovery row turns a
    // "disabled" flag round: a flag of 0 becomes 1, meaning recovery is on.
    const Read reads[] = {
        {"view patchingmechanics", [] { return kiv::patcherview::preference_long("patchingmechanics"); }, 1},
        {"view assistance", [] { return kiv::patcherview::preference_long("assistance"); }, 1},
        {"view constrainduplicates", [] { return kiv::patcherview::preference_long("constrainduplicates"); }, 0},
        {"view wiggletime", [] { return kiv::patcherview::preference_long("wiggletime"); }, 350},
        {"editor patchingmechanics", [] { return ctl::preference("patchingmechanics"); }, 1},
        {"editor loadbangonpaste", [] { return ctl::preference("loadbangonpaste"); }, 0},
        {"text field autofixwidth", [] { return textfield_get_autofixwidth_preference(); }, 1},
        {"crash recovery on", [] { return static_cast<t_atom_long>(undolog_recoverydisabled() == 0); }, 1},
    };
    for (const auto& r : reads)
        EXPECT_EQ(r.read(), r.expected) << r.what;
    // Stopped in the middle of the test on purpose, to see what the readers answer once the layers
    // are gone. The start at the end of the test gives TearDown running layers to stop again.
    kiv::app::stop_layers();
    EXPECT_EQ(kiv::patcherview::preference_long("patchingmechanics"), 0);
    EXPECT_EQ(ctl::preference("patchingmechanics"), 0);
    EXPECT_EQ(textfield_get_autofixwidth_preference(), 0);
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
}

// pcontrol's "load" finds a patcher by name on the search path and opens it in a window.
TEST_F(StartupHooks, PcontrolLoadsAPatcherByName)
{
    kiv::test::TempFolder folder;
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before anything tries to load it.
    std::ofstream(folder.path() + "/loaded.kivpat") << kiv::test::kTwoObjectBoxes;
    std::ofstream(folder.path() + "/host.kivpat") << R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 300.0, 200.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 20.0, 20.0, 70.0, 22.0 ], "text" : "pcontrol" } } ],
  "lines" : [ ] } })";
    path_addnamed(PATHLIST_KIND_SEARCH, folder.path().c_str(), 0);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // Splits the full path into a folder id and a bare file name. The same id serves later to look
    // up loaded.kivpat, because both files lie in this folder.
    ASSERT_EQ(path_frompathname((folder.path() + "/host.kivpat").c_str(), &path, name), 0);
    auto* host = static_cast<object*>(fileload(name, path));
    ASSERT_NE(host, nullptr);
    object* box = jpatcher_get_firstobject(host);
    ASSERT_NE(box, nullptr);
    object* pcontrol = jbox_get_object(box);
    ASSERT_NE(pcontrol, nullptr);
    ASSERT_EQ(object_classname(pcontrol), gensym("pcontrol"));
    atom a;
    // Sent without an extension, while the window is looked up below as "loaded.kivpat", so the
    // load has to supply the extension itself.
    atom_setsym(&a, gensym("loaded"));
    object_method_typed(pcontrol, gensym("load"), 1, &a, nullptr);
    // The message only queues the load. No event loop runs in this test, so the scheduler queue
    // and then the qelem queue are emptied by hand; without this the lookup below would come too
    // early.
    sched_dequeue();
    sysqelem_dequeue();
    auto* loaded = static_cast<object*>(loader_findtoplevelwindow("loaded.kivpat", path));
    EXPECT_NE(loaded, nullptr);
    // EXPECT does not end the test, so the pointer is checked again before it is freed.
    if (loaded)
        object_free(loaded);
    object_free(host);
    path_removenamed(0, folder.path().c_str());
}

// pcontrol's loading by name with names a patch may hold: a file is opened only when one of that
// name is on the search path; anything else opens nothing and says so in the console.
TEST_F(StartupHooks, PcontrolLoadsOnlyPatchersFoundByName)
{
    kiv::test::TempFolder folder;
    const std::string dir = folder.path();
    std::ofstream(dir + "/host.kivpat") << R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 300.0, 200.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 20.0, 20.0, 70.0, 22.0 ], "text" : "pcontrol" } } ],
  "lines" : [ ] } })";
    // The name holds a space, a semicolon, an at sign and quotes, characters that could split or
    // end a message if the name were parsed as text instead of being passed on as one symbol.
    std::ofstream(dir + "/odd name;@\"q\".kivpat") << kiv::test::kTwoObjectBoxes;
    std::ofstream(dir + "/notes.txt") << "not a patcher {";
    // Only the first 40 characters are kept, so the file has the right extension and is found by
    // name, but its text breaks off early.
    std::ofstream(dir + "/cut.kivpat") << std::string(kiv::test::kTwoObjectBoxes).substr(0, 40);
    std::filesystem::create_directory(dir + "/folder.kivpat");
    path_addnamed(PATHLIST_KIND_SEARCH, dir.c_str(), 0);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((dir + "/host.kivpat").c_str(), &path, name), 0);
    auto* host = static_cast<object*>(fileload(name, path));
    ASSERT_NE(host, nullptr);
    object* pcontrol = jbox_get_object(jpatcher_get_firstobject(host));
    ASSERT_NE(pcontrol, nullptr);

    struct Case {
        std::string sent;
        const char* opened;  // the file whose window opens, or null
    };
    // The first two rows reach the same file, once by bare name and once by full path. The "../"
    // row leaves the folder and comes back: for a folder ending in "/ab" it sends "../ab/missing",
    // which names no file there. The last row sends a name of 5000 characters.
    const Case cases[] = {
        {"odd name;@\"q\"", "odd name;@\"q\".kivpat"},
        {dir + "/odd name;@\"q\".kivpat", "odd name;@\"q\".kivpat"},
        {"missing", nullptr},
        {"", nullptr},
        {"folder.kivpat", nullptr},
        {"notes.txt", nullptr},
        {"cut", nullptr},
        {"../" + dir.substr(dir.rfind('/') + 1) + "/missing", nullptr},
        {std::string(5000, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        // Captured afresh for each case, so a message left by an earlier name cannot satisfy this
        // one. The capture must stay open across both dequeues, because the load runs inside them.
        testing::internal::CaptureStdout();
        atom a;
        atom_setsym(&a, gensym(c.sent.c_str()));
        object_method_typed(pcontrol, gensym("load"), 1, &a, nullptr);
        sched_dequeue();
        sysqelem_dequeue();
        const std::string console = testing::internal::GetCapturedStdout();
        // Only the first 60 characters are compared and printed. For the 5000-character name the
        // console must hold "load: " followed by 60 x's; for the empty name "load: " alone is
        // enough.
        const std::string shown = c.sent.substr(0, 60);
        if (c.opened) {
            auto* loaded = static_cast<object*>(loader_findtoplevelwindow(c.opened, path));
            EXPECT_NE(loaded, nullptr) << shown;
            // The window must go before the next case: the first two open the same file, and one
            // left open would let the second pass without loading anything.
            if (loaded)
                object_free(loaded);
        } else {
            // These three exist in the folder, so a window under one of their names would mean
            // that a wrong kind of file, a damaged one or a directory had been opened.
            for (const char* file : {"notes.txt", "cut.kivpat", "folder.kivpat"})
                EXPECT_EQ(loader_findtoplevelwindow(file, path), nullptr) << shown;
            EXPECT_NE(console.find("load: " + shown), std::string::npos) << shown << "\n" << console;
        }
    }
    object_free(host);
    path_removenamed(0, dir.c_str());
}

// Takes an array of exactly five chars, four letters and the terminator, so a literal of another
// length does not compile.
constexpr t_fourcc fcc(const char (&s)[5])
{
    // The first letter goes into the highest byte: "abcd" gives 0x61626364. The cast to uint8_t
    // comes first so that a char with its top bit set is not sign-extended over the other bytes.
    return (t_fourcc(uint8_t(s[0])) << 24) | (t_fourcc(uint8_t(s[1])) << 16) | (t_fourcc(uint8_t(s[2])) << 8) |
           t_fourcc(uint8_t(s[3]));
}

// Loading a collective loads its marked patcher through the patcher layer.
TEST_F(StartupHooks, LoadingACollectiveLoadsItsMarkedPatcher)
{
    const std::string bytes = one_patcher_collective("inside.kivpat", kiv::test::kTwoObjectBoxes);
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    t_filehandle fh = nullptr;
    // The file reads straight from the handle's memory and is opened with SYSFILE_OWNSMEM; the
    // test itself does not free the handle after this.
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_OWNSMEM, &fh), 0);
    t_xpcoll* coll = xpcoll_opensysfile("inside.qvf", fcc("qv@c"), fh, 0, 0, nullptr);
    ASSERT_NE(coll, nullptr);
    object* loaded = nullptr;
    // The callback cannot capture, so the address of the local pointer travels as the client
    // argument. The pointer stays null unless a document is delivered, which is what the checks
    // after the load rely on.
    xpcoll_setclientcallback(coll, &loaded, [](void* client, t_xpcoll*, void* doc) {
        *static_cast<object**>(client) = static_cast<object*>(doc);
    });
    xpcoll_load(coll, 0, nullptr);
    sched_dequeue();
    sysqelem_dequeue();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(object_classname(loaded), gensym("jpatcher"));
    EXPECT_NE(jpatcher_get_firstobject(loaded), nullptr);
    object_free(loaded);
    xpcoll_free(coll);
}

// A collective whose patcher entry is cut short or lies past the end of the file loads nothing.
TEST_F(StartupHooks, ACollectiveWithABrokenPatcherEntryLoadsNothing)
{
    const std::string text = kiv::test::kTwoObjectBoxes;
    // The third and fourth arguments replace the size and offset written for the entry. One row
    // claims 4096 bytes more than the text has, another places the entry at 1u << 30, about a
    // thousand million bytes into a file that is far smaller.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text cut short", one_patcher_collective("inside.kivpat", text.substr(0, text.size() / 2))},
        {"size past the end", one_patcher_collective("inside.kivpat", text, uint32_t(text.size()) + 4096)},
        {"offset past the end", one_patcher_collective("inside.kivpat", text, uint32_t(text.size()), 1u << 30)},
        {"empty entry", one_patcher_collective("inside.kivpat", "")},
    };
    for (const auto& c : cases) {
        t_handle h = sysmem_newhandle(static_cast<t_atom_long>(c.bytes.size()));
        std::memcpy(*h, c.bytes.data(), c.bytes.size());
        t_filehandle fh = nullptr;
        ASSERT_EQ(sysfile_openhandle(h, SYSFILE_OWNSMEM, &fh), 0) << c.what;
        t_xpcoll* coll = xpcoll_opensysfile("inside.qvf", fcc("qv@c"), fh, 0, 0, nullptr);
        // Refusing to open the collective at all also counts as loading nothing. No collective
        // exists then to take the file, so the test closes it here before going on.
        if (!coll) {
            sysfile_close(fh);
            continue;
        }
        object* loaded = nullptr;
        xpcoll_setclientcallback(coll, &loaded, [](void* client, t_xpcoll*, void* doc) {
            *static_cast<object**>(client) = static_cast<object*>(doc);
        });
        xpcoll_load(coll, 0, nullptr);
        sched_dequeue();
        sysqelem_dequeue();
        EXPECT_EQ(loaded, nullptr) << c.what;
        if (loaded)
            object_free(loaded);
        xpcoll_free(coll);
    }
}

// A pcontrol freed while its load waits for the main thread loads nothing and leaves nothing behind.
TEST_F(StartupHooks, APcontrolFreedBeforeItsLoadRunsLoadsNothing)
{
    kiv::test::TempFolder folder;
    std::ofstream(folder.path() + "/later.kivpat") << kiv::test::kTwoObjectBoxes;
    path_addnamed(PATHLIST_KIND_SEARCH, folder.path().c_str(), 0);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/later.kivpat").c_str(), &path, name), 0);
    // Made on its own, without a box or patcher around it, so that the test can free it directly.
    object* pcontrol = static_cast<object*>(object_new_typed(gensym("box"), gensym("pcontrol"), 0, nullptr));
    ASSERT_NE(pcontrol, nullptr);
    atom a;
    atom_setsym(&a, gensym("later"));
    object_method_typed(pcontrol, gensym("load"), 1, &a, nullptr);
    // Freed between queueing and running: the dequeues below are where a load still waiting would
    // run, and it would then be working with a freed object.
    object_free(pcontrol);
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_EQ(loader_findtoplevelwindow("later.kivpat", path), nullptr);
    path_removenamed(0, folder.path().c_str());
}

// The editor's readers with real keys and a real pointer over a patcher the program opened.
class StartupEditorInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::test::open_text_unlocked(folder.path() + "/input.kivpat", kiv::test::kTwoObjectBoxes, patcher, view);
        // A fatal assertion inside the helper returns only from the helper, so it has to be asked
        // for here before the set-up goes on.
        if (HasFatalFailure())
            return;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
    }
    void TearDown() override
    {
        // Keys pressed through the display stay down on the X server after a failed test, so they
        // are released first. The guards are needed because SetUp may have stopped before the
        // display or patcher existed, and the patcher goes while the layers still run.
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    tt::TestDisplay display;
};

TEST_F(StartupEditorInput, ShiftReaderFollowsTheKeyboard)
{
    EXPECT_FALSE(ctl::shift_held());
    tt::set_key(display.get(), XK_Shift_L, true);
    // The key event reaches the program through the X server some time later, so the reader is
    // polled instead of being asked once. A failed EXPECT here still lets the release below
    // happen.
    EXPECT_TRUE(tt::run_until([] { return ctl::shift_held(); }));
    tt::set_key(display.get(), XK_Shift_L, false);
    EXPECT_TRUE(tt::run_until([] { return !ctl::shift_held(); }));
}

TEST_F(StartupEditorInput, MouseReaderGivesThePointerInCanvasCoordinates)
{
    object* v = reinterpret_cast<object*>(view);
    // Two targets, so that a reader giving one fixed position cannot pass.
    for (const t_pt target : {t_pt{120, 90}, t_pt{300, 200}}) {
        t_atom_long sx = 0, sy = 0;
        // Goes from canvas to screen with the view's own conversion; the reader must find the way
        // back to the same canvas point.
        patcherview_canvas_to_screen(v, target.x, target.y, &sx, &sy);
        tt::move_pointer(display.get(), static_cast<int>(sx), static_cast<int>(sy));
        // Starts well outside the tolerance of both targets, so a reader that returns true without
        // writing the point is caught.
        t_pt got{-1, -1};
        EXPECT_TRUE(tt::run_until([&] {
            // One unit of difference is allowed on each axis, because the pointer is placed at
            // whole screen coordinates and the way there and back may round.
            return ctl::mouse_in_canvas(v, &got) && std::abs(got.x - target.x) <= 1 && std::abs(got.y - target.y) <= 1;
        })) << got.x << ", " << got.y;
    }
    t_pt none{};
    EXPECT_FALSE(ctl::mouse_in_canvas(nullptr, &none));
}

}  // namespace
