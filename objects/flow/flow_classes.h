// Set-up of the routing and collection boxes of this folder.
#pragma once

namespace kiv::objects {

void gate_initclass();
void grab_initclass();
void bangbang_initclass();
void bag_initclass();
void pack_initclass();

}  // namespace kiv::objects
