// The search for a free indexed long name "base[n]" in a hub's name table.
#pragma once

#include <functional>

#include "kiv/types.h"

namespace kiv::params {

// Who holds the name base[n].
enum class NameHolder { Free, Other, Self, Bogus };

struct NameChoice {
    t_atom_long index;
    NameHolder holder;  // Free, Self or Bogus: the name to take and from whom
};

// Bisects for base[n] with the table's size: with base[1] to base[k] taken by others and no
// other indexed name, base[k + 1]. A name held by the searching parameter itself or by a bogus
// parameter ends the search at once.
NameChoice search_indexed_name(t_atom_long table_size, const std::function<NameHolder(t_atom_long)>& probe);

}  // namespace kiv::params
