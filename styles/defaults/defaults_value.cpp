// Values of defaults attributes: reading and changing a default, update records and
// transactions, and the comparison of an object's value with its default.
#include <algorithm>

#include "defaults/defaults_internal.h"

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::styles::defaults {

// Reads, changes and compares defaults, whose values sit in a "value" attribute as plain atoms or
// as an atom array object; this function tells the two apart and the rest branches on its answer.
// A change reads the old value, then notifies clients at once or files the change in the open
// transaction, and stores the new value last. Readers look for the nearest default, from the
// object through its patcher to the program-wide instance. Transactions run between a begin and an
// end call, and the hooks for dynamic colours are shared by the whole program.
t_atomarray* value_object(void* defattr)
{
    auto value = defattr ? static_cast<t_attr*>(object_attr_get(defattr, syms().value)) : nullptr;
    if (!value || value->type != syms().object)
        return nullptr;
    void* o = object_attr_getobj(defattr, syms().value);
    return o && !object_isnogood(o) && object_classname(o) == syms().atomarray ? static_cast<t_atomarray*>(o)
                                                                                : nullptr;
}

// True with an empty vector means an empty value; false means there is no value or it cannot be
// read. The vector is cleared in either case.
bool value_atoms(void* defattr, std::vector<atom>& out)
{
    out.clear();
    if (!defattr || !object_attr_get(defattr, syms().value))
        return false;
    if (t_atomarray* o = value_object(defattr)) {
        long ac = 0;
        atom* av = nullptr;
        // These atoms belong to the array, so they are copied and not freed, unlike the block read
        // further down.
        if (atomarray_getatoms(o, &ac, &av) == 0 && av)
            out.assign(av, av + ac);
        return true;
    }
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(defattr, syms().value, &ac, &av) != 0) {
        sysmem_freeptr(av);
        return false;
    }
    if (av)
        out.assign(av, av + ac);
    sysmem_freeptr(av);
    return true;
}

void value_store(void* defattr, long ac, const atom* av)
{
    // An existing array is refilled in place, so the value attribute keeps pointing to the same
    // object.
    if (t_atomarray* o = value_object(defattr))
        atomarray_setatoms(o, ac, av);
    else
        object_attr_setvalueof(defattr, syms().value, ac, const_cast<atom*>(av));
}

// An atom array is duplicated, so the new default has one of its own to free; a null atom gives
// the single value 0.
void* value_attr_new(const atom* a)
{
    void* o = a && atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    if (o && !object_isnogood(o) && object_classname(o) == syms().atomarray)
        return attribute_new_obj("value", syms().object, 0, atomarray_duplicate(static_cast<t_atomarray*>(o)));
    atom zero;
    atom_setlong(&zero, 0);
    return attribute_new_atoms("value", syms().atom, 0, 1, const_cast<atom*>(a ? a : &zero));
}

// Starting from a null pointer asks the getter for a block of its own, which is freed here once
// the atoms are copied.
bool object_value(void* obj, symbol* attrname, std::vector<atom>& out)
{
    out.clear();
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool read = object_attr_getvalueof(obj, attrname, &ac, &av) == 0;
    if (read && av)
        out.assign(av, av + ac);
    sysmem_freeptr(av);
    return read;
}

bool same_atoms(long ac, const atom* av, const std::vector<atom>& other)
{
    // A negative count is turned away before the cast, which would make it a huge number. Lengths
    // must match too, so 0 0 0 and 0 0 0 1 differ.
    if (ac < 0 || static_cast<size_t>(ac) != other.size())
        return false;
    for (long i = 0; i < ac; ++i)
        if (!atom_equal(const_cast<atom*>(av + i), const_cast<atom*>(&other[static_cast<size_t>(i)])))
            return false;
    return true;
}

// Works in two ways. If the caller brings a buffer, *ac is its room and extra values are cut: four
// values into room for three give three. Otherwise a block is allocated for the caller to free,
// with space for at least one atom so that an empty value still gives a pointer.
t_kiv_err give_out(const std::vector<atom>& values, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    if (*ac > 0 && *av) {
        const auto n = std::min<size_t>(static_cast<size_t>(*ac), values.size());
        std::copy_n(values.begin(), n, *av);
        *ac = static_cast<t_atom_long>(n);
        return 0;
    }
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(std::max<size_t>(values.size(), 1) * sizeof(atom))));
    if (!*av) {
        *ac = 0;
        return -4;
    }
    std::copy(values.begin(), values.end(), *av);
    *ac = static_cast<t_atom_long>(values.size());
    return 0;
}

namespace {

// Files the change in the open transaction: a class attribute's first change keeps the old
// value, later ones replace the new value.
void file_pending(t_defaults* d, const t_defaults_update& change)
{
    Pending& p = (*d->pending)[change.classname][change.attrname];
    // A fresh entry has no defaults pointer yet, which marks the first change of this class
    // attribute. Going from 1 to 2 and then from 2 to 5 leaves one record from 1 to 5.
    if (!p.record.defaults) {
        p.record = change;
        p.oldv.assign(change.oldargv, change.oldargv + change.oldargc);
    }
    p.newv.assign(change.newargv, change.newargv + change.newargc);
    // The incoming record points to memory that ends with defaults_attr_set, and assigning a
    // vector can move its storage, so the pointers are set anew to the entry's own copies each
    // time.
    p.record.oldargc = static_cast<long>(p.oldv.size());
    p.record.oldargv = p.oldv.data();
    p.record.newargc = static_cast<long>(p.newv.size());
    p.record.newargv = p.newv.data();
}

}  // namespace

}  // namespace kiv::styles::defaults

using namespace kiv::styles::defaults;

namespace {

// Starts with null entries, in which case defaults_setdefaultvalue uses the plain comparison for
// every attribute.
t_defaults_hooks g_hooks{};

// The patcher of an object: its obex "#P", else the patcher of its box ("#B").
void* patcher_of(void* obj)
{
    void* found = nullptr;
    if (object_obex_lookup(obj, syms().box_patcher, &found) == 0 && found)
        return found;
    void* box = nullptr;
    // What is stored under "#B" counts only if its class is a box class, since it is then used as
    // a box.
    if (object_obex_lookup(obj, gensym("#B"), &box) == 0 && box && class_is_box(object_class(box)))
        return jbox_get_patcher(static_cast<object*>(box));
    return nullptr;
}

}  // namespace

extern "C" {

const t_defaults_hooks* defaults_hooks(void)
{
    return &g_hooks;
}

// Swaps the whole set and returns the former one, so a caller can put it back; null clears all
// hooks.
t_defaults_hooks defaults_sethooks(const t_defaults_hooks* hooks)
{
    const t_defaults_hooks previous = g_hooks;
    g_hooks = hooks ? *hooks : t_defaults_hooks{};
    return previous;
}

t_kiv_err defaults_attr_get(t_defaults*, void* defattr, t_atom_long* argc, atom** argv)
{
    std::vector<atom> values;
    if (!value_atoms(defattr, values))
        return -1;
    return give_out(values, argc, argv);
}

t_kiv_err defaults_attr_set(t_defaults* d, void* defattr, t_atom_long argc, atom* argv)
{
    std::vector<atom> old;
    // With no default to change the call counts as done and returns 0; bad arguments below give
    // -1.
    if (!d || !defattr || !value_atoms(defattr, old))
        return 0;
    if (argc < 0 || (argc > 0 && !argv))
        return -1;
    // The record borrows the local copy of the old value and the caller's atoms, so receivers have
    // to copy what they keep beyond this call.
    t_defaults_update change{d,
                             static_cast<long>(old.size()),
                             old.data(),
                             object_attr_getsym(defattr, syms().attrname),
                             object_attr_getsym(defattr, syms().classname),
                             static_cast<long>(argc),
                             argv,
                             static_cast<t_attr*>(defattr)->name};
    // In a transaction the change is filed and clients hear of it at the end; outside one they are
    // notified right away. While they are, the default still reads as its old value, and the new
    // one is found in the record.
    if (d->transaction && d->pending)
        file_pending(d, change);
    else
        object_notify(d, syms().defaultvaluechanged, &change);
    // Stored at once even inside a transaction; only the notification waits.
    value_store(defattr, static_cast<long>(argc), argv);
    // Changes to a defaults object carried by a patcher or an object do not mark the program-wide
    // one as changed.
    if (d == defaults_getinstance())
        d->changed = 1;
    return 0;
}

void defaults_update_transaction_begin(t_defaults* d)
{
    if (!d)
        return;
    d->transaction = 1;
    // A second begin goes on with the same table. Begins are not counted, so the first end closes
    // the transaction.
    if (!d->pending)
        d->pending = new PendingTable;
}

void defaults_update_transaction_end(t_defaults* d)
{
    if (!d)
        return;
    // Clients read the pending table while handling this notification, so it is deleted only
    // afterwards.
    object_notify(d, syms().defaultupdatetransaction, nullptr);
    delete d->pending;
    d->pending = nullptr;
    d->transaction = 0;
}

void defaults_update_transaction_object_apply(t_defaults* d, void* obj)
{
    if (!d || !d->pending || !obj)
        return;
    // The changes are grouped by class name, so an object meets only those of its own class.
    auto cls = d->pending->find(object_classname(obj));
    if (cls == d->pending->end())
        return;
    for (auto& [attrname, pending] : cls->second)
        defaults_setdefaultvalue(obj, &pending.record);
}

// Moves an object to the new default only if it still shows the old one. With a change from 12 to
// 14, an object at 12 becomes 14 and an object at 20 keeps its value.
void defaults_setdefaultvalue(void* obj, t_defaults_update* record)
{
    if (!obj || !record || !record->attrname)
        return;
    // Attributes with dynamic colours are left entirely to the hooks; the old value is not
    // compared, and without an apply hook nothing happens.
    if (g_hooks.dynamiccolor_supported && g_hooks.dynamiccolor_supported(obj, record->attrname)) {
        if (g_hooks.dynamiccolor_apply)
            g_hooks.dynamiccolor_apply(obj, record->attrname);
        return;
    }
    std::vector<atom> current;
    if (object_value(obj, record->attrname, current) && same_atoms(record->oldargc, record->oldargv, current))
        object_attr_setvalueof(obj, record->attrname, record->newargc, record->newargv);
}

// The first defaults object that holds the class attribute wins: the object's own, then its
// patcher's, then the program-wide one. The caller must free the atoms only when the allocated
// flag comes back as 1.
t_kiv_err defaults_attr_getvalueof(void* obj, symbol* attrname, long* argc, atom** argv, char* allocated)
{
    if (!obj || !attrname || !argc || !argv)
        return -1;
    symbol* classname = object_classname(obj);
    void* defattr = nullptr;
    void* own = nullptr;
    void* patcher = nullptr;
    if (object_obex_lookup(obj, syms().defaults, &own) == 0 && is_defaults(own))
        defattr = defaults_class_attr_get(static_cast<t_defaults*>(own), classname, attrname);
    if (!defattr && (patcher = patcher_of(obj)) && object_obex_lookup(patcher, syms().defaults, &own) == 0 &&
        is_defaults(own))
        defattr = defaults_class_attr_get(static_cast<t_defaults*>(own), classname, attrname);
    if (!defattr)
        defattr = defaults_class_attr_get(defaults_getinstance(), classname, attrname);
    if (!defattr)
        return -1;
    // The caller gets the array's own atoms, without a copy, so the flag is 0 and the pointer is
    // good only as long as the array is unchanged.
    if (t_atomarray* o = value_object(defattr)) {
        if (allocated)
            *allocated = 0;
        return atomarray_getatoms(o, argc, argv) == 0 ? 0 : -1;
    }
    std::vector<atom> values;
    // A zero count and null pointer make give_out allocate a block, which passes to the caller.
    t_atom_long n = 0;
    atom* block = nullptr;
    if (!value_atoms(defattr, values) || give_out(values, &n, &block) != 0)
        return -1;
    *argc = static_cast<long>(n);
    *argv = block;
    if (allocated)
        *allocated = 1;
    return 0;
}

// Gives 1 when the object's value equals its default. A difference, an unreadable value and the
// lack of any default all give 0.
t_atom_long defaults_comparevalue(void* obj, symbol* attrname)
{
    long ac = 0;
    atom* av = nullptr;
    char allocated = 0;
    if (defaults_attr_getvalueof(obj, attrname, &ac, &av, &allocated) != 0)
        return 0;
    std::vector<atom> current;
    const bool same = object_value(obj, attrname, current) && same_atoms(ac, av, current);
    if (allocated)
        sysmem_freeptr(av);
    return same ? 1 : 0;
}

}  // extern "C"
