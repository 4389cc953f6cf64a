// The bisection for a free "base[n]".
#include "registration/name_search.h"

#include <algorithm>
#include <cmath>

namespace kiv::params {

namespace {

// Rounds a half upward: 7 gives 4, 6 gives 3.
t_atom_long half_up(double sum)
{
    return static_cast<t_atom_long>(std::trunc(sum / 2 + 0.5));
}

}  // namespace

// With a table size of 5 and base[1] and base[2] held by others, the probes go 4, 2, 3: 4 is free,
// so the search looks lower; 2 is held, so low becomes 3; and 3 is free at low.
NameChoice search_indexed_name(t_atom_long table_size, const std::function<NameHolder(t_atom_long)>& probe)
{
    t_atom_long low = 1;
    t_atom_long high = table_size > 0 ? table_size + 1 : 2;
    t_atom_long n = half_up(static_cast<double>(high + 1));
    for (;;) {
        const NameHolder holder = probe(n);
        if (holder == NameHolder::Self || holder == NameHolder::Bogus)
            return {n, holder};
        if (holder == NameHolder::Other) {
            high = std::max(low + 1, high);
            low = n + 1;
            // When the held n is high itself, this gives n + 1, so the search can pass its first
            // upper bound.
            n = half_up(static_cast<double>(high + n + 1));
            continue;
        }
        if (n <= low)
            return {n, NameHolder::Free};
        high = n - 1;
        n = half_up(static_cast<double>(n + low - 1));
    }
}

}  // namespace kiv::params
