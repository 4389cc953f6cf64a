// Menus a patcher view pops up in a window of the program (run alone under Xvfb: the menus are
// real popups, chosen with the real keyboard): the menu of a "?" tab, filled from the interface
// definition's tab menu, and a command menu popped up for the view's window.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "program_support.h"
#include "shell/startup.h"
#include "tabs/patcher_tabbed_component.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::app::PatcherFrameComponent;
using kiv::app::PatcherTabbedComponent;

// A subpatcher shown on a tab of its parent's window.
constexpr const char* kOneTab = R"({ "patcher" : {
  "fileversion" : 1, "rect" : [ 40.0, 40.0, 600.0, 400.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 0, "numoutlets" : 0,
                          "patching_rect" : [ 100.0, 50.0, 60.0, 22.0 ], "text" : "p beta",
                          "patcher" : { "fileversion" : 1, "rect" : [ 0.0, 0.0, 300.0, 200.0 ], "showontab" : 1,
                                        "boxes" : [ ], "lines" : [ ] } } } ],
  "lines" : [ ] } })";

// The tab menu: a plain command, a separator and a command that lists the view's targets.
constexpr const char* kTabMenu = R"({
  "commands" : [ { "message" : "viewmenutest_plain", "label" : "Plain Action", "target" : "owner" },
                 { "message" : "viewmenutest_jump", "label" : "Jump", "target" : "owner",
                   "enummsg" : "viewmenutest_list" },
                 { "message" : "viewmenutest_mark", "label" : "Mark", "target" : "owner" } ],
  "menus" : [ { "id" : "tab_actionmenu", "label" : "Tab", "commands" : [ "viewmenutest_plain", "-", "viewmenutest_jump" ] },
              { "id" : "viewmenutest_popup", "label" : "Popup", "commands" : [ "viewmenutest_mark" ] } ] })";

std::vector<std::string> s_received;

t_dictionary* element(const char* key, const char* value, const char* text, const char* kind)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym(key), gensym(value));
    dictionary_appendsym(d, gensym("text"), gensym(text));
    if (kind)
        dictionary_appendsym(d, gensym("kind"), gensym(kind));
    return d;
}

// The view's answer to the enumerating command: two targets under a header.
void list_targets(object*, object** list, symbol** header)
{
    t_linklist* l = linklist_new();
    linklist_append(l, element("title", "One", "", nullptr));
    linklist_append(l, element("name", "two", "metro", "object"));
    *list = reinterpret_cast<object*>(l);
    *header = gensym("Targets");
}

void received(object*, symbol* s, long ac, atom* av)
{
    std::string line = s->name;
    for (long i = 0; i < ac; ++i) {
        symbol* title = nullptr;
        if (atom_gettype(av + i) == atomtype_object)
            dictionary_getsym(static_cast<t_dictionary*>(atom_getobj(av + i)), gensym("name"), &title);
        line += std::string(" ") + (title ? title->name : "?");
    }
    s_received.push_back(line);
}

// The popup's command: a command of the view, with its enabler.
void* mark(object*, symbol* s, void*, void*, void*)
{
    s_received.push_back(s->name);
    return nullptr;
}

t_atom_long always(object*, symbol*)
{
    return 1;
}

void define_menus()
{
    t_jsonreader* reader = jsonreader_new();
    atom result;
    ASSERT_EQ(jsonreader_parse(reader, kTabMenu, &result), 0);
    object_free(reader);
    auto* d = static_cast<t_dictionary*>(atom_getobj(&result));
    EXPECT_EQ(jmenu_interface_fromdictionary(d), 0);
    object_free(d);
    kivclass* c = class_findbyname(gensym("nobox"), gensym("patcherview"));
    class_replacemethod(c, kiv::objects::as_method(&list_targets), "viewmenutest_list", atomtype_cant, 0);
    for (const char* name : {"viewmenutest_plain", "viewmenutest_jump"})
        class_replacemethod(c, kiv::objects::as_method(&received), name, atomtype_gimme, 0);
    class_addcommand(c, kiv::objects::as_method(&mark), kiv::objects::as_method(&always), nullptr,
                     "viewmenutest_mark");
}

class ViewMenusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        PatcherFrameComponent::s_noAnimation = true;
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        define_menus();
        s_received.clear();
        const std::string file = folder.path() + "/tab.kivpat";
        std::ofstream(file) << kOneTab;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tt::run_until([&] { return view->component->isShowing(); }));
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        tt::park_pointer();
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        PatcherFrameComponent::s_noAnimation = false;
        kiv::app::stop_layers();
    }
    PatcherFrameComponent* frame()
    {
        void* out = nullptr;
        object_method(view, gensym("getframecomponent"), &out);
        return dynamic_cast<PatcherFrameComponent*>(static_cast<kiv::patcherview::PatcherFrame*>(out));
    }
    void press(KeySym key)
    {
        tt::set_key(display.get(), key, true);
        tt::set_key(display.get(), key, false);
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
    // Chooses the item `downs` places down in the next menu that opens, with the keyboard.
    void chooseInNextMenu(int downs, bool& chosen)
    {
        tt::when_modal([this, downs, &chosen](juce::Component&) {
            for (int i = 0; i < downs; ++i)
                press(XK_Down);
            press(XK_Return);
            chosen = true;
        });
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    tt::TestDisplay display;
};

// The "?" tab's menu lists the plain command, then the targets the view lists under their
// header; choosing a target sends its command with the target, a plain item sends no argument.
TEST_F(ViewMenusWindow, TabMenuListsTheViewsTargetsAndSendsTheChosenOne)
{
    object* b = kiv::test::box_where(patcher, [](const t_rect& r) { return r.y == 50; });
    ASSERT_NE(b, nullptr);
    object_attr_setsym(jbox_get_object(b), gensym("title"), gensym("?"));
    ASSERT_TRUE(tt::run_until([&] { return frame()->getTabbedComponent() != nullptr; }));
    PatcherTabbedComponent* tabs = frame()->getTabbedComponent();
    ASSERT_TRUE(tt::run_until([&] { return tabs->getTabNames().contains("?"); }));
    auto* button = tabs->getTabbedButtonBar().getTabButton(tabs->getTabNames().indexOf("?"));
    ASSERT_NE(button, nullptr);
    const tt::ModalWatchdog watchdog;
    // Plain Action, then (past the separator and the header) One, then " two - metro".
    struct Case {
        int downs;
        std::string sent;
    } cases[] = {{3, "viewmenutest_jump two"}, {1, "viewmenutest_plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        s_received.clear();
        bool chosen = false;
        chooseInNextMenu(c.downs, chosen);
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), button->getScreenBounds().getCentre()));
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
        EXPECT_TRUE(tt::run_until([&] { return chosen && !s_received.empty(); }));
        EXPECT_EQ(s_received, std::vector<std::string>{c.sent});
        tt::park_pointer();
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
}

// A command menu popped up for the view goes to its window: the chosen command reaches the
// window's command target, the view.
TEST_F(ViewMenusWindow, PopupMenuDispatchesTheChosenCommandThroughTheWindow)
{
    t_jmenuobj* menu = jmenu_lookup(gensym("viewmenutest_popup"));
    ASSERT_NE(menu, nullptr);
    const tt::ModalWatchdog watchdog;
    bool chosen = false;
    chooseInNextMenu(1, chosen);
    // The menu takes keys only from an active window: a real click on the canvas activates it.
    const auto at = view->component->getScreenBounds().getCentre();
    tt::warp_pointer(display.get(), at.x, at.y);
    tt::set_button(display.get(), 1, true);
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(tt::run_until([this] {
        auto* peer = view->component->getPeer();
        return peer && peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() != nullptr;
    }));
    ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    object_method(view, gensym("popupmenu"), menu, reinterpret_cast<void*>(200), reinterpret_cast<void*>(200));
    EXPECT_TRUE(chosen);
    EXPECT_EQ(s_received, std::vector<std::string>{"viewmenutest_mark"});
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

// Closing the window while its popup menu is open drops the choice: the freed window and view
// are not reached.
TEST_F(ViewMenusWindow, PopupMenuOutlivedByItsWindowSendsNothing)
{
    t_jmenuobj* menu = jmenu_lookup(gensym("viewmenutest_popup"));
    ASSERT_NE(menu, nullptr);
    const int choice = int(static_cast<t_jmenuitem*>(linklist_getindex(menu->items, 0))->id);
    // The toolkit ends a menu of an inactive process at once.
    ASSERT_TRUE(tt::focus_window(display.get(), *view->component));
    const tt::ModalWatchdog watchdog;
    bool closed = false;
    tt::when_modal([&](juce::Component& shown) {
        object_free(patcher);
        patcher = nullptr;
        closed = true;
        shown.exitModalState(choice);
    });
    object_method(view, gensym("popupmenu"), menu, reinterpret_cast<void*>(200), reinterpret_cast<void*>(200));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(s_received.empty());
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

}  // namespace
