// "newobject": the one road by which boxes are made in a patcher.
#include <atomic>
#include <string>

#include "kiv/jpatcher_hooks.h"
#include "kiv/atom.h"
#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jloadbang.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jplaceholder.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "creation/creation_internal.h"
#include "placeholder/placeholder_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Binds "#P" to the patcher, makes the patcher's folder the default path and suspends
// loadbang for one call; everything is given back in reverse order however the call ends.
class CreationScope {
public:
    explicit CreationScope(t_jpatcher* x) : m_bound(lit<"#P">()->binding), m_path(path_getdefault())
    {
        std::atomic_ref<void*>(lit<"#P">()->binding).store(x, std::memory_order_release);
        short path = static_cast<short>(x->path);
        if (!path && !x->creationparent)
            path = path_getapppath();
        path_setdefault(path, 0);
        loadbang_suspend();
    }
    ~CreationScope()
    {
        loadbang_resume();
        std::atomic_ref<void*>(lit<"#P">()->binding).store(m_bound, std::memory_order_release);
        path_setdefault(m_path, 0);
    }
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;

private:
    void* m_bound;
    short m_path;
};

// Tells whether the patcher was freed meanwhile (by a constructor, say): then nothing more
// may touch it.
// Puts the unsubstituted "#1"-style values back in place of the substituted ones.
void fold_replaced_args(t_dictionary* d)
{
    static symbol* const s_replaced = gensym("replaced_args");
    object* held = nullptr;
    if (dictionary_getdictionary(d, s_replaced, &held) != 0 || !held)
        return;
    auto* replaced = reinterpret_cast<t_dictionary*>(held);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(replaced, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(replaced, keys[i], &ac, &av) != 0)
            continue;
        // Stored over the substituted value, so that the entry keeps its place.
        append_value(d, keys[i], ac, av);
    }
    if (keys)
        dictionary_freekeys(replaced, count, keys);
    dictionary_deleteentry(d, s_replaced);
}

void* make_from_class(t_jpatcher* x, symbol* ns, kivclass* c, t_dictionary* d)
{
    static symbol* const s_p = gensym("#P");
    if (c->flags & CLASS_FLAG_NEWDICTIONARY) {
        dictionary_appendobject_flags(d, s_p, reinterpret_cast<object*>(x), DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        void* made = object_new_typed(ns, c->name, 1, &a);
        dictionary_chuckentry(d, s_p);
        fold_replaced_args(d);
        return made;
    }
    atom av[2];
    atom_setobj(av, x);
    atom_setobj(av + 1, d);
    void* made = object_new_typed(ns, c->name, 2, av);
    // The dictionary may be a parsed document's, kept for further instances.
    fold_replaced_args(d);
    return made;
}

// The box entry of a file or paste being made on this thread, if any.
thread_local t_dictionary* s_file_entry = nullptr;

// The line of a placeholder standing in for an object that is no box.
std::string not_a_box(t_dictionary* d)
{
    static symbol* const s_id = gensym("id");
    symbol* id = nullptr;
    std::string why = "makes an object, not a box";
    if (dictionary_getsym(d, s_id, &id) == 0 && id && id->name[0])
        why = why + " (box id " + id->name + ")";
    return why;
}

// A missing class leaves a placeholder, which gets a default size where only a position is given.
// It posts why, else "no such object".
void* make_placeholder(t_jpatcher* x, t_dictionary* d, symbol* classname, const char* why)
{
    static symbol* const s_rect = gensym("patching_rect");
    static symbol* const s_position = gensym("patching_position");
    long ac = 0;
    atom* av = nullptr;
    if (!dictionary_hasentry(d, s_rect) && dictionary_getatoms(d, s_position, &ac, &av) == 0 && ac >= 2) {
        atom rect[4];
        atom_setfloat(rect, atom_getfloat(av));
        atom_setfloat(rect + 1, atom_getfloat(av + 1));
        atom_setfloat(rect + 2, 100.0);
        atom_setfloat(rect + 3, 20.0);
        dictionary_appendatoms(d, s_rect, 4, rect);
    }
    return make_placeholder_box(x, d, classname, why);
}

t_kiv_err newobject_fromdict(t_jpatcher* x, t_dictionary* outer, const FreeWatch& watch, void** made)
{
    object* inner = nullptr;
    t_dictionary* d = outer;
    if (dictionary_getdictionary(outer, lit<"box">(), &inner) == 0 && inner)
        d = reinterpret_cast<t_dictionary*>(inner);
    symbol* classname = nullptr;
    if (t_kiv_err err = dictionary_getsym(d, lit<"kivclass">(), &classname); err != 0 || !classname)
        return err ? err : -1;
    symbol* ns = jpatcher_is_box_namespace(x) ? lit<"box">() : x->classnamespace;
    kivclass* c = class_findbyname_casefree(ns, classname);
    void* box = c ? make_from_class(x, ns, c, d) : nullptr;
    if (watch.freed())
        return -1;
    std::string why;
    // A file's or paste's entry keeps only boxes: an object that is none belongs to nothing.
    if (box && outer == s_file_entry && !jbox_isbox(box)) {
        object_free(box);
        box = nullptr;
        if (watch.freed())
            return -1;
        why = not_a_box(d);
    }
    if (!box)
        box = make_placeholder(x, d, classname, why.empty() ? nullptr : why.c_str());
    if (box)
        apply_offset(x, static_cast<object*>(box));
    *made = box;
    return 0;
}

// The patcher's own method of that name, called with the whole list.
t_kiv_err newobject_fromselector(t_jpatcher* x, t_atom_long argc, atom* argv, void** made)
{
    symbol* s = atom_getsym(argv);
    if (s == lit<"newobject">())
        return -1;
    *made = typedmess(x, s, argc, argv);
    return *made ? 0 : -1;
}

void record_new_box(t_jpatcher* x, void* box, atom* rv)
{
    atom_setobj(rv, box);
    x->lastnewbox = static_cast<object*>(box);
    if (box && x->newobjlog) {
        const t_atom_long n = linklist_getsize(x->newobjlog);
        if (n == 0 || linklist_getindex(x->newobjlog, n - 1) != box)
            linklist_append(x->newobjlog, box);
    }
    if (box && x->hiddenmode)
        jbox_set_hidden(static_cast<object*>(box), 1);
    if (auto recover = jpatcher_hooks()->workspace_recoveredits; box && recover)
        recover(static_cast<object*>(box));
}

}  // namespace

void* newobject_fromentry(t_jpatcher* x, t_dictionary* entry)
{
    t_dictionary* const outer = s_file_entry;
    s_file_entry = entry;
    void* box = newobject_fromdictionary(x, entry);
    s_file_entry = outer;
    return box;
}

void append_value(t_dictionary* d, symbol* key, long ac, atom* av)
{
    if (ac == 1)
        dictionary_appendatom(d, key, av);
    else
        dictionary_appendatoms(d, key, ac, av);
}

void apply_offset(t_jpatcher* x, object* box)
{
    const t_pt off = x->pasteoffset;
    if (off.x == 0 && off.y == 0)
        return;
    t_pt pos{};
    if (jbox_get_patching_position(box, &pos) == 0) {
        pos.x += off.x;
        pos.y += off.y;
        jbox_set_patching_position(box, &pos);
    }
    // The box's own presentation rectangle: the attribute answers the patching one outside
    // presentation.
    if (!jbox_isbox(box))
        return;
    t_rect pr = reinterpret_cast<t_jbox*>(box)->b_presentation_rect;
    if (pr.width != 0 && pr.height != 0) {
        pr.x += off.x;
        pr.y += off.y;
        jbox_set_presentation_rect(box, &pr);
    }
}

}  // namespace kiv::patcher

namespace kiv::patcher {
namespace {

// The innermost watch of this thread.
thread_local const FreeWatch* s_innermost_watch = nullptr;

}  // namespace

FreeWatch::FreeWatch(t_jpatcher* x) : m_patcher(x), m_outer(s_innermost_watch)
{
    // A watcher that has seen its patcher go stands for no patcher made since at that address.
    for (const FreeWatch* w = m_outer; w; w = w->m_outer)
        if (w->m_patcher == x && w->m_watcher && !w->freed()) {
            m_watcher = w->m_watcher;
            break;
        }
    if (!m_watcher) {
        m_watcher = objectdeletionwatcher_new(x);
        m_owned = true;
    }
    s_innermost_watch = this;
}

FreeWatch::~FreeWatch()
{
    s_innermost_watch = m_outer;
    if (m_owned && m_watcher)
        object_free(m_watcher);
}

bool FreeWatch::freed() const
{
    // A free asked during a send waits for the outermost send's end: the patcher is gone already.
    return m_watcher && (objectdeletionwatcher_wasobjectdeleted(m_watcher) || object_free_pending(m_patcher));
}

}  // namespace kiv::patcher

extern "C" t_kiv_err jpatcher_newobject(t_jpatcher* x, symbol*, t_atom_long argc, atom* argv, atom* rv)
{
    using namespace kiv::patcher;
    if (!x)
        return -1;
    CreationScope scope(x);
    const FreeWatch watch(x);
    void* made = nullptr;
    t_kiv_err err = -1;
    if (argc > 0 && argv && atomisdictionary(argv))
        err = newobject_fromdict(x, static_cast<t_dictionary*>(atom_getobj(argv)), watch, &made);
    else if (argc > 0 && argv && atom_gettype(argv) == atomtype_symbol)
        err = newobject_fromselector(x, argc, argv, &made);
    if (watch.freed()) {
        // Its boxes went with it.
        if (rv)
            atom_setobj(rv, nullptr);
        return -1;
    }
    if (rv)
        record_new_box(x, made, rv);
    return err;
}

extern "C" {

void jpatcher_setoffset(t_jpatcher* p, double x, double y)
{
    if (p)
        p->pasteoffset = t_pt{x, y};
}

void jpatcher_getoffset(t_jpatcher* p, t_pt* out)
{
    if (p && out)
        *out = p->pasteoffset;
}

t_atom_long jpatcher_getnewobjectssize(t_jpatcher* p)
{
    return p && p->newobjlog ? linklist_getsize(p->newobjlog) : 0;
}

}  // extern "C"
