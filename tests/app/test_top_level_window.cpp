// The program's document windows, real windows on the display (run under Xvfb), made by window
// objects through the factory the program installs at start-up.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jm.h"
#include "kiv/jwind.h"
#include "menus/menu_bar.h"
#include "kiv/patcherview_neighbours.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "window/frame_bounds.h"
#include "window/kiv_top_level_window.h"
#include "window/window_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using kiv::app::FrameTerms;
using kiv::app::KivTopLevelWindow;
using kiv::app::test::t_windowowner;

using kiv::toolkit::test::run_until;

// A frame with toolbars around its canvas, as the patcher window frame has them.
class ToolbarFrame : public kiv::patcherview::PatcherFrame {
public:
    // Passes this frame's own bar sizes to the shared conversion through frame_terms, so the
    // values a test puts in message and thickness decide the result.
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> c) override
    {
        return kiv::app::getBoundsForPatcherComponentBounds(c, kiv::app::frame_terms(*this));
    }
    // The four update hooks do nothing, because the bars here are only numbers and there are no
    // bar components to refresh.
    void updateTabs() override {}
    void updateObtrusiveErrors() override {}
    void updateToolbarTimers() override {}
    void updateToolbars() override {}
    // Container 2 is the one that can show a bar; the other containers report height 0.
    int getShownBarHeight(int container) override { return container == 2 ? message : 0; }
    // The side is used directly as the index, so it must be 0 to 3. The resizing test fills 0 as
    // left, 1 as top and 3 as bottom.
    int getCountedToolbarThickness(int side) override { return thickness[side]; }

    int message = 0;
    int thickness[4] = {0, 0, 0, 0};
};

// Starts the program's layers once for the whole suite and gives each test real windows through
// open(). Every pair made there is kept in made and freed in TearDown, so a test that frees a
// window itself must take its pair out of made first.
class DocumentWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failed start returns from here at once, so the owner class is registered only after
        // the layers have come up.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::app::test::windowowner_initclass();
    }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    void TearDown() override
    {
        // The window goes before its owner, since it was created with a pointer to that owner.
        for (auto& [owner, wind] : made) {
            object_free(wind);
            object_free(owner);
        }
    }

    // A window object over a new owner; the window's content rectangle is `rect` (x, y 0: none).
    std::pair<t_windowowner*, t_jwind*> open(juce::Rectangle<int> rect = {0, 0, 300, 200})
    {
        // The owner's rectangle is filled in before the window object exists, so that it is
        // already there when the window looks for its place.
        auto* owner = static_cast<t_windowowner*>(object_new(gensym("nobox"), gensym("windowowner")));
        owner->windowrect[0] = rect.getX();
        owner->windowrect[1] = rect.getY();
        owner->windowrect[2] = rect.getWidth();
        owner->windowrect[3] = rect.getHeight();
        atom a;
        // The owner travels as the single object argument of jwind; this is what ties the two
        // together.
        atom_setobj(&a, owner);
        auto* wind = static_cast<t_jwind*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        made.emplace_back(owner, wind);
        return {owner, wind};
    }

    // The component attribute comes back as an untyped pointer to the toolkit's window base class.
    // It is cast to exactly that class first, and only then can dynamic_cast check that the
    // program's own window type was made.
    static KivTopLevelWindow& window_of(t_jwind* wind)
    {
        auto* w = dynamic_cast<KivTopLevelWindow*>(
            static_cast<kiv::toolkit::TopLevelWindow*>(object_attr_getobj(wind, gensym("component"))));
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // Cascade positions are measured from the usable part of the primary display, which need not
    // begin at 0, 0 when a panel takes up an edge.
    static juce::Point<int> origin()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getPosition();
    }

    // Finds where the content starts on the screen. The window bounds for content at 0, 0 start at
    // minus the frame's left and top sizes, so subtracting them adds the frame back: with bounds
    // starting at (-4, -24), a window at (56, 56) has its content at (60, 80). The 10 by 10 size
    // has no effect on the result.
    static juce::Point<int> content_position(KivTopLevelWindow& w)
    {
        const auto b = w.getBoundsForContentComponentBounds({0, 0, 10, 10});
        return w.getPosition() - b.getPosition();
    }

    std::vector<std::pair<t_windowowner*, t_jwind*>> made;
};

TEST_F(DocumentWindow, TheProgramMakesItsOwnWindowForAWindowObject)
{
    auto [owner, wind] = open({60, 80, 300, 200});
    KivTopLevelWindow& w = window_of(wind);
    EXPECT_TRUE(w.isOnDesktop());
    EXPECT_EQ(content_position(w), juce::Point<int>(60, 80));
    // 127 is what a window reports when it holds no cascade slot; a window that was given a place
    // takes none.
    EXPECT_EQ(w.cascadeSlot(), 127);
    EXPECT_EQ(w.getBorderThickness(), juce::BorderSize<int>());
}

TEST_F(DocumentWindow, WindowsWithoutAPlaceCascadeAndAMovedOneFreesItsSlot)
{
    std::vector<KivTopLevelWindow*> windows;
    // The default rectangle has x and y 0, which means no place, so each of these windows is put
    // in the cascade. The pointers stay valid because made keeps the windows until TearDown.
    for (int i = 0; i < 3; ++i)
        windows.push_back(&window_of(open().second));
    // Slot n puts the content at 25 + 25n across and 47 + 25n down from the origin, so slot 2
    // gives 75, 97.
    const juce::Point<int> expected[3] = {{25, 47}, {50, 72}, {75, 97}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(content_position(*windows[static_cast<size_t>(i)]), origin() + expected[i]) << i;
        EXPECT_EQ(windows[static_cast<size_t>(i)]->cascadeSlot(), i);
    }
    // Moving the first window gives up slot 0. The next window must then take slot 0 again, the
    // lowest free one, and not go on to slot 3.
    windows[0]->setTopLeftPosition(400, 300);
    EXPECT_EQ(windows[0]->cascadeSlot(), 127);
    KivTopLevelWindow& fourth = window_of(open().second);
    EXPECT_EQ(content_position(fourth), origin() + expected[0]);
    // Hiding a window frees its slot too.
    object_method(made[1].second, gensym("invis"));
    // made[1] is the second window opened, which held slot 1, so the new window appears at the
    // second expected position.
    EXPECT_EQ(content_position(window_of(open().second)), origin() + expected[1]);
}

// Sizing from the bottom edge stops when the canvas, not the window, is 50 high.
TEST_F(DocumentWindow, ResizingLimitsTheCanvasWhateverToolbarsShow)
{
    struct Case {
        int top, bottom, left, message;
    };
    // The cases are no bars at all, a top bar alone, and bars at the top, bottom and left together
    // with the message bar.
    for (const Case c : {Case{0, 0, 0, 0}, Case{30, 0, 0, 0}, Case{30, 24, 40, 18}}) {
        // The frame lives for one pass of the loop only. The owner and window are therefore made
        // by hand instead of with open(), and freed at the end of the pass while the frame they
        // point to still exists.
        ToolbarFrame frame;
        frame.thickness[1] = c.top;
        frame.thickness[3] = c.bottom;
        frame.thickness[0] = c.left;
        frame.message = c.message;
        auto* owner = static_cast<t_windowowner*>(object_new(gensym("nobox"), gensym("windowowner")));
        // Both pointers are set before the window is created, so the frame becomes its content
        // instead of an empty window being measured.
        owner->frame = &frame;
        owner->component = &frame;
        owner->windowrect[0] = 100;
        owner->windowrect[1] = 100;
        owner->windowrect[2] = 400;
        owner->windowrect[3] = 300;
        atom a;
        atom_setobj(&a, owner);
        auto* wind = static_cast<t_jwind*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        KivTopLevelWindow& w = window_of(wind);
        object_method(wind, gensym("vis"));
        // Without the frame inside this window, its bounds would not follow the resizing and the
        // canvas sizes below would mean nothing.
        ASSERT_EQ(frame.getTopLevelComponent(), &w);
        const auto before = w.getBounds();
        // The four flags are top, left, bottom and right. Only the bottom edge is dragged, asking
        // for a height of 10, far below what the canvas minimum allows.
        w.getConstrainer()->setBoundsForComponent(&w, before.withHeight(10), false, false, true, false);
        const FrameTerms terms = kiv::app::frame_terms(frame);
        // Works back from the frame's actual size to the canvas, so the limit is checked on the
        // canvas itself whatever the bars add around it.
        const auto canvas = kiv::app::getPatcherComponentBoundsForPatcherFrameComponentBounds(
            frame.getBounds(), terms);
        EXPECT_EQ(canvas.getHeight(), 50) << c.top << " " << c.bottom << " " << c.message;
        // When the limit stops a drag of the bottom edge, the top edge must stay where it was.
        EXPECT_EQ(w.getY(), before.getY());
        // Far too wide: the canvas stops at 32,768.
        w.getConstrainer()->setBoundsForComponent(&w, w.getBounds().withWidth(40000), false, false, false, true);
        EXPECT_EQ(kiv::app::getPatcherComponentBoundsForPatcherFrameComponentBounds(frame.getBounds(), terms)
                      .getWidth(),
                  32768);
        // Window first, then owner, both before the frame goes out of scope.
        object_free(wind);
        object_free(owner);
    }
}

TEST(FrameBounds, CanvasAndFrameConversionsAreInverses)
{
    const FrameTerms cases[] = {{}, {18, 0, 30, 0, 0, 0, 0}, {40, 44, 30, 10, 24, 0, 0}, {0, 0, 0, 0, 0, 1, 220},
                                {22, 40, 30, 0, 24, 1, 180}};
    for (const FrameTerms& t : cases)
        for (const juce::Rectangle<int> canvas : {juce::Rectangle<int>{0, 0, 50, 50}, {-20, 37, 640, 480}}) {
            // Goes from canvas to frame and back. The second canvas starts at a negative x, so
            // positions left of the origin must survive as well as sizes.
            const auto frame = kiv::app::getBoundsForPatcherComponentBounds(canvas, t);
            EXPECT_EQ(kiv::app::getPatcherComponentBoundsForPatcherFrameComponentBounds(frame, t), canvas)
                << t.barHeight << " " << t.top << " " << t.drawer;
            // The round trip alone would also pass if both conversions ignored the terms, so the
            // frame's size is checked too: bars add to the height, while the sides, divider and
            // drawer add to the width.
            EXPECT_EQ(frame.getHeight(), canvas.getHeight() + t.barHeight + t.top + t.bottom);
            EXPECT_EQ(frame.getWidth(), canvas.getWidth() + t.left + t.right + t.divider + t.drawer);
        }
}

TEST_F(DocumentWindow, HalfTransparentBackgroundIsOpaqueUnlessPlainOrAllowed)
{
    struct Case {
        bool plain, allowed;
        float alpha;
    };
    // With the owner's alpha at 0.5, the first case is forced to 1; a plain border or the owner's
    // permission is each enough to keep the 0.5.
    for (const Case c : {Case{false, false, 1.0f}, Case{true, false, 0.5f}, Case{false, true, 0.5f}}) {
        auto [owner, wind] = open({100, 100, 200, 150});
        owner->bgcolor[3] = 0.5;
        owner->enabletransparentbgwithtitlebar = c.allowed;
        KivTopLevelWindow& w = window_of(wind);
        w.setPlainBorder(c.plain);
        // Colours hold alpha in 8 bits, so 0.5 comes back as about 0.502 and needs the tolerance.
        EXPECT_NEAR(w.getOwnerBackgroundColor().getFloatAlpha(), c.alpha, 0.01f) << c.plain << c.allowed;
        w.updateBackgroundColor();
        // Where the desktop cannot show semi-transparent windows, the window must stay opaque even
        // though its colour keeps the alpha of 0.5.
        const bool opaque = c.alpha == 1.0f || !juce::Desktop::canUseSemiTransparentWindows();
        EXPECT_EQ(w.isOpaque(), opaque);
    }
}

TEST_F(DocumentWindow, StyleChangesWhileRebuildsAreOffRebuildOnceLater)
{
    auto [owner, wind] = open({100, 100, 200, 150});
    KivTopLevelWindow& w = window_of(wind);
    object_method(wind, gensym("vis"));
    // Cleared after the window is shown, so that the log holds only what the style changes cause.
    owner->log->clear();
    const int before = w.recreations();
    // While rebuilds are off, style changes are only remembered. Turning them on again does the
    // outstanding work once, so two changes cost one rebuild.
    w.setRecreateDisabled(true);
    w.setFloating(true);
    w.setPlainBorder(true);
    EXPECT_EQ(w.recreations(), before);
    w.setRecreateDisabled(false);
    EXPECT_EQ(w.recreations(), before + 1);
    // Activation lines come and go with the keyboard focus and are not part of what is tested, so
    // they are dropped before the exact comparison.
    std::erase_if(*owner->log, [](const std::string& line) { return line.rfind("activate", 0) == 0; });
    EXPECT_EQ(*owner->log, (std::vector<std::string>{"recreate_invis", "recreate_vis"}));
    EXPECT_TRUE(w.isVisible());
    // Both remembered changes must have reached the new native window: the floating flag is on,
    // and the plain border has removed the title bar.
    EXPECT_TRUE(w.getDesktopWindowStyleFlags() & KivTopLevelWindow::floatingStyle);
    EXPECT_FALSE(w.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasTitleBar);
    // Setting the same value again rebuilds nothing.
    w.setFloating(true);
    EXPECT_EQ(w.recreations(), before + 1);
}

// A floating window is a utility window kept above the others, on the native window itself.
TEST_F(DocumentWindow, FloatingWindowIsAUtilityWindowAbove)
{
    auto [owner, wind] = open({100, 100, 200, 150});
    KivTopLevelWindow& w = window_of(wind);
    w.setFloating(true);
    // A separate connection to the X server reads the properties back from the server, not from
    // the window object's own state.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // JUCE hands the X window id over as a pointer, so it goes through an integer of pointer size
    // to become an id again.
    const auto xw = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(w.getWindowHandle()));
    // Reads a property that is a list of atoms, up to 64 of them. The list is empty when the
    // property is missing or has another type.
    const auto atoms = [&](const char* name) {
        std::vector<Atom> out;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, xw, XInternAtom(d, name, False), 0, 64, False, XA_ATOM, &type, &format, &n, &rest,
                               &data) == Success &&
            data) {
            // Xlib delivers 32-bit property items as an array of longs, which is the size of Atom,
            // so the data can be read as atoms directly.
            const auto* a = reinterpret_cast<const Atom*>(data);
            out.assign(a, a + n);
            XFree(data);
        }
        return out;
    };
    const auto has = [&](const std::vector<Atom>& list, const char* name) {
        return std::find(list.begin(), list.end(), XInternAtom(d, name, False)) != list.end();
    };
    EXPECT_TRUE(has(atoms("_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_TRUE(has(atoms("_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    XCloseDisplay(d);
}

// "showmenubar" gives back the bar that "hidemenubar" took, to every kind of window.
TEST_F(DocumentWindow, ShowingTheMenuBarsGivesEachWindowItsBarBack)
{
    // A bar is created and installed only if none is there yet. A null bar means one was already
    // installed, and the clean-up at the end then leaves it alone.
    t_jm_bar* bar = kiv::toolkit::installed_menu_bar() ? nullptr : jm_getbar();
    if (bar)
        jm_setbar(bar);
    // Each kind is a change applied to a window that is already visible; the last one says through
    // its attribute that it wants no menu.
    const struct {
        const char* kind;
        void (*make)(t_jwind*, KivTopLevelWindow&);
    } cases[] = {
        {"plain", [](t_jwind*, KivTopLevelWindow&) {}},
        {"floating", [](t_jwind*, KivTopLevelWindow& w) { w.setFloating(true); }},
        {"no menu wanted", [](t_jwind* x, KivTopLevelWindow&) { object_attr_setchar(x, gensym("hasmenu"), 0); }},
    };
    for (const auto& c : cases) {
        auto [owner, wind] = open({100, 100, 200, 150});
        KivTopLevelWindow& w = window_of(wind);
        object_method(wind, gensym("vis"));
        c.make(wind, w);
        EXPECT_NE(w.getMenuBarComponent(), nullptr) << c.kind;
        // The switch is static and works on all the windows at once, not on one of them.
        KivTopLevelWindow::setMenuBarsHidden(true);
        EXPECT_EQ(w.getMenuBarComponent(), nullptr) << c.kind;
        KivTopLevelWindow::setMenuBarsHidden(false);
        EXPECT_NE(w.getMenuBarComponent(), nullptr) << c.kind;
    }
    if (bar) {
        // The bar is uninstalled before it is destroyed, so the toolkit is not left pointing at
        // freed memory.
        jm_setbar(nullptr);
        jm_destroybar(bar);
    }
}

TEST_F(DocumentWindow, FullScreenSurvivesARebuild)
{
    auto [owner, wind] = open({100, 100, 200, 150});
    KivTopLevelWindow& w = window_of(wind);
    object_method(wind, gensym("vis"));
    w.setReallyFullScreen(true);
    // The window manager answers a full-screen request later, through events, so the state has to
    // be waited for.
    ASSERT_TRUE(run_until([&] { return w.isFullScreen(); }));
    const int before = w.recreations();
    // Rebuilds are not turned off here, so changing the border replaces the native window at once,
    // and full screen has to be applied to the new one.
    w.setPlainBorder(true);
    EXPECT_EQ(w.recreations(), before + 1);
    EXPECT_TRUE(w.isFullScreen());
    w.setReallyFullScreen(false);
}

// The title strip must keep 50 pixels on some display (without a window manager's frame the
// strip is the whole window).
TEST_F(DocumentWindow, WindowOffEveryDisplayMovesBackOnto)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // How much of the window stays on the display, above the top or past the right edge.
    struct Case {
        bool above;
        int kept;
        bool moves;
    };
    // 50 pixels left on the display are enough and 49 are not, at the top as well as at the right.
    // Negative values put the window wholly outside, that many pixels beyond the edge.
    for (const Case c : {Case{true, -250, true}, Case{true, 49, true}, Case{true, 50, false}, Case{false, 50, false},
                         Case{false, 49, true}, Case{false, -300, true}}) {
        auto [owner, wind] = open({100, 100, 200, 150});
        KivTopLevelWindow& w = window_of(wind);
        // For a window 150 high with 50 kept, y is 100 above the area's top, which leaves its
        // lowest 50 rows visible. At the right edge, x is simply the edge less the kept width.
        const juce::Point<int> at = c.above ? juce::Point<int>(200, area.getY() - (w.getHeight() - c.kept))
                                            : juce::Point<int>(area.getRight() - c.kept, 200);
        w.setTopLeftPosition(at);
        // Used only in the failure message, where it shows whether a window manager's frame was
        // present.
        const int frameTop = kiv::app::native_frame_size(*w.getPeer()).getTop();
        w.moveIfOffDisplay();
        // A rescued window goes to a fixed place, 100 right and 100 down from the area's corner;
        // one that may stay must not move at all.
        const juce::Point<int> expected = c.moves ? area.getPosition() + juce::Point<int>(100, 100) : at;
        EXPECT_EQ(w.getPosition(), expected) << at.toString() << " frame " << frameTop;
    }
}

// The property names the file itself, byte for byte, whatever its name holds (':' and '\' are
// separators of written path names).
TEST_F(DocumentWindow, RepresentedFileAndEditedMarkAreOnTheNativeWindow)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("kiv_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Gives the property as text: a cardinal as its decimal number, anything else as its bytes. A
    // missing property gives an empty string.
    const auto property = [d](::Window xw, const char* name, Atom type) {
        Atom got = None;
        int format = 0;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(d, xw, XInternAtom(d, name, False), 0, 1024, False, type, &got, &format, &n, &rest,
                               &data) == Success &&
            data) {
            // A 32-bit item arrives as a long. For text, the length n is passed on so that the
            // bytes are taken exactly as stored.
            out = type == XA_CARDINAL ? std::to_string(*reinterpret_cast<long*>(data))
                                      : std::string(reinterpret_cast<char*>(data), n);
            XFree(data);
        }
        return out;
    };
    for (const char* name : {"song.kivpat", "two words \xc3\xa9.kivpat", "colon:name.kivpat", "Disk:x.kivpat",
                             "back\\slash.kivpat", "new\nline \"'$(x)`.kivpat"}) {
        const std::string file = (folder / name).string();
        std::ofstream(file) << "{}";
        auto [owner, wind] = open({100, 100, 200, 150});
        // The path and the dirty mark are set on the owner first, because the two update calls
        // below carry them from there to the native window.
        owner->filepath = gensym(file.c_str());
        owner->dirty = 1;
        KivTopLevelWindow& w = window_of(wind);
        w.updateTitle();
        w.updateDirty();
        EXPECT_EQ(w.representedFile(), file);
        EXPECT_TRUE(w.documentEdited());
        const auto xw = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(w.getWindowHandle()));
        // Any property type is accepted here, so the check is on the bytes alone and not on how
        // the text was labelled.
        EXPECT_EQ(property(xw, "_KIV_REPRESENTED_FILE", AnyPropertyType), file);
        EXPECT_EQ(property(xw, "_KIV_DOCUMENT_EDITED", XA_CARDINAL), "1") << name;
    }
    XCloseDisplay(d);
    std::filesystem::remove_all(folder);
}

TEST_F(DocumentWindow, ActivationIsReportedToTheApplicationAndTheCommandTarget)
{
    // The application object is found through the symbol it is bound to; its attributes name the
    // active windows.
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    auto [first_owner, first] = open({100, 100, 200, 150});
    auto [second_owner, second] = open({400, 100, 200, 150});
    // The content takes the keyboard focus, as a patcher view does.
    juce::Component content1, content2;
    for (auto* c : {&content1, &content2})
        c->setWantsKeyboardFocus(true);
    first_owner->component = &content1;
    second_owner->component = &content2;
    object_method(first, gensym("vis"));
    KivTopLevelWindow& w1 = window_of(first);
    // Focus changes arrive as events from the display, so activation is waited for before anything
    // is compared.
    ASSERT_TRUE(run_until([&] { return w1.isActiveWindow(); }));
    EXPECT_EQ(object_attr_getobj(app, gensym("activewindow")), first);
    EXPECT_EQ(object_attr_getobj(app, gensym("activenonfloatingwindow")), first);
    EXPECT_EQ(object_attr_getchar(first, gensym("active")), 1);
    // The owner is told -1 when its window becomes active and 0 when it stops being active, as the
    // last check shows.
    EXPECT_NE(std::find(first_owner->log->begin(), first_owner->log->end(), "activate -1"), first_owner->log->end());

    KivTopLevelWindow& w2 = window_of(second);
    // Made floating before it is shown, so that it already counts as floating when it first
    // becomes active.
    w2.setFloating(true);
    first_owner->log->clear();
    object_method(second, gensym("vis"));
    // One window gaining the focus and the other losing it are separate events, so both are waited
    // for.
    ASSERT_TRUE(run_until([&] { return w2.isActiveWindow() && !w1.isActiveWindow(); }));
    EXPECT_EQ(object_attr_getobj(app, gensym("activewindow")), second);
    // A floating window does not become the active non-floating one.
    EXPECT_EQ(object_attr_getobj(app, gensym("activenonfloatingwindow")), first);
    EXPECT_EQ(object_attr_getchar(first, gensym("active")), 0);
    EXPECT_NE(std::find(first_owner->log->begin(), first_owner->log->end(), "activate 0"), first_owner->log->end());
}

// Closing the front window leaves no pointer to it in the application object.
TEST_F(DocumentWindow, ClosingTheActiveWindowClearsTheApplicationsActiveWindows)
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    auto [owner, wind] = open({100, 100, 200, 150});
    juce::Component content;
    content.setWantsKeyboardFocus(true);
    owner->component = &content;
    object_method(wind, gensym("vis"));
    KivTopLevelWindow& w = window_of(wind);
    ASSERT_TRUE(run_until([&] { return w.isActiveWindow(); }));
    ASSERT_EQ(object_attr_getobj(app, gensym("activenonfloatingwindow")), wind);
    // The pair leaves made before the window is freed, or TearDown would free both objects a
    // second time.
    made.pop_back();
    object_free(wind);
    EXPECT_EQ(object_attr_getobj(app, gensym("activewindow")), nullptr);
    EXPECT_EQ(object_attr_getobj(app, gensym("activenonfloatingwindow")), nullptr);
    // The owner is freed last, since the window still refers to it while it is being closed.
    object_free(owner);
}

// The owner may close the window when told it became active again.
TEST_F(DocumentWindow, AWindowClosedWhileItsActivationIsReportedIsNotUsedAfterwards)
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    const auto opened_first = open({100, 100, 200, 150});
    const auto opened_second = open({400, 100, 200, 150});
    auto* const first_owner = opened_first.first;
    auto* const first = opened_first.second;
    auto* const second_owner = opened_second.first;
    auto* const second = opened_second.second;
    juce::Component content1, content2;
    for (auto* c : {&content1, &content2})
        c->setWantsKeyboardFocus(true);
    first_owner->component = &content1;
    second_owner->component = &content2;
    object_method(first, gensym("vis"));
    KivTopLevelWindow& w1 = window_of(first);
    ASSERT_TRUE(run_until([&] { return w1.isActiveWindow(); }));
    object_method(second, gensym("vis"));
    KivTopLevelWindow& w2 = window_of(second);
    ASSERT_TRUE(run_until([&] { return w2.isActiveWindow() && !w1.isActiveWindow(); }));
    // Set only now, after the window's first activation, so that it is the next one that closes
    // it. The owner clears the field when it has done so, which is what the wait below looks for.
    first_owner->close_on_activate = reinterpret_cast<object*>(first);
    // The owner will free this window itself, so the first pair is taken out of made; the second
    // stays for TearDown.
    made.erase(made.begin());
    // Asks for the focus as well, which leads to the report that destroys the window. From here on
    // w1 must not be used, and first serves only as an address to compare with.
    w1.toFront(true);
    ASSERT_TRUE(run_until([&] { return first_owner->close_on_activate == nullptr; }));
    // The application's attributes may settle after the owner has closed the window, so they get
    // time of their own before the final checks.
    EXPECT_TRUE(run_until([&] {
        return object_attr_getobj(app, gensym("activewindow")) != first &&
               object_attr_getobj(app, gensym("activenonfloatingwindow")) != first;
    }));
    EXPECT_NE(object_attr_getobj(app, gensym("activewindow")), first);
    EXPECT_NE(object_attr_getobj(app, gensym("activenonfloatingwindow")), first);
    // Only the owner is left to free, its window being gone already.
    object_free(first_owner);
}

}  // namespace
