// Bytes and 16-bit, 32-bit and 64-bit numbers of a byte-order file object.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "bytefile/obfile_items.h"
#include "kiv/class.h"

namespace kiv::bytefile {
namespace {

// A value as a float: integers and floats as they are, a symbol read as a 32-bit float (a
// warning and 0 when it is none); 0 for anything else.
double float_of(const atom* a)
{
    // The type check keeps atoms such as objects away from the conversion.
    const long type = atom_gettype(a);
    return type == atomtype_long || type == atomtype_float || type == atomtype_symbol ? atom_getfloat(a) : 0.0;
}

// A 32-bit float; values beyond its range become infinite.
float float32_of(const atom* a)
{
    const double v = float_of(a);
    // Converting an out-of-range double to float is undefined in C++, so 1e39 is turned into
    // infinity by hand, keeping the sign. Infinities and NaN skip this and convert directly.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
        return std::copysign(INFINITY, static_cast<float>(v > 0 ? 1 : -1));
    return static_cast<float>(v);
}

void set_long(atom* a, t_atom_long v)
{
    atom_setlong(a, v);
}

void set_float(atom* a, double v)
{
    atom_setfloat(a, v);
}

t_kiv_err writebytes(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Only the low 8 bits are kept: 300 is written as 44 and -1 as 255.
    return write_items<uint8_t>(x, ac, av, rv, [](const atom* a) { return static_cast<uint8_t>(obfile_atom_long(a)); });
}

t_kiv_err readbytes(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Bytes come back unsigned, so a -1 written by writebytes is read as 255.
    return read_items<uint8_t>(x, ac, av, rv, set_long);
}

t_kiv_err writeint16(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Keeps the low 16 bits, so signed and unsigned values share one path: -1 and 65535 write the
    // same bytes. The value 258 is written as 1, 2 in "big" order and as 2, 1 otherwise.
    return write_items<uint16_t>(x, ac, av, rv,
                                 [](const atom* a) { return static_cast<uint16_t>(obfile_atom_long(a)); });
}

t_kiv_err readint16(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Items are reordered as unsigned and only then made signed, so the sign comes from the right
    // byte: 65535 becomes -1.
    return read_items<uint16_t>(x, ac, av, rv, [](atom* a, uint16_t v) { atom_setlong(a, static_cast<int16_t>(v)); });
}

t_kiv_err writeint32(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Keeps the low 32 bits; larger values lose their upper part without a warning.
    return write_items<uint32_t>(x, ac, av, rv,
                                 [](const atom* a) { return static_cast<uint32_t>(obfile_atom_long(a)); });
}

t_kiv_err readint32(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // The signed cast makes 4294967295 read as -1.
    return read_items<uint32_t>(x, ac, av, rv, [](atom* a, uint32_t v) { atom_setlong(a, static_cast<int32_t>(v)); });
}

t_kiv_err writefloat32(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    return write_items<float>(x, ac, av, rv, float32_of);
}

t_kiv_err readfloat32(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // The float is widened to double, so a written 0.1 comes back as about 0.100000001.
    return read_items<float>(x, ac, av, rv, set_float);
}

t_kiv_err writefloat64(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // Needs no range check like float32_of, since the item is already a double.
    return write_items<double>(x, ac, av, rv, float_of);
}

t_kiv_err readfloat64(t_obfile* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    return read_items<double>(x, ac, av, rv, set_float);
}

}  // namespace

void obfile_add_number_methods(kivclass* c)
{
    // The item type in each method fixes the width in the file, so a read must use the partner of
    // the write that made the data.
    static constexpr TypedMessage messages[] = {
        {writebytes, "writebytes"},     {readbytes, "readbytes"},     {writeint16, "writeint16"},
        {readint16, "readint16"},       {writeint32, "writeint32"},   {readint32, "readint32"},
        {writefloat32, "writefloat32"}, {readfloat32, "readfloat32"}, {writefloat64, "writefloat64"},
        {readfloat64, "readfloat64"},
    };
    obfile_add_typed(c, messages, std::size(messages));
}

}  // namespace kiv::bytefile
