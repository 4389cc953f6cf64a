// The atom ring a watchpoint records into: appended while not full, then each new atom
// overwrites the oldest.
#pragma once

#include <string>
#include <vector>

#include "kiv/types.h"

namespace kiv::objects {

class WiretapHistory {
public:
    explicit WiretapHistory(t_atom_long capacity);
    void add(const atom& a);
    void clear();
    t_atom_long count() const { return count_; }
    // The atoms oldest first.
    std::vector<atom> oldest_first() const;
    // Up to n atoms recorded before the newest one, newest first.
    std::vector<atom> before_newest(t_atom_long n) const;

private:
    std::vector<atom> buffer_;
    t_atom_long start_ = 0;
    t_atom_long count_ = 0;
};

// Atoms as text (plain, as the console shows them); empty without atoms.
std::string wiretap_atoms_text(const std::vector<atom>& atoms);

}  // namespace kiv::objects
