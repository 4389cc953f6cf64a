// The Conflicts window: the controller "resolveconflicts" (window, table box, device patcher,
// collective) and its commands; one per device patcher, kept in the patcher's object store.
#include "conflicts/resolveconflicts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "conflicts/conflicts_internal.h"
#include "conflicts/conflicts_text.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"
#include "tablewindows/table_window.h"

namespace kiv::app::conflicts {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
namespace tw = kiv::app::tablewindow;

// Keeps one Conflicts window for each device patcher. resolveconflicts_show looks for a controller
// in the patcher's object store and makes one if there is none; the controller builds the window
// and its table box, and show then brings the rows up to date. The controller attaches to the
// device and the box and listens for "free": losing the window or the device ends the controller,
// losing the box just clears its pointer. The window's rectangle is stored with the device as a
// separate object, so it outlives the controller.
kivclass* s_editor_class = nullptr;
kivclass* s_prefs_class = nullptr;
constexpr double kDefaultRect[4] = {200, 100, 660, 380};

symbol* rc_editor_key()
{
    return gensym("resolveconflicts_editor");
}

symbol* rc_prefs_key()
{
    return gensym("resolveconflicts_editor_prefs");
}

// Carries a window rectangle from one controller to the next. The last two numbers also serve as
// the size of the table box.
struct t_rcpreferences {
    object ob;
    double rect[4];
};

t_rcpreferences* stored_prefs(object* device)
{
    void* p = nullptr;
    if (!device || object_obex_lookup(device, rc_prefs_key(), &p) != 0 || !p)
        return nullptr;
    // The store returns an untyped pointer, so the class name is checked before the cast.
    return object_classname(p) == gensym("rcpreferences") ? static_cast<t_rcpreferences*>(p) : nullptr;
}

void store_rect(object* device, const double rect[4])
{
    // When no object can be made, the rectangle stored earlier stays in place.
    auto* p = s_prefs_class ? static_cast<t_rcpreferences*>(object_alloc(s_prefs_class)) : nullptr;
    if (!p)
        return;
    for (int i = 0; i < 4; ++i)
        p->rect[i] = rect[i];
    object_obex_store(device, rc_prefs_key(), p);  // the store frees the one it replaces
}

void window_rect(t_resolveconflicts* x, double rect[4])
{
    // Prefers the rectangle of the open view and falls back on the patcher's "defrect" attribute
    // when there is none.
    if (!pw::view_rect(x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr, rect))
        object_attr_getdouble_array(x->patcher, gensym("defrect"), 4, rect);
}

void make_patcher(t_resolveconflicts* x)
{
    double rect[4] = {kDefaultRect[0], kDefaultRect[1], kDefaultRect[2], kDefaultRect[3]};
    if (t_rcpreferences* p = stored_prefs(x->device))
        for (int i = 0; i < 4; ++i)
            rect[i] = p->rect[i];
    symbol* name = jpatcher_get_name(x->device);
    const char* n = name ? name->name : "";
    // Leaves room for the translated format, the name and 16 bytes more. Untranslated, with the
    // name "abc", that is 12 + 3 + 16 = 31 bytes for a title of 13; the string is then cut to what
    // was written.
    std::string title(std::strlen(str_tr("%s Conflicts")) + std::strlen(n) + 16, '\0');
    sprintf_tr(title.data(), "%s Conflicts", n);
    title.resize(std::strlen(title.c_str()));
    x->patcher = pw::make_window_patcher(rect, title.c_str(), "resolveconflictswindow");
    if (!x->patcher)
        return;
    tw::attach_window(&x->ob, x->patcher);
    object* box = tw::new_table_box(x->patcher, "rcviewer", rect[2], rect[3]);
    x->viewer = box ? as_viewer(box) : nullptr;
    // The window stays without a table in this case, so the other methods test viewer for null
    // before using it.
    if (!x->viewer) {
        object_error(nullptr, "could not make rcviewer");
        return;
    }
    // entry_of reaches the collective through this owner, so it must be set before rows are added.
    x->viewer->owner = &x->ob;
    // Attaching brings the box's "free" to editor_notify, which then clears viewer.
    object_attach_byptr_register(x, x->viewer, gensym("box"));
}

void* editor_new(object* device)
{
    auto* x = static_cast<t_resolveconflicts*>(object_alloc(s_editor_class));
    if (!x)
        return nullptr;
    x->device = device;
    // The collective is looked up once and kept for the controller's whole life.
    x->coll = reinterpret_cast<t_xpcoll*>(jpatcher_get_collective(device));
    object_attach_byptr_register(x, device, gensym("nobox"));
    make_patcher(x);
    return x;
}

void editor_free(t_resolveconflicts* x)
{
    // A null device means that the device itself is going away, and its store is then left alone.
    // Otherwise the entry is removed, so that a later lookup can't return a freed controller.
    if (x->device) {
        object_obex_chuck(x->device, rc_editor_key());
        object_detach_byptr(x, x->device);
        x->device = nullptr;
    }
    tw::free_window(x);
}

t_kiv_err editor_notify(t_resolveconflicts* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("free"))
        return 0;
    // The rectangle is read first, while the patcher can still be asked. The window is forgotten
    // before object_free because editor_free ends in tw::free_window, and this patcher is already
    // being freed.
    if (sender == x->patcher) {
        double rect[4];
        window_rect(x, rect);
        if (x->device)
            store_rect(x->device, rect);
        tw::forget_window(x);
        object_free(x);
    } else if (sender == x->device) {
        // Detaches and clears device first, so that editor_free skips its own steps for it.
        object_detach_byptr(x, x->device);
        x->device = nullptr;
        object_free(x);
    } else if (sender == x->viewer) {
        x->viewer = nullptr;
    }
    return 0;
}

t_atom_long updatecommand(t_resolveconflicts* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

t_resolveconflicts* self(void* p)
{
    return static_cast<t_resolveconflicts*>(p);
}

void* cmd_reveal(void* p, symbol*, void*, void*, void*)
{
    t_resolveconflicts* x = self(p);
    t_xpcentry* e = x->viewer ? selected_entry(x->viewer) : nullptr;
    if (!e)
        return nullptr;
    if (object* ws = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("workspace"), 0, nullptr))) {
        symbol* name = e->filename ? e->filename : e->key;
        // Passes the disk folder, so it is the disk version that is revealed, whichever version
        // was chosen. The workspace object serves for this one message.
        object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(static_cast<t_atom_long>(e->diskpath)),
                      const_cast<char*>(name ? name->name : ""));
        object_free(ws);
    }
    return nullptr;
}

void* cmd_list(void* p, symbol*, void*, void*, void*)
{
    for (const std::string& line : conflict_lines(self(p)->coll))
        object_post(static_cast<object*>(p), "%s", line.c_str());
    return nullptr;
}

void* cmd_refresh(void* p, symbol*, void*, void*, void*)
{
    if (t_resolveconflicts* x = self(p); x->viewer)
        update_rows(x->viewer);
    return nullptr;
}

t_atom_long en_always(void*, symbol*)
{
    return 1;
}

// Makes the same lookup as cmd_reveal, so the command is enabled just when a selected row leads to
// an entry.
t_atom_long en_selection(void* p, symbol*)
{
    t_resolveconflicts* x = self(p);
    return x->viewer && selected_entry(x->viewer) ? 1 : 0;
}

}  // namespace

t_xpcoll* editor_collective(object* editor)
{
    // The class name is checked before the cast, so null or an object of another class gives null.
    return editor && object_classname(editor) == gensym("resolveconflicts")
               ? reinterpret_cast<t_resolveconflicts*>(editor)->coll
               : nullptr;
}

}  // namespace kiv::app::conflicts

using namespace kiv::app::conflicts;

extern "C" {

KIV_EXPORT t_kiv_err resolveconflicts_initclass(void)
{
    if (s_editor_class)
        return 0;
    // The box class comes first because make_patcher needs it for every window. s_editor_class is
    // set last, so after a failure the next call tries again.
    if (rcviewer_initclass() != 0)
        return -1;
    s_prefs_class = class_new("rcpreferences", nullptr, nullptr, sizeof(t_rcpreferences), nullptr, 0);
    kivclass* c = class_new("resolveconflicts", as_method(&editor_new), as_method(&editor_free),
                            sizeof(t_resolveconflicts), nullptr, atomtype_object, 0);
    if (!c || !s_prefs_class)
        return -1;
    class_addmethod(c, as_method(&editor_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&updatecommand), "updatecommand", atomtype_cant, 0);
    class_addcommand(c, as_method(&cmd_reveal), as_method(&en_selection), nullptr, "revealinfinder");
    class_addcommand(c, as_method(&cmd_list), as_method(&en_always), nullptr, "listconflicts");
    class_addcommand(c, as_method(&cmd_refresh), as_method(&en_always), nullptr, "refreshconflicts");
    class_register(gensym("nobox"), c);
    s_editor_class = c;
    return 0;
}

static void resolveconflicts_register_message(kivclass* c)
{
    if (c)
        class_addmethod(c, as_method(&resolveconflicts_show), "resolveconflicts", 0);
}

KIV_EXPORT void resolveconflicts_install(void)
{
    // The hook serves a "jpatcher" class registered later, and the direct call one that exists
    // already; a null class is ignored.
    register_class_registration_hook("jpatcher", &resolveconflicts_register_message);
    resolveconflicts_register_message(class_findbyname(gensym("nobox"), gensym("jpatcher")));
}

KIV_EXPORT object* resolveconflicts_editor(object* patcher)
{
    void* x = nullptr;
    if (!patcher || object_obex_lookup(patcher, rc_editor_key(), &x) != 0)
        return nullptr;
    return static_cast<object*>(x);
}

KIV_EXPORT void resolveconflicts_show(object* patcher)
{
    if (!patcher || resolveconflicts_initclass() != 0)
        return;
    auto* x = reinterpret_cast<t_resolveconflicts*>(resolveconflicts_editor(patcher));
    if (x) {
        if (x->patcher)
            object_method(x->patcher, gensym("vis"));
    } else {
        atom a;
        atom_setobj(&a, patcher);
        x = static_cast<t_resolveconflicts*>(object_new_typed(gensym("nobox"), gensym("resolveconflicts"), 1, &a));
        if (!x)
            return;
        // Stored as a reference, so the store doesn't own the controller. editor_free removes this
        // entry itself, and an owning store would free the controller a second time.
        object_obex_storeflags(patcher, rc_editor_key(), x, HASHTAB_FLAG_REFERENCE);
        if (x->patcher) {
            object_method(x->patcher, gensym("vis"));
            // The view is asked for after "vis" and may still be null.
            if (object* view = jpatcher_get_firstview(x->patcher))
                object_attr_setobj(view, gensym("owner"), &x->ob);
        }
    }
    // Reached for a new window and an old one alike, so showing the window again also refreshes
    // its rows.
    if (x->viewer)
        update_rows(x->viewer);
}

}  // extern "C"
