// The snapshots window object, shared by its files.
#pragma once

#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::editor::snapshots {

inline symbol* sym(const char* s)
{
    return gensym(s);
}

// Whether the object answers the selector, with a method of its class or of its own.
inline bool has_method(object* o, const char* selector)
{
    return o && object_getmethod_object(o, sym(selector)) != nullptr;
}

struct t_snapshotwindow {
    object ob;
    object* patcher;           // the window's own patcher (owned)
    object* view;              // the view of that patcher
    object* list;              // the list box in the patcher
    object* holder;            // the sidebar holder, or null
    object* holderwindow;      // the holder's "getholder" answer
    object* followed;          // the patcher view followed for its selection
    object* app;               // the application object
    object* snapshotobject;    // the object whose snapshots are shown
    char dragging;
};

// The selected snapshot, -1 without one (or without a snapshot object or list box).
t_atom_long selected_snapshot(t_snapshotwindow* x);
void set_snapshotobject(t_snapshotwindow* x, object* o);
void check_selection(t_snapshotwindow* x);
// Sends the message with the atoms to the object in the snapshot user-interface context.
void send_in_context(object* o, const char* selector, long ac, atom* av);
// The object's answer to a private method as an integer (0 without an object).
t_atom_long ask_long(object* o, const char* selector, void* arg = nullptr);
// Adds the snapshot commands to the class.
void add_commands(kivclass* c);

}  // namespace kiv::editor::snapshots
