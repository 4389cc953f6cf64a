// Class set-up, frame locks, outlet values and element output of the array operator classes.
#include "arrays/array_op.h"

#include <algorithm>

#include "valueobj/atom_cache.h"

namespace kiv::objects::arrays {
namespace {

// Looked up on the first call and then kept. Storing, acquiring and releasing the cache must all
// use this same key.
symbol* cache_key()
{
    static symbol* const k = gensym("atomcache");
    return k;
}

}  // namespace

// Gives null when the class can't be created. Otherwise the value frame is set up first, with n, m
// and flags passed on to it, and then the two shared methods are added.
kivclass* op_class(const char* name, method make, method free_fn, long size, long n, long m, method bang,
                   method assist, long argtype, long argtype2, long flags)
{
    kivclass* c = class_new(name, make, free_fn, size, nullptr, argtype, argtype2, 0);
    if (!c)
        return nullptr;
    arrayobj_setupclass(c, n, m, flags);
    class_addmethod(c, bang, "bang", 0);
    class_addmethod(c, assist, "assist", atomtype_cant, 0);
    return c;
}

// The locks are taken here and held_ starts out true, so the destructor releases them on every way
// out of the scope.
FrameLock::FrameLock(void* x, long n, long m) : x_(x), n_(n), m_(m)
{
    arrayobj_lock_direct(x, frame_, n, m);
}

// Does nothing while the locks are held, so they aren't taken twice. Values may have changed since
// unlock, so counts and atom pointers fetched earlier must be fetched again.
void FrameLock::relock()
{
    if (held_)
        return;
    arrayobj_lock_direct(x_, frame_, n_, m_);
    held_ = true;
}

// The index goes straight into the frame, so 0 is the first inlet; an absent array counts as 0
// atoms, and atoms gives null for it.
long FrameLock::count(long i) const
{
    return frame_[i] ? static_cast<long>(frame_[i]->count) : 0;
}

atom* FrameLock::atoms(long i) const
{
    return frame_[i] ? frame_[i]->atoms : nullptr;
}

void FrameLock::unlock()
{
    // The flag makes a second call harmless, as happens when a method unlocks early and the
    // destructor follows.
    if (held_)
        arrayobj_unlock(x_, frame_);
    held_ = false;
}

void set_value(t_atomarray* out, long ac, const atom* av)
{
    if (!out)
        return;
    // Collects each object once, so the atoms A, A, B take one reference to A and one to B.
    std::vector<void*> held;
    for (long i = 0; i < ac; ++i)
        if (av[i].a_type == atomtype_object && av[i].a_w.w_obj &&
            std::find(held.begin(), held.end(), av[i].a_w.w_obj) == held.end())
            held.push_back(av[i].a_w.w_obj);
    // The new references come first: an object may be in both the old and the new value.
    for (void* o : held)
        object_retain(o);
    // The variants without locking are used because the caller already holds the write lock on
    // out.
    atomarray_dispose_nolock(out);
    atomarray_setatoms_nolock(out, ac, av);
}

void add_atom_cache(void* x)
{
    object_obex_store(x, cache_key(), atom_cache_new());
}

// At least one atom is requested, even for an empty result. Each buffer goes back through
// cache_release with the same x.
atom* cache_acquire(void* x, long count)
{
    return arrayobj_acquireatomcache_ext(x, std::max(count, 1L), cache_key());
}

void cache_release(void* x, atom* buffer)
{
    arrayobj_releaseatomcache_ext(x, buffer, cache_key());
}

void prep_element(const atom& element, atom* out, void** retained)
{
    arrayobj_prep_atom_for_output(&element, out, retained, 0);
}

void send_element(void* outlet, const atom& a)
{
    switch (a.a_type) {
    case atomtype_long:
        outlet_int(outlet, a.a_w.w_long);
        break;
    case atomtype_float:
        outlet_float(outlet, a.a_w.w_float);
        break;
    case atomtype_symbol:
        // The symbol is sent as the message itself, without arguments.
        outlet_anything(outlet, a.a_w.w_sym, 0, nullptr);
        break;
    default:
        outlet_anything(outlet, gensym("<unknown>"), 0, nullptr);
        break;
    }
}

void release_retained(void* retained)
{
    if (retained)
        object_release(retained);
}

// The null frame with no inlets or outlets takes the lock without fetching any values; the
// matching unlock passes null too.
void store_first(t_arrayop* x, t_atom_long n)
{
    arrayobj_lock_direct(x, nullptr, 0, 0);
    x->first = n;
    arrayobj_unlock(x, nullptr);
}

void store_second(t_arrayop* x, t_atom_long n)
{
    arrayobj_lock_direct(x, nullptr, 0, 0);
    x->second = n;
    arrayobj_unlock(x, nullptr);
}

t_atomarray* nested_array(const atom& a)
{
    // The order matters: the type is checked before the object pointer is read, and the pointer
    // before its class is asked for.
    return a.a_type == atomtype_object && a.a_w.w_obj && object_classname(a.a_w.w_obj) == gensym("atomarray")
               ? static_cast<t_atomarray*>(a.a_w.w_obj)
               : nullptr;
}

long store_wrapped(void* x, long ac, atom* av)
{
    t_atomarray* wrapped = atomarray_new(0, nullptr);
    if (!wrapped)
        return 0;
    // The flag is set before the atoms go in, so the array is already marked as owning its objects
    // when the copies arrive.
    atomarray_flags(wrapped, ATOMARRAY_FLAG_OWNS_OBJECTS);
    // With no atoms the array stays empty and is still stored, as one atom holding an empty array.
    if (ac > 0)
        atomarray_setatoms_clone(wrapped, ac, av);
    atom a;
    atom_setobj(&a, wrapped);
    return arrayobj_atomproc_default_impl(x, 1, &a, 0, 0);
}

t_atom_long long_arg(long ac, const atom* av, long i)
{
    // The bounds test comes first, so av is not read past its end; i is expected to be 0 or more.
    if (i >= ac || (av[i].a_type != atomtype_long && av[i].a_type != atomtype_float))
        return 0;
    return atom_getlong(av + i);
}

// Recursive, so a thread that already holds the mutex can lock it again without blocking itself;
// it needs one unlock for each lock.
t_systhread_mutex recursive_mutex_new()
{
    t_systhread_mutex m = nullptr;
    systhread_mutex_new(&m, SYSTHREAD_MUTEX_RECURSIVE);
    return m;
}

}  // namespace kiv::objects::arrays
