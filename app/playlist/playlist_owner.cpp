/*
 * Sends a drag list's owner its messages in two ways: by name through object_method, or by looking
 * the method up and calling it through a typed function pointer. Both ways accept a null owner and
 * then do nothing or answer 0 or false. The direct calls and has_method share one lookup, so they
 * agree on whether a method exists.
 */
#include "playlist/playlist_owner.h"

#include "classes/method_call.h"
#include "kiv/juce_bridges.h"
#include "kiv/symbol.h"

namespace kiv::app::playlist {
namespace {

method owner_method(object* owner, const char* name)
{
    if (!owner)
        return nullptr;
    // The lookup can answer with method_false instead of null; that becomes null too, so callers
    // need a single test.
    const method m = object_getmethod(owner, gensym(name));
    return m == kiv::objects::as_method(&method_false) ? nullptr : m;
}

}  // namespace

OwnerMouse owner_mouse(const juce::MouseEvent& e, double width)
{
    return {{e.position.x, e.position.y}, width, kiv_modifiers_from_juce_modifier_keys(e.mods, 0)};
}

void send_mouse(object* owner, const char* name, long index, OwnerMouse& mouse)
{
    // Position, width and modifiers go as addresses into the caller's struct, the index by value.
    if (owner)
        object_method(owner, gensym(name), index, mouse.position, &mouse.width, &mouse.modifiers);
}

long ask_number(object* owner, const char* name)
{
    return owner ? reinterpret_cast<t_atom_long>(object_method(owner, gensym(name))) : 0;
}

bool has_method(object* owner, const char* name)
{
    return owner_method(owner, name) != nullptr;
}

void call_paint(object* owner, const char* name, object* view, long index, long position, double width,
                double height)
{
    using paint_fn = void (*)(object*, object*, long, long, double, double);
    // The cast must match the signature of the owner's method: the doubles travel by value here,
    // not by address as in send_mouse.
    if (const method m = owner_method(owner, name))
        reinterpret_cast<paint_fn>(m)(owner, view, index, position, width, height);
}

long call_dropfiles(object* owner, long position, long onto, long count, symbol** paths)
{
    using dropfiles_fn = long (*)(object*, long, long, long, symbol**);
    const method m = owner_method(owner, "dropfiles");
    return m ? reinterpret_cast<dropfiles_fn>(m)(owner, position, onto, count, paths) : 0;
}

long call_photomanagecontent(object* owner)
{
    using manage_fn = long (*)(object*);
    const method m = owner_method(owner, "photomanagecontent");
    return m ? reinterpret_cast<manage_fn>(m)(owner) : 0;
}

}  // namespace kiv::app::playlist
