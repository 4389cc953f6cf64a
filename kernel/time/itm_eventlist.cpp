// Named event lists of permanent clocks, and the posted dump of a timebase's lists.
#include "kiv/hashtab.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

// Posts a timebase's clock lists and manages its named event lists: choosing the current one,
// deleting one and listing the names. Lookups go through eventlist_named without creating, so an
// unknown name yields null. Clocks belong to their owners and outlive the list that held them.
t_atom_long post_clock(void* item, void*)
{
    auto c = static_cast<t_itmclock*>(item);
    if (!c->owner)
        post("<no owner> %.2f", c->time);
    else if (!object_isnogood(c->owner))
        post("%s %.2f", object_classname(c->owner)->name, c->time);
    else
        post("BAD OWNER -- this is not good");
    return 0;
}

}  // namespace

void dump_lists(t_itm* x)
{
    const char* name = x->name ? x->name->name : "";
    post("%s regular list:", name);
    linklist_funall(x->regular, &post_clock, nullptr);
    post("%s permanent list:", name);
    linklist_funall(x->permanent, &post_clock, nullptr);
    post("%s current eventlist:", name);
    // Null after a switch to a name that has no list.
    if (x->current_eventlist)
        linklist_funall(x->current_eventlist, &post_clock, nullptr);
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT void itm_switcheventlist(t_itm* x, symbol* name)
{
    if (!x)
        return;
    // An empty name selects the permanent list; an unknown one leaves no current list.
    x->current_eventlist = name && name->name[0] ? eventlist_named(x, name, false) : x->permanent;
}

KIV_EXPORT void itm_deleteeventlist(t_itm* x, symbol* name)
{
    t_linklist* list = x ? eventlist_named(x, name, false) : nullptr;
    if (!list)
        return;
    // The table entry and the current pointer must let go of the list before it is freed, and its
    // clocks must be marked while it can still be walked.
    hashtab_chuckkey(x->eventlists, name);
    if (x->current_eventlist == list)
        x->current_eventlist = x->permanent;
    // The clocks belong to their owners; they are no longer installed anywhere.
    linklist_funall(list, &forget_clock, nullptr);
    freeobject(list);
}

KIV_EXPORT void itm_geteventlistnames(t_itm* x, long* count, symbol*** names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    t_atom_long n = 0;
    if (x && x->eventlists && hashtab_getkeys(x->eventlists, &n, names) == 0)
        *count = static_cast<long>(n);
}

KIV_EXPORT void itm_eventlistseek(t_itm*) {}

}  // extern "C"
