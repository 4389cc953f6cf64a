// A small box class for the box, cord and accessor tests: a box that is its own object, with
// proxy inlets and outlets as its dictionary asks ("proxies", "outlets"); every number it
// receives is journaled with the box's patching x and the inlet it came through.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/inlet.h"
#include "kiv/jbox.h"
#include "kiv/jpatchline.h"
#include "kiv/outlet.h"
#include "patcher/support/patcher_layer.h"

namespace kiv::test {

struct Delivery {
    double x;
    double y;
    t_atom_long inlet;
    t_atom_long value;
};

inline std::vector<Delivery>& deliveries()
{
    static std::vector<Delivery> d;
    return d;
}

struct tbox {
    t_jbox b;
    t_atom_long current;
    void* proxies[4];
    t_atom_long nproxies;
};

inline void tbox_int(tbox* x, t_atom_long n)
{
    deliveries().push_back({x->b.b_patching_rect.x, x->b.b_patching_rect.y, proxy_getinlet(x), n});
}

inline void tbox_free(tbox* x)
{
    jbox_free(&x->b);
    for (t_atom_long i = 0; i < x->nproxies; ++i)
        object_free(x->proxies[i]);
}

inline void* tbox_new(symbol* s, t_atom_long argc, atom* argv);

// Box classes by construction flags: "tbox" draws its first inlet, "tbox_bg" is a
// background box as well.
inline t_atom_ulong tbox_flags(symbol* s)
{
    return s == sym("tbox_bg") ? (JBOX_DRAWFIRSTIN | JBOX_BACKGROUND | JBOX_COLOR) : (JBOX_DRAWFIRSTIN | JBOX_COLOR);
}

inline kivclass* tbox_class(const char* name)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&tbox_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, tbox_flags(sym(name)));
    class_addmethod(c, as_method(&tbox_int), "int", atomtype_long, 0);
    class_register(sym("box"), c);
    return c;
}

inline void* tbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    kivclass* c = class_findbyname(sym("box"), s);
    auto x = static_cast<tbox*>(object_alloc(c));
    jbox_new(&x->b, tbox_flags(s), argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    t_dictionary* d = argc > 1 ? static_cast<t_dictionary*>(atom_getobj(argv + 1)) : nullptr;
    t_atom_long proxies = 0, outlets = 0;
    if (d) {
        dictionary_getlong(d, sym("proxies"), &proxies);
        dictionary_getlong(d, sym("outlets"), &outlets);
    }
    x->nproxies = proxies < 4 ? proxies : 4;
    for (t_atom_long i = x->nproxies; i > 0; --i)
        x->proxies[i - 1] = proxy_new(x, i, &x->current);
    for (t_atom_long i = 0; i < outlets; ++i)
        outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

// Captures console lines.
class Console : public kiv::CoreInterface {
public:
    Console() { kiv::set_core_interface(this); }
    ~Console() { kiv::set_core_interface(nullptr); }
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    bool posted(const std::string& text) const
    {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The patcher layer with the test box classes and a fresh patcher.
class BoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        tbox_class("tbox");
        tbox_class("tbox_bg");
        deliveries().clear();
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        if (p)
            object_free(p);
    }

    struct Spec {
        double x = 10, y = 10, w = 100, h = 22;
        t_atom_long proxies = 0;
        t_atom_long outlets = 1;
        const char* id = nullptr;
        const char* cls = "tbox";
    };

    tbox* box(Spec s)
    {
        t_dictionary* d = dictionary_new();
        auto rect = numbers({s.x, s.y, s.w, s.h});
        dictionary_appendatoms(d, sym("patching_rect"), 4, rect.data());
        dictionary_appendlong(d, sym("proxies"), s.proxies);
        dictionary_appendlong(d, sym("outlets"), s.outlets);
        if (s.id)
            dictionary_appendsym(d, sym("id"), sym(s.id));
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto b = static_cast<tbox*>(object_new_typed(sym("box"), sym(s.cls), 2, av));
        object_free(d);
        return b;
    }

    // A cord in the list form: (patcher, box1, outlet, box2, inlet).
    t_jpatchline* cord(tbox* from, t_atom_long outlet, tbox* to, t_atom_long inlet)
    {
        atom av[5];
        atom_setobj(av, p);
        atom_setobj(av + 1, from);
        atom_setlong(av + 2, outlet);
        atom_setobj(av + 3, to);
        atom_setlong(av + 4, inlet);
        return static_cast<t_jpatchline*>(object_new_typed(sym("nobox"), sym("jpatchline"), 5, av));
    }

    Console console;
    PatcherLayer layer;
    t_jpatcher* p = nullptr;
};

}  // namespace kiv::test
