/*
 * Connects the scheduler to the object layer by looking up the timebase and the "dsp" object at
 * each call, so a missing one simply makes that call do nothing.
 */
#include "sched/scheduler_seams.h"

#include "kiv/attr.h"
#include "kiv/itm.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "objects/object_live.h"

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

void dsp_seam_off()
{
    void* dsp = gensym("dsp")->binding;
    if (dsp && kiv::objects::live_object_usable(dsp))
        object_attr_setlong(dsp, gensym("attr_dspstate"), 0);
}

}  // namespace kiv::sched
