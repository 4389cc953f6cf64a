// Retired functions that do nothing, and the ones that forward to their current equivalents.
#include "kiv/jretired.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"

extern "C" {

// Keeps old functions callable without posting anything. Some do nothing and give a fixed answer
// where one is due; others pass their arguments straight to a current function, whose rules then
// apply.
short rescopy(t_fourcc, short) { return -1; }
void notify_free(object*) {}
void inspector_open(object*, void*, void*) {}
long clock_getextfmt(void) { return 0; }
long lockout_set(long) { return 0; }
void sched_suspend(void) {}
void sched_resume(void) {}
void post_getpos(short* row, short* column)
{
    // Either pointer may be null. A caller gets position 0, 0 and not whatever its variables held
    // before.
    if (row)
        *row = 0;
    if (column)
        *column = 0;
}
void plug_init(void*) {}
void plug_free(void*) {}
void errorcount_set(long) {}
long errorcount_get(void) { return 0; }
void finder_addclass(const char*, const char*) {}
void helpstring(const char*) {}

short growhandle(t_handle h, long size)
{
    // Every error code becomes -1, so none is cut down to fit a short.
    return sysmem_resizehandle(h, size) == 0 ? 0 : -1;
}
t_handle newhandle(long size) { return sysmem_newhandle(size); }
void disposhandle(t_handle h) { sysmem_freehandle(h); }
void clock_xdelay(t_clock* c, long delay) { clock_delay(c, delay); }
void clock_xset(t_clock* c, long time) { clock_set(c, time); }
void clock_xunset(t_clock* c) { clock_unset(c); }
long serialno(void) { return static_cast<long>(g_kiv_serialno); }

}  // extern "C"
