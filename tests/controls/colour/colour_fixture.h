// The colour panel and selector with the kernel and the patcher layer, started once for the
// program with JUCE's GUI side: an application object naming the front window, a window whose
// command target is a view with a selection, boxes in a patcher whose controller records what
// it is asked, and proxies whose callbacks log their kinds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "colour/colorpanel_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcolorpanel.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/sysmem.h"
#include "kiv/x11_process.h"
#include "support/atoms.h"

namespace kiv::test::colour {

using kiv::objects::as_method;

// What the controller was asked, in order: "coalesce", "begin <title>", "setattr <attr>",
// "end".
inline std::vector<std::string>& controller_log()
{
    static std::vector<std::string> log;
    return log;
}

struct tcontroller {
    object ob;
};

inline void* tcontroller_new(object*)
{
    return object_alloc(class_findbyname(gensym("nobox"), gensym("jpatchercontroller")));
}
inline void tcontroller_coalesce(tcontroller*)
{
    controller_log().push_back("coalesce");
}
inline void tcontroller_begin(tcontroller*, const char* title)
{
    controller_log().push_back(std::string("begin ") + (title ? title : ""));
}
inline void tcontroller_end(tcontroller*)
{
    controller_log().push_back("end");
}
// attribute, inheritance, n, n values, targets: sets the values as an undoable step would.
inline void tcontroller_setattr(tcontroller*, symbol*, long ac, atom* av)
{
    const long n = static_cast<long>(atom_getlong(av + 2));
    controller_log().push_back(std::string("setattr ") + atom_getsym(av)->name + " " +
                               std::to_string(atom_getlong(av + 1)) + " " + std::to_string(n));
    for (long i = 3 + n; i < ac; ++i)
        object_attr_setvalueof(atom_getobj(av + i), atom_getsym(av), n, av + 3);
}

// A box with "color", "bgcolor" (the style's "color") and "colorattrname".
struct tcolourbox {
    t_jbox b;
    double color[4];
    double bgcolor[4];
    symbol* colorattrname;
    char editactive;
};

inline void* tcolourbox_new(symbol* s, long argc, atom* argv)
{
    auto* x = static_cast<tcolourbox*>(object_alloc(class_findbyname(gensym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}
inline void tcolourbox_free(tcolourbox* x)
{
    jbox_free(&x->b);
}

// A view with its patcher, its selection and a mapping switch.
struct tview {
    object ob;
    object* patcher;
    char ismappingenabled;
};

struct twindow {
    object ob;
    object* commandtarget;
};

struct tapp {
    object ob;
    object* activenonfloatingwindow;
};

inline std::vector<atom>& selected_boxes()
{
    static std::vector<atom> v;
    return v;
}
inline std::vector<atom>& selected_lines()
{
    static std::vector<atom> v;
    return v;
}

inline t_kiv_err answer(const std::vector<atom>& v, t_atom_long* ac, atom** av)
{
    *ac = static_cast<t_atom_long>(v.size());
    *av = v.empty() ? nullptr : reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom) * v.size())));
    for (size_t i = 0; i < v.size(); ++i)
        (*av)[i] = v[i];
    return 0;
}
inline t_kiv_err tview_getboxes(tview*, void*, t_atom_long* ac, atom** av)
{
    return answer(selected_boxes(), ac, av);
}
inline t_kiv_err tview_getlines(tview*, void*, t_atom_long* ac, atom** av)
{
    return answer(selected_lines(), ac, av);
}

inline void make_classes()
{
    kivclass* c = class_new("jpatchercontroller", as_method(&tcontroller_new), nullptr, sizeof(tcontroller), nullptr,
                            atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_coalesce), "coalesce_next_transaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_begin), "begintransaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_end), "endtransaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_setattr), "setattr", atomtype_gimme, 0);
    class_register(gensym("nobox"), c);

    c = class_new("tcolourbox", as_method(&tcolourbox_new), as_method(&tcolourbox_free), sizeof(tcolourbox), nullptr,
                  atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(tcolourbox, color)));
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(tcolourbox, bgcolor)));
    class_attr_stylemap(c, "bgcolor", "color");
    class_addattr(c, attr_offset_new("colorattrname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(tcolourbox, colorattrname)));
    class_addattr(c, attr_offset_new("editactive", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(tcolourbox, editactive)));
    class_register(gensym("box"), c);

    c = class_new("patcherview", nullptr, nullptr, sizeof(tview), nullptr, 0);
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(tview, patcher)));
    class_addattr(c, attribute_new("selectedboxes", gensym("atom"), 0, as_method(&tview_getboxes), nullptr));
    class_addattr(c, attribute_new("selectedlines", gensym("atom"), 0, as_method(&tview_getlines), nullptr));
    class_addattr(c, attr_offset_new("ismappingenabled", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(tview, ismappingenabled)));
    class_register(gensym("nobox"), c);

    c = class_new("jwind", nullptr, nullptr, sizeof(twindow), nullptr, 0);
    class_addattr(c, attr_offset_new("commandtarget", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(twindow, commandtarget)));
    class_register(gensym("nobox"), c);

    c = class_new("tapp", nullptr, nullptr, sizeof(tapp), nullptr, 0);
    class_addattr(c, attr_offset_new("activenonfloatingwindow", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(tapp, activenonfloatingwindow)));
    class_register(gensym("nobox"), c);
}

// The kernel, the patcher layer, JUCE, the colour classes and the doubles, once.
class ColourKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        kiv_x11_prepare_process();
        juce::initialiseJuce_GUI();
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        make_classes();
        colorpanel_initclass();
        ASSERT_NE(colorpanel_get(), nullptr);
    }
    void TearDown() override
    {
        kivcolorwindow_close();
        obex_shutdown();
        kiv_core_deinit();
        juce::DeletedAtShutdown::deleteAll();
        juce::shutdownJuce_GUI();
    }
};

inline object* make(const char* cls)
{
    return static_cast<object*>(object_alloc(class_findbyname(gensym("nobox"), gensym(cls))));
}

// Runs the message loop until `done` answers true or ten seconds passed; answers `done`.
inline bool run_until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

// Runs the message loop until a message posted now has been handled: the messages posted before
// it (change messages, posted clicks) have been handled by then, in their order.
inline bool run_posted()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return run_until([handled] { return *handled; });
}

inline std::vector<double> colour_of(object* o, const char* attr)
{
    double v[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, gensym(attr), 4, v);
    return {v[0], v[1], v[2], v[3]};
}

// Counts a broadcaster's change messages.
struct ChangeCounter : juce::ChangeListener {
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// The settings folder of the test's private home.
inline std::filesystem::path settings_folder()
{
    short path = 0;
    char name[4096] = "";
    if (preferences_path(nullptr, 1, &path) != 0 || path_toabsolutesystempath(path, "", name) != 0)
        return {};
    return name;
}

inline short settings_path()
{
    short path = 0;
    preferences_path(nullptr, 1, &path);
    return path;
}

}  // namespace kiv::test::colour
