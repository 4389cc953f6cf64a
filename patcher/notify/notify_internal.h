// Shared by the notification sources.
#pragma once

#include "kiv/jnotify.h"
#include "kiv/jpatchline.h"

namespace kiv::patcher {

// The typed message to every view of the patcher, in view-list order.
void tell_every_view(t_jpatcher* p, symbol* selector, t_atom_long argc, atom* argv);
// Patcher announcement (what, patcher) to the views now.
void announce_now(t_jpatcher* p, const char* what);
// The kernel's notify call on one client: (no name, message, the patcher, data).
void notify_client(void* client, t_jpatcher* p, symbol* message, void* data);

}  // namespace kiv::patcher
