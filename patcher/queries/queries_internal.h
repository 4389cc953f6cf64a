// Shared by the query sources.
#pragma once

#include <cstddef>
#include <string>

#include "kiv/jqueries.h"

// The font table of older files: the name of a font number and a scaled size.
extern "C" symbol* fontinfo_getname(short number);
extern "C" double fontinfo_getsize(short size);

namespace kiv::patcher {

// Copies the text, cut to fit size bytes with the terminator.
void copy_cut(const std::string& text, char* out, size_t size);

}  // namespace kiv::patcher
