// Display forms of single atoms: atom_string, attostr, appendatom, atoms_totext.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "kiv/object.h"
#include "text/formatter.h"
#include "symbols/thread_buffer.h"

namespace {

struct AtomStringTag;
struct AttostrTag;

const char* symbol_name(const symbol* s)
{
    // Falls back to an empty literal, so callers can build a std::string or print with %s without
    // testing for null.
    return s && s->name ? s->name : "";
}

// The class name of a valid object, else the empty text.
const char* class_name(void* o)
{
    if (object_isnogood(o))
        return "";
    return symbol_name(object_classname(o));
}

// The display form of appendatom (without its space); none for types without one.
std::optional<std::string> append_form(const atom* a)
{
    char num[64];
    switch (a->a_type) {
    case atomtype_long:
        std::snprintf(num, sizeof num, "%" PRId64, a->a_w.w_long);
        return std::string(num);
    case atomtype_float:
        return std::to_string(a->a_w.w_float);  // "%f"
    case atomtype_symbol:
        return std::string(symbol_name(a->a_w.w_sym));
    case atomtype_object:
        return std::string(a->a_w.w_obj ? class_name(a->a_w.w_obj) : "");
    case atomtype_dollar:
        std::snprintf(num, sizeof num, "$%" PRId64, a->a_w.w_long);
        return std::string(num);
    case atomtype_dollar_symbol:
        return "$" + std::string(symbol_name(a->a_w.w_sym));
    // Semicolon, comma and end atoms land here, so appendatom adds neither text nor a space for
    // them, whereas display prints them as ";", "," and "(end)".
    default:
        return std::nullopt;
    }
}

// The forms shared by atom_string and attostr; attostr (full false) shows no float and an
// empty text for a null object.
const char* display(char* buf, short type, const atom_word* w, bool full)
{
    const size_t size = formatter_atom_text_size;
    switch (type) {
    case atomtype_none:
        std::snprintf(buf, size, "(end)");
        break;
    case atomtype_long:
        std::snprintf(buf, size, "%" PRId64, w->w_long);
        break;
    case atomtype_float:
        if (full)
            std::snprintf(buf, size, "%.2f", w->w_float);
        else
            std::snprintf(buf, size, "?");
        break;
    case atomtype_symbol:
        std::snprintf(buf, size, "%s", symbol_name(w->w_sym));
        break;
    case atomtype_object:
        if (!w->w_obj)
            std::snprintf(buf, size, "%s", full ? "NULL" : "");
        else
            std::snprintf(buf, size, "%s", class_name(w->w_obj));
        break;
    case atomtype_semicolon:
        std::snprintf(buf, size, ";");
        break;
    case atomtype_comma:
        std::snprintf(buf, size, ",");
        break;
    case atomtype_dollar:
        std::snprintf(buf, size, "$%" PRId64, w->w_long);
        break;
    case atomtype_dollar_symbol:
        std::snprintf(buf, size, "$%s", symbol_name(w->w_sym));
        break;
    default:
        std::snprintf(buf, size, "?");
        break;
    }
    return buf;
}

}  // namespace

namespace kiv::text {

// Appends one atom and a space to the text already in dst, cutting what does not fit. With size 8
// and dst "abcde", used is 5 and room is 2, so the long 42 adds "42", loses its space, and the
// terminator lands on the last byte.
void appendatom_bounded(const atom* a, char* dst, std::size_t size)
{
    if (!a || !dst || size == 0)
        return;
    // The search stops at size - 1, so a dst with no terminator before that gives room 0 and only
    // gets its last byte zeroed.
    const std::size_t used = strnlen(dst, size - 1);
    std::optional<std::string> form = append_form(a);
    if (!form)
        return;
    *form += ' ';
    const std::size_t room = size - 1 - used;
    const std::size_t n = form->size() < room ? form->size() : room;
    std::memcpy(dst + used, form->data(), n);
    dst[used + n] = 0;
}

}  // namespace kiv::text

extern "C" {

// Has no size to check: dst must already hold terminated text and have room for the atom's form, a
// space and the terminator.
void appendatom(const atom* a, char* dst)
{
    if (!a || !dst)
        return;
    std::optional<std::string> form = append_form(a);
    if (!form)
        return;
    *form += ' ';
    std::memcpy(dst + std::strlen(dst), form->c_str(), form->size() + 1);
}

KIV_EXPORT const char* atom_string(const atom* a)
{
    char* text = kiv::symbols::thread_buffer<AtomStringTag, formatter_atom_text_size>();
    if (!a) {
        text[0] = 0;
        return text;
    }
    return display(text, a->a_type, &a->a_w, true);
}

const char* attostr(short type, const atom_word* w)
{
    // A null word reads as zeros, so a long shows "0" and a symbol or object shows the empty text.
    static const atom_word zero{};
    if (!w)
        w = &zero;
    return display(kiv::symbols::thread_buffer<AttostrTag, formatter_atom_text_size>(), type, w, false);
}

KIV_EXPORT void atoms_totext(char* dst, short ac, const atom* av)
{
    if (!dst)
        return;
    // appendatom looks for the end of dst with strlen, so the text must be terminated before the
    // first atom; a zero or negative ac leaves it empty.
    dst[0] = 0;
    if (!av)
        return;
    for (short i = 0; i < ac; ++i)
        appendatom(av + i, dst);
    // Each form ends in a space, and just the last one is removed. Atoms 1, comma, 2 give "1 2 "
    // and then "1 2", as the comma has no form.
    const size_t len = std::strlen(dst);
    if (len > 0 && dst[len - 1] == ' ')
        dst[len - 1] = 0;
}

}  // extern "C"
