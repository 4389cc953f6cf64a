// What one transaction recorded: the do and undo lists, merging of repeated edits, copies.
#include <cstring>
#include <utility>

#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

// A null name becomes an empty text, so a null result means only that memory ran out. The block is
// released with sysmem_freeptr.
char* copy_name(const char* name)
{
    const char* text = name ? name : "";
    size_t n = std::strlen(text) + 1;
    auto* block = reinterpret_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (block)
        std::memcpy(block, text, n);
    return block;
}

// The table only refers to invocations; the do and undo lists own them.
t_hashtab* match_table()
{
    t_hashtab* t = hashtab_new(0);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_REFERENCE);
    return t;
}

// Chucking frees the table but not its entries, which are still in a list or already freed with
// it. The caller's pointer is nulled so that the next keyed add makes a new table.
void release_table(t_hashtab*& t)
{
    if (t)
        hashtab_chuck(t);
    t = nullptr;
}

struct Search {
    t_invocation_match match;
    t_invocation* added;
};

t_atom_long accepts(void* entry, void* arg)
{
    auto* s = static_cast<Search*>(arg);
    return s->match(static_cast<t_invocation*>(entry), s->added);
}

t_invocation* search_list(t_linklist* list, t_invocation_match match, t_invocation* added)
{
    Search s{match, added};
    void* found = nullptr;
    linklist_findfirst(list, &found, accepts, &s);
    return static_cast<t_invocation*>(found);
}

// Exchanging contents lets the found invocation keep its address and its place, so the list and
// the match table stay valid. The old contents go into the added invocation and are freed with it.
void swap_contents(t_invocation* a, t_invocation* b)
{
    std::swap(a->target, b->target);
    std::swap(a->selector, b->selector);
    std::swap(a->count, b->count);
    std::swap(a->arguments, b->arguments);
}

t_linklist* clone_list(t_linklist* list)
{
    t_linklist* out = owning_list();
    for (t_atom_long i = 0, n = linklist_getsize(list); out && i < n; ++i)
        if (t_invocation* c = invocation_clone(static_cast<t_invocation*>(linklist_getindex(list, i))))
            linklist_append(out, c);
    return out;
}

}  // namespace

t_linklist* owning_list()
{
    return linklist_new();
}

t_linklist* referring_list()
{
    t_linklist* l = linklist_new();
    if (l)
        linklist_flags(l, LINKLIST_FLAG_REFERENCE);
    return l;
}

}  // namespace kiv::editor::undo

extern "C" {

t_undoable_command* undoable_command_new(const char* name)
{
    using namespace kiv::editor::undo;
    auto* x = static_cast<t_undoable_command*>(object_alloc(command_class()));
    if (!x)
        return nullptr;
    x->name = copy_name(name);
    x->dolist = owning_list();
    x->undolist = owning_list();
    x->category = gensym("");
    // object_free runs undoable_command_free, which tests each field and so copes with a
    // half-built command.
    if (!x->name || !x->dolist || !x->undolist) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void undoable_command_free(t_undoable_command* x)
{
    if (!x)
        return;
    if (x->dolist)
        object_free(x->dolist);
    if (x->undolist)
        object_free(x->undolist);
    x->dolist = x->undolist = nullptr;
    if (x->name)
        sysmem_freeptr(x->name);
    x->name = nullptr;
    undoable_command_releasematchtables(x);
}

// Ends merging by key with what was recorded so far: the next keyed add starts from an empty
// table, misses, and is stored as a new invocation even if an equal one is in the list.
void undoable_command_releasematchtables(t_undoable_command* x)
{
    if (!x)
        return;
    kiv::editor::undo::release_table(x->domatch);
    kiv::editor::undo::release_table(x->undomatch);
}

void undoable_command_setname(t_undoable_command* x, const char* name)
{
    if (!x)
        return;
    // The copy is made before the old name is freed, so the old name survives when memory runs
    // out.
    if (char* copy = kiv::editor::undo::copy_name(name)) {
        if (x->name)
            sysmem_freeptr(x->name);
        x->name = copy;
    }
}

// Takes over inv on every path: it ends up in the list or is freed, so the caller must not use it
// afterwards. A merge returns 0, just like an insertion.
t_kiv_err undoable_command_add_invocation(t_undoable_command* x, t_linklist* list, t_atom_long flags,
                                          t_invocation* inv, t_invocation_match match, t_invocation_key key)
{
    using namespace kiv::editor::undo;
    if (!inv)
        return -1;
    if (!x || !list || (list != x->dolist && list != x->undolist)) {
        object_free(inv);
        return -1;
    }
    bool dolist = list == x->dolist;
    t_hashtab* table = nullptr;
    if (key) {
        t_hashtab*& slot = dolist ? x->domatch : x->undomatch;
        if (!slot)
            slot = match_table();
        table = slot;
    }
    // Without a newest-wins flag the first recording stays. For a value going 10, 20, 30,
    // UNDO_MERGE_NEWEST_IN_DOLIST leaves "set 30" in the do list and "set 10" in the undo list, so
    // the merged edit spans both steps.
    bool newest_wins = (flags & UNDO_MERGE_NEWEST) || ((flags & UNDO_MERGE_NEWEST_IN_DOLIST) && dolist);

    symbol* k = key ? key(inv) : nullptr;
    t_invocation* found = nullptr;
    if (k && table) {
        void* stored = nullptr;
        // A key that is not in the table means no merge, without a search of the list. If the
        // stored entry does not match, the list is searched, since the table holds one invocation
        // per key and others with that key may exist.
        if (match && hashtab_lookup(table, k, &stored) == 0 && stored) {
            auto* entry = static_cast<t_invocation*>(stored);
            found = match(entry, inv) ? entry : search_list(list, match, inv);
        }
    } else if (match) {
        found = search_list(list, match, inv);
    }

    if (found) {
        if (newest_wins)
            swap_contents(found, inv);
        object_free(inv);
        return 0;
    }
    // Lists are invoked front to back, so undo calls go in at the front: edits A then B give do A,
    // B and undo B, A.
    if (dolist)
        linklist_append(list, inv);
    else
        linklist_insertindex(list, inv, 0);
    if (k && table)
        hashtab_store(table, k, inv);
    return 0;
}

t_undoable_command* undoable_command_clone(t_undoable_command* x)
{
    using namespace kiv::editor::undo;
    if (!x)
        return nullptr;
    t_undoable_command* c = undoable_command_new(x->name);
    if (!c)
        return nullptr;
    // The new command's empty lists are freed and both pointers replaced before the null check, so
    // the failure path never frees a list twice. Match tables are not copied.
    object_free(c->dolist);
    object_free(c->undolist);
    c->dolist = clone_list(x->dolist);
    c->undolist = clone_list(x->undolist);
    c->serialnumber = x->serialnumber;
    c->category = x->category;
    if (!c->dolist || !c->undolist) {
        object_free(c);
        return nullptr;
    }
    return c;
}

// The lower bound is excluded and the upper included: from 2 to 4 takes serials 3 and 4.
void undoable_command_append_matching(t_undoable_command* x, t_linklist* out, t_atom_long lo, t_atom_long hi)
{
    if (x && out && x->serialnumber > lo && x->serialnumber <= hi)
        linklist_append(out, x);
}

}
