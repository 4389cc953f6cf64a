/*
 * Remembers texts entered under a key and offers them to the object box for completion. The tables
 * are filled from the preference file on first use; adding and searching work in memory, and
 * userhistory_save writes them back. Saving has to come before userhistory_free, because a save
 * after it finds no tables and writes nothing.
 */
#include "appobject/userhistory.h"
#include "appobject/userhistory_file.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jnewobj_completion.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

constexpr const char* kHistoryFile = "userhistory.kivpref";

struct Tables {
    std::vector<KeyHistory> keys;  // in the order the keys were first used
    bool restored = false;
};

Tables* s_tables = nullptr;

// Needs s_tables to exist. The pointer holds until another key is added, which may move the
// vector's elements.
KeyHistory* find_key(symbol* key)
{
    auto it = std::find_if(s_tables->keys.begin(), s_tables->keys.end(),
                           [key](const KeyHistory& h) { return h.key == key; });
    return it == s_tables->keys.end() ? nullptr : &*it;
}

KeyHistory& key_history(symbol* key)
{
    if (KeyHistory* h = find_key(key))
        return *h;
    // The counter starts at 0, so the first entry of a new key gets date 1.
    s_tables->keys.push_back(KeyHistory{key, {}, 0});
    return s_tables->keys.back();
}

// Reads the file; a key already used keeps what it holds.
void restore()
{
    t_dictionary* d = nullptr;
    if (preferences_readdictionary(kHistoryFile, &d) != 0 || !d)
        return;
    for (KeyHistory& h : userhistory_fromdictionary(d))
        if (!find_key(h.key))
            s_tables->keys.push_back(std::move(h));
    object_free(d);
}

void record_class(symbol* key, symbol* text)
{
    userhistory_add(key, text, gensym("object"), nullptr);
}

void visit_entries(symbol* key, jnewobj_history_visit_fn visit, void* context)
{
    // Stays 0 for a key never used, because the search then leaves both outputs alone. The empty
    // text matches each entry.
    t_atom_long count = 0;
    t_historyentry* found = nullptr;
    userhistory_search(key, "", &count, &found);
    for (t_atom_long i = 0; i < count; ++i)
        visit(found[i].text->name, found[i].date, context);
    if (found)
        sysmem_freeptr(found);
}

}  // namespace

void userhistory_init()
{
    if (!s_tables)
        s_tables = new Tables;
    if (!s_tables->restored) {
        // Set before reading, so a missing file is not looked for again until the tables are
        // freed.
        s_tables->restored = true;
        restore();
    }
}

void userhistory_add(symbol* key, symbol* text, symbol* kind, symbol* othertext)
{
    if (!key || !text)
        return;
    userhistory_init();
    KeyHistory& h = key_history(key);
    // Symbols are unique per text, so comparing pointers is enough. Adding a, b, a leaves a with
    // date 3, then b with date 2.
    std::erase_if(h.entries, [text](const t_historyentry& e) { return e.text == text; });
    h.entries.insert(h.entries.begin(), t_historyentry{text, kind ? kind : gensym(""),
                                                       othertext ? othertext : gensym(""), ++h.counter});
}

void userhistory_search(symbol* key, const char* text, t_atom_long* count, t_historyentry** entries)
{
    userhistory_init();
    const KeyHistory* h = key ? find_key(key) : nullptr;
    if (!h || !count || !entries)
        return;
    std::vector<t_historyentry> found;
    // A null text acts as the empty one and matches every entry of the key.
    for (const t_historyentry& e : h->entries)
        if (std::strstr(e.text->name, text ? text : ""))
            found.push_back(e);
    *count = t_atom_long(found.size());
    if (found.empty())
        return;
    *entries = reinterpret_cast<t_historyentry*>(sysmem_newptr(t_ptr_uint(found.size() * sizeof(t_historyentry))));
    if (!*entries) {
        *count = 0;
        return;
    }
    std::copy(found.begin(), found.end(), *entries);
}

void userhistory_save()
{
    // With nothing recorded, a file already there is left alone.
    if (!s_tables || s_tables->keys.empty())
        return;
    t_dictionary* d = userhistory_todictionary(s_tables->keys);
    preferences_writedictionary(d, kHistoryFile);
    object_free(d);
}

void userhistory_free()
{
    delete s_tables;
    s_tables = nullptr;
}

void install_userhistory()
{
    userhistory_init();
    jnewobj_set_completion_sources(nullptr, &visit_entries);
    jnewobj_set_history_recorder(&record_class);
}

}  // namespace kiv::app
