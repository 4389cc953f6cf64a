// Calls through `method` pointers. Every cast of a method to a concrete call shape lives
// here (and in method_call.cpp), so the calling convention is assumed in one place only:
// x86-64 System V, where integer and pointer arguments travel in the same registers and
// stack slots whether or not the callee is variadic, and a callee reads only the words
// it declares.
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

// Eight pointer-sized argument words after the object.
using method_words = void* [8];

// m(x, w[0] .. w[7]); the method reads as many words as it declares.
void* call_method_words(method m, void* x, const method_words& w);
// m(w[0] .. w[7]): a constructor, which takes no object.
void* call_constructor_words(method m, const method_words& w);
// m(x): a free function.
void call_free_method(method m, void* x);
// m(x, a): a one-argument method (clone, getname and the like).
void* call_method_1(method m, void* x, void* a);
// m(x, a, b).
void* call_method_2(method m, void* x, void* a, void* b);
// m(x, s, ac, av): a gimme method.
void* call_method_gimme(method m, void* x, symbol* s, t_atom_long ac, atom* av);
// m(x, s, ac, av, rv): a gimme method with a result atom (also the gimmeback form).
void* call_method_gimme_result(method m, void* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
// m(s, ac, av): a gimme constructor, which takes no object.
void* call_constructor_gimme(method m, symbol* s, t_atom_long ac, atom* av);
// m(x, attr, w[0] .. w[7]): an attribute getter or setter.
void* call_accessor_words(method m, void* x, void* attr, const method_words& w);

// Calls with converted values: each atom of the list is one argument, a float as a
// double and anything else as its 64-bit word. The shapes are every float/word mix of
// up to four values and five to eight words; with_object puts x first. False (no call)
// when the list has no shape.
bool call_converted(method m, void* x, bool with_object, t_atom_long n, const atom* values, void*& result);

// The calls of call_converted by shape: f(m, x, values) reads the values' words only.
using shape_fn = void* (*)(method, void*, const atom*);
struct call_shapes {
    static constexpr t_atom_long kMaxMixed = 4;  // values in a list that holds a float
    static constexpr t_atom_long kMaxWords = 8;  // values in a list of words only
    shape_fn mixed[kMaxMixed + 1][1u << kMaxMixed];  // [count][float mask]
    shape_fn words[kMaxWords + 1];                   // [count], no float

    // The call for n values with floats at the bits of float_mask; null when none.
    shape_fn find(t_atom_long n, unsigned float_mask) const
    {
        if (n < 0 || n > kMaxWords)
            return nullptr;
        if (!float_mask)
            return words[n];
        return n <= kMaxMixed ? mixed[n][float_mask] : nullptr;
    }
};
// Methods taking the object first.
extern const call_shapes g_object_shapes;

// The generic function type, through which casts between function types pass.
using any_fn = void (*)();

// A function of any shape as a `method` (for storing in message lists).
template <class R, class... A>
inline method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<any_fn>(f));
}
template <class R, class... A>
inline method as_method(R (*f)(A..., ...))
{
    return reinterpret_cast<method>(reinterpret_cast<any_fn>(f));
}

// A method as a function of the given type.
template <class F>
inline F method_as(method m)
{
    return reinterpret_cast<F>(reinterpret_cast<any_fn>(m));
}

// A method held in a data word (a method's answer, a cache marker).
inline method method_from_word(const void* w)
{
    return reinterpret_cast<method>(const_cast<void*>(w));
}

}  // namespace kiv::objects
