// The time the patcher animator reads (the system timer unless a test replaces it).
#pragma once

namespace kiv::editor {

using t_animator_now = double (*)();
// Installs the time source (null: the system timer); the previous one is returned.
t_animator_now animator_set_clock(t_animator_now now);

}  // namespace kiv::editor
