// The drag object: its one instance, items, payload text, names and roles.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "dragdrop/jdrag_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/path.h"
#include "kiv/strutil.h"
#include "kiv/text.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::toolkit::drag {
namespace {

using kiv::objects::as_method;

// The three classes stay null until jdrag_initclass has run; this one also serves as its "already
// done" mark.
kivclass* s_jdrag_class = nullptr;
kivclass* s_item_class = nullptr;
kivclass* s_action_class = nullptr;
t_jdrag* s_instance = nullptr;
// Objects handed to keep_until_reset, owned here until the next reset frees them.
std::vector<object*> s_kept;

// Shared result buffers: a pointer returned by jdrag_tostring or jdrag_getitemstring holds its
// text only until the next call of the same function.
char s_payload[256];
char s_name[2048];

// Runs when the item list is freed. The flags given to add_item decide the fate of the dragged
// thing: either "not owned" flag leaves it alone, the memory flag frees it as a plain block, and
// otherwise it is freed as an object.
void dragitem_free(t_dragitem* x)
{
    if (!x->dragged || (x->flags & (DRAGITEM_NOT_OWNED | DRAGITEM_NOT_OWNED_2)))
        return;
    if (x->flags & DRAGITEM_MEMORY)
        sysmem_freeptr(x->dragged);
    else
        object_free(x->dragged);
}

void dropaction_free(t_dropaction* x)
{
    sysmem_freeptr(x->description);
}

void set_global_coords(t_jdrag* x, long sx, long sy)
{
    x->screen_x = static_cast<int32_t>(sx);
    x->screen_y = static_cast<int32_t>(sy);
}

}  // namespace

t_linklist* new_list()
{
    return linklist_new();  // frees its items with it
}

t_jdrag* instance()
{
    return s_instance;
}

// Makes the single drag object on first use, with both lists in place, and returns that same
// object from then on.
t_jdrag* instance_made()
{
    jdrag_initclass();
    if (!s_instance) {
        s_instance = static_cast<t_jdrag*>(object_alloc(s_jdrag_class));
        s_instance->items = new_list();
        s_instance->actions = new_list();
    }
    return s_instance;
}

// Empties the object for a new drag without changing its address. Pointers got from item_at or
// action_at before this call are dead after it, since both lists free their entries.
void reset(t_jdrag* x)
{
    object_free(x->items);
    object_free(x->actions);
    x->items = new_list();
    x->actions = new_list();
    x->reserved = nullptr;
    x->key = nullptr;
    x->forcemenu = 0;
    // A new drag selects nothing it makes until its drop is dispatched, and has no box to
    // place its boxes above (the last drag's may be gone).
    x->selectdropped = 0;
    x->boxlocation = nullptr;
    // Objects kept for the drag (its file items) go with it.
    std::vector<object*> kept;
    // The list is swapped out first, so a free method that calls keep_until_reset adds to the now
    // empty s_kept and does not disturb the loop below.
    kept.swap(s_kept);
    for (object* o : kept)
        object_free(o);
}

// Lets several calls during one drag share its items: the same key returns the object untouched,
// while another key resets it and sets is_new, telling the caller to fill it.
t_jdrag* for_key(symbol* key, bool* is_new)
{
    // Must be read before instance_made, which creates the object and would make this true in
    // every case.
    const bool existed = s_instance != nullptr;
    t_jdrag* x = instance_made();
    if (existed && x->key == key) {
        *is_new = false;
        return x;
    }
    reset(x);
    x->key = key;
    *is_new = true;
    return x;
}

void keep_until_reset(object* o)
{
    s_kept.push_back(o);
}

// The flags settle ownership; see dragitem_free. With no flags the drag takes over the object and
// frees it at the next reset.
void add_item(t_jdrag* x, object* o, void* data, long flags)
{
    auto* item = static_cast<t_dragitem*>(object_alloc(s_item_class));
    item->dragged = o;
    item->data = data;
    item->flags = flags;
    linklist_append(x->items, item);
}

t_dragitem* item_at(t_jdrag* x, t_atom_long index)
{
    return x && index >= 0 ? static_cast<t_dragitem*>(linklist_getindex(x->items, index)) : nullptr;
}

t_dropaction* action_at(t_jdrag* x, t_atom_long index)
{
    return x && index >= 0 ? static_cast<t_dropaction*>(linklist_getindex(x->actions, index)) : nullptr;
}

// Never returns null: without an object, or when "getname" leaves name unset, the result is the
// empty symbol, so callers may read ->name directly.
symbol* name_of(object* o)
{
    symbol* name = nullptr;
    if (o)
        object_method(o, gensym("getname"), &name);
    return name ? name : gensym("");
}

symbol* first_item_name(t_jdrag* x)
{
    const t_dragitem* item = item_at(x, 0);
    return name_of(item ? item->dragged : nullptr);
}

kivclass* action_class()
{
    return s_action_class;
}

}  // namespace kiv::toolkit::drag

using namespace kiv::toolkit::drag;

extern "C" {

void jdrag_initclass(void)
{
    // Callers may repeat this call freely; instance_made does so each time.
    if (s_jdrag_class)
        return;
    kivclass* c = class_new("jdrag", nullptr, nullptr, sizeof(t_jdrag), nullptr, 0);
    class_addmethod(c, as_method(&set_global_coords), "setglobalcoords", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdrag_matchdragrole), "matchdragrole", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdrag_getobject), "getobject", atomtype_cant, 0);
    // Ties the attribute directly to the struct field, so setting "forcemenu" is what choose later
    // reads when it decides on a menu.
    class_addattr(c, attr_offset_new("forcemenu", gensym("char"), 0, nullptr, nullptr, offsetof(t_jdrag, forcemenu)));
    class_register(gensym("nobox"), c);
    s_jdrag_class = c;
    s_action_class = class_new("dropaction", nullptr, as_method(&dropaction_free), sizeof(t_dropaction), nullptr, 0);
    s_item_class = class_new("dragitem", nullptr, as_method(&dragitem_free), sizeof(t_dragitem), nullptr, 0);
}

// Not a separate object per call: it clears and returns the shared one, which ends whatever drag
// was using it.
t_jdrag* jdrag_new(void)
{
    t_jdrag* x = instance_made();
    reset(x);
    return x;
}

// The source stays with the caller, so it has to outlive the drag's use of it.
void jdrag_addsource(t_jdrag* x, object* o, void* data)
{
    if (x)
        add_item(x, o, data, DRAGITEM_NOT_OWNED);
}

// Writes the object's address as text, which jdrag_fromstring turns back into the object.
const char* jdrag_tostring(t_jdrag* x)
{
    std::snprintf(s_payload, sizeof s_payload, "%p", static_cast<void*>(x));
    return s_payload;
}

t_jdrag* jdrag_fromstring(const char* text)
{
    // Text from other applications reaches here: only the drag object's own address is taken,
    // and no other value is ever used as a pointer.
    void* p = nullptr;
    if (!text || !s_instance || std::sscanf(text, "%p", &p) != 1)
        return nullptr;
    return p == static_cast<void*>(s_instance) ? s_instance : nullptr;
}

t_atom_long jdrag_itemcount(t_jdrag* x)
{
    return x ? linklist_getsize(x->items) : 0;
}

object* jdrag_getobject(t_jdrag* x, t_atom_long index)
{
    const t_dragitem* item = item_at(x, index);
    return item ? item->dragged : nullptr;
}

// With quote, a double quote or backslash in the name gets a backslash before it; wrap also puts
// quotes around the whole and has no effect without quote. The name a"b with both set becomes
// "a\"b". A missing item gives an empty string.
const char* jdrag_getitemstring(t_jdrag* x, t_atom_long index, long quote, long wrap)
{
    s_name[0] = 0;
    const t_dragitem* item = item_at(x, index);
    if (!item)
        return s_name;
    const char* name = name_of(item->dragged)->name;
    if (!quote) {
        strncpy_zero(s_name, name, sizeof s_name);
        return s_name;
    }
    std::string quoted = wrap ? "\"" : "";
    for (const char* c = name; *c; ++c) {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    if (wrap)
        quoted += '"';
    strncpy_zero(s_name, quoted.c_str(), sizeof s_name);
    return s_name;
}

symbol* jdrag_getitemsymbol(t_jdrag* x, t_atom_long index)
{
    const t_dragitem* item = item_at(x, index);
    if (!item)
        return gensym("");
    const char* name = name_of(item->dragged)->name;
    char last[MAX_PATH_CHARS];
    // Only a name holding a path separator is reduced to its last part; a plain name is copied as
    // it is.
    if (std::strpbrk(name, "/:\\"))
        path_lastname(name, last);
    else
        strncpy_zero(last, name, sizeof last);
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    // Takes off a suffix belonging to the patcher file types, so the symbol names the thing rather
    // than its file.
    fileformat_stripsuffix(last, types, count);
    return gensym(last);
}

// The array comes from sysmem_newptr and passes to the caller. With no items, the count is 0 and
// the pointer null.
void jdrag_attribute_getnames(t_jdrag* x, t_atom_long* count, atom** atoms)
{
    const t_atom_long n = jdrag_itemcount(x);
    *count = n;
    *atoms = n ? reinterpret_cast<atom*>(sysmem_newptr(n * static_cast<t_atom_long>(sizeof(atom)))) : nullptr;
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(*atoms + i, name_of(item_at(x, i)->dragged));
}

// Bit 0 of mode selects the question: set, one item with the role is enough; clear, all compared
// items must have it. For roles a and b and the wanted role a, the first returns 1 at item 0 and
// the second returns 0 at item 1.
t_atom_long jdrag_matchdragrole(t_jdrag* x, symbol* role, t_atom_long mode)
{
    const bool any = (mode & 1) != 0;
    atom want;
    atom_setsym(&want, role);
    bool compared = false;
    const t_atom_long n = jdrag_itemcount(x);
    for (t_atom_long i = 0; i < n; ++i) {
        const t_dragitem* item = item_at(x, i);
        if (!item->dragged)
            continue;
        t_atom_long ac = 0;
        atom* av = nullptr;
        // An attribute that cannot be read or has no values counts as a mismatch. Only its first
        // value is compared.
        const bool readable = object_attr_getvalueof(item->dragged, gensym("dragrole"), &ac, &av) == 0 && ac > 0;
        const bool equal = readable && atom_equal(av, &want);
        sysmem_freeptr(av);
        if (any && equal)
            return 1;
        if (!any && !equal)
            return 0;
        compared = true;
    }
    // Reached in "any" mode when nothing matched, and in "all" mode when nothing differed. The
    // compared flag keeps a drag without comparable items from counting as a full match.
    return !any && compared ? 1 : 0;
}

}  // extern "C"
