// Drop actions: what a receiver offers for the current drag.
#include <cstdio>
#include <cstring>
#include <string>

#include "dragdrop/jdrag_internal.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"

namespace kiv::toolkit::drag {
namespace {

// The translated, formatted descriptions share one buffer.
char s_described[2048];

// Names are cut so that the translated description (formatted into room of its own) cannot
// overrun; the result is then cut to the shared buffer.
std::string cut(const char* name)
{
    // The callers below pass at most two names, so these take up to 1800 of the 4096 bytes in
    // describe and leave the rest to the format.
    return std::string(name).substr(0, 900);
}

template <class... A>
const char* describe(const char* format, const A&... names)
{
    char room[4096];
    // The strings made by cut live until this call ends, which keeps their c_str pointers valid
    // while it formats.
    sprintf_tr(room, format, cut(names).c_str()...);
    strncpy_zero(s_described, room, sizeof s_described);
    return s_described;
}

// Appends one action, which the list then owns. The description is copied, because describe's
// shared buffer is overwritten by its next call; null is stored as an empty string, so readers
// need no check.
void add_action(t_jdrag* x, object* receiver, symbol* message, const char* description, void* arg, char iterate)
{
    if (!x || !message)
        return;
    auto* a = static_cast<t_dropaction*>(object_alloc(action_class()));
    a->drag = x;
    a->description = sysmem_newptr(static_cast<t_atom_long>(std::strlen(description ? description : "") + 1));
    std::strcpy(a->description, description ? description : "");
    a->message = message;
    a->receiver = receiver;
    a->arg = arg;
    a->iterate = iterate;
    linklist_append(x->actions, a);
}

// "drag_jbox_connect" for the box when its patcher is unlocked.
void add_connect(t_jdrag* x, object* box, symbol* message)
{
    // No box, no patcher or a locked patcher means that no connect action is offered.
    object* patcher = box ? jbox_get_patcher(box) : nullptr;
    if (!patcher || jpatcher_get_locked(patcher))
        return;
    add_action(x, box, gensym("drag_jbox_connect"),
               describe("Connect a message box containing %s %s to this object", message->name,
                        first_item_name(x)->name),
               message, 0);
}

}  // namespace
}  // namespace kiv::toolkit::drag

using namespace kiv::toolkit::drag;

extern "C" {

void jdrag_add(t_jdrag* x, object* receiver, symbol* message, const char* description, void* arg)
{
    add_action(x, receiver, message, description, arg, 0);
}

// With iterate set, jdrag_process_drop sends the message once for each dragged item, with its
// index; jdrag_add sends it once, with index 0.
void jdrag_add_iterated(t_jdrag* x, object* receiver, symbol* message, const char* description, void* arg)
{
    add_action(x, receiver, message, description, arg, 1);
}

void jdrag_object_add(t_jdrag* x, object* o, symbol* message)
{
    if (!x || !message)
        return;
    // Added ahead of the connect action: in an empty list it gets index 0, which choose takes when
    // no menu is shown. The message travels as the action's argument.
    add_action(x, nullptr, gensym("drag_newobj_message"), describe("Read %s into this object", first_item_name(x)->name),
               message, 0);
    // An object without a box under "#B" gets the read action alone.
    void* box = nullptr;
    if (o && object_obex_lookup(o, gensym("#B"), &box) == 0 && box)
        add_connect(x, static_cast<object*>(box), message);
}

// Like jdrag_object_add, but it starts from the box itself, so no lookup is needed and a null box
// adds nothing.
void jdrag_box_add(t_jdrag* x, object* box, symbol* message)
{
    if (!x || !box || !message)
        return;
    add_action(x, box, gensym("drag_jbox_message"),
               describe("Read %s into this object (using message %s)", first_item_name(x)->name, message->name),
               message, 0);
    add_connect(x, box, message);
}

void jdrag_clearactions(t_jdrag* x)
{
    if (!x)
        return;
    // Frees the actions with their descriptions, so pointers from action_at end here. The dragged
    // items are untouched.
    object_free(x->actions);
    x->actions = new_list();
}

t_atom_long jdrag_actioncount(t_jdrag* x)
{
    return x ? linklist_getsize(x->actions) : 0;
}

}  // extern "C"
