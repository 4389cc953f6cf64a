// The patcher's small messages: dirty state and saving requests, windows, the background
// colour, focus, the class namespace and the folder answer of "path".
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/methodforms.h"
#include "kiv/obex.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "box/jbox_internal.h"
#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "messages/patcher_messages.h"

namespace kiv::patcher {
namespace {

using kiv::objects::as_method;

// Null when the patcher has no view list or an empty one, so callers have to check.
object* first_view(t_jpatcher* x)
{
    return x->views && linklist_getsize(x->views) > 0 ? static_cast<object*>(linklist_getindex(x->views, 0))
                                                      : nullptr;
}

bool runtime_target()
{
    return (kiv_target_flags_get() & KIV_TARGET_RUNTIME) != 0;
}

void snaptogrid_notify(t_jpatcher* x)
{
    notify(x, "snaptogrid");
}

void dirty(t_jpatcher* x)
{
    jpatcher_set_dirty(reinterpret_cast<object*>(x), 1);
}

void clean(t_jpatcher* x)
{
    jpatcher_set_dirty(reinterpret_cast<object*>(x), 0);
}

// Has the argument list that defer_low calls with; the symbol and atoms are unused. The other
// deferred handlers here follow the same form.
void dowrite(t_jpatcher* x, symbol*, short, atom*)
{
    jpatcher_dowrite(x);
}

void dowriteas(t_jpatcher* x, symbol*, short, atom*)
{
    jpatcher_dowriteas(x);
}

// Queued instead of done at once, so the save runs after the current message has returned. In a
// runtime target the request is dropped silently.
void write(t_jpatcher* x)
{
    if (!runtime_target())
        defer_low(x, as_method(&dowrite), nullptr, 0, nullptr);
}

void writeas(t_jpatcher* x)
{
    if (!runtime_target())
        defer_low(x, as_method(&dowriteas), nullptr, 0, nullptr);
}

void dodispose(t_jpatcher* x, symbol*, short, atom*)
{
    jpatcher_dodispose(x);
}

// Deferred so that the patcher is not torn down while the message asking for it is still being
// handled. Unlike the saving requests, this also works in a runtime target.
void dispose(t_jpatcher* x)
{
    defer_low(x, as_method(&dodispose), nullptr, 0, nullptr);
}

// Serves both "patcher" and "p". The atoms go to the "name" attribute as they come, and the title
// is announced because it may show the name.
void patcher_name(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    object_attr_setvalueof(x, gensym("name"), ac, av);
    notify(x, "title");
}

// The window flags are set and applied with "exec" before "vis" shows the window, so it appears
// without a close control when flag is nonzero. Editing is turned off in either case.
void frontcoll(t_jpatcher* x, object* collective, t_atom_long flag)
{
    object_attr_setobj(x, gensym("collective"), collective);
    if (flag) {
        object_method_parse(x, gensym("window"), "flags noclose", nullptr);
        object_method_parse(x, gensym("window"), "exec", nullptr);
    }
    object_method(x, gensym("vis"));
    jpatcher_setnoedit(x, 1);
}

// Writes the field directly, whereas frontcoll goes through the "collective" attribute.
void setcoll(t_jpatcher* x, object* collective)
{
    x->collective = collective;
}

void wclose(t_jpatcher* x)
{
    // Closing a view can change the list, so the views are gathered first and the loop runs over
    // this copy. Each is looked up in the live list again before it is sent a message.
    std::vector<object*> views;
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i)
        views.push_back(static_cast<object*>(linklist_getindex(x->views, i)));
    // A view that an earlier one took away with it is not called.
    for (object* view : views)
        if (x->views && linklist_objptr2index(x->views, view) >= 0)
            object_method(view, gensym("wclose"));
}

// The folder of the top patcher's file, out of the thispatcher outlet serving the message.
void path(t_jpatcher* x)
{
    // The hook may be unset, and it gives no outlet when there is none to answer through; in both
    // cases the message has no effect.
    auto getoutlet = jpatcher_hooks()->thispatcher_getoutlet2;
    void* outlet = getoutlet ? getoutlet() : nullptr;
    if (!outlet)
        return;
    // The folder comes from the top patcher, so a nested patcher answers with the folder of the
    // file that contains it. Without a stored path nothing is sent out.
    t_jpatcher* top = jpatcher_get_toppatcher(x);
    char folder[4096] = "";
    if (!top || !top->path || path_topathname(static_cast<short>(top->path), "", folder) != 0 || !folder[0])
        return;
    std::string text(folder);
    // The answer ends in one slash: "/a/b" becomes "/a/b/", while "/" stays as it is.
    if (text.back() != '/')
        text += '/';
    // The folder is sent as the message name itself, with no atoms after it.
    outlet_anything(outlet, gensym(text.c_str()), 0, nullptr);
}

// Reaches only the first view and does nothing without one. The integer travels in a pointer
// argument, so the receiving method must read it back as an integer.
void view_message(t_jpatcher* x, const char* what, t_atom_long value)
{
    if (object* view = first_view(x))
        object_method(view, gensym(what), x, reinterpret_cast<void*>(value));
}

void fullscreen(t_jpatcher* x, t_atom_long value)
{
    view_message(x, "fullscreen", value);
}

void topmost(t_jpatcher* x, t_atom_long value)
{
    view_message(x, "topmost", value);
}

void savewindow(t_jpatcher* x, void* a, void* b)
{
    if (object* view = first_view(x))
        object_method(view, gensym("savewindow"), a, b);
}

void filename(t_jpatcher* x, const char* name, t_atom_long path)
{
    jpatcher_filename(x, name, path);
}

// Components are integers on a scale of 255. Missing ones count as 0, those after the third are
// ignored and alpha is always 1: "255 51" gives red 1.0, green 0.2 and blue 0.
void brgb(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    double c[3] = {0, 0, 0};
    for (t_atom_long i = 0; i < ac && i < 3; ++i)
        c[i] = static_cast<double>(atom_getlong(av + i)) / 255.0;
    x->locked_bgcolor = t_jrgba{c[0], c[1], c[2], 1.0};
}

void brgba(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    // Opaque black is the starting value and stays wherever atomstojrgba writes nothing.
    t_jrgba c{0, 0, 0, 1};
    atomstojrgba(ac, av, &c);
    x->locked_bgcolor = c;
}

// The box is looked up only when the deferred call runs; if the object has no box by then, nothing
// happens.
void dograbfocus(t_jpatcher* x, symbol*, short ac, atom* av)
{
    if (t_jbox* b = ac > 0 ? box_of_object(x, atom_getobj(av)) : nullptr)
        box_notify(b, "grabfocus");
}

// Only the first atom is passed on. A result of 0 means that the request was queued, not that a
// box was found or took the focus.
t_atom_long grabfocus(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    defer_low(x, as_method(&dograbfocus), nullptr, 1, av);
    return 0;
}

void open_in_view(t_jpatcher* x)
{
    jpatcher_vis_imp(x, 1);
}

// An object in the patcher's box that has its own "editobject" method takes precedence. A patcher
// without a box, or whose object lacks the method, is opened in a view.
void editobject(t_jpatcher* x)
{
    static symbol* const s_edit = gensym("editobject");
    object* inner = x->box ? jbox_get_object(x->box) : nullptr;
    if (inner && zgetfn(inner, s_edit))
        object_method(inner, s_edit);
    else
        open_in_view(x);
}

// The symbol is stored unchecked. A null one is written to a dictionary as "box" by
// jpatcher_appendclassnamespacetodictionary.
void setclassnamespace(t_jpatcher* x, symbol* s)
{
    x->classnamespace = s;
}

}  // namespace

// The types given with each name must fit the handler's parameters, because as_method drops the C
// signature. A gimme handler takes a symbol, a count and atoms; a cant handler takes raw C
// arguments and can't be reached by a message typed by the user.
void add_patcher_messages(kivclass* c)
{
    class_addmethod(c, as_method(&snaptogrid_notify), "snaptogrid_notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&dirty), "dirty", 0);
    class_addmethod(c, as_method(&clean), "clean", 0);
    class_addmethod(c, as_method(&write), "write", 0);
    class_addmethod(c, as_method(&writeas), "writeas", 0);
    class_addmethod(c, as_method(&dispose), "dispose", 0);
    class_addmethod(c, as_method(&patcher_name), "patcher", atomtype_gimme, 0);
    class_addmethod(c, as_method(&patcher_name), "p", atomtype_gimme, 0);
    class_addmethod(c, as_method(&frontcoll), "frontcoll", atomtype_cant, 0);
    class_addmethod(c, as_method(&setcoll), "setcoll", atomtype_cant, 0);
    class_addmethod(c, as_method(&wclose), "wclose", 0);
    class_addmethod(c, as_method(&path), "path", 0);
    class_addmethod(c, as_method(&fullscreen), "fullscreen", atomtype_long, 0);
    class_addmethod(c, as_method(&topmost), "topmost", atomtype_long, 0);
    class_addmethod(c, as_method(&savewindow), "savewindow", atomtype_cant, 0);
    class_addmethod(c, as_method(&filename), "filename", atomtype_cant, 0);
    class_addmethod(c, as_method(&brgb), "brgb", atomtype_gimme, 0);
    class_addmethod(c, as_method(&brgba), "brgba", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_newobject), "newobject", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&grabfocus), "grabfocus", atomtype_gimme, 0);
    // Both double-click names lead to the same handler, so they must be changed together.
    class_addmethod(c, as_method(&open_in_view), "mousedoubleclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&open_in_view), "dblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&editobject), "editobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&setclassnamespace), "setclassnamespace", atomtype_symbol, 0);
}

// Has an effect only once "editobject" is in the class, so it has to run after
// add_patcher_messages.
void label_patcher_messages(kivclass* c)
{
    if (method_object* m = class_getmethod_object(c, gensym("editobject")))
        object_addattr_parse(m, "label", gensym("symbol"), 0, "Open");
}

}  // namespace kiv::patcher
