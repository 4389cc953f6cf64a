// What the array operator classes share: class set-up on the value frame, the frame held
// under its locks, outlet values filled with references taken, elements sent on their own,
// and help texts.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/operator_class.h"
#include "kiv/atomarray.h"
#include "kiv/kernel.h"
#include "valueobj/value_frame.h"

namespace kiv::objects::arrays {

// An instance of the simpler classes: the frame lives in the obex; these are the settings.
struct t_arrayop {
    object ob;
    symbol* created_as; // the name the box was typed with
    long mode;          // chosen by that name
    t_atom_long first;  // rotation, split point, index or start
    t_atom_long second; // end
    char has_end;
    char flag;          // "remainder", "all", "unordered", "flatten"
    char flag2;         // "prefersym"
    t_atom_long offset; // "offset"
    void* plain[4];     // plain outlets, leftmost first
};

inline t_arrayop* op_alloc(kivclass* c, symbol* created_as = nullptr)
{
    auto x = static_cast<t_arrayop*>(object_alloc(c));
    if (x)
        x->created_as = created_as;
    return x;
}

// A class of the family with the frame's n value inlets and m value outlets (flags keep the
// class's own typed methods, ARRAYOBJ_OWN_*), "bang" and "assist".
kivclass* op_class(const char* name, method make, method free_fn, long size, long n, long m, method bang,
                   method assist, long argtype = 0, long argtype2 = 0, long flags = 0);

// Registration and help texts (common/operator_class.h).
using kiv::objects::assist_text;
using kiv::objects::helpname;
using kiv::objects::op_register;

// The frame's locks held for one computation: inlet values read, outlet values written.
class FrameLock {
public:
    FrameLock(void* x, long n, long m);
    ~FrameLock() { unlock(); }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;
    t_atomarray* in(long i) const { return frame_[i]; }
    t_atomarray* out(long i) const { return frame_[kArrayobjMaxInlets + i]; }
    long count(long i) const;
    atom* atoms(long i) const;
    void unlock();
    // Takes the same locks again after unlock.
    void relock();

private:
    void* x_;
    long n_;
    long m_;
    t_atomarray* frame_[kArrayobjFrameSize];
    bool held_ = true;
};

// Replaces an outlet value (held under its write lock) by the atoms, taking one reference to
// each distinct object for the value.
void set_value(t_atomarray* out, long ac, const atom* av);

// The box's own scratch room under "atomcache", made by the constructor.
void add_atom_cache(void* x);
atom* cache_acquire(void* x, long count);
void cache_release(void* x, atom* buffer);

// An element made ready to leave (a value object becomes its reference, retained into
// *retained), and sending one such element as "int", "float" or a one-word message
// ("<unknown>" for anything else).
void prep_element(const atom& element, atom* out, void** retained);
void send_element(void* outlet, const atom& a);
// Drops the references taken by prep_element.
void release_retained(void* retained);

// "in1" and "in2": settings read by the computations change under the frame's mutex.
void store_first(t_arrayop* x, t_atom_long n);
void store_second(t_arrayop* x, t_atom_long n);

// The atom's array when it holds a nested array, else null.
t_atomarray* nested_array(const atom& a);

// Stores the atoms, as the one nested array that holds copies of them, into the value inlet
// they came through (the frame's store, then "bang" at inlet 0).
long store_wrapped(void* x, long ac, atom* av);

// The long a constructor argument holds (0 when absent or not a number).
t_atom_long long_arg(long ac, const atom* av, long i);

// A recursive kernel mutex, for the classes that wait for the patch's answers.
t_systhread_mutex recursive_mutex_new();

}  // namespace kiv::objects::arrays
