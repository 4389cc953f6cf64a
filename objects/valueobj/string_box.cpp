// The string box and "stringwrap": the shared text behind a name, text in from any message,
// and the messages that edit and send it.
#include "valueobj/string_box.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxes/box_common.h"
#include "kiv/charset.h"
#include "kiv/json.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "valueobj/array_box.h"
#include "valueobj/json_value.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_box_common.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Keeps a named, shared text behind a box or wrapper and lets messages set, edit, query and send
// it. Incoming atoms go through stringobj_setatoms, which makes text of them and comes back to
// stringobj_stringproc; there the value is replaced, the change is announced and, for the left
// inlet of a box, the name goes out. The wrapper uses the same struct and edit functions but
// answers through a result atom instead of outlets. The text is shared with other holders of the
// name, so direct reads of it take its read lock. string_box_init has to run before an object can
// be made.
kivclass* s_string_class = nullptr;
kivclass* s_stringwrap_class = nullptr;

bool is_box(t_stringobj* x)
{
    return object_class(x) == s_string_class;
}

// Length is computed from the text, so it has to be touched by hand whenever the text changes.
// Callers in this file hold no lock on the value here: a listener that asks for the length takes
// the read lock itself.
void string_changed(t_stringobj* x)
{
    object_attr_touch(x, gensym("length"));
    object_notify(x, gensym("modified"), nullptr);
}

// What goes out is the name, not the text; a receiver looks the text up under it. The wrapper has
// no string outlet, so for it this does nothing.
void send_string(t_stringobj* x)
{
    if (x->string_outlet)
        outlet_string(x->string_outlet, x->name);
}

t_string* new_string()
{
    return string_new_lock("");
}

// Anything but a symbol in the first atom counts as a null name. Setting the present name again
// returns early, so the value stays attached and no change is announced. Otherwise
// value_box_rename gets the functions that find, make and register a string, and its refusal
// becomes -1.
t_kiv_err string_setattr_name(t_stringobj* x, void*, long ac, atom* av)
{
    symbol* name = ac > 0 && av && av[0].a_type == atomtype_symbol ? av[0].a_w.w_sym : nullptr;
    if (name && name == x->name)
        return 0;
    if (!kiv::objects::value_box_rename(x->value, x->name, name, stringobj_findregistered_retain, new_string,
                                        stringobj_register))
        return -1;
    string_changed(x);
    return 0;
}

t_kiv_err string_getattr_length(t_stringobj* x, void*, long* ac, atom** av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    // The count stays 0 without a value or without text. The read lock covers the whole count,
    // because another holder of the name could replace the text meanwhile.
    long count = 0;
    if (x->value) {
        string_rdlock(x->value);
        const char* text = x->value->text;
        count = text ? charset_utf8_count(text, nullptr) : 0;
        string_rdunlock(x->value);
    }
    atom_setlong(*av, count);
    return 0;
}

// The box's and the wrapper's "stringproc": the text replaces the value's.
void stringobj_stringproc(t_stringobj* x, const char* text)
{
    if (!x->value)
        return;
    string_replace(x->value, text ? text : "");
    string_changed(x);
    // The right inlet only sets.
    if (is_box(x) && proxy_getinlet(x) == 0)
        send_string(x);
}

void stringobj_bang(t_stringobj* x)
{
    send_string(x);
}

// Copies the text under the read lock and lets go before returning, so callers can parse or send
// it without holding the lock while other objects run.
std::string text_copy(t_stringobj* x)
{
    if (!x->value)
        return "";
    string_rdlock(x->value);
    std::string text = x->value->text ? x->value->text : "";
    string_rdunlock(x->value);
    return text;
}

void stringobj_atoms(t_stringobj* x)
{
    std::string text = text_copy(x);
    std::vector<atom> atoms;
    // Scratch space for one token at a time. readatom_flags moves the cursor through the private
    // copy, so the shared text is neither locked nor altered during parsing.
    std::string token(LEXER_TOKEN_SIZE, '\0');
    char* cursor = text.data();
    long n = 0;
    atom a;
    while (readatom_flags(token.data(), &cursor, &n, static_cast<long>(text.size()), &a,
                          LEXER_COMMA_PLAIN | LEXER_SEMICOLON_PLAIN))
        atoms.push_back(a);
    // An empty text yields no atoms, and then nothing is sent.
    if (!atoms.empty())
        dictobj_outlet_atoms_prefix_ext(x->atoms_outlet, nullptr, static_cast<long>(atoms.size()), atoms.data(), 0);
}

void stringobj_clear(t_stringobj* x)
{
    if (!x->value)
        return;
    string_clear(x->value);
    string_changed(x);
}

// Joins the atoms' text to the value with no separator: "a" put in front of "b" gives "ab". Atoms
// that come to an empty text change nothing and announce nothing.
void add_text(t_stringobj* x, long ac, atom* av, bool front)
{
    if (!x->value || ac <= 0 || !av)
        return;
    char* text = stringobj_atoms_text(ac, av);
    if (text && text[0]) {
        if (front) {
            // Prepending reads the old text and writes the joined one, so one write lock spans
            // both steps; otherwise an edit made by another holder in between would be lost. The
            // nolock replace is needed because the lock is already held.
            string_wrlock(x->value);
            std::string joined = std::string(text) + (x->value->text ? x->value->text : "");
            string_replace_nolock(x->value, joined.c_str());
            string_wrunlock(x->value);
        } else {
            string_append(x->value, text);
        }
        string_changed(x);
    }
    if (text)
        sysmem_freeptr(text);
}

void stringobj_prepend(t_stringobj* x, symbol*, long ac, atom* av)
{
    add_text(x, ac, av, true);
}

void stringobj_append(t_stringobj* x, symbol*, long ac, atom* av)
{
    add_text(x, ac, av, false);
}

// Hands out the shared value itself, not a copy, and takes no extra reference for the caller.
t_kiv_err stringobj_getvalueof(t_stringobj* x, long* ac, atom** av)
{
    char alloc = 0;
    if (t_kiv_err err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setobj(*av, x->value);
    return KIV_ERR_NONE;
}

t_kiv_err stringobj_setvalueof(t_stringobj* x, long ac, atom* av)
{
    if (ac == 1 && av && av[0].a_type == atomtype_object && av[0].a_w.w_obj &&
        object_classname(av[0].a_w.w_obj) == gensym("string")) {
        auto src = static_cast<t_string*>(av[0].a_w.w_obj);
        // Copying is skipped when the source is this box's own value, though the name is still
        // sent. For another string the text is copied out first, so the source's read lock is
        // released before the replace starts on the box's value.
        if (x->value && src != x->value) {
            string_rdlock(src);
            const std::string text = src->text ? src->text : "";
            string_rdunlock(src);
            string_replace(x->value, text.c_str());
            string_changed(x);
        }
        send_string(x);
        return KIV_ERR_NONE;
    }
    // Other input is treated as an incoming list and reaches stringobj_stringproc. An empty list
    // changes nothing, and the caller still gets KIV_ERR_NONE.
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return KIV_ERR_NONE;
}

void stringobj_assist(t_stringobj*, void*, long m, long a, char* s)
{
    kiv::objects::value_box_assist(m, a, s, {"messages in", "set string value, messages in"},
                                   {"string out", "atoms out", "dumpout"});
}

// The result is a new string with a copy of the text, so later edits of the shared value don't
// show in it.
t_kiv_err string_wrap_get(t_stringobj* x, symbol*, long, atom*, atom* rv)
{
    if (!x->value)
        return -1;
    atom_setobj(rv, string_new(text_copy(x).c_str()));
    return 0;
}

t_kiv_err string_wrap_set(t_stringobj* x, symbol*, long ac, atom* av, atom*)
{
    if (!x->value || ac <= 0)
        return -1;
    return stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
}

t_kiv_err string_wrap_clear(t_stringobj* x, symbol*, long, atom*, atom*)
{
    stringobj_clear(x);
    return 0;
}

// Adapts a box message to the wrapper's method signature: the edit gets a null selector and the
// result is 0, also when the edit had nothing to do.
template <void (*Edit)(t_stringobj*, symbol*, long, atom*)>
t_kiv_err string_wrap_edit(t_stringobj* x, symbol*, long ac, atom* av, atom*)
{
    Edit(x, nullptr, ac, av);
    return 0;
}

t_kiv_err string_wrap_stringify(t_stringobj* x, symbol*, long, atom*, atom* rv)
{
    if (!x->value)
        return -1;
    t_jsonwriter* writer = jsonwriter_new();
    if (!writer) {
        atom_setobj(rv, string_new(""));
        return 0;
    }
    // The extra reference keeps the value alive while the writer works on the atom that points to
    // it.
    object_retain(x->value);
    atom value;
    atom_setobj(&value, x->value);
    jsonwriter_writeatom(writer, &value);
    object_release(x->value);
    t_handle h = nullptr;
    jsonwriter_getoutput(writer, &h);
    std::string text = h && *h ? *h : "";
    object_free(writer);
    // Strips the outer quotes but leaves the JSON escapes: a"b is written as "a\"b" and returned
    // as a\"b. The size test keeps a lone quote, which is both first and last character, from
    // being cut.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    atom_setobj(rv, string_new(text.c_str()));
    return 0;
}

// Stores what a JSON text stands for. A JSON string is stored decoded, a number goes through
// stringobj_setatoms and is stored as the frame formats it, and a container or null keeps its
// source text, so {"a":1} stays as it was given. Text that isn't JSON is stored as it is.
t_kiv_err string_wrap_parse(t_stringobj* x, symbol*, long ac, atom* av, atom*)
{
    if (!x->value)
        return -1;
    std::string text = "\"\"";
    if (ac > 0 && av[0].a_type == atomtype_symbol)
        text = av[0].a_w.w_sym->name;
    else if (ac > 0 && av[0].a_type == atomtype_object && av[0].a_w.w_obj &&
             object_classname(av[0].a_w.w_obj) == gensym("string"))
        if (const char* t = string_getptr(static_cast<t_string*>(av[0].a_w.w_obj)))
            text = t;
    // Starts zeroed because its type is tested at the end even after a failed parse.
    atom parsed{};
    const bool ok = kiv::objects::json_value_parse(text, &parsed);
    if (!ok) {
        string_replace(x->value, text.c_str());
    } else if (parsed.a_type == atomtype_long || parsed.a_type == atomtype_float ||
               parsed.a_type == atomtype_symbol) {
        const long kind = parsed.a_type == atomtype_long    ? ARRAYOBJ_KIND_INT
                          : parsed.a_type == atomtype_float ? ARRAYOBJ_KIND_FLOAT
                                                            : ARRAYOBJ_KIND_ANYTHING;
        stringobj_setatoms(x, nullptr, 1, &parsed, kind);
    } else if (parsed.a_type == atomtype_object && parsed.a_w.w_obj &&
               object_classname(parsed.a_w.w_obj) == gensym("string")) {
        // The pointer belongs to the parsed string, so it has to be copied into the value before
        // that object is freed below.
        const char* decoded = string_getptr(static_cast<t_string*>(parsed.a_w.w_obj));
        string_replace(x->value, decoded ? decoded : "");
    } else {
        string_replace(x->value, text.c_str());
    }
    if (parsed.a_type == atomtype_object && parsed.a_w.w_obj)
        object_free(parsed.a_w.w_obj);
    string_changed(x);
    return 0;
}

// The order matters. Attributes come first, so that a given name attaches its value; without one a
// unique name is made. The leading arguments follow, since stringobj_stringproc drops text when
// there is no value. With "hello there @name greet" the leading count is 2, and "hello there"
// becomes the text under greet, for others sharing that name too. Outlets come last, so this first
// text is not sent.
void* stringobj_new(symbol* s, long ac, atom* av)
{
    const bool wrap = s == gensym("stringwrap");
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    auto x = static_cast<t_stringobj*>(object_alloc(wrap ? s_stringwrap_class : s_string_class));
    if (!x)
        return nullptr;
    attr_args_process(x, static_cast<short>(ac), av);
    if (!x->value) {
        atom unique;
        atom_setsym(&unique, symbol_unique());
        string_setattr_name(x, nullptr, 1, &unique);
    }
    if (leading > 0)
        stringobj_setatoms(x, nullptr, leading, av, ARRAYOBJ_KIND_ANYTHING);
    if (!wrap)
        kiv::objects::value_box_io(x, &x->atoms_outlet, &x->string_outlet, &x->proxy);
    return x;
}

void stringobj_free(t_stringobj* x)
{
    kiv::objects::value_box_free(x->value, x->proxy);
}

// Builds either class on the same struct, constructor and destructor. Both need "stringproc", as
// stringobj_setatoms ends there; the wrapper returns early, without the frame's input methods. The
// box asks the frame for no value inlets or outlets, because it keeps its own value.
kivclass* make_string_class(const char* name, bool wrap)
{
    kivclass* c = class_new(name, as_method(stringobj_new), as_method(stringobj_free), sizeof(t_stringobj), nullptr,
                            atomtype_gimme, 0);
    kiv::objects::add_offset_attr(c, "name", "symbol", 0, nullptr, as_method(string_setattr_name),
                                  offsetof(t_stringobj, name), {});
    kiv::objects::add_offset_attr(c, "length", "long", 0x202, as_method(string_getattr_length), nullptr, 0, {});
    add_method(c, stringobj_stringproc, "stringproc", atomtype_cant);
    if (wrap) {
        c->flags |= CLASS_FLAG_VALUE_OBJECT | CLASS_FLAG_PACKAGES;
        kiv::objects::add_value_methods<t_stringobj>(c, {
            {"get", string_wrap_get, true},
            {"set", string_wrap_set, true},
            {"clear", string_wrap_clear, false},
            {"prepend", string_wrap_edit<stringobj_prepend>, true},
            {"append", string_wrap_edit<stringobj_append>, true},
            {"stringify", string_wrap_stringify, false},
            {"parse", string_wrap_parse, true},
        });
        class_register(gensym("nobox"), c);
        return c;
    }
    stringobj_setupclass(c, 0, 0, STRINGOBJ_UNSUPPORTED_DICTIONARY | STRINGOBJ_UNSUPPORTED_ARRAY);
    add_method(c, stringobj_bang, "bang");
    add_method(c, stringobj_atoms, "atoms");
    add_method(c, stringobj_clear, "clear");
    add_method(c, stringobj_prepend, "prepend", atomtype_gimme);
    add_method(c, stringobj_append, "append", atomtype_gimme);
    add_method(c, stringobj_getvalueof, "getvalueof", atomtype_cant);
    add_method(c, stringobj_setvalueof, "setvalueof", atomtype_cant);
    add_method(c, object_obex_dumpout, "dumpout", atomtype_cant);
    add_method(c, stringobj_assist, "assist", atomtype_cant);
    class_register(gensym("box"), c);
    return c;
}

}  // namespace

namespace kiv::objects {

void string_box_init()
{
    // The static initializer runs once, so further calls don't register the classes again.
    static const bool done = [] {
        s_string_class = make_string_class("string", false);
        s_stringwrap_class = make_string_class("stringwrap", true);
        return true;
    }();
    (void)done;
}

}  // namespace kiv::objects

extern "C" {

t_kiv_err stringobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found)
{
    if (found)
        *found = 0;
    t_string* x = stringobj_findregistered_retain(name);
    if (!x)
        return -1;
    if (found)
        *found = 1;
    string_rdlock(x);
    const std::string text = x->text ? x->text : "";
    string_rdunlock(x);
    // The reference is given back as soon as the text is copied, before the exits below. *ac and
    // *av are written only on success.
    stringobj_release(x);
    if (text.empty())
        return -1;
    auto block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom))));
    if (!block)
        return -1;
    // The whole text becomes one symbol: "1 2" is a single atom with a space in it, not two
    // numbers.
    atom_setsym(block, gensym(text.c_str()));
    // The receiver gives back a reference for a text that names a value.
    kiv::objects::hold_named_value(*block);
    *ac = 1;
    *av = block;
    return 0;
}

}  // extern "C"
