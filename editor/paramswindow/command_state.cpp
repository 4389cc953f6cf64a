// The function the parameter windows show a command's check mark with.
#include "kiv/jparams_window.h"

namespace {

t_jparams_window_setstate_fn s_setstate = nullptr;

}  // namespace

extern "C" {

void jparams_window_set_command_state_fn(t_jparams_window_setstate_fn fn)
{
    s_setstate = fn;
}

t_kiv_err jparams_window_command_setstate(symbol* command, long state)
{
    return s_setstate ? s_setstate(command, state) : -1;
}

}  // extern "C"
