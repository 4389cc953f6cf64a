// Replacing a named box by what a patcher message makes, keeping the name, place and cords.
#include <atomic>
#include <memory>

#include "box/jbox_internal.h"
#include "creation/creation_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordbags.h"
#include "kiv/jediting.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Binds "#P" to the patcher for the life of the scope.
class PatcherBinding {
public:
    explicit PatcherBinding(t_jpatcher* p) : m_symbol(gensym("#P")), m_previous(static_cast<object*>(m_symbol->binding))
    {
        std::atomic_ref<void*>(m_symbol->binding).store(p, std::memory_order_release);
    }
    ~PatcherBinding() { std::atomic_ref<void*>(m_symbol->binding).store(m_previous, std::memory_order_release); }
    PatcherBinding(const PatcherBinding&) = delete;
    PatcherBinding& operator=(const PatcherBinding&) = delete;

private:
    symbol* m_symbol;
    object* m_previous;
};

// Frees a deletion watcher.
struct FreeWatcher {
    void operator()(t_objectdeletionwatcher* w) const { object_free(w); }
};

// Replaces old by the first of the boxes the message made.
void replace_with(t_jpatcher* p, t_jbox* old, symbol* name, t_atom_long count, atom* made)
{
    auto first = static_cast<t_jbox*>(atom_getobj(made));
    jbox_set_varname(reinterpret_cast<object*>(old), gensym(""));
    jpatcher_forceboxname(p, first, name);
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    jpatcher_appendboxestodictionary(p, d, count, made);
    object_free(first);
    atom av[2];
    atom_setobj(av, d);
    atom_setobj(av + 1, old);
    jpatcher_replace(p, gensym("replace"), 2, av);
    object_free(d);
}

}  // namespace

extern "C" void jpatcher_script_replace(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    if (!p || argc < 2 || !argv || atom_gettype(argv) != atomtype_symbol || atom_gettype(argv + 1) != atomtype_symbol)
        return;
    symbol* name = atom_getsym(argv);
    t_jbox* old = jpatcher_getnamedbox(p, name);
    if (!old)
        return;
    PatcherBinding binding(p);
    // A log begun by the caller stays the caller's: only what this message adds is taken.
    const bool own_log = !p->newobjlog;
    jpatcher_beginlognewobjects(p);
    const t_atom_long before = p->newobjlog ? linklist_getsize(p->newobjlog) : 0;
    // The message may free the old box (a nested replacement, say): then it is left alone.
    const std::unique_ptr<t_objectdeletionwatcher, FreeWatcher> watch(objectdeletionwatcher_new(old));
    const kiv::patcher::FreeWatch patcher_watch(p);
    typedmess(p, atom_getsym(argv + 1), argc - 2, argv + 2);
    if (patcher_watch.freed())
        return;  // the message freed the patcher, its log and boxes with it
    const bool gone = !watch || objectdeletionwatcher_wasobjectdeleted(watch.get());
    t_atom_long count = 0;
    atom* made = nullptr;
    if (!gone && jpatcher_getnewobjects(p, &count, &made) == 0 && count > before)
        replace_with(p, old, name, count - before, made + before);
    sysmem_freeptr(made);
    if (own_log)
        jpatcher_endlognewobjects(p);
}
