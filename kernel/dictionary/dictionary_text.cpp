#include "dictionary/dictionary_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/object_live.h"

namespace kiv::dictionaries {

namespace {

// Dictionaries nested deeper than this are shown as values: the stack would not hold them.
constexpr std::size_t kMaxDepth = 2000;

bool is_dictionary(const atom& a)
{
    static symbol* const s_dictionary = gensym("dictionary");
    return a.a_type == atomtype_object && kiv::objects::live_object_usable(a.a_w.w_obj) &&
           object_classname(a.a_w.w_obj) == s_dictionary;
}

void append_atom_text(const atom& a, std::string& out)
{
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(1, &a, &size, &text, 0) == 0 && text)
        out += text;
    sysmem_freeptr(text);
}

// One key and its values, taken under the dictionary's lock. The objects among the values
// are retained until the snapshot goes, so that they outlive a change made to the dictionary
// after the lock is released; an object that cannot be retained is rendered under the lock
// (its text, by value index).
struct entry {
    symbol* key = nullptr;
    std::vector<atom> values;
    std::vector<std::string> early;
};

struct snapshot {
    std::vector<entry> entries;
    std::vector<void*> retained;

    snapshot() = default;
    snapshot(const snapshot&) = delete;
    snapshot& operator=(const snapshot&) = delete;
    ~snapshot()
    {
        for (void* d : retained)
            object_release(d);
    }

    bool holds(void* d) const { return std::find(retained.begin(), retained.end(), d) != retained.end(); }
};

void take(t_dictionary* d, snapshot& shot)
{
    dictionary_transaction_lock(d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long k = 0; k < count && keys; ++k) {
        entry& e = shot.entries.emplace_back();
        e.key = keys[k];
        long ac = 0;
        atom* av = nullptr;
        dictionary_getatoms_ext(d, keys[k], 0, &ac, &av);
        if (ac > 0 && av)
            e.values.assign(av, av + ac);
        e.early.resize(e.values.size());
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            const atom& a = e.values[i];
            if (a.a_type != atomtype_object || shot.holds(a.a_w.w_obj))
                continue;
            if (kiv::objects::live_object_usable(a.a_w.w_obj) && object_retain(a.a_w.w_obj) == 0)
                shot.retained.push_back(a.a_w.w_obj);
            else
                append_atom_text(a, e.early[i]);
        }
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    dictionary_transaction_unlock(d);
}

// Appends the dictionary's lines, each ended by a line break (a carriage return until the
// end, so that returns in values end lines as well). No two dictionaries are locked at once:
// each is read under its own lock and rendered after. A dictionary already on the path (one
// that holds itself), one past the depth limit or one that could not be retained, is shown as
// a value.
void render(t_dictionary* d, std::vector<t_dictionary*>& path, std::string& out)
{
    const std::size_t level = path.size();
    path.push_back(d);
    snapshot shot;
    take(d, shot);
    for (const entry& e : shot.entries) {
        out.append(level * 3, ' ');
        out += e.key->name;
        out += ": ";
        if (e.values.empty()) {
            out += '\r';
            continue;
        }
        bool last_was_dictionary = false;
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            const atom& a = e.values[i];
            auto nested = static_cast<t_dictionary*>(a.a_w.w_obj);
            const bool held = a.a_type == atomtype_object && shot.holds(nested);
            last_was_dictionary = held && is_dictionary(a) && path.size() < kMaxDepth &&
                                  std::find(path.begin(), path.end(), nested) == path.end();
            if (last_was_dictionary) {
                out += '\r';
                render(nested, path, out);
                continue;
            }
            if (a.a_type == atomtype_object && !held)
                out += e.early[i];
            else
                append_atom_text(a, out);
            if (i + 1 < e.values.size())
                out += ' ';
        }
        if (!last_was_dictionary)
            out += '\r';
    }
    path.pop_back();
}

}  // namespace

std::optional<std::string> dictionary_text(void* d)
{
    if (!d)
        return std::nullopt;
    std::string out;
    std::vector<t_dictionary*> path;
    render(static_cast<t_dictionary*>(d), path, out);
    std::replace(out.begin(), out.end(), '\r', '\n');
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace kiv::dictionaries
