// The File Preferences controller "filepreferences": its window, commands and the global
// instance; each controller has its own table box.
#include "filepreferences/filepreferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "filepreferences/fp_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jed.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"
#include "tablewindows/table_window.h"

namespace kiv::app::filepreferences {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
namespace tw = kiv::app::tablewindow;

// Set at the end of filepreferences_initclass, so a value here means the class is complete.
kivclass* s_fp_class = nullptr;
// Made on demand by filepreferences_global and reset by fp_free.
t_filepreferences* s_fp_global = nullptr;
// The last two values, 585 and 380, are also handed to the table box.
constexpr double kFpDefaultRect[4] = {200, 100, 585, 380};

t_filepreferences* fp_self(void* p)
{
    return static_cast<t_filepreferences*>(p);
}

// Built anew from the owner for each command, so a changed "owner" attribute counts from the next
// command on.
Slots fp_slots(t_filepreferences* x)
{
    return Slots(x->owner);
}

// Makes the window and then the table box in it. If the box cannot be made, the window stays
// without a viewer, which is why the commands test x->viewer before they use it.
void fp_makepatcher(t_filepreferences* x)
{
    symbol* title = x->title ? x->title : gensym_tr("File Preferences");
    x->patcher = pw::make_window_patcher(kFpDefaultRect, title->name, "filepreferenceswindow");
    if (!x->patcher)
        return;
    tw::attach_window(&x->ob, x->patcher);
    object* box = tw::new_table_box(x->patcher, "fpviewer", kFpDefaultRect[2], kFpDefaultRect[3]);
    x->viewer = box ? as_fpviewer(box) : nullptr;
    if (!x->viewer) {
        object_error(nullptr, "could not make fpviewer");
        return;
    }
    x->viewer->owner = &x->ob;
    fpviewer_makedataview(x->viewer);
    // Attaches the controller to the box, so that fp_notify hears when the box is freed and can
    // drop its pointer.
    object_attach_byptr_register(x, x->viewer, gensym("box"));
}

void* fp_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<t_filepreferences*>(object_alloc(s_fp_class));
    if (!x)
        return nullptr;
    // An owner is taken only from a first argument that is an object. The global instance is
    // created without arguments and so has a null owner.
    x->owner = argc >= 1 && argv && atom_gettype(argv) == atomtype_object ? static_cast<object*>(atom_getobj(argv))
                                                                          : nullptr;
    x->title = gensym_tr("File Preferences");
    return x;
}

void fp_free(t_filepreferences* x)
{
    // Without this reset filepreferences_global would hand out the freed instance; with it, the
    // next call makes a new one.
    if (x == s_fp_global)
        s_fp_global = nullptr;
    tw::free_window(x);
}

t_kiv_err fp_notify(t_filepreferences* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("free"))
        return 0;
    if (sender == x->patcher) {
        // The window closed: the next show makes a new one.
        object_notify(x, gensym("wclose"), nullptr);
        tw::forget_window(x);
    } else if (sender == x->viewer) {
        // The box can go while the controller lives on; the null pointer turns later table updates
        // into no-ops and makes the selection empty.
        x->viewer = nullptr;
    }
    return 0;
}

// Marks the command as handled in every case and takes the enabled state from the class's
// commands, that is from the fp_en functions.
t_atom_long fp_updatecommand(t_filepreferences* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

void fp_refreshcommands(t_filepreferences* x)
{
    if (object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
        object_method(view, gensym("commandupdate"));
}

// Returns a copy of the selected slots, empty when there is no viewer, so the commands can change
// the table while they loop over it.
std::vector<t_atom_long> fp_selection(t_filepreferences* x)
{
    return x->viewer ? fpviewer_selected(x->viewer) : std::vector<t_atom_long>{};
}

void* fp_cmd_addpath(void* p, symbol*, void*, void*, void*)
{
    t_filepreferences* x = fp_self(p);
    fp_slots(x).add();
    if (x->viewer)
        fpviewer_updatepaths(x->viewer);
    return nullptr;
}

void* fp_cmd_removepath(void* p, symbol*, void*, void*, void*)
{
    t_filepreferences* x = fp_self(p);
    const Slots slots = fp_slots(x);
    for (t_atom_long slot : fp_selection(x)) {
        // Checked per slot, because fp_en_removepath looks at the first selected slot only and a
        // mixed selection can get here.
        if (slots.readonly(slot))
            continue;
        // With slots that are not global the whole table is read again after each removal. With
        // global ones a true answer from remove deletes the single row, and a false one leaves the
        // row in place and just redraws it.
        if (!slots.global()) {
            slots.remove(slot);
            if (x->viewer)
                fpviewer_updatepaths(x->viewer);
        } else if (slots.remove(slot)) {
            if (x->viewer)
                fpviewer_deleterow(x->viewer, slot);
        } else if (x->viewer && x->viewer->dv) {
            // The slot number itself serves as the row's identifier, carried in a pointer-sized
            // value and not as an address.
            jdataview_redrawrow(x->viewer->dv, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
        }
    }
    return nullptr;
}

// The list opens as text in a new editor window; the controller keeps no pointer to it.
void* fp_cmd_listpaths(void* p, symbol*, void*, void*, void*)
{
    const std::string text = fp_slots(fp_self(p)).list();
    if (object* ed = jed_new(nullptr, 0)) {
        jed_settextwithlength(ed, text.c_str(), 0, gensym("utf-8"));
        object_attr_setsym(ed, gensym("title"), gensym_tr("Path List"));
    }
    return nullptr;
}

void* fp_cmd_reveal(void* p, symbol*, void*, void*, void*)
{
    t_filepreferences* x = fp_self(p);
    const Slots slots = fp_slots(x);
    for (t_atom_long slot : fp_selection(x)) {
        symbol* path = slots.path(slot);
        // Slots without a path, with the "none" symbol or with an empty name have nothing to
        // reveal, and the loop goes on with the next one.
        if (!path || path == none_symbol() || !*path->name)
            continue;
        short folder = 0;
        char name[MAX_FILENAME_CHARS] = "";
        if (path_frompathname(path->name, &folder, name) != 0)
            continue;
        // A workspace object is made for each path and freed right after its message, so nothing
        // is kept between commands.
        if (auto* ws = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("workspace"), 0, nullptr))) {
            // The short folder is widened to pointer size first, since the message passes its
            // arguments as pointer-sized values.
            object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)),
                          name);
            object_free(ws);
        }
    }
    return nullptr;
}

t_atom_long fp_en_always(void*, symbol*)
{
    return 1;
}

// Judges by the first selected slot: if that one can be changed the command is enabled, and
// fp_cmd_removepath passes over read-only slots further on.
t_atom_long fp_en_removepath(void* p, symbol*)
{
    t_filepreferences* x = fp_self(p);
    const auto selected = fp_selection(x);
    return !selected.empty() && !fp_slots(x).readonly(selected.front()) ? 1 : 0;
}

t_atom_long fp_en_listpaths(void* p, symbol*)
{
    return fp_slots(fp_self(p)).count() >= 1 ? 1 : 0;
}

t_atom_long fp_en_selection(void* p, symbol*)
{
    return fp_selection(fp_self(p)).empty() ? 0 : 1;
}

}  // namespace
}  // namespace kiv::app::filepreferences

using namespace kiv::app::filepreferences;

extern "C" {

KIV_EXPORT t_kiv_err filepreferences_initclass(void)
{
    if (s_fp_class)
        return 0;
    // The viewer class comes first, because a controller's window cannot be filled without it; if
    // it fails, nothing is registered here and a later call can try again.
    if (fpviewer_initclass() != 0)
        return -1;
    kivclass* c = class_new("filepreferences", as_method(&fp_new), as_method(&fp_free), sizeof(t_filepreferences),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    // These attributes are read and written directly at the field's offset, so the type named here
    // must agree with the field's type in t_filepreferences.
    class_addattr(c, attr_offset_new("owner", gensym("object"), 512, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_filepreferences, owner))));
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_filepreferences, title))));
    class_addattr(c, attr_offset_new("showincludeincollective", gensym("char"), 512, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_filepreferences, showincludeincollective))));
    class_addmethod(c, as_method(&fp_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&fp_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&fp_refreshcommands), "refreshcommands", 0);
    // Each command pairs the function that runs it with the one that says whether it is enabled.
    class_addcommand(c, as_method(&fp_cmd_addpath), as_method(&fp_en_always), nullptr, "addpath");
    class_addcommand(c, as_method(&fp_cmd_removepath), as_method(&fp_en_removepath), nullptr, "removepath");
    class_addcommand(c, as_method(&fp_cmd_listpaths), as_method(&fp_en_listpaths), nullptr, "listpaths");
    class_addcommand(c, as_method(&fp_cmd_reveal), as_method(&fp_en_selection), nullptr, "revealinfinder");
    class_register(gensym("nobox"), c);
    s_fp_class = c;
    return 0;
}

KIV_EXPORT void filepreferences_doshow(object* o)
{
    // The class name is checked before the cast, as the caller may pass an object of another
    // class.
    if (!o || object_classname(o) != gensym("filepreferences"))
        return;
    auto* x = reinterpret_cast<t_filepreferences*>(o);
    // A window that still exists is shown again; a new one is made only at first show or after
    // fp_notify has forgotten a closed one.
    if (!x->patcher)
        fp_makepatcher(x);
    if (!x->patcher)
        return;
    object_method(x->patcher, gensym("vis"));
    object* view = jpatcher_get_firstview(x->patcher);
    if (view)
        object_attr_setobj(view, gensym("owner"), &x->ob);
    // The paths are refreshed before the command update, because the enabled states depend on the
    // slots and the selection.
    if (x->viewer)
        fpviewer_updatepaths(x->viewer);
    if (view)
        object_method(view, gensym("commandupdate"));
}

// Answers the same instance until it is freed, and null when the class or the instance cannot be
// made.
KIV_EXPORT object* filepreferences_global(void)
{
    if (!s_fp_global && filepreferences_initclass() == 0)
        s_fp_global = static_cast<t_filepreferences*>(
            object_new_typed(gensym("nobox"), gensym("filepreferences"), 0, nullptr));
    return s_fp_global ? &s_fp_global->ob : nullptr;
}

KIV_EXPORT void filepreferences_update(void)
{
    // Refreshes an existing window only; it creates neither the global instance nor its window.
    if (s_fp_global && s_fp_global->patcher && s_fp_global->viewer)
        fpviewer_updatepaths(s_fp_global->viewer);
}

KIV_EXPORT void filepreferences_updatepaths(object* o)
{
    // Null and objects of other classes are ignored, so callers need not check what they hold.
    if (o && object_classname(o) == gensym("filepreferences")) {
        auto* x = reinterpret_cast<t_filepreferences*>(o);
        if (x->viewer)
            fpviewer_updatepaths(x->viewer);
    }
}

}  // extern "C"
