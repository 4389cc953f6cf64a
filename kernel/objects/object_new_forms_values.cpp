// Creation by class name with the atoms taken from text, a binbuf, an attribute, another
// object's value or a format.
#include <cstdarg>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"

namespace {

// Creates with a list that a value holder filled in a new block, then releases the block.
void* new_from_block(symbol* name_space, symbol* classname, long ac, atom* av)
{
    void* x = object_new_typed_flags(name_space, classname, av ? ac : 0, av, 0);
    if (av)
        sysmem_freeptr(av);
    return x;
}

}  // namespace

extern "C" {

KIV_EXPORT void* object_new_parse(symbol* name_space, symbol* classname, const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, text ? text : "");
    return new_from_block(name_space, classname, ac, av);
}

KIV_EXPORT void* object_new_binbuf(symbol* name_space, symbol* classname, binbuf* b)
{
    long ac = 0;
    atom* av = nullptr;
    if (b)
        atom_setbinbuf(&ac, &av, b);
    return new_from_block(name_space, classname, ac, av);
}

KIV_EXPORT void* object_new_attrval(symbol* name_space, symbol* classname, symbol* attrname, void* obj)
{
    long ac = 0;
    atom* av = nullptr;
    atom_setattrval(&ac, &av, attrname, obj);
    return new_from_block(name_space, classname, ac, av);
}

KIV_EXPORT void* object_new_objval(symbol* name_space, symbol* classname, void* obj)
{
    long ac = 0;
    atom* av = nullptr;
    atom_setobjval(&ac, &av, obj);
    return new_from_block(name_space, classname, ac, av);
}

KIV_EXPORT void* object_new_format(symbol* name_space, symbol* classname, const char* fmt, ...)
{
    long ac = 0;
    atom* av = nullptr;
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        atom_setformat_va(&ac, &av, fmt, args);
        va_end(args);
    }
    return new_from_block(name_space, classname, ac, av);
}

}  // extern "C"
