// What the host colour table's files share: the current colours, the table's rows, and what
// the program installs from the theme.
#pragma once

#include <unordered_map>

#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/param_colors.h"
#include "kiv/symbol.h"

namespace kiv::params {

// The colours the host sent last, by row name; lookups answer them only while bound to
// "arvo_current_colors".
std::unordered_map<symbol*, t_jrgba>& current_colors();
bool current_colors_bound();
// The row's name for a row name, with or without the "arvo_" prefix; null for other names.
const char* host_row_name(const char* name);

// The theme services the program installed (every entry may be null).
const t_param_theme_services& theme_services();
// The row name a theme colour name or label stands for, once the alias table is built; null
// when it stands for none.
symbol* host_alias_of(symbol* name);
// Builds the alias table from the theme's colour names, once per installed services.
void host_aliases_build();
// Writes the host colours into the registered defaults, in one defaults transaction.
void host_defaults_apply();

}  // namespace kiv::params
