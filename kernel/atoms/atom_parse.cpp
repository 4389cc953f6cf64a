// Text to an atom list.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "binbuf/lexer.h"

namespace {

// Most atoms a parse allocates for when the caller brings no array.
constexpr long parse_capacity_max = 1048576;
// Atoms a parse reads in one pass before it counts the whole text first.
constexpr long parse_local_atoms = 32;

}  // namespace

extern "C" KIV_EXPORT t_kiv_err atom_setparse(long* count, atom** array, const char* text)
{
    if (!count || !array)
        return KIV_ERR_NONE;
    if (!text || !*text) {
        *count = 0;
        return KIV_ERR_NONE;
    }
    const long end = static_cast<long>(std::strlen(text));
    char token[LEXER_TOKEN_SIZE];

    long capacity = *count;
    if (*count == 0 || !*array) {
        // A short text is read once into a local list and copied; a longer one is counted first.
        atom local[parse_local_atoms];
        long n = 0;
        long at = 0;
        while (n < parse_local_atoms && kiv::text::lex(token, text, &at, end, local + n, 0))
            ++n;
        long rest = at;
        if (n < parse_local_atoms || !kiv::text::lex(token, text, &rest, end, nullptr, 0)) {
            *array = nullptr;
            *count = 0;
            if (n > 0) {
                *array = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
                if (!*array)
                    return KIV_ERR_NONE;
                std::memcpy(*array, local, static_cast<size_t>(n) * sizeof(atom));
                *count = n;
            }
            return KIV_ERR_NONE;
        }
        capacity = 0;
        long pos = 0;
        while (capacity < parse_capacity_max &&
               kiv::text::lex(token, text, &pos, end, nullptr, 0))
            ++capacity;
        *array = nullptr;
        if (capacity > 0) {
            *array = reinterpret_cast<atom*>(
                sysmem_newptr(static_cast<t_ptr_uint>(capacity) * sizeof(atom)));
            if (!*array) {
                *count = 0;
                return KIV_ERR_NONE;
            }
        }
    }

    *count = 0;
    long pos = 0;
    while (*count < capacity &&
           kiv::text::lex(token, text, &pos, end, *array + *count, 0))
        ++*count;
    return KIV_ERR_NONE;
}
