// Inheritance state: per object, which attributes hold the object's own value, and its fills.
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// The object header must come first, since instances are allocated and freed as objects. Both
// tables stay null until first needed.
struct t_inheritab {
    object ob;
    t_hashtab* flags;  // attribute name -> flag word (data)
    t_hashtab* fills;  // attribute name -> fill dictionary (owned)
};

// Null until inheritab_initclass has run; before that object_style_init does nothing.
kivclass* s_class = nullptr;

void inheritab_free(t_inheritab* x)
{
    if (x->flags)
        object_free(x->flags);
    if (x->fills)
        object_free(x->fills);
}

t_inheritab* state_of(void* x)
{
    void* v = nullptr;
    if (!x || object_obex_lookup(x, syms().inheritab, &v) != 0)
        return nullptr;
    return static_cast<t_inheritab*>(v);
}

// Takes the slot by reference, so a new table is kept in the state object. The result is null if
// it could not be made.
t_hashtab* table(t_hashtab*& slot, bool data)
{
    if (!slot) {
        slot = hashtab_new(3);
        if (slot && data)
            hashtab_flags(slot, HASHTAB_FLAG_DATA);
    }
    return slot;
}

bool has_defaultattr(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    return attr && object_attr_get(attr, syms().defaultattr);
}

}  // namespace

void inheritab_initclass()
{
    s_class = class_new("inheritab", nullptr, kiv::objects::as_method(&inheritab_free), sizeof(t_inheritab),
                        nullptr, 0);
    class_register(syms().nobox, s_class);
}

// With create false an object that has no fills yet gives null, and no table is made for it.
t_hashtab* inheritab_fills(void* x, bool create)
{
    t_inheritab* s = state_of(x);
    if (!s)
        return nullptr;
    return create ? table(s->fills, false) : s->fills;
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void object_style_init(void* x)
{
    // An object that already has its state keeps it, so its flags and fills survive a second call.
    if (!x || state_of(x) || !s_class || !object_obex_enforce(x))
        return;
    auto* s = static_cast<t_inheritab*>(object_alloc(s_class));
    if (!s)
        return;
    s->flags = nullptr;
    s->fills = nullptr;
    object_obex_store(x, syms().inheritab, s);
}

t_atom_long object_hasstyle(void* x)
{
    return state_of(x) ? 1 : 0;
}

// Objects with state keep the bits in a flag word. Others can only record "own", through their
// default-attribute mechanism, and notify is used on that route alone.
void inheritab_setflag(void* x, symbol* name, t_atom_long bits, t_atom_long set, t_atom_long notify)
{
    if (!x || !name)
        return;
    t_inheritab* s = state_of(x);
    // An object with a "style" attribute gets its state on first use, unless it is itself a style.
    if (!s && object_attr_get(x, syms().style) && !as_style(x)) {
        object_style_init(x);
        s = state_of(x);
    }
    if (s) {
        t_hashtab* t = table(s->flags, true);
        if (!t)
            return;
        t_atom_long word = 0;
        hashtab_lookuplong(t, name, &word);
        // With word 6 and bits 2, setting leaves 6 and clearing gives 4. A word of 0 is removed,
        // since a missing key reads as 0.
        word = set ? (word | bits) : (word & ~bits);
        if (word)
            hashtab_storelong(t, name, word);
        else
            hashtab_chuckkey(t, name);
        return;
    }
    // The method is told whether the value is the default, the reverse of "own", hence the
    // negation: set 1 passes 0.
    if ((bits & INHERITAB_FLAG_OWN) && has_defaultattr(x, name))
        object_method(x, syms().setdefaultattr, name, reinterpret_cast<void*>(static_cast<t_atom_long>(!set)),
                      reinterpret_cast<void*>(notify));
}

t_atom_long inheritab_getflags(void* x, symbol* name)
{
    if (!x || !name)
        return 0;
    if (t_inheritab* s = state_of(x)) {
        t_atom_long word = 0;
        if (s->flags)
            hashtab_lookuplong(s->flags, name, &word);
        return word;
    }
    if (!has_defaultattr(x, name))
        return 0;
    // A value that is still the default counts as inherited and gives no flag.
    return object_method(x, syms().defaultattr, name) ? 0 : INHERITAB_FLAG_OWN;
}

t_atom_long object_attr_getinherited(void* x, symbol* name)
{
    // Without the own flag the answer is 1, so a null object or name also counts as inherited.
    return (inheritab_getflags(x, name) & INHERITAB_FLAG_OWN) ? 0 : 1;
}

void object_attr_setinherited(void* x, symbol* name, t_atom_long inherited, t_atom_long notify)
{
    // Inherited is the reverse of the own flag. The flag changes before the notification, so
    // listeners see the new state.
    inheritab_setflag(x, name, INHERITAB_FLAG_OWN, inherited ? 0 : 1, notify);
    if (notify)
        if (void* attr = object_attr_get(x, name))
            object_notify(x, syms().attr_modified, attr);
}

}  // extern "C"
