/* An external that counts how often its entry runs. Each entry stays inside for a while (until
 * another one comes, at most half a second), so that loads that overlap it would enter it again
 * meanwhile. */
#include <stdatomic.h>
#include <time.h>

#include "kiv/kernel.h"

static atomic_int s_entries;
static struct kivclass* s_class;

static void* entrycount_new(void)
{
    return object_alloc(s_class);
}

KIV_EXPORT int entrycount_entries(void)
{
    return atomic_load(&s_entries);
}

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    const int mine = atomic_fetch_add(&s_entries, 1) + 1;
    const double until = now_seconds() + 0.5;
    const struct timespec pause = {0, 1000000};
    while (atomic_load(&s_entries) == mine && now_seconds() < until)
        nanosleep(&pause, 0);
    s_class = class_new("entrycount", (method)entrycount_new, 0, (t_atom_long)sizeof(struct object), 0, 0);
    class_register(gensym("box"), s_class);
}
