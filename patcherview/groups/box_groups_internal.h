// What the group frames and the view class share with the group class.
#pragma once

#include <vector>

#include "kiv/jboxgroup.h"

namespace kiv::patcherview {

// Updates the group's frame in the view and shows it there unless the view is locked.
void show_in(t_jboxgroup* g, object* view);
// The groups of the patcher, front to back; null without any.
const std::vector<t_jboxgroup*>* patcher_groups(t_jpatcher* p);
// Lets the patcher write and read its groups with its dictionary.
void install_group_hooks();
// The view class's group methods ("creategroup_withboxes", ...).
void add_group_view_methods(kivclass* c);

}  // namespace kiv::patcherview
