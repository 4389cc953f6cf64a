// Fakes for the names, marks, notification and view tests: a recording patcher view (class
// "patcherview" in "nobox", as the editor's view is made), and a box that holds numbered
// patchers, registered as "poly~" (its instances answer to "name.N") and as "subbox".
#pragma once

#include <string>
#include <vector>

#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/attrargs.h"
#include "kiv/jpatcher.h"
#include "kiv/qelem.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

// What the views heard: "v<n> <selector> <first atom when a symbol>".
inline std::vector<std::string>& heard()
{
    // The journal outlives a single test, so ViewTest::SetUp empties it; otherwise lines left by
    // an earlier test would satisfy a later check.
    static std::vector<std::string> h;
    return h;
}

// Keeps the journal's order and matches plain substrings, so "v1" picks "v1 vis" but would also
// pick "v10 vis"; include the space after the number when a test makes many views.
inline std::vector<std::string> heard_matching(const std::string& part)
{
    std::vector<std::string> out;
    for (const auto& h : heard())
        if (h.find(part) != std::string::npos)
            out.push_back(h);
    return out;
}

// The object header must stay the first member: views travel as object pointers and new_view casts
// them back. The long members are published as attributes by their offsets in fview_class, so
// their type must keep matching the "long" declared there.
struct fview {
    object ob;
    t_jpatcher* patcher;
    object* owner;
    t_atom_long number;
    t_atom_long locked;
    t_atom_long presentation;
    t_atom_long visible;
    t_atom_long ownswindow;
    t_atom_long inhibit;
    // Set by a test together with selected. The getter copies this many atoms without checking, so
    // it must stay within 0 to 4.
    t_atom_long nselected;
    atom selected[4];
};

// Views still alive: the patcher does not own its views, the test frees them.
inline std::vector<fview*>& live_views()
{
    // Holds plain pointers: fview_new appends a view and fview_free takes it out, which keeps the
    // list valid even when a test frees a view itself.
    static std::vector<fview*> v;
    return v;
}

// Returned by reference so that fview_new can take the next number and SetUp can put it back to 0,
// which makes the first view of each test "v0".
inline t_atom_long& view_count()
{
    static t_atom_long n = 0;
    return n;
}

// Registered as atomtype_gimme, so it is handed the selector and one function can serve six
// messages. View 0 receiving "sel" with a leading symbol "x" records "v0 sel x"; with a leading
// number it records just "v0 sel".
inline void fview_hear(fview* v, symbol* s, t_atom_long ac, atom* av)
{
    std::string line = "v" + std::to_string(v->number) + " " + s->name;
    if (ac > 0 && atom_gettype(av) == atomtype_symbol)
        line += std::string(" ") + atom_getsym(av)->name;
    heard().push_back(line);
}

// As a gimmeback method it answers through rv, and the return value is just the error code.
inline t_kiv_err fview_tinge(fview* v, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    fview_hear(v, s, ac, av);
    atom_setobj(rv, v);  // the view stands for its own tinge object
    return 0;
}

inline void fview_notify(fview* v, symbol*, symbol* msg, void*, void*)
{
    heard().push_back("v" + std::to_string(v->number) + " notify " + msg->name);
}

// Methods without arguments get no selector when called with object_method: one per name.
template <const char* name>
inline void fview_plain(fview* v)
{
    heard().push_back("v" + std::to_string(v->number) + " " + name);
}
// A string literal cannot be a template argument, so the names are arrays with static storage. The
// same array is also the registered message name, which keeps the message and its journal line in
// step.
inline constexpr char kMoveIfOffDisplay[] = "moveifoffdisplay";
inline constexpr char kVis[] = "vis";
inline constexpr char kCommandUpdate[] = "commandupdate";

// Asks answer_atoms for room for nselected atoms in the caller's ac and av, then copies the
// selection there.
inline t_kiv_err fview_get_selected(fview* v, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, static_cast<long>(v->nselected));
    // A null result is a failure only when there is something to copy; with an empty selection the
    // loop below never touches it.
    if (!a && v->nselected)
        return -1;
    for (t_atom_long i = 0; i < v->nselected; ++i)
        a[i] = v->selected[i];
    return 0;
}

// Declared ahead because the two depend on each other: fview_class needs this constructor's
// address, and the constructor allocates from fview_class.
inline void* fview_new(symbol*, t_atom_long argc, atom* argv);

// Undoes the last two steps of fview_new. The patcher is still used here, so a view has to be
// freed before its patcher.
inline void fview_free(fview* v)
{
    std::erase(live_views(), v);
    jpatcher_unlinkview(v->patcher, &v->ob);
}

inline kivclass* fview_class()
{
    // The lambda runs on the first call only, so calling this from each SetUp registers the class
    // once per process.
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("patcherview", as_method(&fview_new), as_method(&fview_free), sizeof(fview), nullptr,
                                atomtype_gimme, 0);
        for (const char* m : {"boxnotify", "linenotify", "patchernotify", "sel", "setprogress", "fadetinge"})
            class_addmethod(k, as_method(&fview_hear), m, atomtype_gimme, 0);
        class_addmethod(k, as_method(&fview_plain<kMoveIfOffDisplay>), kMoveIfOffDisplay, 0);
        class_addmethod(k, as_method(&fview_plain<kVis>), kVis, 0);
        class_addmethod(k, as_method(&fview_plain<kCommandUpdate>), kCommandUpdate, 0);
        class_addmethod(k, as_method(&fview_tinge), "tinge", atomtype_gimmeback, 0);
        class_addmethod(k, as_method(&fview_notify), "notify", atomtype_cant, 0);
        struct Field {
            const char* name;
            size_t offset;
        };
        // No getter or setter is given, so these attributes work directly on the member at the
        // offset. Two public names differ from their members: "viewownswindow" is ownswindow and
        // "inhibitosboundsconstraints" is inhibit.
        for (Field f : {Field{"locked", offsetof(fview, locked)}, Field{"presentation", offsetof(fview, presentation)},
                        Field{"visible", offsetof(fview, visible)},
                        Field{"viewownswindow", offsetof(fview, ownswindow)},
                        Field{"inhibitosboundsconstraints", offsetof(fview, inhibit)}})
            class_addattr(k, attr_offset_new(f.name, sym("long"), 0, nullptr, nullptr, f.offset));
        class_addattr(k, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr, offsetof(fview, owner)));
        // The offset is 0 because the getter builds its answer from nselected and selected rather
        // than from one member.
        class_addattr(k, attr_offset_new("selectedboxes", sym("atom"), 0, as_method(&fview_get_selected), nullptr, 0));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// (patcher) a window view; (patcher, owner) a window view with an owner; (patcher, "") a view
// inside a box.
inline void* fview_new(symbol*, t_atom_long argc, atom* argv)
{
    auto v = static_cast<fview*>(object_alloc(fview_class()));
    v->patcher = static_cast<t_jpatcher*>(atom_getobj(argv));
    v->number = view_count()++;
    v->visible = 1;
    // A second atom that is not an object clears ownswindow and leaves owner null.
    v->ownswindow = argc < 2 || atom_gettype(argv + 1) == atomtype_object;
    v->owner = argc > 1 && atom_gettype(argv + 1) == atomtype_object ? static_cast<object*>(atom_getobj(argv + 1))
                                                                      : nullptr;
    jpatcher_linkview(v->patcher, &v->ob);
    live_views().push_back(v);
    return v;
}

inline fview* new_view(t_jpatcher* p)
{
    return reinterpret_cast<fview*>(jpatcher_makeview(p, nullptr));
}

// A box whose object holds numbered patchers ("voices" of them, default 1), each told the box
// is its owner; it answers "parentpatcher" with its own patcher and has an attribute "gain".
struct holder {
    t_jbox b;
    t_jpatcher* inner[4];
    t_atom_long count;
    t_atom_long gain;
};

// With a count of 2, indexes 0 and 1 give patchers, while -1 and 2 give null.
inline void* holder_subpatcher(holder* x, t_atom_long index, void*)
{
    return index >= 0 && index < x->count ? x->inner[index] : nullptr;
}

inline void holder_parentpatcher(holder* x, void** out)
{
    *out = x->b.b_patcher;
}

// The box owns its inner patchers. Only the first count slots were filled, so the loop stops
// there.
inline void holder_free(holder* x)
{
    jbox_free(&x->b);
    for (t_atom_long i = 0; i < x->count; ++i)
        object_free(x->inner[i]);
}

inline void* holder_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<holder*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    t_atom_long voices = 1;
    if (argc > 1)
        dictionary_getlong(static_cast<t_dictionary*>(atom_getobj(argv + 1)), sym("voices"), &voices);
    // Limits the count to the four slots of inner: 6 voices become 4, and 2 stay 2. Zero or less
    // makes no patchers, which the loops and the index check tolerate.
    x->count = voices < 4 ? voices : 4;
    for (t_atom_long i = 0; i < x->count; ++i) {
        x->inner[i] = new_patcher();
        x->inner[i]->assoc = reinterpret_cast<object*>(x);
    }
    jbox_ready(&x->b);
    return x;
}

// Both names share one constructor, which finds its class by the symbol it is called with, so the
// two classes differ in name alone.
inline void holder_classes()
{
    using kiv::objects::as_method;
    for (const char* name : {"poly~", "subbox"}) {
        kivclass* c = class_new(name, as_method(&holder_new), as_method(&holder_free), sizeof(holder), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_addmethod(c, as_method(&holder_subpatcher), "subpatcher", atomtype_cant, 0);
        class_addmethod(c, as_method(&holder_parentpatcher), "parentpatcher", atomtype_cant, 0);
        class_addattr(c, attr_offset_new("gain", sym("long"), 0, nullptr, nullptr, offsetof(holder, gain)));
        class_register(sym("box"), c);
    }
}

// Box fixture with the fakes registered.
class ViewTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        fview_class();
        holder_classes();
        heard().clear();
        view_count() = 0;
        live_views().clear();
    }
    void TearDown() override
    {
        // Ends because object_free runs fview_free, which removes the view from this list. Views
        // go before BoxTest::TearDown because freeing one still uses its patcher.
        while (!live_views().empty())
            object_free(live_views().back());
        BoxTest::TearDown();
    }

    // The voices value reaches holder_new through the dictionary, which is released here after the
    // box is made. The name is set afterwards as an attribute; a null name leaves the box unnamed.
    holder* holder_box(const char* cls, const char* name, t_atom_long voices = 1)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, sym("voices"), voices);
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto h = static_cast<holder*>(object_new_typed(sym("box"), sym(cls), 2, av));
        object_free(d);
        if (h && name)
            object_attr_setsym(h, sym("varname"), sym(name));
        return h;
    }

    tbox* named(const char* name, Spec s = {})
    {
        tbox* b = box(s);
        if (b && name)
            object_attr_setsym(b, sym("varname"), sym(name));
        return b;
    }

    // Runs everything queued for the main thread.
    static void pump()
    {
        // Call it before checking the journal for anything that is delivered through the queue.
        sched_dequeue();
    }
};

}  // namespace kiv::test
