// The object box record and the steps its constructor takes.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

namespace kiv::editor {

struct t_jnewobj {
    t_jbox box;
    symbol* text;     // the text as typed, saved under "text"
    object* holder;   // answers "gettextptr" for the box's "textfield"
};

// The box text of the dictionary: "text" as one string, else its atoms as text.
std::string box_text(t_dictionary* d);
// The atoms of the text; empty for empty text.
std::vector<atom> parse_text(const std::string& text);
bool has_separator(const std::vector<atom>& av);
// "#0".."#9" replaced by the instance arguments of the nearest patcher that has them.
void substitute_arguments(t_jpatcher* p, std::vector<atom>& av);

// The box of the box class the first word names in the patcher's namespace (not "newobj"),
// made from the word, the other atoms and the entries of d it copies; null when the word
// names no such class.
void* replace_with_interface_box(t_jpatcher* p, t_dictionary* d, const std::vector<atom>& av);

// A subpatcher for "p" and "patcher", filled from the box's "patcher" dictionary.
object* make_subpatcher(t_jpatcher* p, t_dictionary* d);

// The text holder class (made on first use).
object* text_holder_new(symbol* text);

}  // namespace kiv::editor
