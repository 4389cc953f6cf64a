// What a host's device asks a hub by parameter index or long name, the values it sends, the
// tick that applies them and the automation records the hub writes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "kiv/jtypes.h"
#include "kiv/object.h"

namespace kiv::params {

struct t_param_hub;
struct t_param_object;

// The record a host's automation output receives for each applied value.
struct AutomationRecord {
    double time;
    int64_t index;
    float value;
    uint32_t unused;
    uint64_t reserved[2];
};
static_assert(sizeof(AutomationRecord) == 40);

constexpr int64_t kGestureIndex = 999999;

// What a parameter's automation listeners receive with "param_automate", "param_clipmodulate"
// and "param_parammodulate" for each value a host sends.
struct HostValueRecord {
    double time;
    t_atom_long index;
    double value;
    double duration;
    t_atom_long extra;
};

// Which of a parameter's three host values a value sets.
enum class HostValueKind { automation, clip_modulation, param_modulation };

// The automatable parameter at the index with the hub's lock held while the caller uses it:
// host threads ask while the main thread gathers, swaps and frees parameters.
struct LockedEntry {
    std::unique_lock<std::recursive_mutex> guard;
    t_param_object* p;
};
LockedEntry locked_entry(t_param_hub* x, t_atom_long index);

t_kiv_err param_hub_getparamcount(t_param_hub* x, t_atom_long* count);
t_kiv_err param_hub_getparamname(t_param_hub* x, t_atom_long index, const char** out);
t_kiv_err param_hub_getparamshortname(t_param_hub* x, t_atom_long index, const char** out);
// The class name of the owner's box; -1 without owner or box.
t_kiv_err param_hub_getparamboxclass(t_param_hub* x, t_atom_long index, symbol** out);
t_kiv_err param_hub_getparamvaluerange(t_param_hub* x, t_atom_long index, float* low, float* high);
t_kiv_err param_hub_getparammodrange(t_param_hub* x, t_atom_long index, float* low, float* high);
// The host-facing default: the initial value when the plug-in edition has one enabled, else
// the current value (enabled 1).
t_kiv_err param_hub_getparamdefault(t_param_hub* x, t_atom_long index, float* value, int32_t* enabled);
t_kiv_err param_hub_getparamcurrentvalue(t_param_hub* x, t_atom_long index, double* out);
// The display text of a host-facing value, into the host's buffer of kHostTextSize bytes.
constexpr size_t kHostTextSize = 256;
t_kiv_err param_hub_getparamvaluestring(t_param_hub* x, t_atom_long index, char* out, double value);
// Sets (flag non-zero) or clears the bits of the automation state; 0.
t_kiv_err param_hub_paramautomationstate(t_param_hub* x, t_atom_long index, t_atom_long bits, t_atom_long flag);
// Kind 1 MIDI, 2 key, 3 macro assignment text; 0.
t_kiv_err param_hub_assignment_changed(t_param_hub* x, t_atom_long index, t_atom_long kind, const char* text);
// By long name among the automatable parameters (gathered first when never gathered).
t_kiv_err param_hub_setparamvaluebyname(t_param_hub* x, symbol* name, double value);
t_kiv_err param_hub_getparamvaluebyname(t_param_hub* x, symbol* name, double* out);
t_kiv_err param_hub_getparamtype(t_param_hub* x, t_atom_long index, int32_t* out);
t_kiv_err param_hub_getparammodmode(t_param_hub* x, t_atom_long index, int32_t* out);
t_kiv_err param_hub_getparamvalue(t_param_hub* x, t_atom_long index, float* out);
// Enum only: the item texts (icon texts), kept by the hub until the next call.
t_kiv_err param_hub_getparamenumnames(t_param_hub* x, t_atom_long index, const char* const** out, int32_t* count);
t_kiv_err param_hub_getparamenumicons(t_param_hub* x, t_atom_long index, const char* const** out, int32_t* count);
// The edit text of a host-facing value, into the host's buffer of kHostTextSize bytes.
t_kiv_err param_hub_getparamvalueeditstring(t_param_hub* x, t_atom_long index, char* out, double value);
// The object value a display text names (the owner's "stringtovalue" when it has one), and the
// host-facing value of an edit text.
t_kiv_err param_hub_getstringparamvalue(t_param_hub* x, t_atom_long index, float* out, const char* text);
t_kiv_err param_hub_geteditstringparamvalue(t_param_hub* x, t_atom_long index, float* out, const char* text);
// 1 when the first view of the box's patcher shows the box, 0 without a view; -1 without box.
t_kiv_err param_hub_getparamisshowing(t_param_hub* x, t_atom_long index, int32_t* out);
// The owner's info-view title and its box's annotation; -1 without owner.
t_kiv_err param_hub_getparamannotation(t_param_hub* x, t_atom_long index, symbol** name, const char** text);
void param_hub_host_texts_addmethods(kivclass* c);

// Focus: the focused parameter, the host device told of it; the device's state bits.
void param_hub_wantsfocus(t_param_hub* x, t_param_object* p);
void param_hub_unselectdevice(t_param_hub* x);
t_kiv_err param_hub_selectparambyindex(t_param_hub* x, t_atom_long index);
void param_hub_boxclicked(t_param_hub* x, object* box);
t_atom_long param_hub_is_in_endrestorepreset(t_param_hub* x);
// Sets (flag non-zero) or clears the bits; each parameter tells its clients of a change; 0.
t_kiv_err param_hub_devicestate(t_param_hub* x, t_atom_long bits, t_atom_long flag);
t_atom_long param_hub_getdevicestate(t_param_hub* x);
void param_hub_focus_addmethods(kivclass* c);
// The box's presentation rectangle, moved by every enclosing box's presentation origin and
// offset.
t_kiv_err param_hub_getparamrect(t_param_hub* x, t_atom_long index, t_rect* rect);
// "min" minimum "raz" maximum "units" units; atoms allocated when *av is null.
t_kiv_err param_hub_getparaminfobyname(t_param_hub* x, symbol* name, t_atom_long* ac, atom** av);

// Values from the host: recorded during a restore, else ramped and applied on the next tick.
t_kiv_err param_hub_setautomationvalue(t_param_hub* x, t_atom_long index, double value, double time, double duration,
                                       t_atom_long extra);
t_kiv_err param_hub_set_automation_value_imp(t_param_hub* x, t_atom_long index, t_atom_long flag, double value,
                                             double time, double duration, t_atom_long extra);
// Modulation values: ignored during a restore, not clipped, ramped like automation values.
t_kiv_err param_hub_setclipmodulationvalue(t_param_hub* x, t_atom_long index, double value, double time,
                                           double duration, t_atom_long extra);
t_kiv_err param_hub_setparammodulationvalue(t_param_hub* x, t_atom_long index, double value, double time,
                                            double duration, t_atom_long extra);
t_kiv_err param_hub_tick(t_param_hub* x);
// The parameters waiting for the next tick (under the hub's lock).
size_t param_hub_pending_count(t_param_hub* x);
// Writes one record to the plug interface's automation output: 0, or -1 without one or when full.
t_kiv_err param_hub_write_param_automation(t_param_hub* x, int64_t index, float value);
// The parameter's value changed on its side: tells the host when it follows the parameter.
void param_hub_parameter_value_written(t_param_hub* x, t_param_object* p);
void param_hub_begingesture(t_param_hub* x);
void param_hub_endgesture(t_param_hub* x);

// Values and ticks from threads other than the main thread are applied on the main thread: the
// hub's element for them is made and freed with the hub.
void param_hub_host_init(t_param_hub* x);
// After a swap in a host device: the automation state of each automatable parameter is asked
// of its device on the main thread's next pass.
void param_hub_gather_automation_state_later(t_param_hub* x);
void param_hub_host_free(t_param_hub* x);
void param_hub_host_addmethods(kivclass* c);

}  // namespace kiv::params
