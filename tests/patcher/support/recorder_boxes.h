// Box classes that record what they receive, named as the classes whose messages a test
// follows ("preset", "loadbang", "metro", ...), and a patcher tree built from them. Each box is
// its own object; its scripting name tags the journal lines; a box made with a subpatcher
// shows and owns it.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jloadbang.h"
#include "kiv/outlet.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

inline std::vector<std::string>& heard()
{
    static std::vector<std::string> lines;
    return lines;
}

struct rbox {
    t_jbox b;
    t_jpatcher* sub;
    void (*on_loadbang)(rbox*);
};

inline std::string tag(rbox* x)
{
    return x->b.b_name ? x->b.b_name->name : "?";
}

inline void rbox_hear(rbox* x, const char* what)
{
    heard().push_back(tag(x) + " " + what);
}

// A class named "loadbang" behaves as the loadbang box: silent while loadbang is inhibited.
inline void rbox_loadbang(rbox* x)
{
    if (object_classname(x) == sym("loadbang") && loadbang_disabled())
        rbox_hear(x, "silent");
    else
        rbox_hear(x, "loadbang");
    if (x->on_loadbang)
        x->on_loadbang(x);
}

inline void rbox_bang(rbox* x)
{
    rbox_hear(x, "bang");
}

inline void rbox_closebang(rbox* x)
{
    rbox_hear(x, "closebang");
}

inline void rbox_savebang(rbox* x)
{
    rbox_hear(x, "savebang");
}

inline void rbox_after(rbox* x)
{
    rbox_hear(x, "aftersnapshotrestore");
}

inline void* rbox_subpatcher(rbox* x, t_atom_long index, void*)
{
    return index == 0 ? x->sub : nullptr;
}

inline void rbox_free(rbox* x)
{
    jbox_free(&x->b);
    if (x->sub)
        object_free(x->sub);
}

inline void* rbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<rbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

inline void recorder_class(const char* name)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&rbox_new), as_method(&rbox_free), sizeof(rbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, as_method(&rbox_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(&rbox_bang), "bang", 0);
    class_addmethod(c, as_method(&rbox_bang), "dblclick", 0);
    class_addmethod(c, as_method(&rbox_closebang), "closebang", 0);
    class_addmethod(c, as_method(&rbox_after), "aftersnapshotrestore", 0);
    class_addmethod(c, as_method(&rbox_savebang), "savebang", 0);
    class_addmethod(c, as_method(&rbox_subpatcher), "subpatcher", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// The kernel and patcher layers with the recorder classes.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        for (const char* name : {"preset", "loadbang", "loadmess", "patcherargs", "ordinary", "metro", "holder"})
            recorder_class(name);
        heard().clear();
    }

    // A box of the class in p, tagged by its scripting name; with sub, the box owns it.
    rbox* add(t_jpatcher* p, const char* cls, const char* name, t_jpatcher* sub = nullptr)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, sym("varname"), sym(name));
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto b = static_cast<rbox*>(object_new_typed(sym("box"), sym(cls), 2, av));
        object_free(d);
        if (b && sub) {
            b->sub = sub;
            sub->box = reinterpret_cast<object*>(b);
        }
        return b;
    }

    // A subpatcher box named name in p; the new subpatcher is returned.
    t_jpatcher* add_sub(t_jpatcher* p, const char* name)
    {
        t_jpatcher* sub = new_patcher();
        add(p, "holder", name, sub);
        return sub;
    }

    Console console;
    PatcherLayer layer;
};

// RecorderTest with a fresh top patcher.
class TopPatcherTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        top = new_patcher();
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override { object_free(top); }

    t_jpatcher* top = nullptr;
};

}  // namespace kiv::test
