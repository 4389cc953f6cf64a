// Characters, strings, lines and text of a byte-order file object.
#include <cstring>
#include <iterator>

#include "bytefile/obfile_items.h"
#include "kiv/class.h"
#include "kiv/string.h"

namespace kiv::bytefile {
namespace {

// The byte limit of readline when it gets no argument; line break bytes count toward it.
constexpr t_atom_long kLineMax = 512;

// The bytes written of the text, up to its length.
t_atom_long write_text(t_obfile* x, const char* text, t_ptr_int length)
{
    if (!x->fh || length <= 0)
        return 0;
    // Goes in as the bytes to write and comes back as the bytes written, which may be fewer.
    t_ptr_int n = length;
    sysfile_write(x->fh, &n, text);
    return n > 0 ? n : 0;
}

// Reads the bytes to ask for into a new zero-ended block; null when nothing was read.
char* read_block(t_obfile* x, t_ptr_int wanted, t_ptr_int* got)
{
    *got = 0;
    if (wanted <= 0)
        return nullptr;
    // One byte more than the read may fill, kept for the terminator. The caller frees the block.
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(wanted) + 1);
    if (!block)
        return nullptr;
    t_ptr_int n = wanted;
    sysfile_read(x->fh, &n, block);
    if (n <= 0) {
        sysmem_freeptr(block);
        return nullptr;
    }
    block[n] = '\0';
    *got = n;
    return block;
}

t_kiv_err writechars(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    return write_items<char>(x, ac, av, rv, [](const atom* a) {
        // Only the first character counts: "abc" writes a. An empty symbol or another kind of atom
        // writes a zero byte, so each atom still takes one byte.
        return atom_gettype(a) == atomtype_symbol ? atom_getsym(a)->name[0] : '\0';
    });
}

t_kiv_err readchars(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Unsigned items keep bytes above 127 from becoming negative on the way to the symbol table.
    return read_items<unsigned char>(x, ac, av, rv,
                                     [](atom* a, unsigned char c) { atom_setsym(a, obfile_charsym(c)); });
}

t_kiv_err writestring(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    const char* text = ac > 0 && av ? atom_getsym(av)->name : "";
    // The terminator is not written, so a reader must know the length.
    atom_setlong(rv, write_text(x, text, static_cast<t_ptr_int>(std::strlen(text))));
    return 0;
}

t_kiv_err readstring(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    const t_atom_long count = ac > 0 && av ? obfile_atom_long(av) : 0;
    t_ptr_int got = 0;
    if (char* text = read_block(x, obfile_readable(x, count, 1), &got)) {
        // The symbol ends at the first zero byte, though the file position has moved past all the
        // bytes read.
        atom_setsym(rv, gensym(text));
        sysmem_freeptr(text);
    }
    return 0;
}

t_kiv_err writeline(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    const char* text = ac > 0 && av ? atom_getsym(av)->name : "";
    const auto length = static_cast<t_ptr_int>(std::strlen(text));
    const t_atom_long written = write_text(x, text, length);
    // The break follows only a completely written text. An empty text passes too, as 0 equals 0,
    // and writes just the break.
    if (written == length && x->fh) {
        const char* brk = x->linebreak == gensym("dos") ? "\r\n" : x->linebreak == gensym("mac") ? "\r" : "\n";
        write_text(x, brk, static_cast<t_ptr_int>(std::strlen(brk)));
    }
    // The answer leaves out the break: "abc" gives 3 even with "dos" breaks.
    atom_setlong(rv, written);
    return 0;
}

// A carriage return, a line feed, or both together end a line.
t_kiv_err readline(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    if (!x->fh)
        return 0;
    const t_atom_long max = ac > 0 && av ? obfile_atom_long(av) : kLineMax;
    t_ptr_int got = 0;
    char* text = read_block(x, obfile_readable(x, max, 1), &got);
    if (!text)
        return 0;
    t_ptr_int end = 0;
    while (end < got && text[end] != '\r' && text[end] != '\n')
        ++end;
    // Without a break, the whole block is the answer and the next call goes on from there.
    if (end < got) {
        t_ptr_int next = end + 1;
        if (text[end] == '\r' && next < got && text[next] == '\n')
            ++next;
        text[end] = '\0';
        // Gives back what was read beyond the line. For "ab\r\ncd", got is 6, end 2 and next 4, so
        // the position moves by -2 and the next line starts at c.
        if (next < got)
            sysfile_setpos(x->fh, SYSFILE_FROMMARK, next - got);
    }
    atom_setsym(rv, gensym(text));
    sysmem_freeptr(text);
    return 0;
}

t_kiv_err readtext(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Reports an error while closed, unlike readline, which returns 0 with no answer.
    if (!x->fh)
        return -1;
    // The terminator flag is added to whatever the caller passes, because string_new_fromcstring
    // needs a zero to find the end.
    const long flags = static_cast<long>(ac > 0 && av ? obfile_atom_long(av) : t_atom_long{TEXT_LB_NATIVE}) | TEXT_NULL_TERMINATE;
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return 0;
    const t_kiv_err err = sysfile_readtextfile(x->fh, h, 0, flags);
    if (err == 0) {
        if (t_string* s = string_new_fromcstring(*h, 0))
            atom_setobj(rv, s);
    }
    // Reached after a failed read as well, so the handle is released on both paths.
    sysmem_freehandle(h);
    return err;
}

}  // namespace

void obfile_add_text_methods(kivclass* c)
{
    static constexpr TypedMessage messages[] = {
        {writechars, "writechars"}, {readchars, "readchars"}, {writestring, "writestring"},
        {readstring, "readstring"}, {writeline, "writeline"}, {readline, "readline"},
        {readtext, "readtext"},
    };
    obfile_add_typed(c, messages, std::size(messages));
}

}  // namespace kiv::bytefile
