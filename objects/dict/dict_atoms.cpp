// Dictionaries written back as dictionary syntax atoms, and template checks.
#include <cstring>
#include <vector>

#include "dict/dict_syntax.h"

namespace {

// Separator words stored as values are written quoted, so they read back as values.
atom rewrite_separator(atom a)
{
    // The atom is a copy, so quoting it leaves the stored value as it was.
    if (a.a_type != atomtype_symbol || !a.a_w.w_sym)
        return a;
    const char* s = a.a_w.w_sym->name;
    if (!std::strcmp(s, "{"))
        atom_setsym(&a, gensym("\"{\""));
    else if (!std::strcmp(s, "}"))
        atom_setsym(&a, gensym("\"}\""));
    else if (!std::strcmp(s, ":"))
        atom_setsym(&a, gensym("\":\""));
    return a;
}

// Writes each key, a colon and its value, and calls itself for nested dictionaries. A key a
// holding 1 2 and a key b holding a dictionary with c 3 give a : 1 2 b : { c : 3 }. The outermost
// level gets no braces.
void append_dictionary(t_dictionary* d, std::vector<atom>& out)
{
    dictionary_transaction_lock(d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        // A key without atoms is left out whole, so no key and colon appear without a value.
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0 || ac < 1 || !av)
            continue;
        atom a;
        atom_setsym(&a, keys[i]);
        out.push_back(a);
        atom_setsym(&a, gensym(":"));
        out.push_back(a);
        // These braces are real syntax and go out unquoted, past rewrite_separator. Only the first
        // atom decides whether the value is nested.
        if (kiv::objects::atom_holds(av[0], "dictionary")) {
            atom_setsym(&a, gensym("{"));
            out.push_back(a);
            append_dictionary(static_cast<t_dictionary*>(av[0].a_w.w_obj), out);
            atom_setsym(&a, gensym("}"));
            out.push_back(a);
            continue;
        }
        for (long j = 0; j < ac; ++j)
            out.push_back(rewrite_separator(av[j]));
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    dictionary_transaction_unlock(d);
}

const char* atom_text_of(const atom& a)
{
    if (a.a_type == atomtype_symbol && a.a_w.w_sym)
        return a.a_w.w_sym->name;
    if (kiv::objects::atom_holds(a, "string"))
        return string_getptr(static_cast<t_string*>(a.a_w.w_obj));
    return nullptr;
}

// Types must match first, so the integer 1 and the float 1.0 differ. Symbols compare by pointer
// because equal names share one symbol, and objects compare by identity.
bool same_atom(const atom& a, const atom& b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case atomtype_long:
        return a.a_w.w_long == b.a_w.w_long;
    case atomtype_float:
        return a.a_w.w_float == b.a_w.w_float;
    case atomtype_symbol:
        return a.a_w.w_sym == b.a_w.w_sym;
    default:
        return a.a_w.w_obj == b.a_w.w_obj;
    }
}

}  // namespace

extern "C" {

// On entry ac and av describe the caller's buffer, or ac is 0 when there is none. An empty
// dictionary also returns -1.
t_kiv_err dictobj_dictionarytoatoms(t_dictionary* d, long* ac, atom** av)
{
    if (!d || !ac || !av)
        return -1;
    std::vector<atom> out;
    append_dictionary(d, out);
    if (out.empty()) {
        // The caller's own buffer stays in av, so it can still be freed; otherwise av is nulled.
        if (!(*ac > 0 && *av))
            *av = nullptr;
        *ac = 0;
        return -1;
    }
    atom* block = *av;
    // A buffer with enough room is reused: 7 atoms go into one of 10, and ac becomes 7. One of 4
    // is replaced by a new block and not freed here, so the caller must keep its own pointer to
    // it.
    if (!(*ac > 0 && block && static_cast<size_t>(*ac) >= out.size())) {
        block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(out.size() * sizeof(atom))));
        if (!block)
            return -1;
    }
    std::memcpy(block, out.data(), out.size() * sizeof(atom));
    *ac = static_cast<long>(out.size());
    *av = block;
    return 0;
}

long dictobj_validate_stringtest(const atom* a, const atom* b)
{
    if (!a || !b)
        return 0;
    const char* ta = atom_text_of(*a);
    const char* tb = atom_text_of(*b);
    return ta && tb && !std::strcmp(ta, tb) ? 1 : 0;
}

// Walks the schema's keys only, so extra keys in the candidate do not matter. The first mismatch
// ends the loop, and the key list is freed on that path too.
long dictobj_validate(t_dictionary* schema, t_dictionary* candidate)
{
    if (!schema || !candidate)
        return 0;
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(schema, &count, &keys);
    long ok = 1;
    for (long i = 0; i < count && ok; ++i) {
        long tc = 0, cc = 0;
        atom *tv = nullptr, *cv = nullptr;
        if (dictionary_getatoms_ext(schema, keys[i], 0, &tc, &tv) != 0 || dictionary_getatoms_ext(candidate, keys[i], 0, &cc, &cv) != 0 ||
            cc < 1 || !cv) {
            ok = 0;
            break;
        }
        const char* first = tc >= 1 ? atom_text_of(tv[0]) : nullptr;
        // The wildcard accepts any value, but the key must be present and hold an atom, since that
        // was tested above.
        if (first && !std::strcmp(first, "*"))
            continue;
        if (tc == 1 && cc == 1 && kiv::objects::atom_holds(tv[0], "dictionary") && kiv::objects::atom_holds(cv[0], "dictionary")) {
            ok = dictobj_validate(static_cast<t_dictionary*>(tv[0].a_w.w_obj),
                                  static_cast<t_dictionary*>(cv[0].a_w.w_obj));
            continue;
        }
        // A shorter tested value is a mismatch.
        if (cc < tc) {
            ok = 0;
            break;
        }
        // Only as many atoms as the schema has are compared, so 1 2 accepts 1 2 3. The text test
        // lets a symbol match a string object with the same characters.
        for (long j = 0; j < tc && ok; ++j)
            if (!same_atom(tv[j], cv[j]) && !dictobj_validate_stringtest(&tv[j], &cv[j]))
                ok = 0;
    }
    if (keys)
        dictionary_freekeys(schema, count, keys);
    return ok;
}

}  // extern "C"
