// Set-up of the number boxes: int, float, swap, abs, accum and change.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

void numbers_initclass();
void int_initclass();
void float_initclass();
void swap_initclass();
void abs_initclass();
void accum_initclass();
void change_initclass();

// The constructors of float ("f", "float") and swap ("swap", "fswap"), whose classes are made
// on their first instance.
void* real_new(double f);
void* swap_create(symbol* s, long argc, atom* argv);

// Hover texts of int and float.
void number_assist(object* x, void* b, long m, long a, char* s);

// The object bound to the name of a "send name [value]" message, or null: no live object
// bound, or the arguments are wrong (then reported with x as the source).
void* send_target(object* x, long argc, const atom* argv);

}  // namespace kiv::objects
