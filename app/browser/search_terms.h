// The search language's terms: reading a search text into a tree of terms, regrouping kind and
// package terms, and the normalised text and elements of a tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kiv/dictionary.h"

namespace kiv::app::search {

// The connective of a term.
enum class Connective { none, AND, OR, NOT };

struct Term;
using TermList = std::vector<std::unique_ptr<Term>>;

// A word term (word set) or a group term (terms set); a key may be empty (none).
struct Term {
    bool group = false;
    Term* parent = nullptr;
    std::string key;
    std::string word;
    TermList terms;
    Connective connective = Connective::none;
};

// Limits of one key, one word and one term's normalised text, in bytes.
constexpr std::size_t kKeyBytes = 255;
constexpr std::size_t kWordBytes = 2047;
constexpr std::size_t kTermTextBytes = 1023;
// Groups open inside each other at most; deeper parentheses are read as if absent.
constexpr std::size_t kGroupDepth = 100;

// The terms of the text (empty for none).
TermList read_terms(const char* text);
// Regroups the list's words and groups of the key into one group.
void regroup(TermList& list, const std::string& key);
// Regroups the list (kind, then package) and appends its normalised text and elements; the
// caller removes the last character of the whole text.
void optimize(TermList& list, std::string& text, t_dictionary* elements, const std::string& parent_key);
// The normalised text of a whole list, without its last character.
std::string optimized_text(TermList& list, t_dictionary* elements);

}  // namespace kiv::app::search
