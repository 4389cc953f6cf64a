// Attribute lists: the attributes of an object that a user may see and change, whether one
// is hidden, and freezing an attribute's current value.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

namespace {

// Selects which attribute names of an object are listed, decides whether one is hidden, and
// records frozen values. object_getattrlist passes each name through listed, which in turn asks
// object_attr_getinvisible. Hiding is looked up first in a table attached to the object and then
// on the attribute itself. Freezing keeps its state in attributes added to the attribute.
t_hashtab* invisible_table(void* x)
{
    static symbol* s_invisibleattrs = gensym("invisibleattrs");
    void* table = nullptr;
    object_obex_lookup(x, s_invisibleattrs, &table);
    return static_cast<t_hashtab*>(table);
}

bool class_has_attr(kivclass* c, symbol* name)
{
    void* attr = nullptr;
    return c && c->attributes && hashtab_lookup(c->attributes, name, &attr) == 0;
}

// Flag 2 drops "autosave" and the names the class defines, leaving the object's own additions;
// flag 1 drops names marked "jboxattr". Flags of 3 apply both.
bool listed(void* x, kivclass* c, symbol* name, t_atom_long flags)
{
    static symbol* s_autosave = gensym("autosave");
    static symbol* s_alias = gensym("alias");
    static symbol* s_jboxattr = gensym("jboxattr");
    static symbol* s_hidefromquickref = gensym("hidefromquickref");
    static symbol* s_obsolete = gensym("obsolete");
    if (flags & 2) {
        if (name == s_autosave || class_has_attr(c, name))
            return false;
    }
    if (object_attr_attr_getsym(x, name, s_alias))
        return false;
    // Both rights are needed, so an attribute the user can read but not change is left out.
    if (!object_attr_usercanget(x, name) || !object_attr_usercanset(x, name))
        return false;
    if ((flags & 1) && object_attr_attr_getlong(x, name, s_jboxattr))
        return false;
    if (object_attr_getinvisible(x, name) || object_attr_attr_getlong(x, name, s_hidefromquickref))
        return false;
    return static_cast<char>(object_attr_attr_getlong(x, name, s_obsolete)) == 0;
}

}  // namespace

extern "C" {

// Appends to the caller's list, or makes one when *list is null; names already in the list stay,
// so repeated calls add up.
t_kiv_err object_getattrlist(void* x, t_atom_long flags, t_linklist** list)
{
    if (!list)
        return -2;
    if (!*list)
        *list = linklist_new_locktype(0);
    // Only a list that could not be made gives -4; a null or invalid object gives 0 and adds
    // nothing.
    if (!*list || !x || object_isnogood(x))
        return *list ? 0 : -4;
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(x, &count, &names);
    kivclass* c = object_class(x);
    for (t_atom_long i = 0; i < count; ++i) {
        // The list takes the symbol, not the array's entry, so the array can be freed below.
        if (names[i] && listed(x, c, names[i], flags))
            linklist_append(*list, names[i]);
    }
    sysmem_freeptr(names);
    return 0;
}

t_atom_long object_attr_getinvisible(void* x, symbol* name)
{
    static symbol* s_invisible = gensym("invisible");
    if (!x || !name || object_isnogood(x))
        return 0;
    t_hashtab* table = invisible_table(x);
    if (!table) {
        kivclass* c = object_class(x);
        if (c && (c->flags & CLASS_FLAG_UI)) {
            // The inner object's table is consulted only when the UI object has none of its own.
            if (object* inner = kivcore_jbox_get_object(static_cast<object*>(x)))
                table = invisible_table(inner);
        }
    }
    t_atom_long value = 0;
    // An entry in the table is final, even 0: a name stored with 0 is visible although its
    // "invisible" attribute is 1.
    if (table && hashtab_lookuplong(table, name, &value) == 0)
        return value != 0 ? 1 : 0;
    return object_attr_attr_getlong(x, name, s_invisible) != 0 ? 1 : 0;
}

t_kiv_err object_attr_freeze(void* x, symbol* name, t_atom_long flag)
{
    static symbol* s_frozen = gensym("frozen");
    static symbol* s_freezevalue = gensym("freezevalue");
    static symbol* s_attr_freeze = gensym("attr_freeze");
    if (!x || !name || object_isnogood(x) || !object_attr_get(x, name))
        return -1;
    long ac = 0;
    atom* av = nullptr;
    t_atom_long got_count = 0;
    // Given a null av, so the value arrives in a new block that is freed at the end on every path.
    object_attr_getvalueof(x, name, &got_count, &av);
    ac = static_cast<long>(got_count);
    atom state;
    atom_setlong(&state, flag);
    t_kiv_err result = 0;
    // Frozen before: the state is only updated. A flag of 0 sets "frozen" to 0 and leaves the old
    // "freezevalue" in place, while a nonzero flag overwrites it with the current value.
    if (object_attr_attr_get(x, name, s_frozen)) {
        object_attr_attr_setvalueof(x, name, s_frozen, 1, &state);
        if (flag)
            object_attr_attr_setvalueof(x, name, s_freezevalue, ac, av);
        object_notify(x, s_attr_freeze, object_attr_get(x, name));
    } else if (!flag) {
        // Unfreezing an attribute that was never frozen gives -1 and sends no notification.
        result = -1;
    } else {
        // The two attributes are added only once this call answers 0, with the value before the
        // "frozen" mark.
        if (object_attr_enforcelocal(x, name) == 0) {
            object_attr_addattr_atoms(x, name, s_freezevalue, gensym("atom"), 0, ac, av);
            object_attr_addattr_atoms(x, name, s_frozen, gensym("char"), 0, 1, &state);
        }
        // The attribute is looked up again because the calls above may have put a local one in its
        // place.
        object_notify(x, s_attr_freeze, object_attr_get(x, name));
    }
    sysmem_freeptr(av);
    return result;
}

}  // extern "C"
