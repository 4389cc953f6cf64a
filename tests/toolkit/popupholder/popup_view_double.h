/*
 * Registers a class whose instances are plain structs that tests fill in directly; its messages
 * and attributes then answer from those fields. viewdouble_class builds the class on the first
 * call and finds it again by name later. The four-number attributes share one getter and one
 * setter, chosen by the field's byte offset. What the holder announces goes into a log owned by
 * the test. Setting "visible" to 0 sends "invis" back, so a holder that sets it is called again
 * before the setting returns.
 */
#pragma once
// A patcher view as the popup holder sees it: it hands out its patcher component (with a content
// component inside), the owner window's component and a toolbar button's place, has a "rect",
// and, as the real view does, hides its holder when its "visible" becomes 0. It also stands for
// the held patcher, with "defrect" and "bgcolor".
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/jtypes.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::test {

// ob comes first, so that a pointer to the struct also serves as an object pointer. The other
// pointers to components, holder and log are borrowed: nothing here frees them.
struct t_viewdouble {
    object ob;
    void* obex;
    juce::Component* patcher;  // the patcher component; its first child is the content
    juce::Component* window;   // what "getcomponent" answers
    object* holder;
    double rect[4];
    double defrect[4];
    double bgcolor[4];
    double button[4];
    t_atom_long bar;
    std::vector<std::string>* log;
};

// With *av set, *ac holds the size of the caller's array; with *av null, *ac is not read and
// atom_alloc_array is asked for n atoms. On failure *ac is left as it was.
inline t_kiv_err viewdouble_answer(const double* v, long n, t_atom_long* ac, atom** av)
{
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc_array(n, &count, av, &allocated) != 0)
        return -1;
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, v[i]);
    *ac = n;
    return 0;
}

// The method is not told which field to use, so each offset makes a function of its own. Offsets
// count bytes, hence the step through char*; four doubles must lie there.
template <std::size_t Offset>
t_kiv_err viewdouble_get(t_viewdouble* x, void*, t_atom_long* ac, atom** av)
{
    return viewdouble_answer(reinterpret_cast<const double*>(reinterpret_cast<const char*>(x) + Offset), 4, ac, av);
}

// Fewer than four atoms are refused before anything is written, so the field keeps its old values;
// atoms past the fourth are ignored.
template <std::size_t Offset>
t_kiv_err viewdouble_set(t_viewdouble* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    auto* v = reinterpret_cast<double*>(reinterpret_cast<char*>(x) + Offset);
    for (int i = 0; i < 4; ++i)
        v[i] = atom_getfloat(av + i);
    return 0;
}

inline t_kiv_err viewdouble_set_visible(t_viewdouble* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // Logged before the holder is told, so this entry precedes whatever "invis" causes.
    x->log->push_back("visible " + std::to_string(atom_getlong(av)));
    if (!atom_getlong(av) && x->holder)
        object_method(x->holder, gensym("invis"));
    return 0;
}

inline kivclass* viewdouble_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("popupviewdouble")))
        return c;
    kivclass* c = class_new("popupviewdouble", nullptr, nullptr, sizeof(t_viewdouble), nullptr, 0);
    class_obexoffset_set(c, offsetof(t_viewdouble, obex));
    class_addmethod(c, as_method(+[](t_viewdouble* x, void** out) { *out = x->patcher; }), "patchercomponent",
                    atomtype_cant, 0);
    class_addmethod(c, as_method(+[](t_viewdouble* x, void** out) {
                        *out = x->patcher && x->patcher->getNumChildComponents() ? x->patcher->getChildComponent(0)
                                                                                   : nullptr;
                    }),
                    "patchercontentcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(+[](t_viewdouble* x, void** out) { *out = x->window; }), "getcomponent",
                    atomtype_cant, 0);
    // The symbol is ignored: whichever toolbar item is asked for, the answer is the same button.
    class_addmethod(c, as_method(+[](t_viewdouble* x, symbol*, t_rect* r, t_atom_long* bar) {
                        *r = t_rect{x->button[0], x->button[1], x->button[2], x->button[3]};
                        *bar = x->bar;
                    }),
                    "gettoolbaritemscreenboundsandbar", atomtype_cant, 0);
    class_addmethod(c, as_method(+[](t_viewdouble* x, void*) { x->log->push_back("animationstarted"); }),
                    "animationstarted", atomtype_cant, 0);
    class_addmethod(c, as_method(+[](t_viewdouble* x, void*) { x->log->push_back("animationended"); }),
                    "animationended", atomtype_cant, 0);
    class_addattr(c, attribute_new("rect", gensym("float64"), 0,
                                   as_method(&viewdouble_get<offsetof(t_viewdouble, rect)>),
                                   as_method(&viewdouble_set<offsetof(t_viewdouble, rect)>)));
    class_addattr(c, attribute_new("defrect", gensym("float64"), 0,
                                   as_method(&viewdouble_get<offsetof(t_viewdouble, defrect)>),
                                   as_method(&viewdouble_set<offsetof(t_viewdouble, defrect)>)));
    class_addattr(c, attribute_new("bgcolor", gensym("float64"), 0,
                                   as_method(&viewdouble_get<offsetof(t_viewdouble, bgcolor)>),
                                   as_method(&viewdouble_set<offsetof(t_viewdouble, bgcolor)>)));
    class_addattr(c, attribute_new("visible", gensym("char"), 0, nullptr, as_method(&viewdouble_set_visible)));
    // Comes last, once methods and attributes are in place; from here on the lookup at the top
    // finds the class.
    class_register(gensym("nobox"), c);
    return c;
}

}  // namespace kiv::toolkit::test
