// Class records and their message lists: class_new, class_addmethod and the lookups.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"

// The interface gives a short as the last argument before the variable ones; the ABI passes it
// promoted, as va_start expects.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// Builds class records and keeps each method in two places: an entry in the class's
// null-terminated message list, and a method object in the "methods" table of its extra table.
// Short lists are scanned; once registration has set method_table, long ones are searched through
// it. Lists that get replaced are retired, not freed, because other holders may still point into
// them, and class_free releases them. One lock guards this bookkeeping and the switching of lists.
// The extra table also holds sticky attributes, typed wrappers, adornments and values stored by
// key.
static_assert(sizeof(messlist) == 24, "a message-list entry is three words");
// These checks pin the layout of the record: moving, widening or inserting a field stops the
// build. The two flags at 32 and 33 are single bytes, and the next pointer starts at 40.
static_assert(offsetof(kivclass, name) == 0);
static_assert(offsetof(kivclass, reserved) == 8);
static_assert(offsetof(kivclass, free_method) == 16);
static_assert(offsetof(kivclass, instance_size) == 24);
static_assert(offsetof(kivclass, tiny) == 32);
static_assert(offsetof(kivclass, no_leftmost_inlet) == 33);
static_assert(offsetof(kivclass, file_name) == 40);
static_assert(offsetof(kivclass, constructor) == 48);
static_assert(offsetof(kivclass, menu_method) == 56);
static_assert(offsetof(kivclass, flags) == 64);
static_assert(offsetof(kivclass, message_count) == 72);
static_assert(offsetof(kivclass, message_list) == 80);
static_assert(offsetof(kivclass, attributes) == 88);
static_assert(offsetof(kivclass, extra) == 96);
static_assert(offsetof(kivclass, obex_offset) == 104);
static_assert(offsetof(kivclass, method_table) == 112);
static_assert(offsetof(kivclass, attr_get_cache) == 120);
static_assert(offsetof(kivclass, attr_gettarget_cache) == 128);
static_assert(offsetof(kivclass, attr_getnames_cache) == 136);
static_assert(offsetof(kivclass, superclass) == 144);
static_assert(sizeof(kivclass) == 152);

namespace kiv::objects {

namespace {

// Message lists replaced by a grown copy. Instances, the creation receiver and class copies
// may still point into them, so they are kept until their class is freed.
struct RetiredLists {
    // Guards both maps, and also the message_list and message_count of a class while append_entry
    // or class_switch_list changes them.
    std::mutex lock;
    std::unordered_map<kivclass*, std::vector<messlist*>> lists;
    // A class's list made with room for more entries (cleared past its terminator): later
    // methods are written into it in place. Its capacity in entries.
    std::unordered_map<kivclass*, std::pair<messlist*, t_atom_long>> roomy;
};

// Never destroyed: classes outlive static destruction, and their lists stay reachable.
RetiredLists& retired()
{
    static RetiredLists* r = new RetiredLists;
    return *r;
}

// The new entry takes the terminator's place. A list with room takes it in place (the
// selector written last, so that a scan sees the whole entry or the terminator); a full one is
// replaced by a copy with room for as many again, and kept (retired), since objects and copies
// of the class point into it.
t_kiv_err append_entry(kivclass* c, const messlist& entry)
{
    // message_count includes the header entry and the terminator. A new class has 3 (header,
    // "classname", terminator), so its first added method makes it 4.
    const t_atom_long count = c->message_count + 1;
    RetiredLists& r = retired();
    std::lock_guard<std::mutex> guard(r.lock);
    messlist* list = c->message_list;
    // The block's own size confirms the room (a record outliving its class cannot mislead).
    if (auto it = r.roomy.find(c); it != r.roomy.end() && it->second.first == list && it->second.second >= count &&
                                   sysmem_ptrsize(list) >= static_cast<t_ptr_uint>(count) * sizeof(messlist)) {
        // With count the new total, count - 2 is the old terminator's place. Going from 4 to 5
        // entries writes index 3, and index 4, still clear, becomes the terminator.
        messlist& slot = list[count - 2];
        slot.method = entry.method;
        std::memcpy(slot.types, entry.types, sizeof slot.types);
        __atomic_store_n(&slot.selector, entry.selector, __ATOMIC_RELEASE);
        c->message_count = count;
        return 0;
    }
    // A new class with 3 entries gets room for max(4, 6) = 6. The appends to 5 and 6 entries then
    // go in place, and the one to 7 makes a list of 12.
    const t_atom_long capacity = std::max<t_atom_long>(count, 2 * c->message_count);
    auto grown = reinterpret_cast<messlist*>(sysmem_newptrclear(capacity * sizeof(messlist)));
    if (!grown)
        return -4;
    std::memcpy(grown, list, c->message_count * sizeof(messlist));
    // Overwrites the old terminator, which the copy above brought along; the next line sets the
    // new one behind it.
    grown[count - 2] = entry;
    grown[count - 1] = messlist{};
    // Switched only once the copy is complete and terminated, so a scan starting from the class
    // finds a whole list.
    c->message_list = grown;
    c->message_count = count;
    r.roomy[c] = {grown, capacity};
    r.lists[c].push_back(list);
    return 0;
}

void free_retired_lists(kivclass* c)
{
    std::vector<messlist*> old;
    {
        RetiredLists& r = retired();
        std::lock_guard<std::mutex> guard(r.lock);
        // Records are keyed by address, so they must go with the class: a later class may be
        // allocated at the same address.
        r.roomy.erase(c);
        auto it = r.lists.find(c);
        if (it == r.lists.end())
            return;
        // The lists are moved out under the lock and freed after it is released.
        old.swap(it->second);
        r.lists.erase(it);
    }
    for (messlist* list : old)
        sysmem_freeptr(list);
}

messlist g_nonmethod;
messlist g_freemethod;
messlist g_attr_getdump;
messlist g_attr_set;
std::once_flag g_static_entries_once;

void init_static_entries()
{
    // Runs once, on the first request for an entry, and not during static initialisation, since it
    // needs the symbol table. The two attribute entries get no method here; set_attr_entries
    // supplies those.
    std::call_once(g_static_entries_once, [] {
        g_nonmethod.selector = gensym("nonmethod");
        g_nonmethod.method = as_method(&method_false);
        g_freemethod.selector = gensym("free");
        g_freemethod.method = as_method(&object_free);
        g_attr_getdump.selector = gensym("g_mess_attr_getdump");
        g_attr_getdump.types[0] = atomtype_gimme;
        g_attr_set.selector = gensym("g_mess_attr_setvalueof");
        g_attr_set.types[0] = atomtype_gimme;
    });
}

symbol* sym_free()
{
    static symbol* s = gensym("free");
    return s;
}

symbol* sym_methods()
{
    static symbol* s = gensym("methods");
    return s;
}

bool is_last_constructor_code(int code)
{
    // After one of these codes no further argument types follow, so class_new stops reading there
    // and needs no closing 0.
    return code == atomtype_gimme || code == atomtype_cant || code == atomtype_gimmeback;
}

// The extra table, made when missing (null when it cannot be made).
t_hashtab* extra_enforce(kivclass* c)
{
    if (!c->extra)
        c->extra = hashtab_new(0);
    return c->extra;
}

// A table stored in the extra table under the key, made (with the slot count) when missing.
t_hashtab* extra_table_enforce(kivclass* c, symbol* key, t_atom_long slots)
{
    t_hashtab* extra = extra_enforce(c);
    if (!extra)
        return nullptr;
    void* table = nullptr;
    // A key stored with a null value counts as missing, and a new table takes its place.
    if (hashtab_lookup(extra, key, &table) == 0 && table)
        return static_cast<t_hashtab*>(table);
    t_hashtab* made = hashtab_new(slots);
    if (!made)
        return nullptr;
    hashtab_storeflags(extra, key, made, 0);
    return made;
}

t_hashtab* extra_table(kivclass* c, symbol* key)
{
    void* table = nullptr;
    // Only looks: unlike extra_table_enforce it creates nothing, and null covers a missing class,
    // extra table or key alike.
    if (!c || !c->extra || hashtab_lookup(c->extra, key, &table) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(table);
}

// Sends the attribute "object_clone" and adds the clone to the target.
void clone_attr_onto(void* target, void* attr)
{
    static symbol* s_clone = gensym("object_clone");
    if (!target || !attr)
        return;
    // The target gets the clone and the original stays with its table, so one attribute can serve
    // as the pattern for many methods. An attribute that returns no clone is skipped.
    if (void* clone = object_method(attr, s_clone))
        object_addattr(target, clone);
}

// Clones every value of a table onto the target, slot by slot.
void clone_table_onto(void* target, t_hashtab* table)
{
    if (!table)
        return;
    t_atom_long count = 0;
    symbol** keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != 0 || !keys)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        void* value = nullptr;
        if (hashtab_lookup(table, keys[i], &value) == 0)
            clone_attr_onto(target, value);
    }
    // The key array is allocated by hashtab_getkeys and belongs to the caller; the table keeps its
    // values.
    sysmem_freeptr(keys);
}

// The attribute table of a method object's own obex, or null.
t_hashtab* own_attributes(void* x)
{
    static symbol* s_attributes = gensym("attributes");
    void* table = nullptr;
    if (object_obex_lookup(x, s_attributes, &table) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(table);
}

}  // namespace

messlist* mess_nonmethod()
{
    init_static_entries();
    return &g_nonmethod;
}

messlist* mess_freemethod()
{
    init_static_entries();
    return &g_freemethod;
}

messlist* mess_attr_getdump()
{
    init_static_entries();
    return &g_attr_getdump;
}

messlist* mess_attr_set()
{
    init_static_entries();
    return &g_attr_set;
}

void set_attr_entries(method getdump, method setvalueof)
{
    init_static_entries();
    g_attr_getdump.method = getdump;
    g_attr_set.method = setvalueof;
}

int read_type_codes(char (&types)[8], va_list args, int max)
{
    std::memset(types, 0, sizeof types);
    int n = 0;
    // Stops at max without reading another argument. For the codes atomtype_gimme, 0 it stores one
    // byte and returns 1; with max 7 the eighth byte is left as the closing 0.
    while (n < max) {
        int code = va_arg(args, int);
        if (!code)
            break;
        types[n++] = static_cast<char>(code);
    }
    return n;
}

messlist* class_lookup_entry(kivclass* c, symbol* s)
{
    if (!c || !s)
        return nullptr;
    // The count includes header and terminator, so the table is used from 19 methods on (19 + 2 =
    // 21). Before class_finish_method_table has run, the list is scanned whatever its length.
    if (c->method_table && c->message_count > 20) {
        void* mo = nullptr;
        if (hashtab_lookup(c->method_table, s, &mo) != 0 || !mo)
            return nullptr;
        // This entry lives inside the method object, not in the message list, so a caller must not
        // step from it to neighbouring entries or to the header.
        return &static_cast<method_object*>(mo)->entry;
    }
    // Cannot loop back here: class_list_entry calls this function only under the condition just
    // ruled out.
    return class_list_entry(c, s);
}

void class_switch_list(kivclass* c, messlist* list)
{
    // Counting starts after the header. For a header, two methods and a null selector, end stops
    // at 3 and the count becomes 4.
    t_atom_long end = 1;
    while (list[end].selector)
        ++end;
    // Under the retired lists' lock, so that threads making instances at once retire the
    // list they replace once.
    RetiredLists& r = retired();
    std::lock_guard<std::mutex> guard(r.lock);
    messlist* previous = c->message_list;
    // The list is already in place, perhaps through another thread; going on would retire the list
    // in use.
    if (previous == list)
        return;
    // Any record of room still names the former list, so the next append_entry finds a mismatch
    // and copies instead of writing into this list.
    c->message_list = list;
    c->message_count = end + 1;
    std::vector<messlist*>& kept = r.lists[c];
    // A list may come back into use after being retired. It must leave the retired ones then,
    // because class_free frees the current list and the retired ones separately and would free it
    // twice.
    std::erase(kept, list);
    if (previous)
        kept.push_back(previous);
}

void class_list_shared(kivclass* c)
{
    RetiredLists& r = retired();
    std::lock_guard<std::mutex> guard(r.lock);
    // Without the record of room, append_entry can no longer write in place and makes a new list
    // for the next method.
    r.roomy.erase(c);
}

void class_finish_method_table(kivclass* c)
{
    if (!c)
        return;
    t_hashtab* methods = extra_table(c, sym_methods());
    if (!methods)
        return;
    // The new flag is joined to the existing ones, so the table's other settings survive.
    hashtab_flags(methods, hashtab_getflags(methods) | HASHTAB_FLAG_REFERENCE);
    // The same table stays in the extra table under "methods", so methods that class_addmethod
    // adds later appear in method_table too.
    c->method_table = methods;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// Returns a class that is not yet registered, or null when memory runs out, after releasing what
// was allocated before. mnew and its argument types go into the separate constructor entry, not
// into the message list.
KIV_EXPORT kivclass* class_new(const char* name, method mnew, method mfree, t_atom_long size,
                               method mmenu, short type, ...)
{
    init_static_entries();
    auto c = reinterpret_cast<kivclass*>(sysmem_newptr(sizeof(kivclass)));
    if (!c)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    c->name = gensym(name ? name : "");
    c->file_name = c->name;
    c->free_method = mfree;
    c->instance_size = size;
    c->menu_method = mmenu;

    auto ctor = reinterpret_cast<messlist*>(sysmem_newptrclear(sizeof(messlist)));
    if (!ctor) {
        sysmem_freeptr(c);
        return nullptr;
    }
    ctor->selector = c->name;
    ctor->method = mnew;
    int code = static_cast<t_int16>(type);
    // A first code of 0 means the constructor takes no typed arguments, and the variable arguments
    // are not touched.
    if (code) {
        ctor->types[0] = static_cast<char>(code);
        if (!is_last_constructor_code(code)) {
            va_list args;
            va_start(args, type);
            // Up to six codes in all, the first from type. A class declared with atomtype_long,
            // atomtype_gimme fills two bytes and stops at the second, so it may leave out the
            // closing 0.
            for (int n = 1; n < 6; ++n) {
                code = static_cast<t_int16>(va_arg(args, int));
                if (!code)
                    break;
                ctor->types[n] = static_cast<char>(code);
                if (is_last_constructor_code(code))
                    break;
            }
            va_end(args);
        }
    }
    c->constructor = ctor;

    auto list = reinterpret_cast<messlist*>(sysmem_newptrclear(3 * sizeof(messlist)));
    if (!list) {
        error("class_new: could not allocate messlist handle");
        sysmem_freeptr(ctor);
        sysmem_freeptr(c);
        return nullptr;
    }
    // The header's selector holds the class pointer, which lets class_from_entry1 find the class
    // from a pointer to entry 1.
    list[0].selector = reinterpret_cast<symbol*>(c);
    const t_uint32 tag = CLASS_MESSLIST_HEADER_TAG;
    std::memcpy(list[0].types, &tag, sizeof tag);  // low byte first: 'x' 'e' 'b' 'o'
    list[1].selector = gensym("classname");
    list[1].method = as_method(&object_classname);
    list[1].types[0] = atomtype_cant;
    c->message_list = list;
    // The header, "classname" and the cleared third entry that serves as terminator.
    c->message_count = 3;
    return c;
}

void messlist_init(messlist* entry, method m, const char* name, va_list args)
{
    std::memset(entry, 0, sizeof *entry);
    entry->selector = gensym(name ? name : "");
    entry->method = m;
    // The message is only a warning: the entry keeps the codes read and is used all the same.
    if (read_type_codes(entry->types, args, 7) == 7)
        bug("class_addmethod: too many args!");
    entry->types[7] = 0;
}

t_kiv_err class_addmethod_internal(kivclass* c, method m, const char* name, va_list args)
{
    if (!c)
        return -2;
    messlist entry;
    messlist_init(&entry, m, name, args);

    method_object* old = nullptr;
    // Found once: what follows adds to the method object, never to the class's extra table.
    t_hashtab* methods = extra_table(c, sym_methods());
    // A frozen list is left alone, but the steps below still store a method object for the
    // selector. class_replacemethod lifts the flag for the length of its call.
    if (!(c->flags & CLASS_FLAG_MESSLIST_FROZEN)) {
        void* found = nullptr;
        if (methods && hashtab_lookup(methods, entry.selector, &found) == 0 && found) {
            old = static_cast<method_object*>(found);
            for (t_atom_long i = 0; i < c->message_count; ++i) {
                if (c->message_list[i].selector == entry.selector) {
                    // A selector already present is overwritten in place: the count stays the same
                    // and holders of pointers into the list see the new method. Appending instead
                    // would leave the old entry first in a scan.
                    c->message_list[i] = entry;
                    break;
                }
            }
        } else if (const t_kiv_err err = append_entry(c, entry); err != 0) {
            return err;
        }
    }

    method_object* mo = method_object_new_messlist(&entry);
    // The list has been updated by now, so the method counts as added even without a method
    // object.
    if (!mo)
        return 0;

    static symbol* s_sticky_method = gensym("sticky_method");
    // Attributes that class_sticky has set under "sticky_method" are cloned onto each method added
    // while they are in force.
    clone_table_onto(mo, extra_table(c, s_sticky_method));

    // Redefining a method in a class with a superclass carries the old method's attributes over
    // and marks the new one "overridden". This has to come before the store below, which puts mo
    // in old's place.
    if (old && c->superclass) {
        clone_table_onto(mo, own_attributes(old));
        static symbol* s_long = gensym("long");
        if (void* overridden = attribute_new_parse("overridden", s_long, 0, "1"))
            object_addattr(mo, overridden);
    }

    // The table is made with the first method that needs it, so a class without added methods has
    // none.
    if (!methods)
        methods = extra_table_enforce(c, sym_methods(), 101);
    if (!methods) {
        // No table holds the object yet, so it must be freed here.
        freeobject(mo);
        return 0;
    }
    hashtab_storeflags(methods, entry.selector, mo, 0);
    return 0;
}

KIV_EXPORT t_kiv_err class_addmethod(kivclass* c, method m, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    t_kiv_err r = class_addmethod_internal(c, m, name, args);
    va_end(args);
    return r;
}

KIV_EXPORT t_kiv_err class_replacemethod(kivclass* c, method m, const char* name, ...)
{
    if (!c)
        return -2;
    t_atom_ulong saved = c->flags;
    // Lifted so that class_addmethod_internal changes the message list as well as the method
    // table.
    c->flags &= ~CLASS_FLAG_MESSLIST_FROZEN;
    va_list args;
    va_start(args, name);
    t_kiv_err r = class_addmethod_internal(c, m, name, args);
    va_end(args);
    if (saved & CLASS_FLAG_MESSLIST_FROZEN)
        c->flags |= CLASS_FLAG_MESSLIST_FROZEN;
    return r;
}

// An absent selector or a null class gives method_false, not null. "free" gives object_free
// without a lookup, whatever the class has under that name.
KIV_EXPORT method class_method(kivclass* c, symbol* s)
{
    if (s && s == sym_free())
        return as_method(&object_free);
    messlist* e = (c && c->message_list) ? class_lookup_entry(c, s) : nullptr;
    return e ? e->method : as_method(&method_false);
}

KIV_EXPORT messlist* class_mess(kivclass* c, symbol* s)
{
    // A class without a list gives the "nonmethod" entry, whereas a selector missing from an
    // existing list gives null, so callers have to handle both.
    if (!c || !c->message_list)
        return mess_nonmethod();
    if (s && s == sym_free())
        return mess_freemethod();
    return class_lookup_entry(c, s);
}

KIV_EXPORT method_object* class_getmethod_object(kivclass* c, symbol* s)
{
    void* mo = nullptr;
    // Reads method_table only, so it gives null until class_finish_method_table has run, even for
    // methods that class_lookup_entry finds in the list.
    if (!c || !c->method_table || hashtab_lookup(c->method_table, s, &mo) != 0)
        return nullptr;
    return static_cast<method_object*>(mo);
}

KIV_EXPORT t_kiv_err class_addtypedwrapper(kivclass* c, method m, const char* name, ...)
{
    if (!c)
        return -2;
    static symbol* s_typedwrapper = gensym("typedwrapper");
    t_hashtab* table = extra_table_enforce(c, s_typedwrapper, 0);
    if (!table)
        return -2;
    auto entry = reinterpret_cast<messlist*>(sysmem_newptrclear(sizeof(messlist)));
    if (!entry)
        return -4;
    entry->selector = gensym(name ? name : "");
    entry->method = m;
    va_list args;
    va_start(args, name);
    read_type_codes(entry->types, args, 7);
    va_end(args);
    // The value is a bare memory block, not an object, and the flag tells the table so. The
    // wrapper does not enter the message list, so ordinary lookups of the selector do not return
    // it.
    hashtab_storeflags(table, entry->selector, entry, HASHTAB_FLAG_MEMORY);
    return 0;
}

KIV_EXPORT t_kiv_err class_extra_storeflags(kivclass* c, symbol* key, void* value, t_atom_long flags)
{
    // A null value is refused, since class_extra_lookup could not tell it from a missing key. This
    // also rules out storing the number 0.
    if (!c || !key || !value)
        return -2;
    t_hashtab* extra = extra_enforce(c);
    if (!extra)
        return -1;
    hashtab_storeflags(extra, key, value, flags);
    return 0;
}

KIV_EXPORT t_kiv_err class_extra_store(kivclass* c, symbol* key, void* value)
{
    return class_extra_storeflags(c, key, value, 0);
}

KIV_EXPORT void* class_extra_lookup(kivclass* c, symbol* key)
{
    void* value = nullptr;
    if (!c || !c->extra || !key || hashtab_lookup(c->extra, key, &value) != 0)
        return nullptr;
    return value;
}

KIV_EXPORT t_kiv_err class_sticky(kivclass* c, symbol* stickykind, symbol* name, void* attr)
{
    if (!c || !stickykind || !name || !attr)
        return -2;
    t_hashtab* table = extra_table(c, stickykind);
    if (!table) {
        table = hashtab_new(0);
        if (!table)
            return -1;
        // Marks the table as not owning the attributes put into it, so clearing a sticky attribute
        // leaves the attribute object to its owner.
        hashtab_flags(table, HASHTAB_FLAG_REFERENCE);
        hashtab_readonly(table, 1);
        t_hashtab* extra = extra_enforce(c);
        if (!extra) {
            // The new table has not been stored anywhere yet, so it is freed here.
            freeobject(table);
            return -1;
        }
        hashtab_storeflags(extra, stickykind, table, 0);
    }
    hashtab_storeflags(table, name, attr, 0);
    return 0;
}

KIV_EXPORT t_kiv_err class_sticky_clear(kivclass* c, symbol* stickykind, symbol* name)
{
    static symbol* s_all = gensym("all");
    // No name, or "all", drops the whole table of that kind, and the next class_sticky makes a new
    // one. Any other name removes that single attribute.
    if (!name || name == s_all) {
        if (!c || !stickykind || !c->extra)
            return -1;
        return hashtab_delete(c->extra, stickykind);
    }
    t_hashtab* table = (c && stickykind) ? extra_table(c, stickykind) : nullptr;
    if (!table)
        return -1;
    return hashtab_delete(table, name);
}

KIV_EXPORT t_kiv_err class_addadornment(kivclass* c, void* adornment)
{
    if (!c || !adornment)
        return -2;
    static symbol* s_adornments = gensym("adornments");
    t_hashtab* table = extra_table_enforce(c, s_adornments, 0);
    if (!table)
        return -2;
    // Keyed by the adornment's class name, so a class has at most one adornment of each kind, and
    // class_adornment_get is asked by that name.
    hashtab_storeflags(table, object_classname(adornment), adornment, 0);
    return 0;
}

KIV_EXPORT void* class_adornment_get(kivclass* c, symbol* classname)
{
    static symbol* s_adornments = gensym("adornments");
    t_hashtab* table = extra_table(c, s_adornments);
    void* value = nullptr;
    if (!table || hashtab_lookup(table, classname, &value) != 0)
        return nullptr;
    return value;
}

KIV_EXPORT t_kiv_err class_obexoffset_set(kivclass* c, t_atom_long offset)
{
    if (!c)
        return -2;
    c->obex_offset = offset;
    return 0;
}

KIV_EXPORT t_atom_long class_obexoffset_get(kivclass* c)
{
    return c ? c->obex_offset : 0;
}

KIV_EXPORT symbol* class_nameget(kivclass* c)
{
    return c ? c->name : nullptr;
}

KIV_EXPORT t_atom_long class_is_box(kivclass* c)
{
    return c && (c->flags & CLASS_FLAG_BOX) ? 1 : 0;
}

KIV_EXPORT t_atom_long class_is_ui(kivclass* c)
{
    return c && (c->flags & CLASS_FLAG_UI) ? 1 : 0;
}

KIV_EXPORT t_atom_long class_is_multitouch(kivclass* c)
{
    return c && (c->flags & CLASS_FLAG_MULTITOUCH) ? 1 : 0;
}

KIV_EXPORT void class_set_ui(kivclass* c)
{
    if (c)
        c->flags |= CLASS_FLAG_UI;
}

KIV_EXPORT void class_set_multitouch(kivclass* c)
{
    if (c)
        c->flags |= CLASS_FLAG_MULTITOUCH;
}

KIV_EXPORT void class_setnoinlet(kivclass* c)
{
    if (c)
        c->no_leftmost_inlet = 1;
}

KIV_EXPORT kivclass* class_noinlet(kivclass** pc)
{
    if (!pc || !*pc)
        return nullptr;
    (*pc)->no_leftmost_inlet = 1;
    return *pc;
}

// The caller must be sure that no instances remain, since the lists they may point into are freed
// here too.
KIV_EXPORT t_kiv_err class_free(kivclass* c)
{
    if (!c)
        return -2;
    sysmem_freeptr(c->message_list);
    // Needs c as the key of the records, so it comes before the class's own memory is freed.
    free_retired_lists(c);
    // A table that is no longer a valid object is skipped, not freed again.
    if (c->attributes && !object_isnogood(c->attributes))
        freeobject(c->attributes);
    if (c->extra && !object_isnogood(c->extra))
        freeobject(c->extra);
    sysmem_freeptr(c);
    return 0;
}

KIV_EXPORT t_kiv_err class_copy(symbol* src_namespace, symbol* src_name, symbol* dst_namespace,
                                symbol* dst_name)
{
    kivclass* source = class_findbyname(src_namespace, src_name);
    if (!source)
        return -1;
    auto copy = reinterpret_cast<kivclass*>(sysmem_newptr(sizeof(kivclass)));
    if (!copy)
        return -1;
    // From here on both records use one list. Dropping the source's room makes its next append go
    // to a new list, so the copy does not gain the method.
    class_list_shared(source);
    // A shallow copy: the constructor, attributes and extra table are the same ones the source
    // uses, and file_name still names the source's file.
    std::memcpy(copy, source, sizeof *copy);
    // The copy goes through registration without the box flag, which is put back afterwards if the
    // source has it.
    copy->flags = (copy->flags & ~CLASS_FLAG_BOX) | CLASS_FLAG_ALIAS;
    copy->name = dst_name ? dst_name : src_name;
    // Without a target namespace the copy goes into the source's; without a target name it keeps
    // src_name.
    t_kiv_err r = class_register(dst_namespace ? dst_namespace : src_namespace, copy);
    if (source->flags & CLASS_FLAG_BOX)
        copy->flags |= CLASS_FLAG_BOX;
    return r;
}

}  // extern "C"
