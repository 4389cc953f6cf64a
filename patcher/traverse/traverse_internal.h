// The walks run over a whole patcher, for the patcher's messages and the steps here.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "kiv/jtraverse.h"

namespace kiv::patcher {

// The iterate step over every box of the patcher, in box-list order; the box where it stopped.
t_jbox* iterate_boxes(t_jpatcher* p, t_jpatcher_iterate& r);
// As iterate_boxes with a typed callback (the record's data is the callable).
template <class F>
t_jbox* iterate_with(t_jpatcher* p, t_atom_long flags, F&& visit)
{
    using V = std::remove_reference_t<F>;
    t_jpatcher_iterate r{[](void* data, void* item) -> t_atom_long { return (*static_cast<V*>(data))(item); },
                         &visit, flags, nullptr};
    return iterate_boxes(p, r);
}

// The traverse step over every box of the patcher; 1 when it ended early.
t_atom_long traverse_boxes(t_jpatcher* p, t_jpatcher_traverse& r);

// Text search over the tree; the record is filled (free it with jpatcher_find_clear).
void find_boxes(t_jpatcher* p, const char* text, t_atom_long flags, t_jpatcher_find& out);

// The n nearest boxes below the box, in kept order.
std::vector<t_jbox*> neighbor_boxes(t_jpatcher* p, t_jbox* box, t_atom_long flags, t_atom_long n,
                                    symbol** excluded);

// The abstractions and externals of the tree, once each, sorted; a new list (not owning).
t_linklist* unique_files(t_jpatcher* p);
// The listing's title and text.
std::string listing_title(t_jpatcher* p);
std::string listing_text(t_jpatcher* p);
// Shows the listing in its window, or posts it to the console, line by line, when there is
// no window to show it in.
void show_listing(t_jpatcher* p);

// The file name under which a patcher is listed and collected: its file name, else its title,
// else the file it was copied from; the empty symbol when none.
symbol* listed_patcher_name(t_jpatcher* p);

}  // namespace kiv::patcher
