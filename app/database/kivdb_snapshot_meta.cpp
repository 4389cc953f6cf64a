// The metadata the file database keeps for a snapshot file.
#include "database/kivdb_snapshot_meta.h"

#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/snapshots.h"
#include "kiv/symbol.h"

namespace kiv::app {

namespace {

// Turns the JSON text of a snapshot file into a smaller JSON text with just the fields that
// snapshot lists search. kivdb_snapshot_meta parses the text, builds one metadata dictionary per
// snapshot through kivdb_entry_meta, and writes the result out again. Missing symbols become the
// empty symbol, so each entry has the same keys.
symbol* kivdb_sym_in(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : gensym("");
}

// The metadata of one snapshot of a file: its names and its file id at the position.
t_dictionary* kivdb_entry_meta(t_dictionary* s, symbol* origin, const char* filename, short folder, t_atom_long pos)
{
    t_dictionary* m = dictionary_new();
    for (const char* key : {"name", "type", "subtype"})
        dictionary_appendsym(m, gensym(key), kivdb_sym_in(s, key));
    dictionary_appendsym(m, gensym("origin"), origin);
    // The id is made from file name, folder, origin and position, so a change to one of them calls
    // for new metadata.
    dictionary_appendsym(m, gensym("snapshotfileid"), snapshot_createfileid(filename, folder, origin, pos));
    return m;
}

}  // namespace

std::string kivdb_snapshot_meta(const std::string& text, const char* filename, short folder)
{
    t_dictionary* file = dictionary_fromjson(text.c_str());
    if (!file)
        return {};
    std::string out;
    // gensym returns the same pointer for equal text, so comparing pointers compares the names.
    if (kivdb_sym_in(file, "filetype") == gensym("Q52Snapshot")) {
        symbol* origin = kivdb_sym_in(file, "origin");
        t_dictionary* meta = nullptr;
        t_dictionary* list = nullptr;
        long n = 0;
        atom* entries = nullptr;
        // A "list" file without a readable "snapshotlist" or "entries" falls to the else branch
        // and is described as a single snapshot.
        if (kivdb_sym_in(file, "type") == gensym("list") &&
            dictionary_getdictionary(file, gensym("snapshotlist"), reinterpret_cast<object**>(&list)) == 0 && list &&
            dictionary_getatoms(list, gensym("entries"), &n, &entries) == 0) {
            meta = dictionary_new();
            std::vector<atom> items;
            for (long j = 0; j < n; ++j) {
                auto* s = atom_gettype(entries + j) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(entries + j)) : nullptr;
                if (s && object_classname(s) == gensym("dictionary")) {
                    items.emplace_back();
                    // j counts skipped entries too: with a dictionary, a number and a dictionary,
                    // the ids use positions 0 and 2, matching the places in the file.
                    atom_setobj(&items.back(), kivdb_entry_meta(s, kivdb_sym_in(s, "origin"), filename, folder, j));
                }
            }
            dictionary_appendatoms(meta, gensym("snapshotlist"), static_cast<long>(items.size()), items.data());
        } else {
            meta = kivdb_entry_meta(file, origin, filename, folder, -1);
        }
        if (t_jsonwriter* w = jsonwriter_new()) {
            t_handle h = nullptr;
            // The text is copied into out before the writer is freed.
            if (jsonwriter_writedictionary(w, meta) == 0 && jsonwriter_getoutput(w, &h) == 0 && h && *h)
                out = *h;
            object_free(w);
        }
        object_free(meta);
    }
    // Freed last, because list and entries were obtained from it.
    object_free(file);
    return out;
}

}  // namespace kiv::app
