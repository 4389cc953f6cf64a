// Attributes and attribute-attributes of single objects: making a class attribute local to
// one object before its copy is changed, reading attribute-attributes, and the table of
// attributes whose attribute-attributes wait to be made.
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "attrs/attr_attr_internal.h"
#include "attrs/attr_deferred.h"
#include "attrs/attr_internal.h"
#include "objects/obex_internal.h"

namespace {

// Whether the object's own attribute table holds the name.
bool has_own_attr(void* x, symbol* name)
{
    static symbol* const s_attributes = gensym("attributes");
    void* table = nullptr;
    void* attr = nullptr;
    // Only the object's own table counts. object_attr_get can also find an attribute that is not
    // local, and taking that for a local one would let a change meant for one object reach the
    // class.
    return object_obex_lookup(x, s_attributes, &table) == 0 && table &&
           hashtab_lookup(static_cast<t_hashtab*>(table), name, &attr) == 0 && attr;
}

// Makes the attribute local and adds a new attribute-attribute to the local copy; -1 when
// either fails (the attribute-attribute is then freed).
t_kiv_err add_new_attrattr(void* x, symbol* attrname, void* attrattr)
{
    if (!attrattr)
        return -1;
    // The local copy must exist before the lookup below, which then yields the copy rather than
    // the class's attribute.
    if (object_attr_enforcelocal(x, attrname) != 0) {
        freeobject(attrattr);
        return -1;
    }
    return kiv::objects::attr_attr_add_to(object_attr_get(x, attrname), attrattr);
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err object_addattr_atoms(void* x, symbol* name, symbol* type, long flags, long ac, atom* av)
{
    void* attr = kiv::objects::attr_attr_new_atoms(name ? name->name : "", type, flags, ac, av);
    if (!attr)
        return -1;
    // The new attribute belongs to this function until object_addattr accepts it, so a refusal
    // frees it.
    const t_kiv_err err = object_addattr(x, attr);
    if (err != 0)
        freeobject(attr);
    return err;
}

KIV_EXPORT t_kiv_err object_attr_enforcelocal(void* x, symbol* attrname)
{
    // A name that is already local returns at once. Cloning it again would add a second copy over
    // the first, together with whatever was changed on it.
    if (x && attrname && has_own_attr(x, attrname))
        return 0;
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    void* clone = attr ? object_clone(attr) : nullptr;
    // A null object, a null name, an unknown attribute and a failed clone all arrive here as a
    // null clone, so the message has to cope with missing parts.
    if (!clone) {
        object_error(nullptr, "object_attr_enforcelocal: could not enforce %s in %s",
                     attrname ? attrname->name : "", x ? object_classname(x)->name : "");
        return -1;
    }
    const t_kiv_err err = object_addattr(x, clone);
    if (err != 0)
        freeobject(clone);
    return err;
}

KIV_EXPORT t_kiv_err object_attr_addattr(void* x, symbol* attrname, void* attrattr)
{
    // Here attrattr is left to the caller on every failure, while the atoms, parse and format
    // forms free the one they made.
    if (object_attr_enforcelocal(x, attrname) != 0)
        return -1;
    return object_addattr(object_attr_get(x, attrname), attrattr);
}

KIV_EXPORT t_kiv_err object_attr_addattr_atoms(void* x, symbol* attrname, symbol* attrattrname, symbol* type,
                                               long flags, long ac, atom* av)
{
    return add_new_attrattr(
        x, attrname,
        kiv::objects::attr_attr_new_atoms(attrattrname ? attrattrname->name : "", type, flags, ac, av));
}

KIV_EXPORT t_kiv_err object_attr_addattr_parse(void* x, const char* attrname, const char* attrattrname,
                                               symbol* type, long flags, const char* text)
{
    return add_new_attrattr(x, gensym(attrname ? attrname : ""), attribute_new_parse(attrattrname, type, flags, text));
}

KIV_EXPORT t_kiv_err object_attr_addattr_format(void* x, const char* attrname, const char* attrattrname,
                                                symbol* type, long flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    void* attrattr = attribute_new_format_valist(attrattrname, type, flags, fmt, args);
    va_end(args);
    return add_new_attrattr(x, gensym(attrname ? attrname : ""), attrattr);
}

KIV_EXPORT void* object_attr_attr_get(void* x, symbol* attrname, symbol* attrattrname)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr && attrattrname ? object_attr_get(attr, attrattrname) : nullptr;
}

KIV_EXPORT t_kiv_err object_attr_attr_setvalueof(void* x, symbol* attrname, symbol* attrattrname, long ac,
                                                 atom* av)
{
    // Works on whatever object_attr_get finds, without making it local first. To change one object
    // only, object_attr_enforcelocal has to come before this call.
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr ? object_attr_setvalueof(attr, attrattrname, ac, av) : -1;
}

KIV_EXPORT t_kiv_err object_attr_attr_getvalueof(void* x, symbol* attrname, symbol* attrattrname, long* ac,
                                                 atom** av)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr ? object_attr_getvalueof(attr, attrattrname, ac, av) : -1;
}

KIV_EXPORT t_atom_long object_attr_attr_getlong(void* x, symbol* attrname, symbol* attrattrname)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    // A missing attribute also gives 0, so the result cannot tell it from a stored 0.
    return attr && attrattrname ? object_attr_getlong(attr, attrattrname) : 0;
}

KIV_EXPORT symbol* object_attr_attr_getsym(void* x, symbol* attrname, symbol* attrattrname)
{
    // Starting with no atoms and a null pointer leaves it to the getter to supply the block, which
    // is freed on each path out, failures included.
    long ac = 0;
    atom* av = nullptr;
    if (!attrattrname || object_attr_attr_getvalueof(x, attrname, attrattrname, &ac, &av) != 0) {
        if (av)
            sysmem_freeptr(av);
        return nullptr;
    }
    // The symbol is read before the block that holds the atom is freed.
    symbol* s = (ac > 0 && av) ? atom_getsym(av) : nullptr;
    if (av)
        sysmem_freeptr(av);
    return s;
}

}  // extern "C"

namespace kiv::objects {

// The number of attributes in the table. At zero, the checks that run on ordinary attribute calls
// can stop without taking the lock.
std::atomic<std::size_t> g_attr_deferred_live{0};
// One bit per hashed address, set when an attribute is put in the table and not cleared when it
// leaves. A set bit is therefore only a hint, which the table itself has to confirm.
std::atomic<std::uint64_t> g_attr_deferred_marks[kAttrDeferredMarkWords];
std::atomic<const kivclass*> g_attr_deferred_classes[3];

namespace {

// A list of names waited for; each distinct list is kept once, for the program's life.
struct AttrDeferredNames {
    symbol* names[kAttrDeferredMax];
    int count;
};

// frozen is set by attr_deferred_freeze and handed on by attr_deferred_take. making is set while
// one thread builds the attribute-attributes, and other threads asking for the same attribute wait
// until it is done.
struct AttrDeferredSlot {
    const void* key;  // null: never used; kAttrDeferredGone: left
    const AttrDeferredNames* names;
    bool frozen;
    bool making;
};

// Its own address serves as the marker: it is not null and no attribute can have it.
const void* const kAttrDeferredGone = &kAttrDeferredGone;

// Open addressing over a power-of-two array, at most half full counting the slots left.
class AttrDeferredSlots {
public:
    AttrDeferredSlot* find(const void* key)
    {
        if (slots_.empty())
            return nullptr;
        // Slots that were left are passed over, and only a never used one ends the search. As at
        // least half the slots are never used, the loop ends. The pointer returned lasts only
        // until an insert rehashes.
        for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == key)
                return &slots_[i];
            if (!slots_[i].key)
                return nullptr;
        }
    }
    bool insert(const void* key, const AttrDeferredNames* names)
    {
        if (find(key))
            return false;
        // The first insert makes 4096 slots. The 2049th used slot would pass half and forces a
        // rehash: with 1024 or more live entries the array doubles to 8192, with fewer it keeps
        // its size and merely sheds the slots that were left.
        if ((used_ + 1) * 2 > slots_.size())
            rehash(slots_.empty() ? 4096 : (live_ + 1) * 4 > slots_.size() ? slots_.size() * 2 : slots_.size());
        std::size_t i = home(key);
        // Left slots are not filled again, since their key is not null. That is why used_ goes up
        // with every insert.
        while (slots_[i].key)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = AttrDeferredSlot{key, names, false, false};
        ++used_;
        ++live_;
        return true;
    }
    bool erase(const void* key)
    {
        // The slot is marked as left instead of emptied, because a null key would cut off the
        // search for entries that were placed after it. used_ keeps counting it until the next
        // rehash.
        AttrDeferredSlot* slot = find(key);
        if (!slot)
            return false;
        *slot = AttrDeferredSlot{kAttrDeferredGone, nullptr, false, false};
        --live_;
        return true;
    }

private:
    std::size_t home(const void* key) const
    {
        // The low four address bits, which barely differ between allocated blocks, are dropped.
        // The multiplication spreads the rest, and the upper 24 bits of the product choose the
        // slot.
        const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(v >> 40) & (slots_.size() - 1);
    }
    void rehash(std::size_t size)
    {
        // old begins as the new, empty array and holds the previous slots after the swap. Only
        // live entries are placed again, so used_ and live_ are equal afterwards.
        std::vector<AttrDeferredSlot> old(size, AttrDeferredSlot{nullptr, nullptr, false, false});
        old.swap(slots_);
        used_ = live_ = 0;
        for (const AttrDeferredSlot& e : old) {
            if (!e.key || e.key == kAttrDeferredGone)
                continue;
            std::size_t i = home(e.key);
            while (slots_[i].key)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = e;
            ++used_;
            ++live_;
        }
    }

    std::vector<AttrDeferredSlot> slots_;
    std::size_t used_ = 0;
    std::size_t live_ = 0;
};

struct AttrDeferredTable {
    std::mutex lock;
    std::condition_variable made;
    AttrDeferredSlots entries;
    std::vector<std::unique_ptr<AttrDeferredNames>> lists;

    const AttrDeferredNames* list_of(const AttrDeferred& d)
    {
        // Symbols are compared by address and in order, so the same names in another order make a
        // second list. Slots keep plain pointers to the lists, which stay valid as the vector
        // grows because each list is allocated on its own.
        for (const auto& l : lists)
            if (l->count == d.count && std::equal(d.names, d.names + d.count, l->names))
                return l.get();
        auto l = std::make_unique<AttrDeferredNames>();
        std::copy(d.names, d.names + d.count, l->names);
        l->count = d.count;
        lists.push_back(std::move(l));
        return lists.back().get();
    }
};

AttrDeferredTable& attr_deferred_table()
{
    // Never destroyed: attributes may be freed during exit.
    static AttrDeferredTable* const t = new AttrDeferredTable;
    return *t;
}

// The slot of the attribute once no other thread is making it; null when none.
AttrDeferredSlot* attr_deferred_settled(AttrDeferredTable& t, std::unique_lock<std::mutex>& held, const void* attr)
{
    for (;;) {
        // The search is repeated after every wait: while the lock was released, the entry may have
        // been erased or a rehash may have moved it. held must own the table's lock on entry, and
        // owns it again on return.
        AttrDeferredSlot* slot = t.entries.find(attr);
        if (!slot || !slot->making)
            return slot;
        t.made.wait(held);
    }
}

}  // namespace

bool attr_deferred_class(const kivclass* c)
{
    return c && (c == attr_class_generic() || c == attr_class_offset() || c == attr_class_offset_array());
}

bool attr_deferred_maybe_any(void* x)
{
    // The tests run from cheap to costly and take no lock, so most calls end at the count.
    if (g_attr_deferred_live.load(std::memory_order_acquire) == 0)
        return false;
    kivclass* c = object_class_checked(x);
    if (!attr_deferred_maybe(x, c))
        return false;
    void** slot = obex_slot_of(x, c);
    // Only attributes without an obex are put off, so an object whose obex is already published is
    // reported as not waiting.
    return !(slot && load_published(*slot));
}

bool attr_deferred_put(void* attr, const AttrDeferred& d)
{
    AttrDeferredTable& t = attr_deferred_table();
    std::lock_guard held(t.lock);
    // An attribute that is already waiting keeps its first list, and false tells the caller that
    // the new names were not recorded.
    if (!t.entries.insert(attr, t.list_of(d)))
        return false;
    // Relaxed stores are enough for the classes, because the count is raised after them and after
    // the mark. A reader that sees the new count through an acquire load sees them too.
    if (!g_attr_deferred_classes[0].load(std::memory_order_relaxed)) {
        g_attr_deferred_classes[0].store(attr_class_generic(), std::memory_order_relaxed);
        g_attr_deferred_classes[1].store(attr_class_offset(), std::memory_order_relaxed);
        g_attr_deferred_classes[2].store(attr_class_offset_array(), std::memory_order_relaxed);
    }
    // Bit 130, for example, is bit 2 of word 2.
    const std::size_t bit = attr_deferred_mark_bit(attr);
    g_attr_deferred_marks[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_acq_rel);
    g_attr_deferred_live.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool attr_deferred_take(void* attr, AttrDeferred* out)
{
    AttrDeferredTable& t = attr_deferred_table();
    std::unique_lock held(t.lock);
    AttrDeferredSlot* slot = attr_deferred_settled(t, held, attr);
    if (!slot)
        return false;
    // The entry stays in the table while its attribute-attributes are made. Whoever gets true must
    // call attr_deferred_done, or the waiting threads never go on, and must not ask for the same
    // attribute before that, or it would wait for itself.
    slot->making = true;
    *out = AttrDeferred{};
    // The names are copied out because the slot may move or change once the lock is released.
    std::copy(slot->names->names, slot->names->names + slot->names->count, out->names);
    out->count = slot->names->count;
    out->frozen = slot->frozen;
    return true;
}

void attr_deferred_done(void* attr)
{
    AttrDeferredTable& t = attr_deferred_table();
    {
        std::lock_guard held(t.lock);
        // The count drops only when an entry was really removed, so a call for an attribute that
        // is not in the table does no harm.
        if (t.entries.erase(attr))
            g_attr_deferred_live.fetch_sub(1, std::memory_order_acq_rel);
    }
    // All waiters are woken, since threads waiting for different attributes share this one
    // condition.
    t.made.notify_all();
}

bool attr_deferred_holds(void* attr, symbol* name, bool* has)
{
    AttrDeferredTable& t = attr_deferred_table();
    std::unique_lock held(t.lock);
    AttrDeferredSlot* slot = attr_deferred_settled(t, held, attr);
    // False means that nothing is waiting for this attribute, and *has is then left untouched; the
    // caller must look among the attributes that already exist.
    if (!slot)
        return false;
    const AttrDeferredNames& d = *slot->names;
    *has = std::find(d.names, d.names + d.count, name) != d.names + d.count;
    return true;
}

bool attr_deferred_freeze(void* attr)
{
    AttrDeferredTable& t = attr_deferred_table();
    std::unique_lock held(t.lock);
    AttrDeferredSlot* slot = attr_deferred_settled(t, held, attr);
    if (!slot)
        return false;
    // Nothing is frozen yet: the mark is kept for the thread that later takes the entry. False
    // tells the caller that there is no entry to carry it.
    slot->frozen = true;
    return true;
}

void attr_deferred_forget(void* attr)
{
    // An attribute that passes both tests without being in the table only costs the lock, as
    // attr_deferred_done then finds nothing to erase.
    if (g_attr_deferred_live.load(std::memory_order_acquire) == 0 || !attr_deferred_marked(attr))
        return;
    attr_deferred_done(attr);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err attr_addflags_deferred(void* attr, long count, symbol* const* names)
{
    if (!attr || count < 0 || (count > 0 && !names))
        return -2;
    kivclass* c = object_class_checked(attr);
    if (!c)
        return -2;
    // All names are checked before anything is stored, so a list with a null name adds none of
    // them.
    for (long i = 0; i < count; ++i)
        if (!names[i])
            return -2;
    // Putting off is possible only for a list that fits, one of the three built-in attribute
    // classes and an attribute without an obex. Anything else, or an attribute already waiting,
    // gets its flags made at once below.
    if (count > 0 && count <= kAttrDeferredMax && attr_deferred_class(c) && !object_obex_get(attr)) {
        AttrDeferred d{};
        for (long i = 0; i < count; ++i)
            d.names[i] = names[i];
        d.count = static_cast<int>(count);
        if (attr_deferred_put(attr, d))
            return 0;
    }
    static symbol* const s_long = gensym("long");
    t_kiv_err err = 0;
    for (long i = 0; i < count; ++i) {
        void* flag = attribute_new_long(names[i]->name, s_long, 0, 1);
        // A name that fails does not stop the rest, so -1 means that at least one flag is missing,
        // not that none was added. A flag that was refused is still owned here and is freed.
        if (!flag || object_addattr(attr, flag) != 0) {
            if (flag)
                freeobject(flag);
            err = -1;
        }
    }
    return err;
}

}  // extern "C"
