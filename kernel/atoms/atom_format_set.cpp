// atom_setformat: atoms built from a format of one-letter codes and the values after it.
#include <cstdarg>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/binbuf.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "atoms/atom_format_internal.h"

using kiv::atomformat::own_list_capacity;
using kiv::atomformat::read_value_into;

namespace {

// The list being filled: its atoms, capacity and the number made so far.
struct Builder {
    // Not owned: this points either to the caller's array or to the local array in
    // atom_setformat_va.
    atom* atoms;
    long capacity;
    long made = 0;

    long room() const { return capacity - made; }
    // Has no bounds check. The format loop ensures room for one atom before each code, and array
    // codes limit themselves with fit().
    atom* next() { return atoms + made++; }
    // How many of n atoms fit; 0 for a count below 1.
    long fit(long n) const { return n < 1 ? 0 : (n < room() ? n : room()); }
};

symbol* text_symbol(const char* text)
{
    return gensym(text ? text : "<NULL>");
}

// Adds n atoms, the i-th set by fn(atom*, i); nothing for a null array.
template <class T, class Fn>
void add_array(Builder& b, int n, const T* vals, Fn fn)
{
    // The caller has already taken both count and pointer from the arguments, so returning here
    // leaves the next code reading the right value.
    if (!vals)
        return;
    // Fixed before the loop because next() shrinks the room. With capacity 10, 8 made and n 5, two
    // atoms are added and the other three values are dropped.
    const long k = b.fit(n);
    for (long i = 0; i < k; ++i)
        fn(b.next(), vals[i]);
}

// Handles one code, reading its values from args. Characters that are not codes add nothing.
void add_code(Builder& b, char code, va_list& args)
{
    // Each case must take exactly the arguments its code stands for, in order and with the right
    // types, even when it stores nothing. Otherwise all later codes read the wrong values.
    switch (code) {
    case 'c':
    case 'l':
        // Variadic calls promote char to int, so both codes read an int. A full t_atom_long must
        // be passed with 'x'.
        atom_setlong(b.next(), static_cast<t_atom_long>(va_arg(args, int)));
        break;
    case 'x':
        atom_setlong(b.next(), va_arg(args, t_atom_long));
        break;
    case 'd':
    case 'f':
        // A float argument is promoted to double in a variadic call, so one read serves both
        // codes.
        atom_setfloat(b.next(), va_arg(args, double));
        break;
    case 's':
        atom_setsym(b.next(), va_arg(args, symbol*));
        break;
    case 'z':
        atom_setsym(b.next(), text_symbol(va_arg(args, const char*)));
        break;
    case 'o':
        atom_setobj(b.next(), va_arg(args, void*));
        break;
    case 'a': {
        const atom* a = va_arg(args, const atom*);
        // The slot is claimed before the null test, so a null pointer still yields an atom, the
        // long 0, and later atoms keep their positions.
        atom* dst = b.next();
        if (a)
            *dst = *a;
        else
            atom_setlong(dst, 0);
        break;
    }
    case 'A': {
        // The count is read in its own statement because C++ does not fix the order in which
        // function arguments are evaluated. The other array codes do the same.
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, const atom*), [](atom* d, const atom& v) { *d = v; });
        break;
    }
    case 'C': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, const unsigned char*), [](atom* d, unsigned char v) { atom_setlong(d, v); });
        break;
    }
    case 'L':
        // Warns, then falls through to be handled exactly as 'X'.
        object_post(nullptr, "atom_setformat: warning! 'L' is ambiguous!");
        [[fallthrough]];
    case 'X': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, const t_atom_long*), [](atom* d, t_atom_long v) { atom_setlong(d, v); });
        break;
    }
    case 'D': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, const double*), [](atom* d, double v) { atom_setfloat(d, v); });
        break;
    }
    case 'F': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, const float*),
                  [](atom* d, float v) { atom_setfloat(d, static_cast<double>(v)); });
        break;
    }
    case 'S': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, symbol* const*), [](atom* d, symbol* v) { atom_setsym(d, v); });
        break;
    }
    case 'O': {
        const int n = va_arg(args, int);
        add_array(b, n, va_arg(args, void* const*), [](atom* d, void* v) { atom_setobj(d, v); });
        break;
    }
    case 'Z': {
        const int n = va_arg(args, int);
        const char* const* texts = va_arg(args, const char* const*);
        // Bypasses add_array because a null array here still adds k atoms, each the symbol
        // "<NULL>".
        const long k = b.fit(n);
        for (long i = 0; i < k; ++i)
            atom_setsym(b.next(), text_symbol(texts ? texts[i] : nullptr));
        break;
    }
    case 'b': {
        binbuf* bb = va_arg(args, binbuf*);
        // The room is at least 1 here, thanks to the format loop. That matters: atom_setbinbuf
        // allocates its own block when given a count of 0, and otherwise fills dst in place and
        // returns the number made in n.
        long n = b.room();
        atom* dst = b.atoms + b.made;
        atom_setbinbuf(&n, &dst, bb);
        b.made += n;
        break;
    }
    case 'p': {
        const char* text = va_arg(args, const char*);
        if (text) {
            long n = b.room();
            atom* dst = b.atoms + b.made;
            atom_setparse(&n, &dst, text);
            b.made += n;
        }
        break;
    }
    case 'v': {
        void* obj = va_arg(args, void*);
        b.made += read_value_into(obj, nullptr, b.atoms + b.made, b.room());
        break;
    }
    case '@': {
        // Both arguments are read before the name is tested, so a null name skips the value
        // without shifting the arguments that follow.
        symbol* name = va_arg(args, symbol*);
        void* obj = va_arg(args, void*);
        if (name)
            b.made += read_value_into(obj, name, b.atoms + b.made, b.room());
        break;
    }
    default:
        break;
    }
}

}  // namespace

// A nonzero *ac with a non-null *av means caller storage of that capacity. Otherwise the atoms are
// collected locally and handed out in a new sysmem block, which the caller must free.
t_kiv_err atom_setformat_va(long* ac, atom** av, const char* fmt, va_list args)
{
    if (!ac || !av)
        return -2;
    const bool caller_storage = *ac != 0 && *av != nullptr;
    if (caller_storage && *ac < 0) {
        *ac = 0;
        return 0;
    }
    atom own[own_list_capacity];
    Builder b{caller_storage ? *av : own, caller_storage ? *ac : own_list_capacity};

    va_list walk;
    // The walk uses a copy, so the caller's list is not advanced. It also gives add_code a real
    // va_list to bind by reference, as a va_list parameter may have decayed to a pointer.
    va_copy(walk, args);
    // A full list ends the walk without an error: "lll" with capacity 2 makes two atoms and
    // returns 0.
    for (const char* p = fmt; p && *p && b.made < b.capacity; ++p)
        add_code(b, *p, walk);
    va_end(walk);

    *ac = b.made;
    // With no atoms made and no caller storage, nothing is allocated and *av stays as it was, so
    // callers must go by *ac.
    if (caller_storage || b.made == 0)
        return 0;
    const t_ptr_uint bytes = static_cast<t_ptr_uint>(b.made) * sizeof(atom);
    auto* block = reinterpret_cast<atom*>(sysmem_newptr(bytes));
    if (!block) {
        *av = nullptr;
        *ac = 0;
        return -4;
    }
    // The local array ends with this call, so its atoms must move to the block before the pointer
    // is handed out.
    std::memcpy(block, own, bytes);
    *av = block;
    return 0;
}

extern "C" KIV_EXPORT t_kiv_err atom_setformat(long* ac, atom** av, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const t_kiv_err err = atom_setformat_va(ac, av, fmt, args);
    va_end(args);
    return err;
}
