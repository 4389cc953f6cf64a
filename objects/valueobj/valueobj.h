// The array, dictionary and string value classes: their set-up and named lookup.
#pragma once

#include "kiv/kernel.h"

extern "C" {

void arrayobj_initclass(void);
void dictobj_initclass(void);
void stringobj_initclass(void);

// The value registered under the name, with a reference taken (object_release after use),
// or null. The dictionary form is the kernel's (kiv/dictformat.h).
void* arrayobj_findregistered_retain(symbol* name);
void* stringobj_findregistered_retain(symbol* name);

}
