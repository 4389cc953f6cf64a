// Info indices: the fixed numbers by which the info interfaces address parameter attributes.
#include <array>
#include <atomic>
#include <unordered_map>

#include "kiv/params.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

// A name's place in this array is its index, so an entry inserted or moved would renumber those
// after it. The null at 19 keeps parameter_units at 20 and the last entry, parameter_range, at 39.
constexpr std::array<const char*, 40> kIndexNames = {
    "parameter_kivval",
    "parameter_type",
    "parameter_type_enable",
    "parameter_order",
    "parameter_longname",
    "parameter_shortname",
    "parameter_mmin",
    "parameter_mmax",
    "parameter_enum",
    "parameter_modmode",
    "parameter_modmin",
    "parameter_modmax",
    "parameter_initial_enable",
    "parameter_initial",
    "parameter_initial_editable",
    "parameter_unitstyle",
    "parameter_exponent",
    "parameter_steps",
    "parameter_speedlim",
    nullptr,  // 19 is not assigned
    "parameter_units",
    "parameter_info",
    "parameter_focus",
    "parameter_invisible",
    "parameter_automation_value",
    "parameter_automation_state",
    "parameter_clipmodulation_value",
    "parameter_dirty",
    "parameter_assignment_text_midi",
    "parameter_assignment_text_key",
    "parameter_assignment_text_macro",
    "parameter_learning_mode",
    "parameter_fileref_path",
    "parameter_fileref_displaypath",
    "parameter_fileref_displayname",
    "devicestatechanged",
    "parameter_defer",
    "parameter_mapping_index",
    "parameter_noblobcache",
    "parameter_range",
};

// Both directions of one mapping. sym2type is keyed by symbol address, so a lookup succeeds for
// the very symbol that gensym gave for the name.
struct Tables {
    std::array<symbol*, kIndexNames.size()> type2sym{};
    std::unordered_map<symbol*, t_atom_long> sym2type;
};

Tables g_tables;
// Set after both tables are filled. The release store pairs with the acquire loads in the two
// lookups, so a thread that reads true also sees the filled tables.
std::atomic<bool> g_built{false};

}  // namespace

void parameter_symtab_init()
{
    if (g_built.load(std::memory_order_acquire))
        return;
    for (std::size_t i = 0; i < kIndexNames.size(); ++i) {
        // The gap gets no symbol, so its type2sym slot stays null and no symbol maps to 19.
        if (!kIndexNames[i])
            continue;
        symbol* s = gensym(kIndexNames[i]);
        g_tables.type2sym[i] = s;
        g_tables.sym2type[s] = static_cast<t_atom_long>(i);
    }
    g_built.store(true, std::memory_order_release);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

symbol* object_parameter_type2symbol(t_atom_long index)
{
    // Index 39 gives parameter_range; 19, 40, -1 and a call before the tables are built give the
    // symbol of the empty string rather than null.
    if (!g_built.load(std::memory_order_acquire) || index < 0 ||
        index >= static_cast<t_atom_long>(kIndexNames.size()) || !g_tables.type2sym[static_cast<std::size_t>(index)])
        return gensym("");
    return g_tables.type2sym[static_cast<std::size_t>(index)];
}

t_atom_long object_parameter_symbol2type(symbol* name)
{
    // Zero is a real index, that of parameter_kivval, so failure is answered with -1.
    if (!g_built.load(std::memory_order_acquire) || !name)
        return -1;
    const auto found = g_tables.sym2type.find(name);
    return found == g_tables.sym2type.end() ? -1 : found->second;
}

}  // extern "C"
