// The "snapshotwindow" object: a locked patcher holding one snapshot list box, shown in a
// sidebar holder or in a window of its own; it follows the selection of the patcher window's
// current tab and shows the snapshots of the selected object (or of the top patcher).
#include <cstdio>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/snapshotlistview.h"
#include "kiv/snapshotwindow.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"
#include "snapshotwindow/snapshotwindow_internal.h"

namespace kiv::editor::snapshots {
namespace {

using kiv::objects::as_method;

// Keeps a list box's refobject in step with what is selected in a followed patcher view.
// snapshotwindow_new builds the patcher, list and view, then attaches to the application object;
// from then on window_notify receives the changes and passes them to activewindow, fit_list or
// check_selection. check_selection decides which object to show, and set_snapshotobject installs
// it and refreshes the list and title. The objects watched through window_notify are attached when
// their field is set, so a field and its attachment must change together. window_notify also
// clears fields whose object is freed, and window_free undoes whatever remains.
kivclass* s_class = nullptr;
// One toggle for the whole program, not one per window. While it is nonzero, selection_candidate
// falls back to a patcher when no box is selected.
t_atom_long s_patchersnapshots = 1;
// Left, top, width and height. The same numbers serve as the patcher's default rectangle and as
// the list box's first rectangle, which fit_list later replaces with one that starts at 0, 0.
constexpr double kRect[4] = {600, 100, 250, 600};

object* self(t_snapshotwindow* x)
{
    return &x->ob;
}

// Returns null when the attribute text can't be parsed or the patcher can't be made. A list box
// that fails still returns the patcher and leaves x->list unset, so the caller has to test both.
object* make_patcher(t_snapshotwindow* x)
{
    char text[256];
    // With the numbers in kRect the finished text is 116 characters long, so the 256-byte buffer
    // leaves room for longer values.
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title snapshots @presentation 0 @noedit 1 @toolbarid snapshots", kRect[0],
                  kRect[1], kRect[2], kRect[3]);
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    attr_args_dictionary(d, static_cast<short>(ac), av);
    sysmem_freeptr(av);
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    // The dictionary just carries the attributes to the new patcher. Freeing it before the null
    // test releases it on success and on failure alike.
    object_free(d);
    if (!p)
        return nullptr;
    jcolor_linkcolor(p, sym("inspector_background"), sym("locked_bgcolor"));
    object_attr_setlong(p, sym("locked"), 1);
    object_attr_setlong(p, sym("enablehscroll"), 0);
    object_attr_setlong(p, sym("enablevscroll"), 0);
    // This attachment brings the patcher's "free" to window_notify, which then frees the window
    // object with it.
    object_attach_byptr_register(x, p, sym("nobox"));
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass snapshotlistview @patching_rect %.2f %.2f %.2f %.2f",
                                                       kRect[0], kRect[1], kRect[2], kRect[3]));
    if (box) {
        x->list = box;
        object_attr_setobj(box, sym("owner"), x);
        // The list box can be freed apart from this object; the attachment lets window_notify
        // clear x->list when that happens.
        object_attach_byptr_register(x, box, sym("box"));
    }
    return p;
}

// Takes the size of the view and drops its position: a view at 600, 100 that is 250 by 600 gives
// the box the rectangle 0, 0, 250, 600. Without a view, a list or a readable rectangle the box
// stays as it is.
void fit_list(t_snapshotwindow* x)
{
    t_rect r{0, 0, 0, 0};
    if (!x->view || !x->list || patcherview_get_rect(x->view, &r) != 0)
        return;
    r.x = r.y = 0;
    jbox_set_rect_for_view(x->list, x->view, &r);
}

// Chooses among three titles: the bare word without an object, "patcher snapshots" for a patcher,
// and otherwise the object's own name. The name comes from the "helpname" method when there is
// one, else from the class name, so a name of "foo" gives "foo snapshots" before translation.
void set_title(t_snapshotwindow* x)
{
    if (!x->patcher)
        return;
    char text[1024] = "snapshots";
    object* o = x->snapshotobject;
    if (!o) {
        std::snprintf(text, sizeof text, "%s", str_tr("snapshots"));
    } else if (object_classname(o) == sym("jpatcher")) {
        sprintf_tr(text, "%s snapshots", "patcher");
    } else {
        char help[1024] = "";
        if (has_method(o, "helpname"))
            object_method(o, sym("helpname"), help);
        else
            std::snprintf(help, sizeof help, "%s", object_classname(o)->name);
        // The "helpname" method is handed the buffer without its size, so the last byte is set
        // here to end the string whatever was written there.
        help[sizeof help - 1] = 0;
        sprintf_tr(text, "%s snapshots", help);
    }
    // Parsed as the title attribute's words.
    long ac = 0;
    atom* av = nullptr;
    // A title of "foo snapshots" becomes two atoms, and the attribute is set from both.
    if (atom_setparse(&ac, &av, text) == 0)
        object_attr_setvalueof(x->patcher, sym("title"), ac, av);
    sysmem_freeptr(av);
}

// The old view is detached before the new one is stored, so at most one view is followed. A null
// view ends the following.
void follow(t_snapshotwindow* x, object* view)
{
    if (x->followed)
        object_detach_byptr(self(x), x->followed);
    x->followed = view;
    if (view)
        object_attach_byptr_register(self(x), view, sym("nobox"));
}

// A window object became active: follow its current tab when it is the holder's window.
void activewindow(t_snapshotwindow* x, object* window)
{
    if (!window || !x->holder)
        return;
    object* assoc = nullptr;
    if (has_method(window, "getassoc"))
        assoc = static_cast<object*>(object_method(window, sym("getassoc")));
    // Nothing changes when the active window shows this object's own view or the view already
    // followed, or when it is not the window of the holder.
    if (assoc == x->view || assoc == x->followed || window != x->holderwindow)
        return;
    // The new view must be in place before check_selection runs, because the selection is read
    // from x->followed.
    follow(x, patcherview_get_currenttab(x->holder));
    check_selection(x);
}

// One selected box offers its object, provided "cansnapshot" answers nonzero. No selected box
// offers the root view's patcher if the toggle is on, and there the method's presence is enough.
// Two or more boxes give null, which empties the list. x->followed must not be null;
// check_selection tests that first.
object* selection_candidate(t_snapshotwindow* x)
{
    t_atom_long n = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x->followed, sym("selectedboxes"), &n, &av);
    object* candidate = nullptr;
    if (n == 1 && atom_gettype(av) == atomtype_object) {
        object* o = jbox_get_object(static_cast<object*>(atom_getobj(av)));
        if (o && has_method(o, "cansnapshot") && object_method(o, sym("cansnapshot")))
            candidate = o;
    } else if (n == 0 && s_patchersnapshots) {
        object* root = patcherview_get_rootview(x->followed);
        object* p = root ? static_cast<object*>(object_attr_getobj(root, sym("patcher"))) : nullptr;
        if (p && has_method(p, "cansnapshot"))
            candidate = p;
    }
    // The getter allocated the atoms, since av went in as null, so they are released here
    // whichever branch was taken.
    sysmem_freeptr(av);
    return candidate;
}

// A "free" message is dealt with first and ends the call; other messages are sorted by sender and
// then by name. The return value is 0 in every case.
t_kiv_err window_notify(t_snapshotwindow* x, symbol*, symbol* msg, object* sender, void* data)
{
    // For "attr_modified", data is the attribute that changed. The lambda is called after the
    // message has been compared, because other messages may carry something else in data. Null
    // data gives a null name, which equals no symbol.
    const auto attr_name = [data]() -> symbol* {
        return data ? static_cast<symbol*>(object_method(static_cast<object*>(data), sym("getname"))) : nullptr;
    };
    if (msg == sym("free")) {
        if (sender == x->patcher) {
            object_detach_byptr(self(x), x->patcher);
            if (x->view)
                object_detach_byptr(self(x), x->view);
            // The fields are cleared before the object frees itself, so window_free finds no
            // patcher to free a second time. x must not be touched after object_free.
            x->patcher = nullptr;
            x->view = nullptr;
            x->list = nullptr;
            object_free(self(x));
            return 0;
        }
        // The fields are tested one by one without else, so a sender held in two of them is
        // cleared from both.
        if (sender == x->followed)
            x->followed = nullptr;
        // The list holds the object too: it lets go at once, as a window put away checks no
        // selection until it shows again.
        if (sender == x->snapshotobject) {
            x->snapshotobject = nullptr;
            if (x->list)
                object_attr_setobj(x->list, sym("refobject"), nullptr);
            set_title(x);
        }
        if (sender == x->view)
            x->view = nullptr;
        if (sender == x->list)
            x->list = nullptr;
        if (sender == x->app)
            x->app = nullptr;
        return 0;
    }
    if (sender == x->app && msg == sym("attr_modified") && attr_name() == sym("activewindow")) {
        activewindow(x, static_cast<object*>(object_attr_getobj(x->app, sym("activewindow"))));
    } else if (sender == x->view && msg == sym("attr_modified") && attr_name() == sym("rect")) {
        fit_list(x);
    } else if (sender == x->followed) {
        if (msg == sym("startdrag")) {
            // While a drag lasts, changes of "selectedboxes" are passed over; "enddrag" then makes
            // a single check for the final selection.
            x->dragging = 1;
        } else if (msg == sym("enddrag")) {
            x->dragging = 0;
            check_selection(x);
        } else if (msg == sym("attr_modified") && attr_name() == sym("selectedboxes") && !x->dragging) {
            check_selection(x);
        }
    } else if (sender == x->snapshotobject && sender) {
        // The sender test above keeps a null sender from matching an empty snapshotobject. The
        // check usually finds the same object again, and setting it once more gives the list its
        // refobject anew.
        if ((msg == sym("attr_modified") && attr_name() == sym("snapshotvalid")) || msg == sym("snapshotlistchanged"))
            check_selection(x);
    }
    return 0;
}

// Replaces any earlier view. The old one is detached and its field cleared before it is freed, so
// its "free" doesn't come back to window_notify. A nonzero flag passes both atoms to the new view,
// zero passes the patcher alone. The result is null when the view can't be made.
object* window_makepatcherview(t_snapshotwindow* x, t_atom_long flag)
{
    if (x->view) {
        object* old = x->view;
        object_detach_byptr(self(x), old);
        x->view = nullptr;
        object_free(old);
    }
    atom args[2];
    atom_setobj(args, x->patcher);
    atom_setsym(args + 1, sym(""));
    x->view = static_cast<object*>(object_new_typed(sym("nobox"), sym("patcherview"), flag ? 2 : 1, args));
    if (x->view) {
        object_attach_byptr_register(self(x), x->view, sym("nobox"));
        object_attr_setobj(x->view, sym("owner"), self(x));
    }
    return x->view;
}

// Also runs on a half-built object when snapshotwindow_new gives up, so empty fields are skipped.
// The view is detached here but not freed.
void window_free(t_snapshotwindow* x)
{
    for (object** o : {&x->followed, &x->app, &x->snapshotobject, &x->view})
        if (*o) {
            object_detach_byptr(self(x), *o);
            *o = nullptr;
        }
    if (object* box = x->list)
        object_detach_byptr(self(x), box);
    x->list = nullptr;
    if (object* p = x->patcher) {
        // The patcher is detached before it is freed: otherwise its "free" would reach
        // window_notify, which would free this object again in the middle of its own release.
        x->patcher = nullptr;
        object_detach_byptr(self(x), p);
        object_free(p);
    }
}

// Both arguments are optional: the object to show, then the holder. A missing argument or one that
// is not an object counts as null.
void* window_new(symbol*, t_atom_long argc, atom* argv)
{
    object* o = argc > 0 && atom_gettype(argv) == atomtype_object ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    object* holder =
        argc > 1 && atom_gettype(argv + 1) == atomtype_object ? static_cast<object*>(atom_getobj(argv + 1)) : nullptr;
    return snapshotwindow_new(o, holder);
}

}  // namespace

void send_in_context(object* o, const char* selector, long ac, atom* av)
{
    snapshot_send_in_context(o, sym(selector), ac, av);
}

t_atom_long ask_long(object* o, const char* selector, void* arg)
{
    return o ? reinterpret_cast<t_atom_long>(object_method(o, sym(selector), arg)) : 0;
}

// The index is kept by the list box and not in this struct, so it is asked for anew at each call.
// Callers take a negative answer to mean that nothing is selected.
t_atom_long selected_snapshot(t_snapshotwindow* x)
{
    if (!x->snapshotobject || !x->list)
        return -1;
    return object_attr_getlong(x->list, sym("selectedsnapshot"));
}

// Accepts the object already shown, which is detached and attached again, and null, which leaves
// the list without an object. The field is stored before set_title runs, because the title is made
// from it.
void set_snapshotobject(t_snapshotwindow* x, object* o)
{
    if (x->snapshotobject)
        object_detach_byptr(self(x), x->snapshotobject);
    x->snapshotobject = o;
    if (o)
        object_attach_byptr_register(self(x), o, sym("nobox"));
    if (object* box = x->list)
        object_attr_setobj(box, sym("refobject"), o);
    set_title(x);
    // The autosave state is read from snapshotobject, so whoever displays it has to ask again
    // after a switch.
    object_notify(self(x), sym("updateautosavesnapshotstate"), nullptr);
}

// A view that is not visible keeps its present object, and nothing is looked up until a later
// check finds it visible.
void check_selection(t_snapshotwindow* x)
{
    if (!x->view || !object_attr_getchar(x->view, sym("visible")))
        return;
    // A window that follows no view keeps the object it was given, and shows its changes.
    object* candidate = x->followed ? selection_candidate(x) : x->snapshotobject;
    // A rowtoedit other than -1 means a row is being edited. For the same object the list is then
    // left alone, while a different object replaces it even during an edit.
    if (candidate == x->snapshotobject && x->list && object_attr_getlong(x->list, sym("rowtoedit")) != -1)
        return;
    set_snapshotobject(x, candidate);
    fit_list(x);
}

}  // namespace kiv::editor::snapshots

using namespace kiv::editor::snapshots;

extern "C" {

// Hands out the address, so that the caller can change the toggle as well as read it.
t_atom_long* snapshotwindow_patchersnapshots(void)
{
    return &s_patchersnapshots;
}

// Repeated calls return 0 at once. s_class is set after registration has succeeded, so a failed
// attempt leaves it null and a later call tries again.
t_kiv_err snapshotwindow_initclass(void)
{
    if (s_class)
        return 0;
    kivclass* c = class_new("snapshotwindow", as_method(&window_new), as_method(&window_free),
                            sizeof(t_snapshotwindow), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&window_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_makepatcherview), "makepatcherview", atomtype_cant, 0);
    add_commands(c);
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_class = c;
    return 0;
}

object* snapshotwindow_new(object* snapshotobject, object* holder)
{
    if (snapshotwindow_initclass() != 0)
        return nullptr;
    auto* app = static_cast<object*>(sym("kiv")->binding);
    // Read before the patcher and view are made, so this is the window that was active before the
    // new one could open.
    object* active = app ? static_cast<object*>(object_attr_getobj(app, sym("activewindow"))) : nullptr;
    auto* x = static_cast<t_snapshotwindow*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->holder = holder;
    x->dragging = 0;
    x->patcher = make_patcher(x);
    // A patcher without its list is of no use here. object_free runs window_free, which releases
    // whatever was already made.
    if (!x->patcher || !x->list) {
        object_free(self(x));
        return nullptr;
    }
    // Set directly, as check_selection would return at once while there is no view.
    set_snapshotobject(x, snapshotobject);
    if (holder) {
        window_makepatcherview(x, 1);
        // Needed before activewindow is called below, since it compares the active window with
        // this field.
        x->holderwindow = patcherview_get_holder(holder);
        object_method(holder, sym("setdocwindowview"), x->view);
    } else {
        // The patcher opens in a window of its own; its first view is the window's.
        object_method(x->patcher, sym("vis"));
        x->view = jpatcher_get_firstview(x->patcher);
        if (x->view)
            object_attach_byptr_register(self(x), x->view, sym("nobox"));
    }
    fit_list(x);
    if (app) {
        // Attached late, so changes of the active window during construction are not acted on.
        // Without an application object the window still works but doesn't hear of such changes.
        x->app = app;
        object_attach_byptr_register(self(x), app, sym("nobox"));
    }
    activewindow(x, active);
    // Opened from the holder's window: its current tab is followed even when the program has
    // not made that window the active one yet.
    if (holder && !x->followed) {
        follow(x, patcherview_get_currenttab(holder));
        check_selection(x);
    }
    return self(x);
}

}  // extern "C"
