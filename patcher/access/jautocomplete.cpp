/*
 * Makes string copies in sysmem blocks, and releases arrays of autocompletion records by freeing
 * four texts per record before the array itself.
 */
#include "kiv/jautocomplete.h"

#include <cstring>
#include <initializer_list>

#include "kiv/sysmem.h"

extern "C" {

char* autocomplete_strdup(const char* text)
{
    if (!text)
        return nullptr;
    // The extra byte is for the terminating zero, which memcpy brings along: "abc" takes 4 bytes.
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

void autocomplete_free_arguments(t_autocomplete_argument* records, long count)
{
    if (!records)
        return;
    // The texts go first because their pointers are stored inside the block that is released last.
    for (long i = 0; i < count; ++i)
        for (char* s : {records[i].fullname, records[i].type, records[i].digest, records[i].description})
            sysmem_freeptr(s);
    sysmem_freeptr(records);
}

void autocomplete_free_attributes(t_autocomplete_attribute* records, long count)
{
    if (!records)
        return;
    for (long i = 0; i < count; ++i)
        for (char* s : {records[i].type, records[i].description, records[i].digest, records[i].defaultValue})
            sysmem_freeptr(s);
    sysmem_freeptr(records);
}
}
