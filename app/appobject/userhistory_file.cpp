/*
 * Converts the user history between a list of keys with their entries and the dictionary that
 * stores it. Reading takes the keys in order, builds an entry from each usable atom and then
 * numbers the entries by their place; writing makes a dictionary per entry and stores them as
 * atoms under the key. Dates are written but not read back, so list order is what carries the age
 * of an entry.
 */
#include "appobject/userhistory_file.h"

#include "kiv/atom.h"
#include "kiv/object.h"

namespace kiv::app {
namespace {

// Gives the empty symbol for a missing key, so entries read from a file hold no null symbols; an
// "othertext" left out by entry_dictionary comes back this way.
symbol* sym_or_empty(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : gensym("");
}

t_dictionary* entry_dictionary(const t_historyentry& e)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kind"), e.kind);
    if (e.othertext && e.othertext->name[0])
        dictionary_appendsym(d, gensym("othertext"), e.othertext);
    dictionary_appendlong(d, gensym("date"), e.date);
    dictionary_appendsym(d, gensym("text"), e.text);
    return d;
}

}  // namespace

std::vector<KeyHistory> userhistory_fromdictionary(t_dictionary* d)
{
    std::vector<KeyHistory> out;
    long nkeys = 0;
    symbol** keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &nkeys, &keys) != 0)
        return out;
    for (long k = 0; k < nkeys; ++k) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys[k], &ac, &av) != 0 || ac <= 0 || !av)
            continue;
        KeyHistory h{keys[k], {}, 0};
        for (long j = 0; j < ac; ++j) {
            auto* e = static_cast<object*>(atom_getobj(av + j));
            if (!e || !object_classname_compare(e, gensym("dictionary")))
                continue;
            auto* ed = reinterpret_cast<t_dictionary*>(e);
            h.entries.push_back(t_historyentry{sym_or_empty(ed, "text"), sym_or_empty(ed, "kind"),
                                               sym_or_empty(ed, "othertext"), 0});
        }
        // With three entries the dates become 3, 2, 1 and the counter 3. Numbering waits until the
        // loop is done, so skipped atoms leave no gaps.
        const auto n = t_atom_long(h.entries.size());
        for (t_atom_long j = 0; j < n; ++j)
            h.entries[size_t(j)].date = n - j;
        h.counter = n;
        if (n > 0)
            out.push_back(std::move(h));
    }
    if (keys)
        dictionary_freekeys(d, nkeys, keys);
    return out;
}

t_dictionary* userhistory_todictionary(const std::vector<KeyHistory>& keys)
{
    t_dictionary* d = dictionary_new();
    for (const KeyHistory& h : keys) {
        std::vector<atom> av(h.entries.size());
        for (size_t i = 0; i < h.entries.size(); ++i)
            atom_setobj(&av[i], entry_dictionary(h.entries[i]));
        dictionary_appendatoms(d, h.key, long(av.size()), av.data());
    }
    return d;
}

}  // namespace kiv::app
