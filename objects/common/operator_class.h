// What the value operator classes (array.* and string.*) share at set-up: registering a class
// under its aliases, help texts from lists, and the help name of a variant.
#pragma once

#include <initializer_list>
#include <string>

#include "kiv/kernel.h"

namespace kiv::objects {

// Registers the class in "box" under its name and the aliases.
void op_register(kivclass* c, std::initializer_list<const char*> aliases);

// "assist": the help text of inlet or outlet a.
void assist_text(char* s, long m, long a, std::initializer_list<std::string> inlets,
                 std::initializer_list<std::string> outlets);

// "helpname": the name of the variant the box was made as.
void helpname(char* s, const char* name);

}  // namespace kiv::objects
