// What the atom layer reads of kernel objects: the header's magic, the class name and the
// text of string objects. Bodies follow the object header layout until the object layer
// takes them over.
#pragma once

#include <string>

#include "kiv/types.h"

// Magic word of a live object's header.
inline constexpr t_atom_ulong kiv_object_magic = 0x68CEBD9B;

// True when o is not null and its header carries the magic word.
bool kiv_object_isvalid(const void* o);

// The name of o's class; the empty symbol for null, or an object without class link or name.
// Does not check the magic.
symbol* kiv_object_classname(const void* o);

// The text of a string object (empty when it has none), read under its lock when it has one.
// o must be a valid object of class "string".
std::string kiv_string_text(const void* o);

// A new string object holding text; null when none can be made.
void* kiv_string_new(const char* text);

// Frees an object (its class's free method, then its memory).
void kiv_object_free(void* o);
