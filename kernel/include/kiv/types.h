/* Basic types shared by the kernel and every external. */
#ifndef KIV_TYPES_H
#define KIV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "kiv/export.h"

KIV_BEGIN_C

typedef int64_t t_atom_long;
typedef uint64_t t_atom_ulong;
typedef double t_atom_float;
typedef int64_t t_ptr_int;
typedef uint64_t t_ptr_uint;
typedef uint8_t t_uint8;
typedef int16_t t_int16;
typedef int32_t t_int32;
typedef uint32_t t_uint32;
typedef char* t_ptr;
typedef char** t_handle;
typedef void* (*method)(void*, ...);

/* Result code of kernel functions. */
typedef t_atom_long t_kiv_err;

enum {
    KIV_ERR_NONE = 0,
    KIV_ERR_GENERIC = -1,
    KIV_ERR_INVALID_PTR = -2,
    KIV_ERR_MISSING_ARGS = -3,
    KIV_ERR_OUT_OF_MEMORY = -4,
    KIV_ERR_TIMEOUT = -5,
    KIV_ERR_EOF = -39
};

/* Interned name: unique per text, never freed. */
typedef struct symbol {
    const char* name;
    void* binding;
} symbol;

/* Type codes of atoms; shared with every external. */
typedef enum e_atomtype {
    atomtype_none = 0,
    atomtype_long = 1,
    atomtype_float = 2,
    atomtype_symbol = 3,
    atomtype_object = 4,
    atomtype_long_or_zero = 5,
    atomtype_float_or_zero = 6,
    atomtype_symbol_or_empty = 7,
    atomtype_gimme = 8,
    atomtype_cant = 9,
    atomtype_semicolon = 10,
    atomtype_comma = 11,
    atomtype_dollar = 12,
    atomtype_dollar_symbol = 13,
    atomtype_gimmeback = 14
} e_atomtype;

/* One value of a message: a 16-bit type code and one 64-bit word. */
typedef union atom_word {
    t_atom_long w_long;
    t_atom_float w_float;
    symbol* w_sym;
    void* w_obj;
} atom_word;

typedef struct atom {
    short a_type;
    atom_word a_w;
} atom;

/* Every kernel object begins with this header (defined by the object layer). */
typedef struct object object;

KIV_END_C

#endif
