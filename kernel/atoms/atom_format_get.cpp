// atom_getformat: atoms taken apart into the variables a format's pointers name.
#include <cstdarg>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/post.h"

namespace {

// The atoms and the index of the next one to read.
struct Reader {
    const atom* atoms;
    long count;
    long index = 0;

    const atom* here() const { return atoms + index; }
    // How many of n atoms remain to be read; 0 for a count below 1.
    long fit(long n) const { return n < 1 ? 0 : (n < count - index ? n : count - index); }
};

// Stores one converted atom through a pointer (nothing for null) and moves on by one.
template <class T, class Fn>
void get_one(Reader& r, T* out, Fn convert)
{
    if (out)
        *out = convert(r.here());
    ++r.index;
}

// Stores min(n, remaining) converted atoms and moves on by that number.
template <class T, class Fn>
void get_many(Reader& r, int n, T* out, Fn convert)
{
    const long k = r.fit(n);
    if (out)
        for (long i = 0; i < k; ++i)
            out[i] = convert(r.atoms + r.index + i);
    r.index += k;
}

char to_char(const atom* a)
{
    return static_cast<char>(atom_getlong(a) & 0xff);
}
t_atom_long to_long(const atom* a)
{
    return atom_getlong(a);
}
double to_double(const atom* a)
{
    return atom_getfloat(a);
}
float to_float(const atom* a)
{
    return static_cast<float>(atom_getfloat(a));
}
void* to_obj(const atom* a)
{
    return atom_getobj(a);
}
symbol* to_sym(const atom* a)
{
    return atom_getsym(a);
}
const char* to_text(const atom* a)
{
    return atom_getsym(a)->name;
}
atom to_atom(const atom* a)
{
    return *a;
}

// Handles one code, taking its pointers from args; other characters take nothing.
void get_code(Reader& r, char code, va_list& args)
{
    switch (code) {
    case 'a': get_one(r, va_arg(args, atom*), to_atom); break;
    case 'c': get_one(r, va_arg(args, char*), to_char); break;
    case 'l':
    case 'x': get_one(r, va_arg(args, t_atom_long*), to_long); break;
    case 'd': get_one(r, va_arg(args, double*), to_double); break;
    case 'f': get_one(r, va_arg(args, float*), to_float); break;
    case 'o': get_one(r, va_arg(args, void**), to_obj); break;
    case 's': get_one(r, va_arg(args, symbol**), to_sym); break;
    case 'z': get_one(r, va_arg(args, const char**), to_text); break;
    case 'L':
        object_post(nullptr, "atom_getformat: warning! 'L' is ambiguous!");
        [[fallthrough]];
    case 'X': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, t_atom_long*), to_long);
        break;
    }
    case 'A': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, atom*), to_atom);
        break;
    }
    case 'C': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, char*), to_char);
        break;
    }
    case 'D': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, double*), to_double);
        break;
    }
    case 'F': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, float*), to_float);
        break;
    }
    case 'O': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, void**), to_obj);
        break;
    }
    case 'S': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, symbol**), to_sym);
        break;
    }
    case 'Z': {
        const int n = va_arg(args, int);
        get_many(r, n, va_arg(args, const char**), to_text);
        break;
    }
    default:
        break;
    }
}

}  // namespace

t_kiv_err atom_getformat_va(long ac, atom* av, const char* fmt, va_list args)
{
    if (ac <= 0 || !av)
        return 0;
    Reader r{av, ac};
    va_list walk;
    va_copy(walk, args);
    for (const char* p = fmt; p && *p && r.index < r.count; ++p)
        get_code(r, *p, walk);
    va_end(walk);
    return 0;
}

extern "C" KIV_EXPORT t_kiv_err atom_getformat(long ac, atom* av, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const t_kiv_err err = atom_getformat_va(ac, av, fmt, args);
    va_end(args);
    return err;
}
