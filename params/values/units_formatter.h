// The "sprintf" box class that formats the custom units of parameters, and the decoration of a
// display text with those units.
#pragma once

#include <string>

#include "kiv/kernel.h"

namespace kiv::params {

// Registers "sprintf" in the "box" namespace unless a class of that name is there already.
void units_formatter_initclass();

// The placeholders of the formatter's format as typed atoms (long for %d %i %ld, float for
// %f %g %e, symbol for %s) in a new block (sysmem_freeptr): their count, 0 for a format without
// placeholders or one the formatter refuses.
long units_formatter_getargs(object* formatter, atom** av);
// Writes the format with the atoms in place of its placeholders into text (size bytes, ended):
// 0, or -1 for a refused format or too few atoms.
t_kiv_err units_formatter_eval(object* formatter, char* text, long size, long ac, atom* av);

// The display text decorated with the units: formatted when the units hold placeholders (the
// text for %s, m for the numbers), else the text, a blank and the units.
std::string param_units_decorate(symbol* units, const std::string& text, double m);

}  // namespace kiv::params
