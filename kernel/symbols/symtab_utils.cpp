// Small operations on symbols: comparing, sorting and removing enclosing quotes.
#include <algorithm>
#include <cstring>

#include "kiv/sysmem.h"
#include "symbols/symtab.h"

extern "C" {

long symbol_compare(symbol* a, symbol* b)
{
    return std::strcmp(a->name, b->name) <= 0 ? 1 : 0;
}

KIV_EXPORT long symbolarray_sort(long count, symbol** array)
{
    if (count <= 0)
        return 0;
    // Stable: an element stays before the next while symbol_compare answers 1.
    std::stable_sort(array, array + count,
                     [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return 0;
}

symbol* symbol_stripquotes(symbol* s)
{
    const size_t length = std::strlen(s->name);
    char* copy = sysmem_newptr(length + 1);
    if (!copy)
        return s;
    std::memcpy(copy, s->name, length + 1);
    symbol* result = s;
    if (length > 0 && copy[0] == '"' && copy[length - 1] == '"') {
        // A lone quote is both the first and the last character: the empty name.
        copy[length > 1 ? length - 1 : 0] = '\0';
        result = gensym(length > 1 ? copy + 1 : copy);
    }
    sysmem_freeptr(copy);
    return result;
}

}
