// Set-up of the operator box classes.
#pragma once

namespace kiv::objects {

// Makes the integer class of every operator and the float forms, once.
void operators_initclass();

}  // namespace kiv::objects
