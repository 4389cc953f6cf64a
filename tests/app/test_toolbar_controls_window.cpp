// Toolbar controls in a real patcher window of the program's layers (run under Xvfb): the
// interface definition's control items show the controls' components, which follow the view.
#include <gtest/gtest.h>

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "menus/jmenu.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jpatcher.h"
#include "kiv/jtheme.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"
#include "shell/startup.h"
#include "toolbar/jtoolbar.h"
#include "input_support.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_item.h"
#include "view/patcherview_internal.h"
#include "window/kiv_top_level_window.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace toolbar_controls_window {

namespace {

using kiv::app::PatcherFrameComponent;
using kiv::app::PatcherToolbarItemComponent;
using TB = kiv::app::PatcherToolbarComponent;
namespace tc = kiv::controls::toolbar;

// Runs the kernel's queue, then the loop until what was posted meanwhile has been handled.
void pump()
{
    sched_dequeue();
    kiv::test::run_pending_messages();
}

class ToolbarControlsWindow : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    void open(const char* toolbarid)
    {
        PatcherFrameComponent::s_noAnimation = true;
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        object_attr_setsym(patcher, gensym("toolbarid"), gensym(toolbarid));
        object_attr_setchar(patcher, gensym("toolbarvisible"), 1);
        view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(patcher), nullptr);
        ASSERT_NE(view, nullptr);
        jpatcher_vis(reinterpret_cast<t_jpatcher*>(patcher));
        sched_dequeue();
        void* out = nullptr;
        object_method(view, gensym("getframecomponent"), &out);
        frame = dynamic_cast<PatcherFrameComponent*>(static_cast<kiv::patcherview::PatcherFrame*>(out));
        ASSERT_NE(frame, nullptr);
        object_attr_setchar(view, gensym("toolbarvisible"), 1);
        object_attr_setsym(view, gensym("toolbarid"), gensym(toolbarid));
        frame->rebuildToolbars();
        frame->setToolbarMode(2, false);
        auto* window = dynamic_cast<kiv::app::KivTopLevelWindow*>(frame->getTopLevelComponent());
        ASSERT_NE(window, nullptr);
        window->setBounds(window->getBoundsForContentComponentBounds({100, 100, 700, 300}));
        frame->layout(0);
        pump();
        ASSERT_TRUE(kiv::toolkit::test::settle_window(*frame));
    }

    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        PatcherFrameComponent::s_noAnimation = false;
        pump();
    }

    PatcherToolbarItemComponent* item(const char* name)
    {
        for (int position : {TB::bottom, TB::top, TB::left, TB::right}) {
            auto& t = frame->getToolbar(position);
            for (int i = 0; i < t.juce::Toolbar::getNumItems(); ++i)
                if (auto* c = dynamic_cast<PatcherToolbarItemComponent*>(t.getItemComponent(i)))
                    if (c->getItem() && c->getItem()->name == gensym(name))
                        return c;
        }
        return nullptr;
    }

    object* patcher = nullptr;
    object* view = nullptr;
    PatcherFrameComponent* frame = nullptr;
};

void define_from_json(const char* text)
{
    t_jsonreader* reader = jsonreader_new();
    atom result;
    ASSERT_EQ(jsonreader_parse(reader, text, &result), 0);
    object_free(reader);
    auto* d = static_cast<t_dictionary*>(atom_getobj(&result));
    jtoolbar_interface_fromdictionary(d);
    object_free(d);
}

// The program's interface definition, read as the program reads it.
void load_program_interface()
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(KIV_EXAMPLES_DIR "/../resources/interfaces/kivinterface.json", &path, name), 0);
    ASSERT_EQ(jmenu_interface_fromfile(name, path), 0);
}

// The program's theme colours, read as the program reads them (this test program has no
// interfaces folder beside it).
void load_program_colours()
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(KIV_EXAMPLES_DIR "/../resources/interfaces/kivcolors.json", &path, name), 0);
    jcolor_interface_fromfile(name, path);
}

// The program's own editing toolbar names the zoom menu and the search field.
TEST_F(ToolbarControlsWindow, ProgramToolbarShowsItsControls)
{
    load_program_interface();
    open("patchereditor");
    auto* zoom = item("zoommenu");
    ASSERT_NE(zoom, nullptr);
    auto* menu = dynamic_cast<tc::ToolbarViewZoomMenuComponent*>(zoom->getControlComponent());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isShowing());
    EXPECT_EQ(menu->entries.size(), 9u);
    EXPECT_EQ(menu->selected, 3);
    // The view's zoom factor reaches the menu.
    object_attr_setfloat(view, gensym("zoomfactor"), 1.5);
    pump();
    EXPECT_EQ(menu->selected, 5);
    ASSERT_NE(item("searchbar"), nullptr);
    auto* search = dynamic_cast<tc::ToolbarSearchBarComponent*>(item("searchbar")->getControlComponent());
    ASSERT_NE(search, nullptr);

    // Its editor is laid out inside the item.
    EXPECT_TRUE(search->field.getEditor()->isShowing());
}

// A left press on the component, as the toolkit hands it over.
juce::MouseEvent press_on(juce::Component& c)
{
    const juce::Point<float> at{4.0f, 4.0f};
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, at, now, 1, false);
}

// The toolbar's items and menus reach the view's window through the view, which answers
// "getwind" through the pointer it is given: the typed call answers the view's window, the zoom
// menu's choice zooms the view, and the menu's client is attached to the window's view.
TEST_F(ToolbarControlsWindow, ItemsAndMenusReachTheViewsWindow)
{
    load_program_interface();
    open("patchereditor");
    object* wind = nullptr;
    object_method(view, gensym("getwind"), &wind);
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind, view);
    auto* assoc = static_cast<object*>(object_method(wind, gensym("getassoc")));
    ASSERT_NE(assoc, nullptr);
    // Without the pointer the view is not asked at all.
    EXPECT_EQ(object_method(view, gensym("getwind")), nullptr);
    EXPECT_EQ(patcherview_get_window(view), wind);
    auto* zoom = item("zoommenu");
    ASSERT_NE(zoom, nullptr);

    auto* menu = dynamic_cast<tc::ToolbarViewZoomMenuComponent*>(zoom->getControlComponent());
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->entries.size(), 6u);
    const double chosen = menu->entries[6].value;
    ASSERT_NE(chosen, object_attr_getfloat(view, gensym("zoomfactor")));
    tc::BasicMenu::s_popup = [](tc::BasicMenu&, const std::vector<long>&, long) { return 7; };
    menu->mouseDown(press_on(*menu));
    tc::BasicMenu::s_popup = nullptr;
    pump();
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), chosen);
    EXPECT_EQ(menu->attachedTo, std::vector<object*>{assoc});
}

// Every control class makes its component in a window; closing the window frees them all.
TEST_F(ToolbarControlsWindow, EveryControlClassShowsAndGoesWithItsWindow)
{
    load_program_interface();
    define_from_json(R"({"toolbars": [{"id": "tbctl", "commands": ["audiopower", "calendar", "autosavesnapshot",
                         "outputgain", "exportstatus", "searchbar", "title", "transport", "zoommenu", "exporttarget"]}]})");
    open("tbctl");
    for (const char* name : {"audiopower", "calendar", "autosavesnapshot", "outputgain", "exportstatus", "searchbar",
                             "title", "transport", "zoommenu", "exporttarget"}) {
        SCOPED_TRACE(name);
        auto* i = item(name);
        ASSERT_NE(i, nullptr);
        t_jcontrol* control = jcontrol_lookup(gensym(name));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->classname, nullptr);
        EXPECT_NE(class_findbyname(gensym("nobox"), control->classname), nullptr) << control->classname->name;
        ASSERT_NE(i->getControlComponent(), nullptr);
        EXPECT_NE(dynamic_cast<tc::ToolbarControlComponent*>(i->getControlComponent()), nullptr);
        (void)i->getControlComponent()->createComponentSnapshot(i->getControlComponent()->getLocalBounds());
    }
    object_attr_setsym(patcher, gensym("title"), gensym("My Patch"));
    pump();
    // Rebuilding the toolbars frees the controls and makes them again.
    frame->rebuildToolbars();
    pump();
    ASSERT_NE(item("title"), nullptr);
}

// The search field takes its colours from the program's theme and follows a change of them.
TEST_F(ToolbarControlsWindow, SearchFieldTakesTheThemeColoursAndFollowsThem)
{
    load_program_colours();
    load_program_interface();
    open("patchereditor");
    ASSERT_NE(item("searchbar"), nullptr);
    auto* search = dynamic_cast<tc::ToolbarSearchBarComponent*>(item("searchbar")->getControlComponent());
    ASSERT_NE(search, nullptr);
    auto& field = search->field;
    const juce::Colour background = field.getBackgroundColour();
    const juce::Colour text = field.getEditor()->findColour(juce::TextEditor::textColourId);
    EXPECT_GT(std::abs(background.getPerceivedBrightness() - text.getPerceivedBrightness()), 0.3f)
        << background.toDisplayString(true) << " " << text.toDisplayString(true);
    t_jrgba was{};
    ASSERT_EQ(jcolor_getcolor(gensym("toolbar_searchbar_background"), &was, nullptr), 0);
    const t_jrgba red{1, 0, 0, 1};
    ASSERT_EQ(jcolor_setcolor(gensym("toolbar_searchbar_background"), &red, nullptr), 0);
    pump();
    EXPECT_EQ(field.getBackgroundColour(), juce::Colours::red);
    jcolor_setcolor(gensym("toolbar_searchbar_background"), &was, nullptr);
}

// The components of the snapshot menu and SVG button boxes go with their box and with the window.
TEST_F(ToolbarControlsWindow, InterfaceBoxComponentsGoWithTheirBoxAndWindow)
{
    for (bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "box freed" : "window closed");
        load_program_interface();
        open("patchereditor");
        std::vector<juce::Component::SafePointer<juce::Component>> components;
        for (const char* cls : {"svgcolor", "toolbarsnapshotmenu"}) {
            auto* box = static_cast<object*>(
                newobject_sprintf(patcher, "@kivclass %s @patching_rect 10 10 60 20", cls));
            ASSERT_NE(box, nullptr) << cls;
            pump();
            void* c = nullptr;
            object_method(view, gensym("getcontainedcomponent"), box, &c);
            ASSERT_NE(c, nullptr) << cls;
            components.emplace_back(static_cast<juce::Component*>(c));
            if (boxFirst) {
                object_free(box);
                pump();
            }
        }
        if (!boxFirst) {
            object_free(patcher);
            patcher = nullptr;
            pump();
        }
        for (auto& c : components)
            EXPECT_EQ(c.getComponent(), nullptr);
        if (patcher)
            object_free(patcher);
        patcher = nullptr;
        pump();
    }
}

// A patcher shown in two windows: each window's snapshot menu component goes with its window.
TEST_F(ToolbarControlsWindow, SnapshotMenuComponentsOfTwoWindowsGoWithThem)
{
    load_program_interface();
    open("patchereditor");
    object* second = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(patcher), nullptr);
    ASSERT_NE(second, nullptr);
    object_method(second, gensym("vis"));
    pump();
    auto* box = static_cast<object*>(
        newobject_sprintf(patcher, "@kivclass toolbarsnapshotmenu @patching_rect 10 10 60 20"));
    ASSERT_NE(box, nullptr);
    pump();
    std::vector<juce::Component::SafePointer<juce::Component>> components;
    for (object* v : {view, second}) {
        void* c = nullptr;
        object_method(v, gensym("getcontainedcomponent"), box, &c);
        ASSERT_NE(c, nullptr);
        components.emplace_back(static_cast<juce::Component*>(c));
    }
    ASSERT_NE(components[0].getComponent(), components[1].getComponent());
    object_free(second);
    pump();
    EXPECT_EQ(components[1].getComponent(), nullptr);
    EXPECT_NE(components[0].getComponent(), nullptr);
    object_free(box);
    pump();
    EXPECT_EQ(components[0].getComponent(), nullptr);
}

}  // namespace

}  // namespace toolbar_controls_window
