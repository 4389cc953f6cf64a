// The automation tick: ramps advance, the update limit collapses close ticks into one delayed
// hand-over, and automation and modulation combine into the value written into the owner.
#pragma once

#include "param/param_internal.h"
#include "tick/data_timers.h"

namespace kiv::params {

t_atom_long param_object_tick(t_param_object* x, char force, double now);
void param_object_defer_set(t_param_object* x, HandOver record);
void param_object_speedlim_cfn(void* param, HandOver record);
void param_object_defer_qfn(void* param, HandOver record);
void param_object_tick_finish_apply_modulation(t_param_object* x, double now);
void param_object_tick_finish_do_not_apply_modulation(t_param_object* x, double now);
// The finishing form for new parameters, by the "apply_modulation" attribute of the parameter
// system's global object (applied unless it is 0).
void (*param_object_tick_finish_for_new())(t_param_object*, double);
// The combined host-facing value of automation and modulation.
double param_object_modulated_value(const t_param_object* x);
// Tells the host device that a user gesture on the parameter begins.
void param_object_arvo_gesture_begin(t_param_object* x);

}  // namespace kiv::params
