// Filling a binbuf with messages: insert (with "#n" references), set and append (with "$n"
// references, separators and escapes), handles and formats.
#include <cstdarg>
#include <cstring>
#include <string>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "binbuf/binbuf_internal.h"
#include "atoms/entered_atoms.h"

using kiv::symbols::convert_entered;

namespace {

constexpr int format_max = 32;  // atoms of one binbuf_vinsert

bool is_dollar_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "#n" becomes a dollar atom, "#n" and a non-digit a dollar-symbol.
void convert_pounds(short ac, atom* av)
{
    for (short i = 0; i < ac; ++i) {
        atom& a = av[i];
        if (a.a_type != atomtype_symbol || !a.a_w.w_sym || !a.a_w.w_sym->name)
            continue;
        const char* name = a.a_w.w_sym->name;
        if (name[0] != '#' || !is_dollar_digit(name[1]))
            continue;
        // "#1" becomes dollar 1 and "#1foo" the dollar-symbol "1foo"; "#12" matches neither
        // branch, since its third character is a digit, and stays a symbol.
        if (!name[2]) {
            a.a_type = atomtype_dollar;
            a.a_w.w_long = name[1] - '0';
        } else if (!is_dollar_digit(name[2])) {
            a.a_type = atomtype_dollar_symbol;
            a.a_w.w_sym = gensym(name + 1);
        }
    }
}

}  // namespace

extern "C" {

// Rewrites the caller's own atoms in place before storing them, then appends a semicolon, so that
// one call makes one message. An ac of zero or less adds nothing, not even the semicolon.
KIV_EXPORT void binbuf_insert(binbuf* b, symbol* s, short ac, atom* av)
{
    if (!b || !av)
        return;
    if (ac > binbuf_message_max) {
        warn("message too long");
        ac = binbuf_message_max;
    }
    if (ac <= 0)
        return;
    convert_pounds(ac, av);
    binbuf_insq(b, ac, av, 1, 0);
    atom semicolon{};
    semicolon.a_type = atomtype_semicolon;
    binbuf_insq(b, 1, &semicolon, 1, 0);
}

// Unlike binbuf_insert this adds no closing semicolon. With a null av or an ac not above zero it
// just empties the binbuf.
KIV_EXPORT void binbuf_set(binbuf* b, symbol* s, short ac, atom* av)
{
    if (!b)
        return;
    if (ac > 0 && av)
        convert_entered(ac, av);
    binbuf_clear(b);
    if (ac > 0 && av)
        binbuf_insq(b, ac, av, 0, 0);
}

KIV_EXPORT void binbuf_append(binbuf* b, symbol* s, short ac, atom* av)
{
    if (!b || ac <= 0 || !av)
        return;
    convert_entered(ac, av);
    binbuf_insq(b, ac, av, 1, 0);
}

KIV_EXPORT void binbuf_inshandle(binbuf* b, long** h, long n)
{
    if (!b || !h || !*h || n <= 0)
        return;
    // The count is cut to the longs the handle really holds, so that the loop does not read past
    // its end.
    const long held = static_cast<long>(sysmem_handlesize(reinterpret_cast<t_handle>(h)) / sizeof(long));
    if (n > held)
        n = held;
    // A handle of 600 longs takes three appends, of 256, 256 and 88. A failed append ends the loop
    // with the earlier batches still in the binbuf.
    atom batch[256];
    for (long done = 0; done < n;) {
        short k = 0;
        while (k < 256 && done + k < n) {
            batch[k].a_type = atomtype_long;
            batch[k].a_w.w_long = (*h)[done + k];
            ++k;
        }
        if (binbuf_insq(b, k, batch, 1, 0) != 0)
            return;
        done += k;
    }
}

KIV_EXPORT void binbuf_valistinsert(binbuf* b, const char* fmt, va_list args)
{
    if (!b || !fmt)
        return;
    atom atoms[format_max];
    short count = 0;
    for (const char* p = fmt; *p && count < format_max; ++p) {
        atom& a = atoms[count];
        switch (*p) {
        case 'l':
            a.a_type = atomtype_long;
            // Each 'l' argument must be passed as an int, since va_arg reads exactly that type and
            // a mismatch is undefined.
            a.a_w.w_long = va_arg(args, int);
            break;
        case 'f':
            a.a_type = atomtype_float;
            // A float passed through "..." arrives promoted to double, so it is fetched as one and
            // narrowed again.
            a.a_w.w_float = static_cast<float>(va_arg(args, double));
            break;
        case 's':
            a.a_type = atomtype_symbol;
            a.a_w.w_sym = va_arg(args, symbol*);
            break;
        case 'o':
            a.a_type = atomtype_object;
            a.a_w.w_obj = va_arg(args, void*);
            break;
        default:
            // Other letters take no argument and no slot: continue skips ++count, so the next
            // known letter reuses this atom.
            continue;
        }
        ++count;
    }
    binbuf_insert(b, nullptr, count, atoms);
}

KIV_EXPORT void binbuf_vinsert(binbuf* b, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

}  // extern "C"
