// The layers the program starts below the shell, the theme colours the widgets read, and one
// recorder object that serves as find master, text-window owner and box client: it logs every
// find message, "selectline" and "mousedown" notification it gets, and answers "geterrorstatus"
// with a text the case sets.
#pragma once

#include <gtest/gtest.h>

// The toolkit's headers before the X server's, whose macros clash with them.
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/clearable_text_editor.h"
#include "kiv/close_button.h"
#include "kiv/find_component.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jed_frame.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"

#include <X11/keysym.h>

namespace kiv::test::findbar {

using kiv::objects::as_method;

struct t_recorder {
    object ob;
    symbol* syntax;
    t_atom_long dirty;
};

inline std::vector<std::string>& heard()
{
    static std::vector<std::string> log;
    return log;
}

// What the recorder answers to "geterrorstatus"; null: no answer.
inline const char*& error_status()
{
    static const char* status = nullptr;
    return status;
}

inline void recorder_plain(t_recorder*, symbol* s)
{
    heard().push_back(s->name);
}

#define KIV_TEST_FIND_MESSAGE(name) \
    inline void recorder_##name(t_recorder*) { heard().push_back(#name); }
KIV_TEST_FIND_MESSAGE(findreturnkeypressed)
KIV_TEST_FIND_MESSAGE(finddoneclicked)
KIV_TEST_FIND_MESSAGE(findtextchanged)
KIV_TEST_FIND_MESSAGE(findselectallclicked)
KIV_TEST_FIND_MESSAGE(findnextclicked)
KIV_TEST_FIND_MESSAGE(findprevclicked)
#undef KIV_TEST_FIND_MESSAGE

inline void recorder_results1(t_recorder*, double x, double y)
{
    heard().push_back("findresults1clicked " + std::to_string(int(x)) + " " + std::to_string(int(y)));
}
inline void recorder_results2(t_recorder*, double x, double y)
{
    heard().push_back("findresults2clicked " + std::to_string(int(x)) + " " + std::to_string(int(y)));
}
inline void recorder_geterrorstatus(t_recorder*, const char** out)
{
    if (error_status())
        *out = error_status();
}
inline void recorder_selectline(t_recorder*, t_atom_long line)
{
    heard().push_back("selectline " + std::to_string(line));
}
inline t_kiv_err recorder_notify(t_recorder*, symbol*, symbol* msg, void*, void*)
{
    if (msg == gensym("mousedown"))
        heard().push_back("mousedown");
    return 0;
}

// The components views were given, in order.
inline std::vector<juce::Component*>& contained()
{
    static std::vector<juce::Component*> components;
    return components;
}
inline void recorder_setcontainedcomponent(t_recorder*, object*, void* component)
{
    contained().push_back(static_cast<juce::Component*>(component));
}

inline kivclass*& recorder_class()
{
    static kivclass* c = nullptr;
    return c;
}

inline void set_theme_colour(const char* id, t_jrgba c)
{
    if (jcolor_setcolor(gensym(id), &c, nullptr) != 0)
        jcolor_new(gensym(id), &c, nullptr, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, "hidden");
}

// Colours far apart, so that a pixel tells which one was painted.
inline constexpr t_jrgba kFieldBackground{1, 1, 1, 1};
inline constexpr t_jrgba kFieldText{0, 0, 1, 1};
inline constexpr t_jrgba kCircle{1, 0, 0, 1};
inline constexpr t_jrgba kCross{0, 1, 0, 1};

class FindbarLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        closebutton_initclass();
        set_theme_colour("toolbar_searchbar_background", kFieldBackground);
        set_theme_colour("toolbar_searchbar_text", kFieldText);
        set_theme_colour("toolbar_enabled_off", kCircle);
        set_theme_colour("toolbar_background_active", kCross);
        kivclass* c = class_new("findtestrecorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
        const struct {
            method m;
            const char* name;
        } methods[] = {
            {as_method(&recorder_findreturnkeypressed), "findreturnkeypressed"},
            {as_method(&recorder_finddoneclicked), "finddoneclicked"},
            {as_method(&recorder_findtextchanged), "findtextchanged"},
            {as_method(&recorder_findselectallclicked), "findselectallclicked"},
            {as_method(&recorder_findnextclicked), "findnextclicked"},
            {as_method(&recorder_findprevclicked), "findprevclicked"},
            {as_method(&recorder_results1), "findresults1clicked"},
            {as_method(&recorder_results2), "findresults2clicked"},
            {as_method(&recorder_geterrorstatus), "geterrorstatus"},
            {as_method(&recorder_selectline), "selectline"},
            {as_method(&recorder_notify), "notify"},
            {as_method(&recorder_setcontainedcomponent), "setcontainedcomponent"},
        };
        for (const auto& m : methods)
            class_addmethod(c, m.m, m.name, atomtype_cant, 0);
        class_addattr(c, attr_offset_new("syntax", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_recorder, syntax)));
        class_addattr(c, attr_offset_new("dirty", gensym("long"), 0, nullptr, nullptr, offsetof(t_recorder, dirty)));
        class_register(gensym("nobox"), c);
        recorder_class() = c;
    }
};

inline ::testing::Environment* const findbar_layers = ::testing::AddGlobalTestEnvironment(new FindbarLayers);

// One recorder, freed with this.
class Recorder {
public:
    Recorder() : x_(static_cast<t_recorder*>(object_alloc(recorder_class())))
    {
        x_->syntax = gensym("");
        x_->dirty = 0;
    }
    ~Recorder() { object_free(x_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    object* get() const { return &x_->ob; }

private:
    t_recorder* x_;
};

class FindbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heard().clear();
        contained().clear();
        error_status() = nullptr;
    }
};

namespace tt = kiv::toolkit::test;

// Cases with the real pointer and keys on a window of the test's own.
class PointerTest : public FindbarTest {
protected:
    void SetUp() override
    {
        FindbarTest::SetUp();
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display)
            tt::warp_pointer(display.get(), 5, 5);
    }
    // Puts the component in its window and gives the window the keyboard focus.
    void show(juce::Component& c)
    {
        window.setBounds(c.getBounds().withPosition(40, 40));
        window.addAndMakeVisible(c);
        ASSERT_TRUE(tt::settle_window(window));
        ASSERT_TRUE(tt::focus_window(display.get(), window));
    }
    ::Window xwindow() const { return reinterpret_cast<::Window>(window.getPeer()->getNativeHandle()); }
    // Moves the pointer to a point of the component and runs until the toolkit had the move and
    // `done` answers true.
    void move(juce::Component& c, juce::Point<int> local, const std::function<bool()>& done = [] { return true; })
    {
        const juce::Point<int> at = c.localPointToGlobal(local);
        tt::move_pointer(display.get(), at.x, at.y);
        ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(), [&] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == at && done();
        }));
    }
    // Presses where the pointer is, releases at `up` (the same place when not given).
    void click(juce::Component* c = nullptr, juce::Point<int> up = {})
    {
        tt::set_button(display.get(), 1, true);
        ASSERT_TRUE(tt::run_until_button(true));
        if (c) {
            const juce::Point<int> at = c->localPointToGlobal(up);
            tt::move_pointer(display.get(), at.x, at.y);
        }
        tt::set_button(display.get(), 1, false);
        ASSERT_TRUE(tt::run_until_button(false));
        ASSERT_TRUE(tt::run_posted());
        ASSERT_TRUE(tt::run_until_no_double_click());
    }
    void click_at(juce::Component& c, juce::Point<int> local)
    {
        ASSERT_NO_FATAL_FAILURE(move(c, local));
        ASSERT_NO_FATAL_FAILURE(click());
    }

    tt::TestDisplay display = tt::open_test_display();
    tt::TestWindow window{{40, 40, 10, 10}};
};

inline juce::Colour colour_of(t_jrgba c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// The component painted into an image scaled by `scale`.
inline juce::Image painted(juce::Component& c, float scale = 1.0f)
{
    juce::Image img(juce::Image::ARGB, int(c.getWidth() * scale), int(c.getHeight() * scale), true);
    juce::Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, false);
    return img;
}

// Whether the pixel is near the colour in every channel.
inline bool near(juce::Colour pixel, juce::Colour want, int tolerance = 40)
{
    return std::abs(pixel.getRed() - want.getRed()) <= tolerance &&
           std::abs(pixel.getGreen() - want.getGreen()) <= tolerance &&
           std::abs(pixel.getBlue() - want.getBlue()) <= tolerance;
}

}  // namespace kiv::test::findbar
