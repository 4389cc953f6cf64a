// Writing a host-facing value into the parameter's owner.
#include <algorithm>
#include <cmath>

#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

constexpr t_atom_long kCodeMask = 0xFFFF;
constexpr t_atom_long kNotifyBit = t_atom_long(1) << 28;
constexpr t_atom_long kApplyingCode = 2307;

// The code word of the innermost parameter context of this parameter, or -1.
t_atom_long innermost_code(const t_param_object* x)
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == kParameterContextKind && ec->data == x)
            return ec->variant;
    return -1;
}

bool code_in(t_atom_long word, std::initializer_list<t_atom_long> codes)
{
    if (word < 0)
        return false;
    return std::find(codes.begin(), codes.end(), word & kCodeMask) != codes.end();
}

}  // namespace

// Only integers can skip a write. Without a steps grid, a stored 5 and a new 5.3 both round to 5
// and need none, while 5.6 rounds to 6 and does. Inside the listed contexts even an equal integer
// is written.
bool param_object_parameter_needs_update(const t_param_object* x, double v)
{
    if (x->parameter_type != kParamInt || code_in(innermost_code(x), {2304, 2306, 2307, 2308}))
        return true;
    return round_half_away(param_object_clip_and_step(x, v)) != round_half_away(x->parameter_arvoval);
}

t_kiv_err param_object_parameter_arvoval_setter(t_param_object* x, double v)
{
    if (!x->owner || x->parameter_type == kParamBlob || x->parameter_type == kParamFile)
        return 0;
    const t_atom_long word = innermost_code(x);
    // Writing the owner's value below opens a 2307 context, so a call that comes back here for the
    // same parameter during that write stops at this test.
    if (code_in(word, {2307, 2308}) || !param_object_parameter_needs_update(x, v))
        return 0;
    double host = param_object_clip_and_step(x, v);
    if (x->parameter_type != kParamFloat)
        host = round_half_away(host);
    // The lock spans both the store and the write into the owner, so that two callers of this
    // setter cannot mix their values.
    critical_enter(x->tick_lock);
    x->parameter_arvoval = host;
    // Outside any context of this parameter the notify bit is set; inside one it is passed on as
    // found. A word of 2304 without the bit thus gives plain 2307.
    const t_atom_long notify = word < 0 ? kNotifyBit : (word & kNotifyBit);
    in_parameter_context(kApplyingCode | notify, x, [x] {
        // The stored value is host-facing, so it goes through the exponent curve before the owner
        // gets it.
        object_attr_setfloat(x->owner, param_syms().valueof, param_object_linear2real(x, x->parameter_arvoval));
    });
    critical_exit(x->tick_lock);
    return 0;
}

void param_object_parameter_setarvoval(t_param_object* x, double v)
{
    // The hub hears of the new value once parameters are gathered into hubs.
    if (x->owner && x->initialized)
        param_object_parameter_arvoval_setter(x, v);
}

}  // namespace kiv::params
