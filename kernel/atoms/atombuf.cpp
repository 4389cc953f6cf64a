// atombufs: the block, conversion of entered atoms, reading, arguments and tables.
#include <cstring>
#include <string>
#include <vector>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "atoms/atom_internal.h"
#include "atoms/atombuf_internal.h"
#include "atoms/entered_atoms.h"

namespace kiv::atombufs {

namespace {

// A new block of count atoms, the first `kept` copied from src; null (reported by the
// allocator) when it cannot be had.
atombuf* make(long count, const atom* src, long kept)
{
    // A negative count makes an empty block. The memory is cleared, so slots without a source atom
    // are all zero; kept must not exceed count.
    if (count < 0)
        count = 0;
    auto x = reinterpret_cast<atombuf*>(sysmem_newptrclear(block_size(count)));
    if (!x)
        return nullptr;
    x->count = count;
    if (src && kept > 0)
        std::memcpy(x->atoms, src, sizeof(atom) * static_cast<std::size_t>(kept));
    return x;
}

// Replaces *x by a block of before + (*x) + after atoms, the new atoms converted.
void rebuild(atombuf** x, long ac_before, const atom* before, bool keep_old, long ac_after, const atom* after)
{
    // The new block is finished before the old one is freed, so the given atoms may lie in the old
    // block, and a failed allocation leaves *x as it was.
    if (!x)
        return;
    if (ac_before < 0 || !before)
        ac_before = 0;
    if (ac_after < 0 || !after)
        ac_after = 0;
    // Replacing, or starting from a null *x, counts as no old atoms. With 2 atoms before and 3 old
    // ones the block has 5: the new in slots 0 and 1, the old in 2 to 4.
    const long old = keep_old && *x ? (*x)->count : 0;
    atombuf* fresh = make(ac_before + old + ac_after, nullptr, 0);
    if (!fresh)
        return;
    if (ac_before) {
        std::memcpy(fresh->atoms, before, sizeof(atom) * static_cast<std::size_t>(ac_before));
        convert_entered(ac_before, fresh->atoms);
    }
    // The old atoms are copied as they stand; only the added ones go through convert_entered.
    if (old)
        std::memcpy(fresh->atoms + ac_before, (*x)->atoms, sizeof(atom) * static_cast<std::size_t>(old));
    if (ac_after) {
        atom* tail = fresh->atoms + ac_before + old;
        std::memcpy(tail, after, sizeof(atom) * static_cast<std::size_t>(ac_after));
        convert_entered(ac_after, tail);
    }
    atombuf_free(*x);
    *x = fresh;
}

}  // namespace

}  // namespace kiv::atombufs

using namespace kiv::atombufs;

extern "C" {

// With a null av the block still has ac atoms, all zero. The atoms are copied without conversion,
// unlike in atombuf_replace.
KIV_EXPORT atombuf* atombuf_new(long ac, const atom* av)
{
    return make(ac, av, ac);
}

KIV_EXPORT void atombuf_free(atombuf* x)
{
    if (x)
        sysmem_freeptr(x);
}

KIV_EXPORT long atombuf_count(atombuf* x)
{
    return x ? x->count : 0;
}

KIV_EXPORT atombuf* atombuf_frombinbuf(binbuf* b, long index, long word, long first)
{
    if (!b)
        return nullptr;
    // first is taken as the number of atoms before the cursor: with 10 in the binbuf and first 4,
    // there is room for 6. The cursor is a copy, so the caller's index and word do not move.
    long count = b->count - first;
    atombuf* x = make(count, nullptr, 0);
    if (!x)
        return nullptr;
    // A cursor that does not match first yields what is there, never more than was made.
    long n = 0;
    atom a;
    while (n < x->count && binbuf_getatom(b, &index, &word, &a) == 0)
        x->atoms[n++] = a;
    // The count drops to what was really read, so the unused slots at the end are not taken for
    // atoms.
    x->count = n;
    return x;
}

KIV_EXPORT void atombuf_replace(atombuf** x, symbol*, long ac, const atom* av)
{
    rebuild(x, ac, av, false, 0, nullptr);
}

KIV_EXPORT void atombuf_prepend(atombuf** x, symbol*, long ac, const atom* av)
{
    rebuild(x, ac, av, true, 0, nullptr);
}

KIV_EXPORT void atombuf_append(atombuf** x, symbol*, long ac, const atom* av)
{
    rebuild(x, 0, nullptr, true, ac, av);
}

// Converts a range in place. first 0 with n 0 means the whole buffer; any other n below 1, or a
// first outside it, does nothing.
KIV_EXPORT void atombuf_set(atombuf* x, long first, long n)
{
    if (!x)
        return;
    if (first == 0 && n == 0)
        n = x->count;
    if (first < 0 || first >= x->count || n <= 0)
        return;
    // With 5 atoms, first 3 and n 10, n becomes 2. Comparing with the remainder avoids computing
    // first + n, which could overflow.
    if (n > x->count - first)
        n = x->count - first;
    convert_entered(n, x->atoms + first);
}

KIV_EXPORT void atombuf_subst(atombuf* x, const atom* a, long index)
{
    if (x && a && index >= 0 && index < x->count)
        x->atoms[index] = *a;
}

// Start with *index at 0 and call until the result is 1. At the end neither *index nor *a is
// changed.
KIV_EXPORT short atombuf_next(atombuf* x, long* index, atom* a)
{
    if (!x || !index || !a || *index < 0 || *index >= x->count)
        return 1;
    *a = x->atoms[(*index)++];
    return 0;
}

KIV_EXPORT short atombuf_firstatom(atombuf* x, atom* a)
{
    if (!x || !a || x->count <= 0)
        return 1;
    *a = x->atoms[0];
    return 0;
}

// The result is made of bits: 1 when the first atom is the symbol "patcher" or "p", 2 when a
// semicolon or comma has an atom after it.
KIV_EXPORT short atombuf_misc(atombuf* x)
{
    if (!x || x->count <= 0)
        return 0;
    short result = 0;
    const atom& first = x->atoms[0];
    if (first.a_type == atomtype_symbol && (first.a_w.w_sym == gensym("patcher") || first.a_w.w_sym == gensym("p")))
        result |= 1;
    // The last atom is left out, so "a , b" sets the bit and "a ;" does not.
    for (long i = 0; i + 1 < x->count; ++i) {
        short t = x->atoms[i].a_type;
        if (t == atomtype_semicolon || t == atomtype_comma) {
            result |= 2;
            break;
        }
    }
    return result;
}

KIV_EXPORT short atombuf_replaceargs(atombuf* x, long ac, const atom* av, char c, char d)
{
    if (!x)
        return 0;
    // Without arguments the atoms still go through atom_replacearg, with a count of 0.
    if (!av)
        ac = 0;
    short replaced = 0;
    for (long i = 0; i < x->count; ++i) {
        if (atom_replacearg(&x->atoms[i], ac, av, c, d, 0))
            replaced = 1;
    }
    return replaced;
}

KIV_EXPORT short atombuf_replacepoundargs(atombuf* x, long ac, const atom* av)
{
    return atombuf_replaceargs(x, ac, av, '#', 0);
}

// Reads a line of the form "s 10 20" into a new handle of longs that the caller owns. 1 means the
// atoms do not start with s, -1 that there was no memory; in both cases *h and *count stay
// untouched.
KIV_EXPORT short atombuf_gethandle(long n, const atom* atoms, long*** h, long* count, symbol* s)
{
    if (!atoms || !h || !count || n <= 0 || atoms[0].a_type != atomtype_symbol || atoms[0].a_w.w_sym != s)
        return 1;
    long longs = 0;
    // Only the unbroken run of longs behind the name is taken: "s 10 20 foo 30" gives 2 values and
    // a warning about the rest.
    while (1 + longs < n && atoms[1 + longs].a_type == atomtype_long)
        ++longs;
    if (1 + longs < n)
        warn("extra baggage after %s", s && s->name ? s->name : "");
    t_handle handle = sysmem_newhandle(static_cast<t_atom_long>(sizeof(long)) * longs);
    if (!handle)
        return -1;
    auto values = reinterpret_cast<long*>(*handle);
    for (long i = 0; i < longs; ++i)
        values[i] = static_cast<long>(atoms[1 + i].a_w.w_long);
    *h = reinterpret_cast<long**>(handle);
    *count = longs;
    return 0;
}

}  // extern "C"
