// binbuf storage: the class, appends, deletes and cursor reads.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "binbuf/binbuf_internal.h"

namespace kiv::binbufs {

namespace {

constexpr long empty_size = 8;

std::atomic<int> g_error_flag{0};
std::atomic<kivclass*> g_binbuf_class{nullptr};
std::once_flag g_binbuf_class_once;

// Limits the count to what a short can hold: 40000 becomes 32767, where a plain cast would give a
// negative count and lose the arguments.
short clamp_count(t_atom_long ac)
{
    return static_cast<short>(ac > SHRT_MAX ? SHRT_MAX : ac);
}

// The "set" and "append" messages (gimme: the whole argument list).
void* set_method(binbuf* b, symbol* s, t_atom_long ac, atom* av)
{
    binbuf_set(b, s, clamp_count(ac), av);
    return nullptr;
}

void* append_method(binbuf* b, symbol* s, t_atom_long ac, atom* av)
{
    binbuf_append(b, s, clamp_count(ac), av);
    return nullptr;
}

// Runs once, through call_once. If class_new fails the pointer stays null and, because the attempt
// is not repeated, each later binbuf_new returns null too.
void make_binbuf_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("binbuf", nullptr, as_method(&binbuf_free), sizeof(binbuf), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, -1);  // no obex
    class_addmethod(c, as_method(&set_method), "set", atomtype_gimme, 0);
    class_addmethod(c, as_method(&append_method), "append", atomtype_gimme, 0);
    g_binbuf_class.store(c, std::memory_order_release);
}

char* bytes_of(binbuf* b)
{
    return *b->handle;
}

// The result is in bytes, not atoms: 8 for each atom that has a word, so a long and a dollar give
// 16.
long words_of(const atom* av, long ac)
{
    long words = 0;
    for (long i = 0; i < ac; ++i)
        if (type_has_word(av[i].a_type))
            words += 8;
    return words;
}

// Words held by the type bytes from..to-1.
long words_in(binbuf* b, long from, long to)
{
    const char* p = bytes_of(b);
    long words = 0;
    for (long i = from; i < to; ++i)
        if (type_has_word(static_cast<unsigned char>(p[i])))
            words += 8;
    return words;
}

bool at_end(binbuf* b, const long* index)
{
    return *index < 0 || *index >= b->count;
}

// Moves the cursor past the atom of the given type.
void step(long* index, long* word, long type)
{
    // index counts atoms while word is a byte offset into the word area, so the two must advance
    // together but at different rates.
    ++*index;
    if (type_has_word(type))
        *word += 8;
}

}  // namespace

void error_flag_clear()
{
    g_error_flag.store(0, std::memory_order_relaxed);
}

bool error_flag_is_set()
{
    return g_error_flag.load(std::memory_order_relaxed) != 0;
}

}  // namespace kiv::binbufs

using namespace kiv::binbufs;

extern "C" {

KIV_EXPORT binbuf* binbuf_new(void)
{
    std::call_once(g_binbuf_class_once, make_binbuf_class);
    kivclass* c = g_binbuf_class.load(std::memory_order_acquire);
    if (!c)
        return nullptr;
    auto* b = static_cast<binbuf*>(object_alloc(c));
    if (!b)
        return nullptr;
    b->handle = sysmem_newhandleclear(empty_size);
    if (!b->handle) {
        // The handle is null here, so binbuf_free, the class's free method, has nothing to
        // release.
        freeobject(b);
        return nullptr;
    }
    b->typesize = empty_size;
    b->count = 0;
    b->used = empty_size;
    return b;
}

KIV_EXPORT void binbuf_free(binbuf* b)
{
    if (!b || !b->handle)
        return;
    sysmem_freehandle(b->handle);
    b->handle = nullptr;
}

KIV_EXPORT void binbuf_clear(binbuf* b)
{
    if (!b || !b->handle)
        return;
    sysmem_resizehandle(b->handle, empty_size);
    if (sysmem_handlesize(b->handle) >= empty_size)
        std::memset(bytes_of(b), 0, empty_size);
    b->typesize = empty_size;
    b->count = 0;
    b->used = empty_size;
}

// The handle holds typesize bytes with one type byte per atom, then the 8-byte words of the atoms
// that have one, in the same order; used is the end of both areas together.
long binbuf_insq(binbuf* b, short ac, const atom* av, short growmore, short nocheck)
{
    if (!b || !b->handle || (ac > 0 && !av))
        return -1;
    if (ac <= 0)
        return 0;
    const long words = words_of(av, ac);
    // The type bytes and the zero byte after them.
    const long needed = ((b->count + ac) / 8 + 1) * 8;
    long growth = 0;
    if (needed > b->typesize) {
        growth = needed - b->typesize;
        // For 100 atoms in a new binbuf needed is 104 and growth 96; the spare quarter, 26 rounded
        // down to 24, brings the type area to 128 bytes.
        if (growmore)
            growth += (needed / 4) & ~7L;
    }
    const long new_used = b->used + words + growth;
    // With nocheck a handle that is still larger than new_used is kept as it is; without it each
    // append resizes the handle to the exact size.
    if (!nocheck || new_used >= sysmem_handlesize(b->handle)) {
        if (sysmem_resizehandle(b->handle, new_used) != KIV_ERR_NONE) {
            warn("couldn't grow binbuf to %ld", new_used);
            g_error_flag.store(1, std::memory_order_relaxed);
            return -1;  // a failed resize keeps the old bytes
        }
    }
    // The address is taken after the resize, since growing a handle can move its block.
    char* p = bytes_of(b);
    const long old_words = b->used - b->typesize;
    if (growth) {
        // The words move up before the gap is zeroed; the other order would wipe words that still
        // lie there.
        std::memmove(p + b->typesize + growth, p + b->typesize, static_cast<size_t>(old_words));
        std::memset(p + b->typesize, 0, static_cast<size_t>(growth));
        b->typesize += growth;
    }
    char* w = p + b->typesize + old_words;
    for (short i = 0; i < ac; ++i) {
        p[b->count + i] = static_cast<char>(av[i].a_type & 0xFF);
        if (type_has_word(av[i].a_type)) {
            std::memcpy(w, &av[i].a_w, 8);
            w += 8;
        }
    }
    b->count += ac;
    p[b->count] = 0;
    b->used = new_used;
    return 0;
}

KIV_EXPORT void binbuf_delete(binbuf* b, long fromindex, long toindex, long fromword, long toword)
{
    if (!b || !b->handle)
        return;
    // The ranges must name whole atoms of the binbuf and their words.
    if (fromindex < 0 || fromindex > toindex || toindex > b->count)
        return;
    // The word range is in bytes and must match the type bytes: to drop a leading long, the caller
    // passes atoms 0 to 1 and words 0 to 8.
    if (fromword != words_in(b, 0, fromindex) || toword - fromword != words_in(b, fromindex, toindex))
        return;
    const long removed = toindex - fromindex;
    if (removed == 0)
        return;
    char* p = bytes_of(b);
    const long typesize = b->typesize;
    const long word_bytes = b->used - typesize;
    std::memmove(p + fromindex, p + toindex, static_cast<size_t>(typesize - toindex));
    // Cleared before the words move, because after a shrink they begin inside this tail.
    std::memset(p + typesize - removed, 0, static_cast<size_t>(removed));
    // The type area shrinks by the removed count rounded down to even; it keeps at least
    // 8 bytes, so that the word area always starts right after it.
    long shrink = removed & ~1L;
    // Removing 5 atoms from a type area of 24 leaves 20 bytes; removing 20 would leave 4, so
    // shrink is cut to 16 and 8 remain.
    if (typesize - shrink < empty_size)
        shrink = typesize - empty_size;
    const long new_typesize = typesize - shrink;
    // The words before the deleted range go first: the move after this one can write over the
    // place they came from.
    std::memmove(p + new_typesize, p + typesize, static_cast<size_t>(fromword));
    std::memmove(p + new_typesize + fromword, p + typesize + toword,
                 static_cast<size_t>(word_bytes - toword));
    b->typesize = new_typesize;
    b->count -= removed;
    b->used = new_typesize + word_bytes - (toword - fromword);
    p[b->count] = 0;
    sysmem_resizehandle(b->handle, b->used);
}

KIV_EXPORT long binbuf_countatoms(binbuf* b)
{
    return b ? b->count : 0;
}

// index and word both start at 0 and must be advanced together, as these readers do. At the end ap
// is left as atomtype_none with a zero word.
KIV_EXPORT short binbuf_getatom(binbuf* b, long* index, long* word, atom* ap)
{
    if (!ap)
        return 1;
    ap->a_type = atomtype_none;
    ap->a_w.w_long = 0;
    if (!b || !b->handle || !index || !word || at_end(b, index))
        return 1;
    const char* p = bytes_of(b);
    const long type = static_cast<unsigned char>(p[*index]);
    if (type_has_word(type)) {
        if (*word < 0 || b->typesize + *word + 8 > b->used)
            return 1;
        std::memcpy(&ap->a_w, p + b->typesize + *word, 8);
    }
    ap->a_type = static_cast<short>(type);
    step(index, word, type);
    return 0;
}

// The cursor moves on whatever the type is, so a 1 may mean the end, with the cursor unmoved, or
// an atom of another type that is now skipped.
KIV_EXPORT short binbuf_getsemi(binbuf* b, long* index, long* word)
{
    if (!b || !b->handle || !index || !word || at_end(b, index))
        return 1;
    const long type = static_cast<unsigned char>(bytes_of(b)[*index]);
    step(index, word, type);
    return type == atomtype_semicolon ? 0 : 1;
}

KIV_EXPORT short binbuf_getint32(binbuf* b, long* index, long* word, int* v)
{
    if (!b || !b->handle || !index || !word || at_end(b, index))
        return 1;
    const char* p = bytes_of(b);
    const long type = static_cast<unsigned char>(p[*index]);
    // Keeps the low 32 bits, so 4294967297 reads as 1. An atom that is not a long is stepped over
    // and gives 1.
    if (type == atomtype_long && v && *word >= 0 && b->typesize + *word + 8 <= b->used) {
        t_atom_long value;
        std::memcpy(&value, p + b->typesize + *word, 8);
        *v = static_cast<int>(static_cast<uint32_t>(value));
        step(index, word, type);
        return 0;
    }
    step(index, word, type);
    return 1;
}

}  // extern "C"
