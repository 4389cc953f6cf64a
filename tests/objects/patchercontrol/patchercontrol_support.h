// Patchers for the patcher-control tests: the patcher class gains recording stand-ins for the
// messages later layers give it, every call logged with whether it ran on the main thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kiv/jpatcher.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/patchercontrol.h"
#include "objects/objects_test_support.h"

namespace kiv::test {

struct PatcherCalls {
    std::mutex lock;
    std::vector<std::string> lines;
    void add(const std::string& s)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(s + (systhread_ismainthread() ? "" : " (off main)"));
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

inline PatcherCalls& patcher_calls()
{
    static PatcherCalls c;
    return c;
}

inline std::string atoms_text(long ac, atom* av)
{
    std::string t;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    return t;
}

inline void fake_logged(t_jpatcher*, symbol* s, long ac, atom* av)
{
    patcher_calls().add(s->name + atoms_text(ac, av));
}
inline void fake_dblclick(t_jpatcher*)
{
    patcher_calls().add("dblclick");
}
inline void fake_wclose(t_jpatcher*)
{
    patcher_calls().add("wclose");
}
inline void fake_setrock(t_jpatcher*, long ac, atom* av)
{
    patcher_calls().add("setrock" + atoms_text(ac, av));
}
// The patcher answers "path" through the right outlet of the thispatcher serving the message.
inline void fake_path(t_jpatcher*, symbol*, long, atom*)
{
    auto get = jpatcher_hooks()->thispatcher_getoutlet2;
    if (void* out = get ? get() : nullptr)
        outlet_anything(out, gensym("/patchers/here.kivpat"), 0, nullptr);
}
inline void fake_savewindow(t_jpatcher*, binbuf* b, symbol* to)
{
    binbuf_vinsert(b, "ssll", to, gensym("window"), static_cast<t_atom_long>(40), static_cast<t_atom_long>(60));
}
inline void* fake_tab_index(t_jpatcher*, t_atom_long n)
{
    patcher_calls().add("gettabpatcherbyindex " + std::to_string(n));
    return nullptr;
}
inline void* fake_tab_name(t_jpatcher*, symbol* s)
{
    patcher_calls().add(std::string("gettabpatcherbyname ") + s->name);
    return nullptr;
}

// Starts the patcher layer and adds the stand-ins to the patcher class (once).
inline void patcher_class_with_fakes()
{
    static const bool done = [] {
        kiv_patcher_init();
        kiv_objects_init();
        kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
        for (const char* name : {"window", "replace", "patcher", "testmessage"})
            class_addmethod(c, to_method(&fake_logged), name, atomtype_gimme, 0);
        class_addmethod(c, to_method(&fake_dblclick), "dblclick", atomtype_cant, 0);
        class_addmethod(c, to_method(&fake_wclose), "wclose", 0);
        class_addmethod(c, to_method(&fake_setrock), "setrock", atomtype_cant, 0);
        class_addmethod(c, to_method(&fake_path), "path", atomtype_gimme, 0);
        class_addmethod(c, to_method(&fake_savewindow), "savewindow", atomtype_cant, 0);
        class_addmethod(c, to_method(&fake_tab_index), "gettabpatcherbyindex", atomtype_cant, 0);
        class_addmethod(c, to_method(&fake_tab_name), "gettabpatcherbyname", atomtype_cant, 0);
        return true;
    }();
    (void)done;
}

inline object* new_patcher()
{
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

// A box of the class made inside the patcher ("#P" bound to it meanwhile).
inline void* box_in(object* patcher, const char* cls, const char* args = "")
{
    symbol* p = gensym("#P");
    void* previous = p->binding;
    p->binding = patcher;
    void* x = make_box(cls, args);
    p->binding = previous;
    return x;
}

// Runs the main queue until it is empty.
inline void run_main_queue()
{
    for (int i = 0; i < 20; ++i)
        sched_dequeue();
}

}  // namespace kiv::test
