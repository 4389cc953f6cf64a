// The class "jpatchercontroller": creation with its patcher, freeing, box notifications and the
// queries the menus use.
#include "classes/method_call.h"
#include "controller/controller_internal.h"
#include "undo/undo_internal.h"
#include "controller/edits_internal.h"
#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/jloadbang.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {

// Registers the patcher controller's class and covers a controller's life and its undo queries.
// jpatchercontroller_initclass has to run first, since jpatchercontroller_new allocates from the
// s_class it sets. Creation ties the controller to a patcher and gives it an undo manager, whose
// two stacks answer the queries about what can be undone or redone; undo and redo themselves go on
// to jpatchercontroller_undo_or_redo. Freeing gives back an open transaction's loadbang
// suspension, then releases the commands, the manager, the box lists and the log file.
void add_entry_point_methods(kivclass* c);
namespace {

kivclass* s_class = nullptr;

// Takes the pointer by reference so that the controller's field is null afterwards and a second
// call frees nothing.
void free_command(t_undoable_command*& c)
{
    if (c)
        object_free(c);
    c = nullptr;
}

void free_atoms(t_atom_long& count, atom*& atoms)
{
    if (atoms)
        sysmem_freeptr(atoms);
    atoms = nullptr;
    count = 0;
}

// Reacts only to "free": forget_box clears the dying box from the lists, so
// jpatchercontroller_free later meets a null entry instead of a dead object.
t_kiv_err notify(t_jpatchercontroller* x, symbol*, symbol* message, void* sender, void*)
{
    if (message == gensym("free") && sender)
        forget_box(x, sender);
    return 0;
}

t_undoable_command* top(t_linklist* stack)
{
    // Index 0 is the top of the stack.
    return static_cast<t_undoable_command*>(linklist_getindex(stack, 0));
}

// Null for a null controller and for one without an undo manager.
t_linklist* undo_stack(t_jpatchercontroller* x)
{
    return x && x->undomanager ? x->undomanager->undostack : nullptr;
}

t_linklist* redo_stack(t_jpatchercontroller* x)
{
    return x && x->undomanager ? x->undomanager->redostack : nullptr;
}

// A method table entry gets only the controller, so the direction is fixed here: 1 undoes, 0
// redoes.
void undo(t_jpatchercontroller* x)
{
    jpatchercontroller_undo_or_redo(x, 1);
}

void redo(t_jpatchercontroller* x)
{
    jpatchercontroller_undo_or_redo(x, 0);
}

void add_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    const Entry entries[] = {
        {as_method(&notify), "notify"},
        {as_method(&jpatchercontroller_begintransaction), "begintransaction"},
        {as_method(&jpatchercontroller_endtransaction), "endtransaction"},
        {as_method(&jpatchercontroller_canceltransaction), "canceltransaction"},
        {as_method(&jpatchercontroller_coalesce_next_transaction), "coalesce_next_transaction"},
        {as_method(&jpatchercontroller_canundo), "canundo"},
        {as_method(&jpatchercontroller_canredo), "canredo"},
        {as_method(&jpatchercontroller_topundoname), "topundoname"},
        {as_method(&jpatchercontroller_topredoname), "topredoname"},
        {as_method(&jpatchercontroller_topserialnumber), "topserialnumber"},
        {as_method(&jpatchercontroller_topundocategory), "topundocategory"},
        {as_method(&jpatchercontroller_topredocategory), "topredocategory"},
        {as_method(&undo), "undo"},
        {as_method(&redo), "redo"},
        {as_method(&jpatchercontroller_restoreundofromdictionary), "restoreundofromdictionary"},
    };
    // With atomtype_cant the methods can be called from C but not by messages in a patcher, and
    // their arguments aren't checked, so a caller has to match the function's signature.
    for (const Entry& e : entries)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    add_edit_methods(c);
    add_geometry_edit_methods(c);
    add_attr_edit_methods(c);
    add_view_command_methods(c);
    add_entry_point_methods(c);
}

}  // namespace
}  // namespace kiv::editor::controller

extern "C" {

t_kiv_err jpatchercontroller_initclass(void)
{
    using namespace kiv::editor::controller;
    using kiv::objects::as_method;
    // A repeated call succeeds without registering a second class.
    if (s_class)
        return 0;
    kivclass* c = class_new("jpatchercontroller", as_method(&jpatchercontroller_new),
                            as_method(&jpatchercontroller_free), sizeof(t_jpatchercontroller), nullptr,
                            atomtype_cant, 0);
    if (!c)
        return -1;
    class_obexoffset_set(c, offsetof(t_jpatchercontroller, obex));
    add_methods(c);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only once registration has succeeded; after a failure it stays null and the next call
    // tries again.
    s_class = c;
    return 0;
}

t_jpatchercontroller* jpatchercontroller_new(t_jpatcher* patcher)
{
    using namespace kiv::editor::controller;
    auto* x = static_cast<t_jpatchercontroller*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->patcher = patcher;
    x->undomanager = undomanager_new(reinterpret_cast<object*>(x));
    return x;
}

void jpatchercontroller_free(t_jpatchercontroller* x)
{
    using namespace kiv::editor::controller;
    if (!x)
        return;
    // An open transaction holds one loadbang suspension of the whole program.
    if (x->current)
        loadbang_resume();
    x->nesting = 0;
    free_command(x->current);
    free_command(x->merged);
    free_command(x->savedtextcommand);
    free_command(x->savedboxcommand);
    if (x->undomanager)
        object_free(x->undomanager);
    x->undomanager = nullptr;
    // Boxes still listed are detached before their array goes; entries cleared by forget_box are
    // null and skipped.
    for (t_atom_long i = 0; i < x->newboxcount; ++i)
        if (auto* box = atom_getobj(x->newboxes + i))
            object_detach_byptr(x, box);
    free_atoms(x->newboxcount, x->newboxes);
    free_atoms(x->selectedboxcount, x->selectedboxes);
    free_atoms(x->selectedlinecount, x->selectedlines);
    // An empty logname means there is no log file to delete; the name is cleared only after the
    // deletion has used it.
    if (x->logname[0])
        kiv::editor::undo::log_delete_file(x->logpath, x->logname);
    x->logpath = 0;
    x->logname[0] = 0;
}

t_jpatcher* jpatchercontroller_getpatcher(object* x)
{
    using namespace kiv::editor::controller;
    // The argument may be an object of another class, so it is checked before the cast.
    // object_isnogood comes ahead of object_classname, which needs a valid object, and until the
    // class is registered nothing can be a controller.
    if (!x || object_isnogood(x) || !s_class || object_classname(x) != gensym("jpatchercontroller"))
        return nullptr;
    return reinterpret_cast<t_jpatchercontroller*>(x)->patcher;
}

t_atom_long jpatchercontroller_canundo(t_jpatchercontroller* x)
{
    return linklist_getsize(kiv::editor::controller::undo_stack(x)) > 0 ? 1 : 0;
}

t_atom_long jpatchercontroller_canredo(t_jpatchercontroller* x)
{
    return linklist_getsize(kiv::editor::controller::redo_stack(x)) > 0 ? 1 : 0;
}

const char* jpatchercontroller_topundoname(t_jpatchercontroller* x)
{
    t_undoable_command* c = kiv::editor::controller::top(kiv::editor::controller::undo_stack(x));
    // An empty stack gives an empty string, not null, so the caller can use the result as text
    // directly.
    return c ? c->name : "";
}

const char* jpatchercontroller_topredoname(t_jpatchercontroller* x)
{
    t_undoable_command* c = kiv::editor::controller::top(kiv::editor::controller::redo_stack(x));
    return c ? c->name : "";
}

t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller* x)
{
    return x ? undomanager_topserialnumber(x->undomanager) : 0;
}

symbol* jpatchercontroller_topundocategory(t_jpatchercontroller* x)
{
    t_undoable_command* c = kiv::editor::controller::top(kiv::editor::controller::undo_stack(x));
    // As with the name, an empty stack gives the empty symbol instead of null.
    return c ? c->category : gensym("");
}

symbol* jpatchercontroller_topredocategory(t_jpatchercontroller* x)
{
    t_undoable_command* c = kiv::editor::controller::top(kiv::editor::controller::redo_stack(x));
    return c ? c->category : gensym("");
}

void jpatchercontroller_restoreundofromdictionary(t_jpatchercontroller* x, struct _dictionary* d)
{
    // Without a controller or a manager the dictionary is left unread.
    if (x && x->undomanager)
        undomanager_fromdictionary(x->undomanager, d);
}

}
