// The debugging preferences of the probes: "probeenable" and "eventprobing", which also keeps
// the outlets' last messages.
#include "probes/probe_preferences.h"

#include "kiv/atom.h"
#include "kiv/outlet.h"
#include "kiv/patcherview_neighbours.h"

namespace kiv::patcherview {
namespace {

// The values in force until a setter runs: probing on, event probing off.
t_atom_long s_probeenable = 1;
t_atom_long s_eventprobing = 0;

// The variable is a template argument, so each preference gets its own getter with no instance to
// pass.
template <t_atom_long* Value>
void* get_flag(void*, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (ac && av && atom_alloc_array(1, ac, av, &allocated) == 0 && *av) {
        *ac = 1;
        atom_setlong(*av, *Value);
    }
    return nullptr;
}

void* set_probeenable(void*, void*, t_atom_long ac, atom* av)
{
    // Stored as 0 or 1, so 5 reads back as 1. An empty call changes nothing.
    if (ac > 0 && av)
        s_probeenable = atom_getlong(av) != 0;
    return nullptr;
}

void* set_eventprobing(void*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av) {
        s_eventprobing = atom_getlong(av) != 0;
        // Keeps the outlets' flag in step with the preference. The store is atomic but relaxed, so
        // it orders no other memory for a reader on another thread.
        __atomic_store_n(&g_outlet_cache, static_cast<char>(s_eventprobing), __ATOMIC_RELAXED);
    }
    return nullptr;
}

}  // namespace

void define_probe_preferences()
{
    auto define = neighbours().define_preference;
    if (!define)
        return;
    // The casts hide the signatures from the compiler: getters and setters must keep the argument
    // lists that the preference store calls them with.
    define("probeenable", "long", "Probing", "Debugging", reinterpret_cast<method>(reinterpret_cast<void (*)()>(&get_flag<&s_probeenable>)),
           reinterpret_cast<method>(reinterpret_cast<void (*)()>(&set_probeenable)));
    define("eventprobing", "long", "Event Probing", "Debugging", reinterpret_cast<method>(reinterpret_cast<void (*)()>(&get_flag<&s_eventprobing>)),
           reinterpret_cast<method>(reinterpret_cast<void (*)()>(&set_eventprobing)));
}

}  // namespace kiv::patcherview
