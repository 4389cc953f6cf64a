// Operators that turn texts into numbers and words and back: string.length, string.iter and
// its aliases, string.tosymbol, string.frombytes and its aliases.
#include <string>

#include "common/method_cast.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "strings/utf8_chars.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// One value inlet and a plain outlet.
t_stringop* plain_reader_new(kivclass* c)
{
    t_stringop* x = op_alloc(c);
    if (!x)
        return nullptr;
    // There are no value outlets, so the users of this helper send each result through the plain
    // outlet themselves.
    stringobj_setupobject_direct(x, 1, 0);
    x->plain = outlet_new(x, nullptr);
    return x;
}

std::string reader_text(t_stringop* x)
{
    std::string text;
    // The text is copied out of the callback, so callers can send from it after compute has
    // returned, whatever then happens to the inlet.
    compute(x, 1, 0, [&text](const Texts& in, Texts&) { text = in[0]; });
    return text;
}

// string.length

kivclass* s_length = nullptr;

void* length_new()
{
    return plain_reader_new(s_length);
}

void length_bang(t_stringop* x)
{
    // Counts the pieces cut by utf8_chars, not bytes, so a two-byte "é" adds 1.
    const size_t count = utf8_chars(reader_text(x)).size();
    outlet_int(x->plain, static_cast<t_atom_long>(count));
}

void length_clear(t_stringop* x)
{
    // Empties the stored text and sends nothing; a later bang reports the new length.
    set_inlet_text(x, 0, "");
}

void length_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {"length out"});
}

// string.iter, string.chars, string.bytes, string.utf8

kivclass* s_iter = nullptr;

// The mode is fixed at creation by the name the object was made under and decides both the output
// form and whether a closing 0 follows.
enum { ITER_CHARS = 0, ITER_BYTES = 1, ITER_UTF8 = 2 };

void* iter_new(symbol* s, long, atom*)
{
    t_stringop* x = plain_reader_new(s_iter);
    if (x)
        x->mode = mode_of(s, {{"string.bytes", ITER_BYTES}, {"string.utf8", ITER_UTF8}});
    return x;
}

void iter_bang(t_stringop* x)
{
    const std::string text = reader_text(x);
    if (x->mode == ITER_BYTES) {
        // The cast keeps bytes above 127 positive where char is signed, so the numbers run from 0
        // to 255.
        for (char c : text)
            outlet_int(x->plain, static_cast<unsigned char>(c));
        // A closing 0 marks the end of the text. An empty text therefore still sends one 0, while
        // in the character mode it sends nothing.
        outlet_int(x->plain, 0);
        return;
    }
    for (std::string_view c : utf8_chars(text)) {
        if (x->mode == ITER_CHARS) {
            send_word(x->plain, std::string(c));
            continue;
        }
        // Packs the UTF-8 bytes of one character into an integer, first byte highest. "é" is C3 A9
        // and gives 0xC3A9 = 50089, which is not its code point 233. frombytes_text undoes this
        // packing in its FROM_UTF8 mode.
        t_atom_long code = 0;
        for (char b : c)
            code = (code << 8) | static_cast<unsigned char>(b);
        outlet_int(x->plain, code);
    }
    if (x->mode == ITER_UTF8)
        outlet_int(x->plain, 0);
}

void iter_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {"iterated string characters"});
}

void iter_helpname(t_stringop* x, char* s)
{
    // string.chars has no help name of its own here and shares that of string.iter.
    helpname(s, x->mode == ITER_BYTES ? "string.bytes" : x->mode == ITER_UTF8 ? "string.utf8" : "string.iter");
}

// string.tosymbol

kivclass* s_tosymbol = nullptr;

void* tosymbol_new()
{
    return plain_reader_new(s_tosymbol);
}

void tosymbol_bang(t_stringop* x)
{
    // The whole text goes out in one send_word call and is not split at spaces.
    send_word(x->plain, reader_text(x));
}

void tosymbol_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {"symbol out"});
}

// string.frombytes, string.fromutf8, string.fromsymlist, string.fromchars: every message
// becomes the output text at once.

kivclass* s_frombytes = nullptr;

enum { FROM_BYTES = 0, FROM_UTF8 = 1, FROM_SYMLIST = 2 };

void* frombytes_new(symbol* s, long, atom*)
{
    t_stringop* x = op_alloc(s_frombytes);
    if (!x)
        return nullptr;
    // No value inlet is set up, so the text arrives as messages in frombytes_atomproc; the one
    // value outlet holds the result.
    stringobj_setupobject_direct(x, 0, 1);
    x->mode = mode_of(s, {{"string.fromutf8", FROM_UTF8}, {"string.fromsymlist", FROM_SYMLIST},
                          {"string.fromchars", FROM_SYMLIST}});
    return x;
}

std::string frombytes_text(long mode, long ac, const atom* av)
{
    std::string text;
    for (long i = 0; i < ac; ++i) {
        // Unsigned, so that the masks and right shifts below are well defined for negative input
        // as well.
        const auto n = static_cast<t_atom_ulong>(atom_getlong(av + i));
        if (mode == FROM_BYTES) {
            // Just the low byte counts: 321 is 256 + 65 and adds "A". A zero low byte is skipped,
            // so the closing 0 of string.bytes adds nothing and no zero byte gets into the text.
            if (n & 0xFF)
                text += static_cast<char>(n & 0xFF);
            continue;
        }
        // The highest nonzero byte among the low 32 bits sets how many bytes are written. 50089 is
        // 0xC3A9, so count is 2 and the loop writes C3, then A9. A 0 gives no bytes, which drops
        // the closing 0 of string.utf8.
        const int count = (n & 0xFF000000u) ? 4 : (n & 0xFF0000u) ? 3 : (n & 0xFF00u) ? 2 : (n & 0xFFu) ? 1 : 0;
        for (int k = count - 1; k >= 0; --k)
            text += static_cast<char>((n >> (8 * k)) & 0xFF);
    }
    return text;
}

long frombytes_atomproc(t_stringop* x, long ac, atom* av, long kind)
{
    std::string text;
    // Each atom is turned into text by itself and added with nothing between, so the atoms foo and
    // bar give "foobar". The selector stays in, because here it is a word like the others.
    if (x->mode == FROM_SYMLIST) {
        for (long i = 0; i < ac; ++i)
            text += atoms_text(1, av + i);
    } else {
        // A message's selector is not a number.
        const long skip = kind == ARRAYOBJ_KIND_ANYTHING && ac > 0 ? 1 : 0;
        text = frombytes_text(x->mode, ac - skip, av + skip);
    }
    // An empty result is stored and sent as well, replacing the earlier text.
    compute_and_send(x, 0, 1, [&text](const Texts&, Texts& out) { out[0] = text; });
    return 0;
}

void frombytes_bang(t_stringop* x)
{
    // Nothing is computed here: the outlet still holds the text of the last message, and a bang
    // sends it again.
    stringobj_outlets_send(x);
}

void frombytes_assist(t_stringop* x, void*, long m, long a, char* s)
{
    const char* what = x->mode == FROM_BYTES ? "chars (list)" : x->mode == FROM_UTF8 ? "bytes (list)" : "symbol list";
    assist_text(s, m, a, {std::string(what) + " in"}, {"string out"});
}

void frombytes_helpname(t_stringop* x, char* s)
{
    // string.fromchars runs in FROM_SYMLIST mode and so shows the help of string.fromsymlist.
    helpname(s, x->mode == FROM_BYTES  ? "string.frombytes"
                : x->mode == FROM_UTF8 ? "string.fromutf8"
                                       : "string.fromsymlist");
}

}  // namespace

void length_init()
{
    // The counts 1 and 0 repeat those that plain_reader_new passes at setup; keep the two in step.
    s_length = op_class("string.length", as_method(length_new), sizeof(t_stringop), 1, 0, as_method(length_bang),
                        as_method(length_assist));
    class_addmethod(s_length, as_method(length_clear), "clear", 0);
    op_register(s_length, {});
}

void iter_init()
{
    s_iter = op_class("string.iter", as_method(iter_new), sizeof(t_stringop), 1, 0, as_method(iter_bang),
                      as_method(iter_assist), atomtype_gimme);
    class_addmethod(s_iter, as_method(iter_helpname), "helpname", atomtype_cant, 0);
    // The aliases share this class, and iter_new tells them apart by the symbol it is given. A new
    // alias with its own behaviour must be added to mode_of there as well.
    op_register(s_iter, {"string.chars", "string.bytes", "string.utf8"});
}

void tosymbol_init()
{
    s_tosymbol = op_class("string.tosymbol", as_method(tosymbol_new), sizeof(t_stringop), 1, 0,
                          as_method(tosymbol_bang), as_method(tosymbol_assist));
    op_register(s_tosymbol, {});
}

void frombytes_init()
{
    s_frombytes = op_class("string.frombytes", as_method(frombytes_new), sizeof(t_stringop), 0, 1,
                           as_method(frombytes_bang), as_method(frombytes_assist), atomtype_gimme);
    // This handler is what turns messages into text, as the class has no value inlet to store
    // them.
    class_addmethod(s_frombytes, as_method(frombytes_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_frombytes, as_method(frombytes_helpname), "helpname", atomtype_cant, 0);
    op_register(s_frombytes, {"string.fromutf8", "string.fromsymlist", "string.fromchars"});
}

}  // namespace kiv::objects::strings
