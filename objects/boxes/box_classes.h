// Set-up of the box classes of this folder: each makes its class once and registers it in
// "box".
#pragma once

namespace kiv::objects {

void expr_initclass();
void ifthen_initclass();
void random_initclass();

}  // namespace kiv::objects
