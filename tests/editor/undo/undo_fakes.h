// Small stand-ins for the undo tests: an edited value, a patcher view, a parameter hub, a box
// whose object counts its loadbangs, and a token that counts its frees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jloadbang.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jundo.h"
#include "kiv/symbol.h"

namespace undo_test {

using kiv::objects::as_method;

// An edited value: "set n" stores n and logs (n, whether the watched manager replays).
struct Model {
    object ob;
    t_atom_long value;
};

struct SetCall {
    t_atom_long value;
    bool replaying;
};

inline t_undomanager*& watched()
{
    static t_undomanager* m = nullptr;
    return m;
}

inline std::vector<SetCall>& set_calls()
{
    static std::vector<SetCall> calls;
    return calls;
}

inline void model_set(Model* x, symbol*, t_atom_long ac, atom* av)
{
    x->value = ac > 0 ? atom_getlong(av) : 0;
    set_calls().push_back({x->value, undomanager_isreplaying(watched()) != 0});
}

// A patcher view: what it is told, and what its selection attributes are set to.
struct View {
    object ob;
    std::vector<std::string>* heard;
};

inline void view_notify(View* x, symbol*, symbol* message, void*, void*)
{
    x->heard->push_back(message->name);
}

inline void view_patchernotify(View* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac > 0)
        x->heard->push_back(atom_getsym(av)->name);
}

inline t_kiv_err view_setselection(View* x, void* attr, t_atom_long ac, atom*)
{
    symbol* name = static_cast<t_attr*>(attr)->name;
    x->heard->push_back(std::string(name->name) + ":" + std::to_string(ac));
    return 0;
}

// The parameter hub: the counts of the box lists it is asked to reset.
struct HubCall {
    t_atom_long count;
    t_atom_long boxes;
};

inline std::vector<HubCall>& hub_calls()
{
    static std::vector<HubCall> calls;
    return calls;
}

inline void hub_backtodefault(object*, t_atom_long count, atom* av)
{
    t_atom_long boxes = 0;
    for (t_atom_long i = 0; i < count; ++i)
        boxes += atom_getobj(av + i) ? 1 : 0;
    hub_calls().push_back({count, boxes});
}

inline object*& hub()
{
    static object* h = nullptr;
    return h;
}

inline object* hub_for(t_jpatcher*, t_atom_long)
{
    return hub();
}

// A box class whose objects count their loadbangs.
inline int& loadbangs()
{
    static int n = 0;
    return n;
}

// A box the next probe loadbang frees, as a loadbang that edits its patcher might.
inline object*& doomed()
{
    static object* box = nullptr;
    return box;
}

inline void probe_loadbang(object*)
{
    ++loadbangs();
    if (object* box = doomed()) {
        doomed() = nullptr;
        object_free(box);
    }
}

// A token whose frees are counted; it has no clone.
inline int& token_frees()
{
    static int n = 0;
    return n;
}

inline void token_free(object*)
{
    ++token_frees();
}

inline kivclass*& cls(int which)
{
    static kivclass* c[5] = {};
    return c[which];
}
enum { kModel, kView, kHub, kProbe, kToken };

inline void* probe_new(symbol*, t_atom_long, atom*)
{
    return object_alloc(cls(kProbe));
}

inline kivclass* make(const char* name, method mfree, t_atom_long size, int which)
{
    kivclass* c = class_new(name, nullptr, mfree, size, nullptr, atomtype_cant, 0);
    cls(which) = c;
    return c;
}

// The layers as the program starts them, then the stand-in classes and the hub hook.
class Started : public kiv::test::EditorLayers {
public:
    void SetUp() override
    {
        kiv::test::EditorLayers::SetUp();
        kivclass* m = make("undo_model", nullptr, sizeof(Model), kModel);
        class_addmethod(m, as_method(&model_set), "set", atomtype_gimme, 0);
        class_register(gensym("nobox"), m);

        kivclass* v = make("undo_view", nullptr, sizeof(View), kView);
        class_addmethod(v, as_method(&view_notify), "notify", atomtype_cant, 0);
        class_addmethod(v, as_method(&view_patchernotify), "patchernotify", atomtype_gimme, 0);
        for (const char* name : {"selectedboxes", "selectedlines"})
            class_addattr(v, attribute_new(name, gensym("atom"), 0, nullptr, as_method(&view_setselection)));
        class_register(gensym("nobox"), v);

        kivclass* h = make("undo_hub", nullptr, sizeof(object), kHub);
        class_addmethod(h, as_method(&hub_backtodefault), "backtodefault_selected", atomtype_cant, 0);
        class_register(gensym("nobox"), h);

        kivclass* p = class_new("undo_probe", as_method(&probe_new), nullptr, sizeof(object), nullptr,
                                atomtype_gimme, 0);
        cls(kProbe) = p;
        class_addmethod(p, as_method(&probe_loadbang), "loadbang", atomtype_cant, 0);
        class_register(gensym("box"), p);

        kivclass* t = make("undo_token", as_method(&token_free), sizeof(object), kToken);
        class_register(gensym("nobox"), t);

        t_loadbang_hooks hooks = *loadbang_hooks();
        hooks.parameter_hub = &hub_for;
        loadbang_sethooks(&hooks);
    }
};

inline Model* new_model()
{
    return static_cast<Model*>(object_alloc(cls(kModel)));
}

inline object* new_token()
{
    return static_cast<object*>(object_alloc(cls(kToken)));
}

// An invocation "set n" on the model.
inline t_invocation* set_call(Model* m, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    return invocation_new(reinterpret_cast<object*>(m), gensym("set"), 1, &a);
}

}  // namespace undo_test
