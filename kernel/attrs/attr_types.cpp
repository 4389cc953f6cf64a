// Value types of attributes: element sizes and conversion between elements and atoms.
#include <cstdint>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "attrs/attr_internal.h"

namespace kiv::objects {

// Maps an attribute's type symbol to an element size and to conversions between raw bytes and
// atoms. The type names are interned once, on first use, so types can be compared by pointer;
// kind_of turns a symbol into a Kind, and the size, read and write functions each switch on that.
// The switches must agree: the bytes copied for a kind have to equal attr_type_size, because
// callers step through arrays and compare fields by that size. A type that kind_of does not list
// has size 0, reads as long 0 and writes nothing.
const AttrSymbols& attr_syms()
{
    // The list is positional, so each symbol must stand at the place of its member in AttrSymbols.
    // C++ runs this initialization once, even when several threads make the first call together.
    static const AttrSymbols k{
        gensym(""),           gensym("nobox"),          gensym("atom"),
        gensym("char"),       gensym("long"),           gensym("atom_long"),
        gensym("int32"),      gensym("float32"),        gensym("float64"),
        gensym("atom_float"), gensym("symbol"),         gensym("object"),
        gensym("pointer"),    gensym("filepath"),       gensym("get"),
        gensym("set"),        gensym("get_ext"),        gensym("set_ext"),
        gensym("get_default"), gensym("set_default"),   gensym("filter"),
        gensym("getmethod"),  gensym("gettype"),        gensym("getsize"),
        gensym("getvalueof"), gensym("attributes"),     gensym("attr_get"),
        gensym("attr_gettarget"), gensym("attr_getnames"), gensym("attr_modified"),
        gensym("class_attribute"), gensym("filterset"), gensym("filterget"),
    };
    return k;
}

namespace {

enum class Kind { none, u8, i64, i32, f32, f64, sym, obj, whole_atom, i16 };

// A null type matches none of the interned symbols and ends as Kind::none.
Kind kind_of(symbol* type)
{
    const AttrSymbols& s = attr_syms();
    if (type == s.s_long || type == s.atom_long)
        return Kind::i64;
    if (type == s.float64)
        return Kind::f64;
    if (type == s.atom)
        return Kind::whole_atom;
    if (type == s.s_symbol)
        return Kind::sym;
    if (type == s.s_char)
        return Kind::u8;
    if (type == s.int32)
        return Kind::i32;
    if (type == s.float32)
        return Kind::f32;
    if (type == s.object || type == s.pointer)
        return Kind::obj;
    if (type == s.filepath)
        return Kind::i16;
    return Kind::none;
}

}  // namespace

// Symbols and objects are held as pointers, so 8 matches the bytes copied below on a 64-bit build.
std::size_t attr_type_size(symbol* type)
{
    switch (kind_of(type)) {
    case Kind::u8:
        return 1;
    case Kind::i16:
        return 2;
    case Kind::i32:
    case Kind::f32:
        return 4;
    case Kind::i64:
    case Kind::f64:
    case Kind::sym:
    case Kind::obj:
        return 8;
    case Kind::whole_atom:
        return sizeof(atom);
    case Kind::none:
        break;
    }
    return 0;
}

// A type counts as known when it has a size. A null type is refused like an unknown name.
bool attr_check_type(symbol* type)
{
    if (attr_type_size(type) != 0)
        return true;
    object_post(nullptr, "attribute: unknown type '%s'", type && type->name ? type->name : "");
    return false;
}

// Each case copies through a local with memcpy, which works at any byte offset, aligned for the
// type or not.
void attr_element_to_atom(symbol* type, const void* element, atom* a)
{
    switch (kind_of(type)) {
    case Kind::u8: {
        // Read as unsigned, so a byte of 0xFF gives 255 and not -1.
        std::uint8_t v;
        std::memcpy(&v, element, sizeof v);
        atom_setlong(a, v);
        return;
    }
    case Kind::i64: {
        t_atom_long v;
        std::memcpy(&v, element, sizeof v);
        atom_setlong(a, v);
        return;
    }
    case Kind::i32: {
        std::int32_t v;
        std::memcpy(&v, element, sizeof v);
        atom_setlong(a, v);
        return;
    }
    case Kind::i16: {
        // Read as signed, so the bytes 0xFFFF give -1.
        std::int16_t v;
        std::memcpy(&v, element, sizeof v);
        atom_setlong(a, v);
        return;
    }
    case Kind::f32: {
        float v;
        std::memcpy(&v, element, sizeof v);
        atom_setfloat(a, v);
        return;
    }
    case Kind::f64: {
        double v;
        std::memcpy(&v, element, sizeof v);
        atom_setfloat(a, v);
        return;
    }
    case Kind::sym: {
        symbol* v;
        std::memcpy(&v, element, sizeof v);
        atom_setsym(a, v);
        return;
    }
    case Kind::obj: {
        void* v;
        std::memcpy(&v, element, sizeof v);
        atom_setobj(a, v);
        return;
    }
    case Kind::whole_atom:
        std::memcpy(a, element, sizeof(atom));
        return;
    case Kind::none:
        break;
    }
    atom_setlong(a, 0);
}

// The reverse of attr_element_to_atom. Integers that are too large lose their high bits and are
// not clamped, so a value can read back changed.
void attr_atom_to_element(symbol* type, void* element, const atom* a)
{
    switch (kind_of(type)) {
    case Kind::u8: {
        // Keeps the low 8 bits: 300 is stored as 44, and -1 as 255.
        auto v = static_cast<std::uint8_t>(static_cast<t_atom_ulong>(atom_getlong(a)) & 0xFF);
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::i64: {
        t_atom_long v = atom_getlong(a);
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::i32: {
        // Keeps the low 32 bits: 4294967301 is stored as 5, and 4294967295 as -1.
        auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(atom_getlong(a) & 0xFFFFFFFF));
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::i16: {
        // Keeps the low 16 bits: 40000 is stored as 40000 - 65536 = -25536.
        auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(atom_getlong(a) & 0xFFFF));
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::f32: {
        // Narrowing to float drops digits: 0.1 reads back as about 0.1000000015.
        auto v = static_cast<float>(atom_getfloat(a));
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::f64: {
        double v = atom_getfloat(a);
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::sym: {
        symbol* v = atom_getsym(a);
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::obj: {
        // Stores the bare pointer; the object itself is not copied.
        void* v = atom_getobj(a);
        std::memcpy(element, &v, sizeof v);
        return;
    }
    case Kind::whole_atom:
        std::memcpy(element, a, sizeof(atom));
        return;
    case Kind::none:
        break;
    }
}

}  // namespace kiv::objects
