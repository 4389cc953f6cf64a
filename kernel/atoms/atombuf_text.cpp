// atombufs as text: parsing typed text, writing it back, and the saved form of atoms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "atoms/atombuf_internal.h"
#include "symbols/thread_buffer.h"
#include "text/formatter.h"
#include "binbuf/lexer.h"

namespace {

// Atoms read into the local array before parsing moves to kernel blocks.
constexpr long local_atoms = 4096;

// A name written for a box (escaped with the box's flags), or the name itself when it
// needs no escape; buf holds formatter_atom_text_size bytes.
const char* escaped_name(char* buf, const char* name, long flags)
{
    // A null name counts as the empty one. The result is buf only when slash_flags reports an
    // escape, so a caller must use the returned pointer and not assume that buf was filled.
    return slash_flags(buf, name ? name : "", flags) ? buf : (name ? name : "");
}

// Appends one atom's text.
void append_atom(std::string& out, const atom& a, long flags, char* buf)
{
    char number[64];
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(a.a_w.w_long));
        out += number;
        break;
    case atomtype_float: {
        const double v = a.a_w.w_float;
        std::snprintf(buf, formatter_atom_text_size, "%f", v);
        // eatzeros takes the whole part as a long, and casting an infinity, a NaN or a value out
        // of range would be undefined. The bound 9.2e18 lies just under 2^63, about 9.223e18,
        // where a 64-bit long ends; beyond it 0 is passed.
        double whole = std::trunc(v);
        eatzeros(buf, std::isfinite(whole) && std::fabs(whole) < 9.2e18 ? static_cast<long>(whole) : 0);
        out += buf;
        break;
    }
    case atomtype_symbol: {
        const char* name = escaped_name(buf, a.a_w.w_sym ? a.a_w.w_sym->name : "", flags);
        // requote works in place, so a name that needed no escape is first copied out of its
        // symbol, whose text is shared. strncpy writes no terminator when the name fills the
        // buffer, hence the zero set by hand.
        if (name != buf) {
            std::strncpy(buf, name, formatter_atom_text_size - 1);
            buf[formatter_atom_text_size - 1] = 0;
        }
        requote(buf);
        out += buf;
        break;
    }
    case atomtype_object: {
        // A null object, or one without a class name, is written as "()".
        void* o = a.a_w.w_obj;
        const char* name = o && !object_isnogood(o) ? object_classname(o)->name : "";
        out += '(';
        out += name ? name : "";
        out += ')';
        break;
    }
    case atomtype_semicolon:
        out += ";\r";
        break;
    case atomtype_comma:
        out += ',';
        break;
    case atomtype_dollar:
        std::snprintf(number, sizeof number, "$%lld", static_cast<long long>(a.a_w.w_long));
        out += number;
        break;
    case atomtype_dollar_symbol:
        out += '$';
        out += escaped_name(buf, a.a_w.w_sym ? a.a_w.w_sym->name : "", flags);
        break;
    default:
        out += "???";
        break;
    }
}

// Never defined, as it serves only as a template argument.
struct NameBufferTag;

// Both atombuf_totext_flags and atombuf_save write names here, so a name must be appended or made
// a symbol before the next one is written.
char* name_buffer()
{
    return kiv::symbols::thread_buffer<NameBufferTag, formatter_atom_text_size>();
}

}  // namespace

extern "C" {

KIV_EXPORT void atombuf_text(atombuf** x, char** text, long size)
{
    atombuf_text_flags(x, text, size, 0);
}

KIV_EXPORT void atombuf_text_flags(atombuf** x, char** text, long size, long flags)
{
    // *x must be set on entry, since the atombuf it holds is freed before the new one is made.
    if (!x)
        return;
    atombuf_free(*x);
    *x = nullptr;
    const char* chars = text ? *text : nullptr;
    if (!chars || size < 0)
        size = 0;
    atom local[local_atoms];
    atom* atoms = local;
    long room = local_atoms;
    long count = 0;
    char token[LEXER_TOKEN_SIZE];
    long pos = 0;
    atom a;
    // lex moves pos forward. When it returns zero before the end of the text, the atoms read so
    // far still form the result.
    while (pos < size && kiv::text::lex(token, chars, &pos, size, &a, flags)) {
        // The 4097th atom moves the list to a block of 8192, the 8193rd to one of 16384. Only such
        // blocks are freed, never the local array. When no block can be had, reading stops and the
        // atoms so far are kept.
        if (count == room) {
            // The atoms move to a block of twice the room.
            auto bigger = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<t_ptr_uint>(room) * 2));
            if (!bigger)
                break;
            std::memcpy(bigger, atoms, sizeof(atom) * static_cast<size_t>(count));
            if (atoms != local)
                sysmem_freeptr(atoms);
            atoms = bigger;
            room *= 2;
        }
        atoms[count++] = a;
    }
    *x = atombuf_new(count, atoms);
    if (atoms != local)
        sysmem_freeptr(atoms);
}

KIV_EXPORT short atombuf_totext(atombuf* x, char** h, long* size)
{
    return atombuf_totext_flags(x, h, size, 0);
}

KIV_EXPORT short atombuf_totext_flags(atombuf* x, char** h, long* size, long flags)
{
    if (!h || !size)
        return 1;
    std::string out;
    char* buf = name_buffer();
    const long count = x ? x->count : 0;
    for (long i = 0; i < count; ++i) {
        const atom& a = x->atoms[i];
        const bool separator = a.a_type == atomtype_semicolon || a.a_type == atomtype_comma;
        // A separator follows the atom before it directly, and nothing is put after a semicolon
        // because its text already ends in a carriage return: a , b ; c gives "a, b;\rc".
        if (i > 0 && !separator && x->atoms[i - 1].a_type != atomtype_semicolon)
            out += ' ';
        append_atom(out, a, flags, buf);
    }
    // The handle gets exactly the text's bytes and no terminating zero, so callers must go by
    // *size.
    if (sysmem_resizehandle(h, static_cast<t_atom_long>(out.size())) != 0) {
        sysmem_resizehandle(h, 1);
        *size = 0;
        return 1;
    }
    if (!out.empty())
        std::memcpy(*h, out.data(), out.size());
    *size = static_cast<long>(out.size());
    return 0;
}

KIV_EXPORT void atombuf_save(atombuf* x, atom* out, long n)
{
    if (!x || !out)
        return;
    // out needs room for the smaller of n and the atom count; places past that count are left as
    // they were.
    if (n > x->count)
        n = x->count;
    char* buf = name_buffer();
    char number[64];
    for (long i = 0; i < n; ++i) {
        const atom& a = x->atoms[i];
        atom& o = out[i];
        switch (a.a_type) {
        case atomtype_long:
        case atomtype_float:
            o = a;
            break;
        case atomtype_symbol: {
            const char* name = a.a_w.w_sym ? a.a_w.w_sym->name : "";
            o.a_type = atomtype_symbol;
            o.a_w.w_sym = slash_flags(buf, name, 0) ? gensym(buf) : gensym(name);
            break;
        }
        case atomtype_semicolon:
        case atomtype_comma:
            atom_setsym(&o, gensym(a.a_type == atomtype_semicolon ? ";" : ","));
            break;
        case atomtype_dollar:
            // References and separators become plain symbols, the form convert_entered turns back
            // for "$1" to "$9", "," and ";".
            std::snprintf(number, sizeof number, "$%lld", static_cast<long long>(a.a_w.w_long));
            atom_setsym(&o, gensym(number));
            break;
        case atomtype_dollar_symbol:
            // The stored name lacks its dollar sign, which is put back here: "1-gain" is saved as
            // "$1-gain".
            atom_setsym(&o, gensym((std::string("$") + escaped_name(buf, a.a_w.w_sym ? a.a_w.w_sym->name : "", 0)).c_str()));
            break;
        default:
            break;  // the place stays unwritten
        }
    }
}

}  // extern "C"
