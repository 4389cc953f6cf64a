// Drops onto patchers: the role tables, the decision which drop actions a patcher offers, and
// the handlers that make the boxes.
#pragma once

#include <string>

#include "kiv/jdrag.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"

struct _dictionary;

namespace kiv::editor::drop {

// One drop action offered for a role: the patcher message, the menu text ("%s" the first
// item) and the optional argument word.
struct DropRow {
    const char* message;
    const char* description;
    const char* arg;
};

// The item's name as one word of box text: quoted (with '"' and '\' escaped) when it holds a
// blank, a quote, a backslash, "$", ";", ",", a brace, starts with "@" or reads as a number, so
// that it never adds words, messages or attribute arguments.
std::string quoted_word(const char* name);
// quoted_word of the item's name.
std::string quoted_item(t_jdrag* drag, t_atom_long index);
// The item's name, unquoted.
std::string item_name(t_jdrag* drag, t_atom_long index);
// The item's name as a box argument that refers to the file: a bare name starting with "@" (a
// file the search path finds) would be read as an attribute name, so the file's full name is
// used instead when the file is found.
std::string item_reference(t_jdrag* drag, t_atom_long index);
// quoted_word of item_reference.
std::string quoted_reference(t_jdrag* drag, t_atom_long index);

// The drag carries snippet files.
bool is_snippet_drag(t_jdrag* drag);

// The class namespace of the patcher ("box" when none is set).
symbol* patcher_namespace(t_jpatcher* p);

// Adds the patcher's drop actions for the drag; 1 when it accepts it.
t_atom_long patcher_acceptsdrag(t_jpatcher* p, t_jdrag* drag, object* view);
t_atom_long patcher_couldacceptdrag(t_jpatcher* p, t_jdrag* drag);

// A box of the class word and argument text at the item's place.
object* make_newobj(t_jdrag* drag, object* view, const char* classword, const std::string& args, t_atom_long index);
// A box from the dictionary (which the caller frees) at the item's place.
object* make_object(t_jdrag* drag, object* view, struct _dictionary* d, t_atom_long index);

// Registers the handlers and the drag methods on the patcher class.
void add_drop_handlers(kivclass* c);
void add_file_handlers(kivclass* c);

// The channel count of the sound file for box text; empty when it cannot be read.
std::string sound_channels(const char* name);

}  // namespace kiv::editor::drop
