/*
 * Turns a dictionary into indented plain text, one line per key, with nested dictionaries laid out
 * below the key that holds them. The public function rejects null, then starts a recursive walk
 * that appends to one shared string. The stack of dictionaries being rendered sets the indentation
 * and also stops endless recursion.
 */
#include "data/dictionary_text.h"

#include <algorithm>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::dictionaries {

namespace {

bool is_dictionary(const atom& a)
{
    static symbol* const s_dictionary = gensym("dictionary");
    // The type and null tests come first, since the object calls need a real object pointer.
    return a.a_type == atomtype_object && a.a_w.w_obj && !object_isnogood(a.a_w.w_obj) &&
           object_classname(a.a_w.w_obj) == s_dictionary;
}

void append_atom_text(const atom& a, std::string& out)
{
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(1, &a, &size, &text, 0) == 0 && text)
        out += text;
    // Freed on the failure path too, where text may still be null.
    sysmem_freeptr(text);
}

// Appends the dictionary's lines, each ended by a line break (a carriage return until the
// end, so that returns in values end lines as well). A dictionary already on the path (one
// that holds itself) is shown as a value, not rendered again.
void render(t_dictionary* d, std::vector<t_dictionary*>& path, std::string& out)
{
    const std::size_t level = path.size();
    path.push_back(d);
    // Held across the recursion, so the outer dictionaries stay locked while a nested one is
    // rendered.
    dictionary_transaction_lock(d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long k = 0; k < count && keys; ++k) {
        // Three spaces per level: top-level keys get 0, keys of a dictionary inside it 3, the next
        // level 6.
        out.append(level * 3, ' ');
        out += keys[k]->name;
        out += ": ";
        long ac = 0;
        atom* av = nullptr;
        dictionary_getatoms_ext(d, keys[k], 0, &ac, &av);
        if (ac <= 0 || !av) {
            out += '\r';
            continue;
        }
        bool last_was_dictionary = false;
        for (long i = 0; i < ac; ++i) {
            auto nested = static_cast<t_dictionary*>(av[i].a_w.w_obj);
            // Only dictionaries on the current path are refused; one that appears twice side by
            // side is rendered both times. The cast pointer is not followed unless is_dictionary
            // accepted the atom.
            last_was_dictionary = is_dictionary(av[i]) && std::find(path.begin(), path.end(), nested) == path.end();
            if (last_was_dictionary) {
                out += '\r';
                render(nested, path, out);
                continue;
            }
            append_atom_text(av[i], out);
            if (i + 1 < ac)
                out += ' ';
        }
        // After a nested dictionary the line is already ended, by its own last line or, if it is
        // empty, by the break written before it.
        if (!last_was_dictionary)
            out += '\r';
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    dictionary_transaction_unlock(d);
    path.pop_back();
}

}  // namespace

// Null gives no value, while a dictionary without keys gives an empty string.
std::optional<std::string> dictionary_text(void* d)
{
    if (!d)
        return std::nullopt;
    std::string out;
    std::vector<t_dictionary*> path;
    render(static_cast<t_dictionary*>(d), path, out);
    std::replace(out.begin(), out.end(), '\r', '\n');
    // Also strips line breaks that belong to the last value.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace kiv::dictionaries
