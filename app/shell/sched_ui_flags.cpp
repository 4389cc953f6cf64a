/*
 * Links the scheduler to the user interface. sched_ui_init publishes the outlet cell and installs
 * the hook through which sched_ui_shouldstop answers; the suspend and resume calls send through
 * whatever outlet the cell holds at that moment.
 */
#include "shell/sched_ui_flags.h"

#include "kiv/outlet.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "prefs/preference_defaults.h"
#include "shell/key_state.h"
#include "shell/kiv_application.h"

namespace kiv::app {
namespace {

char g_ignore_cmdperiod = 0;
// The outlet an outside object stores to hear of suspension (0) and resumption (1).
void* g_suspend_outlet = nullptr;

long should_stop_hook()
{
    return sched_ui_shouldstop();
}

void send_suspend_state(t_atom_long state)
{
    if (void* out = g_suspend_outlet)
        outlet_int(out, state);
}

}  // namespace

char sched_ui_ignorecmdperiod()
{
    return g_ignore_cmdperiod;
}

void sched_ui_setignorecmdperiod(char on)
{
    g_ignore_cmdperiod = on;
}

void sched_ui_init()
{
    // The cell's address is bound, not its value, so an outlet stored later is found at the next
    // send.
    gensym("##suspend##")->binding = &g_suspend_outlet;
    sched_set_schedshouldstopmethod(&should_stop_hook);
}

long sched_ui_shouldstop()
{
    // The keys are read last, only when nothing else rules out a stop.
    return !sched_appsuspended() && !g_ignore_cmdperiod && preference_current_long("disableschedstop") == 0 &&
           CmdPeriodDown() != 0;
}

void sched_notifysuspend()
{
    send_suspend_state(0);
}

void sched_notifyresume()
{
    send_suspend_state(1);
}

}  // namespace kiv::app
