// Key paths: levels joined by "::", element indexes in square brackets.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "dict/dict_syntax.h"

namespace {

// Key text past 2047 bytes is cut: a path before it is split, and the final key before it becomes
// a symbol.
constexpr size_t kMaxKey = 2047;

// Per thread, so that one caller's quiet never silences another's errors.
thread_local bool t_silent = false;

// Cuts at each "::" from left to right, so "x::y" gives "x" and "y", and "a:::b" gives "a" and
// ":b". The rest after the last separator is added even when empty, so the result has at least one
// level and back() is valid for the caller.
std::vector<std::string> split_levels(const std::string& key)
{
    std::vector<std::string> levels;
    size_t start = 0;
    for (size_t at = key.find("::"); at != std::string::npos; at = key.find("::", start)) {
        levels.push_back(key.substr(start, at - start));
        start = at + 2;
    }
    levels.push_back(key.substr(start));
    return levels;
}

// Reads after the last "[": "y[2]" gives 2, while "y" and "y[a]" give -1.
long bracket_number(const std::string& level)
{
    const size_t open = level.rfind('[');
    long n = -1;
    if (open == std::string::npos || std::sscanf(level.c_str() + open + 1, "%ld", &n) != 1)
        return -1;
    return n;
}

t_dictionary* dictionary_at(t_dictionary* d, symbol* key)
{
    object* o = nullptr;
    if (dictionary_entryisdictionary(d, key) && dictionary_getobject(d, key, &o) == 0)
        return reinterpret_cast<t_dictionary*>(o);
    return nullptr;
}

// A dictionary reached through an element index of the level, or null.
t_dictionary* indexed_dictionary(t_dictionary* d, const std::string& level, bool* found)
{
    *found = false;
    // "y[2]" goes on to the lookup; "y", "y[a]" and "y[-1]" stop here with *found still false.
    if (level.empty() || level.back() != ']' || bracket_number(level) < 0)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_get_ex(d, gensym(level.c_str()), &ac, &av, nullptr) != 0)
        return nullptr;
    *found = true;
    if (ac == 1 && av && av[0].a_type == atomtype_object && av[0].a_w.w_obj &&
        object_classname(av[0].a_w.w_obj) == gensym("dictionary"))
        return static_cast<t_dictionary*>(av[0].a_w.w_obj);
    return nullptr;
}

}  // namespace

namespace kiv::objects {

bool dict_set_silent(bool silent)
{
    const bool previous = t_silent;
    t_silent = silent;
    return previous;
}

}  // namespace kiv::objects

extern "C" {

// Other atom types, such as floats, give null, which dictobj_key_parse reports as -1.
symbol* dictobj_atom_to_key(const atom* a)
{
    if (!a)
        return nullptr;
    if (a->a_type == atomtype_symbol)
        return a->a_w.w_sym;
    if (a->a_type == atomtype_long) {
        // A 64-bit integer needs at most 20 characters with its sign, so 32 bytes hold it and the
        // terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(a->a_w.w_long));
        return gensym(text);
    }
    if (a->a_type == atomtype_object && a->a_w.w_obj && !object_isnogood(a->a_w.w_obj) &&
        object_classname(a->a_w.w_obj) == gensym("string")) {
        const char* text = string_getptr(static_cast<t_string*>(a->a_w.w_obj));
        return gensym(text ? text : "");
    }
    return nullptr;
}

// Walks from d through all levels but the last. The last level isn't looked up, so 0 doesn't mean
// that the entry exists; callers test that themselves. For "x::y[2]" with index given, the results
// are dictionary x, key "y" and index 2. On -1 the three outputs are left untouched, but levels
// already made by create stay in d.
t_kiv_err dictobj_key_parse(void* x, t_dictionary* d, const atom* key, long create, t_dictionary** out,
                            symbol** outkey, t_atom_long* index)
{
    symbol* k = dictobj_atom_to_key(key);
    if (!k || !d)
        return -1;
    std::string text = k->name;
    t_dictionary* current = d;
    std::string last = text;
    if (text.find("::") != std::string::npos) {
        std::vector<std::string> levels = split_levels(text.substr(0, kMaxKey));
        last = levels.back();
        levels.pop_back();
        for (const std::string& level : levels) {
            symbol* name = gensym(level.c_str());
            // The plain name is tried before the index form, so an entry whose key is literally
            // "y[2]" wins over element 2 of "y".
            if (t_dictionary* next = dictionary_at(current, name)) {
                current = next;
                continue;
            }
            bool found = false;
            if (t_dictionary* next = indexed_dictionary(current, level, &found)) {
                current = next;
                continue;
            }
            if (found)
                continue;
            if (!create) {
                if (!t_silent)
                    object_error(static_cast<object*>(x), "no dictionary named %s, cannot access values",
                                 level.c_str());
                return -1;
            }
            t_dictionary* made = dictionary_new();
            if (!made)
                return -1;
            dictionary_appenddictionary(current, name, reinterpret_cast<object*>(made));
            current = made;
        }
    }
    // Without an index pointer the brackets stay part of the final key.
    if (index && !last.empty() && last.back() == ']') {
        const size_t open = last.rfind('[');
        if (open != std::string::npos) {
            int n = 0;
            // *index is written only when a number is read, so the caller must preset it to tell
            // "no index" apart.
            if (std::sscanf(last.c_str() + open + 1, "%i", &n) == 1)
                *index = n;
            last = last.substr(0, open);
        }
    }
    if (out)
        *out = current;
    if (outkey)
        *outkey = gensym(last.substr(0, kMaxKey).c_str());
    return 0;
}

}  // extern "C"
