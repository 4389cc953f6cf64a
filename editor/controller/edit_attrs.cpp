// Attribute edits of boxes and cords ("setattr" with its merge rule), of the patcher, of
// global objects and parameters, and returning boxes to their style and defaults.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jattrtools.h"
#include "kiv/jbox.h"
#include "kiv/jnames.h"
#include "kiv/jparamedits.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jstyle.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// The atoms with every object replaced by its clone (owned by whoever takes the atoms).
std::vector<atom> deep_copy(t_atom_long ac, const atom* av)
{
    // An empty result stands for no atoms as well as for a failed clone, so callers cannot tell
    // the two apart.
    if (ac <= 0 || !av)
        return {};
    long n = 0;
    atom* copy = nullptr;
    if (cloneatoms(static_cast<long>(ac), av, &n, &copy) != 0 || !copy)
        return {};
    std::vector<atom> out(copy, copy + n);
    // Only the array is freed. The vector holds the same atoms, so the cloned objects they point
    // to live on.
    sysmem_freeptr(copy);
    return out;
}

}  // namespace

// Turns an atom into the box or cord it means. Anything but an object atom is looked up as a box,
// a dictionary is taken as a moniker and resolved in the patcher, and an object that is neither
// box nor cord gives way to the box it is attached to. The result is null when nothing is found,
// and callers have to check for that.
object* target_of(t_jpatcher* p, const atom* a)
{
    if (atom_gettype(a) != atomtype_object)
        return reinterpret_cast<object*>(jpatcher_boxfromatom(p, a));
    void* o = atom_getobj(a);
    if (o && object_classname(o) == gensym("dictionary"))
        o = jpatcher_objectformoniker(p, o);
    if (!o)
        return nullptr;
    if (object_classname(o) == gensym("jpatchline") || jbox_isbox(o))
        return static_cast<object*>(o);
    void* box = nullptr;
    object_obex_lookup(o, gensym("#B"), &box);
    return static_cast<object*>(box);
}

namespace {

// The answer fits the mode slot of "setattr": 1 or 0 puts the flag back on replay, and -1 leaves
// it alone for attributes that no style governs.
t_atom_long inherited_flag(object* o, symbol* attr)
{
    return object_attr_isstyleattr(o, attr) ? object_attr_getinherited(o, attr) : -1;
}

// A key that stays the same for a box or cord while it keeps its ids, so that a box recreated
// inside the transaction still merges with its earlier entry.
t_atom_ulong target_key(t_jpatcher* p, const atom* a)
{
    void* m = atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    if (!m || object_classname(m) != gensym("dictionary"))
        return reinterpret_cast<t_atom_ulong>(jpatcher_objectformoniker(p, m));
    auto* d = static_cast<t_dictionary*>(m);
    symbol* id = nullptr;
    // Symbols are unique per name, so the pointer of the id can stand for the id itself.
    if (dictionary_getsym(d, gensym("id"), &id) == 0)
        return reinterpret_cast<t_atom_ulong>(id);
    symbol *from = nullptr, *to = nullptr;
    t_atom_long outlet = 0, inlet = 0;
    if (dictionary_getsym(d, gensym("box1"), &from) == 0 && dictionary_getsym(d, gensym("box2"), &to) == 0) {
        dictionary_getlong(d, gensym("outletnum"), &outlet);
        dictionary_getlong(d, gensym("inletnum"), &inlet);
        // The two ends carry different factors, so that swapping them changes the key. Outlet 2
        // and inlet 1 add 263, and a number missing from the dictionary counts as 0. Different
        // cords may still share a key, so it narrows a search but does not prove identity.
        return reinterpret_cast<t_atom_ulong>(from) * 31 + reinterpret_cast<t_atom_ulong>(to) * 7 +
               static_cast<t_atom_ulong>(outlet * 131 + inlet);
    }
    return reinterpret_cast<t_atom_ulong>(jpatcher_objectformoniker(p, m));
}

t_jpatcher* patcher_of(t_invocation* inv)
{
    auto* x = reinterpret_cast<t_jpatchercontroller*>(inv->target);
    return x ? x->patcher : nullptr;
}

// Checks the layout shared by all "setattr" lists: attribute, mode, number of values, the values,
// then the targets. At least one target has to remain, so 8 atoms allow at most 4 values. The
// count is written only on success.
bool setattr_list(t_atom_long argc, const atom* argv, t_atom_long* valuecount)
{
    if (argc <= 3 || !argv || atom_gettype(argv) != atomtype_symbol || !atom_getsym(argv))
        return false;
    const t_atom_long v = atom_getlong(argv + 2);
    if (v < 0 || v > argc - 4)
        return false;
    *valuecount = v;
    return true;
}

void add_to_view_selection(object* view, object* o)
{
    atom a;
    atom_setobj(&a, o);
    add_to_selection(view, object_classname(o) == gensym("jpatchline") ? "selectedlines" : "selectedboxes", {a});
}

t_kiv_err send_setattr(t_jpatchercontroller* x, std::vector<atom>& args)
{
    return jpatchercontroller_setattr_imp(x, gensym("setattr"), static_cast<t_atom_long>(args.size()), args.data());
}

// Builds the list that setattr_list checks, so a change to the order has to be made in both, and
// also where jpatchercontroller_saveattr writes its entries.
std::vector<atom> setattr_args(symbol* attr, t_atom_long mode, t_atom_long ac, const atom* av, t_atom_long count,
                               const atom* targets)
{
    std::vector<atom> args(3);
    atom_setsym(&args[0], attr);
    atom_setlong(&args[1], mode);
    atom_setlong(&args[2], ac);
    if (ac > 0 && av)
        args.insert(args.end(), av, av + ac);
    if (count > 0 && targets)
        args.insert(args.end(), targets, targets + count);
    return args;
}

// Stands in for all four dependency messages: they are accepted by the class but answer -1 and
// change nothing.
t_kiv_err dependency_method(t_jpatchercontroller*, symbol*, t_atom_long, atom*)
{
    return -1;
}

t_kiv_err setdefaults_method(t_jpatchercontroller* x, t_atom_long count, atom* boxes, t_atom_long keepstyle)
{
    return jpatchercontroller_setdefaults_imp(x, nullptr, count, boxes, keepstyle);
}

// Sets defaults on one box through "setattr", so that every change is recorded.
void box_setdefaults(t_jpatchercontroller* x, object* box, t_atom_long keepstyle)
{
    atom target;
    atom_setobj(&target, box);
    static symbol* const s_style = gensym("style");
    static symbol* const s_parentstyle = gensym("parentstyle");
    // The style names are set before the loop reads any attribute, so the values sent there are
    // the ones in force after this change.
    if (!keepstyle && object_attr_get(box, s_style)) {
        atom empty;
        atom_setsym(&empty, gensym(""));
        for (symbol* name : {s_style, s_parentstyle}) {
            std::vector<atom> args = setattr_args(name, 0, 1, &empty, 1, &target);
            send_setattr(x, args);
        }
    }
    t_atom_long n = 0;
    symbol** names = nullptr;
    if (object_attr_getnames(box, &n, &names) != 0)
        return;
    // Copied so that the list can be freed before the loop, whose edits run a good deal of other
    // code.
    const std::vector<symbol*> all(names, names + n);
    if (names)
        sysmem_freeptr(names);
    for (symbol* name : all) {
        if (keepstyle && (name == s_style || name == s_parentstyle))
            continue;
        // A style attribute is sent its own present value with mode 1. The value stays the same,
        // and the point of the edit is the flag that makes the attribute follow the style again.
        if (object_attr_isstyleattr(box, name)) {
            AtomBlock v;
            if (object_attr_getvalueof_ext(box, name, &v.count, &v.atoms) == 0 && v.count > 0) {
                std::vector<atom> args = setattr_args(name, 1, v.count, v.atoms, 1, &target);
                send_setattr(x, args);
            }
        } else if (!object_attr_jboxattr(box, name) && object_attr_hasdefault(box, name) &&
                   object_attr_getdirty(box, name)) {
            long dc = 0;
            atom* dv = nullptr;
            object_attr_attr_getvalueof(box, name, gensym("default"), &dc, &dv);
            if (dc > 0) {
                std::vector<atom> args = setattr_args(name, -1, dc, dv, 1, &target);
                send_setattr(x, args);
            } else {
                object_bug(reinterpret_cast<object*>(x), "%s: %s attr uses defaultname, no longer supported",
                           object_classname(box)->name, name->name);
            }
            if (dv)
                sysmem_freeptr(dv);
        }
    }
}

}  // namespace

void add_attr_edit_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    const Entry gimme[] = {
        {as_method(&jpatchercontroller_setattr_imp), "setattr"},
        {as_method(&jpatchercontroller_setpatcherattr_imp), "setpatcherattr"},
        {as_method(&jpatchercontroller_setglobalattr_imp), "setglobalattr"},
        {as_method(&jpatchercontroller_setparameterattr_imp), "setparameterattr"},
        {as_method(&dependency_method), "adddependency"},
        {as_method(&dependency_method), "setdependency"},
        {as_method(&dependency_method), "removedependency"},
        {as_method(&dependency_method), "restoredependencies"},
    };
    for (const Entry& e : gimme)
        class_addmethod(c, e.fn, e.name, atomtype_gimme, 0);
    // This one takes plain C arguments rather than a list of atoms, so it is registered apart from
    // the table, as a method that cannot be called by message.
    class_addmethod(c, as_method(&setdefaults_method), "setdefaults", atomtype_cant, 0);
    add_data_edit_methods(c);
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Records the present value of one attribute for each target, in the do list if "which" is set and
// in the undo list otherwise. It therefore has to run once before the change and once after it,
// inside an open transaction. Each target gets its own entry, so each can merge separately.
// Targets that cannot be found or read are passed over, and the result is still 0.
t_kiv_err jpatchercontroller_saveattr(t_jpatchercontroller* x, t_atom_long which, t_atom_long count, atom* boxes,
                                      symbol* name)
{
    if (!x || !x->current || !boxes || !name || count <= 0)
        return -1;
    t_undoable_command* c = x->current;
    for (t_atom_long i = 0; i < count; ++i) {
        object* o = target_of(x->patcher, boxes + i);
        AtomBlock v;
        if (!o || object_attr_getvalueof_ext(o, name, &v.count, &v.atoms) != 0)
            continue;
        std::vector<atom> args(3);
        atom_setsym(&args[0], name);
        // The flag takes the place of the mode, so replaying the entry restores both the value and
        // whether it followed the style.
        atom_setlong(&args[1], inherited_flag(o, name));
        atom_setlong(&args[2], v.count);
        const std::vector<atom> copy = deep_copy(v.count, v.atoms);
        args.insert(args.end(), copy.begin(), copy.end());
        atom target;
        atom_setobj(&target, o);
        // The entry names its target by moniker and not by pointer, since the object may have been
        // deleted and recreated by the time it is replayed.
        const std::vector<atom> moniker = monikers(x->patcher, {target});
        args.insert(args.end(), moniker.begin(), moniker.end());
        // A command reopened by a merge has lost its key tables: the lists are searched instead.
        undoable_command_add_invocation(c, which ? c->dolist : c->undolist, UNDO_MERGE_NEWEST_IN_DOLIST,
                                        make_invocation(x, "setattr", args),
                                        &jpatchercontroller_match_setattr_invocation,
                                        x->merged ? nullptr : &jpatchercontroller_hash_setattr_invocation);
    }
    return 0;
}

// Decides whether two entries concern the same attribute of the same target, so that a series of
// edits can merge into one. Mode and values are left out of the comparison, because they are what
// differs between such edits.
t_atom_long jpatchercontroller_match_setattr_invocation(t_invocation* entry, t_invocation* added)
{
    static symbol* const s_setattr = gensym("setattr");
    if (!entry || !added || entry->selector != s_setattr || added->selector != s_setattr || entry->count <= 3 ||
        added->count <= 3)
        return 0;
    if (atom_getsym(entry->arguments) != atom_getsym(added->arguments))
        return 0;
    // What is left after the three leading atoms and the values are targets: 8 atoms with 4 values
    // leave 1.
    const t_atom_long ta = entry->count - atom_getlong(entry->arguments + 2) - 3;
    const t_atom_long tb = added->count - atom_getlong(added->arguments + 2) - 3;
    if (ta != tb || ta <= 0)
        return 0;
    const atom* a = entry->arguments + (entry->count - ta);
    const atom* b = added->arguments + (added->count - tb);
    // Cord monikers carry no id: they compare by their ends.
    if (atom_gettype(a) == atomtype_object && atom_gettype(b) == atomtype_object)
        return jpatcher_comparemonikers(patcher_of(entry), atom_getobj(a), atom_getobj(b)) ? 1 : 0;
    return jpatcher_compareboxatoms(patcher_of(entry), a, b) ? 1 : 0;
}

// Gives entries a lookup key built from attribute and target. Whatever the match function treats
// as equal has to give an equal key here, or a merge would be missed; the mode and the values must
// stay out for that reason. The result is a number in the shape of a symbol pointer and must not
// be dereferenced.
symbol* jpatchercontroller_hash_setattr_invocation(t_invocation* inv)
{
    if (!inv || inv->count < 3)
        return nullptr;
    const t_atom_long targets = inv->count - atom_getlong(inv->arguments + 2) - 3;
    if (targets <= 0)
        return nullptr;
    t_atom_ulong key = reinterpret_cast<t_atom_ulong>(atom_getsym(inv->arguments));
    const atom* first = inv->arguments + (inv->count - targets);
    for (t_atom_long i = 0; i < targets; ++i)
        key += target_key(patcher_of(inv), first);
    // Null is the answer for an entry without a key, so a sum that happens to be zero becomes 1.
    return reinterpret_cast<symbol*>(key ? key : 1);
}

// Sets one attribute on all targets. A fresh edit saves the old values, applies the new ones and
// saves the result, all in one transaction; a replay only applies, since recording again would add
// to the history it is running from.
t_kiv_err jpatchercontroller_setattr_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_atom_long v = 0;
    if (!x || !setattr_list(argc, argv, &v))
        return -1;
    symbol* attr = atom_getsym(argv);
    const t_atom_long mode = atom_getlong(argv + 1);
    atom* values = argv + 3;
    atom* targets = argv + 3 + v;
    const t_atom_long count = argc - 3 - v;
    const bool R = replaying(x);
    if (!R) {
        jpatchercontroller_begintransaction(x, "setattr");
        jpatchercontroller_saveattr(x, 0, count, targets, attr);
    }
    for (t_atom_long i = 0; i < count; ++i) {
        object* o = target_of(x->patcher, targets + i);
        if (!o)
            continue;
        // Undo and redo select what they change, so the user can see it. This is left out during
        // recovery or when there is no view.
        if (R && !recovering(x) && x->view)
            add_to_view_selection(x->view, o);
        object_attr_setvalueof_ext(o, attr, v, values);
        // The flag is written after the value so that it has the last word. Mode -1 leaves it
        // alone, 1 makes the attribute follow the style, and any other mode stops it from doing
        // so.
        if (mode != -1)
            object_attr_setinherited(o, attr, mode == 1, 1);
    }
    if (!R) {
        jpatchercontroller_saveattr(x, 1, count, targets, attr);
        jpatchercontroller_endtransaction(x);
    }
    return 0;
}

// The attribute name alone decides, as a controller has just one patcher and the entry needs no
// target.
t_atom_long jpatchercontroller_match_setpatcherattr_invocation(t_invocation* a, t_invocation* b)
{
    return a && b && a->selector == b->selector && a->count >= 1 && b->count >= 1 &&
                   atom_gettype(a->arguments) == atomtype_symbol &&
                   atom_getsym(a->arguments) == atom_getsym(b->arguments)
               ? 1
               : 0;
}

// Writes an entry of attribute, number of values, values and style flag. As with saveattr, the
// undo side has to be taken before the change and the do side after it, with a transaction open.
t_kiv_err jpatchercontroller_savepatcherattr(t_jpatchercontroller* x, t_atom_long isdo, symbol* attr)
{
    if (!x || !x->current || !attr)
        return -1;
    AtomBlock v;
    object_attr_getvalueof_ext(x->patcher, attr, &v.count, &v.atoms);
    std::vector<atom> args(2);
    atom_setsym(&args[0], attr);
    atom_setlong(&args[1], v.count);
    const std::vector<atom> copy = deep_copy(v.count, v.atoms);
    args.insert(args.end(), copy.begin(), copy.end());
    // After the values: whether a style attribute follows the style (-1 for other attributes).
    args.emplace_back();
    atom_setlong(&args.back(), inherited_flag(reinterpret_cast<object*>(x->patcher), attr));
    t_undoable_command* c = x->current;
    return undoable_command_add_invocation(c, isdo ? c->dolist : c->undolist, UNDO_MERGE_NEWEST_IN_DOLIST,
                                           make_invocation(x, "setpatcherattr", args),
                                           &jpatchercontroller_match_setpatcherattr_invocation, nullptr);
}

t_kiv_err jpatchercontroller_setpatcherattr_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 2 || !argv || atom_gettype(argv) != atomtype_symbol)
        return -1;
    symbol* attr = atom_getsym(argv);
    // The count is held to the atoms really present: a claim of 9 in a list of 5 is cut to 3.
    const t_atom_long n = std::min<t_atom_long>(std::max<t_atom_long>(atom_getlong(argv + 1), 0), argc - 2);
    // A recorded change may give, after the values, whether the attribute follows the style.
    const t_atom_long follows =
        argc > n + 2 && atom_gettype(argv + 2 + n) == atomtype_long ? atom_getlong(argv + 2 + n) : -1;
    // Shared by replay and fresh edits, so both notify the patcher in the same way, and only once
    // value and flag are in place.
    auto set = [&] {
        object_attr_setvalueof_ext(x->patcher, attr, n, argv + 2);
        if (follows >= 0 && object_attr_isstyleattr(x->patcher, attr))
            object_attr_setinherited(x->patcher, attr, follows ? 1 : 0, 1);
        object_notify(x->patcher, gensym("patcherattrchange"), attr);
    };
    if (replaying(x)) {
        set();
        return 0;
    }
    begin_localized(x, "patcherattrchange");
    jpatchercontroller_savepatcherattr(x, 0, attr);
    set();
    jpatchercontroller_savepatcherattr(x, 1, attr);
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Takes the name an object is bound to, the attribute, the number of values and the values. A
// count that does not fit is refused here, not cut down, so 6 atoms allow at most 3 values.
t_kiv_err jpatchercontroller_setglobalattr_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc <= 2 || !argv || atom_gettype(argv) != atomtype_symbol || atom_gettype(argv + 1) != atomtype_symbol)
        return -1;
    symbol* name = atom_getsym(argv);
    symbol* attr = atom_getsym(argv + 1);
    const t_atom_long v = atom_getlong(argv + 2);
    if (!name || !name->name[0] || !attr || v < 0 || v > argc - 3 || !name->binding)
        return -1;
    jpatchercontroller_begintransaction(x, "setglobalattr");
    object_attr_setvalueof(name->binding, attr, v, argv + 3);
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Looks the parameter up by name through the services that the parameter code installs, and fails
// if that lookup has not been provided. A replay sets the value and records nothing.
t_kiv_err jpatchercontroller_setparameterattr_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 3 || !argv || atom_gettype(argv) != atomtype_symbol || atom_gettype(argv + 1) != atomtype_symbol)
        return -1;
    const t_param_edit_services* s = param_edit_services();
    object* param = s->get_param_object ? s->get_param_object(x->patcher, atom_getsym(argv)) : nullptr;
    if (!param)
        return -1;
    symbol* attr = atom_getsym(argv + 1);
    const t_atom_long n = std::min<t_atom_long>(std::max<t_atom_long>(atom_getlong(argv + 2), 0), argc - 3);
    atom* values = n > 0 ? argv + 3 : nullptr;
    if (replaying(x)) {
        object_attr_setvalueof(param, attr, n, values);
        return 0;
    }
    begin_localized(x, "parameterattrchange");
    AtomBlock old;
    // The old value has to be read and cloned before the next call overwrites it.
    object_attr_getvalueof(param, attr, &old.count, &old.atoms);
    std::vector<atom> undo = deep_copy(old.count, old.atoms);
    object_attr_setvalueof(param, attr, n, values);
    std::vector<atom> head(3);
    // Read after the change on purpose: if the edit renamed the parameter, undo will meet it under
    // its new name. The redo below keeps the name from the call, which is the one it has before
    // the edit.
    atom_setsym(&head[0], object_attr_getsym(param, gensym("parameter_longname")));
    atom_setsym(&head[1], attr);
    // Taken before the heading is inserted, while the size still counts values only.
    atom_setlong(&head[2], static_cast<t_atom_long>(undo.size()));
    undo.insert(undo.begin(), head.begin(), head.end());
    record_undo(x->current, make_invocation(x, "setparameterattr", undo));
    std::vector<atom> redo(argv, argv + 3);
    // The checked count replaces the one from the call, so that it agrees with the values that
    // follow.
    atom_setlong(&redo[2], n);
    const std::vector<atom> copy = deep_copy(n, values);
    redo.insert(redo.end(), copy.begin(), copy.end());
    record_do(x->current, make_invocation(x, "setparameterattr", redo));
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Puts all boxes under one "setdefaults" command. Each attribute change opens and closes its own
// transaction inside it, so this one has to stay open until the loop is done.
t_kiv_err jpatchercontroller_setdefaults_imp(t_jpatchercontroller* x, void*, t_atom_long count, atom* boxes,
                                             t_atom_long keepstyle)
{
    if (!x)
        return 0;
    begin_command(x, "setdefaults");
    for (t_atom_long i = 0; boxes && i < count; ++i) {
        if (object* box = target_of(x->patcher, boxes + i))
            box_setdefaults(x, box, keepstyle);
    }
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Packs plain arguments into a "setattr" list and calls the method directly. Apart from the null
// controller, bad arguments are turned away there.
t_kiv_err jpatchercontroller_setattr(t_jpatchercontroller* x, t_atom_long count, atom* targets, symbol* attr,
                                     t_atom_long mode, t_atom_long ac, atom* av)
{
    if (!x)
        return -1;
    std::vector<atom> args = setattr_args(attr, mode, ac, av, count, targets);
    return send_setattr(x, args);
}

t_kiv_err jpatchercontroller_setcolorattr(t_jpatchercontroller* x, t_atom_long count, atom* targets, symbol* attr,
                                          t_atom_long mode, const double rgba[4])
{
    atom values[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(values + i, rgba[i]);
    return jpatchercontroller_setattr(x, count, targets, attr, mode, 4, values);
}

// Applies each dictionary entry as an attribute named prefix, underscore, key: prefix "text" and
// key "color" set "text_color". Every entry is a "setattr" of its own, in dictionary order, and an
// entry whose atoms cannot be read is skipped.
t_kiv_err jpatchercontroller_dictionary_setattr(t_jpatchercontroller* x, symbol* prefix, t_dictionary* d,
                                                t_atom_long mode, t_atom_long count, atom* targets)
{
    if (!x || !prefix || !d)
        return 0;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0)
            continue;
        char name[512];
        // Names longer than 511 characters are cut off to fit the buffer.
        std::snprintf(name, sizeof name, "%s_%s", prefix->name, keys[i]->name);
        jpatchercontroller_setattr(x, count, targets, gensym(name), mode, ac, av);
    }
    if (keys)
        dictionary_freekeys(d, n, keys);
    return 0;
}

t_kiv_err jpatchercontroller_setparameterattr(t_jpatchercontroller* x, symbol* name, symbol* attr, t_atom_long ac,
                                              atom* av)
{
    if (!x || !name || !attr)
        return -1;
    std::vector<atom> args(3);
    atom_setsym(&args[0], name);
    atom_setsym(&args[1], attr);
    atom_setlong(&args[2], ac);
    if (ac > 0 && av)
        args.insert(args.end(), av, av + ac);
    return jpatchercontroller_setparameterattr_imp(x, gensym("setparameterattr"), static_cast<t_atom_long>(args.size()),
                                                   args.data());
}

}  // extern "C"
