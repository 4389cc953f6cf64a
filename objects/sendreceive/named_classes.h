// Set-up of the classes that sit on the send and receive hub.
#pragma once

namespace kiv::objects {

void through_initclass();
void send_initclass();
void receive_initclass();
void value_initclass();

}  // namespace kiv::objects
