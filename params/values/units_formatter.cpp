// Custom unit texts. The format comes from files and users, so it never reaches printf as it
// stands: it is read here, and each placeholder is passed on alone, rebuilt from parts known to
// be safe, with an argument of its own kind.
#include "values/units_formatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// Registers a box class whose object holds one format symbol, and uses it to decorate display
// texts. parse_format cuts the format into literals and rebuilt placeholders; formatter_getargs
// and formatter_eval both run it on the same symbol, so atoms and placeholders match by order.
// param_units_decorate makes a formatter from the units, asks for typed atoms, fills them by type
// and has them printed. When that yields nothing, it falls back to the text, a blank and the
// units.
constexpr long kFormatSize = 4096;
constexpr long kDisplaySize = 256;
// Even %.99f of the largest double, with 309 digits before the point, stays near 410 characters
// and fits kFormatSize.
constexpr int kMaxDigits = 2;  // of a width or a precision

enum class Kind { literal, integer, real, text };

struct Piece {
    Kind kind = Kind::literal;
    std::string text;  // the literal, or the placeholder rebuilt for snprintf
};

// ob must stay the first member, so that a pointer to the formatter is also a pointer to its
// object.
struct t_units_formatter {
    object ob;
    symbol* format;
};

kivclass* s_formatter_class = nullptr;

// Moves p past the digits and appends them to out. No digits at all is accepted, a third one
// refuses the format. A '*' is left where it stands, and read_placeholder then refuses it as an
// unknown conversion.
bool read_digits(const char*& p, std::string& out)
{
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        if (++n > kMaxDigits)
            return false;
        out += *p++;
    }
    return true;
}

// One placeholder after its '%'; false for anything but flags, a width, a precision and one
// of d i ld f g e s.
bool read_placeholder(const char*& p, Piece& piece)
{
    std::string flags;
    // strchr also finds the ending zero of its set, so *p is tested first; without that the loop
    // would run past the end of the format.
    while (*p && std::strchr("-+ #0", *p) && flags.size() < 5)
        flags += *p++;
    std::string spec = "%" + flags;
    if (!read_digits(p, spec))
        return false;
    if (*p == '.') {
        spec += *p++;
        if (!read_digits(p, spec))
            return false;
    }
    // One 'l' is accepted, and only before d or i: "%ld" passes, "%lf" and "%lld" are refused.
    const bool wide = *p == 'l';
    if (wide)
        ++p;
    const char c = *p;
    if (c == 'd' || c == 'i') {
        // C leaves '#' undefined for d and i.
        if (flags.find('#') != std::string::npos)
            return false;
        piece.kind = Kind::integer;
        // append passes a long long, so the length is rewritten whatever the format said: "%5ld"
        // becomes "%5lld".
        spec += "lld";
    } else if (!wide && (c == 'f' || c == 'g' || c == 'e')) {
        piece.kind = Kind::real;
        spec += c;
    } else if (!wide && c == 's') {
        if (flags.find_first_not_of('-') != std::string::npos)
            return false;
        piece.kind = Kind::text;
        spec += 's';
    } else {
        return false;
    }
    ++p;
    piece.text = spec;
    return true;
}

// The format as literals and placeholders; false when it holds anything else.
bool parse_format(const char* format, std::vector<Piece>& pieces)
{
    for (const char* p = format; *p;) {
        if (*p != '%') {
            if (pieces.empty() || pieces.back().kind != Kind::literal)
                pieces.push_back({});
            pieces.back().text += *p++;
            continue;
        }
        ++p;
        // A doubled percent sign becomes one character of the literal: "50%% of %d" gives "50% of
        // " and one integer.
        if (*p == '%') {
            if (pieces.empty() || pieces.back().kind != Kind::literal)
                pieces.push_back({});
            pieces.back().text += *p++;
            continue;
        }
        Piece piece;
        // A '%' at the very end meets the ending zero here, which is no conversion, so the whole
        // format is refused. Units of just "%" therefore end up behind the text as they are.
        if (!read_placeholder(p, piece))
            return false;
        pieces.push_back(piece);
    }
    return true;
}

long long as_long_long(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double kEdge = 9.2e18;
    return static_cast<long long>(std::fmax(-kEdge, std::fmin(kEdge, v)));
}

// Appends the piece with its argument, within the text's size.
void append(std::string& out, const Piece& piece, const atom* a)
{
    char buffer[kFormatSize];
    buffer[0] = '\0';
    switch (piece.kind) {
    // A literal comes with a null atom, so it must return before the cases that read one.
    case Kind::literal:
        out += piece.text;
        return;
    case Kind::integer:
        std::snprintf(buffer, sizeof buffer, piece.text.c_str(),
                      a->a_type == atomtype_float ? as_long_long(std::round(a->a_w.w_float)) : static_cast<long long>(atom_getlong(a)));
        break;
    case Kind::real:
        std::snprintf(buffer, sizeof buffer, piece.text.c_str(), static_cast<double>(atom_getfloat(a)));
        break;
    case Kind::text: {
        symbol* s = atom_getsym(a);
        std::snprintf(buffer, sizeof buffer, piece.text.c_str(), s && s->name ? s->name : "");
        break;
    }
    }
    out += buffer;
}

// Gives one zero or empty atom for each placeholder, whose type tells the caller what to fill in:
// "%s: %d" gives a symbol and a long. The count goes out through ac; the return value is 0 on
// every path.
long formatter_getargs(t_units_formatter* x, long* ac, atom** av)
{
    *ac = 0;
    *av = nullptr;
    std::vector<Piece> pieces;
    if (!x->format || !parse_format(x->format->name, pieces))
        return 0;
    std::vector<atom> args;
    for (const Piece& p : pieces) {
        atom a;
        if (p.kind == Kind::integer)
            atom_setlong(&a, 0);
        else if (p.kind == Kind::real)
            atom_setfloat(&a, 0);
        else if (p.kind == Kind::text)
            atom_setsym(&a, gensym(""));
        else
            continue;
        args.push_back(a);
    }
    if (args.empty())
        return 0;
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(args.size() * sizeof(atom))));
    if (!*av)
        return 0;
    std::memcpy(*av, args.data(), args.size() * sizeof(atom));
    *ac = static_cast<long>(args.size());
    return 0;
}

t_kiv_err formatter_eval(t_units_formatter* x, char* text, long size, long ac, atom* av)
{
    if (!text || size <= 0)
        return -1;
    text[0] = '\0';
    std::vector<Piece> pieces;
    if (!x->format || !parse_format(x->format->name, pieces))
        return -1;
    std::string out;
    long next = 0;
    for (const Piece& p : pieces) {
        // Too few atoms refuse the whole text, which is still empty because it is written only
        // after the loop. Atoms left over are ignored.
        if (p.kind != Kind::literal && (next >= ac || !av))
            return -1;
        append(out, p, p.kind == Kind::literal ? nullptr : &av[next]);
        if (p.kind != Kind::literal)
            ++next;
        // What follows would be cut anyway, so later placeholders are no longer checked against
        // ac.
        if (static_cast<long>(out.size()) >= size)
            break;
    }
    // The result goes in as an argument, so percent signs in it are printed and not read as
    // placeholders.
    std::snprintf(text, static_cast<size_t>(size), "%s", out.c_str());
    return 0;
}

// The format is the arguments as one text, words joined by blanks.
void* formatter_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_units_formatter*>(object_alloc(s_formatter_class));
    if (!x)
        return nullptr;
    std::string format;
    for (long i = 0; i < ac; ++i) {
        if (i)
            format += ' ';
        // Atoms of other types add only the blank before them.
        if (av[i].a_type == atomtype_symbol)
            format += av[i].a_w.w_sym->name;
        else if (av[i].a_type == atomtype_long)
            format += std::to_string(av[i].a_w.w_long);
        else if (av[i].a_type == atomtype_float)
            format += std::to_string(av[i].a_w.w_float);
    }
    x->format = gensym(format.c_str());
    return x;
}

void formatter_free(t_units_formatter*) {}

}  // namespace

void units_formatter_initclass()
{
    symbol* box = gensym("box");
    // With the name already taken, s_formatter_class is left alone, so a second call changes
    // nothing.
    if (class_findbyname(box, gensym("sprintf")))
        return;
    kivclass* c = class_new("sprintf", as_method(formatter_new), as_method(formatter_free), sizeof(t_units_formatter),
                            nullptr, atomtype_gimme, 0);
    // Both methods are fetched by name and called through casts below, so their signatures must
    // change together with GetArgs and Eval.
    class_addmethod(c, as_method(formatter_getargs), "getargs", atomtype_cant, 0);
    class_addmethod(c, as_method(formatter_eval), "eval", atomtype_cant, 0);
    class_register(box, c);
    s_formatter_class = c;
}

long units_formatter_getargs(object* formatter, atom** av)
{
    *av = nullptr;
    method fn = formatter ? zgetfn(formatter, gensym("getargs")) : nullptr;
    if (!fn)
        return 0;
    long ac = 0;
    using GetArgs = long (*)(object*, long*, atom**);
    reinterpret_cast<GetArgs>(reinterpret_cast<void (*)()>(fn))(formatter, &ac, av);
    // A block without a count is freed here, so the caller owns a block exactly when the returned
    // count is positive.
    if (ac <= 0 && *av) {
        sysmem_freeptr(*av);
        *av = nullptr;
    }
    return ac > 0 && *av ? ac : 0;
}

t_kiv_err units_formatter_eval(object* formatter, char* text, long size, long ac, atom* av)
{
    method fn = formatter ? zgetfn(formatter, gensym("eval")) : nullptr;
    if (!fn)
        return -1;
    using Eval = t_kiv_err (*)(object*, char*, long, long, atom*);
    return reinterpret_cast<Eval>(reinterpret_cast<void (*)()>(fn))(formatter, text, size, ac, av);
}

std::string param_units_decorate(symbol* units, const std::string& text, double m)
{
    // This is the answer on each path that prints nothing: no formatter, no placeholders, or an
    // eval that fails.
    const std::string plain = (text + " " + units->name).substr(0, kDisplaySize - 1);
    atom format;
    atom_setsym(&format, units);
    auto formatter = static_cast<object*>(object_new_typed(gensym("box"), gensym("sprintf"), 1, &format));
    if (!formatter)
        return plain;
    atom* av = nullptr;
    const long ac = units_formatter_getargs(formatter, &av);
    std::string result = plain;
    if (ac > 0) {
        symbol* said = gensym(text.c_str());
        // With text "2.60", units "%s of %d" and m 2.6, the atoms become "2.60" and 3, and the
        // result is "2.60 of 3".
        for (long i = 0; i < ac; ++i) {
            if (av[i].a_type == atomtype_symbol)
                atom_setsym(&av[i], said);
            else if (av[i].a_type == atomtype_float)
                atom_setfloat(&av[i], m);
            else if (av[i].a_type == atomtype_long)
                atom_setlong(&av[i], as_long_long(round_half_away(m)));
        }
        std::vector<char> buffer(kFormatSize, '\0');
        if (units_formatter_eval(formatter, buffer.data(), kFormatSize, ac, av) == 0)
            result = std::string(buffer.data()).substr(0, kDisplaySize - 1);
    }
    // The atoms and the formatter are released only now, since eval reads both.
    if (av)
        sysmem_freeptr(av);
    object_free(formatter);
    return result;
}

}  // namespace kiv::params
