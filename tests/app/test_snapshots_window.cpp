// The snapshot list box in a view of the program, driven with the real pointer and keys against
// a recording snapshot object and owner; and the snapshots window opened from a patcher
// window's sidebar, following the selection and adding snapshots of the patcher.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "colors/jcolor_internal.h"
#include "drawer/drawer_controller.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jsvg.h"
#include "kiv/jwind_window.h"
#include "kiv/jtheme.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/registry.h"
#include "kiv/snapshotwindow.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "input_support.h"
#include "program_support.h"
#include "shell/startup.h"
#include "snapshotlist/snapshotlistview.h"
#include "snapshotwindow/snapshotwindow_internal.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace snapshots_window {
namespace {

namespace tt = kiv::toolkit::test;
namespace sl = kiv::controls::snapshotlist;
using kiv::objects::as_method;

symbol* sym(const char* s)
{
    return gensym(s);
}

// What the recording objects were sent, one line each: the selector, its atoms, and " in 2/772"
// when it came inside the snapshot context about the receiver.
std::vector<std::string> s_log;

std::string line_of(object* x, symbol* s, long ac, atom* av)
{
    std::string text = s->name;
    for (long i = 0; i < ac; ++i)
        text += " " + (atom_gettype(av + i) == atomtype_symbol ? std::string(atom_getsym(av + i)->name)
                                                               : std::to_string(atom_getlong(av + i)));
    const t_eventcontext* ec = eventcontext_get();
    if (ec && ec->data == x)
        text += " in " + std::to_string(ec->kind) + "/" + std::to_string(ec->variant);
    return text;
}

// A snapshot object of up to eight snapshots named "s0", "s1"...; odd ones are embedded.
struct Snapshots {
    object ob;
    t_atom_long count;
    t_atom_long current;
    char embedded[8];
};

void* snaps_count(Snapshots* x)
{
    return reinterpret_cast<void*>(x->count);
}

void* snaps_current(Snapshots* x)
{
    return reinterpret_cast<void*>(x->current);
}

void* snaps_name(Snapshots*, t_atom_long i)
{
    return sym(("s" + std::to_string(i)).c_str());
}

void* snaps_embed(Snapshots* x, t_atom_long i)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(i >= 0 && i < 8 ? x->embedded[i] : 0));
}

void* snaps_propose(Snapshots*, t_atom_long i)
{
    return sym(("after" + std::to_string(i)).c_str());
}

void* snaps_can(Snapshots*)
{
    return reinterpret_cast<void*>(1);
}

// The folder of every snapshot's file ("s.kivsnapshot" in it); none when empty.
std::string s_filefolder;

void* snaps_fileinfo(Snapshots*, t_atom_long, symbol** filename, short* path)
{
    char name[MAX_FILENAME_CHARS] = "";
    if (s_filefolder.empty() || path_frompathname((s_filefolder + "/s.kivsnapshot").c_str(), path, name) != 0)
        return reinterpret_cast<void*>(static_cast<t_atom_long>(-1));
    *filename = sym(name);
    return nullptr;
}

void* snaps_setcurrent(Snapshots* x, t_atom_long i)
{
    x->current = i;
    return nullptr;
}

void snaps_helpname(Snapshots*, char* name)
{
    std::snprintf(name, 64, "%s", "t193help");
}

// An added snapshot becomes the current one; the clients hear of every change.
void snaps_record(Snapshots* x, symbol* s, long ac, atom* av)
{
    s_log.push_back(line_of(&x->ob, s, ac, av));
    if (s == sym("setembedsnapshot") && ac == 2 && atom_getlong(av) >= 0 && atom_getlong(av) < 8)
        x->embedded[atom_getlong(av)] = static_cast<char>(atom_getlong(av + 1));
    if (s == sym("addsnapshot") && x->count < 8)
        x->current = x->count++;
    object_notify(x, sym("snapshotlistchanged"), nullptr);
}

void* snaps_new(symbol*, long, atom*);

// The class, made in "nobox" by the list tests and by name in a patcher's object box.
kivclass* snapshots_class(const char* name_space)
{
    const bool box = std::string(name_space) == "box";
    static kivclass* classes[2] = {};
    kivclass*& c = classes[box ? 1 : 0];
    if (c)
        return c;
    c = class_new(box ? "t193snapbox" : "t193snapshots", box ? as_method(&snaps_new) : nullptr, nullptr,
                  sizeof(Snapshots), nullptr, atomtype_gimme, 0);
    const std::pair<method, const char*> privates[] = {
        {as_method(&snaps_setcurrent), "setcurrentsnapshot"}, {as_method(&snaps_helpname), "helpname"},
        {as_method(&snaps_count), "getnumsnapshots"}, {as_method(&snaps_current), "getcurrentsnapshot"},
        {as_method(&snaps_name), "getsnapshotname"},  {as_method(&snaps_embed), "getembedsnapshot"},
        {as_method(&snaps_propose), "proposename"},   {as_method(&snaps_can), "cansnapshot"},
        {as_method(&snaps_fileinfo), "getfileinfo"},
    };
    for (const auto& [m, name] : privates)
        class_addmethod(c, m, name, atomtype_cant, 0);
    for (const char* name : {"setembedsnapshot", "movesnapshot", "setsnapshotname", "addsnapshot", "snapshot",
                             "deletesnapshot", "restore", "exportsnapshot"})
        class_addmethod(c, as_method(&snaps_record), name, atomtype_gimme, 0);
    class_register(sym(name_space), c);
    return c;
}

void* snaps_new(symbol*, long, atom*)
{
    return object_alloc(snapshots_class("box"));
}

// An owner window that records the commands and methods the list box sends it.
struct Owner {
    object ob;
};

void* owner_command(Owner* x, symbol* s, void*, void*, void*)
{
    s_log.push_back(std::string("owner ") + s->name);
    return nullptr;
}

void owner_method(Owner*, const char* name)
{
    s_log.push_back(std::string("owner ") + name);
}

void owner_doubleclicked(Owner* x)
{
    owner_method(x, "doubleclicked");
}

void owner_delete(Owner* x)
{
    owner_method(x, "deleteselectedsnapshot");
}

void owner_refresh(Owner*) {}

kivclass* owner_class()
{
    static kivclass* c = nullptr;
    if (c)
        return c;
    c = class_new("t193owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    for (const char* name : {"snapshotwindowsnapshot", "snapshotwindowaddsnapshot", "snapshotwindoweditsnapshot",
                             "snapshotwindowtoggleembedsnapshot"})
        class_addcommand(c, as_method(&owner_command), nullptr, nullptr, name);
    class_addmethod(c, as_method(&owner_doubleclicked), "doubleclicked", atomtype_cant, 0);
    class_addmethod(c, as_method(&owner_delete), "deleteselectedsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&owner_refresh), "refreshcommands", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    return c;
}

constexpr const char* kListPatcher = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 60.0, 60.0, 320.0, 260.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "snapshotlistview", "numinlets" : 0, "numoutlets" : 0,
                          "patching_rect" : [ 0.0, 0.0, 300.0, 200.0 ] } } ],
  "lines" : [ ] } })";

// The layers as "kiv --edit" starts them.
kiv::app::CommandLine editing()
{
    kiv::app::CommandLine cl;
    cl.edit = true;
    return cl;
}

// The program's icons on the search path and its interface colours, as the program finds them in
// its interfaces folder (this test program has none beside it); both are put back as they were
// when the fixture ends, for the suites that run after it in the same process.
class ProgramLook {
public:
    ProgramLook()
    {
        t_atom_long n = 0;
        symbol** ids = nullptr;
        jcolor_getnames(&n, &ids);
        for (t_atom_long i = 0; i < n; ++i)
            if (const t_jcolor* c = jcolor_lookup(ids[i]))
                before_.push_back(*c);
        sysmem_freeptr(ids);
        path_addnamed(PATHLIST_KIND_SEARCH, kFolder, 0);
        short folder = 0;
        char filename[MAX_FILENAME_CHARS] = "";
        if (path_frompathname((std::string(kFolder) + "/kivcolors.json").c_str(), &folder, filename) == 0)
            jcolor_interface_fromfile(filename, folder);
    }
    ~ProgramLook()
    {
        path_removenamed(PATHLIST_KIND_SEARCH, kFolder);
        t_hashtab* labels = kiv::styles::label_table();
        t_atom_long n = 0;
        symbol** ids = nullptr;
        jcolor_getnames(&n, &ids);
        for (t_atom_long i = 0; i < n; ++i) {
            const bool kept = std::any_of(before_.begin(), before_.end(), [&](const t_jcolor& c) { return c.id == ids[i]; });
            const t_jcolor* c = kept ? nullptr : jcolor_lookup(ids[i]);
            if (!c)
                continue;
            void* holder = nullptr;
            if (c->label && hashtab_lookup(labels, gensym(c->label), &holder) == 0 && holder == c)
                hashtab_chuckkey(labels, gensym(c->label));
            hashtab_delete(kiv::styles::id_table(), ids[i]);
        }
        sysmem_freeptr(ids);
        for (const t_jcolor& c : before_)
            jcolor_newnotify(c.id, &c.oncolor, &c.offcolor, c.flags, c.label, c.category, c.visibility);
    }
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;

private:
    static constexpr const char* kFolder = KIV_EXAMPLES_DIR "/../resources/interfaces";
    std::vector<t_jcolor> before_;
};

// Keeps a capture of the component for a look when KIV_TEST_CAPTURES names a folder.
void save_capture(juce::Component& c, const char* name)
{
    const char* folder = std::getenv("KIV_TEST_CAPTURES");
    if (!folder || !*folder)
        return;
    juce::File file(juce::String(folder) + "/" + name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(c.createComponentSnapshot(c.getLocalBounds()), out);
}

// A list box in a locked view of the program over a recording snapshot object and owner.
class SnapshotListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(editing()), 0);
        look.emplace();
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        s_log.clear();
        snaps = static_cast<Snapshots*>(object_alloc(snapshots_class("nobox")));
        owner = static_cast<object*>(object_alloc(owner_class()));
        const std::string file = folder.path() + "/list.kivpat";
        std::ofstream(file) << kListPatcher;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        box = reinterpret_cast<sl::t_snapshotlistview*>(jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)));
        ASSERT_NE(box, nullptr);
        ASSERT_FALSE(box->components->empty());
        list = box->components->front()->list.get();
        object_attr_setobj(box, sym("owner"), owner);
        show(3);
    }
    void TearDown() override
    {
        kiv::toolkit::set_workspace_launcher({});
        s_filefolder.clear();
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        object_free(snaps);
        object_free(owner);
        kiv::test::run_pending_messages();
        look.reset();
        kiv::app::stop_layers();
    }
    // Shows that many snapshots (again).
    void show(t_atom_long count)
    {
        snaps->count = count;
        object_attr_setobj(box, sym("refobject"), &snaps->ob);
    }
    // The screen point at x in the snapshot's row (the "New..." row after the last).
    juce::Point<int> rowPoint(int row, int x)
    {
        const auto r = list->getRowPosition(row + 1, true);
        return list->localPointToGlobal(juce::Point<int>(x, r.getCentreY()));
    }
    bool clickAt(juce::Point<int> at, unsigned int button = 1)
    {
        tt::run_until_no_double_click();
        return tt::settle_window(*list) && kiv::test::pointer_to(display.get(), at) &&
               kiv::test::click_here(display.get(), button);
    }
    bool key(KeySym k)
    {
        tt::set_key(display.get(), k, true);
        tt::set_key(display.get(), k, false);
        return kiv::test::handle_sent_events(display.get());
    }
    t_atom_long selected() { return object_attr_getlong(box, sym("selectedsnapshot")); }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    sl::t_snapshotlistview* box = nullptr;
    sl::SnapshotListBox* list = nullptr;
    Snapshots* snaps = nullptr;
    object* owner = nullptr;
    tt::TestDisplay display;
    std::optional<ProgramLook> look;
};

// The rows: one per snapshot and "New..." last; nothing at all without a snapshot object.
TEST_F(SnapshotListView, RowsAreTheSnapshotsThenNew)
{
    auto* model = static_cast<sl::SnapshotListBoxModel*>(list->getSectionModel());
    EXPECT_EQ(list->getNumRows(), 1 + 3 + 1);
    juce::Image marker, embed;
    juce::String text, name;
    model->getSectionItem(model, 3, marker, &embed, text, name);
    EXPECT_EQ(text, "New...");
    EXPECT_FALSE(marker.isValid());
    model->getSectionItem(model, 1, marker, &embed, text, name);
    EXPECT_EQ(name, "s1");
    EXPECT_TRUE(marker.isValid());
    EXPECT_TRUE(embed.isValid());

    show(0);
    EXPECT_EQ(list->getNumRows(), 2);
    object_attr_setobj(box, sym("refobject"), nullptr);
    EXPECT_EQ(list->getNumRows(), 1);
}

// Real clicks by column: the marker restores, the embed column toggles straight on the object
// (outside the undoable context) even for a row that is not selected, the name selects, and
// "New..." adds through the owner.
TEST_F(SnapshotListView, ClicksActByColumn)
{
    object_attr_setlong(box, sym("selectedsnapshot"), 0);
    struct Case {
        int row;
        int x;
        std::vector<std::string> log;
        t_atom_long selected;
    };
    const Case cases[] = {
        {2, 47, {"setembedsnapshot 2 1"}, 2},
        {0, 47, {"setembedsnapshot 0 1"}, 0},
        {1, 20, {"owner doubleclicked"}, 1},
        {2, 120, {}, 2},
        {3, 120, {"owner snapshotwindowaddsnapshot"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " at " + std::to_string(c.x));
        s_log.clear();
        ASSERT_TRUE(clickAt(rowPoint(c.row, c.x)));
        EXPECT_EQ(s_log, c.log);
        if (c.x > 41)
            EXPECT_EQ(selected(), c.selected);
    }
    EXPECT_EQ(box->lastselectedrow, 2) << "\"New...\" is never the last selected row";
    EXPECT_EQ(snaps->embedded[2], 1);
    EXPECT_EQ(snaps->embedded[0], 1);
}

// Keys: Down stops at the last snapshot and "New..." selected by key goes back to it; Return
// restores, Delete deletes; Return with nothing selected in an empty list adds.
TEST_F(SnapshotListView, KeysNeverLeaveNewSelected)
{
    ASSERT_TRUE(clickAt(rowPoint(1, 120)));
    ASSERT_TRUE(tt::focus_window(display.get(), *list));
    list->grabKeyboardFocus();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(key(XK_Down));
    EXPECT_EQ(selected(), 2);
    ASSERT_TRUE(key(XK_End));
    EXPECT_EQ(selected(), 2);
    s_log.clear();
    ASSERT_TRUE(key(XK_Return));
    ASSERT_TRUE(key(XK_Delete));
    EXPECT_EQ(s_log, (std::vector<std::string>{"owner doubleclicked", "owner deleteselectedsnapshot"}));

    show(0);
    EXPECT_EQ(selected(), -1);
    s_log.clear();
    ASSERT_TRUE(key(XK_Return));
    EXPECT_EQ(s_log, std::vector<std::string>{"owner snapshotwindowaddsnapshot"});
}

// Dragging a row moves it, undoably (inside the context): the first of three below the last to
// 2, the last above the first to 0; dropped just above itself, where no insertion line shows, it
// stays. The drag state ends with the release, and keys reach the list again after it.
TEST_F(SnapshotListView, DraggingARowMovesTheSnapshot)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *list));
    struct Case {
        int row;
        int toRow;
        int dy;  // from the middle of toRow
        t_atom_long insertion;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, 2, 10, 3, {"movesnapshot 0 2 in 2/772"}},
        {2, 0, -8, 0, {"movesnapshot 2 0 in 2/772"}},
        {1, 1, -8, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " to " + std::to_string(c.insertion));
        const auto from = rowPoint(c.row, 120);
        const auto to = rowPoint(c.toRow, 120) + juce::Point<int>(0, c.dy);
        tt::run_until_no_double_click();
        ASSERT_TRUE(tt::settle_window(*list));
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), from));
        ASSERT_TRUE(kiv::test::button_to(display.get(), 1, true));
        const int step = to.y > from.y ? 6 : -4;
        for (int dy = step; std::abs(dy) < std::abs(to.y - from.y); dy += step)
            ASSERT_TRUE(kiv::test::pointer_to(display.get(), from + juce::Point<int>(0, dy)));
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), to));
        EXPECT_EQ(box->draggedrow, c.row);
        EXPECT_EQ(box->insertionindex, c.insertion);
        s_log.clear();
        ASSERT_TRUE(kiv::test::button_to(display.get(), 1, false));
        EXPECT_EQ(s_log, c.log);
        EXPECT_EQ(box->draggedrow, -1);
        EXPECT_EQ(box->insertionindex, -1);
        s_log.clear();
        ASSERT_TRUE(key(XK_Return));
        EXPECT_EQ(s_log, std::vector<std::string>{"owner doubleclicked"}) << "Return after the drop";
    }
}

// A name edited in place is committed with "setsnapshotname" inside the context when Return
// ends the edit; Escape commits the name as it was.
TEST_F(SnapshotListView, RenamingInPlaceCommitsTheName)
{
    ASSERT_TRUE(clickAt(rowPoint(1, 120)));
    ASSERT_TRUE(tt::focus_window(display.get(), *list));
    struct Case {
        KeySym end;
        const char* expected;
    };
    for (const Case c : {Case{XK_Return, "setsnapshotname 1 s1x in 2/772"}, Case{XK_Escape, "setsnapshotname 1 s1 in 2/772"}}) {
        s_log.clear();
        object_attr_setlong(box, sym("rowtoedit"), 1);
        juce::TextEditor* editor = nullptr;
        ASSERT_TRUE(tt::run_until([&] {
            auto* label = dynamic_cast<sl::SnapshotLabel*>(list->getComponentForRowNumber(2));
            editor = label ? label->getCurrentTextEditor() : nullptr;
            return editor && editor->hasKeyboardFocus(true);
        }));
        EXPECT_GE(editor->getX(), 54);
        editor->moveCaretToEnd();
        ASSERT_TRUE(key(XK_x));
        ASSERT_TRUE(key(c.end));
        EXPECT_TRUE(tt::run_until([&] { return box->rowtoedit == -1 && !s_log.empty(); }));
        EXPECT_EQ(s_log, std::vector<std::string>{c.expected});
    }
}

// The popup's seven items, the embed item by the row's state; each choice runs its command, and
// "Show in Finder" without a file does nothing.
TEST_F(SnapshotListView, PopupItemsAndChoices)
{
    auto* model = static_cast<sl::SnapshotListBoxModel*>(list->getSectionModel());
    snaps->embedded[1] = 1;
    const std::vector<juce::String> items = model->popupItems(1);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[3], "Unembed Snapshot");
    EXPECT_EQ(items[6], "Show in Finder");
    EXPECT_EQ(model->popupItems(0)[3], "Embed Snapshot");
    object_attr_setlong(box, sym("selectedsnapshot"), 1);
    s_log.clear();
    for (int choice = 0; choice < 7; ++choice)
        model->popupChosen(1, choice);
    EXPECT_EQ(s_log, (std::vector<std::string>{"owner doubleclicked", "owner snapshotwindowsnapshot",
                                               "owner snapshotwindowaddsnapshot",
                                               "owner snapshotwindowtoggleembedsnapshot",
                                               "owner snapshotwindoweditsnapshot", "owner deleteselectedsnapshot"}));
}

// "Show in Finder" hands the folder of the snapshot's file to the file browser as one argument,
// whatever its name holds, and only while the folder is there.
TEST_F(SnapshotListView, ShowInFinderRevealsTheFolderAsOneArgument)
{
    std::vector<std::vector<std::string>> launched;
    kiv::toolkit::set_workspace_launcher([&](const std::vector<std::string>& words) { launched.push_back(words); });
    auto* model = static_cast<sl::SnapshotListBoxModel*>(list->getSectionModel());
    const std::string dir = folder.path() + "/$(touch hit) `touch hit` \"q\"";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    std::ofstream(dir + "/s.kivsnapshot") << "{}";
    s_filefolder = dir;
    model->popupChosen(1, 6);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(launched[0][0], "xdg-open");
    EXPECT_TRUE(std::filesystem::equivalent(launched[0][1], dir)) << launched[0][1];

    std::filesystem::remove_all(dir);
    model->popupChosen(1, 6);
    EXPECT_EQ(launched.size(), 1u) << "a folder that is gone is not revealed";
}

// The icons are the SVG files recoloured: the current marker in the post text colour; a file
// that cannot be found leaves its icon empty and the row without it.
TEST_F(SnapshotListView, IconsAreRecolouredOrMissing)
{
    const sl::SnapshotIcons icons = sl::SnapshotIcons::load();
    for (const auto& image : icons.images)
        EXPECT_TRUE(image.isValid());
    // Inside each drawing: the triangles fill their 10 by 10 square at 7, 3 black; in the 8 by 8
    // square at 8, 4 the filled circle is black left of its middle, the circle white inside.
    struct Case {
        int icon;
        int x, y;
        const char* colour;
    };
    const Case cases[] = {
        {sl::SnapshotIcons::current, 11, 8, "kivwindow_posttext"},
        {sl::SnapshotIcons::other, 11, 8, "toolbar_disabled_inactive"},
        {sl::SnapshotIcons::changed, 11, 8, "toolbar_enabled_modified"},
        {sl::SnapshotIcons::embeddedOdd, 10, 8, "kivwindow_posttext"},
        {sl::SnapshotIcons::fileEven, 12, 8, "refbar_stripe2"},
        {sl::SnapshotIcons::fileOdd, 12, 8, "inspector_background"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const juce::Colour seen = icons.images[static_cast<std::size_t>(c.icon)].getPixelAt(c.x, c.y);
        const juce::Colour want = sl::theme_colour(c.colour);
        EXPECT_NEAR(seen.getRed(), want.getRed(), 40);
        EXPECT_NEAR(seen.getGreen(), want.getGreen(), 40);
        EXPECT_NEAR(seen.getBlue(), want.getBlue(), 40);
    }

    path_removenamed(PATHLIST_KIND_SEARCH, KIV_EXAMPLES_DIR "/../resources/interfaces");
    for (const char* name : {"cp_triangle_fill.svg", "filledcircle.svg", "circle.svg"})
        jsvg_uncache_drawable(sym(name));
    const sl::SnapshotIcons none = sl::SnapshotIcons::load();
    for (const auto& image : none.images)
        EXPECT_FALSE(image.isValid());
}

// ---- the window in the program ----

// A patcher with a parameter (so that it can take snapshots), two plain boxes and a box whose
// object is a recording snapshot object.
std::string window_patcher()
{
    return R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 560.0, 400.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 2, "numoutlets" : 2,
                          "patching_rect" : [ 200.0, 200.0, 60.0, 22.0 ], "text" : "array",
                          "saved_object_attributes" : { "parameter_enable" : 1, "parameter_longname" : "Gain" } } },
              { "box" : { "id" : "obj-4", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 0,
                          "patching_rect" : [ 40.0, 260.0, 90.0, 22.0 ], "text" : "t193snapbox" } } ],
  "lines" : [ ] } })";
}

class SnapshotsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(editing()), 0);
        look.emplace();
        snapshots_class("box");
        s_log.clear();
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        kiv::test::open_text_unlocked(folder.path() + "/snaps.kivpat", window_patcher(), patcher, view);
        if (HasFatalFailure())
            return;
        for (object* b = jpatcher_get_firstobject(pobj()); b; b = jbox_get_nextobject(b))
            boxes.push_back(b);
        ASSERT_EQ(boxes.size(), 4u);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (object_classname(jbox_get_object(boxes[i])) == sym("t193snapbox")) {
                snapbox = boxes[i];
                boxes.erase(boxes.begin() + static_cast<long>(i));
                break;
            }
        ASSERT_NE(snapbox, nullptr);
        snaps = reinterpret_cast<Snapshots*>(jbox_get_object(snapbox));
        dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        kiv::test::run_pending_messages();
        look.reset();
        kiv::app::stop_layers();
    }
    object* pobj() { return reinterpret_cast<object*>(patcher); }
    void select(std::vector<object*> selection)
    {
        std::vector<atom> av(selection.size());
        for (std::size_t i = 0; i < selection.size(); ++i)
            atom_setobj(&av[i], selection[i]);
        object_attr_setvalueof(view, sym("selectedboxes"), static_cast<long>(av.size()), av.data());
    }
    // Opens the sidebar's Snapshots tab with the View menu's command; the window's list box, or
    // null.
    sl::t_snapshotlistview* openTab()
    {
        if (!object_commandenabled(view, sym("showsidebarsnapshots")))
            return nullptr;
        object_handlecommand(view, sym("showsidebarsnapshots"), nullptr, nullptr, nullptr);
        if (!dc->snapshotsview)
            return nullptr;
        windowPatcher = static_cast<object*>(object_attr_getobj(dc->snapshotsview, sym("patcher")));
        auto* b = windowPatcher ? reinterpret_cast<sl::t_snapshotlistview*>(jpatcher_get_firstobject(windowPatcher))
                                : nullptr;
        window = b ? b->owner : nullptr;
        return b;
    }
    std::string title() { return object_attr_getsym(windowPatcher, sym("title"))->name; }
    t_atom_long count() { return reinterpret_cast<t_atom_long>(object_method(pobj(), sym("getnumsnapshots"))); }
    t_atom_long current() { return reinterpret_cast<t_atom_long>(object_method(pobj(), sym("getcurrentsnapshot"))); }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    std::vector<object*> boxes;
    object* snapbox = nullptr;
    Snapshots* snaps = nullptr;
    t_drawercontroller* dc = nullptr;
    object* windowPatcher = nullptr;
    object* window = nullptr;
    tt::TestDisplay display;
    std::optional<ProgramLook> look;
};

// The View menu's Snapshots command opens the window in the sidebar on the patcher: "New..."
// alone; a real click on it adds a snapshot named by the patcher's proposal, and selects it. The
// command again closes the sidebar.
TEST_F(SnapshotsWindow, TheSnapshotsCommandOpensItAndNewAddsASnapshot)
{
    sl::t_snapshotlistview* b = openTab();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(b->refobject, pobj());
    EXPECT_EQ(title(), "patcher snapshots");
    ASSERT_FALSE(b->components->empty());
    sl::SnapshotListBox* list = b->components->front()->list.get();
    ASSERT_TRUE(tt::run_until([&] { return list->isShowing(); }));
    EXPECT_EQ(list->getNumRows(), 2) << "the header and \"New...\"";

    auto* proposed = static_cast<symbol*>(object_method(pobj(), sym("proposename"), reinterpret_cast<void*>(-1)));
    const auto r = list->getRowPosition(1, true);
    ASSERT_TRUE(tt::settle_window(*list));
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), list->localPointToGlobal(juce::Point<int>(120, r.getCentreY()))));
    ASSERT_TRUE(kiv::test::click_here(display.get()));
    ASSERT_TRUE(tt::run_until([&] { return count() == 1; }));
    auto* name = static_cast<symbol*>(object_method(pobj(), sym("getsnapshotname"), reinterpret_cast<void*>(0)));
    EXPECT_EQ(name, proposed);
    EXPECT_TRUE(tt::run_until([&] { return list->getNumRows() == 3 && object_attr_getlong(b, sym("selectedsnapshot")) == 0; }));
    kiv::test::run_pending_messages();
    save_capture(*list->getTopLevelComponent(), "snapshots_window.png");

    object_handlecommand(view, sym("showsidebarsnapshots"), nullptr, nullptr, nullptr);
    EXPECT_TRUE(tt::run_until([&] { return !list->isShowing(); }));
}

// The shown object follows the selection: one box that can take snapshots shows its object
// under its help name, two boxes show none, nothing the patcher. "snapshotwindowaddsnapshot"
// appends in the context and selects the new current snapshot; "snapshotwindowsnapshot" replaces
// the selected one and makes it current; an edit in progress survives a check that finds the
// same object.
TEST_F(SnapshotsWindow, SelectionCommandsAndEditsInProgress)
{
    sl::t_snapshotlistview* b = openTab();
    ASSERT_NE(b, nullptr);
    select({snapbox});
    EXPECT_EQ(b->refobject, &snaps->ob);
    EXPECT_EQ(title(), "t193help snapshots");
    // Not a patcher: the patcher-snapshots toggle leaves the toolbar; no autosave attribute.
    EXPECT_EQ(object_method(window, sym("toolbarcommandvisible"), sym("sidebarpatchersnapshots")), nullptr);
    object_method(window, sym("setautosavesnapshotstate"), reinterpret_cast<void*>(1));
    EXPECT_EQ(object_method(window, sym("getautosavesnapshotstate")), nullptr);
    select({snapbox, boxes[0]});
    EXPECT_EQ(b->refobject, nullptr);
    EXPECT_EQ(title(), "snapshots");
    EXPECT_FALSE(object_commandenabled(window, sym("snapshotwindowaddsnapshot")));
    EXPECT_EQ(object_handlecommand(window, sym("snapshotwindowrestore"), nullptr, nullptr, nullptr),
              reinterpret_cast<void*>(-1));
    select({});
    EXPECT_EQ(b->refobject, pobj());
    EXPECT_EQ(title(), "patcher snapshots");

    select({snapbox});
    ASSERT_TRUE(object_commandenabled(window, sym("snapshotwindowaddsnapshot")));
    for (t_atom_long n = 1; n <= 2; ++n) {
        object_handlecommand(window, sym("snapshotwindowaddsnapshot"), nullptr, nullptr, nullptr);
        EXPECT_EQ(snaps->count, n);
        EXPECT_EQ(object_attr_getlong(b, sym("selectedsnapshot")), n - 1);
    }
    EXPECT_EQ(s_log, (std::vector<std::string>{"addsnapshot 0 after-1 in 2/772", "addsnapshot 1 after0 in 2/772"}));
    object_attr_setlong(b, sym("selectedsnapshot"), 0);
    s_log.clear();
    object_handlecommand(window, sym("snapshotwindowsnapshot"), nullptr, nullptr, nullptr);
    EXPECT_EQ(s_log, std::vector<std::string>{"snapshot 0 in 2/772"});
    EXPECT_EQ(snaps->count, 2);
    EXPECT_EQ(snaps->current, 0);

    // The other commands on the selected snapshot: deleting in the context, the rest not.
    struct Case {
        const char* command;
        bool method;
        const char* sent;
    };
    const Case cases[] = {
        {"snapshotwindowrestore", false, "restore 0"},
        {"doubleclicked", true, "restore 0"},
        {"snapshotwindowtoggleembedsnapshot", false, "setembedsnapshot 0 1"},
        {"exportsnapshot", false, "exportsnapshot 0"},
        {"snapshotwindowdeletesnapshot", false, "deletesnapshot 0 in 2/772"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        s_log.clear();
        EXPECT_TRUE(c.method || object_commandenabled(window, sym(c.command)));
        if (c.method)
            object_method(window, sym(c.command));
        else
            object_handlecommand(window, sym(c.command), nullptr, nullptr, nullptr);
        EXPECT_EQ(s_log, std::vector<std::string>{c.sent});
    }

    object_handlecommand(window, sym("snapshotwindoweditsnapshot"), nullptr, nullptr, nullptr);
    select({snapbox});
    EXPECT_EQ(b->rowtoedit, 0) << "the same object: the edit goes on";
    select({});
    EXPECT_EQ(b->refobject, pobj());
}

// A shown object freed while the window is put away (another tab in the sidebar, so no
// selection check runs) is forgotten by the list too: shown again, the list has no rows.
TEST_F(SnapshotsWindow, AnObjectFreedWhilePutAwayIsForgotten)
{
    sl::t_snapshotlistview* b = openTab();
    ASSERT_NE(b, nullptr);
    select({snapbox});
    ASSERT_EQ(b->refobject, &snaps->ob);
    object_handlecommand(view, sym("showsidebarsnapshots"), nullptr, nullptr, nullptr);
    sl::SnapshotListBox* list = b->components->front()->list.get();
    ASSERT_TRUE(tt::run_until([&] { return !list->isShowing(); }));
    select({});
    ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(snapbox)), 0);
    snapbox = nullptr;
    snaps = nullptr;
    EXPECT_EQ(b->refobject, nullptr);
    EXPECT_EQ(title(), "snapshots");
    ASSERT_EQ(openTab(), b);
    ASSERT_TRUE(tt::run_until([&] { return list->isShowing(); }));
    list->updateContent();
    EXPECT_EQ(list->getNumRows(), 1) << "the header alone";
}

// Made without a holder, the window is one of its own on the object it was given: titled by it,
// deaf to the patcher window's selection, and its list follows the object's changes with
// "New..." last.
TEST_F(SnapshotsWindow, AWindowOfItsOwnKeepsItsObjectAndFollowsItsChanges)
{
    auto* own = reinterpret_cast<kiv::editor::snapshots::t_snapshotwindow*>(snapshotwindow_new(&snaps->ob, nullptr));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->view, nullptr);
    windowPatcher = own->patcher;
    EXPECT_EQ(title(), "t193help snapshots");
    auto* b = reinterpret_cast<sl::t_snapshotlistview*>(own->list);
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->components->empty());
    sl::SnapshotListBox* list = b->components->front()->list.get();
    select({boxes[0]});
    EXPECT_EQ(b->refobject, &snaps->ob);
    for (t_atom_long n = 1; n <= 2; ++n) {
        object_handlecommand(&own->ob, sym("snapshotwindowaddsnapshot"), nullptr, nullptr, nullptr);
        EXPECT_EQ(list->getNumRows(), 1 + n + 1) << "the header, the snapshots and \"New...\"";
        EXPECT_EQ(object_attr_getlong(b, sym("selectedsnapshot")), n - 1);
    }
    object_free(&own->ob);
}

}  // namespace
}  // namespace snapshots_window
