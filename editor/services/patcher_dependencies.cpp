// A patcher's explicit dependency list, its save and restore, and the "dependency" message.
#include <cstring>

#include "files/fileref_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/collective.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/folders.h"
#include "kiv/fileref.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"

namespace kiv::editor {
namespace {

using kiv::files::fourcc;

// Keeps a patcher's explicit dependencies as a linked list of name and type pairs, and beside it a
// "dependencylist" object, made on demand and stored on the patcher, that reports dependencies
// with their sizes, dates and sources. The pairs are saved to and restored from a "dependencies"
// array in the patcher's dictionary; for a patcher in a project, restoring hands the items to the
// project instead. jpatcher_dependency turns the words of a message into calls on these functions.
// The list object is driven by named messages, so its class must be registered before one can be
// made.
t_dependency_savedialog s_savedialog = nullptr;

symbol* list_key()
{
    // Storing, finding and removing the cached list object must agree on this key.
    return gensym("##dependencylist##");
}

t_jpatcher_dependency* entry_at(t_jpatcher* p, t_atom_long i)
{
    // Gives null for a null patcher or a missing list, so callers test the entry before using it.
    return p && p->dependencies ? static_cast<t_jpatcher_dependency*>(linklist_getindex(p->dependencies, i)) : nullptr;
}

// The index of the first entry matching name and type (type 0: any), or -1.
t_atom_long find(t_jpatcher* p, symbol* name, t_fourcc type)
{
    // Names are compared as symbol pointers, which works because gensym gives one symbol per
    // spelling. With a.js and b.js in the list, b.js and type 0 give 1.
    for (t_atom_long i = 0, n = jpatcher_getnumdependencies(p); i < n; ++i)
        if (t_jpatcher_dependency* e = entry_at(p, i); e && e->name == name && (type == 0 || e->type == type))
            return i;
    return -1;
}

symbol* type_sym(t_fourcc type)
{
    symbol* s = nullptr;
    fileformat_filetypetosym(type, &s);
    // The empty symbol lets callers read the name without a null test.
    return s ? s : gensym("");
}

void update_editor(t_jpatcher* p)
{
    void* editor = nullptr;
    // An editor is found under this key on the patcher; without one, nothing is sent.
    if (object_obex_lookup(p, gensym("dependencies_editor"), &editor) == 0 && editor)
        object_method(editor, gensym("updatedependencies"));
}

void dump(t_jpatcher* p)
{
    post("patcher dependencies:");
    for (t_atom_long i = 0, n = jpatcher_getnumdependencies(p); i < n; ++i)
        if (t_jpatcher_dependency* e = entry_at(p, i))
            post("  %s (%s)", e->name->name, type_sym(e->type)->name);
}

void dumpall(t_jpatcher* p)
{
    // This may build the list object or refresh it for a changed patcher, so it can cost far more
    // than dump, which reads the explicit entries as they stand.
    object* list = jpatcher_getdependencylist(p);
    const t_atom_long n = dependencylist_getsize(list);
    // Cast to fit %d, as t_atom_long may be wider; the casts further down match their formats in
    // the same way.
    post("dependencies: %d total\n", static_cast<int>(n));
    for (t_atom_long i = 0; i < n; ++i) {
        t_dependency* d = dependencylist_getindex(list, i);
        if (!d)
            continue;
        post("  name=%s\n", d->name ? d->name->name : "");
        post("    type=%lld\n", static_cast<long long>(d->type));
        post("    flags=%s%s\n", (d->flags & DEPENDENCY_FLAG_EXPLICIT) ? "DEPENDENCY_FLAG_EXPLICIT" : "",
             (d->flags & DEPENDENCY_FLAG_FROMONLYFOLDER) ? ", DEPENDENCY_FLAG_FROMONLYFOLDER" : "");
        t_datetime t{};
        systime_secondstodate(d->modtime, &t);
        post("    diskfilemodtime=%.4d-%.2d-%.2d %.2d:%.2d:%.2d\n", t.year, t.month, t.day, t.hour, t.minute,
             t.second);
        post("    diskfilesize=%ld\n", static_cast<long>(d->size));
        post("    sources=[");
        const t_atom_long ns = d->sources ? linklist_getsize(d->sources) : 0;
        for (t_atom_long k = 0; k < ns; ++k) {
            auto* s = static_cast<symbol*>(linklist_getindex(d->sources, k));
            post("%s%s", s ? s->name : "", k + 1 < ns ? ", " : "");
        }
        post("]\n");
    }
}

// "build": a collective of every file the patcher uses, where the save dialog says.
void build(t_jpatcher* p)
{
    // A fresh list is made for the build and freed at the end, so the one cached on the patcher is
    // left alone.
    object* list = dependencylist_new(p);
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    t_fourcc type = fourcc("qv@c");
    // Tested left to right, so no dialog opens without a list to build from. A nonzero result or
    // an empty name ends the command with nothing written.
    if (list && s_savedialog && s_savedialog(name, &path, &type) == 0 && *name) {
        t_xpcoll* writer = nullptr;
        if (xpcoll_beginwrite(name, path, &writer) == 0 && writer) {
            // The list object does the writing, so the writer has to stay open through this call
            // and be ended before it is freed.
            object_method(list, gensym("buildcollective"), writer, nullptr);
            xpcoll_endwrite(writer);
            xpcoll_free(writer);
        }
    }
    if (list)
        object_free(list);
}

}  // namespace
}  // namespace kiv::editor

using namespace kiv::editor;
using kiv::files::fourcc;

extern "C" {

t_dependency_savedialog jpatcher_dependency_setsavedialog(t_dependency_savedialog fn)
{
    t_dependency_savedialog old = s_savedialog;
    s_savedialog = fn;
    return old;
}

object* dependencylist_new(t_jpatcher* p)
{
    // Null comes back where the class is not registered, and callers must allow for it. The caller
    // owns the new object unless it stores it on the patcher.
    if (!p || !class_findbyname(gensym("nobox"), gensym("dependencylist")))
        return nullptr;
    atom a;
    atom_setobj(&a, p);
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("dependencylist"), 1, &a));
}

void dependencylist_refresh(object* list)
{
    if (list)
        object_method(list, gensym("refresh"));
}

t_atom_long dependencylist_getsize(object* list)
{
    // The pointer-sized result carries the count itself, not an address.
    return list ? reinterpret_cast<t_atom_long>(object_method(list, gensym("getsize"))) : 0;
}

t_dependency* dependencylist_getindex(object* list, t_atom_long index)
{
    return list ? static_cast<t_dependency*>(object_method(list, gensym("getindex"), reinterpret_cast<void*>(index)))
                : nullptr;
}

t_atom_long jpatcher_getnumdependencies(t_jpatcher* p)
{
    return p && p->dependencies ? linklist_getsize(p->dependencies) : 0;
}

t_kiv_err jpatcher_getdependencyat(t_jpatcher* p, t_atom_long index, symbol** name, t_fourcc* type)
{
    t_jpatcher_dependency* e = entry_at(p, index);
    // The outputs are optional, and on failure they are still written, as null and 0, so a caller
    // does not read stale values.
    if (name)
        *name = e ? e->name : nullptr;
    if (type)
        *type = e ? e->type : 0;
    return e ? 0 : -1;
}

t_kiv_err jpatcher_adddependency(t_jpatcher* p, symbol* name, t_fourcc type)
{
    // A repeat is refused. Since type 0 matches whatever is there, adding a known name with type 0
    // fails, while one name with two different nonzero types makes two entries.
    if (!p || find(p, name, type) >= 0)
        return -1;
    t_kiv_err err = -1;
    // The list is made when first needed. Its memory flag makes it own the entry blocks, so
    // freeing the list frees them.
    if (!p->dependencies) {
        p->dependencies = linklist_new();
        if (p->dependencies)
            linklist_flags(p->dependencies, LINKLIST_FLAG_MEMORY);
    }
    auto* e = reinterpret_cast<t_jpatcher_dependency*>(sysmem_newptrclear(sizeof(t_jpatcher_dependency)));
    if (p->dependencies && e) {
        e->name = name;
        e->type = type;
        linklist_append(p->dependencies, e);
        err = 0;
    } else if (e) {
        // With no list to take it, the block has to be freed here.
        sysmem_freeptr(e);
    }
    update_editor(p);
    return err;
}

void jpatcher_cleardependencies(t_jpatcher* p)
{
    if (p && p->dependencies) {
        object_free(p->dependencies);
        // Nulled so that later reads count zero entries and the next add makes a new list.
        p->dependencies = nullptr;
    }
}

void jpatcher_cleardependencylist(t_jpatcher* p)
{
    void* list = nullptr;
    if (p && object_obex_lookup(p, list_key(), &list) == 0 && list) {
        // Taken off the patcher before it is freed, so the key does not lead to a dead object.
        object_obex_chuck(p, list_key());
        object_free(list);
    }
}

object* jpatcher_getdependencylist(t_jpatcher* p)
{
    if (!p)
        return nullptr;
    void* list = nullptr;
    if (object_obex_lookup(p, list_key(), &list) == 0 && list) {
        // A refresh is done just for a dirty patcher; otherwise the list is returned as last
        // built. It stays stored on the patcher, so callers must not free it.
        if (jpatcher_isdirty(p))
            dependencylist_refresh(static_cast<object*>(list));
        return static_cast<object*>(list);
    }
    object* made = dependencylist_new(p);
    if (made)
        object_obex_store(p, list_key(), made);
    return made;
}

void* jpatcher_savedependencies(t_jpatcher* p, t_dictionary* d)
{
    // Nothing is written for a project's patcher or an empty list. On restore, a missing array
    // means there are no entries.
    if (!p || !d || p->project || jpatcher_getnumdependencies(p) == 0)
        return nullptr;
    const t_atom_long n = jpatcher_getnumdependencies(p);
    t_atomarray* arr = atomarray_new(0, nullptr);
    // The array takes ownership of the item dictionaries appended below, so they are not freed
    // here.
    atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (t_atom_long i = 0; i < n; ++i) {
        t_jpatcher_dependency* e = entry_at(p, i);
        t_dictionary* item = dictionary_new();
        dictionary_appendsym(item, gensym("name"), e ? e->name : gensym(""));
        dictionary_appendsym(item, gensym("type"), type_sym(e ? e->type : 0));
        atom a;
        atom_setobj(&a, item);
        atomarray_appendatom(arr, &a);
    }
    dictionary_appendatomarray(d, gensym("dependencies"), reinterpret_cast<object*>(arr));
    return nullptr;
}

void* jpatcher_restoredependencies(t_jpatcher* p, t_dictionary* d)
{
    if (!p || !d)
        return nullptr;
    object* arr = nullptr;
    // Without an array, entries the patcher already holds are dropped. With one, its items are
    // added to those already there.
    if (dictionary_getatomarray(d, gensym("dependencies"), &arr) != 0 || !arr) {
        jpatcher_cleardependencies(p);
        return nullptr;
    }
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    for (long i = 0; i < ac; ++i) {
        auto* item = static_cast<t_dictionary*>(atom_getobj(av + i));
        // Checked before the item is read as a dictionary: an atom of another type or an object of
        // another class is passed over, and the rest still load.
        if (atom_gettype(av + i) != atomtype_object || !item || object_classname(item) != gensym("dictionary"))
            continue;
        symbol* name = nullptr;
        symbol* typesym = nullptr;
        dictionary_getsym(item, gensym("name"), &name);
        dictionary_getsym(item, gensym("type"), &typesym);
        if (!name)
            continue;
        t_fourcc type = 0;
        if (typesym)
            fileformat_symtofiletype(typesym, &type);
        // The patcher's own list refuses a repeated entry, and the loop simply moves on.
        if (!p->project) {
            jpatcher_adddependency(p, name, type);
        } else if (typesym == gensym("fold")) {
            // A folder name is resolved to a path id, which travels as a pointer-sized argument; a
            // name that does not resolve is skipped.
            short path = 0;
            if (nameinpath(name->name, &path) == 0)
                object_method(p->project, gensym("addfolder"), reinterpret_cast<void*>(static_cast<intptr_t>(path)));
        } else {
            // A file is split into its name and the path id of its folder, the two values the
            // project's "add" is given.
            short path = 0;
            char file[MAX_FILENAME_CHARS] = "";
            if (path_frompathname(name->name, &path, file) == 0)
                object_method(p->project, gensym("add"), gensym(file),
                              reinterpret_cast<void*>(static_cast<intptr_t>(path)));
        }
    }
    // Sent once after the loop rather than for each item.
    if (p->project)
        object_method(p->project, gensym("update"));
    return nullptr;
}

t_kiv_err jpatchercontroller_adddependency(object*, symbol* name, t_fourcc type)
{
    atom av[2];
    atom_setsym(av, name);
    atom_setsym(av + 1, type_sym(type));
    return -1;
}

t_kiv_err jpatchercontroller_removedependencyat(object* controller, t_atom_long index)
{
    auto* p = controller ? static_cast<t_jpatcher*>(object_method(controller, gensym("getpatcher"))) : nullptr;
    symbol* name = nullptr;
    t_fourcc type = 0;
    jpatcher_getdependencyat(p, index, &name, &type);
    return -1;
}

void jpatcher_dependency(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    if (!p || argc < 1 || atom_gettype(argv) != atomtype_symbol)
        return;
    const char* cmd = atom_getsym(argv)->name;
    // A command that lacks its argument matches no later branch either, so it is ignored just like
    // an unknown word.
    const bool witharg = argc >= 2;
    if (!std::strcmp(cmd, "add") && witharg) {
        symbol* name = atom_getsym(argv + 1);
        t_fourcc type = 0;
        if (name && *name->name) {
            // The message carries no type, so it is worked out from the file name.
            fileformat_type(name->name, &type);
            jpatchercontroller_adddependency(p->controller, name, type);
        }
    } else if (!std::strcmp(cmd, "addfolder") && witharg) {
        jpatchercontroller_adddependency(p->controller, atom_getsym(argv + 1), fourcc("fold"));
    } else if (!std::strcmp(cmd, "remove") && witharg) {
        jpatchercontroller_removedependencyat(p->controller, find(p, atom_getsym(argv + 1), 0));
    } else if (!std::strcmp(cmd, "removeat") && witharg) {
        jpatchercontroller_removedependencyat(p->controller, atom_getlong(argv + 1));
    } else if (!std::strcmp(cmd, "dump")) {
        dump(p);
    } else if (!std::strcmp(cmd, "dumpall")) {
        dumpall(p);
    } else if (!std::strcmp(cmd, "cleardependencylist")) {
        jpatcher_cleardependencylist(p);
    } else if (!std::strcmp(cmd, "build")) {
        build(p);
    }
}

}  // extern "C"
