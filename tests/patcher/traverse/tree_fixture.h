// Patcher trees for the walk tests: boxes that hold a patcher of their own ("tsub"), boxes
// with a text ("ttext" text fields) and boxes of any class name made in any patcher.
#pragma once

#include <string>
#include <vector>

#include "kiv/jtraverse.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

// A box that shows a patcher: answers "subpatcher" with it (index 0) and frees it.
struct tsub {
    t_jbox b;
    t_jpatcher* sub;
};

inline void* tsub_subpatcher(tsub* x, t_atom_long index, void*)
{
    return index == 0 ? x->sub : nullptr;
}

inline void tsub_free(tsub* x)
{
    jbox_free(&x->b);
    if (x->sub)
        object_free(x->sub);
}

inline void* tsub_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<tsub*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->sub = new_patcher();
    jbox_ready(&x->b);
    return x;
}

inline void tsub_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("tsub", as_method(&tsub_new), as_method(&tsub_free), sizeof(tsub), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, as_method(&tsub_subpatcher), "subpatcher", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// A text field whose "getptr" answers its text.
struct ttext {
    object ob;
    const char* text;
};

inline const char* ttext_getptr(ttext* x)
{
    return x->text;
}

inline ttext* new_ttext(const char* text)
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("ttext", nullptr, nullptr, sizeof(ttext), nullptr, 0);
        class_addmethod(k, as_method(&ttext_getptr), "getptr", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    auto x = static_cast<ttext*>(object_alloc(c));
    x->text = text;
    return x;
}

class TreeTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        tsub_class();
    }

    // A box of the class in the patcher (a tbox class is made for a new name).
    t_jbox* add(t_jpatcher* in, const char* cls, Spec s = {})
    {
        if (!class_getifloaded(sym("box"), sym(cls)))
            tbox_class(cls);
        t_jpatcher* keep = p;
        p = in;
        s.cls = cls;
        auto b = reinterpret_cast<t_jbox*>(box(s));
        p = keep;
        return b;
    }
    t_jpatcher* sub_of(t_jbox* b) { return reinterpret_cast<tsub*>(b)->sub; }
    // The box frees its text field.
    void set_text(t_jbox* b, const char* text) { b->b_textfield = reinterpret_cast<object*>(new_ttext(text)); }
};

}  // namespace kiv::test
