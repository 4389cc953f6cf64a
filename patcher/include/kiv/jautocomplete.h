// The completion provider protocol of box text editing (the box's "autocompletion" object): the records a provider hands back for
// the arguments and attributes of a class, and their release. The provider allocates every
// array and string with sysmem_newptr; the caller owns them and frees them here.
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

// Token modes a provider answers to "tokenmode".
enum { AUTOCOMPLETE_TOKEN_NAME = 0, AUTOCOMPLETE_TOKEN_ARGUMENTS = 1, AUTOCOMPLETE_TOKEN_ATTRIBUTES = 2 };

typedef struct _autocomplete_argument {
    symbol* name;
    char* fullname;
    char* type;
    char* digest;
    char* description;
    long optional;
} t_autocomplete_argument;

typedef struct _autocomplete_attribute {
    symbol* name;
    char* type;
    char* description;
    char* digest;
    char marked;  // set by the completion popup
    long size;    // the number of values
    char* defaultValue;
} t_autocomplete_attribute;

// A copy of the text in provider-owned memory (null for null).
char* autocomplete_strdup(const char* text);
// Frees count records and the array, with every string they hold.
void autocomplete_free_arguments(t_autocomplete_argument* records, long count);
void autocomplete_free_attributes(t_autocomplete_attribute* records, long count);

KIV_END_C
