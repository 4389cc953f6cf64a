// The value domains of a parameter and the maps between them, clipping and stepping, ramps,
// and the display and edit texts of values with their parsing.
#pragma once

#include <string>

#include "param/param_internal.h"

namespace kiv::params {

// Rounds to the nearest integer, halves away from zero.
double round_half_away(double v);

// The bounds of the parameter's values: 0 and item count - 1 for Enum, else its range.
double param_object_parameter_do_mmin_get(const t_param_object* x);
double param_object_parameter_do_mmax_get(const t_param_object* x);
// Float and Int: clipped and snapped to the steps grid; Enum: clipped to the items; Blob and
// File: unchanged.
double param_object_clip_and_step(const t_param_object* x, double v);
// Object value to host-facing value and back (through the exponent curve); a position in 0..1
// to an object value and back.
double param_object_real2linear(const t_param_object* x, double object_value);
double param_object_linear2real(const t_param_object* x, double host_value);
double param_object_distance2real(const t_param_object* x, double position);
double param_object_real2distance(const t_param_object* x, double value);

// Whether a host-facing value changes what the owner holds (Int values compare rounded).
bool param_object_parameter_needs_update(const t_param_object* x, double v);
// Writes the host-facing value, clipped and stepped, into the owner through its "valueof"
// attribute; 0.
t_kiv_err param_object_parameter_arvoval_setter(t_param_object* x, double v);
// The same for a registered parameter with an owner.
void param_object_parameter_setarvoval(t_param_object* x, double v);

// A linear move from one value to another over a duration in milliseconds, and one step of it.
void param_utils_set_rampstate(t_param_rampstate* ramp, double from, double to, double now, double duration);
void param_utils_update_value_from_rampstate(double* value, t_param_rampstate* ramp, double now);

// The display text and the edit text of a host-facing value.
std::string param_object_parameter_string(t_param_object* x, double host_value);
std::string param_object_parameter_editstring(t_param_object* x, double host_value);
// The value a display text names (object domain; -1 for an Enum text that names no item).
double param_object_parameter_stringtovalue(t_param_object* x, const char* text);
// The host-facing value of an edit text.
double param_object_parameter_value_get_editstring(t_param_object* x, const char* text);

// Note names: 60 is "C3"; the number of a note name or number text, -1 without one.
std::string param_utils_parameter_num2note(t_atom_long note);
std::string param_utils_parameter_cnote2str(t_atom_long note, bool shift);
t_atom_long param_utils_parameter_note2num(const char* text);
// The number and unit word (at most three characters, upper case) of a typed value; false when
// the text holds neither.
bool param_utils_get_value_and_unit(const char* text, double* value, std::string* unit);

}  // namespace kiv::params
