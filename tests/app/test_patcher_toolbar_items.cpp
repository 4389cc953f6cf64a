// Toolbar items of a real patcher window (run under Xvfb): the item factory, item sizes,
// captions, menu items, icon painting, pinning and the toolbar edit menu.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_menus_support.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/caption.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/jpatcherview.h"
#include "kiv/linklist.h"
#include "kiv/pathlist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "shell/startup.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_edit_menu.h"
#include "toolbar/toolbar_factory.h"
#include "toolbar/toolbar_item.h"
#include "toolbar/toolbar_pin.h"
#include "view/patcherview_internal.h"
#include "window/kiv_look_and_feel.h"
#include "window/kiv_top_level_window.h"
#include "../toolkit/support/gui_window.h"
#include "../toolkit/support/toolkit_kernel.h"
#include "../toolkit/support/xtest_input.h"
#include "toolbar_definitions.h"
#include "class_methods.h"
#include "input_support.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace patcher_toolbar_items {

namespace {

using kiv::app::PatcherFrameComponent;
using kiv::app::PatcherToolbarItemComponent;
using kiv::app::PatcherToolbarItemFactory;
using kiv::app::ToolbarCaptionComponent;
using kiv::test::define_toolbars;
using kiv::test::Recorder;
using TB = kiv::app::PatcherToolbarComponent;

// Runs the kernel's queue, then the loop until what was posted meanwhile has been handled.
void pump()
{
    sched_dequeue();
    kiv::test::run_pending_messages();
}

t_jcommand* command(const char* message, t_atom_long flags, const char* caption = nullptr,
                    const char* downcaption = nullptr, const char* color = nullptr, const char* target = "tbprobe")
{
    return jcommand_new(gensym(message), gensym(message), gensym(target), nullptr, gensym(""), gensym(""),
                        gensym(""), gensym(""), flags, 0, gensym("toolbar_copy.svg"), nullptr,
                        caption ? gensym(caption) : nullptr, downcaption ? gensym(downcaption) : nullptr, nullptr,
                        color ? gensym(color) : gensym(""), 0, nullptr);
}

// A command target whose "zap" runs a test's action (say, a rebuild that drops the clicked item),
// and an owner that answers a status percent.
struct Zapper {
    object ob;
    static inline void (*action)() = nullptr;
    static inline int zaps = 0;
    static void* zap(Zapper*, symbol*, long, atom*)
    {
        ++zaps;
        if (action)
            action();
        return nullptr;
    }
    static long updatecommand(Zapper*, symbol*, long*) { return 1; }
    static t_atom_long statuspercent(Zapper*) { return 50; }
    static object* make()
    {
        kivclass* c = class_findbyname(gensym("nobox"), gensym("tbzapper"));
        if (!c) {
            c = class_new("tbzapper", nullptr, nullptr, sizeof(Zapper), nullptr, 0);
            class_addmethod(c, kiv::test::as_kernel_method(&zap), "zap", atomtype_gimme, 0);
            class_addmethod(c, kiv::test::as_kernel_method(&updatecommand), "updatecommand", atomtype_cant, 0);
            class_addmethod(c, kiv::test::as_kernel_method(&statuspercent), "getstatuspercent", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        return static_cast<object*>(object_alloc(c));
    }
};

class PatcherToolbarItems : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        jmenu_init();
        // The program's icons, found on the search path.
        const auto icons = std::filesystem::canonical(KIV_EXAMPLES_DIR "/../resources/interfaces");
        path_addnamed(PATHLIST_KIND_SEARCH, icons.string().c_str(), 0);
        path_addnamed(PATHLIST_KIND_SEARCH, ("Boot:" + icons.string()).c_str(), 0);
    }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    void SetUp() override
    {
        PatcherFrameComponent::s_noAnimation = true;
        display = kiv::toolkit::test::open_test_display();
        ASSERT_TRUE(display);
        watchdog.emplace();
        probe = Recorder::make(true);
        savedBinding = gensym("tbprobe")->binding;
        gensym("tbprobe")->binding = probe;
        command("doit", 0, "Do it", "Undo it");
        command("show", 0);
        command("hide", 0);
        command("flip", 0);
        define_toolbars({{"tbtest", {"doit", "-", "show", "--", "hide"}}});
    }

    // A patcher window with the toolbar id; unless fromPatcher, also set on the view afterwards.
    void open(const char* toolbarid = "tbtest", bool fromPatcher = false)
    {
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
        window = dynamic_cast<kiv::app::KivTopLevelWindow*>(frame->getTopLevelComponent());
        ASSERT_NE(window, nullptr);
        object_attr_setchar(view, gensym("toolbarvisible"), 1);
        if (!fromPatcher) {
            object_attr_setsym(view, gensym("toolbarid"), gensym(toolbarid));
            frame->rebuildToolbars();
        }
        frame->setToolbarMode(2, false);
        window->setBounds(window->getBoundsForContentComponentBounds({100, 100, 400, 300}));
        frame->layout(0);
        window->toFront(true);
        ASSERT_TRUE(kiv::toolkit::test::settle_window(*frame));
    }

    void TearDown() override
    {
        // A case that stopped with a button held leaves none held for the next.
        kiv::test::release_input(display.get());
        kiv::toolkit::test::park_pointer();
        methods.put_back();
        watchdog.reset();
        kiv::app::PatcherToolbarEditorMouseListener::s_popup = nullptr;
        PatcherToolbarItemComponent::s_popup = nullptr;
        ToolbarCaptionComponent::s_pointer = nullptr;
        if (patcher)
            object_free(patcher);
        gensym("tbprobe")->binding = savedBinding;
        object_free(probe);
        PatcherFrameComponent::s_noAnimation = false;
        pump();
    }

    TB& toolbar(int position = TB::bottom) { return frame->getToolbar(position); }

    // No window manager here: the test hands the X focus to a window itself, and waits until the
    // toolkit has it there and has made the window the active one.
    void focus(juce::Component& w)
    {
        ASSERT_TRUE(kiv::toolkit::test::focus_window(display.get(), w));
        auto* top = dynamic_cast<juce::TopLevelWindow*>(w.getTopLevelComponent());
        ASSERT_TRUE(kiv::toolkit::test::run_until([top] { return top == nullptr || top->isActiveWindow(); }));
    }

    // The pointer to the component's middle, then the button pressed or released there.
    void press(juce::Component& c, bool down, unsigned int button = 1)
    {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), c.getScreenBounds().getCentre()));
        ASSERT_TRUE(kiv::test::button_to(display.get(), button, down));
    }

    PatcherToolbarItemComponent* item(const char* name, int position = TB::bottom)
    {
        auto& t = toolbar(position);
        for (int i = 0; i < t.juce::Toolbar::getNumItems(); ++i)
            if (auto* c = dynamic_cast<PatcherToolbarItemComponent*>(t.getItemComponent(i)))
                if (c->getItem() && c->getItem()->name == gensym(name))
                    return c;
        return nullptr;
    }

    std::vector<int> ids(int position = TB::bottom)
    {
        std::vector<int> out;
        for (int i = 0; i < toolbar(position).juce::Toolbar::getNumItems(); ++i)
            out.push_back(toolbar(position).getItemId(i));
        return out;
    }

    int received(const char* message)
    {
        int n = 0;
        for (const auto& r : *probe->got)
            n += r.message == message;
        return n;
    }

    kiv::toolkit::test::TestDisplay display;
    std::optional<kiv::toolkit::test::ModalWatchdog> watchdog;
    kiv::test::ClassMethods methods;
    Recorder* probe = nullptr;
    void* savedBinding = nullptr;
    object* patcher = nullptr;
    object* view = nullptr;
    PatcherFrameComponent* frame = nullptr;
    kiv::app::KivTopLevelWindow* window = nullptr;
};

TEST_F(PatcherToolbarItems, FactoryNumbersItemsAndAddsSpacingKinds)
{
    open();
    EXPECT_EQ(toolbar().getToolbarId(), "tbtest");
    juce::Array<int> all, defaults;
    toolbar(TB::bottom).getFactory()->getAllToolbarItemIds(all);
    toolbar(TB::bottom).getFactory()->getDefaultItemSet(defaults);
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{1, 3, 5, -1, -3}));
    EXPECT_EQ(std::vector<int>(defaults.begin(), defaults.end()), (std::vector<int>{1, -1, 3, -3, 5}));
    EXPECT_EQ(ids(TB::bottom), (std::vector<int>{1, -1, 3, -3, 5}));
    ASSERT_NE(toolbar(TB::bottom).getPin(), nullptr);
    // Without a group only the bottom toolbar is filled.
    for (int p : {TB::top, TB::left, TB::right}) {
        EXPECT_EQ(toolbar(p).juce::Toolbar::getNumItems(), 0) << p;
        EXPECT_EQ(toolbar(p).getPin(), nullptr) << p;
    }
    // A vertical factory of the same definition adds the margin kind and margins at both ends.
    PatcherToolbarItemFactory vertical(&toolbar(TB::left), gensym("tbtest"), TB::left);
    all.clear();
    vertical.getAllToolbarItemIds(all);
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), std::vector<int>{-101});  // no items without a group
}

TEST_F(PatcherToolbarItems, GroupFillsEveryEdgeAndVerticalToolbarsGetMargins)
{
    // An empty list makes no toolbar: the right edge names one that no case defines.
    define_toolbars({{"tb_b", {"doit"}}, {"tb_t", {"show", ":", "hide"}}, {"tb_l", {"doit", " ", "show"}},
                     {"tb_none", {}}},
                    "tbgroup", {"tb_b", "tb_t", "tb_l", "tb_none"});
    ASSERT_EQ(jtoolbar_lookup(gensym("tb_none")), nullptr);
    open("tbgroup");
    EXPECT_EQ(ids(TB::bottom), (std::vector<int>{1}));
    EXPECT_EQ(ids(TB::top), (std::vector<int>{1, -100, 3}));
    EXPECT_EQ(ids(TB::left), (std::vector<int>{-101, 1, -2, 3, -101}));
    EXPECT_TRUE(ids(TB::right).empty());
    EXPECT_EQ(toolbar(TB::right).getPin(), nullptr);
    juce::Array<int> all;
    toolbar(TB::top).getFactory()->getAllToolbarItemIds(all);
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{1, 3, -100}));
    all.clear();
    toolbar(TB::left).getFactory()->getAllToolbarItemIds(all);
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{1, 3, -2, -101}));
    // Margins are as thick as the toolbar.
    auto& left = toolbar(TB::left);
    int preferred = 0, minimum = 0, maximum = 0;
    left.getItemComponent(0)->getToolbarItemSizes(TB::thickness, true, preferred, minimum, maximum);
    EXPECT_EQ(std::vector<int>({preferred, minimum, maximum}), std::vector<int>(3, left.getThickness()));
    // A rebuilt empty toolbar gives up its pin; pinning steps on it change nothing.
    toolbar(TB::right).setPinned(false);
    EXPECT_TRUE(toolbar(TB::right).pinned);
}

TEST_F(PatcherToolbarItems, SizesOfSpacersAndItems)
{
    open();
    struct Case {
        int thickness, preferred, minimum, maximum;
    } spacers[] = {{34, 8, 4, 8}, {30, 8, 4, 8}, {26, 6, 4, 6}, {12, 3, 3, 3}};
    PatcherToolbarItemFactory::Spacer spacer;
    for (const auto& c : spacers) {
        SCOPED_TRACE(c.thickness);
        int p = 0, mn = 0, mx = 0;
        EXPECT_TRUE(spacer.getToolbarItemSizes(c.thickness, false, p, mn, mx));
        EXPECT_EQ(std::vector<int>({p, mn, mx}), std::vector<int>({c.preferred, c.minimum, c.maximum}));
    }
    auto* doit = item("doit");
    ASSERT_NE(doit, nullptr);
    int p = 0, mn = 0, mx = 0;
    EXPECT_TRUE(doit->getToolbarItemSizes(34, false, p, mn, mx));
    EXPECT_EQ(std::vector<int>({p, mn, mx}), std::vector<int>({29, 27, 37}));
    toolbar().setStyle(juce::Toolbar::iconsWithText);
    doit->getToolbarItemSizes(34, false, p, mn, mx);
    EXPECT_EQ(p, 34);
    toolbar().setStyle(juce::Toolbar::iconsOnly);

    // An item the patcher excludes takes no room.
    auto* p_ = reinterpret_cast<t_jpatcher*>(patcher);
    if (!p_->toolbarexclusions)
        p_->toolbarexclusions = linklist_new();
    linklist_append(p_->toolbarexclusions, gensym("show"));
    EXPECT_FALSE(item("show")->getToolbarItemSizes(34, false, p, mn, mx));
    toolbar().resized();
    EXPECT_FALSE(item("show")->isVisible());
    EXPECT_TRUE(item("doit")->isVisible());
    juce::Rectangle<int> bounds;
    int bar = -1;
    EXPECT_FALSE(frame->getToolbarItemScreenBounds(gensym("show"), bounds, bar));
    ASSERT_TRUE(frame->getToolbarItemScreenBounds(gensym("doit"), bounds, bar));
    EXPECT_EQ(bar, TB::bottom);
    EXPECT_EQ(bounds, item("doit")->getScreenBounds());
}

TEST_F(PatcherToolbarItems, CaptionTextTimingAndPlacement)
{
    open();
    auto* doit = item("doit");
    auto* show = item("show");
    ASSERT_TRUE(doit && show);
    const juce::String thin = juce::String::charToString(juce::juce_wchar(0x2009));
    EXPECT_EQ(doit->getCaption(), "Do it  (" + thin + "n" + thin + ")");
    doit->setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(doit->getCaption(), "Undo it  (" + thin + "n" + thin + ")");
    doit->setToggleState(false, juce::dontSendNotification);
    EXPECT_EQ(show->getCaption(), "show");  // the label without caption or key
    EXPECT_TRUE(doit->getTooltip().isEmpty());

    // The pointer rests on the item for the whole test.
    static juce::Rectangle<int> anchor;
    anchor = doit->getScreenBounds();
    ToolbarCaptionComponent::s_pointer = [] { return anchor.getCentre(); };
    toolbar().lastCaptionHideTime = 0;
    doit->showCaption();
    auto* caption = doit->getCaptionComponent();
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(caption->getTimerInterval(), 500);
    caption->timerCallback();
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(caption->isOnDesktop());
    EXPECT_EQ(caption->getTimerInterval(), 250);
    // Bottom toolbar: above the item, inside the frame's screen bounds.
    EXPECT_EQ(caption->getBottom(), anchor.getY());
    EXPECT_TRUE(frame->getScreenBounds().contains(caption->getScreenBounds().withHeight(1)) ||
                caption->getX() >= frame->getScreenX());
    // Within 250 ms of the last hide the next caption shows at once.
    toolbar().lastCaptionHideTime = juce::Time::getMillisecondCounter();
    show->showCaption();
    ASSERT_NE(show->getCaptionComponent(), nullptr);
    EXPECT_TRUE(show->getCaptionComponent()->isVisible());
    // The pointer leaving the anchor ends the caption.
    ToolbarCaptionComponent::s_pointer = [] { return juce::Point<int>(0, 0); };
    caption->timerCallback();
    EXPECT_EQ(doit->getCaptionComponent(), nullptr);

    // Clamped into the limit on every side.
    const juce::Rectangle<int> limit(100, 100, 400, 300);
    struct Case {
        juce::Rectangle<int> anchor;
        int position;
    } cases[] = {{{480, 380, 29, 34}, 0}, {{90, 90, 29, 34}, 1}, {{480, 200, 29, 34}, 2}, {{95, 200, 29, 34}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ToolbarCaptionComponent free(nullptr, "A long caption text", c.anchor, c.position, limit, juce::Colours::white,
                                     juce::Colours::black, false);
        EXPECT_TRUE(limit.contains(free.getBounds())) << free.getBounds().toString();
        EXPECT_EQ(free.getHeight(), 26);
    }
}

// The caption object of the program: its bubble is a toolbar caption kept inside the view's
// window; a second "show" replaces it and freeing the object takes it off the screen.
TEST_F(PatcherToolbarItems, TheCaptionObjectShowsAToolbarCaptionInsideTheWindow)
{
    open();
    auto* caption = static_cast<object*>(object_new(gensym("nobox"), gensym("caption")));
    ASSERT_NE(caption, nullptr);
    kiv::controls::ToolbarCaptionContainer* container = kiv::controls::caption_container(caption);
    ASSERT_NE(container, nullptr);
    static juce::Rectangle<int> anchor;
    anchor = item("doit")->getScreenBounds();
    ToolbarCaptionComponent::s_pointer = [] { return anchor.getCentre(); };
    auto show = [&](const char* text) {
        const t_rect r{double(anchor.getX()), double(anchor.getY()), double(anchor.getWidth()),
                       double(anchor.getHeight())};
        object_method(caption, gensym("show"), view, &r, text, nullptr, nullptr, reinterpret_cast<void*>(0),
                      reinterpret_cast<void*>(0));
        return static_cast<ToolbarCaptionComponent*>(container->captionBubble());
    };
    juce::Component::SafePointer<juce::Component> first(show("Set to Default Value"));
    ASSERT_NE(first.getComponent(), nullptr);
    auto* shown = static_cast<ToolbarCaptionComponent*>(first.getComponent());
    EXPECT_EQ(shown->getText(), "Set to Default Value");
    // Shown after the delay, above the anchor and inside the window's rectangle.
    EXPECT_FALSE(shown->isVisible());
    shown->timerCallback();
    EXPECT_TRUE(shown->isOnDesktop() && shown->isVisible());
    EXPECT_EQ(shown->getBottom(), anchor.getY());
    t_rect window{};
    ASSERT_EQ(object_attr_get_rect(view, gensym("windowrect"), &window), 0);
    const juce::Rectangle<int> limit(int(window.x), int(window.y), int(window.width), int(window.height));
    EXPECT_TRUE(limit.contains(shown->getBounds())) << shown->getBounds().toString() << " in " << limit.toString();

    juce::Component::SafePointer<juce::Component> second(show("Again"));
    EXPECT_EQ(first.getComponent(), nullptr);
    ASSERT_NE(second.getComponent(), nullptr);
    object_method(caption, gensym("hide"));
    EXPECT_EQ(second.getComponent(), nullptr);
    juce::Component::SafePointer<juce::Component> third(show("Last"));
    static_cast<ToolbarCaptionComponent*>(third.getComponent())->timerCallback();
    object_free(caption);
    EXPECT_EQ(third.getComponent(), nullptr);
}

TEST_F(PatcherToolbarItems, MenuItemsOpenOnPressOrAfterLongPress)
{
    command("pick", 0);
    std::vector<atom> av(1);
    atom_setsym(av.data(), gensym("pick"));
    jmenu_new(gensym("tbmenu"), gensym("Menu"), gensym(""), gensym("toolbar_paste.svg"), nullptr, nullptr, nullptr,
              gensym("flip"), 0, 0, 1, av.data());
    jmenu_new(gensym("tbholdmenu"), gensym("Hold menu"), gensym(""), gensym("toolbar_paste.svg"), nullptr, nullptr,
              nullptr, gensym("flip"), 0, kiv::app::JMENU_CLICKRUNSDEFAULT, 1, av.data());
    define_toolbars({{"tbmenus", {"tbmenu", "--", "tbholdmenu"}}}, "tbmenugroup", {"tbmenus", "tbmenus", "", ""});
    open("tbmenugroup");
    static std::vector<bool> shownBelow;
    shownBelow.clear();
    PatcherToolbarItemComponent::s_popup = [](PatcherToolbarItemComponent& i, t_jpopupmenu*, bool below,
                                              juce::Rectangle<int>) {
        shownBelow.push_back(below);
        EXPECT_TRUE(i.isPopupShowing());
        return 0;
    };
    auto* plain = item("tbmenu");
    auto* hold = item("tbholdmenu");
    ASSERT_TRUE(plain && hold);
    EXPECT_TRUE(plain->getTriggeredOnMouseDown());
    EXPECT_FALSE(hold->getTriggeredOnMouseDown());

    // Without flag 4 the menu opens on the press; the top toolbar's menu below the item.
    press(*plain, true);
    press(*plain, false);
    EXPECT_EQ(shownBelow, std::vector<bool>{false});
    auto* topPlain = item("tbmenu", TB::top);
    ASSERT_NE(topPlain, nullptr);
    press(*topPlain, true);
    press(*topPlain, false);
    EXPECT_EQ(shownBelow, (std::vector<bool>{false, true}));

    // With flag 4 a click runs the default command.
    shownBelow.clear();
    press(*hold, true);
    EXPECT_TRUE(hold->isPressPending());
    press(*hold, false);
    pump();
    EXPECT_EQ(received("flip"), 1);
    EXPECT_TRUE(shownBelow.empty());
    // A press held until the long-press timer fires opens the menu; the release clicks nothing.
    press(*hold, true);
    ASSERT_TRUE(hold->isTimerRunning());
    EXPECT_EQ(hold->getTimerInterval(), 600);
    hold->timerCallback();
    press(*hold, false);
    pump();
    EXPECT_EQ(shownBelow, std::vector<bool>{false});
    EXPECT_EQ(received("flip"), 1);
}

TEST_F(PatcherToolbarItems, IconColoursGlowPopupMarkAndPaintOver)
{
    command("glowing", kiv::app::JCOMMAND_GLOWS);
    command("popping", kiv::app::JCOMMAND_POPUP);
    command("boxpopping", kiv::app::JCOMMAND_POPUP | kiv::app::JCOMMAND_POPUPINBOXPATCHERS);
    command("coloured", 0, nullptr, nullptr, "tbtest_pair");
    define_toolbars({{"tbpaint", {"doit", "glowing", "popping", "boxpopping", "coloured"}}});
    open("tbpaint");
    auto colour = [](const char* name) { return kiv::app::theme_colour(name); };
    auto paint = [&](PatcherToolbarItemComponent* c) {
        juce::Image image(juce::Image::ARGB, 29, 34, true);
        juce::Graphics g(image);
        c->paintButtonArea(g, 29, 34, false, false);
        return image;
    };
    auto* doit = item("doit");
    ASSERT_NE(doit, nullptr);
    doit->setEnabled(true);
    const bool active = toolbar().isWindowActive();
    struct Case {
        bool enabled, on;
        const char* foreground;
    } cases[] = {{true, false, "toolbar_enabled_off"},
                 {true, true, "toolbar_enabled_on"},
                 {false, true, active ? "toolbar_disabled_active" : "toolbar_disabled_inactive"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foreground);
        doit->setEnabled(c.enabled);
        doit->setToggleState(c.on, juce::dontSendNotification);
        const auto image = paint(doit);
        EXPECT_EQ(doit->lastForeground, colour(c.foreground));
        EXPECT_EQ(doit->lastBackground, colour(active ? "toolbar_background_active" : "toolbar_background_inactive"));
        // Black pixels of the icon now carry the foreground.
        bool found = false;
        for (int y = 0; y < 34 && !found; ++y)
            for (int x = 0; x < 29 && !found; ++x)
                found = image.getPixelAt(x, y).getARGB() == colour(c.foreground).getARGB();
        EXPECT_TRUE(found);
    }
    // A command's own colour pair replaces both: its first colour when on, its second when off.
    const t_jrgba first{0.8, 0.2, 0.2, 1.0}, second{0.2, 0.2, 0.8, 1.0};
    ASSERT_NE(jcolor_new(gensym("tbtest_pair"), &first, &second, 0, "tbtest_pair", "Toolbar", ""), nullptr);
    auto* coloured = item("coloured");
    ASSERT_NE(coloured, nullptr);
    coloured->setEnabled(true);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        coloured->setToggleState(on, juce::dontSendNotification);
        paint(coloured);
        EXPECT_EQ(coloured->lastForeground, on ? juce::Colour(204, 51, 51) : juce::Colour(51, 51, 204));
    }
    auto* glowing = item("glowing");
    glowing->setEnabled(true);
    glowing->setToggleState(true, juce::dontSendNotification);
    paint(glowing);
    EXPECT_TRUE(glowing->lastGlowed);
    glowing->setToggleState(false, juce::dontSendNotification);
    paint(glowing);
    EXPECT_FALSE(glowing->lastGlowed);
    // The glow is a faint halo (at most a fifth opaque) reaching a few pixels past the icon.
    const auto plain = paint(glowing);
    glowing->setToggleState(true, juce::dontSendNotification);
    const auto glowed = paint(glowing);
    juce::Rectangle<int> icon;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 29; ++x)
            if (plain.getPixelAt(x, y).getAlpha() > 0)
                icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : icon.getUnion({x, y, 1, 1});
    ASSERT_FALSE(icon.isEmpty());
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 29; ++x) {
            const int d = std::max({icon.getX() - x, x - icon.getRight() + 1, icon.getY() - y, y - icon.getBottom() + 1});
            if (d <= 0)
                continue;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(plain.getPixelAt(x, y).getAlpha(), 0);
            const int alpha = glowed.getPixelAt(x, y).getAlpha();
            EXPECT_LE(alpha, 52);
            EXPECT_TRUE(d > 2 || alpha > 0) << alpha;
            EXPECT_TRUE(d < 5 || alpha == 0) << alpha;
        }

    paint(item("popping"));
    EXPECT_TRUE(item("popping")->lastTriangle);
    object_attr_setsym(patcher, gensym("classnamespace"), gensym("dsp"));
    EXPECT_FALSE(item("boxpopping")->clickWillTriggerPopup());
    object_attr_setsym(patcher, gensym("classnamespace"), gensym("box"));
    EXPECT_TRUE(item("boxpopping")->clickWillTriggerPopup());
    EXPECT_FALSE(item("doit")->clickWillTriggerPopup());
}

TEST_F(PatcherToolbarItems, PinnedAttributesAndBits)
{
    struct Case {
        const char* attribute;
        char value;
        char bits;
        bool bottom, top, left, right;
    } cases[] = {
        {nullptr, 0, 0, true, true, true, true},
        {nullptr, 0, 8 | 1, false, true, false, true},
        {nullptr, 0, 2 | 4, true, false, true, false},
        {"toptoolbarpinned", 2, 0, true, false, true, true},
        {"toptoolbarpinned", 1, 2, true, true, true, true},
        {"righttoolbarpinned", 2, 0, true, true, true, false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute ? c.attribute : "-") + " " + std::to_string(int(c.bits)));
        for (const char* a : {"bottomtoolbarpinned", "toptoolbarpinned", "lefttoolbarpinned", "righttoolbarpinned"})
            object_attr_setchar(patcher, gensym(a), 0);
        if (c.attribute)
            object_attr_setchar(patcher, gensym(c.attribute), c.value);
        object_attr_setchar(patcher, gensym("toolbars_unpinned_last_save"), c.bits);
        const bool expected[4] = {c.bottom, c.top, c.left, c.right};
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(toolbar(p).getPatcherToolbarPinnedAttribute(), expected[p]) << p;
    }
}

TEST_F(PatcherToolbarItems, PinClicksAndPlacement)
{
    define_toolbars({{"tb_b", {"doit", "--", "show"}}, {"tb_t", {"doit", "show", "hide"}}, {"tb_l", {"doit"}},
                     {"tb_r", {"show"}}},
                    "patchereditor", {"tb_b", "tb_t", "tb_l", "tb_r"});
    open("patchereditor");
    frame->setToolbarMode(2, false);
    frame->layout(0);
    pump();
    // The middle of the bottom toolbar is a flexible spacer: the pin sits at the middle.
    auto& bottom = toolbar(TB::bottom);
    ASSERT_NE(bottom.getPin(), nullptr);
    EXPECT_EQ(bottom.getPin()->getBounds(), juce::Rectangle<int>(bottom.getWidth() / 2 - 7, 0, 14, 7));
    // Three items from the left: the pin moves to the nearer end of the one over the middle.
    auto& top = toolbar(TB::top);
    const int mid = top.getWidth() / 2;
    juce::Component* under = nullptr;
    for (int i = 0; i < top.juce::Toolbar::getNumItems(); ++i)
        if (top.getItemComponent(i)->getBounds().getX() <= mid && top.getItemComponent(i)->getRight() > mid)
            under = top.getItemComponent(i);
    const int expected = under ? (mid - under->getX() < under->getRight() - mid ? under->getX() : under->getRight()) : mid;
    EXPECT_EQ(top.findMidpointSpaceBetweenIcons(), expected);
    EXPECT_EQ(top.getPin()->getBounds(), juce::Rectangle<int>(expected - 7, top.getHeight() - 7, 14, 7));

    // A pin on an edge the window does not cover in this mode takes the click nowhere in the
    // program; a pin under the pointer takes it, handled before the checks.
    auto click = [&](juce::Component* c, bool alt) {
        const auto at = c->getScreenBounds().getCentre();
        const bool reaches = window->getScreenBounds().contains(at);
        if (reaches)
            ASSERT_TRUE(kiv::test::pointer_to(display.get(), at));
        else
            kiv::toolkit::test::warp_pointer(display.get(), at.x, at.y);
        if (alt)
            kiv::toolkit::test::set_key(display.get(), XK_Alt_L, true);
        if (reaches) {
            EXPECT_TRUE(kiv::test::click_here(display.get()));
        } else {
            kiv::toolkit::test::set_button(display.get(), 1, true);
            kiv::toolkit::test::set_button(display.get(), 1, false);
        }
        if (alt)
            kiv::toolkit::test::set_key(display.get(), XK_Alt_L, false);
        pump();
    };
    auto pins = [&] {
        std::vector<bool> out;
        for (int p = 0; p < 4; ++p)
            out.push_back(toolbar(p).pinned);
        return out;
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        frame->setToolbarMode(mode, false);
        frame->layout(0);
        pump();
        if (bottom.getPin()->isShowing())
            click(bottom.getPin(), false);
        EXPECT_EQ(pins(), std::vector<bool>(4, true));
    }
    frame->setToolbarMode(2, false);
    frame->layout(0);
    pump();
    click(bottom.getPin(), false);
    EXPECT_EQ(pins(), (std::vector<bool>{false, true, true, true}));
    // Option-click: all four take the opposite of the clicked toolbar's state.
    bottom.setPinned(true);
    frame->layout(0);
    pump();
    ASSERT_TRUE(bottom.getPin()->isShowing());
    click(bottom.getPin(), true);
    EXPECT_EQ(pins(), std::vector<bool>(4, false));
}

// The texts and ids of a popup menu's entries ("-" for a separator).
std::vector<std::pair<std::string, int>> entries(t_jpopupmenu* menu)
{
    std::vector<std::pair<std::string, int>> out;
    juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(menu));
    while (it.next()) {
        const auto& i = it.getItem();
        out.emplace_back(i.isSeparator ? "-" : i.text.toStdString(), i.isSeparator ? 0 : i.itemID);
    }
    return out;
}

std::vector<std::pair<std::string, int>> s_menu;
int s_answer = 0;
int s_menus = 0;

int answer_menu(kiv::app::PatcherToolbarComponent&, t_jpopupmenu* menu)
{
    ++s_menus;
    s_menu = entries(menu);
    return s_answer;
}

// What the patcher keeps of the menu's choices.
void* exclude(t_jpatcher* p, symbol* name)
{
    if (!p->toolbarexclusions)
        p->toolbarexclusions = linklist_new();
    linklist_append(p->toolbarexclusions, name);
    return nullptr;
}

void* include(t_jpatcher* p, symbol* name)
{
    if (!p->toolbarinclusions)
        p->toolbarinclusions = linklist_new();
    linklist_append(p->toolbarinclusions, name);
    if (p->toolbarexclusions)
        linklist_chuckobject(p->toolbarexclusions, name);
    return nullptr;
}

TEST_F(PatcherToolbarItems, EditMenuRemovesAndAddsItems)
{
    // Patchers that do not keep the choices themselves get them kept here.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    ASSERT_NE(c, nullptr);
    methods.replace(c, "excludetoolbaritem", &exclude, atomtype_cant);
    methods.replace(c, "includetoolbaritem", &include, atomtype_cant);
    std::vector<atom> av(1);
    atom_setsym(av.data(), gensym("hide"));
    jcommandgroup_new(gensym("permanent"), 1, av.data());
    open();
    kiv::app::PatcherToolbarEditorMouseListener::s_popup = answer_menu;
    s_menus = 0;
    auto& t = toolbar();
    const auto at = t.getScreenBounds().getCentre();

    // Remove "doit": the toolbar is rebuilt without it.
    s_answer = 5000;
    t.showEditMenu(at, item("doit"));
    EXPECT_EQ(s_menus, 1);
    EXPECT_EQ(s_menu, (std::vector<std::pair<std::string, int>>{{"Remove doit from Toolbar", 5000}}));
    EXPECT_FALSE(item("doit")->isVisible());

    // Now it can be added back; a permanent item offers no removal.
    s_answer = 1;
    t.showEditMenu(at, item("hide"));
    EXPECT_EQ(s_menu, (std::vector<std::pair<std::string, int>>{{"Add doit", 1}}));
    EXPECT_TRUE(item("doit")->isVisible());

    // Nothing to add and nothing removable: no menu.
    t.showEditMenu(at, item("hide"));
    EXPECT_EQ(s_menus, 2);
    jcommandgroup_new(gensym("permanent"), 0, nullptr);

    // Views inside ordinary objects do not edit toolbars.
    auto* owner = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    auto* v = reinterpret_cast<t_patcherview*>(view);
    v->owner = owner;
    t.showEditMenu(at, item("doit"));
    EXPECT_EQ(s_menus, 2);
    v->owner = nullptr;
    object_free(owner);
    // A view the host sequencer owns does.
    kivclass* hostClass = class_findbyname(gensym("nobox"), gensym("arvoowner"));
    if (!hostClass) {
        hostClass = class_new("arvoowner", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), hostClass);
    }
    owner = static_cast<object*>(object_alloc(hostClass));
    v->owner = owner;
    s_answer = 0;
    t.showEditMenu(at, item("doit"));
    EXPECT_EQ(s_menus, 3);
    v->owner = nullptr;
    object_free(owner);
}

TEST_F(PatcherToolbarItems, InactiveWindowDisablesItemsAtNextPaint)
{
    open();
    auto* doit = item("doit");
    ASSERT_NE(doit, nullptr);
    focus(*window);
    (void)toolbar().createComponentSnapshot(toolbar().getLocalBounds());
    ASSERT_TRUE(toolbar().isWindowActive());
    EXPECT_TRUE(doit->isEnabled());

    // Another patcher window takes the focus.
    auto* otherPatcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(otherPatcher, nullptr);
    ASSERT_NE(jpatcher_makeview(reinterpret_cast<t_jpatcher*>(otherPatcher), nullptr), nullptr);
    jpatcher_vis(reinterpret_cast<t_jpatcher*>(otherPatcher));
    pump();
    juce::TopLevelWindow* other = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow(i); w != window && w->isOnDesktop() && w->isVisible())
            other = w;
    ASSERT_NE(other, nullptr);
    focus(*other);
    EXPECT_FALSE(toolbar().isWindowActive());
    (void)toolbar().createComponentSnapshot(toolbar().getLocalBounds());
    EXPECT_FALSE(doit->isEnabled());
    // Back to the patcher window: enabled again at the next paint.
    focus(*window);
    (void)toolbar().createComponentSnapshot(toolbar().getLocalBounds());
    EXPECT_TRUE(doit->isEnabled());
    object_free(otherPatcher);
}

// A click whose command rebuilds the toolbar deletes the clicked item; pending long-press and
// caption timers and a press the closed window never releases must not outlive their item.
TEST_F(PatcherToolbarItems, ItemsDeletedWhileClickedOrTimed)
{
    object* zapper = Zapper::make();
    gensym("tbzap")->binding = zapper;
    command("zap", 0, "Zap", nullptr, nullptr, "tbzap");
    std::vector<atom> av(1);
    atom_setsym(av.data(), gensym("pick"));
    command("pick", 0);
    jmenu_new(gensym("tbzaphold"), gensym("Hold"), gensym(""), gensym("toolbar_paste.svg"), nullptr, nullptr, nullptr,
              gensym("zap"), 0, kiv::app::JMENU_CLICKRUNSDEFAULT, 1, av.data());
    define_toolbars({{"tbzaps", {"zap", "--", "tbzaphold", "doit"}}});
    open("tbzaps");
    static PatcherFrameComponent* s_frame;
    s_frame = frame;
    Zapper::zaps = 0;
    Zapper::action = [] {
        define_toolbars({{"tbzaps", {"doit"}}});
        s_frame->rebuildToolbars();
    };
    // The release of a press whose item is gone meanwhile may reach no window of the toolkit's.
    auto press = [&](juce::Rectangle<int> at, bool down) {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), at.getCentre()));
        kiv::toolkit::test::set_button(display.get(), 1, down);
        if (down) {
            ASSERT_TRUE(kiv::toolkit::test::run_until_button(true));
        }
        pump();
    };
    struct Case {
        const char* name;
        bool viaMenuDefault;
    } cases[] = {{"zap", false}, {"tbzaphold", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        define_toolbars({{"tbzaps", {"zap", "--", "tbzaphold", "doit"}}});
        frame->rebuildToolbars();
        pump();
        auto* it = item(c.name);
        ASSERT_NE(it, nullptr);
        it->setEnabled(true);
        const auto at = it->getScreenBounds();
        const int before = Zapper::zaps;
        press(at, true);
        press(at, false);
        ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return Zapper::zaps == before + 1; }));
        EXPECT_EQ(Zapper::zaps, before + 1);
        EXPECT_EQ(item(c.name), nullptr);
        EXPECT_NE(item("doit"), nullptr);
    }
    Zapper::action = nullptr;

    // A long press pending and a caption waiting when the toolbar is rebuilt.
    define_toolbars({{"tbzaps", {"zap", "--", "tbzaphold", "doit"}}});
    frame->rebuildToolbars();
    pump();
    auto* hold = item("tbzaphold");
    ASSERT_NE(hold, nullptr);
    hold->setEnabled(true);
    const auto holdAt = hold->getScreenBounds();
    press(holdAt, true);
    ASSERT_TRUE(hold->isTimerRunning());
    item("doit")->showCaption();
    ASSERT_NE(item("doit")->getCaptionComponent(), nullptr);
    define_toolbars({{"tbzaps", {"doit"}}});
    frame->rebuildToolbars();
    // The caption's and the long press's timers (under a second) would have fired by now.
    kiv::test::run_timers_due_within(800);
    press(holdAt, false);
    EXPECT_EQ(item("tbzaphold"), nullptr);

    // The window closes while an item is held down.
    auto* doit = item("doit");
    ASSERT_NE(doit, nullptr);
    const auto doitAt = doit->getScreenBounds();
    press(doitAt, true);
    object_free(patcher);
    patcher = nullptr;
    kiv::toolkit::test::set_button(display.get(), 1, false);
    // A long press would have fired by now.
    kiv::test::run_timers_due_within(700);
    kiv::test::release_input(display.get());
    gensym("tbzap")->binding = nullptr;
    object_free(zapper);
}

// Drag-out carries a 24x24 image of the icon on (83,88,95) at 0.9 alpha; flag 16384 lets the view
// paint over the icon at the item's size.
TEST_F(PatcherToolbarItems, DragOutImageAndPaintOverIcon)
{
    command("dragger", kiv::app::JCOMMAND_DRAGOUT);
    command("wuskstatus", kiv::app::JCOMMAND_PAINTOVERICON);
    define_toolbars({{"tbdrag", {"dragger", "wuskstatus", "doit"}}});
    open("tbdrag");
    focus(*window);
    toolbar().updateItems();
    auto* dragger = item("dragger");
    ASSERT_NE(dragger, nullptr);
    ASSERT_TRUE(dragger->isEnabled());
    const juce::Image image = dragger->createDragImage();
    EXPECT_EQ(image.getWidth(), 24);
    EXPECT_EQ(image.getHeight(), 24);
    const juce::Colour corner = image.getPixelAt(0, 0);
    EXPECT_NEAR(corner.getAlpha(), 229, 1);
    EXPECT_NEAR(corner.getRed(), 83, 2);
    EXPECT_NEAR(corner.getGreen(), 88, 2);
    EXPECT_NEAR(corner.getBlue(), 95, 2);
    bool icon = false;
    for (int y = 4; y < 20 && !icon; ++y)
        for (int x = 4; x < 20 && !icon; ++x)
            icon = std::abs(image.getPixelAt(x, y).getRed() - corner.getRed()) > 20 ||
                   std::abs(image.getPixelAt(x, y).getBlue() - corner.getBlue()) > 20;
    EXPECT_TRUE(icon) << "the icon is drawn over the square";

    // The view's status overlay: a progress bar across the item's own width.
    object* owner = Zapper::make();
    auto* v = reinterpret_cast<t_patcherview*>(view);
    v->owner = owner;
    focus(*window);
    ASSERT_TRUE(toolbar().isWindowActive());
    auto* status = item("wuskstatus");
    ASSERT_NE(status, nullptr);
    status->setEnabled(true);
    juce::Image painted(juce::Image::ARGB, 29, 34, true);
    {
        juce::Graphics g(painted);
        status->paintButtonArea(g, 29, 34, false, false);
    }
    // The bar starts at 10 % of the width, 72.5 % down; half filled at 50 %.
    EXPECT_GT(painted.getPixelAt(5, 26).getAlpha(), 100);
    EXPECT_GT(painted.getPixelAt(12, 26).getAlpha(), 100);
    v->owner = nullptr;
    object_free(owner);
}

// A real drag out of the toolbar carries the item's command over the canvas. The item's nearest
// drag container is its own toolbar (a toolkit toolbar is one); the drag image is a desktop
// window, so any window's canvas under the pointer can take the drop.
TEST_F(PatcherToolbarItems, DragOutStartsADragFromTheToolbar)
{
    t_jcommand* dragged = command("dragger", kiv::app::JCOMMAND_DRAGOUT);
    define_toolbars({{"tbdrag", {"dragger", "doit"}}});
    open("tbdrag");
    focus(*window);
    toolbar().updateItems();
    auto* dragger = item("dragger");
    ASSERT_NE(dragger, nullptr);
    ASSERT_TRUE(dragger->isEnabled());
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(dragger);
    ASSERT_NE(container, nullptr);
    const auto at = dragger->getScreenBounds().getCentre();
    press(*dragger, true);
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), at + juce::Point<int>(step * 5, -step * 12)));
    const auto over = kiv::test::toolkit_pointer();
    EXPECT_TRUE(frame->getActivePatcherComponent()->getScreenBounds().contains(over));
    EXPECT_TRUE(container->isDragAndDropActive());
    t_jdrag* drag = jdrag_fromstring(container->getCurrentDragDescription().toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), reinterpret_cast<object*>(dragged));
    EXPECT_TRUE(kiv::test::button_to(display.get(), 1, false));
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return !container->isDragAndDropActive(); }));
}

}  // namespace

namespace {

// The patcher's toolbar id, at opening and when it changes, decides the window's items.
TEST_F(PatcherToolbarItems, PatcherToolbarIdReachesTheWindow)
{
    define_toolbars({{"tbfirst", {"doit"}}, {"tbsecond", {"show", "hide"}}});
    open("tbfirst", true);
    EXPECT_EQ(object_attr_getsym(view, gensym("toolbarid")), gensym("tbfirst"));
    EXPECT_NE(item("doit"), nullptr);
    // The view's own id rebuilds the window's items.
    object_attr_setsym(view, gensym("toolbarid"), gensym("tbsecond"));
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] {
        sched_dequeue();
        return item("doit") == nullptr;
    }));
    EXPECT_NE(item("hide"), nullptr);
}

}  // namespace

namespace {

void define_from_json(const char* text)
{
    t_jsonreader* reader = jsonreader_new();
    atom result;
    const t_kiv_err err = jsonreader_parse(reader, text, &result);
    object_free(reader);
    ASSERT_EQ(err, 0) << text;
    auto* d = static_cast<t_dictionary*>(atom_getobj(&result));
    ASSERT_NE(d, nullptr);
    jtoolbar_interface_fromdictionary(d);
    object_free(d);
}

// Toolbars, groups, controls and insert keys from a damaged interface definition: entries without
// ids or of the wrong type are skipped, unknown names become empty items, a window shows them.
TEST_F(PatcherToolbarItems, DamagedInterfaceDefinitionsAreSkippedOrEmpty)
{
    define_from_json(R"({"toolbars": [{"commands": ["doit"]}, {"id": 5, "commands": ["doit"]},
                                       {"id": "tbh1", "commands": 5}, {"id": "tbh0", "commands": []},
                                       {"id": "tbh2", "commands": ["nosuch", "tbhc", "doit"]},
                                       {"id": "tbh3", "commands": [7, {"a": 1}, "doit"]}, 3, "x"],
                         "toolbargroups": [{"id": "tbhg", "toolbar": "tbh2", "toptoolbar": 4, "lefttoolbar": "tbh2",
                                            "righttoolbar": "tbh2"},
                                           {"toolbar": "tbh2"}, {"id": "tbhg2", "toolbar": "tbh2"}],
                         "controls": [{"id": "tbhc", "length": "wide", "classname": "tbhcclass"},
                                      {"id": "tbhnoclass"}, {"classname": "x"}],
                         "insertobjs": [{"command": "show"}, {"key": "x"}, {"command": 5, "key": "y"}]})");
    EXPECT_EQ(jtoolbar_lookup(gensym("tbh1")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(gensym("tbh0")), nullptr);
    EXPECT_EQ(jcontrol_lookup(gensym("tbhnoclass")), nullptr);
    const t_jtoolbar* t = jtoolbar_lookup(gensym("tbh2"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->items.size(), 3u);
    EXPECT_EQ(t->items[0]->command, nullptr);
    EXPECT_EQ(t->items[0]->menu, nullptr);
    EXPECT_EQ(t->items[1]->control, jcontrol_lookup(gensym("tbhc")));
    EXPECT_EQ(jcontrol_lookup(gensym("tbhc"))->length, 100);  // a text is no length
    EXPECT_EQ(jtoolbaritem_getlabel(t->items[0]), "nosuch");
    ASSERT_NE(jtoolbar_lookup(gensym("tbh3")), nullptr);
    for (const t_jtoolbaritem* i : jtoolbar_lookup(gensym("tbh3"))->items)
        EXPECT_NE(i->name, nullptr);
    EXPECT_EQ(interface_lookupinsertobj(gensym("show")), nullptr);
    const t_jtoolbargroup* g = jtoolbargroup_lookup(gensym("tbhg"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->toolbars[0], gensym("tbh2"));
    EXPECT_EQ(g->toolbars[1], nullptr);  // the number is skipped
    EXPECT_EQ(g->toolbars[2], gensym("tbh2"));
    ASSERT_NE(jtoolbargroup_lookup(gensym("tbhg2")), nullptr);
    EXPECT_EQ(jtoolbargroup_lookup(gensym("tbhg2"))->toolbars[0], gensym("tbh2"));
    EXPECT_EQ(jtoolbargroup_lookup(gensym("tbhg2"))->toolbars[3], nullptr);

    // A window built from them paints and updates without a command behind the items.
    open("tbhg");
    ASSERT_NE(item("nosuch"), nullptr);
    ASSERT_NE(item("doit"), nullptr);
    toolbar().updateItems();
    (void)toolbar().createComponentSnapshot(toolbar().getLocalBounds());

    // A control defined again keeps the record its items already point at, with the new values.
    t_jcontrol* before = jcontrol_lookup(gensym("tbhc"));
    define_from_json(R"({"controls": [{"id": "tbhc", "classname": "tbhcclass", "length": 40, "minlength": 30}]})");
    EXPECT_EQ(jcontrol_lookup(gensym("tbhc")), before);
    EXPECT_EQ(t->items[1]->control->length, 40);
    int preferred = 0, minimum = 0, maximum = 0;
    if (auto* c = item("tbhc"))
        c->getToolbarItemSizes(34, false, preferred, minimum, maximum);
    EXPECT_EQ(preferred, 40);
}

}  // namespace

// The patcher freed from inside a menu, as closing its window does while the menu is open.
object* s_closing = nullptr;

TEST_F(PatcherToolbarItems, WindowClosedWhileAMenuIsOpenDropsTheChoice)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    ASSERT_NE(c, nullptr);
    methods.replace(c, "excludetoolbaritem", &exclude, atomtype_cant);
    methods.replace(c, "includetoolbaritem", &include, atomtype_cant);

    // The toolbar's edit menu.
    open();
    s_closing = patcher;
    kiv::app::PatcherToolbarEditorMouseListener::s_popup = [](kiv::app::PatcherToolbarComponent&, t_jpopupmenu*) {
        object_free(s_closing);
        return 5000;
    };
    auto& t = toolbar();
    t.showEditMenu(t.getScreenBounds().getCentre(), item("doit"));
    patcher = nullptr;
    pump();

    // An item's own menu, opened by a press.
    command("pick", 0);
    std::vector<atom> av(1);
    atom_setsym(av.data(), gensym("pick"));
    jmenu_new(gensym("tbclosemenu"), gensym("Menu"), gensym(""), gensym("toolbar_paste.svg"), nullptr, nullptr,
              nullptr, gensym("flip"), 0, 0, 1, av.data());
    define_toolbars({{"tbclose", {"tbclosemenu"}}}, "tbclosegroup", {"tbclose", "", "", ""});
    open("tbclosegroup");
    s_closing = patcher;
    PatcherToolbarItemComponent::s_popup = [](PatcherToolbarItemComponent&, t_jpopupmenu*, bool,
                                              juce::Rectangle<int>) {
        object_free(s_closing);
        return 1;
    };
    auto* menuItem = item("tbclosemenu");
    ASSERT_NE(menuItem, nullptr);
    // The press opens the menu, whose hook closes the window.
    press(*menuItem, true);
    patcher = nullptr;
    kiv::test::release_input(display.get());
    pump();
    EXPECT_EQ(received("pick"), 0);
}

// The same with the real menus opened by the pointer: an item's menu on a press and the toolbar's
// edit menu on a right press. Each menu's item is chosen after the window closed.
TEST_F(PatcherToolbarItems, WindowClosedWhileARealMenuIsOpenDropsTheChoice)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    ASSERT_NE(c, nullptr);
    methods.replace(c, "excludetoolbaritem", &exclude, atomtype_cant);
    command("pick", 0);
    std::vector<atom> av(1);
    atom_setsym(av.data(), gensym("pick"));
    jmenu_new(gensym("tbrealmenu"), gensym("Menu"), gensym(""), gensym("toolbar_paste.svg"), nullptr, nullptr,
              nullptr, gensym("flip"), 0, 0, 1, av.data());
    define_toolbars({{"tbreal", {"tbrealmenu", "doit"}}});
    const struct {
        const char* what;
        const char* item;
        unsigned int button;
        int choice;  // 0: the menu's first item
    } cases[] = {{"menu on a press", "tbrealmenu", 1, 0},
                 {"edit menu", "doit", 3, 5000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        open("tbreal");
        auto* it = item(k.item);
        ASSERT_NE(it, nullptr);
        it->setEnabled(true);
        int choice = k.choice;
        if (choice == 0) {
            t_jmenuobj* m = jmenu_lookup(gensym(k.item));
            ASSERT_NE(m, nullptr);
            choice = int(static_cast<t_jmenuitem*>(linklist_getindex(m->items, 0))->id);
        }
        bool closed = false;
        kiv::toolkit::test::when_modal([&](juce::Component& menu) {
            object_free(patcher);
            patcher = nullptr;
            closed = true;
            menu.exitModalState(choice);
        });
        // The last case's release reached no window of the program (its window was gone), which
        // would still count that button as held and take this press for a second button.
        kiv::test::release_input(display.get());
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), it->getScreenBounds().getCentre()));
        kiv::toolkit::test::set_button(display.get(), k.button, true);
        EXPECT_TRUE(kiv::toolkit::test::run_until(
            [&] { return closed && juce::Component::getCurrentlyModalComponent() == nullptr; },
            std::chrono::seconds(10)));
        kiv::test::release_input(display.get());
        pump();
        EXPECT_EQ(received("pick"), 0);
    }
}

}  // namespace patcher_toolbar_items
