// The snapshot list object: made for an owner, which then answers the snapshot messages and
// attributes; saving into and loading from the owner's dictionary; the value interface.
#include <algorithm>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/param_class.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {
namespace {

using kiv::objects::as_method;

// The list owns its containers and the cached value, so both are released before the state that
// holds them. A list without state has nothing to release.
void list_free(t_snapshotlist* x)
{
    if (!x->st)
        return;
    for (t_dictionary* c : x->st->containers)
        object_free(c);
    {
        // The guard sits in a block of its own so that the mutex is unlocked before delete
        // destroys it together with the state.
        std::lock_guard<std::mutex> g(x->st->value_lock);
        if (x->st->cache)
            object_free(x->st->cache);
    }
    delete x->st;
    x->st = nullptr;
}

// Class methods the patcher controller's undoable commands call.
void m_insertcontainer(t_snapshotlist* x, t_dictionary* c, t_atom_long index, t_atom_long ensure)
{
    insert_container(x, c, index, ensure != 0);
}
void m_appendcontainer(t_snapshotlist* x, t_dictionary* c, t_atom_long notify)
{
    append_container(x, c, notify != 0);
}
void m_deletecontainerandfile(t_snapshotlist* x, symbol* id)
{
    delete_container_and_file(x, id);
}
void m_movecontainer(t_snapshotlist* x, symbol* id, t_atom_long index)
{
    move_container(x, id, index);
}
void m_namecontainer(t_snapshotlist* x, symbol* id, symbol* name)
{
    name_container(x, id, name);
}
// The container is named by id and turned into a position at the time of the call, so positions
// that shifted since the command was recorded do no harm.
void m_replacecontainer(t_snapshotlist* x, symbol* id, t_dictionary* c)
{
    replace_container_at(x, position_of(x, id), c);
}
void* m_getcontainerbyid(t_snapshotlist* x, symbol* id)
{
    return container_at(x, position_of(x, id));
}
void* m_getcontainerid(t_snapshotlist*, t_dictionary* c)
{
    return container_id(c);
}
// The position travels as a pointer-sized integer, so the caller has to cast the result back and
// must not follow it as a pointer.
void* m_getcontainerposition(t_snapshotlist* x, symbol* id)
{
    return reinterpret_cast<void*>(position_of(x, id));
}
void m_rewriteorigin(t_snapshotlist* x, symbol* origin)
{
    rewrite_origin(x, origin);
}

kivclass* list_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("snapshotlist", nullptr, as_method(&list_free), sizeof(t_snapshotlist), nullptr, 0);
        const struct {
            method m;
            const char* name;
        } methods[] = {
            {as_method(&m_insertcontainer), "insertcontainer"},
            {as_method(&m_appendcontainer), "appendcontainer"},
            {as_method(&m_deletecontainerandfile), "deletecontainerandfile"},
            {as_method(&m_movecontainer), "movecontainer"},
            {as_method(&m_namecontainer), "namecontainer"},
            {as_method(&m_replacecontainer), "replacecontainer"},
            {as_method(&m_getcontainerbyid), "getcontainerbyid"},
            {as_method(&m_getcontainerid), "getcontainerid"},
            {as_method(&m_getcontainerposition), "getcontainerposition"},
            {as_method(&m_rewriteorigin), "rewriteorigin"},
        };
        for (const auto& m : methods)
            class_addmethod(k, m.m, m.name, atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The handlers below look the list up from its owner on each call and treat null as an owner
// without a list.
t_snapshotlist* owned(object* owner)
{
    return list_of(owner);
}

t_kiv_err answer_long(t_atom_long* ac, atom** av, t_atom_long v)
{
    char allocated = 0;
    // atom_alloc works on a long, so the count goes through a local. *ac becomes 1 after the
    // allocation has succeeded; on failure it keeps its value and -4 is returned.
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0)
        return -4;
    *ac = 1;
    atom_setlong(*av, v);
    return 0;
}

t_kiv_err autosave_get(object* owner, void*, t_atom_long* ac, atom** av)
{
    t_snapshotlist* x = owned(owner);
    return answer_long(ac, av, x ? x->st->autosave : 0);
}

t_kiv_err autosave_set(object* owner, void*, t_atom_long ac, atom* av)
{
    // Exactly one atom is expected; any other count is ignored without an error. The value is
    // reduced to 0 or 1.
    if (t_snapshotlist* x = owned(owner); x && ac == 1 && av)
        x->st->autosave = atom_getlong(av) ? 1 : 0;
    return 0;
}

t_kiv_err valid_get(object* owner, void*, t_atom_long* ac, atom** av)
{
    t_snapshotlist* x = owned(owner);
    // In the plug-in edition the answer is 1 whatever is stored, and valid_set ignores writes
    // there. An owner without a list also reads as valid.
    return answer_long(ac, av, plugin_edition() ? 1 : (x ? x->st->valid : 1));
}

t_kiv_err valid_set(object* owner, void*, t_atom_long ac, atom* av)
{
    if (t_snapshotlist* x = owned(owner); x && ac == 1 && av && !plugin_edition())
        x->st->valid = atom_getlong(av) ? 1 : 0;
    return 0;
}

// ---- message front ends (deferred to the main thread) ----

void take_from_message(t_snapshotlist* x, bool add, t_atom_long argc, atom* argv)
{
    // The arguments are an optional path symbol, an optional number and an optional name symbol,
    // in that order. A lone symbol is therefore taken as the path, while "3 lead" gives index 3
    // and the name "lead".
    symbol* path = nullptr;
    symbol* name = nullptr;
    // Without a number, adding goes to the end and replacing goes to the current snapshot.
    t_atom_long index = add ? count(x) : x->st->current;
    bool has_index = false;
    t_atom_long i = 0;
    if (i < argc && atom_gettype(argv + i) == atomtype_symbol)
        path = atom_getsym(argv + i++);
    if (i < argc && (atom_gettype(argv + i) == atomtype_long || atom_gettype(argv + i) == atomtype_float)) {
        index = atom_getlong(argv + i++);
        has_index = true;
    }
    if (i < argc && atom_gettype(argv + i) == atomtype_symbol)
        name = atom_getsym(argv + i++);
    bool replace = !add;
    // An index past the end is pulled back to the end. With three snapshots, replacing at 7
    // becomes an insertion at 3, because there is nothing at 7 to replace.
    if (add) {
        if (index > count(x))
            index = count(x);
    } else if (has_index && index >= count(x)) {
        index = count(x);
        replace = false;
    }
    take_snapshot(x, index, name, replace, false, path);
    changed(x);
}

void take_replacing(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    take_from_message(x, false, argc, argv);
}

void take_adding(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    take_from_message(x, true, argc, argv);
}

void delete_from_message(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    // The index must be an integer atom; a float is ignored here, unlike in take_from_message.
    if (argc < 1 || atom_gettype(argv) != atomtype_long)
        return;
    const t_atom_long index = atom_getlong(argv);
    const t_atom_long next = argc > 1 && atom_gettype(argv + 1) == atomtype_long ? atom_getlong(argv + 1) : -1;
    if (index < 0 || index >= count(x))
        return;
    // The deletion goes by id; the index is handed to the controller along with it.
    symbol* id = container_id(container_at(x, index));
    if (object* controller = undo_controller(x)) {
        // The payload comes back from the file, so that an undo can write the file again.
        snapshot_setembed(container_snapshot(container_at(x, index)), 2);
        controller_edit(x, controller, "deletesnapshot", "osx", id, index);
    } else {
        delete_container_and_file(x, id);
    }
    // count is read after the deletion. Deleting one of four snapshots directly with a next of 3
    // gives min(3, 2), so the current index becomes 2.
    if (next > 0)
        x->st->current = std::min(next, count(x) - 1);
}

using Work = void (*)(t_snapshotlist*, t_atom_long, atom*);

// The work function is a template argument because defer carries a plain function pointer; each W
// gets an instance with its own address. The list is looked up when the work runs, not when the
// message arrives.
template <Work W>
void deferred_work(object* owner, symbol*, short argc, atom* argv)
{
    if (t_snapshotlist* x = owned(owner))
        W(x, argc, argv);
}

// Queues the matching deferred_work with the same W, so the handler returns before the list has
// changed. The argument count is narrowed to short for defer.
template <Work W>
void deferred_message(object* owner, symbol* s, long argc, atom* argv)
{
    defer(owner, as_method(&deferred_work<W>), s, static_cast<short>(argc), argv);
}

void name_msg(object* owner, t_atom_long index, symbol* name)
{
    t_snapshotlist* x = owned(owner);
    if (!x || index < 0 || index >= count(x))
        return;
    t_dictionary* c = container_at(x, index);
    if (object* controller = undo_controller(x)) {
        // The old name is passed with the new one, so that the command has both states at hand.
        controller_edit(x, controller, "namesnapshot", "osss", container_id(c), snapshot_getname(container_snapshot(c)),
                        name);
    } else {
        name_container(x, container_id(c), name);
    }
}

void move_msg(object* owner, t_atom_long from, t_atom_long to)
{
    t_snapshotlist* x = owned(owner);
    // to may equal count, one past the last position, while from must name an existing snapshot.
    // Moving to the same place is dropped, so it creates no undo step.
    if (!x || from < 0 || from >= count(x) || from == to || to < 0 || to > count(x))
        return;
    symbol* id = container_id(container_at(x, from));
    if (object* controller = undo_controller(x)) {
        controller_edit(x, controller, "movesnapshot", "osx", id, to);
    } else {
        move_container(x, id, to);
    }
}

void embed_msg(object* owner, t_atom_long index, t_atom_long embed)
{
    t_snapshotlist* x = owned(owner);
    if (t_dictionary* s = container_snapshot(container_at(x, index))) {
        snapshot_setembed(s, embed ? 0 : 1);
        changed(x);
    }
}

// ---- private owner methods ----

void* p_setcurrent(object* owner, t_atom_long index)
{
    if (t_snapshotlist* x = owned(owner))
        x->st->current = index;
    return nullptr;
}

void* p_getcurrent(object* owner)
{
    t_snapshotlist* x = owned(owner);
    // Without a list the answer is -1, which also stands for "no current snapshot" elsewhere in
    // this code.
    if (!x)
        return reinterpret_cast<void*>(static_cast<t_atom_long>(-1));
    // The update is requested before current is read, in the same order as in the other queries
    // that call it.
    schedule_update(x);
    return reinterpret_cast<void*>(x->st->current);
}

void* p_getnum(object* owner)
{
    t_snapshotlist* x = owned(owner);
    if (x)
        schedule_update(x);
    return reinterpret_cast<void*>(count(x));
}

void* p_restoreenabled(object* owner)
{
    t_snapshotlist* x = owned(owner);
    if (!x)
        return nullptr;
    schedule_update(x);
    return reinterpret_cast<void*>(static_cast<t_atom_long>(current_restorable(x) ? 1 : 0));
}

void* p_getname(object* owner, t_atom_long index)
{
    t_snapshotlist* x = owned(owner);
    if (x)
        schedule_update(x);
    // A missing list or an unusable index is not checked here; the nested helpers have to cope
    // with it. p_getembed relies on them in the same way.
    return snapshot_getname(container_snapshot(container_at(x, index)));
}

void* p_getembed(object* owner, t_atom_long index)
{
    t_snapshotlist* x = owned(owner);
    return reinterpret_cast<void*>(
        static_cast<t_atom_long>(snapshot_getembed(container_snapshot(container_at(x, index)))));
}

void* p_getfileinfo(object* owner, t_atom_long index, symbol** filename, short* path)
{
    t_dictionary* s = container_snapshot(container_at(owned(owner), index));
    // Without a snapshot at this index the result is -1 and neither filename nor path is written.
    if (!s)
        return reinterpret_cast<void*>(static_cast<t_atom_long>(-1));
    return reinterpret_cast<void*>(static_cast<t_atom_long>(snapshot_getfilenameandvol(s, filename, path)));
}

void* p_applysnapshot(object* owner, t_dictionary* d)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(snapshotlist_applysnapshot(owner, d)));
}

void* p_snapshotlist(object* owner)
{
    return owned(owner);
}

void* p_proposename(object* owner, t_atom_long index)
{
    t_snapshotlist* x = owned(owner);
    // Without a list the caller still gets a symbol, the empty one, and not null.
    return x ? propose_name(x, index) : gensym("");
}

void* p_update(object* owner)
{
    if (t_snapshotlist* x = owned(owner))
        schedule_update(x);
    return nullptr;
}

void* p_devalidate(object* owner)
{
    snapshotlist_devalidate_snapshot(owned(owner));
    return nullptr;
}

void* p_serialize(object* owner, t_dictionary** out)
{
    t_snapshotlist* x = owned(owner);
    if (!x || !out)
        return reinterpret_cast<void*>(static_cast<t_atom_long>(-1));
    return reinterpret_cast<void*>(static_cast<t_atom_long>(serialize(x, out)));
}

// Adds attributes and methods to this one owner object rather than to its class, so other objects
// of the class are unaffected until they get a list of their own.
void add_owner_interface(object* owner)
{
    // The values are kept in the list's state and not in the owner, so the offset is 0 and both
    // accessors are required. Each attribute is also marked with "snapshot".
    const auto attr = [owner](const char* name, method get, method set) {
        object_addattr(owner, attribute_new(name, gensym("char"), 0, get, set));
        object_attr_addattr_parse(owner, name, "snapshot", gensym("long"), 0, "1");
    };
    attr("autosave", as_method(&autosave_get), as_method(&autosave_set));
    object_attr_addattr_parse(owner, "autosave", "category", gensym("symbol"), 0, "Snapshot");
    object_attr_addattr_parse(owner, "autosave", "style", gensym("symbol"), 0, "onoff");
    // The inner quotes keep the two words together as one symbol when the text is parsed.
    object_attr_addattr_parse(owner, "autosave", "label", gensym("symbol"), 0, "\"Autosave snapshot\"");
    object_attr_addattr_parse(owner, "autosave", "save", gensym("long"), 0, "1");
    attr("snapshotvalid", as_method(&valid_get), as_method(&valid_set));
    object_attr_addattr_parse(owner, "snapshotvalid", "invisible", gensym("long"), 0, "1");

    const struct {
        method m;
        const char* name;
    } messages[] = {
        {as_method(&deferred_message<&take_replacing>), "snapshot"},
        {as_method(&deferred_message<&restore>), "restore"},
        {as_method(&deferred_message<&take_adding>), "addsnapshot"},
        {as_method(&deferred_message<&delete_from_message>), "deletesnapshot"},
        {as_method(&deferred_message<&export_snapshot>), "exportsnapshot"},
        {as_method(&deferred_message<&import_snapshot>), "importsnapshot"},
    };
    for (const auto& m : messages)
        object_addmethod(owner, m.m, m.name, atomtype_gimme, 0);
    // The typed messages are not deferred: they act at once, on the thread that sends them.
    object_addmethod(owner, as_method(&name_msg), "setsnapshotname", atomtype_long, atomtype_symbol, 0);
    object_addmethod(owner, as_method(&move_msg), "movesnapshot", atomtype_long, atomtype_long, 0);
    object_addmethod(owner, as_method(&embed_msg), "setembedsnapshot", atomtype_long, atomtype_long, 0);
    const struct {
        method m;
        const char* name;
    } privates[] = {
        {as_method(&p_setcurrent), "setcurrentsnapshot"}, {as_method(&p_getcurrent), "getcurrentsnapshot"},
        {as_method(&p_getnum), "getnumsnapshots"},         {as_method(&p_restoreenabled), "restoreenabled"},
        {as_method(&p_getname), "getsnapshotname"},        {as_method(&p_getembed), "getembedsnapshot"},
        {as_method(&p_getfileinfo), "getfileinfo"},        {as_method(&p_applysnapshot), "applysnapshot"},
        {as_method(&p_snapshotlist), "snapshotlist"},      {as_method(&p_proposename), "proposename"},
        {as_method(&p_update), "updatefilesnapshots"},     {as_method(&p_devalidate), "devalidatesnapshot"},
        {as_method(&p_serialize), "snapshotserialize"},
    };
    for (const auto& m : privates)
        object_addmethod(owner, m.m, m.name, atomtype_cant, 0);
}

bool saving_now()
{
    // Walks outwards through the enclosing contexts, so the answer is also true when the matching
    // one is not the innermost.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == 13)
            return true;
    return false;
}

}  // namespace
}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

t_snapshotlist* snapshotlist_setup(object* owner, symbol*, symbol*, t_atom_long typecount, symbol** types,
                                   t_dictionary* saved, char autosave)
{
    if (!owner)
        return nullptr;
    auto* x = static_cast<t_snapshotlist*>(object_alloc(list_class()));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->name = gensym("snapshotlist");
    x->origin = object_classname(owner);
    x->st = new ListState;
    // The list type is left out because snapshotreader_fitstype judges a list by its entries and
    // not by its own type. Null entries are skipped too.
    for (t_atom_long i = 0; i < typecount; ++i)
        if (types && types[i] && types[i] != keys().list_type)
            x->st->types.push_back(types[i]);
    // Stored by reference, so the owner does not free the list; snapshotlist_free does that. This
    // has to come before the saved values are read below, since the attribute setters look the
    // list up through the owner.
    object_obex_storeflags(owner, gensym("snapshotlist"), x, HASHTAB_FLAG_REFERENCE);
    add_owner_interface(owner);
    if (saved) {
        if (dictionary_getattribute(saved, gensym("embedsnapshot"), gensym("embedsnapshot"), owner) != 0)
            x->st->autosave = autosave;
        // If the saved dictionary yields no autosave value, the one passed to this function
        // applies.
        if (dictionary_getattribute(saved, gensym("autosave"), gensym("autosave"), owner) != 0)
            x->st->autosave = autosave;
        if (t_dictionary* s = subdict(saved, keys().snapshot))
            if (t_snapshotreader* r = snapshotreader_from_dictionary(s)) {
                // Content of a foreign type is ignored and the list starts empty. An empty type
                // list accepts nothing except a list without readable entries.
                if (snapshotreader_fitstype(r, static_cast<t_atom_long>(x->st->types.size()), x->st->types.data(), 1))
                    x->st->current = parse_reader(x, r, -1, nullptr);
                // The reader worked on a clone of the saved snapshot, so freeing it leaves the
                // saved dictionary as it was.
                object_free(r);
            }
    } else {
        x->st->autosave = autosave;
    }
    return x;
}

void snapshotlist_free(t_snapshotlist* x)
{
    if (!x)
        return;
    // The owner's entry is removed first, so that a lookup through the owner cannot return the
    // freed list.
    object_obex_chuck(x->owner, gensym("snapshotlist"));
    object_free(x);
}

// Answers whether a restore is possible without doing it; snapshotlist_initial_restore makes the
// same check and then restores.
t_atom_long snapshotlist_will_restore(t_snapshotlist* x)
{
    if (!x)
        return 0;
    if (x->st->current >= 0)
        schedule_update(x);
    return current_restorable(x) ? 1 : 0;
}

t_atom_long snapshotlist_initial_restore(t_snapshotlist* x)
{
    if (!x)
        return 0;
    if (x->st->current >= 0) {
        schedule_update(x);
        if (current_restorable(x)) {
            restore(x, 0, nullptr);
            // Cleared after the restore here and at the end on the other path, so scan_done is 0
            // whichever way the function is left once x is known.
            x->st->scan_done = 0;
            return 1;
        }
    }
    x->st->scan_done = 0;
    return 0;
}

// Builds a snapshot of the owner's present state without adding it to the list. The owner is first
// asked whether it can do so, then supplies name, types, origin and payload. On success the caller
// owns *out; on failure it is null.
t_kiv_err snapshotlist_momentary_snapshot(t_snapshotlist* x, t_dictionary** out)
{
    if (!x || !out)
        return -1;
    *out = nullptr;
    if (!object_method(x->owner, gensym("cansnapshot")))
        return -1;
    auto* name = static_cast<symbol*>(object_method(x->owner, gensym("snapshotname")));
    symbol* type = nullptr;
    symbol* subtype = nullptr;
    symbol* origin = nullptr;
    t_dictionary* payload = nullptr;
    object_method(x->owner, gensym("createsnapshotpayload"), &type, &subtype, &origin, &payload);
    t_snapshotwriter* w =
        snapshotwriter_new(name, origin, type ? type->name : nullptr, subtype ? subtype->name : nullptr, 1, 1);
    if (!w) {
        if (payload)
            object_free(payload);
        return -1;
    }
    // The writer was made with take-over, so the payload moves into it and on into the result
    // without being cloned. Freeing the writer afterwards does not touch it.
    snapshotwriter_addpayload(w, payload);
    *out = snapshotwriter_extractdictionary(w);
    object_free(w);
    return 0;
}

void snapshotlist_devalidate_snapshot(t_snapshotlist* x)
{
    if (!x)
        return;
    // In the plug-in edition the work goes on just for owners whose class reports a nonzero value
    // for this item; the others return here with their cache still marked valid.
    if (plugin_edition()) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        const bool noblob = class_parameter_getinfo(object_class(x->owner), 39, &ac, &av) == 0 && ac > 0 &&
                            atom_getlong(av) != 0;
        sysmem_freeptr(av);
        if (!noblob)
            return;
    }
    // If the list is already marked invalid, this step is skipped, but the parent is still told
    // and the cache still dropped below.
    if (x->st->valid) {
        schedule_update(x);
        if (current_restorable(x))
            set_valid(x, 0);
        else
            x->st->valid = 0;
    }
    parent_devalidate(x);
    // Makes the next snapshotlist_getvalueof build a fresh value instead of cloning the cached
    // one.
    x->st->cache_valid = 0;
}

void snapshotlist_appendtodictionary(t_snapshotlist* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    const Keys& k = keys();
    dictionary_appendlong(d, gensym("autosave"), x->st->autosave);
    // The refresh is limited to real saves; in other cases the dictionary gets the snapshots as
    // they are.
    if (x->st->autosave && saving_now()) {
        schedule_update(x);
        t_atom_long index = x->st->current;
        // With three snapshots and no current one, the first is refreshed. With none at all the
        // index stays -1.
        if (index < 0 && count(x) > 0)
            index = 0;
        take_snapshot(x, index, nullptr, true, !current_restorable(x), nullptr);
    }
    if (x->st->containers.empty())
        return;
    t_snapshotwriter* w = snapshotwriter_new(gensym("snapshotlist"), x->origin, "list", "Undefined", 1, 1);
    if (!w)
        return;
    t_dictionary* payload = nullptr;
    // The writer takes over what payload_at delivers, so that must be a dictionary this function
    // may give away. If there is none, the list is saved without a top-level payload.
    if (payload_at(x, x->st->current, &payload) == 0 && payload)
        snapshotwriter_addpayload(w, payload);
    t_dictionary* list = dictionary_new();
    dictionary_appendlong(list, k.current, x->st->current);
    std::vector<atom> entries(x->st->containers.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        t_dictionary* s = container_snapshot(x->st->containers[i]);
        // A container without a snapshot is saved as an empty dictionary, so that the entries keep
        // their positions and the stored current index still points at the right one.
        atom_setobj(&entries[i], s ? dictionary_clone(s) : dictionary_new());
    }
    dictionary_appendatoms(list, k.entries, static_cast<long>(entries.size()), entries.data());
    snapshotwriter_addlist(w, list);
    // Stored under the same key that snapshotlist_setup reads back. Ownership passes from the
    // writer to d, so the writer can be freed right after.
    dictionary_appenddictionary(d, k.snapshot, reinterpret_cast<object*>(snapshotwriter_extractdictionary(w)));
    object_free(w);
}

t_kiv_err snapshotlist_getvalueof(t_snapshotlist* x, t_atom_long* ac, atom** av)
{
    if (!x || !ac || !av)
        return -1;
    t_dictionary* result = nullptr;
    {
        // The lock is held while snapshotlist_momentary_snapshot calls into the owner. std::mutex
        // is not recursive, so those owner methods must not ask this list for its value or set it.
        std::lock_guard<std::mutex> g(x->st->value_lock);
        if (x->st->cache && x->st->cache_valid) {
            result = dictionary_clone(x->st->cache);
        } else {
            t_dictionary* now = nullptr;
            snapshotlist_momentary_snapshot(x, &now);
            if (x->st->cache)
                object_free(x->st->cache);
            // The cache keeps a clone and the caller gets the original, so neither can change or
            // free the other's dictionary.
            x->st->cache = now ? dictionary_clone(now) : nullptr;
            // If no snapshot could be built, cache is null, and the test above then fails despite
            // this flag, so the next call tries again.
            x->st->cache_valid = 1;
            result = now;
        }
    }
    // Having no value is not an error: the caller gets a count of 0 and the result 0.
    if (!result) {
        *ac = 0;
        return 0;
    }
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0) {
        // The atom has not been set yet, so nobody else knows of the dictionary and it must be
        // freed here.
        object_free(result);
        return -4;
    }
    *ac = 1;
    atom_setobj(*av, result);
    return 0;
}

t_kiv_err snapshotlist_setvalueof(t_snapshotlist* x, t_atom_long ac, atom* av)
{
    // Anything but a dictionary is ignored and still answered with 0.
    if (!x || ac < 1 || !av || atom_gettype(av) != atomtype_object)
        return 0;
    auto* d = reinterpret_cast<t_dictionary*>(atom_getobj(av));
    if (!d || !object_classname_compare(d, gensym("dictionary")))
        return 0;
    // Applied before the lock is taken, so an owner that asks for its value meanwhile does not
    // block. Filling the cache afterwards also overrides any devalidation that applying has
    // caused.
    snapshotlist_applysnapshot(x->owner, d);
    std::lock_guard<std::mutex> g(x->st->value_lock);
    if (x->st->cache)
        object_free(x->st->cache);
    // Clones d, since the atom's dictionary still belongs to the caller. The next
    // snapshotlist_getvalueof then returns exactly what was set.
    x->st->cache = dictionary_clone(d);
    x->st->cache_valid = 1;
    return 0;
}

void snapshotlist_deleteallsnapshots(t_snapshotlist* x)
{
    // Takes the first container again and again until none is left, so each deletion has to lower
    // the count for the loop to end. It bypasses the undo controller, unlike delete_from_message.
    while (x && count(x) > 0)
        delete_container_and_file(x, container_id(container_at(x, 0)));
}

}  // extern "C"
