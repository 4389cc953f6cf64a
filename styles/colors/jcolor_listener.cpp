// Links from object attributes to named colours: one listener per linked object, kept in the
// object's obex, that sets the linked attributes whenever their colour changes.
#include <cstddef>

#include "colors/jcolor_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using kiv::objects::as_method;

struct t_jcolorlistener {
    object ob;
    void* obex;
    // A plain back pointer: the owner holds the listener through its obex, not the other way
    // round.
    void* owner;
    // Colour id to a table whose keys are the linked attribute names.
    t_hashtab* links;
};

kivclass* s_listener_class = nullptr;

symbol* listener_key()
{
    static symbol* const s = gensym("colorlistener");
    return s;
}

// Sets the attribute through its setter as four float atoms.
void set_colour(void* owner, symbol* attr, const t_jrgba& c)
{
    atom av[4];
    jrgba_to_atoms(&c, av);
    object_attr_setvalueof(owner, attr, 4, av);
}

t_hashtab* small_table()
{
    t_hashtab* t = hashtab_new(3);
    hashtab_readonly(t, 1);
    return t;
}

void listener_free(t_jcolorlistener* x)
{
    // Detached before the links go away, so the id table cannot notify a listener that is being
    // freed.
    object_detach_byptr(x, kiv::styles::id_table());
    if (x->links)
        object_free(x->links);
}

// Reached through `announce`, which sends the colour's id as `data`. A listener hears of changes
// to every colour, and the lookup in `links` picks out its own.
void listener_notify(t_jcolorlistener* x, symbol*, symbol* msg, void*, void* data)
{
    static symbol* const s_color_modified = gensym("color_modified");
    if (msg != s_color_modified || !data || !x->links)
        return;
    auto* id = static_cast<symbol*>(data);
    void* found = nullptr;
    const t_jcolor* c = jcolor_lookup(id);
    if (!c || hashtab_lookup(x->links, id, &found) != 0 || !found)
        return;
    t_atom_long count = 0;
    symbol** attrs = nullptr;
    hashtab_getkeys(static_cast<t_hashtab*>(found), &count, &attrs);
    // Copied before the loop, so a setter that changes the record midway cannot give the remaining
    // attributes a different colour.
    const t_jrgba on = c->oncolor;
    for (t_atom_long i = 0; i < count; ++i)
        set_colour(x->owner, attrs[i], on);
    if (attrs)
        sysmem_freeptr(attrs);
}

// Finds the object's listener, or makes one when `make` is set. Callers must expect null either
// way, since allocation or storing may fail.
t_jcolorlistener* listener_of(void* obj, bool make)
{
    void* found = nullptr;
    if (object_obex_lookup(obj, listener_key(), &found) == 0 && found)
        return static_cast<t_jcolorlistener*>(found);
    if (!make)
        return nullptr;
    // The class is made on first use and must exist before the allocation below.
    jcolorlistener_initclass();
    auto* x = static_cast<t_jcolorlistener*>(object_alloc(s_listener_class));
    if (!x)
        return nullptr;
    x->owner = obj;
    x->links = small_table();
    // The owner's obex frees the listener with the owner; an owner without one gets no links.
    if (object_obex_store(obj, listener_key(), x) != 0) {
        object_free(x);
        return nullptr;
    }
    // Attached last, when owner and links are filled in, because a notification may use both from
    // here on.
    object_attach_byptr_register(x, kiv::styles::id_table(), gensym("nobox"));
    return x;
}

void link(void* obj, symbol* id, symbol* attr)
{
    if (!obj || !id || !attr)
        return;
    t_jcolorlistener* x = listener_of(obj, true);
    if (!x)
        return;
    void* set = nullptr;
    // Two levels: linking one id to attributes a and b gives a single entry for the id, whose
    // table has the keys a and b.
    if (hashtab_lookup(x->links, id, &set) != 0 || !set) {
        set = small_table();
        hashtab_store(x->links, id, set);
    }
    // Only the key matters and the 1 is a filler, so linking the same attribute twice leaves one
    // entry.
    hashtab_storelong(static_cast<t_hashtab*>(set), attr, 1);
    // Applies the present colour at once. If the id has no colour yet, the link is still kept and
    // takes effect when the colour is made and announced.
    if (const t_jcolor* c = jcolor_lookup(id))
        set_colour(obj, attr, c->oncolor);
}

}  // namespace

extern "C" {

void jcolorlistener_initclass(void)
{
    if (s_listener_class)
        return;
    s_listener_class = class_new("jcolorlistener", nullptr, as_method(&listener_free), sizeof(t_jcolorlistener),
                                 nullptr, 0);
    // Tells the class where its instances keep their obex pointer, so the field must remain in the
    // struct.
    class_obexoffset_set(s_listener_class, offsetof(t_jcolorlistener, obex));
    class_addmethod(s_listener_class, as_method(&listener_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), s_listener_class);
}

void jcolor_linkcolor(void* obj, symbol* id, symbol* attr)
{
    link(obj, id, attr);
}

void jcolor_linkcolor_fromdynamic(void* obj, symbol* id, symbol* attr)
{
    link(obj, id, attr);
}

void jcolor_unlinkcolor_fromdynamic(void* obj, symbol* id, symbol* attr)
{
    // Looks without creating, so unlinking from an object that has no links does not give it a
    // listener.
    t_jcolorlistener* x = obj && id && attr ? listener_of(obj, false) : nullptr;
    void* set = nullptr;
    // Removes just this attribute, which keeps the colour last set. The id's table stays even when
    // empty; a notification then finds no attributes to set.
    if (x && hashtab_lookup(x->links, id, &set) == 0 && set)
        hashtab_chuckkey(static_cast<t_hashtab*>(set), attr);
}

}
