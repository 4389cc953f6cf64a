// Edits of data held by boxes and patchers: a box's snapshot list, the parameter hub's banks,
// box groups and parameter mappings; and the wrapper transaction of parameter edits.
#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jnames.h"
#include "kiv/jparamedits.h"
#include "kiv/jtree.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

t_param_edit_services s_services{};

constexpr t_atom_long kNewBankMax = PARAM_BANK_SLOTS;
constexpr t_atom_long kEditBankMax = 16;

atom obj_atom(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

atom long_atom(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom sym_atom(symbol* s)
{
    atom a;
    atom_setsym(&a, s ? s : gensym(""));
    return a;
}

// A clone for an invocation to own.
atom dict_atom(void* d)
{
    return obj_atom(d ? dictionary_clone(static_cast<t_dictionary*>(d)) : nullptr);
}

t_dictionary* dict_of(const atom* a)
{
    void* o = atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    return o && object_classname(o) == gensym("dictionary") ? static_cast<t_dictionary*>(o) : nullptr;
}

// The box's moniker, the form in which boxes travel in invocations.
atom moniker_atom(t_jpatchercontroller* x, object* box)
{
    return obj_atom(box ? jpatcher_monikerforobject(x->patcher, box) : nullptr);
}

void set_category(t_jpatchercontroller* x, const char* category)
{
    if (x->current)
        x->current->category = gensym(category);
}

void record(t_jpatchercontroller* x, bool isdo, const char* selector, const std::vector<atom>& args)
{
    t_invocation* inv = make_invocation(x, selector, args);
    isdo ? record_do(x->current, inv) : record_undo(x->current, inv);
}

// Snapshots

object* snapshot_list(object* box)
{
    static symbol* const s_snapshotlist = gensym("snapshotlist");
    for (object* o : {box, box ? jbox_get_object(box) : nullptr}) {
        if (o && object_getmethod(o, s_snapshotlist))
            return static_cast<object*>(object_method(o, s_snapshotlist));
    }
    return nullptr;
}

void* ask(object* list, const char* message, void* a = nullptr)
{
    return object_method(list, gensym(message), a);
}

// Finds the box and its list, records in a transaction of that key (unless replaying), then
// lets the list make the change. The steps get the box, the list, the replay state.
template <typename Record, typename Change>
t_kiv_err snapshot_edit(t_jpatchercontroller* x, t_atom_long argc, atom* argv, t_atom_long needed, const char* key,
                        Record rec, Change change)
{
    if (!x || argc < needed || !argv)
        return 0;
    object* box = target_of(x->patcher, argv);
    object* list = box ? snapshot_list(box) : nullptr;
    if (!list)
        return 0;
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, key);
        set_category(x, "snapshotlist");
        rec(moniker_atom(x, box), moniker_atom(x, box), list);
        jpatchercontroller_endtransaction(x);
    }
    change(list, R);
    return 0;
}

t_kiv_err addsnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = argc >= 3 ? dict_of(argv + 1) : nullptr;
    if (!d)
        return 0;
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "snapshot",
        [&](atom m1, atom m2, object* list) {
            auto* id = static_cast<symbol*>(ask(list, "getcontainerid", d));
            record(x, true, "addsnapshot", {m1, dict_atom(d), long_atom(pos)});
            record(x, false, "deletesnapshot", {m2, sym_atom(id), long_atom(pos)});
        },
        [&](object* list, bool R) {
            object_method(list, gensym("insertcontainer"), d, reinterpret_cast<void*>(pos),
                          reinterpret_cast<void*>(static_cast<t_atom_long>(R ? 1 : 0)));
        });
}

t_kiv_err replacesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = argc >= 3 ? dict_of(argv + 2) : nullptr;
    if (!d)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    return snapshot_edit(
        x, argc, argv, 3, "snapshot",
        [&](atom m1, atom m2, object* list) {
            auto* newid = static_cast<symbol*>(ask(list, "getcontainerid", d));
            auto* old = static_cast<t_dictionary*>(ask(list, "getcontainerbyid", id));
            record(x, true, "replacesnapshot", {m1, sym_atom(id), dict_atom(d)});
            if (old)
                record(x, false, "replacesnapshot", {m2, sym_atom(newid), dict_atom(old)});
            else
                record(x, false, "deletesnapshot", {m2, sym_atom(newid), long_atom(0)});
        },
        [&](object* list, bool) { object_method(list, gensym("replacecontainer"), id, d); });
}

t_kiv_err deletesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "deletesnapshot",
        [&](atom m1, atom m2, object* list) {
            auto* old = static_cast<t_dictionary*>(ask(list, "getcontainerbyid", id));
            record(x, true, "deletesnapshot", {m1, sym_atom(id), long_atom(pos)});
            if (old)
                record(x, false, "addsnapshot", {m2, dict_atom(old), long_atom(pos)});
            else
                object_free(atom_getobj(&m2));
        },
        [&](object* list, bool) { object_method(list, gensym("deletecontainerandfile"), id); });
}

t_kiv_err movesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "movesnapshot",
        [&](atom m1, atom m2, object* list) {
            const auto old = reinterpret_cast<t_atom_long>(ask(list, "getcontainerposition", id));
            record(x, true, "movesnapshot", {m1, sym_atom(id), long_atom(pos)});
            record(x, false, "movesnapshot", {m2, sym_atom(id), long_atom(old)});
        },
        [&](object* list, bool) { object_method(list, gensym("movecontainer"), id, reinterpret_cast<void*>(pos)); });
}

t_kiv_err namesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 4)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    symbol* oldname = atom_getsym(argv + 2);
    symbol* newname = atom_getsym(argv + 3);
    return snapshot_edit(
        x, argc, argv, 4, "namesnapshot",
        [&](atom m1, atom m2, object*) {
            record(x, true, "namesnapshot", {m1, sym_atom(id), sym_atom(oldname), sym_atom(newname)});
            record(x, false, "namesnapshot", {m2, sym_atom(id), sym_atom(newname), sym_atom(oldname)});
        },
        [&](object* list, bool) { object_method(list, gensym("namecontainer"), id, newname); });
}

t_kiv_err autosavesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    static symbol* const s_autosave = gensym("autosavesnapshot");
    object* box = x && argc >= 2 && argv ? target_of(x->patcher, argv) : nullptr;
    if (!box)
        return 0;
    atom target = obj_atom(box);
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, "autosavesnapshot");
        set_category(x, "snapshotlist");
        jpatchercontroller_saveattr(x, 0, 1, &target, s_autosave);
    }
    object_attr_setlong(box, s_autosave, atom_getlong(argv + 1));
    if (!R) {
        jpatchercontroller_saveattr(x, 1, 1, &target, s_autosave);
        jpatchercontroller_endtransaction(x);
    }
    return 0;
}

// Banks

object* hub_of(t_jpatchercontroller* x)
{
    void* hub = nullptr;
    t_jpatcher* top = jpatcher_gettoppatcher(x->patcher);
    if (top)
        object_obex_lookup(top, gensym("_parameter_hub"), &hub);
    return static_cast<object*>(hub);
}

// The bank's present name and slots, as a new or edited bank that restores it.
std::vector<atom> bank_contents(t_jpatchercontroller* x, object* hub, object* box, t_atom_long index)
{
    std::vector<atom> args{moniker_atom(x, box), long_atom(index), sym_atom(s_services.banks_getbankname(hub, index))};
    atom slots[PARAM_BANK_SLOTS];
    for (atom& a : slots)
        atom_setsym(&a, gensym("-"));
    s_services.banks_getbankparamnames(hub, index, PARAM_BANK_SLOTS, slots);
    args.insert(args.end(), slots, slots + PARAM_BANK_SLOTS);
    return args;
}

// The call's own atoms with the box as its moniker.
std::vector<atom> request(t_jpatchercontroller* x, object* box, t_atom_long argc, atom* argv)
{
    std::vector<atom> args{moniker_atom(x, box)};
    args.insert(args.end(), argv + 1, argv + argc);
    return args;
}

bool banks_ready(t_jpatchercontroller* x, t_atom_long argc, atom* argv, object** hub)
{
    const t_param_edit_services& s = s_services;
    if (!x || argc < 2 || !argv || !s.banks_newbank || !s.banks_editbank || !s.banks_deletebank ||
        !s.banks_getbankcount || !s.banks_getbankname || !s.banks_getbankparamnames)
        return false;
    *hub = hub_of(x);
    return *hub != nullptr;
}

using bank_fn = t_kiv_err (*)(object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count,
                               atom* names);

// A new or edited bank: "parameterbanks_newbank" / "_editbank" with the box, the index, the name
// and the parameter names. Its undo is a delete of the new bank, or the edit back to the bank's
// present contents.
t_kiv_err new_or_edit_bank(t_jpatchercontroller* x, const char* selector, t_atom_long argc, atom* argv, bool edit)
{
    object* hub = nullptr;
    if (!banks_ready(x, argc, argv, &hub))
        return -1;
    const bank_fn fn = edit ? s_services.banks_editbank : s_services.banks_newbank;
    object* box = target_of(x->patcher, argv);
    const t_atom_long index = atom_getlong(argv + 1);
    symbol* name = argc > 2 ? atom_getsym(argv + 2) : gensym("");
    atom* names = argc > 3 ? argv + 3 : nullptr;
    const t_atom_long count = argc > 3 ? argc - 3 : 0;
    if (replaying(x))
        return fn(hub, box, index, name, count, names);
    begin_localized(x, selector);
    if (edit)
        record(x, false, selector, bank_contents(x, hub, box, index));
    else
        record(x, false, "parameterbanks_deletebank",
               {moniker_atom(x, box), long_atom(index == -1 ? s_services.banks_getbankcount(hub) : index)});
    const t_kiv_err result = fn(hub, box, index, name, count, names);
    record(x, true, selector, request(x, box, argc, argv));
    jpatchercontroller_endtransaction(x);
    return result;
}

t_kiv_err newbank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return new_or_edit_bank(x, "parameterbanks_newbank", argc, argv, false);
}

t_kiv_err editbank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return new_or_edit_bank(x, "parameterbanks_editbank", argc, argv, true);
}

t_kiv_err deletebank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    object* hub = nullptr;
    if (!banks_ready(x, argc, argv, &hub))
        return -1;
    object* box = target_of(x->patcher, argv);
    const t_atom_long index = atom_getlong(argv + 1);
    if (replaying(x))
        return s_services.banks_deletebank(hub, box, index);
    begin_localized(x, "parameterbanks_deletebank");
    record(x, false, "parameterbanks_newbank", bank_contents(x, hub, box, index));
    const t_kiv_err result = s_services.banks_deletebank(hub, box, index);
    record(x, true, "parameterbanks_deletebank", request(x, box, argc, argv));
    jpatchercontroller_endtransaction(x);
    return result;
}

using gimme_fn = t_kiv_err (*)(t_jpatchercontroller*, symbol*, t_atom_long, atom*);

t_kiv_err send_bank(t_jpatchercontroller* x, gimme_fn fn, object* box, t_atom_long index, symbol* name,
                    t_atom_long count, atom* names)
{
    std::vector<atom> args{obj_atom(box), long_atom(index), sym_atom(name)};
    if (count > 0 && names)
        args.insert(args.end(), names, names + count);
    return fn(x, nullptr, static_cast<t_atom_long>(args.size()), args.data());
}

// Groups

struct Report {
    t_atom_long count = 0;
    atom* boxes = nullptr;
    ~Report()
    {
        if (boxes)
            sysmem_freeptr(boxes);
    }
};

// The view's group operation; -1 without a view that offers it. The view's "..._withboxes"
// methods take the boxes (count, atoms) and the outputs of the boxes they changed, which the
// view allocates.
t_kiv_err view_group(t_jpatchercontroller* x, const char* message, std::vector<atom>& boxes, Report* report)
{
    object* view = jpatcher_getfirstview(x->patcher);
    symbol* s = gensym(message);
    if (!view || !object_getmethod(view, s))
        return -1;
    Report unused;
    Report* out = report ? report : &unused;
    const auto n = static_cast<t_atom_long>(boxes.size());
    return static_cast<t_kiv_err>(reinterpret_cast<t_atom_long>(
        object_method(view, s, reinterpret_cast<void*>(n), boxes.data(), &out->count, &out->boxes)));
}

// Runs a group change; on failure the transaction it opened closes without a command, and a
// change refused inside a caller's transaction records nothing there either.
template <typename Change>
t_kiv_err group_edit(t_jpatchercontroller* x, const char* key, t_atom_long argc, atom* argv, size_t needed,
                     Change change)
{
    if (!x)
        return -1;
    std::vector<atom> boxes = resolve_boxes(x->patcher, argc, argv);
    if (boxes.size() < needed)
        return -1;
    const bool R = replaying(x);
    if (!R)
        begin_localized(x, key);
    const t_kiv_err result = change(boxes, R);
    if (!R)
        result == 0 ? jpatchercontroller_endtransaction(x) : jpatchercontroller_canceltransaction(x, 0);
    return result;
}

t_kiv_err group_create_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_edit(x, "boxgroup_create", argc, argv, 2, [&](std::vector<atom>& boxes, bool R) {
        const t_kiv_err result = view_group(x, "creategroup_withboxes", boxes, nullptr);
        if (!R && result == 0) {
            record(x, true, "boxgroup_create", monikers(x->patcher, boxes));
            record(x, false, "boxgroup_delete", monikers(x->patcher, boxes));
        }
        return result;
    });
}

t_kiv_err group_delete_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_edit(x, "boxgroup_delete", argc, argv, 1, [&](std::vector<atom>& boxes, bool R) {
        const t_kiv_err result = view_group(x, "removefromgroup_withboxes", boxes, nullptr);
        if (!R && result == 0) {
            record(x, true, "boxgroup_delete", monikers(x->patcher, boxes));
            record(x, false, "boxgroup_create", monikers(x->patcher, boxes));
        }
        return result;
    });
}

// Append and remove record what the view reports it changed.
t_kiv_err group_move(t_jpatchercontroller* x, const char* selector, const char* inverse, const char* message,
                     size_t needed, t_atom_long argc, atom* argv)
{
    return group_edit(x, selector, argc, argv, needed, [&](std::vector<atom>& boxes, bool R) {
        Report report;
        const t_kiv_err result = view_group(x, message, boxes, &report);
        if (!R && result == 0 && report.count > 0) {
            record(x, true, selector, monikers(x->patcher, boxes));
            record(x, false, inverse,
                   monikers(x->patcher, std::vector<atom>(report.boxes, report.boxes + report.count)));
        }
        return result;
    });
}

t_kiv_err group_append_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_move(x, "boxgroup_append", "boxgroup_remove", "appendtogroup_withboxes", 2, argc, argv);
}

t_kiv_err group_remove_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_move(x, "boxgroup_remove", "boxgroup_append", "removefromgroup_withboxes", 1, argc, argv);
}

// Mappings

t_kiv_err mapping_state_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = x && argc >= 1 && argv ? dict_of(argv) : nullptr;
    if (!d || !s_services.map_fromdictionary_direct || !s_services.map_appendtodictionary)
        return -1;
    if (replaying(x)) {
        s_services.map_fromdictionary_direct(x->patcher, d, 1);
        return 0;
    }
    begin_localized(x, "mapping_state");
    set_category(x, "parameter_map");
    t_dictionary* now = dictionary_new();
    s_services.map_appendtodictionary(x->patcher, now);
    record(x, false, "mapping_state", {obj_atom(now)});
    s_services.map_fromdictionary_direct(x->patcher, d, 1);
    record(x, true, "mapping_state", {dict_atom(d)});
    jpatchercontroller_endtransaction(x);
    return 0;
}

t_kiv_err mapping_update_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* before = x && argc >= 2 && argv ? dict_of(argv) : nullptr;
    t_dictionary* after = before ? dict_of(argv + 1) : nullptr;
    if (!after || !s_services.map_doupdate_direct)
        return -1;
    if (replaying(x))
        return s_services.map_doupdate_direct(x->patcher, before, after);
    begin_localized(x, "mapping_update");
    set_category(x, "parameter_map");
    record(x, false, "mapping_update", {dict_atom(after), dict_atom(before)});
    const t_kiv_err result = s_services.map_doupdate_direct(x->patcher, before, after);
    record(x, true, "mapping_update", {dict_atom(before), dict_atom(after)});
    jpatchercontroller_endtransaction(x);
    return result;
}

t_kiv_err mapping_doimp(t_jpatchercontroller* x, t_dictionary* d, bool apply, bool create)
{
    auto* fn = create ? s_services.map_docreate_direct : s_services.map_dodelete_direct;
    if (!x || !d || !fn)
        return -1;
    const char* selector = create ? "mapping_create" : "mapping_delete";
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, selector);
        set_category(x, "parameter_map");
        record(x, false, create ? "mapping_delete" : "mapping_create", {dict_atom(d)});
    }
    const t_kiv_err result = apply ? fn(x->patcher, d) : 0;
    if (!R) {
        record(x, true, selector, {dict_atom(d)});
        jpatchercontroller_endtransaction(x);
    }
    return result;
}

t_kiv_err mapping_create_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return mapping_doimp(x, argc >= 1 && argv ? dict_of(argv) : nullptr, true, true);
}

t_kiv_err mapping_delete_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return mapping_doimp(x, argc >= 1 && argv ? dict_of(argv) : nullptr, true, false);
}

}  // namespace

void add_data_edit_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    const Entry gimme[] = {
        {as_method(&replacesnapshot_imp), "replacesnapshot"},
        {as_method(&addsnapshot_imp), "addsnapshot"},
        {as_method(&deletesnapshot_imp), "deletesnapshot"},
        {as_method(&movesnapshot_imp), "movesnapshot"},
        {as_method(&namesnapshot_imp), "namesnapshot"},
        {as_method(&autosavesnapshot_imp), "autosavesnapshot"},
        {as_method(&newbank_imp), "parameterbanks_newbank"},
        {as_method(&deletebank_imp), "parameterbanks_deletebank"},
        {as_method(&editbank_imp), "parameterbanks_editbank"},
        {as_method(&group_create_imp), "boxgroup_create"},
        {as_method(&group_delete_imp), "boxgroup_delete"},
        {as_method(&group_append_imp), "boxgroup_append"},
        {as_method(&group_remove_imp), "boxgroup_remove"},
        {as_method(&mapping_state_imp), "mapping_state"},
        {as_method(&mapping_update_imp), "mapping_update"},
        {as_method(&mapping_delete_imp), "mapping_delete"},
        {as_method(&mapping_create_imp), "mapping_create"},
    };
    for (const Entry& e : gimme)
        class_addmethod(c, e.fn, e.name, atomtype_gimme, 0);
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

namespace {

void send(t_jpatchercontroller* x, const char* selector, std::vector<atom> args)
{
    if (x)
        object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
}

}  // namespace

extern "C" {

const t_param_edit_services* param_edit_services(void)
{
    return &s_services;
}

t_param_edit_services param_edit_setservices(const t_param_edit_services* s)
{
    const t_param_edit_services previous = s_services;
    s_services = s ? *s : t_param_edit_services{};
    return previous;
}

void jpatchercontroller_addsnapshot(t_jpatchercontroller* x, object* box, t_dictionary* d, t_atom_long position)
{
    send(x, "addsnapshot", {obj_atom(box), obj_atom(d), long_atom(position)});
}

void jpatchercontroller_replacesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_dictionary* d)
{
    send(x, "replacesnapshot", {obj_atom(box), sym_atom(id), obj_atom(d)});
}

void jpatchercontroller_deletesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_atom_long position)
{
    send(x, "deletesnapshot", {obj_atom(box), sym_atom(id), long_atom(position)});
}

void jpatchercontroller_movesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_atom_long position)
{
    send(x, "movesnapshot", {obj_atom(box), sym_atom(id), long_atom(position)});
}

void jpatchercontroller_namesnapshot(t_jpatchercontroller* x, object* box, symbol* id, symbol* oldname,
                                     symbol* newname)
{
    send(x, "namesnapshot", {obj_atom(box), sym_atom(id), sym_atom(oldname), sym_atom(newname)});
}

void jpatchercontroller_autosavesnapshot(t_jpatchercontroller* x, object* box, char value)
{
    send(x, "autosavesnapshot", {obj_atom(box), long_atom(value)});
}

t_kiv_err jpatchercontroller_parameterbanks_newbank(t_jpatchercontroller* x, object* box, t_atom_long index,
                                                    symbol* name, t_atom_long count, atom* names)
{
    if (count < 0 || count > kNewBankMax) {
        error("new bank: bad number of parameter arguments (%ld provided, should be between 0 and %ld)",
              static_cast<long>(count), static_cast<long>(kNewBankMax));
        return -1;
    }
    return x ? send_bank(x, &newbank_imp, box, index, name, count, names) : -1;
}

t_kiv_err jpatchercontroller_parameterbanks_editbank(t_jpatchercontroller* x, object* box, t_atom_long index,
                                                     symbol* name, t_atom_long count, atom* names)
{
    if (count < 0 || count > kEditBankMax) {
        error("edit bank: bad number of parameter arguments (%ld provided, should be between 0 and %ld)",
              static_cast<long>(count), static_cast<long>(kEditBankMax));
        return -1;
    }
    return x ? send_bank(x, &editbank_imp, box, index, name, count, names) : -1;
}

t_kiv_err jpatchercontroller_parameterbanks_deletebank(t_jpatchercontroller* x, object* box, t_atom_long index)
{
    if (!x)
        return -1;
    std::vector<atom> args{obj_atom(box), long_atom(index)};
    return deletebank_imp(x, nullptr, 2, args.data());
}

t_kiv_err jpatchercontroller_jboxgroup_create(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_create_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_delete(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_delete_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_append(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_append_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_remove(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_remove_imp(x, nullptr, count, boxes) : -1;
}

void jpatchercontroller_mapping_state(t_jpatchercontroller* x, t_dictionary* d)
{
    send(x, "mapping_state", {obj_atom(d)});
}

t_kiv_err jpatchercontroller_mapping_update(t_jpatchercontroller* x, t_dictionary* before, t_dictionary* after)
{
    std::vector<atom> args{obj_atom(before), obj_atom(after)};
    return mapping_update_imp(x, nullptr, 2, args.data());
}

t_kiv_err jpatchercontroller_mapping_create(t_jpatchercontroller* x, t_dictionary* d, char apply)
{
    return mapping_doimp(x, d, apply != 0, true);
}

t_kiv_err jpatchercontroller_mapping_delete(t_jpatchercontroller* x, t_dictionary* d, char apply)
{
    return mapping_doimp(x, d, apply != 0, false);
}

void jpatchercontroller_wrapper_begin(t_jpatchercontroller* x, symbol* key)
{
    if (x && !replaying(x))
        jpatchercontroller_begintransaction_localized(x, key);
}

void jpatchercontroller_wrapper_end(t_jpatchercontroller* x, t_atom_long cancel)
{
    if (!x || replaying(x))
        return;
    cancel ? jpatchercontroller_canceltransaction(x, 0) : jpatchercontroller_endtransaction(x);
}

}  // extern "C"
