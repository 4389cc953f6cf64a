// Dictionary key paths: keys joined by "::", each middle key naming a sub-dictionary directly or
// through an index into an atom array of dictionaries, the last key optionally indexed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary_internal.h"
#include "kiv/atomarray.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

constexpr size_t kMaxText = 2047;

struct reader {
    bool expand;
    bool copy;

    t_kiv_err read(t_dictionary* d, symbol* key, long* ac, atom** av) const
    {
        return copy ? dictionary_copyatoms_ext2(d, key, expand, ac, av, expand)
                    : dictionary_getatoms_ext2(d, key, expand, ac, av, expand);
    }
};

// A key with an optional index.
struct indexed_key {
    std::string key;
    bool has_index = false;
    long index = 0;
};

long read_index(const std::string& digits)
{
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Middle segment: the index lies between the last '[' and a ']' at the very end.
indexed_key parse_middle(std::string text)
{
    indexed_key k;
    const size_t open = text.rfind('[');
    if (!text.empty() && text.back() == ']' && open != std::string::npos && open + 1 < text.size()) {
        k.has_index = true;
        k.index = read_index(text.substr(open + 1));
        text.resize(open);
    }
    k.key = std::move(text);
    return k;
}

// Last segment: a ']' at the end is dropped and the index follows the first '['.
indexed_key parse_last(std::string text)
{
    indexed_key k;
    if (!text.empty() && text.back() == ']') {
        const size_t open = text.find('[');
        if (open != std::string::npos) {
            text.pop_back();
            k.has_index = true;
            k.index = read_index(text.substr(open + 1));
            text.resize(open);
        }
    }
    k.key = std::move(text);
    return k;
}

std::vector<std::string> split_path(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = path.find("::", start)) != std::string_view::npos; start = at + 2)
        parts.emplace_back(path.substr(start, at - start));
    parts.emplace_back(path.substr(start));
    return parts;
}

template <typename... Args>
void report(char* errstr, const char* fmt, Args... args)
{
    if (errstr)
        std::snprintf(errstr, DICTIONARY_ERRSTR_SIZE, fmt, args...);
}

// Atoms read by a reader, released as the copy mode requires.
struct read_atoms {
    long count = 0;
    atom* atoms = nullptr;
    bool owned = false;  // a block made for us by the copying reader

    ~read_atoms()
    {
        if (owned && atoms)
            sysmem_freeptr(atoms);
    }
};

// When exactly one atom holding an atom array came back: that array, else null.
t_atomarray* single_array(long count, const atom* atoms)
{
    return (count == 1 && atoms) ? atom_atomarray(&atoms[0]) : nullptr;
}

// Resolves one middle segment to the next dictionary; null (and errstr) on failure.
t_dictionary* step(t_dictionary* current, const std::string& segment, const reader& rd, char* errstr)
{
    const std::string text = segment.substr(0, kMaxText);
    indexed_key k = parse_middle(text);
    if (!k.has_index || k.index < 0) {
        object* next = nullptr;
        if (dictionary_getdictionary(current, gensym(text.c_str()), &next) != 0) {
            report(errstr, "no dictionary named %s, cannot get value", text.c_str());
            return nullptr;
        }
        return reinterpret_cast<t_dictionary*>(next);
    }
    read_atoms got;
    if (rd.read(current, gensym(k.key.c_str()), &got.count, &got.atoms) != 0) {
        report(errstr, "no dictionary named %s, cannot get value", k.key.c_str());
        return nullptr;
    }
    got.owned = rd.copy;
    long count = got.count;
    atom* atoms = got.atoms;
    if (t_atomarray* arr = single_array(count, atoms))
        atomarray_getatoms(arr, &count, &atoms);
    if (k.index >= count) {
        report(errstr, "index %ld out of range for dictionary named %s", k.index, k.key.c_str());
        return nullptr;
    }
    void* next = atom_object_of_class(&atoms[k.index], dict_syms().dictionary);
    if (!next) {
        report(errstr, "index %ld for dictionary named %s is not itself a dictionary", k.index, k.key.c_str());
        return nullptr;
    }
    return static_cast<t_dictionary*>(next);
}

// Applies the last segment's index to what the reader gave: a single atom holding an atom array
// stands for the array's atoms; the indexed atom is given alone (count 0 when there is none).
void apply_index(long index, const reader& rd, bool caller_storage, long* ac, atom** av)
{
    // The non-expanding copier leaves a caller's count alone: it always reads one atom.
    long n = rd.expand ? *ac : 1;
    atom* atoms = *av;
    if (t_atomarray* arr = rd.expand ? nullptr : single_array(1, atoms)) {
        if (!rd.copy) {
            atomarray_getatoms(arr, &n, &atoms);
        } else {
            long cn = 0;
            atom* copy = nullptr;
            atomarray_copyatoms(arr, &cn, &copy);
            if (caller_storage) {
                // The caller's array receives the indexed atom of the copy.
                const long i = index < 0 ? index + cn : index;
                *ac = (i >= 0 && i < cn) ? 1 : 0;
                if (*ac)
                    (*av)[0] = copy[i];
                if (copy)
                    sysmem_freeptr(copy);
                return;
            }
            sysmem_freeptr(atoms);
            atoms = copy;
            n = cn;
        }
    }
    if (index < 0)
        index += n;
    if (index < 0 || index >= n) {
        if (rd.copy && !caller_storage && atoms)
            sysmem_freeptr(atoms);
        *ac = 0;
        if (!caller_storage)
            *av = nullptr;
        return;
    }
    if (rd.copy) {
        atoms[0] = atoms[index];
        *av = atoms;
    } else {
        *av = atoms + index;
    }
    *ac = 1;
}

}  // namespace

t_kiv_err dictionary_getatoms_direct(t_dictionary* d, symbol* keypath, long* ac, atom** av, char* errstr,
                                     long expand, long copy)
{
    if (!d || !keypath || !ac || !av)
        return -1;
    const reader rd{expand != 0, copy != 0};
    std::string_view path(keypath->name ? keypath->name : "");
    if (path.find("::") != std::string_view::npos)
        path = path.substr(0, kMaxText);
    std::vector<std::string> segments = split_path(path);
    t_dictionary* current = d;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        if (!(current = step(current, segments[i], rd, errstr)))
            return -1;
    indexed_key k = parse_last(segments.back().substr(0, kMaxText));
    const bool caller_storage = rd.copy && *ac != 0 && *av;
    t_kiv_err err = rd.read(current, k.has_index ? gensym(k.key.c_str()) : gensym(segments.back().c_str()), ac, av);
    if (err == 0 && k.has_index)
        apply_index(k.index, rd, caller_storage, ac, av);
    return err;
}

t_kiv_err dictionary_get_ex(t_dictionary* d, symbol* keypath, long* ac, atom** av, char* errstr)
{
    return dictionary_getatoms_direct(d, keypath, ac, av, errstr, 0, 0);
}
