// The finder's open list (a binary heap), its open and closed sets, and the nodes it owns.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kiv/jastar.h"

namespace kiv::editor::routing {

// A cell's key; distinct for every cell whose coordinates fit in 32 bits.
inline t_atom_long cell_key(t_atom_long x, t_atom_long y)
{
    const auto ux = static_cast<std::uint64_t>(static_cast<std::uint32_t>(x));
    return static_cast<t_atom_long>((static_cast<std::uint64_t>(y) << 32) | ux);
}

struct OpenEntry {
    t_atom_long F;
    t_atom_ulong order;
    t_astarnode* node;
};

// Sorted by F ascending, and among equal F the latest insertion first, as a list sorted on
// insertion (before the first node of equal or larger F) would hold them.
struct Sets {
    std::vector<OpenEntry> heap;
    std::unordered_map<t_atom_long, t_astarnode*> open;
    std::unordered_map<t_atom_long, t_astarnode*> closed;
    std::vector<t_astarnode*> nodes;  // every node made, freed with the finder
    t_atom_ulong inserted = 0;
    bool searched = false;

    void push(t_astarnode* n, t_atom_long key);
    // The best open node, taken out of the list and the open set; null when none is left.
    t_astarnode* pop();
    // Takes an open node out of the list and the open set (its heap entry goes stale).
    void remove_open(t_atom_long key);
};

}  // namespace kiv::editor::routing
