// The "dvwindow" box: a double-click opens a locked patcher window holding one dictionary view of
// a dictionary the box owns (a demonstration dictionary until "read" replaces it).
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "dictview/dictview_box.h"
#include "kiv/dictview.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdialog.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::dictview {
namespace {

using kiv::objects::as_method;

// The one file type that both the open dialog and the search path lookup in dvwindow_read accept.
constexpr t_fourcc kJson = 0x4A534F4E;  // 'JSON'

// The box attaches itself to patcher and view, so their "free" and "attr_modified" notifications
// reach dvwindow_notify, which clears or refreshes these pointers. The inner box is held without
// being attached and is dropped together with the patcher. The dictionary belongs to the box and
// outlives any window: "read" replaces it and dvwindow_free releases it.
struct t_dvwindow {
    object ob;
    object* patcher;  // the window's patcher, or null
    object* view;     // its first view, or null
    object* box;      // the dictionary view inside it, or null
    t_dictionary* dictionary;
};

kivclass* s_dvwindow_class = nullptr;
// Shared by every dvwindow box for as long as the program runs, and not saved anywhere. A width of
// 0 means that no window has reported a rectangle yet.
double s_rect[4] = {0, 0, 0, 0};  // the last window's view: left, top, width, height

symbol* sym(const char* s)
{
    return gensym(s);
}

// Builds data that covers the cases a dictionary view has to show: plain values, dictionaries
// nested three deep, an array of mixed types and an array that holds a dictionary. The nested
// dictionaries are not freed here, since they stay part of the one returned, which the caller must
// release.
t_dictionary* demonstration()
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, sym("name"), sym("demonstration"));
    dictionary_appendlong(d, sym("count"), 3);
    dictionary_appendsym(d, sym("colour"), sym("green"));
    // The nesting is built from the inside out, giving outer, then middle, then inner, with levels
    // 1, 2 and 3.
    t_dictionary* third = dictionary_new();
    dictionary_appendsym(third, sym("depth"), sym("three"));
    dictionary_appendlong(third, sym("level"), 3);
    t_dictionary* second = dictionary_new();
    dictionary_appendlong(second, sym("level"), 2);
    dictionary_appenddictionary(second, sym("inner"), reinterpret_cast<object*>(third));
    t_dictionary* first = dictionary_new();
    dictionary_appendlong(first, sym("level"), 1);
    dictionary_appenddictionary(first, sym("middle"), reinterpret_cast<object*>(second));
    dictionary_appenddictionary(d, sym("outer"), reinterpret_cast<object*>(first));
    atom mixed[4];
    atom_setlong(mixed, 1);
    atom_setfloat(mixed + 1, 2.5);
    atom_setlong(mixed + 2, 3);
    atom_setsym(mixed + 3, sym("four"));
    dictionary_appendatoms(d, sym("numbers"), 4, mixed);
    t_dictionary* held = dictionary_new();
    dictionary_appendsym(held, sym("kind"), sym("held"));
    atom pair[2];
    atom_setobj(pair, held);
    atom_setlong(pair + 1, 5);
    dictionary_appendatoms(d, sym("objects"), 2, pair);
    return d;
}

// Detaches before the pointers are cleared, because the detach calls need them. It frees nothing,
// so it serves both when the patcher is already going away and when dvwindow_free is about to free
// it. With no window open it does nothing harmful.
void forget_window(t_dvwindow* x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    x->patcher = x->view = x->box = nullptr;
}

void fit_box(t_dvwindow* x)
{
    t_rect r{0, 0, 0, 0};
    if (!x->view || !x->box || patcherview_get_rect(x->view, &r) != 0)
        return;
    // The view's position is dropped because the box has to start at the view's own corner. A view
    // at 200, 200 of 600 by 400 gives the box the rectangle 0, 0, 600, 400.
    r.x = r.y = 0;
    jbox_set_rect_for_view(x->box, x->view, &r);
}

// Leaves the stored rectangle as it was when there is no view or its rectangle can't be read.
void remember_rect(t_dvwindow* x)
{
    t_rect r{0, 0, 0, 0};
    if (!x->view || patcherview_get_rect(x->view, &r) != 0)
        return;
    s_rect[0] = r.x;
    s_rect[1] = r.y;
    s_rect[2] = r.width;
    s_rect[3] = r.height;
}

// Returns a new patcher, or null when the attribute text can't be parsed or the patcher can't be
// made. Before any rectangle is remembered the window gets 200, 200, 600, 400; afterwards it takes
// the place and size of the last one.
object* make_patcher()
{
    const bool remembered = s_rect[2] != 0;
    const double rect[4] = {remembered ? s_rect[0] : 200, remembered ? s_rect[1] : 200,
                            remembered ? s_rect[2] : 600, remembered ? s_rect[3] : 400};
    char text[512];
    std::snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @presentation 0 @toolbarid 0 @noedit 1", rect[0],
                  rect[1], rect[2], rect[3]);
    // A zero count and null pointer make atom_setparse allocate the atoms, so they are freed below
    // once the dictionary has been filled from them.
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    attr_args_dictionary(d, static_cast<short>(ac), av);
    sysmem_freeptr(av);
    // The title is one word whatever the translation holds.
    dictionary_appendsym(d, sym("title"), sym(str_tr("Dictionary")));
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    // The dictionary was only the argument for the constructor and is freed whether or not a
    // patcher came back.
    object_free(d);
    return p;
}

void open_window(t_dvwindow* x)
{
    object* p = make_patcher();
    if (!p)
        return;
    // Stored before anything can show or free the window, because dvwindow_notify recognises the
    // patcher by comparing the sender with this field.
    x->patcher = p;
    object_attr_setlong(p, sym("locked"), 1);
    object_attr_setlong(p, sym("enablehscroll"), 0);
    object_attr_setlong(p, sym("enablevscroll"), 0);
    object_attach_byptr_register(x, p, sym("nobox"));
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass dictionaryview @patching_rect 0 0 100 100"));
    if (box) {
        x->box = box;
        // The dictionary goes to the object inside the box, not to the box itself. If no box could
        // be made the window still opens, empty.
        if (object* inner = jbox_get_object(box))
            object_method(inner, sym("setdictionary"), x->dictionary);
    }
    // Showing the window can run other code. If that frees the patcher, the notification clears
    // x->patcher, and p must not be used after that.
    object_method(p, sym("vis"));
    if (!x->patcher)
        return;  // freed while it showed
    // The view is asked for only after "vis". Attaching to it is what brings later changes of its
    // rectangle to dvwindow_notify.
    x->view = jpatcher_get_firstview(p);
    if (x->view)
        object_attach_byptr_register(x, x->view, sym("nobox"));
    fit_box(x);
}

// Keeps to one window per box: a second double-click brings the open one to the front.
void dvwindow_dblclick(t_dvwindow* x)
{
    if (x->patcher)
        object_method(x->patcher, sym("front"));
    else
        open_window(x);
}

// A null or empty name opens the file dialog, otherwise the name is looked up. Every failure
// returns before the old dictionary is touched, so a cancelled dialog or an unreadable file leaves
// the box as it was.
void dvwindow_read(t_dvwindow* x, symbol* s)
{
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (!s || !s->name[0]) {
        if (jdialog_openfile(name, &path, &type, &kJson, 1) != 0)
            return;
    } else {
        // Found on the search path, or named by its full path.
        std::snprintf(name, sizeof name, "%s", s->name);
        // The full path is tried only when the search fails. It is taken from s->name, since name
        // is also the buffer that receives the result.
        if (locatefile_extended(name, &path, &type, &kJson, 1) != 0 && path_frompathname(s->name, &path, name) != 0)
            return;
    }
    t_dictionary* read = nullptr;
    if (dictionary_read(name, path, &read) != 0 || !read)
        return;
    // The old dictionary is released only now that a new one is in hand.
    if (x->dictionary)
        object_release(x->dictionary);
    x->dictionary = read;
}

t_kiv_err dvwindow_notify(t_dvwindow* x, symbol*, symbol* msg, object* sender, void* data)
{
    // When the patcher goes, everything about the window is forgotten, and the next double-click
    // opens a new one. When only the view goes, patcher and box stay, and fit_box and
    // remember_rect do nothing while the view is null.
    if (msg == sym("free") && sender && (sender == x->patcher || sender == x->view)) {
        if (sender == x->patcher)
            forget_window(x);
        else {
            object_detach_byptr(x, x->view);
            x->view = nullptr;
        }
        return 0;
    }
    // For a changed attribute, data is the attribute object and is asked for its name. A moved or
    // resized window is remembered for the next one, and the box is stretched to fill it.
    if (sender && sender == x->view && msg == sym("attr_modified") && data) {
        auto* name = static_cast<symbol*>(object_method(static_cast<object*>(data), sym("getname")));
        if (name == sym("rect")) {
            remember_rect(x);
            fit_box(x);
        }
    }
    return 0;
}

void* dvwindow_new(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<t_dvwindow*>(object_alloc(s_dvwindow_class));
    if (!x)
        return nullptr;
    x->patcher = x->view = x->box = nullptr;
    x->dictionary = demonstration();
    return x;
}

void dvwindow_free(t_dvwindow* x)
{
    // The pointer is saved because forget_window clears the field. Detaching comes before the free
    // so that the dying patcher no longer notifies this box.
    object* p = x->patcher;
    forget_window(x);
    if (p)
        object_free(p);
    if (x->dictionary)
        object_release(x->dictionary);
    x->dictionary = nullptr;
}

}  // namespace

// Returns null for a null object or one of another class; the class check is what makes the cast
// valid. The pointer is borrowed: the box still owns the dictionary and a later "read" releases
// it.
t_dictionary* dvwindow_dictionary(object* x)
{
    return x && object_classname(x) == gensym("dvwindow") ? reinterpret_cast<t_dvwindow*>(x)->dictionary : nullptr;
}

void dvwindow_initclass()
{
    if (s_dvwindow_class)
        return;
    kivclass* c = class_new("dvwindow", as_method(&dvwindow_new), as_method(&dvwindow_free), sizeof(t_dvwindow),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&dvwindow_dblclick), "dblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&dvwindow_read), "read", atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&dvwindow_notify), "notify", atomtype_cant, 0);
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only after registration succeeds, so a failed call leaves it null and a later call tries
    // again.
    s_dvwindow_class = c;
}

}  // namespace kiv::controls::dictview

// A dvwindow creates its inner box by the class name "dictionaryview", so that class must exist
// before the first double-click.
void dictionaryview_initclass()
{
    kiv::controls::dictview::dictview_box_initclass();
    kiv::controls::dictview::dvwindow_initclass();
}
