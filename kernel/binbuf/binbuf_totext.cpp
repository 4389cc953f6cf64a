// Writing a binbuf as its text form: messages ended by ";" and a carriage return.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "binbuf/binbuf_internal.h"
#include "text/formatter.h"

namespace {

constexpr size_t text_max = formatter_atom_text_size - 1;

// The value cut towards zero, saturated to the range of a long (NaN: 0).
long integer_part(double value)
{
    // NaN is tested first because it fails both comparisons below. The bounds are plus and minus 2
    // to the power 63; casting a value outside the target range would be undefined. -2.7 gives -2
    // and 1e19 gives LONG_MAX.
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return LONG_MAX;
    if (value <= -9.2233720368547758e18)
        return LONG_MIN;
    return static_cast<long>(value);
}

// A name escaped for unquoted text into buf (formatter_atom_text_size bytes).
void escape_name(char* buf, const char* name)
{
    // When slash_flags returns zero the plain name is copied instead, limited to the buffer size.
    if (!slash_flags(buf, name, 0))
        strncpy_zero(buf, name, static_cast<long>(formatter_atom_text_size));
}

void append_class_name(std::string& out, void* o)
{
    out += '(';
    // A null object or one that object_isnogood rejects is written as "()", without asking for its
    // class.
    if (o && !object_isnogood(o)) {
        const symbol* name = object_classname(o);
        if (name && name->name)
            out += name->name;
    }
    out += ')';
}

// One atom's text; buf is the 32,768-byte work buffer.
void append_atom(std::string& out, const atom& a, char* buf, char line_end)
{
    // Stays empty for a null symbol or a null name, so the branches below need no null test of
    // their own.
    const char* name = "";
    if ((a.a_type == atomtype_symbol || a.a_type == atomtype_dollar_symbol) && a.a_w.w_sym &&
        a.a_w.w_sym->name)
        name = a.a_w.w_sym->name;
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(buf, formatter_atom_text_size, "%" PRId64, a.a_w.w_long);
        out += buf;
        break;
    case atomtype_float:
        // "%f" writes six decimals, 2.5 as "2.500000", before the buffer goes to eatzeros.
        std::snprintf(buf, formatter_atom_text_size, "%f", a.a_w.w_float);
        eatzeros(buf, integer_part(a.a_w.w_float));
        out += buf;
        break;
    case atomtype_symbol:
        if (!*name) {
            out += "\"\"";  // the empty name would otherwise leave nothing to read back
            break;
        }
        // Escaping comes first; requote then works on the escaped text in buf.
        escape_name(buf, name);
        requote(buf);
        out += buf;
        break;
    case atomtype_object:
        append_class_name(out, a.a_w.w_obj);
        break;
    case atomtype_semicolon:
        out += ';';
        out += line_end;
        break;
    case atomtype_comma:
        out += ',';
        break;
    case atomtype_dollar:
        std::snprintf(buf, formatter_atom_text_size, "$%" PRId64, a.a_w.w_long);
        out += buf;
        break;
    case atomtype_dollar_symbol:
        escape_name(buf, name);
        // The symbol is held without its dollar sign, so "1foo" is written as "$1foo".
        out += '$';
        out += buf;
        break;
    default:
        out += "???";
        break;
    }
}

}  // namespace

namespace kiv::binbufs {

bool text_form(binbuf* b, std::string& out, char line_end)
{
    std::unique_ptr<char[]> buf(new char[formatter_atom_text_size]);
    long index = 0;
    long word = 0;
    long written = 0;
    short previous = atomtype_none;
    atom a;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        // The atoms 1, comma, 2, semicolon, 3 come out as "1, 2;", then line_end, then "3": no
        // space goes before a separator or after a semicolon, but one follows a comma.
        const bool spaced = written > 0 && previous != atomtype_semicolon &&
                            a.a_type != atomtype_semicolon && a.a_type != atomtype_comma;
        if (spaced)
            out += ' ';
        append_atom(out, a, buf.get(), line_end);
        previous = a.a_type;
        ++written;
    }
    return written > 0;
}

}  // namespace kiv::binbufs

extern "C" {

KIV_EXPORT short binbuf_totext(binbuf* b, char** h, long* size)
{
    if (!b || !h || !size)
        return 1;
    std::string out;
    // With no atoms the result is size 0 and success, and the handle keeps its old bytes.
    if (!kiv::binbufs::text_form(b, out, '\r')) {
        *size = 0;
        return 0;
    }
    if (sysmem_resizehandle(h, static_cast<t_atom_long>(out.size())) != KIV_ERR_NONE) {
        // On failure the handle is cut to one byte and size set to 0, so that no partial text is
        // reported.
        sysmem_resizehandle(h, 1);
        *size = 0;
        return 1;
    }
    // No terminating zero is written; the caller takes the length from size.
    std::memcpy(*h, out.data(), out.size());
    *size = static_cast<long>(out.size());
    return 0;
}

}  // extern "C"
