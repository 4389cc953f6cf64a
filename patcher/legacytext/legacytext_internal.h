// Shared by the legacy text sources.
#pragma once

#include <atomic>

#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace kiv::patcher::legacy {

// A symbol bound to a value for a scope; the earlier binding comes back on every way out.
// Stored atomically: objects made on other threads read the bindings of "#P" and "#B".
class Binding {
public:
    Binding(symbol* s, void* value) : m_symbol(s), m_saved(s->binding) { bind(value); }
    ~Binding() { bind(m_saved); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    void bind(void* value) { std::atomic_ref<void*>(m_symbol->binding).store(value, std::memory_order_release); }

    symbol* m_symbol;
    void* m_saved;
};

inline bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// The atom as a number; 0 for an atom that is not one (or past the end).
inline double number_at(t_atom_long argc, const atom* argv, t_atom_long i)
{
    return i < argc && argv && is_number(argv + i) ? atom_getfloat(argv + i) : 0.0;
}

// After legacy text named `name` was evaluated with "#P" and "#B" bound as given: patchers the
// text opened and did not "pop" are popped (innermost first), the bindings are put back, and
// the outermost of them is returned (with an error posted) in place of `made`.
void* finish_text(const char* name, void* bound_patcher, void* bound_box, void* made);

}  // namespace kiv::patcher::legacy
