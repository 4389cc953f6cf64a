// The font panel with the kernel and the patcher layer: an application object with the panels'
// attributes, boxes with font attributes in a patcher whose controller records its undoable
// steps, and a view that names its font targets as a patcher view does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "fontpanel/fontpanel_component.h"
#include "fontpanel/fontpanel_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/sysmem.h"

namespace kiv::test::fontpanel {

using kiv::objects::as_method;

// A box with the font attributes; counts its "fontinfochanged".
struct tfontbox {
    t_jbox b;
    long infochanged;
};

// One undoable step of the controller: its title, and each box with its values before.
struct Step {
    std::string title;
    std::string attr;
    std::vector<std::pair<object*, std::vector<atom>>> before;
};

struct tcontroller {
    object ob;
};

// Runs the message loop until `done` answers true or ten seconds passed; answers `done`.
inline bool run_until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

// Runs the message loop until a message posted now has been handled: the messages posted before
// it have been handled by then.
inline bool run_posted()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return run_until([handled] { return *handled; });
}

inline std::vector<Step>& steps()
{
    static std::vector<Step> s;
    return s;
}

inline std::string& open_title()
{
    static std::string s;
    return s;
}

inline std::vector<atom> value_of(object* o, symbol* attr)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(o, attr, &ac, &av);
    std::vector<atom> v(av, av + ac);
    sysmem_freeptr(av);
    return v;
}

inline void* tcontroller_new(object*)
{
    return object_alloc(class_findbyname(gensym("nobox"), gensym("jpatchercontroller")));
}

// As the patcher controller's: the name is text.
inline void tcontroller_begin(tcontroller*, const char* title)
{
    open_title() = title ? title : "";
}

inline void tcontroller_end(tcontroller*) {}

// attribute, inheritance, n, n values, boxes
inline void tcontroller_setattr(tcontroller*, symbol*, long ac, atom* av)
{
    if (ac < 3)
        return;
    Step step{open_title(), atom_getsym(av)->name, {}};
    const long n = static_cast<long>(atom_getlong(av + 2));
    for (long i = 3 + n; i < ac; ++i) {
        auto* box = static_cast<object*>(atom_getobj(av + i));
        step.before.emplace_back(box, value_of(box, atom_getsym(av)));
        object_attr_setvalueof(box, atom_getsym(av), n, av + 3);
    }
    steps().push_back(step);
}

inline void undo_last()
{
    Step step = steps().back();
    steps().pop_back();
    for (auto& [box, values] : step.before)
        object_attr_setvalueof(box, gensym(step.attr.c_str()), static_cast<long>(values.size()), values.data());
}

inline void tfontbox_infochanged(tfontbox* x)
{
    ++x->infochanged;
}

inline void tfontbox_free(tfontbox* x)
{
    jbox_free(&x->b);
}

inline void* tfontbox_new(symbol* s, long argc, atom* argv)
{
    auto* x = static_cast<tfontbox*>(object_alloc(class_findbyname(gensym("box"), s)));
    auto* d = argc > 1 && atom_gettype(argv + 1) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(argv + 1))
                                                                   : nullptr;
    jbox_new(&x->b, JBOX_FONTATTR, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// A view whose "fonttarget" is set by the test, as a patcher view's follows its selection.
struct tview {
    object ob;
    object* owner;
};

// A window answering its view to "getassoc".
struct twindow {
    object ob;
    object* view;
};

inline void* twindow_getassoc(twindow* x)
{
    return x->view;
}

// An inspector that shows the objects it is given.
struct tinspector {
    object ob;
    long answer;
};

inline void* tinspector_match(tinspector* x, long, object**)
{
    return reinterpret_cast<void*>(x->answer);
}

inline void make_classes()
{
    kivclass* c = class_new("jpatchercontroller", as_method(&tcontroller_new), nullptr, sizeof(tcontroller), nullptr,
                            atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_begin), "begintransaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_end), "endtransaction", 0);
    class_addmethod(c, as_method(&tcontroller_setattr), "setattr", atomtype_gimme, 0);
    class_register(gensym("nobox"), c);

    c = class_new("tfontbox", as_method(&tfontbox_new), as_method(&tfontbox_free), sizeof(tfontbox), nullptr,
                  atomtype_gimme, 0);
    jbox_initclass(c, JBOX_FONTATTR);
    class_addmethod(c, as_method(&tfontbox_infochanged), "fontinfochanged", 0);
    class_register(gensym("box"), c);

    c = class_new("patcherview", nullptr, nullptr, sizeof(tview), nullptr, 0);
    class_addattr(c, attribute_new("fonttarget", gensym("atom"), 0, nullptr, nullptr));
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr, offsetof(tview, owner)));
    class_register(gensym("nobox"), c);

    c = class_new("twindow", nullptr, nullptr, sizeof(twindow), nullptr, 0);
    class_addmethod(c, as_method(&twindow_getassoc), "getassoc", atomtype_cant, 0);
    class_register(gensym("nobox"), c);

    c = class_new("tinspector", nullptr, nullptr, sizeof(tinspector), nullptr, 0);
    class_addmethod(c, as_method(&tinspector_match), "matchinspectees", atomtype_cant, 0);
    class_register(gensym("nobox"), c);

    c = class_new("tclientwindow", nullptr, nullptr, sizeof(object), nullptr, 0);
    fontpanel_clientwindow_initclass(c);
    class_register(gensym("nobox"), c);

    c = class_new("kiv", nullptr, nullptr, sizeof(object), nullptr, 0);
    fontpanel_appattributes_initclass(c);
    class_register(gensym("nobox"), c);
}

inline object* make(const char* cls)
{
    return static_cast<object*>(object_alloc(class_findbyname(gensym("nobox"), gensym(cls))));
}

inline atom obj_atom(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

class FontPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        steps().clear();
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_NO_FATAL_FAILURE(forget_saved_lists());
        ASSERT_EQ(kiv_patcher_init(), 0);
        make_classes();
        app = make("kiv");
        gensym("kiv")->binding = app;
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        ASSERT_NE(jpatcher_get_controller(patcher), nullptr);
    }
    void TearDown() override
    {
        fontpanel_shutdown();
        quittask_exec();
        for (object* o : made)
            object_free(o);
        object_free(patcher);
        gensym("kiv")->binding = nullptr;
        object_free(app);
        kiv_core_deinit();
    }

    // The panel writes its recent and favourite fonts to the preferences folder when it shuts
    // down, and the next panel reads them: each case starts without them.
    static void forget_saved_lists()
    {
        short folder = 0;
        ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
        char native[MAX_PATH_CHARS] = {};
        ASSERT_EQ(path_toabsolutesystempath(folder, "", native), 0);
        std::error_code ec;
        for (const char* file : {"recentfonts.kivfonts", "favoritefonts.kivfonts"}) {
            std::filesystem::remove(std::filesystem::path(native) / file, ec);
            ASSERT_FALSE(ec) << file << ": " << ec.message();
        }
    }

    // A box of the patcher with the font.
    tfontbox* box(const char* fontname, double size)
    {
        t_dictionary* d = dictionary_new();
        atom av[2] = {obj_atom(patcher), obj_atom(d)};
        // As the patcher makes its boxes: bound as "#P" while they are made.
        gensym("#P")->binding = patcher;
        auto* b = static_cast<tfontbox*>(object_new_typed(gensym("box"), gensym("tfontbox"), 2, av));
        gensym("#P")->binding = nullptr;
        object_free(d);
        object_attr_setsym(b, gensym("fontname"), gensym(fontname));
        object_attr_setfloat(b, gensym("fontsize"), size);
        made.push_back(reinterpret_cast<object*>(b));
        return b;
    }

    object* keep(object* o)
    {
        made.push_back(o);
        return o;
    }

    // Sends "set" with the objects and the view, as a data view does.
    static void set(std::vector<void*> targets, object* view = nullptr)
    {
        std::vector<atom> av;
        for (void* t : targets)
            av.push_back(obj_atom(t));
        object_method(fontpanel_getinstance(), gensym("set"), reinterpret_cast<void*>(av.size()), av.data(), view);
    }

    static void set_fonttarget(object* view, std::vector<void*> targets)
    {
        std::vector<atom> av;
        for (void* t : targets)
            av.push_back(obj_atom(t));
        object_attr_setvalueof(view, gensym("fonttarget"), static_cast<long>(av.size()), av.data());
    }

    // The application object's attribute, as a panel sets it when the user picks.
    void pick(const char* attr, atom value) { object_attr_setvalueof(app, gensym(attr), 1, &value); }

    // Shows the program's panel and waits until it is on screen.
    static bool show_panel()
    {
        jucefontpanel_show(1);
        return run_until([] { return jucefontpanel_isvisible() != 0; });
    }

    static double size_of(void* b) { return object_attr_getfloat(b, gensym("fontsize")); }

    static std::vector<std::string> recent(long fixedonly = 0)
    {
        t_dictionary* d = fontpanel_getrecent(fixedonly);
        long n = 0;
        symbol** keys = nullptr;
        std::vector<std::string> out;
        if (d && dictionary_getkeys_ordered(d, &n, &keys) == 0) {
            for (long i = 0; i < n; ++i)
                out.push_back(keys[i]->name);
            dictionary_freekeys(d, n, keys);
        }
        return out;
    }

    object* app = nullptr;
    object* patcher = nullptr;
    std::vector<object*> made;
};

inline atom number(double v)
{
    atom a;
    atom_setfloat(&a, v);
    return a;
}

}  // namespace kiv::test::fontpanel
