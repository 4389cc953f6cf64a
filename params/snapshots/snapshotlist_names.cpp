// Names proposed for new snapshots, and the serialised form of a list.
#include <regex>
#include <string>

#include "kiv/atom.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {
namespace {

bool name_taken(t_snapshotlist* x, const std::string& name)
{
    for (t_dictionary* c : x->st->containers)
        if (name == snapshot_getname(container_snapshot(c))->name)
            return true;
    return false;
}

// The integer the whole text spells, if it does.
bool as_integer(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        // stoll throws when there are no digits or the number is out of range. For "12a" it stores
        // 12 and stops after two of three characters, so out can change although the result is
        // false.
        out = std::stoll(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

}  // namespace

symbol* propose_name(t_snapshotlist* x, t_atom_long index)
{
    std::string base;
    // With -1 the owner supplies the name, which is used unchanged if it is free; a name taken
    // from an existing container always gets a number.
    if (index == -1) {
        auto* s = static_cast<symbol*>(object_method(x->owner, gensym("snapshotname")));
        base = s ? s->name : "";
        if (base.empty())
            return gensym("");
        if (!name_taken(x, base))
            return gensym(base.c_str());
    } else {
        base = snapshot_getname(container_snapshot(container_at(x, index)))->name;
        if (base.empty())
            return gensym("");
    }
    static const std::regex numbered(R"(\[(\d.*)\]$)");
    long long number = 1;
    std::smatch m;
    // "Lead[3]" splits into "Lead" and 3; that container itself holds number 3, so the result is
    // "Lead[4]" if free. In "Pad[2][5]" the match starts at the first bracket, "2][5" is no
    // integer, and counting starts with "Pad[2][5][1]". The reset to 1 matters because as_integer
    // may have changed number.
    if (std::regex_search(base, m, numbered) && as_integer(m[1].str(), number))
        base.resize(static_cast<std::size_t>(m.position(0)));
    else
        number = 1;
    for (;; ++number) {
        const std::string candidate = base + "[" + std::to_string(number) + "]";
        if (!name_taken(x, candidate))
            return gensym(candidate.c_str());
    }
}

t_kiv_err serialize(t_snapshotlist* x, t_dictionary** out)
{
    *out = nullptr;
    // The scan is deferred, so this call still serialises the list as it stands.
    schedule_update(x);
    std::vector<atom> entries;
    for (t_atom_long i = 0; i < count(x); ++i) {
        t_dictionary* payload = nullptr;
        if (payload_at(x, i, &payload) != 0 || !payload) {
            // One failed payload fails the whole call: the entries collected so far belong to no
            // dictionary yet, so they are freed here, and *out stays null.
            for (atom& a : entries)
                object_free(atom_getobj(&a));
            return -1;
        }
        t_dictionary* e = dictionary_new();
        dictionary_appendsym(e, keys().name, snapshot_getname(container_snapshot(container_at(x, i))));
        dictionary_appenddictionary(e, gensym("payload"), reinterpret_cast<object*>(payload));
        atom a;
        atom_setobj(&a, e);
        entries.push_back(a);
    }
    *out = dictionary_new();
    dictionary_appendatoms(*out, gensym("snapshots"), static_cast<long>(entries.size()), entries.data());
    return 0;
}

}  // namespace kiv::params::snapshots
