// The hub's Parameters and Parameter Banks windows: opening or raising them, what the windows
// read of the hub, its parameters and its banks, and the notifications they send the hub.
#include <algorithm>
#include <cstddef>
#include <new>

#include "classes/method_call.h"
#include "hub/param_hub.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jaccess.h"
#include "kiv/param_windows.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"

// Opens the hub's two windows and gives them a C interface to parameters and banks. The hub keeps
// one pointer per window: a show request raises the window it points to, or makes one, attaches
// the hub to it and hands it the rows. Notifications then come back through the notify function,
// which applies an edited bank or forgets a window that is being freed. The C functions take plain
// objects, check them and answer zero, null or -1 for unusable input. This struct adds nothing to
// Bank; it lets the opaque C bank type carry a Bank's contents.
struct _param_bank : kiv::params::Bank {};

namespace kiv::params {

namespace {

using kiv::objects::as_method;

symbol* sym(const char* s)
{
    return gensym(s);
}

void view_vis(object* view, symbol*, short, atom*)
{
    object_method(view, sym("vis"));
}

// A visible view comes to the front later; an invisible one is shown now.
void raise_window(object* window)
{
    auto* view = static_cast<object*>(object_method(window, sym("getpatcherview")));
    if (!view)
        return;
    if (patcherview_get_visible(view))
        defer(view, as_method(&view_vis), nullptr, 0, nullptr);
    else
        patcherview_set_visible(view, 1);
}

// Answers the window, or null when none could be made.
void* param_hub_show_window(t_param_hub* x)
{
    if (x->params_window) {
        raise_window(x->params_window);
        return x->params_window;
    }
    auto* w = static_cast<object*>(object_new(param_syms().nobox, sym("param_hub_window"), x));
    if (!w)
        return nullptr;
    x->params_window = w;
    // The attachment brings the window's free notification to the hub, which clears params_window;
    // without it the next show request would raise a freed window.
    object_attach_byptr_register(x, w, param_syms().nobox);
    if (const HubData* d = x->state->current) {
        // The rows are a copy, so the array passed on holds still even if the hub's list changes
        // during the call. It dies with this block, so the window must not keep the pointer.
        std::vector<t_param_object*> rows = d->params;
        object_method(w, sym("addsomerows"), reinterpret_cast<void*>(static_cast<t_atom_long>(rows.size())),
                      rows.data());
    }
    return w;
}

void* param_banks_showbankswindow(t_param_hub* x)
{
    BankList& list = param_banks_getbanks(x);
    if (x->banks_window) {
        raise_window(x->banks_window);
        return x->banks_window;
    }
    auto* w = static_cast<object*>(object_new(param_syms().nobox, sym("param_banks_window"), x));
    if (!w)
        return nullptr;
    x->banks_window = w;
    object_attach_byptr_register(x, w, param_syms().nobox);
    object_method(w, sym("addsomerows"), &list);
    return w;
}

t_param_hub* hub_of(object* o)
{
    return as_hub(o);
}

// The position counts places in the hub's list from 0 and is not the bank's own index. With 3
// banks, 0 to 2 give a bank, while 3 or -1 gives null.
const Bank* bank_at(object* hub, t_atom_long position)
{
    t_param_hub* x = hub_of(hub);
    if (!x || position < 0)
        return nullptr;
    const BankList& list = param_banks_getbanks(x);
    return position < static_cast<t_atom_long>(list.size()) ? &list[static_cast<size_t>(position)] : nullptr;
}

}  // namespace

void param_hub_windows_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_hub_show_window), "show_window"},
        {as_method(&param_banks_showbankswindow), "showbankswindow"},
    });
    class_addattr(c, attr_offset_new("floatprecision", sym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_param_hub, floatprecision))));
}

// True means the message is dealt with. A bankschanged counts as such even from another sender,
// but only the open banks window with data gets its bank applied. A free from an object that is
// neither window answers false.
bool param_hub_windows_notify(t_param_hub* x, symbol* message, void* sender, void* data)
{
    if (message == sym("bankschanged")) {
        if (sender && sender == x->banks_window && data)
            param_banks_editbank_direct(x, nullptr, static_cast<const Bank*>(data));
        return true;
    }
    if (message != param_syms().free || !sender)
        return false;
    for (object** window : {&x->params_window, &x->banks_window})
        if (*window == sender) {
            object_detach_byptr(x, sender);
            *window = nullptr;
            return true;
        }
    return false;
}

void param_hub_windows_free(t_param_hub* x)
{
    if (object* w = x->params_window) {
        // Pointer and attachment go before the window does, so its free notification cannot come
        // back to the hub and detach it a second time.
        x->params_window = nullptr;
        object_detach_byptr(x, w);
        object_free(w);
    }
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// The class must match exactly. The functions below rely on this test before they cast an object
// to a parameter.
t_atom_long param_window_isparameter(object* o)
{
    kivclass* c = param_object_class();
    return o && c && object_class(o) == c ? 1 : 0;
}

t_atom_long param_window_display_enabled(object* param, symbol* attribute)
{
    return param_window_isparameter(param) &&
                   param_object_display_enabled(reinterpret_cast<t_param_object*>(param), attribute)
               ? 1
               : 0;
}

object* param_window_owner(object* param)
{
    return param_window_isparameter(param) ? reinterpret_cast<t_param_object*>(param)->owner : nullptr;
}

// On success the caller owns the array, which comes from sysmem, but not the parameters in it. A
// hub without parameters gives 0 with a zero count and a null array, so test the count and not
// just the result.
t_kiv_err param_hub_parameters(object* hub, t_atom_long* count, object*** params)
{
    t_param_hub* x = as_hub(hub);
    if (!count || !params)
        return -1;
    *count = 0;
    *params = nullptr;
    if (!x)
        return -1;
    const HubData* d = x->state->current;
    if (!d || d->params.empty())
        return 0;
    auto** out = reinterpret_cast<object**>(sysmem_newptr(static_cast<long>(d->params.size() * sizeof(object*))));
    if (!out)
        return -1;
    for (size_t i = 0; i < d->params.size(); ++i)
        out[i] = reinterpret_cast<object*>(d->params[i]);
    *count = static_cast<t_atom_long>(d->params.size());
    *params = out;
    return 0;
}

object* param_hub_plugdevice(object* hub)
{
    t_param_hub* x = as_hub(hub);
    return x ? x->plug_device : nullptr;
}

// Answers how many entries were written: with max 8 and 3 automatable parameters it fills out[0]
// to out[2] and returns 3, leaving the rest untouched. An entry without a parameter is written as
// null, so positions still match the automatable list.
t_atom_long param_hub_automatable_names(object* hub, t_atom_long max, symbol** out)
{
    t_param_hub* x = as_hub(hub);
    if (!x || !out || max <= 0 || !x->state->current)
        return 0;
    const std::vector<t_param_object*>& a = x->state->current->automatable;
    const auto n = std::min<t_atom_long>(max, static_cast<t_atom_long>(a.size()));
    for (t_atom_long i = 0; i < n; ++i) {
        const t_param_object* p = a[static_cast<size_t>(i)];
        out[i] = p ? p->parameter_longname : nullptr;
    }
    return n;
}

t_atom_long param_hub_bankrecord_count(object* hub)
{
    t_param_hub* x = as_hub(hub);
    return x ? static_cast<t_atom_long>(param_banks_getbanks(x).size()) : 0;
}

// The bank remains the hub's and must not go to param_bank_freecopy; take a param_bank_copy to
// edit one.
t_param_bank* param_hub_bankrecord_nth(object* hub, t_atom_long position)
{
    return static_cast<t_param_bank*>(const_cast<Bank*>(bank_at(hub, position)));
}

t_atom_long param_bank_getindex(const t_param_bank* b)
{
    return b ? b->index : -1;
}

symbol* param_bank_getname(const t_param_bank* b)
{
    return b && b->name ? b->name : gensym("");
}

symbol* param_bank_getslot(const t_param_bank* b, t_atom_long slot)
{
    if (!b || slot < 0 || slot >= kBankSlots)
        return nullptr;
    symbol* s = b->slots[static_cast<size_t>(slot)];
    // An empty slot may hold null, a dash or the empty symbol; callers see null for all three.
    return !s || s == gensym("-") || s == gensym("") ? nullptr : s;
}

t_atom_long param_bank_isfiller(const t_param_bank* b)
{
    return b && b->filler ? 1 : 0;
}

// The caller owns the copy and gives it back through param_bank_freecopy, since it comes from new.
// Null comes back for a null bank or when memory runs out. Edits to the copy leave the hub's bank
// alone.
t_param_bank* param_bank_copy(const t_param_bank* b)
{
    return b ? new (std::nothrow) t_param_bank(*b) : nullptr;
}

void param_bank_freecopy(t_param_bank* b)
{
    delete b;
}

void param_bank_setname(t_param_bank* b, symbol* name)
{
    if (b)
        b->name = name ? name : gensym("");
}

// A null name empties the slot by storing a dash, which param_bank_getslot reads back as null.
// Slots outside 0 to kBankSlots - 1 are ignored.
void param_bank_setslot(t_param_bank* b, t_atom_long slot, symbol* name)
{
    if (b && slot >= 0 && slot < kBankSlots)
        b->slots[static_cast<size_t>(slot)] = name ? name : gensym("-");
}

}  // extern "C"
