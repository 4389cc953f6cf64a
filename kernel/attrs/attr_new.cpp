// Generic attributes created with an initial value.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/binbuf.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "binbuf/lexer.h"
#include "attrs/attr_internal.h"

using namespace kiv::objects;

namespace {

// A generic attribute set (with no owner) to the atoms.
void* with_value(const char* name, symbol* type, t_atom_long flags, t_atom_long ac, atom* av)
{
    auto a = static_cast<t_attr*>(attribute_new(name, type, flags, nullptr, nullptr));
    if (a)
        attr_send_set(a, nullptr, ac, av);
    return a;
}

// As with_value for atoms made on the way (freed here); none with type "symbol" give the
// empty symbol.
void* with_made_atoms(const char* name, symbol* type, t_atom_long flags, long ac, atom* av)
{
    void* a = nullptr;
    if ((ac <= 0 || !av) && type == attr_syms().s_symbol) {
        atom empty;
        atom_setsym(&empty, attr_syms().empty);
        a = with_value(name, type, flags, 1, &empty);
    } else {
        a = with_value(name, type, flags, ac, av);
    }
    if (av)
        sysmem_freeptr(av);
    return a;
}

}  // namespace

namespace kiv::objects {

namespace {

// Short texts parsed before, by a hash of the text: class set-up gives the same few values
// ("1", "0", labels and categories shared by many classes) again and again.
struct attr_parsed_text {
    char text[40];
    bool old_lexer;
    long count;  // -1: empty place
    atom atoms[4];
};
constexpr std::size_t kAttrParsedPlaces = 128;

struct attr_parsed_texts {
    std::mutex lock;
    attr_parsed_text places[kAttrParsedPlaces];
    attr_parsed_texts()
    {
        for (attr_parsed_text& p : places)
            p.count = -1;
    }
};

// Never destroyed: attributes may be made while the program exits.
attr_parsed_texts& attr_parsed_table()
{
    static attr_parsed_texts* p = new attr_parsed_texts;
    return *p;
}

std::size_t attr_parsed_place(const char* text, std::size_t length)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) % kAttrParsedPlaces;
}

}  // namespace

void attr_parse_short(const char* text, atom* out, long* count)
{
    const std::size_t length = std::strlen(text);
    constexpr long kKept = static_cast<long>(std::size(attr_parsed_text{}.atoms));
    // While the load context rewrites names, a name's symbol depends on the context number.
    if (length >= sizeof attr_parsed_text{}.text || *count < kKept || utils_contextinuse()) {
        atom_setparse(count, &out, text);
        return;
    }
    const long capacity = *count;
    const bool old = kiv::text::old_lexer_on();
    attr_parsed_texts& all = attr_parsed_table();
    attr_parsed_text& place = all.places[attr_parsed_place(text, length)];
    {
        std::lock_guard<std::mutex> guard(all.lock);
        if (place.count >= 0 && place.old_lexer == old && std::memcmp(place.text, text, length + 1) == 0) {
            std::memcpy(out, place.atoms, static_cast<std::size_t>(place.count) * sizeof(atom));
            *count = place.count;
            return;
        }
    }
    atom_setparse(count, &out, text);
    // Kept only when read whole, with the lexer and the context as they were looked up with.
    if (*count <= kKept && *count < capacity && kiv::text::old_lexer_on() == old && !utils_contextinuse()) {
        std::lock_guard<std::mutex> guard(all.lock);
        std::memcpy(place.text, text, length + 1);
        place.old_lexer = old;
        place.count = *count;
        std::memcpy(place.atoms, out, static_cast<std::size_t>(*count) * sizeof(atom));
    }
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* attribute_new_sym(const char* name, symbol* type, t_atom_long flags, symbol* value)
{
    atom a;
    atom_setsym(&a, value);
    return with_value(name, type, flags, 1, &a);
}

KIV_EXPORT void* attribute_new_long(const char* name, symbol* type, t_atom_long flags, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    return with_value(name, type, flags, 1, &a);
}

KIV_EXPORT void* attribute_new_float(const char* name, symbol* type, t_atom_long flags, double value)
{
    atom a;
    atom_setfloat(&a, value);
    return with_value(name, type, flags, 1, &a);
}

KIV_EXPORT void* attribute_new_obj(const char* name, symbol* type, t_atom_long flags, void* value)
{
    atom a;
    atom_setobj(&a, value);
    return with_value(name, type, flags, 1, &a);
}

KIV_EXPORT void* attribute_new_atoms(const char* name, symbol* type, t_atom_long flags, t_atom_long ac, atom* av)
{
    return with_value(name, type, flags, ac, av);
}

KIV_EXPORT void* attribute_new_parse(const char* name, symbol* type, t_atom_long flags, const char* text)
{
    // Most values are a few atoms: read into a local list, and only a longer text into a block.
    constexpr long kLocalAtoms = 16;
    atom local[kLocalAtoms];
    long ac = kLocalAtoms;
    atom* av = local;
    attr_parse_short(text ? text : "", local, &ac);
    if (ac < kLocalAtoms) {
        if (ac > 0)
            return with_value(name, type, flags, ac, av);
        return with_made_atoms(name, type, flags, 0, nullptr);
    }
    ac = 0;
    av = nullptr;
    atom_setparse(&ac, &av, text ? text : "");
    return with_made_atoms(name, type, flags, ac, av);
}

KIV_EXPORT void* attribute_new_binbuf(const char* name, symbol* type, t_atom_long flags, struct binbuf* b)
{
    long ac = 0;
    atom* av = nullptr;
    if (b)
        atom_setbinbuf(&ac, &av, b);
    return with_made_atoms(name, type, flags, ac, av);
}

KIV_EXPORT void* attribute_new_attrval(const char* name, symbol* type, t_atom_long flags, symbol* attrname,
                                       void* obj)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(obj, attrname, &ac, &av) != 0 && av) {
        sysmem_freeptr(av);
        av = nullptr;
        ac = 0;
    }
    return with_made_atoms(name, type, flags, static_cast<long>(ac), av);
}

KIV_EXPORT void* attribute_new_objval(const char* name, symbol* type, t_atom_long flags, void* obj)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (obj)
        object_method(obj, attr_syms().getvalueof, &ac, &av);
    return with_made_atoms(name, type, flags, static_cast<long>(ac), av);
}

KIV_EXPORT void* attribute_new_format_valist(const char* name, symbol* type, t_atom_long flags, const char* fmt,
                                             va_list args)
{
    long ac = 0;
    atom* av = nullptr;
    if (fmt)
        atom_setformat_va(&ac, &av, fmt, args);
    return with_made_atoms(name, type, flags, ac, av);
}

KIV_EXPORT void* attribute_new_format(const char* name, symbol* type, t_atom_long flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    void* a = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    return a;
}

}  // extern "C"
