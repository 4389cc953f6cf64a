// A count of work under way off the main thread whose result has yet to reach it: requests
// running or answered but not yet delivered, connections up, callbacks queued.
#pragma once

#include <memory>

namespace kiv::ipc {

void work_begin();
void work_end();

// One unit of work, ended when the last copy goes (a copyable toolkit callback can hold it).
std::shared_ptr<void> hold_work();

}  // namespace kiv::ipc
