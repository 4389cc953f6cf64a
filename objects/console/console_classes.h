// Set-up of the console box classes: print (with its inlet sources "printobj") and error.
#pragma once

namespace kiv::console {

void print_initclass();
void error_initclass();

}  // namespace kiv::console
