// The Parameter Banks window object ("param_banks_window"): a locked patcher with the table of
// a hub's banks; its rows follow the hub's bank list, its commands add and remove banks and
// undo or redo them in the device patcher's history.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bankswindow/banks_window_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jparams_window.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"

namespace kiv::editor::bankswindow {

namespace {

using kiv::objects::as_method;
using kiv::editor::paramswindow::make_window_patcher;
using kiv::editor::paramswindow::new_box;
using kiv::editor::paramswindow::quoted;
using kiv::editor::paramswindow::view_rect;

// Keeps a window open on one hub and lists that hub's banks in a table box. window_new builds the
// patcher, the box and the view and attaches the window object to each, and window_notify drops
// each pointer when its object is freed, so the methods test these pointers before use. The rows
// are rebuilt whole from the hub. The commands leave the rows alone: adding and removing go to the
// hub as messages, undo and redo go to a view of the hub's owner patcher. The class must be
// registered before window_new makes anything.
kivclass* s_window_class = nullptr;
// The rectangle of the last banks window closed in this run.
double s_saverect[4] = {50, 100, 1050, 300};

// Null stands for a null object, a missing name and an empty name alike, so window_new can test
// one value and fall back to the hub's plug device.
symbol* name_of(object* o)
{
    symbol* s = o ? object_attr_getsym(o, sym("name")) : nullptr;
    return s && s->name[0] ? s : nullptr;
}

t_jdataview* dv_of(t_param_banks_window* x)
{
    return x->databox ? x->databox->dv : nullptr;
}

// A row for each bank of the hub's list.
void refill(t_param_banks_window* x)
{
    t_jdataview* dv = dv_of(x);
    if (!dv)
        return;
    jdataview_clear(dv);
    // The count is read once, and a window without a hub counts 0 and stays empty. Each row
    // carries its position i and not a record, so it stays usable when the hub moves its records.
    for (t_atom_long i = 0, n = x->hub ? param_hub_bankrecord_count(x->hub) : 0; i < n; ++i)
        jdataview_addrow(dv, banks_row(i));
}

// Bank indices of the selected rows, in selection order.
std::vector<t_atom_long> selected_banks(t_param_banks_window* x)
{
    std::vector<t_atom_long> out;
    t_jdataview* dv = dv_of(x);
    void** rows = dv ? jdataview_getselectedrows(dv) : nullptr;
    // The array ends with a null pointer. A row whose position no longer has a bank gives null and
    // is left out, so the result can be shorter than the selection.
    for (void** r = rows; r && *r; ++r)
        if (const t_param_bank* b = banks_row_bank(x->hub, *r))
            out.push_back(param_bank_getindex(b));
    // The array is released here, once the indices have been copied out of it.
    sysmem_freeptr(rows);
    return out;
}

void* window_new(object* hub)
{
    if (!s_window_class || !hub)
        return nullptr;
    auto* x = static_cast<t_param_banks_window*>(object_alloc(s_window_class));
    if (!x)
        return nullptr;
    x->hub = hub;
    auto* patcher = static_cast<object*>(object_method(hub, sym("getowner")));
    symbol* name = name_of(patcher);
    if (!name)
        name = name_of(param_hub_plugdevice(hub));
    char title[1024];
    std::snprintf(title, sizeof title, gensym_tr("Parameter Banks in %s")->name, name ? name->name : "[unknown]");
    x->patcher = make_window_patcher(s_saverect, title, "parameterbankswindow");
    // Without a patcher the object is still returned, holding its hub but with no box or view
    // attached.
    if (!x->patcher)
        return x;
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
    char text[512];
    // The box sits at the patcher's origin and takes its size from the last two numbers of the
    // saved rectangle: with the initial values the text reads 0 0 1050 300. The font name is
    // quoted because the text is split into words, and a name with blanks would fall apart.
    std::snprintf(text, sizeof text,
                  "@kivclass param_banks_windata @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 12. "
                  "@rowheight 18. @selectcolor 0.57 0.54 0.31 1.",
                  0.0, 0.0, s_saverect[2], s_saverect[3], quoted(systemfontname()).c_str());
    object* box = new_box(x->patcher, text);
    // When the box can't be made or is of another class, databox stays null and the window opens
    // without a table.
    x->databox = box ? as_banks_windata(box) : nullptr;
    if (x->databox)
        object_attach_byptr_register(x, x->databox, sym("box"));
    object_method(x->patcher, sym("vis"));
    // The view is fetched after "vis" has shown the patcher, and it may still be null, hence the
    // test below.
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->databox)
        x->databox->owner = reinterpret_cast<object*>(x);
    if (x->view) {
        object_attr_setobj(x->view, sym("owner"), x);
        object_attach_byptr_register(x, x->view, sym("nobox"));
    }
    object_attach_byptr_register(x, hub, sym("nobox"));
    return x;
}

// Lets go of the hub, the box and the view first and frees the patcher last. Pointers that
// window_notify has already set to null are skipped.
void window_free(t_param_banks_window* x)
{
    if (x->hub)
        object_detach_byptr(x, x->hub);
    if (x->databox)
        object_detach_byptr(x, x->databox);
    if (x->view) {
        object_attr_setobj(x->view, sym("owner"), nullptr);
        object_detach_byptr(x, x->view);
    }
    if (object* p = x->patcher) {
        // Cleared and detached before the patcher is freed. Otherwise its "free" message would
        // come back to window_notify, which would free this window a second time.
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
}

// Passes the table's "bankschanged" on to the window's own clients and handles "free" by sender.
// Losing the patcher or the hub ends the window, while losing the view or the box just clears that
// pointer.
t_kiv_err window_notify(t_param_banks_window* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == sym("bankschanged") && x->databox && sender == x->databox) {
        object_notify(x, sym("bankschanged"), data);
    } else if (msg == sym("free")) {
        if (sender == x->patcher) {
            // Read while the view is still held, so the next window opens where this one was
            // closed.
            view_rect(x->view, s_saverect);
            if (x->view)
                object_attr_setobj(x->view, sym("owner"), nullptr);
            object_detach_byptr(x, x->patcher);
            x->patcher = nullptr;
            // With box, view and patcher null, window_free below has just the hub left to detach
            // from.
            x->databox = nullptr;
            x->view = nullptr;
            object_free(x);
        } else if (sender == x->hub) {
            object_detach_byptr(x, x->hub);
            // Cleared first, so window_free skips the hub and goes on to free the patcher, which
            // takes the window away.
            x->hub = nullptr;
            object_free(x);
        } else if (sender == x->view) {
            object_detach_byptr(x, sender);
            x->view = nullptr;
        } else if (x->databox && sender == x->databox) {
            object_detach_byptr(x, sender);
            x->databox = nullptr;
        }
    }
    return 0;
}

void addsomerows(t_param_banks_window* x, void*)
{
    refill(x);
}

void clear(t_param_banks_window* x)
{
    if (t_jdataview* dv = dv_of(x))
        jdataview_clear(dv);
}

// Serves "newbank", "editbank" and "deletebank" alike. It takes whatever arguments come and reads
// none of them, since the whole list is read again.
void bank_changed(t_param_banks_window* x, ...)
{
    refill(x);
}

void* getviewer(t_param_banks_window* x, object** out)
{
    if (out)
        *out = reinterpret_cast<object*>(x->databox);
    return x->databox;
}

void* getpatcherview(t_param_banks_window* x)
{
    return x->view;
}

void* gethub(t_param_banks_window* x)
{
    return x->hub;
}

// Marks the command as handled whether or not it is enabled; the return value carries the enabled
// state.
t_atom_long updatecommand(t_param_banks_window* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

void* addbank(t_param_banks_window* x, symbol*, void*, void*, void*)
{
    if (!x->hub)
        return nullptr;
    const std::vector<t_atom_long> selected = selected_banks(x);
    // The new bank goes after the first selected row in selection order, not after the lowest:
    // selecting bank 5 and then bank 2 gives 6. Without a selection -1 is passed.
    const t_atom_long at = selected.empty() ? -1 : selected.front() + 1;
    object_method(x->hub, sym("newbank"), nullptr, reinterpret_cast<void*>(at), sym(""),
                  reinterpret_cast<void*>(t_atom_long{0}), nullptr);
    return nullptr;
}

// Each deletion renumbers the banks after it: the highest go first, so each index still
// names the bank that was selected.
void* removebank(t_param_banks_window* x, symbol*, void*, void*, void*)
{
    if (!x->hub)
        return nullptr;
    std::vector<t_atom_long> selected = selected_banks(x);
    // Sorting through reverse iterators gives falling order: 1, 4, 2 becomes 4, 2, 1. Deleting
    // bank 1 first would turn bank 4 into bank 3, and index 4 would then hit the wrong bank.
    std::sort(selected.rbegin(), selected.rend());
    for (t_atom_long index : selected)
        object_method(x->hub, sym("deletebank"), nullptr, reinterpret_cast<void*>(index));
    return nullptr;
}

t_atom_long always(t_param_banks_window*, symbol*)
{
    return 1;
}

t_atom_long has_selection(t_param_banks_window* x, symbol*)
{
    t_jdataview* dv = dv_of(x);
    return dv && jdataview_selectedrowcount(dv) > 0 ? 1 : 0;
}

// The hub's owner may be something other than a patcher, so its class is checked before it is
// asked for a view. Null means there is no history to reach.
object* device_view(t_param_banks_window* x)
{
    auto* patcher = x->hub ? static_cast<object*>(object_method(x->hub, sym("getowner"))) : nullptr;
    if (!patcher || object_classname(patcher) != sym("jpatcher"))
        return nullptr;
    return jpatcher_get_firstview(patcher);
}

// Registered for both "undo" and "redo"; the command name it is called with is passed on and
// decides which one happens. Returns -1 when there is no device view and null once the command was
// handed over.
void* undo(t_param_banks_window* x, symbol* name, void*, void*, void*)
{
    object* view = device_view(x);
    if (!view)
        return reinterpret_cast<void*>(t_atom_long{-1});
    object_handlecommand(view, name, nullptr, nullptr, nullptr);
    return nullptr;
}

t_atom_long undo_enabled(t_param_banks_window* x, symbol* name)
{
    object* view = device_view(x);
    return view ? object_commandenabled(view, name) : 0;
}

}  // namespace

}  // namespace kiv::editor::bankswindow

using namespace kiv::editor::bankswindow;

extern "C" void param_banks_window_initclass(void)
{
    // The table box class has to exist before a window can be built, so its failure stops the
    // registration here. A second call does nothing.
    if (s_window_class || param_banks_windata_initclass() != 0)
        return;
    kivclass* c = class_new("param_banks_window", as_method(&window_new), as_method(&window_free),
                            sizeof(t_param_banks_window), nullptr, atomtype_object, 0);
    if (!c)
        return;
    const auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&window_notify, "notify");
    add(&addsomerows, "addsomerows");
    add(&clear, "clear");
    add(&bank_changed, "newbank");
    add(&bank_changed, "editbank");
    add(&bank_changed, "deletebank");
    add(&getviewer, "getviewer");
    add(&getpatcherview, "getpatcherview");
    add(&gethub, "gethub");
    add(&updatecommand, "updatecommand");
    class_addcommand(c, as_method(&addbank), as_method(&always), nullptr, "addbank");
    class_addcommand(c, as_method(&removebank), as_method(&has_selection), nullptr, "removebank");
    class_addcommand(c, as_method(&undo), as_method(&undo_enabled), nullptr, "undo");
    class_addcommand(c, as_method(&undo), as_method(&undo_enabled), nullptr, "redo");
    class_register(gensym("nobox"), c);
    // Set last, so window_new refuses to make a window until the class is complete and registered.
    s_window_class = c;
}
