// The atom ring of a watchpoint.
#include "messages/wiretap_history.h"

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::objects {

// Keeps the latest atoms in a vector whose size is fixed at construction and serves as the
// capacity, 2048 when the one asked for is not positive. While there is room, add appends and
// start_ stays 0; once full, count_ stays at the capacity and start_ marks the oldest atom. Both
// readers find the atom of age i at (start_ + i) % capacity.
WiretapHistory::WiretapHistory(t_atom_long capacity)
    : buffer_(static_cast<size_t>(capacity > 0 ? capacity : 2048))
{
}

void WiretapHistory::add(const atom& a)
{
    const auto capacity = static_cast<t_atom_long>(buffer_.size());
    if (count_ < capacity) {
        buffer_[static_cast<size_t>(count_++)] = a;
        return;
    }
    // With capacity 3 holding a, b, c, adding d overwrites slot 0 and moves start_ to 1, so slots
    // 1, 2, 0 read b, c, d.
    buffer_[static_cast<size_t>(start_)] = a;
    start_ = (start_ + 1) % capacity;
}

void WiretapHistory::clear()
{
    start_ = 0;
    count_ = 0;
}

std::vector<atom> WiretapHistory::oldest_first() const
{
    std::vector<atom> out;
    out.reserve(static_cast<size_t>(count_));
    const auto capacity = static_cast<t_atom_long>(buffer_.size());
    for (t_atom_long i = 0; i < count_; ++i)
        out.push_back(buffer_[static_cast<size_t>((start_ + i) % capacity)]);
    return out;
}

std::vector<atom> WiretapHistory::before_newest(t_atom_long n) const
{
    std::vector<atom> out;
    const auto capacity = static_cast<t_atom_long>(buffer_.size());
    // The newest atom sits at count_ - 1, so the walk starts one below it; with fewer than two
    // atoms, or n not above 0, nothing is returned.
    for (t_atom_long i = count_ - 2; i >= 0 && static_cast<t_atom_long>(out.size()) < n; --i)
        out.push_back(buffer_[static_cast<size_t>((start_ + i) % capacity)]);
    return out;
}

std::string wiretap_atoms_text(const std::vector<atom>& atoms)
{
    if (atoms.empty())
        return {};
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(static_cast<long>(atoms.size()), atoms.data(), &size, &text, ATOM_GETTEXT_BARE) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

}  // namespace kiv::objects
