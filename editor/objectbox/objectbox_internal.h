// The object box record and the steps its constructor takes.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatcher.h"

namespace kiv::editor {

struct t_jnewobj {
    t_jbox box;
    symbol* text;  // the text as typed, saved under "text"
    t_jrgba bgcolor;
    t_jrgba textcolor;
    t_dictionary* kept;  // a placeholder's entries as it was given them, or null
};

// The atoms as text; empty when they give none.
std::string atoms_text(long ac, const atom* av);
// The box text of the dictionary: "text" as one string, else its atoms as text.
std::string box_text(t_dictionary* d);
// False when the dictionary's "text" is there but not one string (a number, a boolean, an
// array or null).
bool text_is_string(t_dictionary* d);
// True when the dictionary's "text" is an array of a word followed by words and numbers only.
bool text_is_words(t_dictionary* d);
// The atoms of the text; empty for empty text.
std::vector<atom> parse_text(const std::string& text);
bool has_separator(const std::vector<atom>& av);
// "#0".."#9" replaced by the instance arguments of the nearest patcher that has them.
void substitute_arguments(t_jpatcher* p, std::vector<atom>& av);

// The box of the box class the first word names in the patcher's namespace (not "newobj"),
// made from the word, the other atoms and the entries of d it copies; null when the word
// names no such class.
void* replace_with_interface_box(t_jpatcher* p, t_dictionary* d, const std::vector<atom>& av);

// A subpatcher for "p" and "patcher", filled from the box's "patcher" dictionary, else the
// one an older text being read finished just before the box's line.
object* make_subpatcher(t_jpatcher* p, t_dictionary* d);

// "mousedoubleclick": the object's "dblclick", else its own "mousedoubleclick".
void add_double_click_method(kivclass* c);

// "p" and "patcher" hold a subpatcher saved inside the box.
bool is_subpatcher_word(symbol* word);

// The box's own attributes beyond the common box ones, with their defaults; applied from the
// box dictionary.
void add_style_attributes(kivclass* c);
void read_style_attributes(t_jnewobj* x, t_dictionary* d);

// "jsave": the subpatcher of a "p" box, the object's own entries and its saved attributes.
void jnewobj_jsave(t_jnewobj* x, t_dictionary* d);
// A placeholder (a missing class, or a box not evaluated) keeps the entries it was given; it
// writes back those the box does not write itself.
void keep_placeholder_entries(t_jnewobj* x, t_dictionary* d);
void write_kept_entries(t_jnewobj* x, t_dictionary* d);
// The object's saved and frozen attributes of the box dictionary, applied once it is made.
void read_object_attributes(object* o, t_dictionary* d);

// The patcher holding the box, or null.
t_jpatcher* patcher_of(t_jnewobj* x);
// Text margins 4, t, 4, t: t is 6 in a patcher with "tallnewobj", else 4.
void jnewobj_updatetextmargins(t_jnewobj* x, t_jpatcher* p);

// The object the box dictionary's "save" messages make, or null without them.
object* saved_object(t_jnewobj* x, t_jpatcher* p, t_dictionary* d);
// The box dictionary's "save2" messages, sent to the object once it is made.
void read_saved_messages(object* o, t_dictionary* d);
// "saved_attribute_attributes" for the object, "saved_newobj_attribute_attributes" for the box.
void read_attr_attributes(t_jnewobj* x, object* o, t_dictionary* d);
void drop_cached_attr_attributes(t_jnewobj* x);
// Frees the saved attribute-attributes waiting in the object's (or box's) extension.
void drop_parked_parameter_settings(object* o);

// "paint": the background, and the bands of the text margins above and below the text.
struct PaintPlan {
    t_rect rect;
    double top;     // band heights
    double bottom;
    t_jrgba fill;
    t_jrgba bands;
};
PaintPlan paint_plan(t_jnewobj* x, const t_rect& rect);
void add_paint_methods(kivclass* c);

// "enter": commits the typed text, in place or by replacing the box.
void jnewobj_enter(t_jnewobj* x);
void add_enter_methods(kivclass* c);
// The completion provider protocol of the box while its text is edited.
void add_completion_methods(kivclass* c);

// "transform_changedattrs": the box dictionary whose text writes the changed attributes.
void add_standard_transforms(kivclass* c);

}  // namespace kiv::editor
