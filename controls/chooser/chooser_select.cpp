// Selecting an item of the chooser and sending it out: by index, by text, by the user's click
// or double-click in the data view, and with multiple selection.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/preset_capture.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

// Holds the chosen index in x->value and sends items out. Index and text messages go through
// doset, which checks and stores the index and moves the view's selection, and then, if they are
// to send, through output. A user's choice comes from the view by way of user_selected, which
// stores the row itself. doset and output defer their work on the view when called from another
// thread. Single selection sends the item and its index, multiple selection sends two lists.
constexpr size_t kMaxSelected = 1024;

void select_row(t_chooser* x, t_atom_long n)
{
    if (!x->dv || n < 0 || n >= item_count(x))
        return;
    // If the view reports the row back during this call, user_selected sees the flag and ignores
    // it, so a selection made by message is not taken for the user's.
    x->selecting = 1;
    jdataview_selectcell(x->dv, column_name(), reinterpret_cast<void*>(n + 1));
    x->selecting = 0;
    redraw_column(x);
}

// The data view's components live on the main thread: a selection made elsewhere is done there.
void select_deferred(t_chooser* x, symbol*, short ac, atom* av)
{
    if (ac > 0 && av)
        select_row(x, atom_getlong(av));
}

void output_multiple(t_chooser* x, bool doubleclick)
{
    void** rows = x->dv ? jdataview_getselectedrows(x->dv) : nullptr;
    if (!rows)
        return;
    std::vector<t_atom_long> picked;
    // A null ends the array, which works because row ids start at 1. The limit of 1024 also keeps
    // the count within the short used below.
    for (void** r = rows; *r && picked.size() < kMaxSelected; ++r)
        picked.push_back(reinterpret_cast<t_atom_long>(*r));
    sysmem_freeptr(rows);
    std::vector<atom> names(picked.size());
    std::vector<atom> indices(picked.size());
    {
        ItemLock lock(x);
        for (size_t k = 0; k < picked.size(); ++k) {
            const t_atom_long i = picked[k] - 1;
            // A row whose item has gone keeps its place with an empty name, so both lists stay the
            // same length.
            symbol* s = gensym("");
            if (i >= 0 && i < static_cast<t_atom_long>(x->items->size())) {
                const Item& item = (*x->items)[static_cast<size_t>(i)];
                s = gensym(x->prefixpath && x->prefix_mode == 0 ? full_path(x, item).c_str() : item.text.c_str());
            }
            atom_setsym(&names[k], s);
            atom_setlong(&indices[k], i);
        }
    }
    const short n = static_cast<short>(picked.size());
    outlet_anything(x->outlets[doubleclick ? 3 : 1], gensym("selecteditems"), n, names.data());
    outlet_anything(x->outlets[doubleclick ? 2 : 0], gensym("selectedindices"), n, indices.data());
}

// The selected rows live in the data view's components on the main thread: read there, after a
// selection deferred by the same message.
void output_multiple_deferred(t_chooser* x, symbol*, short ac, atom* av)
{
    output_multiple(x, ac > 0 && av && atom_getlong(av) != 0);
}

void set_and_output(t_chooser* x, t_atom_long n)
{
    if (doset(x, n))
        output(x, n, false);
}

void chooser_bang(t_chooser* x)
{
    // Sends the current item again; the value and the view's selection are left as they are.
    if (x->value < item_count(x))
        output(x, x->value, false);
}

void chooser_int(t_chooser* x, t_atom_long n)
{
    set_and_output(x, n);
}

void chooser_float(t_chooser* x, double f)
{
    // The fraction is cut off: 2.9 selects item 2.
    set_and_output(x, static_cast<t_atom_long>(f));
}

void chooser_set(t_chooser* x, t_atom_long n)
{
    doset(x, n);
}

void chooser_next(t_chooser* x)
{
    // doset refuses an index past the end, so at the last item nothing changes and nothing is
    // sent; there is no wrap to the first.
    set_and_output(x, x->value + 1);
}

void chooser_prev(t_chooser* x)
{
    set_and_output(x, x->value - 1);
}

void chooser_setnext(t_chooser* x)
{
    doset(x, x->value + 1);
}

void chooser_setprev(t_chooser* x)
{
    doset(x, x->value - 1);
}

void chooser_anything(t_chooser* x, symbol* s, long ac, atom* av)
{
    // The selector and its arguments are joined by a blank: the message kick drum looks for the
    // item "kick drum". Case must match, the first of equal texts wins, and an unknown text is
    // ignored.
    std::string text = s->name;
    if (ac > 0)
        text += " " + atoms_text(ac, av);
    t_atom_long found = -1;
    {
        ItemLock lock(x);
        for (size_t i = 0; i < x->items->size(); ++i)
            if ((*x->items)[i].text == text) {
                found = static_cast<t_atom_long>(i);
                break;
            }
    }
    if (found >= 0)
        set_and_output(x, found);
}

void chooser_deselect(t_chooser* x)
{
    if (x->dv)
        jdataview_selectnone(x->dv);
}

void chooser_preset(t_chooser* x)
{
    preset_int(&x->box.b_ob, x->value);
}

t_kiv_err chooser_getvalueof(t_chooser* x, long* ac, atom** av)
{
    char alloc = 0;
    if (t_kiv_err err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, x->value);
    return KIV_ERR_NONE;
}

t_kiv_err chooser_setvalueof(t_chooser* x, long ac, atom* av)
{
    // Unlike chooser_set, restoring a value also sends it out.
    if (ac > 0 && av)
        set_and_output(x, atom_getlong(av));
    return 0;
}

void user_selected(t_chooser* x, void* row, bool doubleclick)
{
    if (x->selecting)
        return;
    // chooser_click measures from this time to tell a fresh click from the second half of a
    // double-click.
    clock_getftime(&x->selecttime);
    x->value = reinterpret_cast<t_atom_long>(row) - 1;
    object_notify(x, gensym("modified"), nullptr);
    output(x, x->value, doubleclick);
}

void chooser_selectedrow(t_chooser* x, void* row)
{
    user_selected(x, row, false);
}

void chooser_doubleclick(t_chooser* x, symbol*, void* row)
{
    user_selected(x, row, true);
}

void chooser_click(t_chooser* x, symbol*, void* row, double px, double py)
{
    const t_atom_long r = reinterpret_cast<t_atom_long>(row);
    // Sends the row already selected once more, if selectedclick is on. The click must come later
    // than the double-click time after the last one sent, so the second click of a double-click
    // does not go out as a single one.
    if (r - 1 == x->value && x->selectedclick && !x->selecting) {
        double now = 0;
        clock_getftime(&now);
        if (now - x->selecttime > juce::MouseEvent::getDoubleClickTimeout()) {
            x->selecttime = now;
            object_notify(x, gensym("modified"), nullptr);
            output(x, r - 1, false);
        }
    }
    // Runs whether or not the row was sent again above.
    preview_click(x, r, px, py);
}

}  // namespace

bool doset(t_chooser* x, t_atom_long n)
{
    {
        ItemLock lock(x);
        if (n < 0 || n >= static_cast<t_atom_long>(x->items->size()))
            return false;
        // The check and the store share one lock, so the list cannot shrink between them.
        x->value = n;
    }
    // Clients are told after the lock is left: one that reads the items must not wait on it.
    object_notify(x, gensym("modified"), nullptr);
    if (systhread_ismainthread()) {
        select_row(x, n);
    } else {
        // select_row checks the range again, as the list may have changed by the time the deferred
        // call runs.
        atom a;
        atom_setlong(&a, n);
        defer_low(x, as_method(&select_deferred), nullptr, 1, &a);
    }
    return true;
}

void output(t_chooser* x, t_atom_long i, bool doubleclick)
{
    // i is not used in this branch: the lists come from the rows selected in the view.
    if (x->multiselect) {
        if (systhread_ismainthread()) {
            output_multiple(x, doubleclick);
        } else {
            atom a;
            atom_setlong(&a, doubleclick ? 1 : 0);
            defer_low(x, as_method(&output_multiple_deferred), nullptr, 1, &a);
        }
        return;
    }
    symbol* selector = gensym("");
    atom arg;
    short argc = 0;
    {
        ItemLock lock(x);
        // An index out of range gives a null item, and output_form is still called. The pointer
        // leads into the vector, so it is used only under the lock.
        const Item* item =
            i >= 0 && i < static_cast<t_atom_long>(x->items->size()) ? &(*x->items)[static_cast<size_t>(i)] : nullptr;
        output_form(x, item, &selector, &arg, &argc);
    }
    // The item leaves before its index, so a receiver of both has the item when the index arrives.
    outlet_anything(x->outlets[doubleclick ? 3 : 1], selector, argc, argc ? &arg : nullptr);
    outlet_int(x->outlets[doubleclick ? 2 : 0], i);
}

void add_select_methods(kivclass* c)
{
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&chooser_bang), "bang", 0},
        {as_method(&chooser_int), "int", atomtype_long},
        {as_method(&chooser_float), "float", atomtype_float},
        {as_method(&chooser_set), "set", atomtype_long},
        {as_method(&chooser_next), "next", 0},
        {as_method(&chooser_prev), "prev", 0},
        {as_method(&chooser_setnext), "setnext", 0},
        {as_method(&chooser_setprev), "setprev", 0},
        {as_method(&chooser_anything), "anything", atomtype_gimme},
        {as_method(&chooser_deselect), "deselect", 0},
        {as_method(&chooser_preset), "preset", 0},
        {as_method(&chooser_getvalueof), "getvalueof", atomtype_cant},
        {as_method(&chooser_setvalueof), "setvalueof", atomtype_cant},
        {as_method(&chooser_selectedrow), "selectedrow", atomtype_cant},
        {as_method(&chooser_doubleclick), "doubleclick", atomtype_cant},
        {as_method(&chooser_click), "click", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
}

}  // namespace kiv::controls::chooser
