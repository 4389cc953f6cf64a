// Making a patcher: registration, the scheduler it runs on, the prototype table it takes its
// private entries from, its reset values and its first content.
#include <atomic>
#include <initializer_list>
#include <new>

#include "host/host_components.h"
#include "box/box_id_index.h"
#include "creation/creation_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/kivdebug.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileusage.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

namespace kiv::patcher {
namespace {

// Prototype entries with this flag go on to the subpatchers of a top patcher.
constexpr t_atom_long kInheritable = 0x200;
// Entries copied into the patcher's obex are references only.
constexpr t_atom_long kCopied = 0x1;

// Builds a patcher in a fixed order: register it, bind "#P" to it, take a prototype table and a
// scheduler, make its lists, reset its values, copy the prototype entries, fill in the content,
// then set attributes, visibility and style. On the way it changes process-wide state: the "#P"
// and "##nextobexprototype##" bindings, the current scheduler and the event context. jpatcher_new
// keeps what it replaced in locals, so that it can restore the scheduler, context and prototype
// binding even when the patcher is freed during filling. The counter here is raised at the end of
// construction.
std::atomic<t_atom_long> s_instances{0};

symbol* sym(const char* text)
{
    return gensym(text);
}

object* obex_entry(void* x, const char* key)
{
    // The lookup's result is ignored; value starts as null so that a key that is not found reads
    // as null.
    void* value = nullptr;
    object_obex_lookup(x, sym(key), &value);
    return static_cast<object*>(value);
}

void* table_entry(t_hashtab* table, const char* key)
{
    void* value = nullptr;
    hashtab_lookup(table, sym(key), &value);
    return value;
}

void redraw_task(void* arg, t_sysqelem*)
{
    static symbol* s_redrawifpending = gensym("redrawifpending");
    auto x = static_cast<t_jpatcher*>(arg);
    if (x->boxes)
        linklist_methodall(x->boxes, s_redrawifpending);
}

t_dictionary* dictionary_argument(t_atom_long argc, atom* argv)
{
    // Only the first argument is considered. The null and validity checks must precede
    // object_classname, and the class can be compared by pointer because gensym gives one symbol
    // per text.
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_object)
        return nullptr;
    void* o = atom_getobj(argv);
    return (o && !object_isnogood(o) && object_classname(o) == sym("dictionary")) ? static_cast<t_dictionary*>(o)
                                                                                   : nullptr;
}

bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// The prototype table: the parent's, else the one handed over through "##nextobexprototype##"
// (whose binding is cleared meanwhile), else a new empty one.
struct Prototype {
    // The table in use, whichever of the three sources it came from.
    t_hashtab* table = nullptr;
    // Set only when the table came through the symbol binding; give_back_prototype binds it again.
    t_hashtab* taken = nullptr;
    // True only for a table created here, which lives no longer than the construction.
    bool made = false;
};

Prototype take_prototype(t_jpatcher* parent)
{
    Prototype p;
    if (parent) {
        p.table = static_cast<t_hashtab*>(static_cast<void*>(obex_entry(parent, "##obexprototype##")));
    } else {
        symbol* next = sym("##nextobexprototype##");
        p.taken = static_cast<t_hashtab*>(next->binding);
        // While this is null, another patcher without a parent that is made during this
        // construction cannot pick up the same table.
        next->binding = nullptr;
        p.table = p.taken;
    }
    if (!p.table) {
        p.table = hashtab_new(0);
        hashtab_flags(p.table, HASHTAB_FLAG_REFERENCE);
        p.made = true;
    }
    return p;
}

// Has to be the last step that involves p, since it frees a table made for this construction. The
// patcher's obex already has its own references to the entries by then.
void give_back_prototype(const Prototype& p)
{
    if (p.taken)
        sym("##nextobexprototype##")->binding = p.taken;
    if (p.made)
        object_free(p.table);
}

// The scheduler: the parent's, else a new one owned by the patcher. Returns the scheduler
// that was current before.
t_scheduler* install_scheduler(t_jpatcher* x, t_jpatcher* parent, t_hashtab* proto)
{
    static symbol* s_S = gensym("#S");
    if (parent) {
        // A subpatcher runs on its parent's scheduler and stores it as a reference only, so it
        // never becomes the owner.
        t_scheduler* shared = scheduler_fromobject(parent);
        object_obex_storeflags(x, s_S, shared, kCopied);
        return scheduler_set(shared);
    }
    if (mixer_engine() && !table_entry(proto, "##pluginterface##")) {
        if (object* pi = make_pluginterface()) {
            hashtab_storeflags(proto, sym("##pluginterface##"), pi, kCopied | kInheritable);
            object_method(pi, sym("setupnextobexprototype"), proto);
            // Whatever the table holds under these two keys after the set-up call is dropped, so
            // take_private_entries does not copy it into x.
            hashtab_chuckkey(proto, sym("defaults"));
            hashtab_chuckkey(proto, sym("styleoverride"));
            // Stored without kCopied, unlike the entry in proto, which is only a reference to the
            // same object.
            object_obex_store(x, sym("pluginterface_to_delete"), pi);
        }
    }
    t_scheduler* s = scheduler_new(nullptr, nullptr, nullptr);
    // On failure the current scheduler is left as it was, and the null result tells jpatcher_new
    // there is nothing to restore.
    if (!s)
        return nullptr;
    // forget_creationparent compares this field with the patcher being freed to decide whether
    // other patchers must drop the scheduler.
    s->owner = x;
    object_obex_store(x, s_S, s);
    if (auto pi = static_cast<object*>(table_entry(proto, "##pluginterface##")))
        object_obex_storeflags(pi, s_S, s, kCopied);
    if (plugdevice_kind(table_entry(proto, "##plugdevice##")) == PlugDeviceKind::arvoowner)
        scheduler_is_run_by_pluginterface(s);
    scheduler_chaintoglobal(s, 1);
    return scheduler_set(s);
}

// Private entries of the prototype table become the patcher's (as references); a top patcher
// hands the inheritable ones on to its subpatchers, a subpatcher passes the parent's table on
// (a table made for this construction only is freed after it, so it is not passed on).
void take_private_entries(t_jpatcher* x, t_jpatcher* parent, const Prototype& p)
{
    t_hashtab* proto = p.table;
    if (void* dev = table_entry(proto, "##plugdevice##"))
        object_attach_byptr(x, dev);
    // Removed from the table before the keys are read, so it is neither copied into the obex nor
    // picked up by the next patcher that uses this table. jpatcher_initdefaults worked out cansave
    // before this collective was known, so it is cleared here.
    if (auto coll = static_cast<object*>(table_entry(proto, "collective"))) {
        x->collective = coll;
        hashtab_chuckkey(proto, sym("collective"));
        x->cansave = 0;
    }
    t_atom_long count = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(proto, &count, &keys);
    t_hashtab* inherited = parent ? nullptr : hashtab_new(0);
    for (t_atom_long i = 0; i < count; ++i) {
        void* value = nullptr;
        t_atom_long flags = 0;
        if (hashtab_lookupflags(proto, keys[i], &value, &flags) != 0)
            continue;
        // A flag value of 0x200 is stored as 0x201: still inheritable, now a reference. An entry
        // with 0x1 alone also goes to x, but stays out of the inherited table.
        object_obex_storeflags(x, keys[i], value, flags | kCopied);
        if (inherited && (flags & kInheritable))
            hashtab_storeflags(inherited, keys[i], value, flags | kCopied);
    }
    if (keys)
        sysmem_freeptr(keys);
    // The top patcher stores the inherited table without kCopied and so owns it, while subpatchers
    // refer to that same table. That is why forget_creationparent takes it out of them when its
    // owner is freed.
    if (parent) {
        if (!p.made)
            object_obex_storeflags(x, sym("##obexprototype##"), proto, kCopied);
    } else
        object_obex_store(x, sym("##obexprototype##"), inherited);
}

void make_members(t_jpatcher* x)
{
    x->boxes = linklist_new();
    x->lines = linklist_new();
    x->views = linklist_new();
    // The lists hold references: clearing one does not free the boxes, lines or views in it.
    for (t_linklist* l : {x->boxes, x->lines, x->views})
        linklist_flags(l, LINKLIST_FLAG_REFERENCE);
    x->varnames = hashtab_new(0);
    // Without memory this gives null instead of throwing, so boxids can be null.
    x->boxids = new (std::nothrow) t_box_id_index;
    hashtab_flags(x->varnames, HASHTAB_FLAG_REFERENCE);
    x->redrawtask = sysqelem_new(x, redraw_task, nullptr, nullptr);
    x->controller = static_cast<object*>(object_new(sym("nobox"), sym("jpatchercontroller"), x));
    x->classnamespace = sym("box");
    x->mixerownertask = nullptr;
    x->project = nullptr;
    x->projectembedded = 0;
    x->newviewdisabled = 0;
}

void use_project(t_jpatcher* x, object* project)
{
    if (!project || project == x->project)
        return;
    if (x->project)
        object_detach_byptr(x, x->project);
    x->project = project;
    object_attach_byptr_register(x, project, sym("nobox"));
}

// Content: from the dictionary, the older six numbers, or nothing. Sets visible and locked.
// False when a box's creation freed the patcher: nothing of it may be touched then.
bool fill(t_jpatcher* x, t_jpatcher* parent, t_dictionary* d, t_atom_long argc, atom* argv, t_atom_long& visible,
          t_atom_long& locked)
{
    visible = 0;
    locked = 1;
    if (d) {
        if (auto fromdictionary = jpatcher_hooks()->fromdictionary) {
            // The watch has to exist before the hook runs, because afterwards x itself may no
            // longer be readable.
            const FreeWatch watch(x);
            fromdictionary(x, d);
            if (watch.freed())
                return false;
        }
        // Accepts both a dictionary that wraps the content under "patcher" and one that is the
        // content itself.
        t_dictionary* inner = nullptr;
        if (dictionary_getdictionary(d, sym("patcher"), reinterpret_cast<object**>(&inner)) != 0 || !inner)
            inner = d;
        dictionary_getdeflong(inner, sym("visible"), &visible, 0);
        dictionary_getdeflong(inner, sym("locked"), &locked, 1);
        x->presentation = x->openinpresentation;
        x->legacyorigin = 0;
        return true;
    }
    if (argc < 1 || !argv || !is_number(argv))
        return true;
    double* rect[4] = {&x->defrect.x, &x->defrect.y, &x->defrect.width, &x->defrect.height};
    // Stops at the first argument that is not a number; the rest keep their defaults. The numbers
    // 40 80 600 400 0 1 give a rectangle at 40, 80 of size 600 by 400, unlocked and visible.
    for (t_atom_long i = 0; i < argc && i < 6 && is_number(argv + i); ++i) {
        if (i < 4)
            *rect[i] = atom_getfloat(argv + i);
        else if (i == 4)
            locked = atom_getlong(argv + i);
        else
            visible = atom_getlong(argv + i);
    }
    x->importing = 1;
    x->legacyorigin = 1;
    if (!parent)
        x->path = path_getdefault();
    return true;
}

void attach_defaults_and_style(t_jpatcher* x, t_jpatcher* parent)
{
    if (auto attach = jpatcher_hooks()->defaults_attach)
        attach(x);
    if (object* defaults = obex_entry(x, "defaults"))
        object_attach_byptr(x, defaults);
    // An entry of x's own is attached with registration; a parent's override is only pointed to.
    if (object* so = obex_entry(x, "styleoverride")) {
        x->styleoverride = so;
        object_attach_byptr_register(x, so, sym("nobox"));
    } else if (parent) {
        x->styleoverride = parent->styleoverride;
    }
    object_attach_byptr_register(x, x, sym("nobox"));
}

}  // namespace

t_atom_long instance_count()
{
    return s_instances.load();
}

void count_instance(t_atom_long delta)
{
    // fetch_add returns the count before the change: with 3 patchers and a delta of -1 it gives 3,
    // and n becomes 2.
    const t_atom_long n = s_instances.fetch_add(delta) + delta;
    // The debug values: the count, and while they are enabled the bytes patchers hold.
    kivdebug_setformat(gensym("jpatcher_instances"), "l", n);
    if (kivdebug_isenabled()) {
        static std::atomic<t_atom_long> s_bytes{0};
        const auto size = static_cast<t_atom_long>(sizeof(t_jpatcher));
        kivdebug_setformat(gensym("jpatcher_bytecount"), "l", s_bytes.fetch_add(delta * size) + delta * size);
    }
}

}  // namespace kiv::patcher

extern "C" void* jpatcher_new(symbol* s, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    auto x = static_cast<t_jpatcher*>(object_alloc(jpatcher_class()));
    if (!x)
        return nullptr;
    // Failure here needs no further undoing, as no shared binding, scheduler or context has been
    // changed yet.
    if (!object_register(sym("nobox"), symbol_unique(), x)) {
        object_free(x);
        return nullptr;
    }
    symbol* s_P = sym("#P");
    // Read before x is bound below, otherwise x would become its own parent. A patcher made while
    // x is being filled reads x here in the same way.
    void* const earlier = std::atomic_ref<void*>(s_P->binding).load(std::memory_order_acquire);
    x->creationparent = static_cast<object*>(earlier);
    index_creationparent(x);
    x->creationbox = static_cast<object*>(sym("#B")->binding);
    x->legacyfont = static_cast<t_jpatcher_legacyfont*>(static_cast<void*>(sysmem_newptrclear(sizeof(t_jpatcher_legacyfont))));
    if (x->legacyfont) {
        x->legacyfont->name = sym("");
        x->legacyfont->number = -1;
    }
    std::atomic_ref<void*>(s_P->binding).store(x, std::memory_order_release);
    t_dictionary* d = dictionary_argument(argc, argv);
    x->constructing = 1;

    // The raw pointer from "#P" is not used directly: a null result here makes x a top patcher
    // with its own scheduler and inherited table.
    t_jpatcher* parent = live_creationparent(x);
    Prototype proto = take_prototype(parent);
    bool opened = false;
    // Only a construction outside any load opens a context, and opened then decides what is
    // undone. Inside a load "#P" stays bound to x on return.
    if (!eventcontext_insideclass(EVENTCONTEXT_KIND_LOADING)) {
        eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 0, x);
        opened = true;
    }
    t_scheduler* previous = install_scheduler(x, parent, proto.table);

    make_members(x);
    // Runs after the lists exist and before the prototype entries and content, which overwrite
    // some of these values.
    jpatcher_initdefaults(x);
    if (auto initstyle = jpatcher_hooks()->initstyle)
        initstyle(x);
    take_private_entries(x, parent, proto);
    if (opened)
        if (auto init = jpatcher_hooks()->init_snapshotlist)
            init(x, d);
    use_project(x, kivcore_event_getproject());

    t_atom_long visible = 0, locked = 1;
    if (!fill(x, parent, d, argc, argv, visible, locked)) {
        // A box's creation freed the patcher (which counted itself out): nothing is made.
        count_instance(1);
        // From here on only locals and shared state are used, since x is gone.
        if (previous)
            scheduler_set(previous);
        if (opened)
            eventcontext_end();
        give_back_prototype(proto);
        return nullptr;
    }
    if (fileutils_is_lowload_aqvd(reinterpret_cast<object*>(x)))
        jpatcher_device_constructed(x);
    // The definer can come from the prototype entries copied above; with none, x gets the message
    // itself. Either way x and the dictionary, which may be null, are passed along.
    object* definer = obex_entry(x, "##attributedefiner##");
    object_method(definer ? definer : reinterpret_cast<object*>(x), sym("defineattributes"), x, d);
    // Replaces the -1 left by the reset; any nonzero number becomes 1.
    object_attr_setlong(x, sym("locked"), locked != 0);
    object_attr_setlong(x, sym("presentation"), x->presentation != 0);
    // While that symbol has a binding, even a patcher marked visible is not shown.
    if (visible && !sym("inhibit_subpatcher_vis")->binding)
        if (auto vis = jpatcher_hooks()->vis)
            vis(x);
    attach_defaults_and_style(x, parent);

    if (previous)
        scheduler_set(previous);
    if (opened) {
        // Made outside a load: what is made next does not land in this patcher. The earlier
        // patcher is given back unless it was freed meanwhile (its children forget it).
        void* mine = x;
        // The exchange succeeds only while "#P" still holds x, so a binding made by someone else
        // since then is kept. creationparent is read again instead of using earlier, because
        // freeing the parent sets it to null.
        std::atomic_ref<void*>(s_P->binding)
            .compare_exchange_strong(mine, x->creationparent, std::memory_order_acq_rel);
        eventcontext_end();
    }
    x->constructing = 0;
    count_instance(1);
    give_back_prototype(proto);
    return x;
}
