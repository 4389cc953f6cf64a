/* Dictionaries from attribute text, their indented text form and console dumps, argument
   substitution, comparison, and the bridge to the outside YAML converter. */
#ifndef KIV_DICTFORMAT_H
#define KIV_DICTFORMAT_H

#include <stdarg.h>

#include "kiv/types.h"
#include "kiv/dictionary.h"

KIV_BEGIN_C

/* Attribute text */

/* A new dictionary (59 slots) from text of the form "@key values @key values ...": atoms
   before the first key word are dropped, a key with one atom holds that atom, with more an
   atom array, with none nothing. Null only when no dictionary can be made. */
t_dictionary* dictionary_fromtext(const char* text);
/* dictionary_fromtext of the formatted text (at most 4,095 characters; longer text is cut). */
KIV_EXPORT t_dictionary* dictionary_sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
t_dictionary* dictionary_vsprintf(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

/* Text forms */

/* The indented text form ("key: values" lines, nested dictionaries three spaces deeper, no
   line feed at the end) in a new block (sysmem_freeptr). -1 for null arguments. */
t_kiv_err dictionary_stringify(t_dictionary* d, char** text);
/* Posts "key: %s, type %ld, value %s" per entry; with recurse, nested dictionaries and atom
   arrays follow entry by entry; with log, to the log instead of the console. 0. */
KIV_EXPORT t_kiv_err dictionary_dump(t_dictionary* d, long recurse, long log);

/* Replaces argument references (marker and digit) in the key's value in place. 1 when some
   atom changed: *oldac and *oldav then hold the value as it was (the caller frees *oldav);
   else 0 with *oldac 0 and *oldav null (untouched for a missing key). */
long dictionary_replaceargs(t_dictionary* d, symbol* key, long argc, const atom* argv, char marker,
                            char keep, long* oldac, atom** oldav);

/* Comparison: 0 equal, 1 different */

/* Same keys in the same slot order and equal values; unordered compares atom arrays
   regardless of order. String values of both dictionaries become symbols. */
long dictionary_compare(t_dictionary* a, t_dictionary* b, long unordered);
/* Same types position by position; floats within a relative 1e-6 (tiny values absolutely). */
long dictionary_atoms_compare(long ac, const atom* av, long bc, const atom* bv, long unordered);
/* Each atom of a matches a different atom of b. */
long dictionary_atoms_compare_unordered(long ac, const atom* av, long bc, const atom* bv);
/* Two object atoms: same class and, for strings, atom arrays and dictionaries, equal contents. */
long dictionary_atoms_compare_objatom(const atom* a, const atom* b, long unordered);

/* YAML through the extension class "yaml" (methods "dictionary_yamlread", "dictionary_yamlwrite") */

/* Makes the bridge object once; without the class everything stays unset. */
void dictionary_yaml_init(void);
/* The extension's result: 0 with a new dictionary in *d, or an error code; -1 without it. */
t_kiv_err dictionary_read_yaml(const char* filename, short path, t_dictionary** d);
t_kiv_err dictionary_write_yaml(t_dictionary* d, const char* filename, short path);

/* Registered dictionaries (the "dictionary" namespace), as the value object classes keep them */

/* Registers d under *name, or under a new unique name written back when *name is null or
   empty; the registered dictionary. */
t_dictionary* dictobj_register(t_dictionary* d, symbol** name);
/* The dictionary registered under the name with a reference taken, or null. */
t_dictionary* dictobj_findregistered_retain(symbol* name);
/* Drops a reference taken by the two above; the last one frees the dictionary. */
t_kiv_err dictobj_release(t_dictionary* d);

/* The box class "dict.compare" (made with the dictionary classes). */
void dict_compare_init(void);

/* Text */

/* A new block (sysmem_freeptr) holding text with every occurrence of find replaced; null for
   a null text. */
char* stringutils_substitute(const char* text, const char* find, const char* replacement, long ignorecase);

KIV_END_C

#endif
