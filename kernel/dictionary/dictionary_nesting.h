// Which dictionaries and atom arrays hold which, so that no store makes one hold itself.
#pragma once

#include <cstddef>
#include <vector>

#include "kiv/atom.h"

namespace kiv::data {

// The dictionary or atom array (live) that a holds, or null.
void* atom_container(const atom& a);

// The containers held by a list of atoms (repeats kept: each is one link); a few in place.
class held_containers {
public:
    void add(const atom& a)
    {
        if (a.a_type != atomtype_object)
            return;
        if (void* c = atom_container(a))
            push(c);
    }
    void add(t_atom_long ac, const atom* av)
    {
        for (t_atom_long i = 0; i < ac; ++i)
            add(av[i]);
    }
    // Any object, not looked at: for values leaving a holder, which may have been freed.
    void add_leaving(const atom& a)
    {
        if (a.a_type == atomtype_object && a.a_w.w_obj)
            push(a.a_w.w_obj);
    }
    void add_leaving(t_atom_long ac, const atom* av)
    {
        for (t_atom_long i = 0; i < ac; ++i)
            add_leaving(av[i]);
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    void* operator[](size_t i) const { return i < kFew ? few_[i] : more_[i - kFew]; }

private:
    void push(void* c)
    {
        if (n_ < kFew)
            few_[n_] = c;
        else
            more_.push_back(c);
        ++n_;
    }
    static constexpr size_t kFew = 4;
    void* few_[kFew];
    std::vector<void*> more_;
    size_t n_ = 0;
};

// Records that holder holds each of children, all in one step with the test: when check is set
// and one of them is holder or holds it, nothing is recorded and the result is false. Values made for holder (clones, values read from text) are recorded unchecked.
// No dictionary or array lock is taken.
bool nest_link(void* holder, const held_containers& children, bool check);
// Forgets one link of holder to each of children (objects it does not hold are skipped unread).
void nest_unlink(void* holder, const held_containers& children);
// The links of from to children become links of to (the values changed hands; others skipped).
void nest_move(void* from, void* to, const held_containers& children);
// The holder lets go of every container it holds (all its values go).
void nest_drop_all(void* holder);
// A container being freed: forgets its links.
void nest_forget(void* container);

// The atom forms, for one value.
bool nest_link_atoms(void* holder, t_atom_long ac, const atom* av, bool check);
void nest_unlink_atoms(void* holder, t_atom_long ac, const atom* av);

// Copies of nested values on this thread stop at kMaxCopyDepth levels. Each level of a copy is
// bracketed by copy_enter (false: copy nothing, some level is too deep) and copy_leave (false
// from the outermost level when some level was too deep; the error is posted then, once, with
// the caller's name).
inline constexpr int kMaxCopyDepth = 2000;
bool copy_enter();
bool copy_leave(const char* caller);

// Frees an object that a container released; releases nested past a fixed depth wait for the
// release at that depth, so that nested values of any depth take no deeper stack.
void free_released(void* o);

}  // namespace kiv::data
