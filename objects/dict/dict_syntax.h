// Dictionary syntax ("x : 1 y : { z : 2 }"), key paths ("x::y[2]"), the atom form of a
// dictionary and template checks. Part of the plug-in interface.
#pragma once

#include <string>

#include "kiv/dictionary.h"
#include "kiv/kernel.h"

namespace kiv::objects {

// Whether the atom holds a live object of the class.
inline bool atom_holds(const atom& a, const char* classname)
{
    return a.a_type == atomtype_object && a.a_w.w_obj && !object_isnogood(a.a_w.w_obj) &&
           object_classname(a.a_w.w_obj) == gensym(classname);
}

// The JSON text of dictionary syntax; keys and strings are escaped as JSON requires. Empty
// when dictionaries nest too deep.
std::string dict_syntax_to_json(const std::string& text);

// Whether the key-path resolver of this thread posts errors; the old state comes back.
bool dict_set_silent(bool silent);

// Sets this thread's silence for one scope.
class DictSilence {
public:
    explicit DictSilence(bool silent) : previous_(dict_set_silent(silent)) {}
    ~DictSilence() { dict_set_silent(previous_); }
    DictSilence(const DictSilence&) = delete;
    DictSilence& operator=(const DictSilence&) = delete;

private:
    bool previous_;
};

}  // namespace kiv::objects

extern "C" {

// 0 with the dictionary holding the final key and that key (an index "[n]" on the final key is
// split off into *index when index is given); -1 for an unusable key atom or a missing level
// ("no dictionary named %s, cannot access values" unless silent), which create makes instead.
KIV_EXPORT t_kiv_err dictobj_key_parse(void* x, t_dictionary* d, const atom* key, long create, t_dictionary** out,
                                       symbol** outkey, t_atom_long* index);
// A symbol as is, an integer as decimal text, a string object's text; null otherwise.
symbol* dictobj_atom_to_key(const atom* a);

// A new dictionary (the caller frees it) from dictionary syntax in the atoms.
KIV_EXPORT t_kiv_err dictobj_dictionaryfromatoms(t_dictionary** d, long ac, const atom* av);
// As above; the first atom may also hold JSON text or compressed JSON text.
KIV_EXPORT t_kiv_err dictobj_dictionaryfromatoms_extended(t_dictionary** d, symbol* s, long ac, const atom* av);
// A new dictionary from dictionary syntax (or JSON with isjson); a dictionary already in *d is
// freed first. 0; -2 for a null d; -1 when no dictionary results (errorbuf, 256 bytes or more,
// then holds the reason; without it the failure is posted).
KIV_EXPORT t_kiv_err dictobj_dictionaryfromstring(t_dictionary** d, const char* text, long isjson, char* errorbuf);
// The JSON text of dictionary syntax in a new block of *len + 1 bytes (sysmem_freeptr). 0.
KIV_EXPORT t_kiv_err dictobj_jsonfromstring(long* len, char** json, const char* text);
// Dictionary syntax atoms of the dictionary. A caller's block (*ac > 0 and *av set) is filled
// when it has room, else a new block replaces it in *av (the caller's stays the caller's);
// the caller frees a new block with sysmem_freeptr. -1 when nothing was produced.
KIV_EXPORT t_kiv_err dictobj_dictionarytoatoms(t_dictionary* d, long* ac, atom** av);
// 1 when d has every key of the template with a matching value ("*" matches any), else 0.
KIV_EXPORT long dictobj_validate(t_dictionary* schema, t_dictionary* candidate);
// 1 when both atoms are symbols or string objects with equal text.
long dictobj_validate_stringtest(const atom* a, const atom* b);

}  // extern "C"
