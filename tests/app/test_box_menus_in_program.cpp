// Box menus and drops in a patcher opened by the program: a click in a box's circle button opens
// the circle menu, a box deleted while the menu is open gets no message, and the quick
// reference is one undoable step and a prototype drop asks the patcher's controller.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "menus/circle_menu.h"
#include "menus/jmenu.h"
#include "overlays/overlays.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox_menus.h"
#include "kiv/jboxhelp.h"
#include "kiv/jdrag.h"
#include "kiv/jediting.h"
#include "kiv/jelementtexts.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "class_methods.h"
#include "input_support.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace box_menus_in_program {

namespace {

namespace tt = kiv::toolkit::test;

constexpr const char* kOneBox = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } } ],
  "lines" : [ ] } })";

long box_count(object* patcher)
{
    long n = 0;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

long cord_count(object* patcher)
{
    long n = 0;
    for (object* l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
        ++n;
    return n;
}

class BoxMenusInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        tt::park_pointer();
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // The program's menu definitions, which it finds beside itself.
        const std::string definitions =
            std::filesystem::canonical(KIV_EXAMPLES_DIR "/../resources/interfaces/kivinterface.json").string();
        short interfaces = 0;
        char name[MAX_PATH_CHARS] = {};
        ASSERT_EQ(path_frompathname(definitions.c_str(), &interfaces, name), 0);
        ASSERT_EQ(jmenu_interface_fromfile(name, interfaces), 0);
        watchdog.emplace();
        const std::string file = folder.path() + "/menus.kivpat";
        std::ofstream(file) << kOneBox;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        c = view->component;
        object_attr_setlong(view, gensym("locked"), 0);
        ASSERT_TRUE(tt::run_until([&] { return c->isShowing(); }));
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        ASSERT_TRUE(tt::focus_window(display.get(), *c));
        box = jpatcher_get_firstobject(p());
        ASSERT_NE(box, nullptr);
        controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p()));
        ASSERT_NE(controller, nullptr);
        settle();
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        tt::park_pointer();
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    object* p() { return reinterpret_cast<object*>(patcher); }
    object* v() { return reinterpret_cast<object*>(view); }

    // Runs the kernel's queues, then the loop until what was posted meanwhile and the window's
    // events so far have been handled.
    void settle()
    {
        sched_dequeue();
        sysqelem_dequeue();
        kiv::test::run_pending_messages();
        ASSERT_TRUE(tt::settle_window(*c));
    }
    // The pointer to the canvas point, handled there.
    void pointerTo(int x, int y) { ASSERT_TRUE(kiv::test::pointer_to(display.get(), c->canvasToScreen(x, y))); }
    // A right press at the canvas point; the press opens a menu, which the test's handler ends.
    void rightPressAt(int x, int y)
    {
        pointerTo(x, y);
        tt::set_button(display.get(), 3, true);
    }
    // After the menu closed: the right button released, handled.
    void rightReleased()
    {
        tt::set_button(display.get(), 3, false);
        EXPECT_TRUE(tt::run_until_button(false));
    }
    // A plain click in the box's circle button: a strip along its left edge, mid-height.
    void clickCircleButton()
    {
        pointerTo(43, 161);
        EXPECT_TRUE(kiv::test::click_here(display.get()));
    }
    bool menuEntryIs(void* expected)
    {
        void* entry = nullptr;
        const bool has = object_obex_lookup(v(), gensym("menu"), &entry) == 0;
        return expected ? has && entry == expected : !has;
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    object* box = nullptr;
    t_jpatchercontroller* controller = nullptr;
    tt::TestDisplay display;
    // Made once the layers run: its timer needs their message loop.
    std::optional<tt::ModalWatchdog> watchdog;
};

// The click opens the circle menu next to the box, with the box as the view's menu target;
// Escape closes it without a message and puts the view back.
TEST_F(BoxMenusInProgram, CircleButtonClickOpensTheCircleMenu)
{
    bool opened = false;
    bool targetWasTheBox = false;
    juce::Rectangle<int> menuBounds;
    tt::when_modal([&](juce::Component& menu) {
        opened = true;
        targetWasTheBox = menuEntryIs(box);
        menuBounds = menu.getScreenBounds();
        tt::press_keys({XK_Escape});
    });
    clickCircleButton();
    ASSERT_TRUE(tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE(targetWasTheBox);
    const juce::Point<int> edge = c->canvasToScreen(40, 161);
    EXPECT_LT(std::abs(menuBounds.getX() - edge.x), 40) << menuBounds.toString();
    EXPECT_TRUE(menuEntryIs(nullptr));
    EXPECT_EQ(box_count(p()), 1);
}

// The patcher component's entry (the inspector button's) opens the same menu. Keys reach only a
// menu that a click opened here, so the test ends this one itself.
TEST_F(BoxMenusInProgram, CircleMenuOpensFromThePatcherComponent)
{
    ASSERT_NE(jmenu_lookup(gensym("modifymenu")), nullptr);
    bool opened = false;
    tt::when_modal([&](juce::Component&) {
        opened = true;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    });
    // A full five seconds from here: on a loaded machine the set-up may have used most of them.
    watchdog.emplace();
    kiv::patcherview::show_circle_menu_for(*c, c->boxComponentFromBox(box));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(menuEntryIs(nullptr));
}

// In an unlocked view the inspector button appears beside the box while the pointer rests on
// the box's button zone, and goes when the pointer moves on over the box or onto the canvas; a
// press on it opens the box's circle menu.
TEST_F(BoxMenusInProgram, InspectorButtonFollowsThePointerAndOpensTheCircleMenu)
{
    kiv::patcherview::BoxComponent* bc = c->boxComponentFromBox(box);
    ASSERT_NE(bc, nullptr);
    auto buttonOf = [&]() -> kiv::patcherview::InspectorButtonComponent* {
        return dynamic_cast<kiv::patcherview::InspectorButtonComponent*>(c->getInspectorButton());
    };
    const juce::Point<int> zone = c->canvasToScreen(43, 161);
    const struct {
        const char* where;
        juce::Point<int> at;
        bool shown;
    } steps[] = {{"button zone", zone, true},
                 {"middle of the box", c->canvasToScreen(80, 161), false},
                 {"button zone again", zone, true},
                 {"empty canvas", c->canvasToScreen(300, 300), false},
                 {"button zone once more", zone, true}};
    for (const auto& k : steps) {
        SCOPED_TRACE(k.where);
        tt::warp_pointer(display.get(), k.at.x, k.at.y);
        EXPECT_TRUE(tt::run_until([&] { return (buttonOf() && buttonOf()->getBox() == bc) == k.shown; },
                                  std::chrono::seconds(10)));
        EXPECT_EQ(bc->hasInspectorButton, k.shown);
    }
    ASSERT_NE(buttonOf(), nullptr);
    EXPECT_TRUE(buttonOf()->getScreenBounds().contains(zone));

    bool opened = false, pressedTheButton = false, targetWasTheBox = false;
    tt::when_modal([&](juce::Component&) {
        opened = true;
        pressedTheButton = buttonOf() && buttonOf()->pressed;
        targetWasTheBox = menuEntryIs(box);
        tt::press_keys({XK_Escape});
    });
    watchdog.emplace();
    tt::set_button(display.get(), 1, true);
    ASSERT_TRUE(tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; },
                              std::chrono::seconds(10)));
    tt::set_button(display.get(), 1, false);
    EXPECT_TRUE(pressedTheButton);
    EXPECT_TRUE(targetWasTheBox);
    EXPECT_TRUE(tt::run_until([&] { return menuEntryIs(nullptr); }));
}

// The box goes while its menu is open (a script or another window deletes it): choosing an
// item afterwards sends nothing about it.
TEST_F(BoxMenusInProgram, BoxDeletedWhileItsMenuIsOpenGetsNoMessage)
{
    bool opened = false;
    tt::when_modal([&](juce::Component&) {
        opened = true;
        jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(box));
        box = nullptr;
        tt::press_keys({XK_Down, XK_Return});
    });
    clickCircleButton();
    ASSERT_TRUE(tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE(tt::run_until([&] { return menuEntryIs(nullptr); }));
    settle();  // a message about the box, which must not come, would have come by now
    EXPECT_EQ(box_count(p()), 0);
}

std::vector<t_atom_long>& context_choices()
{
    static std::vector<t_atom_long> chosen;
    return chosen;
}

// One item, "Open"; a second call hears the chosen number.
t_atom_long one_context_item(object*, t_atom_long* count, symbol** names, long)
{
    if (*count == 0) {
        names[0] = gensym("Open");
        return 1;
    }
    context_choices().push_back(*count);
    return 0;
}

// The context menu's box goes while the menu is open: the chosen item reaches nobody. With the
// box in place the same keys reach it.
TEST_F(BoxMenusInProgram, ContextMenuChoiceReachesOnlyABoxThatStillExists)
{
    watchdog.emplace();
    object* o = jbox_get_object(box);
    kiv::test::ClassMethods methods;
    methods.replace(object_class(o), "locked_contextmenu", &one_context_item, atomtype_cant);
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deleted" : "kept");
        context_choices().clear();
        bool opened = false;
        object* shown = box;
        tt::when_modal([&](juce::Component&) {
            opened = true;
            if (deleting)
                jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(shown));
            tt::press_keys({XK_Down, XK_Return});
        });
        EXPECT_EQ(jbox_boxcontextmenu(reinterpret_cast<t_jbox*>(shown), v()), 1);
        EXPECT_TRUE(opened);
        EXPECT_EQ(context_choices(), deleting ? std::vector<t_atom_long>{} : std::vector<t_atom_long>{1});
    }
    EXPECT_EQ(box_count(p()), 0);
    box = nullptr;
}

// Quick reference: each message makes its box above the inlet, connected to it, as one undoable
// step that undo takes back whole.
TEST_F(BoxMenusInProgram, QuickReferenceIsOneUndoableInsertion)
{
    const struct {
        const char* message;
        const char* kivclass;
    } cases[] = {{"bang", "button"}, {"int", "number"}, {"float", "flonum"}};
    view->gridsnap = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        jbox_quickref_makeobject(reinterpret_cast<t_jbox*>(box), v(), 0, gensym(k.message));
        sched_dequeue();
        ASSERT_EQ(box_count(p()), 2);
        object* made = nullptr;
        for (object* b = jpatcher_get_firstobject(p()); b; b = jbox_get_nextobject(b))
            if (b != box)
                made = b;
        ASSERT_NE(made, nullptr);
        // The program has no button, number or flonum class yet: the box may be a placeholder.
        const std::string made_class = jbox_get_kivclass(made)->name;
        EXPECT_TRUE(made_class == k.kivclass || made_class == "juibogus") << made_class;
        t_rect r{};
        jbox_get_rect_for_sym(made, gensym("patching_rect"), &r);
        EXPECT_DOUBLE_EQ(r.y, 120);
        EXPECT_EQ(cord_count(p()), 1);
        ASSERT_NE(jpatchercontroller_topundoname(controller), nullptr);
        const char* insert = "insertobject";
        localize_lookupstring(gensym("transactions"), gensym("insertobject"), &insert);
        EXPECT_STREQ(jpatchercontroller_topundoname(controller), insert);
        jpatchercontroller_undo_or_redo(controller, 1);
        sched_dequeue();
        EXPECT_EQ(box_count(p()), 1);
        EXPECT_EQ(cord_count(p()), 0);
    }
}

// A prototype offers itself to boxes whose object's class has a prototype of that name.
std::vector<std::string>& prototype_queries()
{
    static std::vector<std::string> asked;
    return asked;
}

t_kiv_err warm_prototype(symbol* classname, symbol* name, t_dictionary** d)
{
    prototype_queries().push_back(std::string(classname->name) + " " + name->name);
    if (name != gensym("warm"))
        return -1;
    *d = dictionary_new();
    return 0;
}

struct tprotofile {
    object ob;
    symbol* dragrole;
    symbol* name;
};

void* tprotofile_getname(tprotofile* x, symbol** name)
{
    *name = x->name;
    return nullptr;
}

TEST_F(BoxMenusInProgram, PrototypeIsOfferedOnlyWhenTheClassHasIt)
{
    static kivclass* file_class = [] {
        kivclass* k = class_new("tprotofile", nullptr, nullptr, sizeof(tprotofile), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&tprotofile_getname), "getname", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(tprotofile, dragrole)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    t_prototype_source source{};
    source.getdictionary = &warm_prototype;
    const t_prototype_source previous = jpatchercontroller_setprototypesource(&source);
    const struct {
        const char* file;
        t_atom_long accepted;
    } cases[] = {{"warm", 1}, {"cold", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        prototype_queries().clear();
        auto* item = static_cast<tprotofile*>(object_alloc(file_class));
        item->dragrole = gensym("prototype");
        item->name = gensym(k.file);
        t_jdrag* drag = jdrag_new();
        jdrag_addsource(drag, &item->ob, nullptr);
        EXPECT_EQ(jbox_acceptsdrag(reinterpret_cast<t_jbox*>(box), drag, v()), k.accepted);
        EXPECT_EQ(jdrag_actioncount(drag), k.accepted);
        EXPECT_EQ(prototype_queries(), std::vector<std::string>{std::string("trigger ") + k.file});
        jdrag_new();
        object_free(item);
    }
    jpatchercontroller_setprototypesource(&previous);
}

}  // namespace

namespace {

constexpr const char* kEveryKind = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [
    { "box" : { "id" : "obj-1", "kivclass" : "newobj", "patching_rect" : [ 20.0, 20.0, 80.0, 22.0 ], "text" : "trigger b b" } },
    { "box" : { "id" : "obj-2", "kivclass" : "newobj", "patching_rect" : [ 20.0, 100.0, 80.0, 22.0 ], "text" : "p" } },
    { "box" : { "id" : "obj-3", "kivclass" : "newobj", "patching_rect" : [ 20.0, 140.0, 80.0, 22.0 ], "text" : "zzmissing 3 4" } } ],
  "lines" : [ ] } })";

// Every kind of box describes itself: an object by its class, a subpatcher without a name by the
// prefix alone, a placeholder by the missing class's name.
TEST_F(BoxMenusInProgram, EveryKindOfBoxHasADescription)
{
    const std::string file = folder.path() + "/kinds.kivpat";
    std::ofstream(file) << kEveryKind;
    t_jpatcher* kinds = nullptr;
    t_patcherview* kindsView = nullptr;
    kiv::test::open_in_view(file, kinds, kindsView);
    ASSERT_NE(kinds, nullptr);
    std::map<std::string, std::string> described;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(kinds)); b; b = jbox_get_nextobject(b)) {
        symbol* d = jbox_getdescription(reinterpret_cast<t_jbox*>(b));
        described[jbox_get_id(b)->name] = d->name;
        EXPECT_EQ(object_attr_getsym(b, gensym("description")), d);
    }
    object_free(kinds);
    EXPECT_EQ(described, (std::map<std::string, std::string>{
                             {"obj-1", "trigger"}, {"obj-2", "patcher - "}, {"obj-3", "zzmissing"}}));
}

}  // namespace


namespace {

std::vector<std::string>& reference_pages()
{
    static std::vector<std::string> opened;
    return opened;
}

// "Open Reference" in a box's circle menu, chosen with the keys: a box of a known class opens its
// class's reference page; a placeholder has none and says so in the console, once under the
// missing class's name.
TEST_F(BoxMenusInProgram, OpenReferenceFromTheCircleMenu)
{
    auto* placeholder = static_cast<object*>(
        newobject_sprintf(p(), "@kivclass newobj @text \"zzmissing 3\" @patching_rect 240.0 150.0 80.0 22.0"));
    ASSERT_NE(placeholder, nullptr);
    ASSERT_EQ(object_classname(jbox_get_object(placeholder)), gensym("jbogus"));
    settle();
    auto& n = kiv::patcherview::neighbours();
    const auto savedOpen = n.open_reference_page;
    n.open_reference_page = [](symbol* cls) { reference_pages().push_back(cls->name); };
    const struct {
        const char* name;
        int x;
        std::vector<std::string> pages;
        const char* console;
    } cases[] = {{"placeholder", 243, {}, "zzmissing: no reference for zzmissing\n"},
                 {"object", 43, {"trigger"}, ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        reference_pages().clear();
        bool opened = false;
        tt::when_modal([&](juce::Component& menu) {
            const auto seen = std::chrono::steady_clock::now();
            opened = true;
            // A click on the item itself: keys would start from whichever item a resting pointer
            // had highlighted on its own.
            juce::Component* reference = nullptr;
            for (juce::Component* item : menu.getChildren())
                if (auto* h = item->getAccessibilityHandler(); h && h->getTitle() == "Open Reference")
                    reference = item;
            if (reference == nullptr) {
                juce::PopupMenu::dismissAllActiveMenus();
                return;
            }
            EXPECT_TRUE(kiv::test::pointer_to(display.get(), reference->getScreenBounds().getCentre()));
            kiv::test::run_until_menu_takes_releases(seen);
            EXPECT_TRUE(kiv::test::button_to(display.get(), 1, true));
            tt::set_button(display.get(), 1, false);
        });
        watchdog.emplace();
        testing::internal::CaptureStdout();
        pointerTo(k.x, 161);
        // Released at once: the menu opens on the press, and the choice is the click above.
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
        const bool closed =
            tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; });
        settle();
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(closed);
        EXPECT_EQ(reference_pages(), k.pages);
        EXPECT_EQ(console, k.console);
    }
    n.open_reference_page = savedOpen;
}

// The parameter layer's part of a box's context menu, as a host would give it.
std::vector<long>& parameter_actions()
{
    static std::vector<long> actions;
    return actions;
}

long undo_and_separator(object*, long, symbol** names, symbol**, char* ticked)
{
    names[0] = gensym("Undo Value");
    names[1] = gensym("---");
    ticked[0] = 1;
    return 2;
}

void record_parameter_action(object*, long index)
{
    parameter_actions().push_back(index);
}

t_kiv_err no_host_colour(object*, symbol*, t_jrgba*)
{
    return -1;
}

t_kiv_err blue_host_colour(object*, symbol*, t_jrgba* out)
{
    *out = t_jrgba{0, 0, 1, 1};
    return 0;
}

// "Open" and "Clear"; a second call hears the chosen number.
t_atom_long open_and_clear(object*, t_atom_long* count, symbol** names, long)
{
    if (*count == 0) {
        names[0] = gensym("Open");
        names[1] = gensym("Clear");
        return 2;
    }
    context_choices().push_back(*count);
    return 0;
}

// A right click on a parameter box in a locked view: the parameter items come first and the
// object's follow, numbered on from them (the object hears the overall number); the menu takes
// the host's colours, or the defaults when the host has none. As the program starts, without a
// host device, the menu has the object's items alone, in the host colour table's colours.
TEST_F(BoxMenusInProgram, ParameterBoxContextMenuNumbersItemsOnAndFallsBackToDefaultColours)
{
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/paramprobe.qvo", folder.path() + "/paramprobe.qvo",
                          std::filesystem::copy_options::recursive);
    auto* probe = static_cast<object*>(
        newobject_sprintf(p(), "@kivclass newobj @text paramprobe @patching_rect 240.0 150.0 80.0 22.0"));
    ASSERT_NE(probe, nullptr);
    object* o = jbox_get_object(probe);
    ASSERT_EQ(object_classname(o), gensym("paramprobe"));
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    ASSERT_EQ(object_attr_getlong(probe, gensym("parameter_enable")), 1);
    kiv::test::ClassMethods methods;
    methods.replace(object_class(o), "locked_contextmenu", &open_and_clear, atomtype_cant);
    object_attr_setlong(v(), gensym("locked"), 1);
    ASSERT_TRUE(tt::run_until([&] { return c->getLocked(); }));
    settle();

    const auto rgb = [](const juce::Colour& k) {
        return std::vector<int>{k.getRed(), k.getGreen(), k.getBlue()};
    };
    const std::vector<int> blue{0, 0, 255};
    const struct {
        const char* name;
        bool programs;  // the services the program installs at start-up, else a host's
        t_kiv_err (*colour)(object*, symbol*, t_jrgba*);
        std::vector<KeySym> keys;
        std::vector<int> text, highlight;
        std::vector<t_atom_long> objectChoices;
        std::vector<long> actions;
    } cases[] = {
        // No host device: no parameter items; the host colour table's defaults.
        {"as the program starts, first object item", true, nullptr, {XK_Down, XK_Return}, {0, 0, 0},
         {199, 237, 255}, {1}, {}},
        {"no host colours, last object item", false, &no_host_colour, {XK_Down, XK_Down, XK_Down, XK_Return},
         rgb(juce::Colour::fromFloatRGBA(0, 0.019608f, 0.078431f, 1)),
         rgb(juce::Colour::fromFloatRGBA(0.976471f, 0.823529f, 0.054902f, 1)), {4}, {}},
        {"host colours, parameter item", false, &blue_host_colour, {XK_Down, XK_Return}, blue, blue, {}, {0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const t_jbox_parameter_menu services{&undo_and_separator, &record_parameter_action, k.colour};
        const t_jbox_parameter_menu previous = jbox_set_parameter_menu(k.programs ? nullptr : &services);
        if (k.programs)
            jbox_set_parameter_menu(&previous);
        context_choices().clear();
        parameter_actions().clear();
        bool opened = false;
        std::vector<int> text, highlight;
        tt::when_modal([&](juce::Component& menu) {
            opened = true;
            text = rgb(menu.findColour(juce::PopupMenu::textColourId));
            highlight = rgb(menu.findColour(juce::PopupMenu::highlightedBackgroundColourId));
            tt::set_button(display.get(), 3, false);
            tt::press_keys(k.keys);
        });
        watchdog.emplace();
        rightPressAt(280, 161);
        const bool closed =
            tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; });
        rightReleased();
        settle();
        jbox_set_parameter_menu(&previous);
        ASSERT_TRUE(closed);
        EXPECT_EQ(text, k.text);
        EXPECT_EQ(highlight, k.highlight);
        EXPECT_EQ(context_choices(), k.objectChoices);
        EXPECT_EQ(parameter_actions(), k.actions);
    }
}

}  // namespace

namespace {

// A right click on an abstraction's box in a locked view offers to open the abstraction's own
// file; choosing it opens that file in a window.
TEST_F(BoxMenusInProgram, AbstractionContextMenuOpensTheOriginal)
{
    std::ofstream(folder.path() + "/absx.kivpat") << R"({ "patcher" : { "fileversion" : 1,
      "rect" : [ 300.0, 300.0, 200.0, 150.0 ], "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj",
      "text" : "t b", "patching_rect" : [ 10.0, 10.0, 40.0, 22.0 ] } } ], "lines" : [ ] } })";
    auto* abs = static_cast<object*>(newobject_sprintf(p(), "@kivclass newobj @text absx @patching_rect 240.0 150.0 80.0 22.0"));
    ASSERT_NE(abs, nullptr);
    ASSERT_EQ(object_classname(jbox_get_object(abs)), gensym("jpatcher"));
    object_attr_setlong(v(), gensym("locked"), 1);
    ASSERT_TRUE(tt::run_until([&] { return c->getLocked(); }));
    settle();
    auto windowsNamed = [](const char* part) {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i)->getName().contains(part))
                ++n;
        return n;
    };
    ASSERT_EQ(windowsNamed("absx"), 0);
    bool opened = false;
    tt::when_modal([&](juce::Component&) {
        opened = true;
        tt::set_button(display.get(), 3, false);
        tt::press_keys({XK_Down, XK_Return});
    });
    watchdog.emplace();
    rightPressAt(280, 161);
    const bool closed =
        tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; });
    rightReleased();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(tt::run_until([&] { return windowsNamed("absx") == 1; }));
    // The opened patcher is the test's to free.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component* w = desktop.getComponent(i);
        if (!w->getName().contains("absx"))
            continue;
        std::vector<juce::Component*> todo{w};
        while (!todo.empty()) {
            juce::Component* at = todo.back();
            todo.pop_back();
            if (auto* pc = dynamic_cast<kiv::patcherview::PatcherComponent*>(at)) {
                object_free(pc->getPatcher());
                EXPECT_TRUE(tt::run_until([&] { return windowsNamed("absx") == 0; }));
                return;
            }
            for (juce::Component* child : at->getChildren())
                todo.push_back(child);
        }
    }
    ADD_FAILURE() << "no patcher view in the window";
}

}  // namespace

namespace {

// A right click on the empty canvas of an embedded patcher box in a locked view offers the box's
// patcher items; the first makes an untitled patcher holding copies of the embedded boxes.
TEST_F(BoxMenusInProgram, EmbeddedPatcherContextMenuCopiesItsContents)
{
    auto* bp = static_cast<object*>(
        newobject_sprintf(p(), "@kivclass bpatcher @embed 1 @patching_rect 240.0 150.0 120.0 80.0"));
    ASSERT_NE(bp, nullptr);
    ASSERT_EQ(object_classname(bp), gensym("bpatcher"));
    object* inner = reinterpret_cast<t_jbox*>(bp)->b_firstin;
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(newobject_sprintf(inner, "@kivclass newobj @text \"t b\" @patching_rect 10.0 10.0 40.0 22.0"), nullptr);
    object_attr_setlong(v(), gensym("locked"), 1);
    ASSERT_TRUE(tt::run_until([&] { return c->getLocked(); }));
    settle();
    auto untitled = [] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i)->getName().contains("Untitled"))
                return desktop.getComponent(i);
        return static_cast<juce::Component*>(nullptr);
    };
    ASSERT_EQ(untitled(), nullptr);
    bool opened = false;
    tt::when_modal([&](juce::Component&) {
        opened = true;
        tt::set_button(display.get(), 3, false);
        tt::press_keys({XK_Down, XK_Return});
    });
    watchdog.emplace();
    rightPressAt(300, 190);
    const bool closed =
        tt::run_until([&] { return opened && juce::Component::getCurrentlyModalComponent() == nullptr; });
    rightReleased();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(tt::run_until([&] { return untitled() != nullptr; }));
    std::vector<juce::Component*> todo{untitled()};
    while (!todo.empty()) {
        juce::Component* at = todo.back();
        todo.pop_back();
        if (auto* pc = dynamic_cast<kiv::patcherview::PatcherComponent*>(at)) {
            t_jpatcher* fresh = pc->getPatcher();
            long n = 0;
            for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(fresh)); b; b = jbox_get_nextobject(b))
                ++n;
            EXPECT_EQ(n, 1);
            object_free(fresh);
            return;
        }
        for (juce::Component* child : at->getChildren())
            todo.push_back(child);
    }
    ADD_FAILURE() << "no patcher view in the window";
}

}  // namespace

namespace {

int& locked_menus_built()
{
    static int n = 0;
    return n;
}

// One item, "Open"; counts the menus built.
t_atom_long counted_context_item(object*, t_atom_long* count, symbol** names, long)
{
    if (*count == 0) {
        ++locked_menus_built();
        names[0] = gensym("Open");
        return 1;
    }
    return 0;
}

// Right clicks in a locked view over an embedded patcher box that holds a box and a second
// embedded patcher box: the inner box's own menu opens alone; the empty canvas opens the nearest
// holding box's menu (seen by where the menu opens: below that box), again on a second click, and
// also when the box goes while its menu is open.
TEST_F(BoxMenusInProgram, EmbeddedPatcherCanvasRightClickAsksTheNearestBox)
{
    auto* bp = static_cast<object*>(
        newobject_sprintf(p(), "@kivclass bpatcher @embed 1 @patching_rect 240.0 150.0 120.0 120.0"));
    ASSERT_NE(bp, nullptr);
    object* inner = reinterpret_cast<t_jbox*>(bp)->b_firstin;
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(newobject_sprintf(inner, "@kivclass bpatcher @embed 1 @patching_rect 70.0 40.0 45.0 35.0"), nullptr);
    auto* tb = static_cast<object*>(
        newobject_sprintf(inner, "@kivclass newobj @text \"t b\" @patching_rect 10.0 10.0 40.0 22.0"));
    ASSERT_NE(tb, nullptr);
    kiv::test::ClassMethods methods;
    methods.replace(object_class(jbox_get_object(tb)), "locked_contextmenu", &counted_context_item, atomtype_cant);
    object_attr_setlong(v(), gensym("locked"), 1);
    ASSERT_TRUE(tt::run_until([&] { return c->getLocked(); }));
    settle();
    const struct {
        const char* name;
        int x, y;  // canvas point clicked
        bool deleting;
        int innerBoxMenus;
        int menuBelow;  // canvas bottom of the box whose menu opens (with its margin); 0: not checked
    } cases[] = {
        {"inner box", 270, 170, false, 1, 0},
        {"empty canvas", 300, 190, false, 0, 277},
        {"empty canvas again", 300, 190, false, 0, 277},
        {"empty canvas of the nested box", 340, 215, false, 0, 232},
        {"inner box again", 270, 170, false, 1, 0},
        {"empty canvas, the box deleted meanwhile", 300, 190, true, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        locked_menus_built() = 0;
        int opened = 0, top = 0;
        tt::when_modal([&](juce::Component& menu) {
            ++opened;
            top = menu.getScreenY();
            tt::set_button(display.get(), 3, false);
            if (k.deleting)
                jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(bp));
            juce::PopupMenu::dismissAllActiveMenus();
        });
        watchdog.emplace();
        rightPressAt(k.x, k.y);
        const bool closed =
            tt::run_until([&] { return opened > 0 && juce::Component::getCurrentlyModalComponent() == nullptr; });
        rightReleased();
        settle();
        EXPECT_TRUE(closed);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(locked_menus_built(), k.innerBoxMenus);
        if (k.menuBelow) {
            EXPECT_NEAR(top, c->canvasToScreen(0, k.menuBelow).y, 12);
        }
    }
    EXPECT_EQ(box_count(p()), 1);
}

}  // namespace

}  // namespace box_menus_in_program
