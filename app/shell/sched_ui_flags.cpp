#include "shell/sched_ui_flags.h"

namespace kiv::app {
namespace {

char g_ignore_cmdperiod = 0;

}  // namespace

char sched_ui_ignorecmdperiod()
{
    return g_ignore_cmdperiod;
}

void sched_ui_setignorecmdperiod(char on)
{
    g_ignore_cmdperiod = on;
}

}  // namespace kiv::app
