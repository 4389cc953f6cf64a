// Set-up of the follow box class: made once and registered in "box".
#pragma once

namespace kiv::seq {

void follow_initclass();

}  // namespace kiv::seq
