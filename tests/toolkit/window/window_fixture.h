// Window objects over a recording owner ("testowner") and a window double that records what
// the window object asks of it; the shell's alert and save panel are scripted.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/jwind.h"
#include "kiv/jwind_window.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "window/jwind_internal.h"

namespace kiv::toolkit::test {

using kiv::objects::as_method;

// Puts one space between words. Empty words at the front leave no space, because the test looks at
// the text so far: "" and "a" give "a".
inline std::string join(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The owner: answers the owner protocol from scripted values and records every call.
struct t_testowner {
    // The object header comes first, so a pointer to the owner also serves as an object pointer.
    object ob;
    void* obex;
    // The fields from here to rect are published as attributes by their offsets. A field's type
    // must match the type name given in testowner_initclass.
    char dirty;
    symbol* filename;
    symbol* name;
    symbol* title;
    symbol* filepath;
    symbol* savefilepath;
    object* patcher;
    double rect[4];
    t_jwind* window;  // freed on "close" when free_on_close is set
    // A pointer, because object_alloc runs no C++ constructors. testowner_setup creates the vector
    // and testowner_free deletes it.
    std::vector<std::string>* log;
    // Scripted answers.
    short okclose_answer;
    t_atom_long refcountoverride;
    t_atom_long forbidclose;
    t_atom_long saveto_result;
    t_atom_long rawsave_result;
    t_atom_long rawsave_handled;
    char free_on_close;
    // Stays the property of the test that sets it; testowner_free does not delete it.
    std::function<void()>* on_okclose;  // run after "okclose" wrote its answer
};

// The protocol methods log here before they do anything else, so the log also gives the order of
// the calls.
inline void record(t_testowner* x, std::string line)
{
    x->log->push_back(std::move(line));
}

// A null symbol or a symbol without text gives an empty string.
inline std::string name_of(symbol* s)
{
    return s && s->name ? s->name : "";
}

inline void testowner_okclose(t_testowner* x, const char* question, short* answer)
{
    record(x, std::string("okclose ") + question);
    *answer = x->okclose_answer;
    // The answer is already written, so the function can change the owner or the window in the
    // middle of a close.
    if (x->on_okclose)
        (*x->on_okclose)();
}

inline void* testowner_refcountoverride(t_testowner* x)
{
    record(x, "refcountoverride");
    // Methods hand integers back in a pointer-sized result, and the caller casts them again.
    return reinterpret_cast<void*>(x->refcountoverride);
}

inline void* testowner_forbidclose(t_testowner* x)
{
    record(x, "forbidclose");
    return reinterpret_cast<void*>(x->forbidclose);
}

// The log line is the name, the folder and the flag with single spaces between them, for example
// "saveto a.txt 3 0".
inline void* testowner_saveto(t_testowner* x, const char* name, t_atom_long folder, t_atom_long flag)
{
    record(x, "saveto " + std::string(name) + " " + std::to_string(folder) + " " + std::to_string(flag));
    return reinterpret_cast<void*>(x->saveto_result);
}

// Both values are scripted: whether the owner took over the save, and the result. The handled
// pointer must not be null here.
inline void* testowner_rawsave(t_testowner* x, t_atom_long* handled)
{
    record(x, "rawsave");
    *handled = x->rawsave_handled;
    return reinterpret_cast<void*>(x->rawsave_result);
}

inline void testowner_hidewindow(t_testowner* x)
{
    record(x, "hidewindow");
}

inline void testowner_close(t_testowner* x)
{
    record(x, "close");
    if (x->free_on_close && x->window) {
        t_jwind* w = x->window;
        // Cleared before the window is freed, so that neither a nested "close" nor the teardown of
        // the fixture finds the old pointer and frees the window twice.
        x->window = nullptr;
        object_free(w);
    }
}

inline void testowner_close_canceled(t_testowner* x)
{
    record(x, "close_canceled");
}

// Reports that the owner has no component. A null c is allowed, and the call is still logged.
inline void testowner_getcomponent(t_testowner* x, juce::Component** c)
{
    record(x, "getcomponent");
    if (c)
        *c = nullptr;
}

// Attributes that log their setting: "<name> <values>".
inline t_kiv_err logged_set(t_testowner* x, void* attr, t_atom_long ac, atom* av)
{
    auto* name = static_cast<symbol*>(object_method(attr, gensym("getname")));
    std::string line = name_of(name);
    // Values are logged without their fraction: 400.7 appears as 400.
    for (t_atom_long i = 0; i < ac; ++i)
        line += " " + std::to_string(static_cast<long>(atom_getfloat(av + i)));
    record(x, line);
    // For "rect" the setter also has to store the values, at most four of them; the other names
    // are logged only.
    if (name == gensym("rect"))
        for (t_atom_long i = 0; i < ac && i < 4; ++i)
            x->rect[i] = atom_getfloat(av + i);
    return 0;
}

// The static inside an inline function is one object for the whole program, so all test files that
// include this header share the class pointer. Returning a reference lets testowner_initclasses
// assign it.
inline kivclass*& testowner_class()
{
    static kivclass* c = nullptr;
    return c;
}

// The same owner with a "rawsave" method.
inline kivclass*& rawsaver_class()
{
    static kivclass* c = nullptr;
    return c;
}

inline void* testowner_setup(t_testowner* x)
{
    // Only the log is set up here; the remaining fields start as object_alloc leaves them.
    x->log = new std::vector<std::string>;
    // A fresh unique name for each owner keeps several owners apart in the same namespace.
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

inline void* testowner_new()
{
    return testowner_setup(static_cast<t_testowner*>(object_alloc(testowner_class())));
}

// Each class needs its own constructor function, because the constructor has to name the class it
// allocates.
inline void* rawsaver_new()
{
    return testowner_setup(static_cast<t_testowner*>(object_alloc(rawsaver_class())));
}

// Does not free the window: the fixture or "close" must have done that before.
inline void testowner_free(t_testowner* x)
{
    delete x->log;
}

// Builds either owner class with the same methods and attributes; only the name and the
// constructor come from the caller.
inline kivclass* testowner_initclass(const char* name, method mnew)
{
    kivclass* c = class_new(name, mnew, as_method(&testowner_free), sizeof(t_testowner), nullptr, 0);
    // Tells the class where the obex pointer lies in the struct.
    class_obexoffset_set(c, offsetof(t_testowner, obex));
    class_addmethod(c, as_method(&testowner_okclose), "okclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_refcountoverride), "refcountoverride", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_forbidclose), "forbidclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_saveto), "saveto", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_close), "close", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_close_canceled), "close_canceled", atomtype_cant, 0);
    class_addmethod(c, as_method(&testowner_getcomponent), "getcomponent", atomtype_cant, 0);
    // Plain attributes without a getter or setter of their own: they read and write the field at
    // the offset, and setting them leaves nothing in the log.
    const auto add = [c](const char* name, const char* type, std::size_t offset) {
        class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
    };
    add("dirty", "char", offsetof(t_testowner, dirty));
    add("filename", "symbol", offsetof(t_testowner, filename));
    add("name", "symbol", offsetof(t_testowner, name));
    add("title", "symbol", offsetof(t_testowner, title));
    add("filepath", "symbol", offsetof(t_testowner, filepath));
    add("savefilepath", "symbol", offsetof(t_testowner, savefilepath));
    add("patcher", "object", offsetof(t_testowner, patcher));
    // Reads come straight from the field, while writes go through logged_set and so appear in the
    // log.
    class_addattr(c, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, as_method(&logged_set),
                                           0, static_cast<t_atom_long>(offsetof(t_testowner, rect))));
    // These two have no field behind them: setting them leaves a log line and nothing to read
    // back.
    for (const char* logged : {"windowrect", "inhibitosboundsconstraints"})
        class_addattr(c, attribute_new(logged, gensym("long"), 0, nullptr, as_method(&logged_set)));
    class_register(gensym("nobox"), c);
    return c;
}

// Once per process: the classes stay registered when the kernel stops and starts again.
inline void testowner_initclasses()
{
    if (testowner_class())
        return;
    testowner_class() = testowner_initclass("testowner", as_method(&testowner_new));
    rawsaver_class() = testowner_initclass("testowner_rawsave", as_method(&rawsaver_new));
    // Added to the second class alone, so tests can compare an owner that offers "rawsave" with
    // one that does not.
    class_addmethod(rawsaver_class(), as_method(&testowner_rawsave), "rawsave", atomtype_cant, 0);
}

// The window double: flags and calls as the window object sees them; never on the desktop.
class FakeWindow : public TopLevelWindow {
public:
    // Keeps a reference to the log, which must therefore outlive the window. The limits set here
    // are the "constrain 50 50 32768 32768" that an untouched window saves.
    FakeWindow(t_jwind* w, object* owner, std::vector<std::string>& log) : TopLevelWindow(w, owner, "fake"), log_(log)
    {
        setResizeLimits(50, 50, 32768, 32768);
        setBounds(100, 100, 300, 200);
    }

    int getDesktopWindowStyleFlags() const override
    {
        // Worked out from the current fields at each call, so a changed flag shows at once, with
        // no rebuild in between.
        int s = juce::ComponentPeer::windowHasDropShadow;
        if (!plain)
            s |= juce::ComponentPeer::windowHasTitleBar;
        if (isResizable())
            s |= juce::ComponentPeer::windowIsResizable;
        if (hasMinimiseButton)
            s |= juce::ComponentPeer::windowHasMinimiseButton;
        if (hasZoomButton)
            s |= juce::ComponentPeer::windowHasMaximiseButton;
        if (hasCloseButton)
            s |= juce::ComponentPeer::windowHasCloseButton;
        if (floating)
            s |= floatingStyle;
        if (headsUp)
            s |= headsUpStyle;
        return s;
    }
    // The text depends on the switch at the moment of the call, which lets a test tell a rebuild
    // held back from one carried out.
    void recreateDesktopWindow() override { log_.push_back(recreate_disabled ? "rebuild later" : "rebuild"); }
    void setRecreateDisabled(bool d) override
    {
        recreate_disabled = d;
        log_.push_back(d ? "rebuilds off" : "rebuilds on");
    }
    void setFloating(bool f) override { floating = f; }
    void setPlainBorder(bool p) override { plain = p; }
    void setReallyFullScreen(bool f) override { full = f; }
    bool isFullScreen() const override { return full; }
    void setTopmost(bool) override {}
    void makeVisible() override { log_.push_back("makeVisible"); }
    void makeInvisible() override { log_.push_back("makeInvisible"); }
    void updateComponent() override { log_.push_back("updateComponent"); }
    void updateTitle() override { log_.push_back("updateTitle"); }
    void updateDirty() override { log_.push_back("updateDirty"); }
    void updateBackgroundColor() override { log_.push_back("updateBackgroundColor"); }
    void updateUserWantsMenu() override { log_.push_back("updateUserWantsMenu"); }
    void moveIfOffDisplay() override {}
    // A 22-pixel title bar above the content.
    juce::Rectangle<int> getBoundsForContentComponentBounds(juce::Rectangle<int> c) override
    {
        // withTop moves only the top edge, so the height grows: content at y 100 with height 200
        // gives y 78 and height 222.
        return c.withTop(c.getY() - 22);
    }

    bool plain = false;
    bool floating = false;
    bool full = false;
    bool recreate_disabled = false;

private:
    std::vector<std::string>& log_;
};

class ConsoleLines : public kiv::CoreInterface {
public:
    // Keeps a copy of the text and drops the sender and the numbers. Lines pile up until the
    // fixture clears them before the next test.
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

struct WindowTestConsole {
    static ConsoleLines& get()
    {
        // One instance for the whole program: the kernel is given its address, and the tests read
        // the same lines.
        static ConsoleLines c;
        return c;
    }
};

// The kernel with the patcher layer and the window and owner classes, once for the program,
// with the user's support folder in a temporary folder.
class WindowKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string name = (std::filesystem::temp_directory_path() / "kiv_jwind_XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a buffer that can be
        // changed.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        home() = name;
        // Set before the core starts, so that the kernel finds the temporary folder from the
        // beginning.
        setenv("XDG_DATA_HOME", name.c_str(), 1);
        kiv::set_core_interface(&WindowTestConsole::get());
        // The order matters: first the core, then the patcher layer, then the classes that are
        // registered with them.
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        jwind_initclass();
        testowner_initclasses();
    }
    void TearDown() override
    {
        obex_shutdown();
        kiv_core_deinit();
        // Taken away after the core has stopped, so messages posted during the shutdown still have
        // a receiver.
        kiv::set_core_interface(nullptr);
        std::filesystem::remove_all(home());
        unsetenv("XDG_DATA_HOME");
    }
    static std::string& home()
    {
        static std::string h;
        return h;
    }
};

// Windows made as doubles, and the shell's alert and save panel answering from scripts.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console().lines.clear();
        // The lambda captures the fixture, so TearDown has to replace it before the fixture goes
        // away.
        set_top_level_window_factory([this](t_jwind* w, object* owner) -> std::unique_ptr<TopLevelWindow> {
            // Read at each creation, so a test can switch to windows without a component halfway
            // through.
            if (!make_windows)
                return nullptr;
            return std::make_unique<FakeWindow>(w, owner, window_log);
        });
        WindowShell shell;
        shell.advise = [this](t_jwind*, const char* question) {
            questions.push_back(question);
            // With no answer left the reply is 3, cancel, so a question the test did not foresee
            // keeps the window open. It is written as a short because both returns of the lambda
            // must have the same type.
            if (advise_answers.empty())
                return short{3};
            const short a = advise_answers.front();
            advise_answers.pop_front();
            return a;
        };
        shell.save_panel = [this](const SavePanelRequest& r, SavePanelChoice& c) {
            panels.push_back(r);
            // The choice is filled in even when the panel reports that nothing was chosen; the
            // result alone decides.
            c = panel_choice;
            return panel_chooses;
        };
        set_window_shell(std::move(shell));
    }

    void TearDown() override
    {
        // Each window is freed before its owner, while the shell and the factory are still in
        // place. A window that "close" has freed left a null pointer and is skipped.
        for (t_testowner* o : owners) {
            if (o->window)
                object_free(o->window);
            object_free(o);
        }
        set_window_shell({});
        set_top_level_window_factory({});
    }

    // Pass "testowner_rawsave" as the class for an owner with "rawsave". The title is written
    // straight to the field and is not logged. TearDown frees the owner.
    t_testowner* new_owner(const char* title = "Scratch", const char* classname = "testowner")
    {
        auto* o = static_cast<t_testowner*>(object_new(gensym("nobox"), gensym(classname)));
        o->title = gensym(title);
        owners.push_back(o);
        return o;
    }

    t_jwind* new_window(t_testowner* owner)
    {
        atom a;
        atom_setobj(&a, owner);
        auto* w = static_cast<t_jwind*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        // The owner is the one creation argument. The pointer kept here is how "close" and
        // TearDown reach the window, so use one window for each owner: a second would replace the
        // first, which would then not be freed.
        owner->window = w;
        return w;
    }

    // Valid only for windows made while make_windows is true; otherwise there is no component to
    // refer to.
    static FakeWindow& fake(t_jwind* w) { return *static_cast<FakeWindow*>(w->component); }

    static t_atom_long close(t_jwind* w)
    {
        // Sent in the form of a typed message: the selector, a count of 0 and no atoms.
        return reinterpret_cast<t_atom_long>(object_method(w, gensym("close"), gensym("close"), 0, nullptr));
    }

    // "window" with the words of the text.
    static void window(t_jwind* w, const char* text, object* caller = nullptr)
    {
        // Starting from a zero count and a null pointer makes the parser allocate the atoms, which
        // are freed after the call. The count travels as a pointer-sized argument.
        t_atom_long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, text);
        object_method(w, gensym("window"), caller, reinterpret_cast<void*>(ac), av);
        sysmem_freeptr(av);
    }

    // Reads an attribute as doubles. An attribute that cannot be read gives an empty vector, and
    // atoms that were allocated are freed in either case.
    static std::vector<double> numbers(void* x, const char* attr)
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::vector<double> out;
        if (object_attr_getvalueof(x, gensym(attr), &ac, &av) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                out.push_back(atom_getfloat(av + i));
        if (av)
            sysmem_freeptr(av);
        return out;
    }

    static ConsoleLines& console() { return WindowTestConsole::get(); }
    // In order of creation, so owners[0] belongs to the first window of a test.
    std::vector<t_testowner*> owners;
    bool make_windows = true;
    std::vector<std::string> window_log;
    std::vector<std::string> questions;
    // Used from the front, one for each question.
    std::deque<short> advise_answers;
    std::vector<SavePanelRequest> panels;
    SavePanelChoice panel_choice;
    // False by default: unless a test says otherwise, the save panel counts as cancelled.
    bool panel_chooses = false;
};

}  // namespace kiv::toolkit::test
