// The byte-order file object: its instance and the parts its sources share.
#pragma once

#include <cstddef>

#include "kiv/filetypelist.h"
#include "kiv/object.h"
#include "kiv/obfile.h"
#include "kiv/sysfile.h"

namespace kiv::bytefile {

struct t_obfile {
    object ob;
    void* obex;
    symbol* filename;    // the empty symbol when none
    short path;          // the folder of the last file opened; 0 until then
    t_filetypelist typelist;
    symbol* filetype;    // a suffix, or a four-character type spelled out
    symbol* byteorder;   // native, big or little
    symbol* linebreak;   // native, dos, mac or unix
    symbol* access;      // read, write or readwrite
    t_atom_long isopen;
    t_filehandle fh;     // null while closed
};

// Opens the file "filename" names (closing any open one first); 0 or -1.
t_kiv_err obfile_open(t_obfile* x);
void obfile_close(t_obfile* x);

// Finds the file name through the type list: 0 with its folder, the name it was found under
// (found: MAX_FILENAME_CHARS bytes) and its type (0 when unknown); -1 when it is not found.
short obfile_locate(const char* name, const t_filetypelist* list, short* path, char* found, t_fourcc* type);

// The one-character symbol of a byte (byte 0: the empty symbol).
symbol* obfile_charsym(unsigned char byte);

// A count or value argument: an integer, a float cut toward zero, or a symbol read as a
// decimal number (a warning and 0 when it is none).
t_atom_long obfile_atom_long(const atom* a);

// How many of count items of width bytes can still be read from the file: the bytes to ask
// for, never more than remain after the position. 0 while closed or for a count below 1.
t_ptr_int obfile_readable(t_obfile* x, t_atom_long count, t_ptr_int width);

// A message that takes atoms and answers one atom.
using typed_method = t_kiv_err (*)(t_obfile* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
struct TypedMessage {
    typed_method fn;
    const char* name;
};
void obfile_add_typed(kivclass* c, const TypedMessage* messages, size_t count);

// The class's methods are added by their sources.
void obfile_add_number_methods(kivclass* c);
void obfile_add_text_methods(kivclass* c);

}  // namespace kiv::bytefile
