// The JSON writer's text: dictionaries, atom arrays and atoms appended to a growing handle.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_snapshot.h"
#include "json/json_forms.h"
#include "json/json_reader_internal.h"
#include "json/json_writer_internal.h"
#include "kiv/atomarray.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"

namespace {

constexpr t_atom_long kMaxIndent = 511;
constexpr const char kNewline[] = "\n";

// Appends n bytes at the write position, growing the handle to twice the need when short.
bool put(t_jsonwriter* x, const char* s, size_t n)
{
    if (!x->output)
        return false;
    const t_atom_long need = x->position + static_cast<t_atom_long>(n) + 1;
    if (x->capacity < need) {
        if (sysmem_resizehandle(x->output, need * 2) != 0) {
            x->failed = 1;
            return false;
        }
        x->capacity = need * 2;
    }
    char* out = *x->output;
    std::memcpy(out + x->position, s, n);
    x->position += static_cast<t_atom_long>(n);
    out[x->position] = 0;
    return true;
}

template <size_t N>
bool put(t_jsonwriter* x, const char (&s)[N])
{
    return put(x, s, N - 1);
}

void newline(t_jsonwriter* x)
{
    if (x->format)
        put(x, kNewline);
    else
        put(x, " ");
}

void indent(t_jsonwriter* x)
{
    if (!x->format || x->depth <= 0)
        return;
    static const std::array<char, kMaxIndent> tabs = [] {
        std::array<char, kMaxIndent> t{};
        t.fill('\t');
        return t;
    }();
    put(x, tabs.data(), static_cast<size_t>(std::min(x->depth, kMaxIndent)));
}

void line(t_jsonwriter* x, const char* text)
{
    indent(x);
    put(x, text, std::strlen(text));
    newline(x);
}

// The escape letter of a byte (0: written as is; 'u': written as \u00XX).
constexpr std::array<char, 256> make_escapes()
{
    std::array<char, 256> t{};
    for (int b = 0; b < 0x20; ++b)
        t[b] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}
constexpr std::array<char, 256> escapes = make_escapes();

const char kHex[] = "0123456789abcdef";

void put_unicode_escape(t_jsonwriter* x, unsigned char c)
{
    const char e[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    put(x, e, sizeof e);
}

// A quoted string; with escape_first the first byte is written as a \u escape.
void write_string(t_jsonwriter* x, const char* s, size_t n, bool escape_first = false)
{
    put(x, "\"");
    size_t run = 0;
    size_t k = 0;
    if (escape_first && n > 0) {
        put_unicode_escape(x, static_cast<unsigned char>(s[0]));
        k = run = 1;
    }
    for (; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        const char e = escapes[c];
        if (!e)
            continue;
        put(x, s + run, k - run);
        run = k + 1;
        if (e == 'u') {
            put_unicode_escape(x, c);
        } else {
            const char pair[2] = {'\\', e};
            put(x, pair, 2);
        }
    }
    put(x, s + run, n - run);
    put(x, "\"");
}

void write_string(t_jsonwriter* x, const char* s)
{
    write_string(x, s ? s : "", s ? std::strlen(s) : 0);
}

// Text a reader would take for a message atom gets its first byte escaped, so it reads back as
// text; the one-character symbols '$', ',' and ';' always do.
void write_text_value(t_jsonwriter* x, const char* s, bool symbol)
{
    if (!s) {
        put(x, "\"\"");
        return;
    }
    const size_t n = std::strlen(s);
    const bool single = symbol && n == 1 && (s[0] == '$' || s[0] == ',' || s[0] == ';');
    write_string(x, s, n, single || kiv::json::message_form_of(s, n).type != 0);
}

void write_float(t_jsonwriter* x, double f)
{
    if (illegalfloat(f)) {
        object_warn(nullptr, "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
        put(x, "0.0");
        return;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 15);
    char* end = r.ptr;
    const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(end - buf)));
    if (dot)
        while (end - dot - 1 > 1 && end[-1] == '0')
            --end;
    put(x, buf, static_cast<size_t>(end - buf));
}

void write_long(t_jsonwriter* x, t_atom_long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    put(x, buf, static_cast<size_t>(r.ptr - buf));
}

t_kiv_err write_value(t_jsonwriter* x, const atom* a);

// Whether one more level of nesting is refused; its place is then written as null.
bool refuse_nesting(t_jsonwriter* x)
{
    if (x->depth < static_cast<t_atom_long>(kiv::json::kMaxNesting))
        return false;
    x->too_deep = 1;
    put(x, "null");
    return true;
}

kivclass* class_of(void* o)
{
    return o && !object_isnogood(o) ? object_class(o) : nullptr;
}

void write_atoms(t_jsonwriter* x, long ac, const atom* av, const std::vector<std::string>* texts = nullptr);

// With its dictionary's lock held: what is written for an object that is neither a dictionary
// nor an atom array, which may be freed once the lock is released: a string's text ('s' first)
// or the class name ('c' first; empty for an object that is no more), as write_object writes.
std::string object_text(const atom& a)
{
    void* o = a.a_w.w_obj;
    if (!class_of(o))
        return "c";
    if (object_classname(o) == kiv::data::dict_syms().string) {
        const char* text = string_getptr(static_cast<t_string*>(o));
        return std::string("s") + (text ? text : "");
    }
    return std::string("c") + object_classname(o)->name;
}

void write_object_text(t_jsonwriter* x, const std::string& text)
{
    if (text[0] == 's')
        write_text_value(x, text.c_str() + 1, false);
    else
        write_string(x, text.c_str() + 1, text.size() - 1);
}

// With the lock held: the texts of an entry's objects (by atom index for an array).
void read_objects(kiv::data::entry_copy& e)
{
    if (!e.array) {
        e.texts.push_back(object_text(e.value));
        return;
    }
    const std::vector<atom>& atoms = e.array->atoms;
    e.texts.resize(atoms.size());
    for (size_t k = 0; k < atoms.size(); ++k) {
        if (kiv::data::other_object(atoms[k]))
            e.texts[k] = object_text(atoms[k]);
    }
}

// One "name : value" member, after a separator unless it is the first.
void write_member(t_jsonwriter* x, const kiv::data::entry_copy& e)
{
    if (x->first) {
        put(x, ",");
        newline(x);
    } else {
        x->first = 1;
    }
    indent(x);
    // An entry under a null key is written under the empty name.
    write_string(x, e.key ? e.key->name : "");
    put(x, " : ");
    if (e.array)
        write_atoms(x, static_cast<long>(e.array->atoms.size()), e.array->atoms.data(), e.objects ? &e.texts : nullptr);
    else if (e.objects)
        write_object_text(x, e.texts[0]);
    else
        write_value(x, &e.value);
}

// The entries are read under the dictionary's lock and written after it is released, so that
// writing nested values holds no lock.
void write_dictionary(t_jsonwriter* x, t_dictionary* d)
{
    if (refuse_nesting(x))
        return;
    kiv::data::entries_snapshot shot(d, read_objects);
    line(x, "{");
    ++x->depth;
    const t_atom_long saved = x->first;
    x->first = 0;
    for (const kiv::data::entry_copy& e : shot.entries())
        write_member(x, e);
    x->first = saved;
    --x->depth;
    newline(x);
    line(x, "}");
}

// An array's atoms; an atom with a text in texts is written as that object's text.
void write_atoms(t_jsonwriter* x, long ac, const atom* av, const std::vector<std::string>* texts)
{
    if (refuse_nesting(x))
        return;
    put(x, "[ ");
    if (ac > 0) {
        ++x->depth;
        for (long k = 0; k < ac; ++k) {
            if (k)
                put(x, ", ");
            if (texts && !(*texts)[static_cast<size_t>(k)].empty())
                write_object_text(x, (*texts)[static_cast<size_t>(k)]);
            else
                write_value(x, &av[k]);
        }
        --x->depth;
    }
    put(x, " ]");
}

void write_array(t_jsonwriter* x, t_atomarray* arr)
{
    long ac = 0;
    atom* av = nullptr;
    if (atomarray_copyatoms(arr, &ac, &av) != 0)
        ac = 0;
    write_atoms(x, ac, av);
    if (av)
        sysmem_freeptr(av);
}

t_kiv_err write_object(t_jsonwriter* x, void* o)
{
    kivclass* c = class_of(o);
    if (!c) {
        write_string(x, "");
        return -1;
    }
    if (c == kiv::data::dictionary_class()) {
        write_dictionary(x, static_cast<t_dictionary*>(o));
        return 0;
    }
    if (object_classname(o) == kiv::data::dict_syms().atomarray) {
        write_array(x, static_cast<t_atomarray*>(o));
        return 0;
    }
    if (object_classname(o) == kiv::data::dict_syms().string) {
        write_text_value(x, string_getptr(static_cast<t_string*>(o)), false);
        return 0;
    }
    write_string(x, object_classname(o)->name);
    return -1;
}

t_kiv_err write_value(t_jsonwriter* x, const atom* a)
{
    switch (a->a_type) {
    case atomtype_none:
        put(x, "null");
        return 0;
    case atomtype_long:
        write_long(x, a->a_w.w_long);
        return 0;
    case atomtype_float:
        write_float(x, a->a_w.w_float);
        return 0;
    case atomtype_symbol:
        write_text_value(x, a->a_w.w_sym ? a->a_w.w_sym->name : nullptr, true);
        return 0;
    case atomtype_object:
        return write_object(x, a->a_w.w_obj);
    case atomtype_semicolon:
        write_string(x, ";");
        return -1;
    case atomtype_comma:
        write_string(x, ",");
        return -1;
    case atomtype_dollar: {
        char buf[24] = {'$'};
        const auto r = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long long>(a->a_w.w_long));
        write_string(x, buf, static_cast<size_t>(r.ptr - buf));
        return -1;
    }
    case atomtype_dollar_symbol:
        if (a->a_w.w_sym && a->a_w.w_sym->name) {
            const std::string text = std::string("$") + a->a_w.w_sym->name;
            write_string(x, text.data(), text.size());
        } else {
            put(x, "\"\"");
        }
        return -1;
    default:
        put(x, "null");
        object_post(nullptr, "jsonwriter_writeatom: unsupported atom type: %d", static_cast<int>(a->a_type));
        return -1;
    }
}

// The result of a top-level write: -4 when the output could not grow during it.
t_kiv_err finish(t_jsonwriter* x, t_kiv_err err)
{
    if (x->too_deep && x->depth == 0) {
        x->too_deep = 0;
        object_error(nullptr, "jsonwriter: values nested deeper than %zu levels", kiv::json::kMaxNesting);
        if (!x->failed)
            return -1;
    }
    if (x->failed) {
        x->failed = 0;
        return -4;
    }
    return err;
}

}  // namespace

long illegalfloat(double f)
{
    return std::isfinite(f) ? 0 : 1;
}

t_kiv_err jsonwriter_writedictionary(t_jsonwriter* x, t_dictionary* d)
{
    if (!x || !d || class_of(d) != kiv::data::dictionary_class())
        return -1;
    write_dictionary(x, d);
    return finish(x, 0);
}

t_kiv_err jsonwriter_writeatomarray(t_jsonwriter* x, t_atomarray* a)
{
    if (!x || !a)
        return -1;
    write_array(x, a);
    return finish(x, 0);
}

t_kiv_err jsonwriter_writeatom(t_jsonwriter* x, const atom* a)
{
    if (!x || !a)
        return -1;
    return finish(x, write_value(x, a));
}
