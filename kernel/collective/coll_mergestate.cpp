// Merge state: preparing each entry against a disk file of its name, the counts of actions
// and conflicts, and renaming and flagging entries.
#include <cstdio>
#include <cstring>
#include <string>

#include "collective/coll_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

using namespace kiv::collective;

namespace {

// Whether the project of the current event wants its own copy of the file kept.
bool project_wants_global(symbol* filename)
{
    // A null answer counts as no, so with no project, or one lacking the method, the collective's
    // version is preferred.
    return filename && send_message(kivcore_event_getproject(), "filewantsglobal", filename) != nullptr;
}

// Prepares one entry; adds to the answer bits.
void initmerge_entry(t_xpcentry* e, long flags, long& answer)
{
    // These entries return before the disk lookup, so their disk fields keep whatever an earlier
    // pass stored.
    if ((e->flags & XPCOLL_FLAG_NOMERGE) || ((e->flags & XPCOLL_FLAG_MAIN) && !(flags & XPCOLL_MERGE_MAIN))) {
        e->mergeaction = XPCOLL_MERGE_NOTHING;
        return;
    }
    const bool low = (e->flags & XPCOLL_FLAG_LOWPRIORITY) != 0;
    // Set before the folder test, so a low-priority folder is reported too, though it can never
    // add the missing bit.
    if (low)
        answer |= XPCOLL_INITMERGE_LOWPRIORITY;
    if (e->type == kFolder || e->type == kPackage) {
        e->mergeaction = XPCOLL_MERGE_USECOLLECTIVE;
        return;
    }
    // An entry without a file name leaves this empty; plain_file_name then refuses it and the
    // entry is handled as missing from disk.
    char name[MAX_FILENAME_CHARS] = "";
    if (e->filename)
        std::snprintf(name, sizeof(name), "%s", e->filename->name);
    short found = 0;
    t_fourcc foundtype = 0;
    t_ptr_uint moddate = 0;
    t_ptr_uint size = 0;
    // Only folders on disk count: the collectives themselves are not asked. A name that is
    // no plain file name (a path) is never looked up.
    if (!plain_file_name(name) ||
        locatefile_extended_flags(name, &found, &foundtype, &e->type, e->type ? 1 : 0, LOCATEFILE_NOCOLLECTIVES) !=
            0 ||
        path_getfiledatesandsize(name, found, nullptr, &moddate, nullptr, &size) != 0) {
        // A zero date is the mark for no disk file: xpcentry_isconflict then answers 0, and a file
        // found by a later pass is normally seen as changed. disksize may stay old because the
        // date is tested first.
        e->diskpath = 0;
        e->diskmoddate = 0;
        if (low)
            answer |= XPCOLL_INITMERGE_LOWMISSING;
        e->mergeaction = XPCOLL_MERGE_USECOLLECTIVE;
        return;
    }
    e->diskpath = found;
    // The action is chosen anew only when the disk file differs from the one last recorded. An
    // action set through xpcentry_setmergeaction thus survives a repeated xpcoll_initmerge, unless
    // the tests below override it.
    if (int64_t(moddate) != e->diskmoddate || int64_t(size) != e->disksize) {
        e->diskmoddate = int64_t(moddate);
        e->disksize = int64_t(size);
        const long choice = project_wants_global(e->filename) ? XPCOLL_MERGE_USEDISK : XPCOLL_MERGE_USECOLLECTIVE;
        // A low-priority entry gives way to the disk file that was found.
        e->mergeaction = low ? long(XPCOLL_MERGE_NOTHING) : choice;
    }
    // Runs even when the file is unchanged. With entry date 500 and size 20, a disk file of 500
    // and 20 needs nothing; one of 500 and 21 keeps its action and counts as a conflict.
    if (!e->diskmoddate)
        e->mergeaction = XPCOLL_MERGE_USECOLLECTIVE;
    else if (e->diskmoddate == e->moddate && (e->type == kExternal || e->disksize == int64_t(e->size)))
        e->mergeaction = XPCOLL_MERGE_NOTHING;
}

void recount(t_xpcoll* x)
{
    if (!x->conflicts_stale)
        return;
    x->conflicts = 0;
    x->unresolved = 0;
    for (t_xpcentry* e : *x->entries) {
        if (!xpcentry_isconflict(e))
            continue;
        // Conflicts are judged by date and size alone, so one with a chosen action still counts
        // here; only action 0 makes it unresolved as well.
        ++x->conflicts;
        if (e->mergeaction == 0)
            ++x->unresolved;
    }
    x->conflicts_stale = 0;
}

}  // namespace

namespace kiv::collective {

void* send_message(object* x, const char* msg, void* arg)
{
    symbol* s = gensym(msg);
    // A null result may mean no object, no such method or a null answer from the method.
    return x && object_getmethod(x, s) ? object_method(x, s, arg) : nullptr;
}

}  // namespace kiv::collective

extern "C" {

long xpcoll_initmerge(t_xpcoll* x, long flags)
{
    if (!live(x))
        return 0;
    long answer = 0;
    for (t_xpcentry* e : *x->entries)
        initmerge_entry(e, flags, answer);
    // initmerge_entry writes actions and disk fields directly, so the cached counts must be redone
    // at the next query.
    x->conflicts_stale = 1;
    return answer;
}

long xpcoll_numconflicts(t_xpcoll* x)
{
    if (!live(x))
        return 0;
    recount(x);
    return x->conflicts;
}

long xpcoll_numunresolvedconflicts(t_xpcoll* x)
{
    if (!live(x))
        return 0;
    recount(x);
    return x->unresolved;
}

long xpcoll_nummergeaction(t_xpcoll* x, long action)
{
    long n = 0;
    if (live(x))
        for (t_xpcentry* e : *x->entries)
            n += e->mergeaction == action;
    return n;
}

long xpcoll_nummergeactionusedisk(t_xpcoll* x)
{
    return xpcoll_nummergeaction(x, XPCOLL_MERGE_USEDISK);
}

long xpcoll_nummergeactionusecollective(t_xpcoll* x)
{
    return xpcoll_nummergeaction(x, XPCOLL_MERGE_USECOLLECTIVE);
}

long xpcoll_haslowpriority(t_xpcoll* x)
{
    if (live(x))
        for (t_xpcentry* e : *x->entries)
            if (e->flags & XPCOLL_FLAG_LOWPRIORITY)
                return 1;
    return 0;
}

void xpcoll_renameentry(t_xpcoll* x, const char* name, const char* newname)
{
    if (!live(x) || !newname || !*newname)
        return;
    // find_entry gives the main entry when there is no name, hence the name test: an empty name
    // must not rename the main entry.
    if (t_xpcentry* e = find_entry(x, name, 0); e && name && *name)
        xpcentry_setname(e, newname);
}

int64_t xpcoll_getentryflags(t_xpcoll* x, const char* name)
{
    // 0 means either no flags or no matching entry.
    t_xpcentry* e = live(x) && name && *name ? find_entry(x, name, 0) : nullptr;
    return e ? e->flags : 0;
}

void xpcoll_setentryflags(t_xpcoll* x, const char* name, int64_t flags)
{
    if (t_xpcentry* e = live(x) && name && *name ? find_entry(x, name, 0) : nullptr)
        e->flags = flags;
}

long xpcentry_mergeaction(t_xpcentry* e)
{
    return e ? long(e->mergeaction) : 0;
}

void xpcentry_setmergeaction(t_xpcentry* e, long action)
{
    if (!e)
        return;
    e->mergeaction = action;
    if (e->coll)
        e->coll->conflicts_stale = 1;
}

long xpcentry_isconflict(t_xpcentry* e)
{
    if (!e || !e->diskmoddate)
        return 0;
    // For an external only the dates are compared, the same rule initmerge_entry uses to find it
    // unchanged.
    return e->diskmoddate != e->moddate || (e->type != kExternal && e->disksize != int64_t(e->size));
}

}  // extern "C"
