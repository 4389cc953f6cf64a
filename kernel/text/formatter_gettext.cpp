// atom_gettext: atoms written as one text with the quoting, escaping and float rules.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "text/formatter.h"

namespace {

constexpr long precision_max = 256;

bool ends_with_line_end(const symbol* s)
{
    const size_t len = s && s->name ? std::strlen(s->name) : 0;
    return len > 0 && (s->name[len - 1] == '\r' || s->name[len - 1] == '\n');
}

bool is_line_end_symbol(const atom& a)
{
    if (a.a_type != atomtype_symbol || !a.a_w.w_sym || !a.a_w.w_sym->name)
        return false;
    const char* n = a.a_w.w_sym->name;
    return (n[0] == '\r' || n[0] == '\n') && n[1] == 0;
}

// A precision of 0 or more wins, capped at 256; a negative one leaves the choice to the flags,
// where 12 goes before 2 when both are set and 6 is the default.
long effective_precision(long precision, long flags)
{
    if (precision > precision_max)
        return precision_max;
    if (precision >= 0)
        return precision;
    if (flags & ATOM_GETTEXT_PRECISION_12)
        return 12;
    if (flags & ATOM_GETTEXT_PRECISION_2)
        return 2;
    return 6;
}

void append_float(std::string& out, double value, long precision, long flags)
{
    const bool exponent = value > 1e15;
    const int n = std::snprintf(nullptr, 0, exponent ? "%.*e" : "%.*f", int(precision), value);
    if (n <= 0)
        return;
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), exponent ? "%.*e" : "%.*f", int(precision), value);
    text.resize(size_t(n));
    // Trims zeros behind a point: 1.500000 becomes "1.5" and 2.000000 becomes "2.", the point
    // stopping the loop and still marking a float. Without the test for a point, 100 printed at
    // precision 0 would shrink to "1".
    if (!exponent && !(flags & ATOM_GETTEXT_KEEP_ZEROS) && text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
    }
    out += text;
}

// Inside quotes a comma, semicolon or dollar is plain text, so just the quote and the backslash
// need escaping there.
bool escaped_char(char c, bool quoted)
{
    if (c == '"' || c == '\\')
        return true;
    return !quoted && (c == ',' || c == ';' || c == '$');
}

// A symbol's name (after "$" for a dollar-symbol) with the quoting and escaping rules.
void append_symbol(std::string& out, const symbol* s, long flags, bool dollar)
{
    if (!s || !s->name) {
        out += "<unknown>";
        return;
    }
    const char* name = s->name;
    const size_t len = std::strlen(name);
    bool quote = false;
    bool escape = false;
    // With neither flag, a name is escaped, and it is quoted if it holds a space: a,b gives a\,b
    // while a b,c gives "a b,c". QUOTE_ALL wins over BARE when both are set; BARE alone leaves
    // quote and escape off.
    if (!(flags & (ATOM_GETTEXT_BARE | ATOM_GETTEXT_QUOTE_ALL))) {
        quote = std::strchr(name, ' ') != nullptr;
        escape = true;
    } else if (flags & ATOM_GETTEXT_QUOTE_ALL) {
        quote = escape = true;
    }
    // Quotes keep a symbol named 12 apart from the long 12. An empty name passes text_is_numeric
    // too and comes out as two quotes.
    if ((flags & ATOM_GETTEXT_QUOTE_NUMERIC) && text_is_numeric(name))
        quote = escape = true;
    const bool no_escape = flags & ATOM_GETTEXT_NO_ESCAPE;
    // A name that brings its own quotes gets them escaped even under NO_ESCAPE: "12" becomes
    // \"12\". The length test keeps a lone quote from counting as both ends.
    if (no_escape && (flags & ATOM_GETTEXT_QUOTE_NUMERIC) && escape && len >= 2 && name[0] == '"' &&
        name[len - 1] == '"') {
        if (dollar)
            out += '$';
        out += '\\';
        out.append(name, len - 1);
        out += "\\\"";
        return;
    }
    if (quote)
        out += '"';
    // Written outside the loop, so the marker goes inside the quotes and is not escaped: "$a b".
    if (dollar)
        out += '$';
    for (const char* p = name; *p; ++p) {
        if (escape && !no_escape && escaped_char(*p, quote))
            out += '\\';
        out += *p;
    }
    if (quote)
        out += '"';
}

void append_object(std::string& out, void* o)
{
    if (object_isnogood(o)) {
        out += "<nogood_object>";
        return;
    }
    static symbol* const s_getvaluetext = gensym("getvaluetext");
    t_atom_long size = 0;
    char* text = nullptr;
    // The object may answer with a text block and its size. That block is freed here, so the
    // method must give away a sysmem block; with size 0 or no text the class name stands in.
    object_method(o, s_getvaluetext, &size, &text);
    if (size != 0 && text) {
        out.append(text, strnlen(text, size_t(size)));
        sysmem_freeptr(text);
        return;
    }
    const symbol* name = object_classname(o);
    if (name && name->name)
        out += name->name;
}

void append_atom(std::string& out, const atom& a, long precision, long flags)
{
    char num[64];
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(num, sizeof num, "%" PRId64, a.a_w.w_long);
        out += num;
        break;
    case atomtype_float:
        append_float(out, a.a_w.w_float, precision, flags);
        break;
    case atomtype_symbol:
        append_symbol(out, a.a_w.w_sym, flags, false);
        break;
    case atomtype_object:
        append_object(out, a.a_w.w_obj);
        break;
    case atomtype_semicolon:
        out += ';';
        break;
    case atomtype_comma:
        out += ',';
        break;
    case atomtype_dollar:
        std::snprintf(num, sizeof num, "$%" PRId64, a.a_w.w_long);
        out += num;
        break;
    case atomtype_dollar_symbol:
        append_symbol(out, a.a_w.w_sym, flags, true);
        break;
    default:
        out += "<unknown>";
        break;
    }
}

bool separator_after(const atom& a, const atom& next, long flags)
{
    if (next.a_type == atomtype_comma)
        return false;
    // Line joining drops the separator after a name ending in CR or LF and before a name that is
    // just one of them, so the atoms a, LF, b are written with no spaces around the line end.
    if (flags & ATOM_GETTEXT_LINE_JOIN) {
        if (a.a_type == atomtype_symbol && ends_with_line_end(a.a_w.w_sym))
            return false;
        if (is_line_end_symbol(next))
            return false;
    }
    return true;
}

// Hands the text out: into the caller's buffer, or as a new kernel block.
t_kiv_err hand_out(const std::string& out, long* textsize, char** text)
{
    // A non-null *text with a positive *textsize is the caller's own buffer: the text is cut to
    // fit, success is returned and *textsize stays. Otherwise the caller gets a new block to free,
    // and *textsize counts the terminator, so "abc" gives 4.
    if (*text && *textsize > 0) {
        strncpy_zero(*text, out.c_str(), *textsize);
        return KIV_ERR_NONE;
    }
    *text = sysmem_newptr(out.size() + 1);
    if (!*text) {
        *textsize = 0;
        return KIV_ERR_OUT_OF_MEMORY;
    }
    std::memcpy(*text, out.c_str(), out.size() + 1);
    *textsize = static_cast<long>(out.size() + 1);
    return KIV_ERR_NONE;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err atom_gettext_precision(long ac, const atom* av, long* textsize, char** text,
                                            long flags, long precision)
{
    if (!textsize || !text)
        return KIV_ERR_INVALID_PTR;
    if (ac < 0 || !av)
        return KIV_ERR_GENERIC;
    // An empty list still yields a terminated text. A new block is one byte long but *textsize
    // reports 0, and the caller owns it all the same.
    if (ac == 0) {
        if (*text && *textsize > 0) {
            (*text)[0] = 0;
            return KIV_ERR_NONE;
        }
        *text = sysmem_newptr(1);
        *textsize = 0;
        if (!*text)
            return KIV_ERR_OUT_OF_MEMORY;
        (*text)[0] = 0;
        return KIV_ERR_NONE;
    }
    precision = effective_precision(precision, flags);
    const char* separator = (flags & ATOM_GETTEXT_COMMA_SEP) ? ", " : " ";
    std::string out;
    out.reserve(64 * size_t(ac) + 64);
    for (long i = 0; i < ac; ++i) {
        append_atom(out, av[i], precision, flags);
        if (i + 1 < ac && separator_after(av[i], av[i + 1], flags))
            out += separator;
    }
    return hand_out(out, textsize, text);
}

KIV_EXPORT t_kiv_err atom_gettext(long ac, const atom* av, long* textsize, char** text, long flags)
{
    // The -1 leaves the precision to the flags.
    return atom_gettext_precision(ac, av, textsize, text, flags, -1);
}

}  // extern "C"
