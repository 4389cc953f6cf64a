#include "sched/scheduler_seams.h"

#include "kiv/itm.h"
#include "objects/app_interfaces.h"

namespace kiv::sched {

void ouchstring_seam(const char* text)
{
    kivcore_object_poststring(nullptr, 1, 0, text);
}

void timebase_seam_notify(symbol* message)
{
    if (t_itm* global = itm_getglobal())
        object_notify(global, message, nullptr);
}

void dsp_seam_off() {}

}  // namespace kiv::sched
