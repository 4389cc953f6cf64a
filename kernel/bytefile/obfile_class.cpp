// The "obfile" class: making and freeing instances, the attributes, "open" and "close".
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "attrs/attr_internal.h"
#include "bytefile/obfile_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::bytefile {
namespace {

using kiv::objects::as_method;

// Stays null until make_class has registered the class, so obfile_init can take it as the sign of
// success.
kivclass* g_class = nullptr;
std::once_flag g_once;
// Filled by make_class before the class is registered, so obfile_charsym is a plain table read
// with no symbol lookup per byte.
symbol* g_charmap[256];

symbol* sym(const char* text)
{
    return gensym(text);
}

// The first atom as a symbol; null for any other atom.
symbol* first_sym(t_atom_long ac, const atom* av)
{
    return ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
}

// A symbol kept when it is one of the names, else the first name.
symbol* one_of(symbol* s, std::initializer_list<const char*> names)
{
    // gensym gives one symbol per text, so comparing pointers compares names.
    for (const char* name : names)
        if (s == sym(name))
            return s;
    // A null or unknown symbol ends here, so the list must not be empty and its first name is the
    // default.
    return sym(*names.begin());
}

// The list from at most 128 atoms (symbols only); its first entry names the file type.
void replace_typelist(t_obfile* x, t_atom_long ac, const atom* av)
{
    // A null or empty list counts as 0 atoms, and 130 atoms are cut to 128.
    const long n = ac > 0 && av ? static_cast<long>(ac < FILETYPELIST_MAX ? ac : FILETYPELIST_MAX) : 0;
    filetypelist_addtypes(&x->typelist, n, av, 1);
    // When the list yields no first type, filetype keeps its earlier value.
    if (symbol* first = filetypelist_gettypesym(&x->typelist, 0))
        x->filetype = first;
}

// Getters of one computed atom.
template <class F>
t_kiv_err get_one(t_atom_long* ac, atom** av, F fill)
{
    if (!ac || !av)
        return KIV_ERR_INVALID_PTR;
    // Must succeed before fill runs, because fill writes through *av.
    if (const t_kiv_err err = kiv::objects::attr_getter_one(ac, av))
        return err;
    *ac = 1;
    fill(*av);
    return 0;
}

t_kiv_err get_foldername(t_obfile* x, void*, t_atom_long* ac, atom** av)
{
    return get_one(ac, av, [x](atom* a) {
        char name[MAX_PATH_CHARS] = "";
        // An empty file name asks for the path of the folder itself; a failure answers the empty
        // symbol.
        atom_setsym(a, path_topotentialname(x->path, "", name, 0) == 0 ? sym(name) : sym(""));
    });
}

// A value of the open handle (its position or length); 0 while closed or on error.
t_kiv_err get_handle_value(t_obfile* x, t_atom_long* ac, atom** av, t_kiv_err (*read)(t_filehandle, t_ptr_uint*))
{
    return get_one(ac, av, [x, read](atom* a) {
        t_ptr_uint value = 0;
        // Value is set back to 0 on failure, so nothing a failed read left in it reaches the atom.
        if (!x->fh || read(x->fh, &value) != 0)
            value = 0;
        atom_setlong(a, static_cast<t_atom_long>(value));
    });
}

t_kiv_err get_position(t_obfile* x, void*, t_atom_long* ac, atom** av)
{
    return get_handle_value(x, ac, av, sysfile_getpos);
}

t_kiv_err get_eof(t_obfile* x, void*, t_atom_long* ac, atom** av)
{
    return get_handle_value(x, ac, av, sysfile_geteof);
}

t_kiv_err set_position(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    // Setting a position while closed or without an argument does nothing, yet reports success.
    if (x->fh && ac > 0 && av)
        sysfile_setpos(x->fh, SYSFILE_FROMSTART, obfile_atom_long(av));
    return 0;
}

t_kiv_err set_eof(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    if (!x->fh || ac < 1 || !av)
        return 0;
    const t_atom_long length = obfile_atom_long(av);
    // A negative length is ignored, since the unsigned cast would turn -1 into a huge file size.
    if (length >= 0)
        sysfile_seteof(x->fh, static_cast<t_ptr_uint>(length));
    return 0;
}

t_kiv_err set_access(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    // A missing or unknown name selects "read". An open handle keeps the permission it has;
    // obfile_open applies the new value next time.
    x->access = one_of(first_sym(ac, av), {"read", "write", "readwrite"});
    return 0;
}

t_kiv_err set_byteorder(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    // Works on an open file at once, because the byte order is looked up again for each run of
    // items read or written.
    x->byteorder = one_of(first_sym(ac, av), {"native", "big", "little"});
    return 0;
}

t_kiv_err set_linebreak(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    // writeline looks this up for each line, so a change affects the next line written.
    x->linebreak = one_of(first_sym(ac, av), {"native", "dos", "mac", "unix"});
    return 0;
}

t_kiv_err get_typelist(t_obfile* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    const t_atom_long n = x->typelist.count;
    // Room for at least one atom is requested, so that an empty list still yields a block with a
    // count of 0. The new block is handed to the caller through *av.
    auto block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n > 0 ? n : 1) * sizeof(atom)));
    if (!block)
        return KIV_ERR_OUT_OF_MEMORY;
    filetypelist_gettypes(&x->typelist, static_cast<long>(n), block);
    *ac = n;
    *av = block;
    return 0;
}

t_kiv_err set_typelist(t_obfile* x, void*, t_atom_long ac, atom* av)
{
    replace_typelist(x, ac, av);
    return 0;
}

// Arguments are the file name, the access mode, then the file types, each optional. The fields get
// their defaults first, because obfile_open reads them all.
void* obfile_new(symbol*, t_atom_long ac, atom* av)
{
    auto x = static_cast<t_obfile*>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->filename = sym("");
    x->path = 0;
    x->typelist.count = 0;
    x->filetype = sym("");
    x->byteorder = sym("native");
    x->linebreak = sym("native");
    x->access = sym("read");
    x->isopen = 0;
    // Must be null before obfile_open, which begins by closing the handle it finds here.
    x->fh = nullptr;
    if (!av)
        ac = 0;
    if (ac > 0)
        x->filename = atom_getsym(av);
    if (ac > 1)
        x->access = atom_getsym(av + 1);
    if (ac > 2)
        replace_typelist(x, ac - 2, av + 2);
    // The result is ignored: when the file cannot be opened the object still exists, with isopen
    // 0, and "open" can try again.
    obfile_open(x);
    return x;
}

void obfile_free(t_obfile* x)
{
    obfile_close(x);
}

void method_open(t_obfile* x, symbol*, t_atom_long, atom*)
{
    obfile_open(x);
}

void method_close(t_obfile* x)
{
    obfile_close(x);
}

// An attribute without a getter or setter of its own works directly on the field at offset.
void add_attr(kivclass* c, const char* name, const char* type, t_atom_long flags, method get, method set,
              std::size_t offset)
{
    if (void* attr = attr_offset_new(name, sym(type), flags, get, set, static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
}

void add_attributes(kivclass* c)
{
    add_attr(c, "filename", "symbol", 0, nullptr, nullptr, offsetof(t_obfile, filename));
    add_attr(c, "foldername", "symbol", attrflag_noset, as_method(&get_foldername), nullptr,
             offsetof(t_obfile, path));
    // Position and eof have no field in the instance; their getters and setters ask the file
    // handle instead, which is why both give the offset of fh.
    add_attr(c, "position", "long", 0, as_method(&get_position), as_method(&set_position),
             offsetof(t_obfile, fh));
    add_attr(c, "eof", "long", 0, as_method(&get_eof), as_method(&set_eof), offsetof(t_obfile, fh));
    add_attr(c, "isopen", "long", attrflag_noset, nullptr, nullptr, offsetof(t_obfile, isopen));
    add_attr(c, "access", "symbol", 0, nullptr, as_method(&set_access), offsetof(t_obfile, access));
    add_attr(c, "byteorder", "symbol", 0, nullptr, as_method(&set_byteorder), offsetof(t_obfile, byteorder));
    add_attr(c, "linebreak", "symbol", 0, nullptr, as_method(&set_linebreak), offsetof(t_obfile, linebreak));
    add_attr(c, "filetype", "symbol", 0, nullptr, nullptr, offsetof(t_obfile, filetype));
    add_attr(c, "typelist", "symbol", 0, as_method(&get_typelist), as_method(&set_typelist),
             offsetof(t_obfile, typelist));
    class_attr_addattr_parse(c, "typelist", "forcearray", sym("long"), 0, "1");
}

void make_class()
{
    for (int byte = 0; byte < 256; ++byte) {
        // Bytes 128 to 255 may become negative as char, but the bit pattern stays, so the table
        // index is still the unsigned byte.
        const char text[2] = {static_cast<char>(byte), '\0'};
        g_charmap[byte] = gensym(text);
    }
    attr_init();
    kivclass* c = class_new("obfile", as_method(&obfile_new), as_method(&obfile_free), sizeof(t_obfile), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_obfile, obex));
    class_addmethod(c, as_method(&method_open), "open", atomtype_gimme, 0);
    class_addmethod(c, as_method(&method_close), "close", 0);
    obfile_add_number_methods(c);
    obfile_add_text_methods(c);
    add_attributes(c);
    // On failure the class is freed and g_class remains null, so obfile_init answers -1.
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    g_class = c;
}

}  // namespace

// The "gimmeback" type matches typed_method: the method gets a selector, a count, atoms and one
// atom for its answer.
void obfile_add_typed(kivclass* c, const TypedMessage* messages, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        class_addmethod(c, as_method(messages[i].fn), messages[i].name, atomtype_gimmeback, 0);
}

symbol* obfile_charsym(unsigned char byte)
{
    return g_charmap[byte];
}

t_atom_long obfile_atom_long(const atom* a)
{
    // Atoms of other types, such as objects, give 0 without being converted.
    return atom_gettype(a) == atomtype_symbol || atom_gettype(a) == atomtype_long ||
                   atom_gettype(a) == atomtype_float
               ? atom_getlong(a)
               : 0;
}

t_ptr_int obfile_readable(t_obfile* x, t_atom_long count, t_ptr_int width)
{
    t_ptr_uint pos = 0;
    t_ptr_uint length = 0;
    // A position at or past the end leaves here, so the subtraction below cannot wrap around.
    if (!x->fh || count < 1 || width < 1 || sysfile_getpos(x->fh, &pos) != 0 ||
        sysfile_geteof(x->fh, &length) != 0 || pos >= length)
        return 0;
    const t_ptr_uint left = length - pos;
    const auto w = static_cast<t_ptr_uint>(width);
    const auto wanted = static_cast<t_ptr_uint>(count);
    // Dividing left by w, not multiplying first, keeps a huge count from overflowing. With 7 bytes
    // left, width 4 and count 2, 2 > 1, so all 7 bytes are asked for; read_items then makes one
    // item of them.
    const t_ptr_uint bytes = wanted > left / w ? left : wanted * w;
    return static_cast<t_ptr_int>(bytes);
}

}  // namespace kiv::bytefile

extern "C" t_kiv_err obfile_init(void)
{
    // make_class runs once even if it fails, so later calls report the same outcome.
    std::call_once(kiv::bytefile::g_once, kiv::bytefile::make_class);
    return kiv::bytefile::g_class ? 0 : -1;
}
