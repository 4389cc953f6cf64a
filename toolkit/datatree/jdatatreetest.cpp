// "jdatatreetest": shows the search path's default folder as a tree of folders and files.
// Every item carries a folder record; the box hears each item's "free" and frees its record.
#include <cstring>

#include "classes/method_call.h"
#include "datatree/datatree_box.h"
#include "datatree/datatree_internal.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jdatatree.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::toolkit {

void jdatatreetest_initclass();

namespace {

using kiv::objects::as_method;

// A 16-byte kernel block: a folder (its own path) or a file (its folder's path), and a name.
struct FolderRecord {
    short isfolder;
    short path;
    symbol* name;
};
static_assert(sizeof(FolderRecord) == 16);

struct t_jdatatreetest {
    t_datatreebox base;
    void* outlet;
    FolderRecord* rootrec;
};

kivclass* s_jdatatreetest = nullptr;

FolderRecord* record_new(short isfolder, short path, symbol* name)
{
    auto* r = reinterpret_cast<FolderRecord*>(sysmem_newptrclear(sizeof(FolderRecord)));
    if (r)
        *r = FolderRecord{isfolder, path, name};
    return r;
}

// The last part of the folder's path name.
symbol* folder_name(short path)
{
    char full[MAX_PATH_CHARS] = "";
    if (path_topathname(path, "", full) != 0)
        return gensym("");
    size_t n = std::strlen(full);
    while (n > 1 && full[n - 1] == '/')
        full[--n] = 0;
    const char* slash = std::strrchr(full, '/');
    return gensym(slash && slash[1] ? slash + 1 : full);
}

// An item for the record, which the box hears; null (the record left to the caller) when none
// could be made.
t_jdatatreeitem* make_item(t_jdatatreetest* x, FolderRecord* r)
{
    t_jdatatreeitem* item = jdatatreeitem_new(r->name, r);
    if (item)
        object_attach_byptr_register(x, item, gensym("nobox"));
    return item;
}

void build_folder(t_jdatatreetest* x, short path, t_jdatatreeitem* parent)
{
    t_folderstate* folder = path_openfolder(path);
    if (!folder)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (name[0] == '.')
            continue;
        FolderRecord* r = record_new(0, path, gensym(name));
        if (!r)
            continue;
        short subfolder = 0;
        if (type == FILEFORMAT_FOLDER_TYPE) {
            char full[MAX_PATH_CHARS];
            char leaf[MAX_FILENAME_CHARS];
            if (path_topathname(path, name, full) == 0 && path_frompathname(full, &subfolder, leaf) == 0) {
                r->isfolder = 1;
                r->path = subfolder;
            }
        }
        t_jdatatreeitem* item = make_item(x, r);
        if (!item) {
            sysmem_freeptr(r);
            continue;
        }
        parent->treeitem->addSubItem(item->treeitem);
        if (r->isfolder)
            build_folder(x, subfolder, item);
    }
    path_closefolder(folder);
}

void jdatatreetest_newpatcherview(t_jdatatreetest* x, object* patcherview)
{
    if (!x->base.tree)
        return;
    // The root item carries the box's root record.
    t_jdatatreeitem* root = x->rootrec ? make_item(x, x->rootrec) : nullptr;
    if (root)
        build_folder(x, x->rootrec->path, root);
    jdatatree_patchervis(x->base.tree, patcherview, root);
}

void jdatatreetest_notify(t_jdatatreetest* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("free") || !sender || !object_classname_compare(sender, gensym("jdatatreeitem")))
        return;
    auto* item = static_cast<t_jdatatreeitem*>(sender);
    object_detach_byptr(x, item);
    auto* r = static_cast<FolderRecord*>(item->assoc);
    if (r == x->rootrec)
        x->rootrec = nullptr;
    if (r)
        sysmem_freeptr(r);
    item->assoc = nullptr;
    post("jdatatreetest: free called for %s", item->name ? item->name->name : "");
}

void* jdatatreetest_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = s_jdatatreetest ? static_cast<t_jdatatreetest*>(object_alloc(s_jdatatreetest)) : nullptr;
    if (!x)
        return nullptr;
    x->rootrec = nullptr;
    if (datatreebox_init(&x->base, argc, argv, &x->outlet)) {
        const short path = path_getdefault();
        x->rootrec = record_new(1, path, folder_name(path));
    }
    return x;
}

// Gives back the records of the item and those below it, which a view may keep after the box.
void release_records(t_jdatatreetest* x, t_jdatatreeitem* item)
{
    object_detach_byptr(x, item);
    if (item->assoc && item->assoc != x->rootrec)
        sysmem_freeptr(item->assoc);
    item->assoc = nullptr;
    if (!item->treeitem)
        return;
    for (int i = 0; i < item->treeitem->getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<DataTreeItemComponent*>(item->treeitem->getSubItem(i)))
            release_records(x, child->item());
}

void jdatatreetest_free(t_jdatatreetest* x)
{
    if (x->base.tree && x->base.tree->root)
        release_records(x, x->base.tree->root);
    datatreebox_free(&x->base);
    if (x->rootrec)
        sysmem_freeptr(x->rootrec);
    x->rootrec = nullptr;
}

}  // namespace

void jdatatreetest_initclass()
{
    if (s_jdatatreetest && class_findbyname(gensym("box"), gensym("jdatatreetest")) == s_jdatatreetest)
        return;
    kivclass* c = class_new("jdatatreetest", as_method(&jdatatreetest_new), as_method(&jdatatreetest_free),
                            sizeof(t_jdatatreetest), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    datatreebox_setup_class(c);
    class_addmethod(c, as_method(&jdatatreetest_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdatatreetest_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&datatreebox_freepatcherview), "freepatcherview", atomtype_cant, 0);
    s_jdatatreetest = datatreebox_register(c) == 0 ? c : nullptr;
}

}  // namespace kiv::toolkit
