// A walk over a search-path list that may change under the step: naming a folder can enter
// folders into the path table and call back into the lists. After each step the walk looks
// its folder up again from the head (a list holds a folder once) and ends when it is gone.
#pragma once

#include "kiv/pathlist.h"

namespace kiv::folders {

// Calls step with each link in order while it answers true.
template <typename Step>
void walk_list(t_pathlink*& head, Step step)
{
    for (t_pathlink* link = head; link;) {
        const short path = link->path;
        if (!step(static_cast<const t_pathlink&>(*link)))
            return;
        t_pathlink* again = pathlist_find(head, path);
        link = again ? again->next : nullptr;
    }
}

}  // namespace kiv::folders
