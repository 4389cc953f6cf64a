// Attribute editor rows: one attribute of a list of objects, its revert values, flags and order.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcordbags.h"
#include "kiv/jinspector.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/registry.h"
#include "kiv/dictformat.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Implements the rows of an attribute inspector, each tying one attribute name to a list of
// objects. The list's first object answers for the row: its value, label, format and order are the
// ones used. A row on a single object keeps a copy of the value found at creation, against which
// later changes are detected. Sorting and reference lookups read a sort record and a callback
// table shared by the rows, which are set separately. Dropping a row on a patcher or a box builds
// a message box that sets the attribute.
kivclass* s_attreditor_class = nullptr;
t_jinspector_sortrecord s_sort{};
bool s_has_sort = false;
t_attreditor_reference s_reference{};

symbol* sym(const char* s)
{
    return gensym(s);
}

// Types must agree before values are compared, so the integer 1 and the float 1.0 count as
// different. Symbols and objects are compared by pointer.
bool same_atom(const atom& a, const atom& b)
{
    if (atom_gettype(&a) != atom_gettype(&b))
        return false;
    switch (atom_gettype(&a)) {
    case atomtype_long:
        return atom_getlong(&a) == atom_getlong(&b);
    case atomtype_float:
        return atom_getfloat(&a) == atom_getfloat(&b);
    case atomtype_symbol:
        return atom_getsym(&a) == atom_getsym(&b);
    default:
        return atom_getobj(&a) == atom_getobj(&b);
    }
}

// The prototype belongs to the object's class, so the answer is the same for objects sharing that
// class.
bool has_prototype_entry(object* o, symbol* name)
{
    t_dictionary* proto = dictionary_prototypefromclass(object_class(o));
    return proto && dictionary_hasentry(proto, name);
}

// A missing or empty list fails the test instead of passing it vacuously, so a row without objects
// is not flagged as common.
bool all_objects(t_objectlist* list, auto&& test)
{
    if (!list || list->count <= 0)
        return false;
    for (t_atom_long i = 0; i < list->count; ++i)
        if (!test(list->members[i]))
            return false;
    return true;
}

void* method_getname(t_attreditor* x)
{
    return x->name;
}

void* method_getmsgname(t_attreditor* x)
{
    symbol* msg = object_attr_attr_getsym(attreditor_firstobject(x), x->name, sym("msgattrname"));
    return msg ? msg : x->name;
}

void method_selectdropped(t_attreditor*, t_atom_long* out)
{
    if (out)
        *out = 0;
}

// The attribute is null when the row was made without a first object or that object lacks the
// name; the answer is then null.
void* method_getformat(t_attreditor* x, void* a, void* b)
{
    return x->attr ? object_method(x->attr, sym("getformat"), attreditor_firstobject(x), a, b) : nullptr;
}

void method_getcurrentvalue(t_attreditor* x, t_atom_long* ac, atom** av)
{
    object_attr_getvalueof(attreditor_firstobject(x), x->name, ac, av);
}

// Answers 1 for a "newobj" box when the attribute belongs to the box rather than to the object
// inside it. Other classes answer 0.
void method_sendboxattr(t_attreditor* x, t_atom_long* out)
{
    if (!out)
        return;
    *out = 0;
    object* first = attreditor_firstobject(x);
    if (!first || object_classname(first) != sym("newobj"))
        return;
    if (object_attr_jboxattr(first, x->name))
        *out = 1;
    // Leaving here keeps the result of the test above, so an attribute known as a box attribute
    // still answers 1.
    if (!object_attr_get(first, x->name))
        return;
    object* inner = jbox_getobject(reinterpret_cast<t_jbox*>(first));
    // The box has the attribute but its inner object does not, so it can only be meant for the
    // box.
    if (inner && !object_attr_get(inner, x->name))
        *out = 1;
}

t_atom_long method_candrag(t_attreditor* x)
{
    return object_attr_attr_getlong(attreditor_firstobject(x), x->name, sym("dragdisabled")) ? 0 : 1;
}

void* method_getfirstobject(t_attreditor* x)
{
    return attreditor_firstobject(x);
}

// Hands out the row's own array, not a copy. The caller must not free it, and it ends with the
// row.
void method_getrevertvalues(t_attreditor* x, t_atom_long* ac, atom** av)
{
    if (ac)
        *ac = x->revertcount;
    if (av)
        *av = x->revert;
}

// A patcher target gets an unconnected message box; a box target gets one in its own patcher,
// connected to it. Other roles do nothing.
void method_dropaction(t_attreditor* x, object* target, object* view)
{
    (void)view;
    symbol* role = object_attr_getsym(target, sym("droprole"));
    if (role == sym("patcher"))
        attreditor_makeobject(x, target, nullptr);
    else if (role == sym("box"))
        attreditor_makeobject(x, jbox_get_patcher(target), target);
}

// Rows need an inspector, a list and a name, so creation by message yields nothing; attreditor_new
// allocates them directly.
void* method_new()
{
    return nullptr;
}

}  // namespace

extern "C" {

t_kiv_err attreditor_initclass(void)
{
    using kiv::objects::as_method;
    if (s_attreditor_class)
        return 0;
    kivclass* c = class_new("attreditor", as_method(&method_new), as_method(&attreditor_free), sizeof(t_attreditor),
                            nullptr, atomtype_cant, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&method_dropaction), "dropaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getmsgname), "getmsgname", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_selectdropped), "selectdropped", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getformat), "getformat", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getcurrentvalue), "getcurrentvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_sendboxattr), "sendboxattr", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_candrag), "candrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getfirstobject), "getfirstobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_getrevertvalues), "getrevertvalues", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_attreditor, dragrole))));
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration succeeded, so a failed attempt can be repeated and a second
    // successful call returns at once.
    s_attreditor_class = c;
    return 0;
}

t_attreditor* attreditor_new(t_jinspector_rows* insp, t_objectlist* list, symbol* name, char shown, char objattr)
{
    if (!insp || !name || attreditor_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_attreditor*>(object_alloc(s_attreditor_class));
    if (!x)
        return nullptr;
    x->inspector = insp;
    x->list = list;
    x->name = name;
    x->dragrole = sym("attribute");
    x->shown = shown;
    x->objattr = objattr;
    object* first = attreditor_firstobject(x);
    x->attr = first ? object_attr_get(first, name) : nullptr;
    // Pairs with the detach in attreditor_free.
    if (x->attr)
        object_attach_byptr_register(x, x->attr, sym("nobox"));
    // Several objects may hold different values, so a revert copy and the prototype flag are only
    // worked out for a single object.
    if (list && list->count == 1) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof_ext(first, name, &ac, &av) == 0 && ac > 0) {
            // The row takes over the fetched array and frees it in attreditor_free; an array that
            // is not kept is freed just below.
            x->revert = av;
            x->revertcount = ac;
        } else if (av) {
            sysmem_freeptr(av);
        }
        x->hasprototype = has_prototype_entry(first, name) ? 1 : 0;
    }
    // The flag needs the attribute to be basic on every object of the list, except that "varname"
    // is basic regardless.
    x->basic = all_objects(list, [&](object* o) { return object_attr_attr_getlong(o, name, sym("basic")) != 0; }) ||
               name == sym("varname");
    x->common = all_objects(list, [&](object* o) { return object_attr_jboxattr(o, name) != 0; });
    if (insp->editors)
        hashtab_store(insp->editors, name, x);
    return x;
}

void attreditor_free(t_attreditor* x)
{
    if (!x)
        return;
    if (x->attr)
        object_detach_byptr(x, x->attr);
    sysmem_freeptr(x->revert);
    x->revert = nullptr;
    x->revertcount = 0;
}

object* attreditor_firstobject(t_attreditor* x)
{
    return x ? objectlist_getfirst(x->list) : nullptr;
}

symbol* attreditor_label(t_attreditor* x)
{
    symbol* label = object_attr_attr_getsym(attreditor_firstobject(x), x->name, sym("label"));
    return (label && label != sym("")) ? label : x->name;
}

// Compares the first object's present value with the revert copy, atom by atom. A different length
// counts as changed, so 1 2 against 1 2 3 gives 1. Without a revert copy, or when no present value
// can be read, the answer is 0.
t_atom_long attreditor_changed(t_attreditor* x)
{
    if (!x || x->revertcount <= 0)
        return 0;
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(attreditor_firstobject(x), x->name, &ac, &av);
    t_atom_long changed = 0;
    if (ac > 0 && av) {
        if (ac != x->revertcount) {
            changed = 1;
        } else {
            for (t_atom_long i = 0; i < ac && !changed; ++i)
                changed = same_atom(av[i], x->revert[i]) ? 0 : 1;
        }
    }
    sysmem_freeptr(av);
    return changed;
}

// Null only clears the flag; the old record stays in place but is not consulted while the flag is
// off.
void jinspector_setsortrecord(const t_jinspector_sortrecord* record)
{
    s_has_sort = record != nullptr;
    if (record)
        s_sort = *record;
}

// Nonzero means that a goes before b. The "order" attribute decides first, and names are compared
// only when the orders are equal.
t_atom_long attreditor_sort(t_attreditor* a, t_attreditor* b)
{
    const t_atom_long oa = object_attr_attr_getlong(attreditor_firstobject(a), a->name, sym("order"));
    const t_atom_long ob = object_attr_attr_getlong(attreditor_firstobject(b), b->name, sym("order"));
    int cmp = 0;
    if (oa != ob) {
        // Positive orders ascend first, then 0, then negative orders from -1 down.
        auto rank = [](t_atom_long o) { return o > 0 ? 0 : (o == 0 ? 1 : 2); };
        // Orders 5, -3, 0, 2 and -1 come out as 2, 5, 0, -1, -3. Two zeros never get here, since
        // unequal orders are a condition of this branch.
        if (rank(oa) != rank(ob))
            cmp = rank(oa) < rank(ob) ? -1 : 1;
        else if (oa > 0)
            cmp = oa < ob ? -1 : 1;
        else
            cmp = oa > ob ? -1 : 1;
    } else {
        // Sorting on the "attribute" column compares the raw names; otherwise the labels are
        // compared. The comparison goes by bytes, so capitals precede small letters.
        const bool raw = s_has_sort && s_sort.column == sym("attribute");
        const char* na = raw ? a->name->name : attreditor_label(a)->name;
        const char* nb = raw ? b->name->name : attreditor_label(b)->name;
        cmp = std::strcmp(na, nb);
    }
    // Without a record the sort is ascending. A zero direction reverses the whole result, orders
    // included, and a tie then answers 0 instead of 1.
    if (!s_has_sort || s_sort.direction)
        return cmp <= 0 ? 1 : 0;
    return cmp > 0 ? 1 : 0;
}

// The table is copied, so the caller's may go away afterwards; null empties it, and lookups then
// find no entry.
void attreditor_setreference(const t_attreditor_reference* ref)
{
    s_reference = ref ? *ref : t_attreditor_reference{};
}

// Outputs are optional and get their defaults first, so they are set even when -1 is returned. The
// entry is sought under the class, then under the class within its patcher's namespace, and last
// through the fallback by attribute name.
t_kiv_err attreditor_cluefromobjref(t_attreditor* x, symbol** title, symbol** description, symbol** digest)
{
    if (description)
        *description = sym("No reference description available");
    if (digest)
        *digest = nullptr;
    if (title)
        *title = x ? attreditor_label(x) : nullptr;
    if (!x)
        return -1;
    object* first = attreditor_firstobject(x);
    t_dictionary* info = nullptr;
    if (s_reference.classinfo && first) {
        // Attributes shared by all boxes are looked up under "jbox" instead of the object's own
        // class.
        symbol* cls = object_attr_jboxattr(first, x->name) ? sym("jbox") : object_classname(first);
        info = s_reference.classinfo(cls, nullptr);
        object* patcher = info ? nullptr : jbox_get_patcher(first);
        symbol* ns = patcher ? object_attr_getsym(patcher, sym("classnamespace")) : nullptr;
        if (!info && ns)
            info = s_reference.classinfo(object_classname(first), ns);
    }
    t_dictionary* entry = nullptr;
    t_dictionary* attrs = nullptr;
    if (info && dictionary_getdictionary(info, sym("attributes"), reinterpret_cast<object**>(&attrs)) == 0 && attrs)
        dictionary_getdictionary(attrs, x->name, reinterpret_cast<object**>(&entry));
    if (!entry && s_reference.fallback)
        entry = s_reference.fallback(x->name);
    if (!entry)
        return -1;
    t_kiv_err result = -1;
    symbol* text = nullptr;
    if (dictionary_getsym(entry, sym("description"), &text) == 0 && text) {
        if (description)
            *description = text;
        result = 0;
    }
    // The digest is filled independently of the description: an entry with only a digest sets it
    // and still returns -1.
    if (digest && dictionary_getsym(entry, sym("digest"), &text) == 0)
        *digest = text;
    return result;
}

void attreditor_makeobject(t_attreditor* x, object* patcher, object* box)
{
    if (!x || !patcher)
        return;
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(patcher));
    if (!controller)
        return;
    char text[600];
    // For an attribute named "bgcolor" the text is "bgcolor $1", where $1 stands for the value the
    // message box receives. Text beyond 599 characters is cut off.
    std::snprintf(text, sizeof text, "%s $1", x->name->name);
    t_dictionary* boxd = dictionary_sprintf("@kivclass message @text \"%s\" @fixwidth 1", text);
    if (!boxd)
        return;
    t_dictionary* wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, sym("box"), reinterpret_cast<object*>(boxd));
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    jpatchercontroller_setkeepnewobjects(controller, 1);
    // Logging must start before the box is made, as the log is how the new box is found for the
    // connection below. Both this and the keep setting are undone at the end, so no return may be
    // added in between.
    jpatcher_beginlognewobjects(p);
    atom boxatom;
    atom_setobj(&boxatom, wrapper);
    jpatchercontroller_newobjects(controller, 1, 1, &boxatom);
    if (box) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        // Connects the first outlet of the new message box to the first inlet of the target.
        if (jpatcher_getnewobjects(p, &ac, &av) == 0 && ac > 0)
            jpatchercontroller_connectobjects(controller, static_cast<object*>(atom_getobj(av)), 0, box, 0, nullptr);
        sysmem_freeptr(av);
    }
    jpatchercontroller_setkeepnewobjects(controller, 0);
    jpatcher_endlognewobjects(p);
    // Only the wrapper is freed, because the box dictionary was appended to it and goes with it.
    object_free(wrapper);
}

}  // extern "C"
