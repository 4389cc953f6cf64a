// Reading search texts into terms, regrouping them, and their normalised text and elements.
#include "browser/search_terms.h"

#include <cctype>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/symbol.h"

namespace kiv::app::search {

namespace {

// The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The test does
// not depend on the locale.
bool search_is_blank(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The key at p, as the pattern "%[^(): ]:%s" finds it: its length, or 0.
std::size_t search_key_length(const char* p)
{
    // The end of the text is tested first, because strchr also finds the terminating zero.
    // "tag:osc" gives 3 and "a:b:c" gives 1. "tag:" with nothing but blanks after it gives 0 and
    // is then read as an ordinary word.
    std::size_t n = 0;
    while (p[n] && !std::strchr("(): ", p[n]))
        ++n;
    if (n == 0 || p[n] != ':')
        return 0;
    const char* rest = p + n + 1;
    while (*rest && std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    return *rest ? n : 0;
}

// The connective keyword at p ("AND", "OR", "NOT" followed by a space, the end or "("), or none.
Connective search_keyword(const char* p, std::size_t* length)
{
    static const struct {
        const char* word;
        Connective connective;
    } kSearchKeywords[] = {{"AND", Connective::AND}, {"OR", Connective::OR}, {"NOT", Connective::NOT}};
    for (const auto& k : kSearchKeywords) {
        const std::size_t n = std::strlen(k.word);
        // What follows the keyword is checked so that "ANDROID" stays a word. Case counts too:
        // "and" is a word.
        if (std::strncmp(p, k.word, n) == 0 && (p[n] == ' ' || p[n] == 0 || p[n] == '(')) {
            *length = n;
            return k.connective;
        }
    }
    return Connective::none;
}

// The state of one reading. key and connective wait here for the next term. group points into the
// tree owned by top and is null at the outermost level; the terms sit behind unique_ptr, so such
// pointers stay valid while the lists grow.
struct SearchReader {
    TermList top;
    Term* group = nullptr;
    std::size_t depth = 0;
    std::size_t skipped = 0;  // parentheses opened past the depth limit
    std::string key;
    Connective connective = Connective::none;

    TermList& current() { return group ? group->terms : top; }

    std::unique_ptr<Term> make(bool is_group)
    {
        auto t = std::make_unique<Term>();
        t->group = is_group;
        t->parent = group;
        t->key = key;
        t->connective = connective;
        return t;
    }

    // A group holding one term gives way to that term; an empty group stays.
    void close()
    {
        Term* closing = group;
        // Going up first makes current() the list that contains the closing group.
        group = closing->parent;
        --depth;
        if (closing->terms.size() != 1)
            return;
        std::unique_ptr<Term> only = std::move(closing->terms.front());
        only->parent = group;
        for (auto& slot : current())
            if (slot.get() == closing) {
                // This assignment destroys the closing group, so its one term had to be moved out
                // beforehand.
                slot = std::move(only);
                break;
            }
    }
};

}  // namespace

TermList read_terms(const char* text)
{
    SearchReader r;
    if (!text)
        return {};
    const char* p = text;
    while (true) {
        while (*p && search_is_blank(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        // A key is looked for only while none is waiting, so "a:b:c" gives the key "a" and the
        // word "b:c".
        if (r.key.empty())
            if (const std::size_t n = search_key_length(p)) {
                // An overlong key is cut to kKeyBytes, but the position still moves past the full
                // key and its colon.
                r.key.assign(p, std::min(n, kKeyBytes));
                p += n + 1;
                continue;
            }
        std::size_t n = 0;
        if (const Connective c = search_keyword(p, &n); c != Connective::none) {
            // A later keyword replaces an earlier one, so "AND NOT x" gives x the connective NOT.
            r.connective = c;
            p += n;
            continue;
        }
        // Past the depth limit the parenthesis is dropped and its contents join the deepest group.
        // Counting it makes sure that its closing partner is dropped too and does not close a real
        // group.
        if (*p == '(' && r.depth == kGroupDepth) {
            ++r.skipped;
            ++p;
            continue;
        }
        if (*p == ')' && r.skipped) {
            --r.skipped;
            ++p;
            continue;
        }
        if (*p == '(') {
            auto g = r.make(true);
            Term* made = g.get();
            r.current().push_back(std::move(g));
            // The key and connective are not cleared here, so the first term inside receives them
            // as well. In "NOT (a)" the group gives way to a, which still carries NOT.
            r.group = made;
            ++r.depth;
            ++p;
            continue;
        }
        if (*p == ')') {
            if (r.group)
                r.close();
            ++p;
            continue;
        }
        std::string word;
        // Quotes let a word hold blanks and parentheses and turn "AND" into an ordinary word.
        // Without a closing quote the word runs to the end of the text.
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            word.assign(p + 1, end ? static_cast<std::size_t>(end - p - 1) : std::strlen(p + 1));
            p = end ? end + 1 : p + std::strlen(p);
        } else {
            const char* start = p;
            while (*p && !search_is_blank(static_cast<unsigned char>(*p)) && *p != '(' && *p != ')')
                ++p;
            word.assign(start, static_cast<std::size_t>(p - start));
        }
        if (word.size() > kWordBytes)
            word.resize(kWordBytes);
        if (!word.empty()) {
            auto t = r.make(false);
            t->word = word;
            r.current().push_back(std::move(t));
        }
        // Cleared even after an empty word such as "", so a key or connective never slips on to
        // the following term.
        r.key.clear();
        r.connective = Connective::none;
    }
    // Groups left open are closed as if their parentheses were there, so those with one term give
    // way here too.
    while (r.group)
        r.close();
    return std::move(r.top);
}

// Gathers the terms of one key into a single group at this level. The first group with that key is
// the target; without one, at least two loose words are needed to form a new AND group in the
// place of the first.
void regroup(TermList& list, const std::string& key)
{
    Term* target = nullptr;
    for (auto& t : list)
        if (t->group && t->key == key) {
            target = t.get();
            break;
        }
    if (!target) {
        std::size_t words = 0;
        std::size_t first = list.size();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i]->group && list[i]->key == key && words++ == 0)
                first = i;
        Term* lead = first < list.size() ? list[first].get() : nullptr;
        // The count is tested first, because lead is null when no word was found. Words already
        // inside a keyed group stay put, or optimize would wrap them again on its way down.
        if (words < 2 || (lead->parent && !lead->parent->key.empty()))
            return;
        auto g = std::make_unique<Term>();
        g->group = true;
        g->key = key;
        g->connective = Connective::AND;
        g->parent = lead->parent;
        target = g.get();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(first), std::move(g));
    }
    // Runs from the back so that an erase does not shift the entries still to come. The words
    // therefore arrive in reverse: kind:a kind:b becomes a group of b, then a. A group with
    // another connective stays separate.
    for (std::size_t i = list.size(); i-- > 0;) {
        Term* t = list[i].get();
        if (t == target || t->key != key)
            continue;
        if (!t->group) {
            t->parent = target;
            target->terms.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (t->connective == target->connective) {
            for (auto& inner : t->terms) {
                inner->parent = target;
                target->terms.push_back(std::move(inner));
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

namespace {

bool search_negated(const Term* t)
{
    return t && t->connective == Connective::NOT;
}

// Adds the word to the elements' array of the key; the key moves to the end of the order.
void search_add_element(t_dictionary* elements, std::string key, const std::string& word)
{
    if (!elements)
        return;
    // Both spellings of the key share one entry.
    if (key == "tag")
        key = "tags";
    symbol* k = gensym(key.c_str());
    t_atomarray* words = nullptr;
    object* found = nullptr;
    if (dictionary_getatomarray(elements, k, &found) == 0 && found) {
        words = reinterpret_cast<t_atomarray*>(found);
        // The array is used again below, so the entry has to be removed without freeing it.
        dictionary_chuckentry(elements, k);
    }
    if (!words)
        words = atomarray_new(0, nullptr);
    atom a;
    atom_setsym(&a, gensym(word.c_str()));
    atomarray_appendatom(words, &a);
    dictionary_appendatomarray(elements, k, reinterpret_cast<object*>(words));
}

}  // namespace

void optimize(TermList& list, std::string& text, t_dictionary* elements, const std::string& parent_key)
{
    // Regrouping comes before any text is written and changes the caller's list.
    regroup(list, "kind");
    regroup(list, "package");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Term* t = list[i].get();
        std::string piece;
        if (t->group) {
            if (t->terms.empty())
                continue;
            if (t->connective == Connective::NOT)
                piece = "NOT ";
            else if (t->connective == Connective::OR)
                piece = "OR ";
            if (!t->key.empty())
                piece += t->key + ":";
            std::string inner;
            // The group's key goes down as parent_key, so its words leave their own key out. The
            // text comes back with a trailing blank, which is removed before the parenthesis.
            optimize(t->terms, inner, elements, t->key);
            if (!inner.empty())
                inner.pop_back();
            piece += "(" + inner + ") ";
        } else {
            const bool listed = parent_key == "kind" || parent_key == "package";
            // Words in a kind or package group become alternatives whatever connective they had,
            // except negated ones. The first gets no "OR" in the text: b and a give "b OR a".
            if (listed && !search_negated(t) && t->parent && !t->parent->key.empty()) {
                t->connective = Connective::OR;
                if (i != 0)
                    piece = "OR ";
            } else if (t->connective == Connective::NOT) {
                piece = "NOT ";
            } else if (t->connective == Connective::OR && i != 0) {
                piece = "OR ";
            }
            if (parent_key.empty() && !t->key.empty())
                piece += t->key + ":";
            piece += t->word + " ";
            // Negated words, and words directly inside a negated group, are not listed as
            // elements. The others are filed under the group's key, else their own, else "other".
            if (!search_negated(t) && !search_negated(t->parent))
                search_add_element(elements, !parent_key.empty() ? parent_key : !t->key.empty() ? t->key : "other",
                                   t->word);
        }
        if (piece.size() > kTermTextBytes)
            piece.resize(kTermTextBytes);
        text += piece;
    }
}

// Each piece ends in a blank, so the last is removed. "kind:a kind:b" comes out as "kind:(b OR
// a)".
std::string optimized_text(TermList& list, t_dictionary* elements)
{
    std::string text;
    optimize(list, text, elements, "");
    if (!text.empty())
        text.pop_back();
    return text;
}

}  // namespace kiv::app::search
