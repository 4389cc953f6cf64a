#pragma once
// The drag object's instances and the helpers its source files share.
#include <cstdint>

#include "kiv/jdrag.h"
#include "kiv/linklist.h"

struct _jdrag {
    object ob;
    t_linklist* items;    // of t_dragitem
    t_linklist* actions;  // of t_dropaction
    void* reserved;
    int32_t screen_x;
    int32_t screen_y;
    int32_t drop_x;
    int32_t drop_y;
    t_atom_long selectdropped;
    object* boxlocation;
    symbol* key;
    char forcemenu;
};

// Ownership flags of a drag item: bit 0 or 1, the item does not own the object; else bit 2, the
// object is a memory block; else the item frees it as an object.
enum { DRAGITEM_NOT_OWNED = 1, DRAGITEM_NOT_OWNED_2 = 2, DRAGITEM_MEMORY = 4 };

struct t_dragitem {
    object ob;
    object* dragged;
    void* data;
    long flags;
};

struct t_dropaction {
    object ob;
    t_jdrag* drag;
    char* description;
    symbol* message;
    object* receiver;
    void* arg;
    char iterate;
};

namespace kiv::toolkit::drag {

// The instance, or null before the first use.
t_jdrag* instance();
// The instance made when missing (with the classes), not reset.
t_jdrag* instance_made();
// Frees the items and actions and clears the reserved word, the key and "forcemenu".
void reset(t_jdrag* x);
// Keyed reuse: the instance unchanged when its key is `key` (*is_new 0), else reset with the
// key stored (*is_new 1).
t_jdrag* for_key(symbol* key, bool* is_new);
// Appends an item with the ownership flags.
void add_item(t_jdrag* x, object* o, void* data, long flags);
t_dragitem* item_at(t_jdrag* x, t_atom_long index);
t_dropaction* action_at(t_jdrag* x, t_atom_long index);
kivclass* action_class();
// An empty item or action list.
t_linklist* new_list();
// The object's "getname" answer, or the empty symbol.
symbol* name_of(object* o);
// The first item's name (empty symbol when none).
symbol* first_item_name(t_jdrag* x);
// An object the drag does not own but that lives as long as it describes the current drag:
// freed at the next reset.
void keep_until_reset(object* o);

// Item classes made from text.
void colordrag_initclass();
void urldrag_initclass();
object* colordrag_new(symbol* key, symbol* label, char dynamic_mode, symbol* dynamic_name, char dynamic_on,
                      const double rgba[4]);
// The object of a "urldrag" made for exactly this text, else null.
bool urldrag_has_text(object* o, const char* text);
object* urldrag_new(const char* text);

}  // namespace kiv::toolkit::drag

namespace kiv::toolkit::drag {

// File items of drags from the operating system: name (a path, or a bare file name once found
// on the search path), "dragrole" the file's kind.
void filedrag_initclass();
object* filedrag_new(symbol* key, symbol* name, symbol* kind);

}  // namespace kiv::toolkit::drag
