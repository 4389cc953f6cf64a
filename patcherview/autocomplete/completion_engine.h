// The parts of box text completion that need no window: ranking of class names, the winners
// table, the detail and header texts of list rows, the popup's opening size and the insertion
// of a chosen attribute.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_set>
#include <vector>

#include "kiv/jautocomplete.h"

struct _hashtab;

namespace kiv::patcherview::autocomplete {

// Names the ranking prefers among prefix matches and among the rest.
struct Winners {
    std::unordered_set<symbol*> winners;
    std::unordered_set<symbol*> losers;
};

// The winners table, read once from "winners.json" in the "interfaces" folder; null until a
// read succeeds. winners_initialize tries again while there is none.
const Winners* winners_table();
void winners_initialize();
// Forgets the table so the next winners_initialize reads it again.
void winners_reset();

// Reorders names in place for the typed word: exact match, recently used prefix matches,
// recently used others, winners, case-sensitive prefixes, case-insensitive prefixes, the rest.
// history maps names to recency (greater is more recent) and may be null.
void rank_names(const juce::String& word, symbol** names, long count, _hashtab* history, const Winners* winners);

// The detail text of an argument row ("(int)", "(int, required)") and of an attribute row
// ("(2 floats: 0. 0.) - Offset").
juce::String argument_detail(const t_autocomplete_argument& a);
juce::String attribute_detail(const t_autocomplete_attribute& a);

// "<class> Arguments (n)": the class only when known, the count only when nonzero.
juce::String section_header_name(const juce::String& className, bool hasInfo, const juce::String& word, long count);

// The opening content size of the popup for that many list rows, unless a size is remembered.
juce::Point<int> popup_size(int rows, int rememberedWidth, int rememberedHeight);

// The text with its last "@" token replaced by insert (what follows the token's first blank
// stays), and the caret after the insertion; insert is appended when there is no "@".
struct Insertion {
    juce::String text;
    int caret;
};
Insertion insert_attribute(const juce::String& text, const juce::String& insert);

// The partial attribute name being typed: the text after the last "@", up to its first blank.
juce::String attribute_prefix(const juce::String& text);

// Marks the records whose name starts with the prefix, ignoring case; the number marked.
long mark_attributes(t_autocomplete_attribute* records, long count, const juce::String& prefix);
// The marked record at index among marked ones, or null.
t_autocomplete_attribute* marked_attribute(t_autocomplete_attribute* records, long count, int index);

}  // namespace kiv::patcherview::autocomplete
