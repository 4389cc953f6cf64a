/*
 * Orders candidate class names for a typed word, builds the texts of list rows, and works out
 * edits and matches for "@" attributes. Apart from the winners table, which is kept in one static
 * slot, the functions work on what the caller passes in; rank_names even takes the table as an
 * argument. For attributes, attribute_prefix extracts the typed part, mark_attributes sets flags
 * in the caller's records, and marked_attribute then reads those flags, so marking has to come
 * first.
 */
#include "autocomplete/completion_engine.h"

#include <algorithm>
#include <memory>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/folders.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview::autocomplete {

namespace {

// Returns the slot by reference so that loading and resetting act on the same static pointer.
std::unique_ptr<Winners>& winners_slot()
{
    static std::unique_ptr<Winners> table;
    return table;
}

// Adds to the set without clearing it, so several entries can feed one set. A missing key adds
// nothing, and atoms that are not symbols are skipped.
void read_names(t_dictionary* entry, const char* key, std::unordered_set<symbol*>& into)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(entry, gensym(key), &ac, &av) != 0)
        return;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_symbol)
            into.insert(atom_getsym(av + i));
}

// Zero stands for "never used": it is the answer for a missing table, for a name that is not found
// and for a stored zero.
t_atom_long history_value(t_hashtab* history, symbol* name)
{
    t_atom_long v = 0;
    if (history && hashtab_lookuplong(history, name, &v) == 0)
        return v;
    return 0;
}

bool starts_with(const juce::String& name, const juce::String& word, bool ignoreCase)
{
    return ignoreCase ? name.startsWithIgnoreCase(word) : name.startsWith(word);
}

}  // namespace

const Winners* winners_table()
{
    return winners_slot().get();
}

void winners_initialize()
{
    if (winners_slot())
        return;
    short folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read("winners.json", folder, &d) != 0 || !d)
        return;
    // Filled on the side and moved into the slot at the end, so winners_table never hands out a
    // half-read table.
    auto table = std::make_unique<Winners>();
    long keyCount = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(d, &keyCount, &keys);
    for (long i = 0; i < keyCount; ++i) {
        object* entry = nullptr;
        if (dictionary_getdictionary(d, keys[i], &entry) != 0 || !entry)
            continue;
        read_names(reinterpret_cast<t_dictionary*>(entry), "winners", table->winners);
        read_names(reinterpret_cast<t_dictionary*>(entry), "losers", table->losers);
    }
    // The keys are released through the dictionary and so must go before it is freed.
    if (keys)
        dictionary_freekeys(d, keyCount, keys);
    object_free(d);
    winners_slot() = std::move(table);
}

// Pointers obtained earlier from winners_table dangle after this call.
void winners_reset()
{
    winners_slot().reset();
}

// Sorts the names into separate lists by how they match, moves the used ones into lists of their
// own, picks the first row, then appends what remains. The array is overwritten only at the end,
// from a complete result.
void rank_names(const juce::String& word, symbol** names, long count, t_hashtab* history, const Winners* winners)
{
    if (!names || count <= 0)
        return;
    symbol* exact = nullptr;
    std::vector<symbol*> prefix, caseless, others, recent, recentOthers;
    for (long i = 0; i < count; ++i) {
        const juce::String name = kiv::utf8_string(names[i]->name);
        // Only the first equal name counts as exact; a duplicate falls through to the prefix list
        // and is kept.
        if (!exact && name == word)
            exact = names[i];
        else if (starts_with(name, word, false))
            prefix.push_back(names[i]);
        else if (starts_with(name, word, true))
            caseless.push_back(names[i]);
        else
            others.push_back(names[i]);
    }
    // Copies the used names out before erasing them, with the same test both times, so none is
    // lost or doubled and the order within each list is kept.
    const auto moveUsed = [history](std::vector<symbol*>& from, std::vector<symbol*>& to) {
        auto used = [history](symbol* s) { return history_value(history, s) != 0; };
        std::copy_if(from.begin(), from.end(), std::back_inserter(to), used);
        from.erase(std::remove_if(from.begin(), from.end(), used), from.end());
    };
    const auto byDate = [history](symbol* a, symbol* b) {
        return history_value(history, a) > history_value(history, b);
    };
    if (history) {
        moveUsed(prefix, recent);
        moveUsed(caseless, recent);
        moveUsed(others, recentOthers);
        // The sort is stable, so among equally recent names the case-sensitive matches stay ahead
        // of the caseless ones, as they were added.
        std::stable_sort(recent.begin(), recent.end(), byDate);
        std::stable_sort(recentOthers.begin(), recentOthers.end(), byDate);
    }

    // Removes the name it returns, so the name cannot appear again further down. With winnersOnly
    // set and no table, nothing qualifies and the result is null.
    const auto takeFirst = [](std::vector<symbol*>& list, bool winnersOnly, const Winners* w) -> symbol* {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (!winnersOnly || (w && w->winners.count(*it))) {
                symbol* s = *it;
                list.erase(it);
                return s;
            }
        return nullptr;
    };
    // The first row follows a different order from the rest: a used name that does not match the
    // word leads only when no prefix matches. For "met" with metro, meter and a recently used
    // print, the result is metro, print, meter; if meter is a winner, it is meter, print, metro.
    symbol* top = exact;
    if (!top)
        top = takeFirst(recent, false, winners);
    if (!top)
        top = takeFirst(prefix, true, winners);
    if (!top)
        top = takeFirst(prefix, false, winners);
    if (!top)
        top = takeFirst(caseless, false, winners);
    if (!top)
        top = takeFirst(recentOthers, false, winners);
    if (!top)
        top = takeFirst(others, true, winners);
    if (!top)
        top = takeFirst(others, false, winners);

    std::vector<symbol*> result;
    result.reserve(static_cast<size_t>(count));
    if (top)
        result.push_back(top);
    for (auto* list : {&recent, &recentOthers, &prefix, &caseless, &others})
        result.insert(result.end(), list->begin(), list->end());
    // Each name goes into exactly one list and leaves it at most once, so this difference should
    // be zero; it guards later changes to the steps above.
    const long lost = count - static_cast<long>(result.size());
    if (lost > 0)
        post("we lost %ld entries along the way\n", lost);
    std::copy(result.begin(), result.end(), names);
}

juce::String argument_detail(const t_autocomplete_argument& a)
{
    if (!a.type)
        return {};
    const juce::String type = kiv::utf8_string(a.type);
    if (a.optional)
        return "(" + type + ")";
    return "(" + type + ", " + TRANS("required") + ")";
}

// The count and plural appear only from size 2 on: a single long with default 0 gives "(long: 0)".
// An attribute without a type gets no text at all, even if it has a digest.
juce::String attribute_detail(const t_autocomplete_attribute& a)
{
    if (!a.type)
        return {};
    juce::String type = kiv::utf8_string(a.type);
    if (a.size >= 2)
        type = juce::String(a.size) + " " + type + "s";
    if (a.defaultValue && *a.defaultValue)
        type << ": " << kiv::utf8_string(a.defaultValue);
    juce::String digest;
    // A digest that reads exactly "TEXT_HERE" is treated as no digest.
    if (a.digest && *a.digest && std::strcmp(a.digest, "TEXT_HERE") != 0)
        digest = " - " + kiv::utf8_string(a.digest);
    return "(" + type + ")" + digest;
}

juce::String section_header_name(const juce::String& className, bool hasInfo, const juce::String& word, long count)
{
    juce::String name = hasInfo ? className + " " : juce::String();
    // The word is translated here, so callers pass the untranslated one.
    name << TRANS(word);
    if (count)
        name << " (" << juce::String(count) << ")";
    return name;
}

juce::Point<int> popup_size(int rows, int rememberedWidth, int rememberedHeight)
{
    // One remembered value is enough for both to be used as they are, even if the other is zero.
    if (rememberedWidth || rememberedHeight)
        return {rememberedWidth, rememberedHeight};
    // Shows 7 to 10 rows of 20 pixels: 3 rows give a height of 140, 8 give 160 and 25 give 200.
    int r = std::min(rows, 10);
    if (r < 8)
        r = 7;
    return {350, r * 20};
}

// The "@" itself is replaced too, so insert must bring its own. In "metro @act 1" the token starts
// at 6 and its rest is " 1"; inserting "@active" gives "metro @active 1" with the caret at 13.
Insertion insert_attribute(const juce::String& text, const juce::String& insert)
{
    const int at = text.lastIndexOfChar('@');
    if (at < 0)
        return {text + insert, (text + insert).length()};
    const juce::String token = text.substring(at);
    const int blank = token.indexOfChar(' ');
    const juce::String rest = blank < 0 ? juce::String() : token.substring(blank);
    return {text.substring(0, at) + insert + rest, at + insert.length()};
}

// Text without "@" and text ending in a bare "@" both give an empty prefix, which mark_attributes
// matches to every named record.
juce::String attribute_prefix(const juce::String& text)
{
    const int at = text.lastIndexOfChar('@');
    juce::String prefix = at < 0 ? juce::String() : text.substring(at + 1);
    const int blank = prefix.indexOfChar(' ');
    return blank < 0 ? prefix : prefix.substring(0, blank);
}

// Rewrites the flag of every record, so marks from an earlier prefix do not linger. Records
// without a name are unmarked.
long mark_attributes(t_autocomplete_attribute* records, long count, const juce::String& prefix)
{
    long marked = 0;
    for (long i = 0; records && i < count; ++i) {
        const bool m = records[i].name && kiv::utf8_string(records[i].name->name).startsWithIgnoreCase(prefix);
        records[i].marked = m ? 1 : 0;
        marked += m;
    }
    return marked;
}

t_autocomplete_attribute* marked_attribute(t_autocomplete_attribute* records, long count, int index)
{
    // The index drops only at marked records, since the flag is tested first. With flags 0, 1, 0,
    // 1, index 1 gives the fourth record; a negative index or one past the last mark gives null.
    for (long i = 0; records && i < count; ++i)
        if (records[i].marked && index-- == 0)
            return records + i;
    return nullptr;
}

}  // namespace kiv::patcherview::autocomplete
