/*
 * Registers a kernel class whose instances answer a window's requests for components and write its
 * notifications down as lines of text. windowowner_initclass has to run before windowowner_new,
 * which allocates from the class kept in windowowner_class(). A test then sets component and frame
 * on the new object, hands it to a window and reads log to see what arrived and in what order. The
 * log lives as long as its owner, so it must be read before the owner is freed.
 */
#pragma once
// An owner for document windows in the program's tests: the attributes a window reads, its
// content and frame components, and a log of what the window sends it.
#include <cstddef>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::app::test {

// The kernel allocates this by its size and reads the attributes at their byte offsets, so no C++
// constructor runs. That is why the log is held by pointer and made in windowowner_new.
struct t_windowowner {
    object ob;
    void* obex;
    double windowrect[4];
    double bgcolor[4];
    symbol* title;
    symbol* filepath;
    t_atom_long titleoverride;
    char dirty;
    char enabletransparentbgwithtitlebar;
    juce::Component* component;
    juce::Component* frame;
    std::vector<std::string>* log;
    // A window object the owner frees when it is told of its activation.
    object* close_on_activate;
};

// Goes through a plain void function pointer, so handlers of differing signatures can all be given
// to the class as a method.
template <typename F>
method as_owner_method(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Hands out the pointer the test stored, with no transfer of ownership; a null one is passed on as
// null.
inline void windowowner_getcomponent(t_windowowner* x, void** out)
{
    *out = x->component;
}

inline void windowowner_getframecomponent(t_windowowner* x, void** out)
{
    *out = x->frame;
}

inline void windowowner_recreate_invis(t_windowowner* x)
{
    x->log->push_back("recreate_invis");
}

inline void windowowner_recreate_vis(t_windowowner* x)
{
    x->log->push_back("recreate_vis");
}

// The line is logged before the window is freed, so whatever the freeing causes to be logged comes
// after it. With a window pending, state 0 only logs "activate 0" and leaves it pending; a later
// state 1 logs "activate 1" and frees it.
inline void windowowner_activate(t_windowowner* x, t_atom_long state)
{
    x->log->push_back("activate " + std::to_string(state));
    if (object* wind = x->close_on_activate; wind && state) {
        // Cleared before the free, so an activation arriving while the window is being freed
        // cannot free it a second time.
        x->close_on_activate = nullptr;
        object_free(wind);
    }
}

// Returned by reference, so that windowowner_initclass can store the class through it; null until
// then.
inline kivclass*& windowowner_class()
{
    static kivclass* c = nullptr;
    return c;
}

inline void* windowowner_new()
{
    auto* x = static_cast<t_windowowner*>(object_alloc(windowowner_class()));
    x->log = new std::vector<std::string>;
    x->close_on_activate = nullptr;
    x->title = gensym("");
    x->filepath = gensym("");
    for (double& v : x->bgcolor)
        v = 1.0;
    // A fresh unique name lets several owners be registered at once without clashing.
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

inline void windowowner_free(t_windowowner* x)
{
    delete x->log;
}

// Registers the class once per process.
inline void windowowner_initclass()
{
    if (windowowner_class())
        return;
    // The size and the offsets below come from the struct itself, so fields can be moved or added
    // without changing these numbers.
    kivclass* c = class_new("windowowner", as_owner_method(&windowowner_new), as_owner_method(&windowowner_free),
                            sizeof(t_windowowner), nullptr, 0);
    class_obexoffset_set(c, offsetof(t_windowowner, obex));
    // The handlers take their C arguments directly, such as the void** that getcomponent writes
    // through, not a list of atoms.
    class_addmethod(c, as_owner_method(&windowowner_getcomponent), "getcomponent", atomtype_cant, 0);
    class_addmethod(c, as_owner_method(&windowowner_getframecomponent), "getframecomponent", atomtype_cant, 0);
    class_addmethod(c, as_owner_method(&windowowner_recreate_invis), "recreate_invis", atomtype_cant, 0);
    class_addmethod(c, as_owner_method(&windowowner_recreate_vis), "recreate_vis", atomtype_cant, 0);
    class_addmethod(c, as_owner_method(&windowowner_activate), "activate", atomtype_cant, 0);
    const auto add = [c](const char* name, const char* type, std::size_t offset) {
        class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
    };
    add("title", "symbol", offsetof(t_windowowner, title));
    add("filepath", "symbol", offsetof(t_windowowner, filepath));
    add("titleoverride", "long", offsetof(t_windowowner, titleoverride));
    add("dirty", "char", offsetof(t_windowowner, dirty));
    add("enabletransparentbgwithtitlebar", "char", offsetof(t_windowowner, enabletransparentbgwithtitlebar));
    // These two are arrays of four doubles, so they need the array form of the attribute with its
    // count of 4.
    for (const auto& [name, offset] : {std::pair{"windowrect", offsetof(t_windowowner, windowrect)},
                                       std::pair{"bgcolor", offsetof(t_windowowner, bgcolor)}})
        class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<t_atom_long>(offset)));
    class_register(gensym("nobox"), c);
    windowowner_class() = c;
}

}  // namespace kiv::app::test
