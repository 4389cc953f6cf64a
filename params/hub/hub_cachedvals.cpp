// What the hub keeps for a box that is loading again: the names, order and value that a
// deleted or replaced parameter of the same box path left behind.
#include <cstring>

#include "hub/hub_persistence.h"
#include "hub/param_hub.h"
#include "kiv/atomarray.h"
#include "kiv/jaccess.h"
#include "kiv/jelementtexts.h"
#include "kiv/jnameload.h"
#include "kiv/jpatcher.h"

namespace kiv::params {

namespace {

// Whether the holder's controller runs the "Paste Replace" transaction.
bool pasting_replace(object* patcher)
{
    // A missing patcher, a missing controller or a controller without the transaction query all
    // count as no paste.
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller || !zgetfn(controller, param_syms().gettransactionname))
        return false;
    auto* name = static_cast<symbol*>(object_method(controller, param_syms().gettransactionname));
    // The English text is the default that the lookup may replace with a localized one, since the
    // controller's name is compared as text.
    const char* text = "Paste Replace";
    localize_lookupstring(param_syms().transactions, gensym("Paste Replace"), &text);
    return name && text && std::strcmp(name->name, text) == 0;
}

}  // namespace

t_atomarray* param_hub_get_cachedvals_for_boxpath(t_param_hub* x, symbol* path, t_dictionary** overrides)
{
    if (overrides)
        *overrides = nullptr;
    // An entry still waiting in the saved state goes first, whether or not a load or paste is
    // under way.
    if (t_atomarray* saved = nullptr; param_hub_take_saved_entry(x, path, overrides, &saved))
        return saved;
    const HubData* d = x->state->current;
    if (!d || !path || (!jpatcher_loading_eventcontext() && !pasting_replace(x->patcher)))
        return nullptr;
    for (const t_param_object* p : d->params) {
        if (p->saved_box_path != path)
            continue;
        // Only a parameter that is_bogus accepts gives up its values; any other one at this path
        // ends the search empty-handed.
        if (!is_bogus(p))
            return nullptr;
        // The layout is long name, short name, order and, if a value was saved, an array with it.
        // The array thus has 3 or 4 atoms.
        atom av[4];
        atom_setsym(av, p->parameter_longname);
        const bool inherits = x->state->saved_parameters &&
                              dictionary_hasentry(x->state->saved_parameters, gensym("inherited_shortname"));
        // With an "inherited_shortname" entry in the saved parameters, the short name is left
        // empty instead of being passed on.
        atom_setsym(av + 1, inherits ? param_syms().empty : p->parameter_shortname);
        atom_setlong(av + 2, p->parameter_order);
        long ac = 3;
        if (p->saved_value) {
            atom_setobj(av + 3, atomarray_new(p->saved_count, p->saved_value));
            ac = 4;
        }
        if (overrides && p->abstraction_overrides) {
            // The call above may have filled this already, so it is freed before the clone
            // replaces it.
            if (*overrides)
                object_free(*overrides);
            *overrides = dictionary_clone(p->abstraction_overrides);
        }
        return atomarray_new(ac, av);
    }
    return nullptr;
}

}  // namespace kiv::params
