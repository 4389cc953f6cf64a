// The path slots the File Preferences window shows: those of an owner (a project, asked by its
// "pathslot_" messages) or, without one, the kernel's global search-path slots.
#pragma once

#include <string>

#include "kiv/object.h"
#include "kiv/types.h"

namespace kiv::app::filepreferences {

inline constexpr t_atom_long kSlotRecursive = 1;
inline constexpr t_atom_long kSlotEmbedded = 256;

class Slots {
public:
    explicit Slots(object* owner) : owner_(owner) {}
    bool global() const { return owner_ == nullptr; }
    t_atom_long count() const;
    symbol* label(t_atom_long slot) const;
    symbol* path(t_atom_long slot) const;
    // The flags; fallback when the owner gives no answer.
    t_atom_long flags(t_atom_long slot, t_atom_long fallback) const;
    // Global slots 1 to 4, or what the owner says.
    bool readonly(t_atom_long slot) const;
    // Whether the slot's folder is valid (always, unless the owner says otherwise).
    bool valid(t_atom_long slot) const;
    void set_label(t_atom_long slot, symbol* label) const;
    void set_path(t_atom_long slot, symbol* path) const;
    void set_flags(t_atom_long slot, t_atom_long flags) const;
    void add() const;
    // Returns true when the slot's row goes (the global list's last slot).
    bool remove(t_atom_long slot) const;
    // The paths as text.
    std::string list() const;

private:
    object* owner_;
};

symbol* none_symbol();

}  // namespace kiv::app::filepreferences
