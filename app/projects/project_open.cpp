// Opening a project's items, closing them, and the project's "notify" and "filechanged"
// messages that follow its open documents and watched files.
#include <cstring>
#include <set>
#include <strings.h>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/fileinfo.h"
#include "kiv/filetypelist.h"
#include "kiv/filewatcher.h"
#include "kiv/jaccess.h"
#include "kiv/jed.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_recent.h"
#include "projects/project_window.h"

using kiv::objects::as_method;

namespace {

// Opens an item's file as a document or as text, and keeps x->openpatchers and each item's
// document pointer in step with what is open. attach_document registers the project with the
// document, so its later "free" reaches m_notify, which undoes the bookkeeping.
// project_close_document detaches first and does that bookkeeping itself. When neither window nor
// open patchers remain, m_notify queues the project's own free, and pending_frees guards against a
// project that goes before its turn.
constexpr t_fourcc kDeviceType = 0x61717664;  // 'aqvd'
constexpr t_fourcc kTextType = 0x54455854;    // 'TEXT'
constexpr t_fourcc kJsonType = 0x4A534F4E;    // 'JSON'

// Each call adds one to openpatchers, to be taken off once when the document goes, by m_notify or
// project_close_document. Call it only for an item that has no document yet.
void attach_document(t_project* x, t_dataspec* item, object* doc, t_fourcc type, long show)
{
    if (type != kDeviceType)
        object_attr_setobj(doc, gensym("project"), x);
    if (show)
        object_method(doc, gensym("vis"));
    object_attach_byptr_register(x, doc, gensym("nobox"));
    item->document = doc;
    project_update_deps(x, item);
    ++x->openpatchers;
}

// Returns 1 when the request was dealt with, which does not mean a document is attached: a file
// opened as text also gives 1. Callers that need the document must test item->document.
long open_located(t_project* x, t_dataspec* item, long show)
{
    char name[MAX_PATH_CHARS];
    short vol = 0;
    if (project_locate_dataspec(x, item, name, &vol, nullptr) != 0)
        return 0;
    // An item without a folder has its patcher in memory, so that object becomes the document and
    // nothing is loaded.
    if (item->path == PROJECT_NO_FOLDER && item->patcher) {
        attach_document(x, item, item->patcher, 0, show);
        return 1;
    }
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_DEVICES | TYPELIST_SNIPPETS, &count);
    t_fileinfo info{};
    const bool read = path_extendedfileinfo(name, vol, &info, types, count, 1) == 0;
    // Text and JSON load as documents only for the kinds the patchers category holds; the
    // others (data, code) are edited.
    const bool plaintext = (info.type == kTextType || info.type == kJsonType) &&
                           project_category_forkind(item->kind) != gensym("patchers");
    // Files with an unreadable, zero or unlisted type go to the text editor too. They get no
    // document and do not count in openpatchers.
    if (!read || !typelist_included(info.type, types, count) || info.type == 0 || plaintext)
        return jed_openfile(name, vol) == 0 ? 1 : 0;
    auto* doc = static_cast<object*>(fileload_type(name, vol, info.type));
    if (!doc)
        return 1;
    // Reached only when the load succeeded, so files that fail to load stay out of the recent
    // list.
    recent_add(name, vol, info.type, 0);
    attach_document(x, item, doc, info.type, show);
    return 1;
}

// Compares pointers and stops at the first match, so it also works for a document that is just
// being freed. Null means no item holds it.
t_dataspec* item_of_document(t_project* x, object* doc)
{
    struct Find {
        object* doc;
        t_dataspec* found;
    } find{doc, nullptr};
    project_iterate_specs(
        x,
        [](t_project*, t_dataspec* item, symbol*, void* data) -> long {
            auto* f = static_cast<Find*>(data);
            if (item->document != f->doc)
                return PROJECT_ITER_GOON;
            f->found = item;
            return PROJECT_ITER_STOP;
        },
        &find);
    return find.found;
}

// The projects waiting for their deferred free; one freed meanwhile leaves the set.
std::set<t_project*>& pending_frees()
{
    static std::set<t_project*> pending;
    return pending;
}

void free_deferred(t_project* x, symbol*, long, atom*)
{
    // The erase comes first because x may already be freed, and a project no longer in the set
    // must not be read. Window and count are tested again, since something may have been opened
    // after the free was queued.
    if (pending_frees().erase(x) && !x->window && x->openpatchers <= 0)
        object_free(x);
}

// A patcher the project opened went: its item forgets it; a project left without open
// patchers goes too.
void* m_notify(t_project* x, symbol*, symbol* msg, void* sender, void*)
{
    // While the project itself is being freed, its documents go as part of that, and it must not
    // be organized or queued here.
    if (x->freeing)
        return nullptr;
    if (msg == gensym("wclose") && sender == x->searchwindow) {
        // Search path edits are gathered while the window is open and cost one rebuild when it
        // closes.
        if (x->searchpathchanged)
            project_pathcache_rebuild(x);
        x->searchpathchanged = 0;
        return nullptr;
    }
    if (msg != gensym("free"))
        return nullptr;
    if (sender == x->searchwindow) {
        object_detach_byptr(x, sender);
        x->searchwindow = nullptr;
        return nullptr;
    }
    object_detach_byptr(x, sender);
    if (!jpatcher_is_patcher(static_cast<object*>(sender)))
        return nullptr;
    if (sender == x->window)
        project_window_freed(x);
    else if (t_dataspec* item = item_of_document(x, static_cast<object*>(sender))) {
        item->document = nullptr;
        --x->openpatchers;
        if (x->autoorganize)
            project_organize(x, 0);
    }
    // The free waits for a later turn because this code still runs inside a message to x.
    // insert(x).second is false when x is already waiting, so a window and a last patcher closing
    // together queue one free, not two.
    if (!x->window && x->openpatchers <= 0 && pending_frees().insert(x).second)
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&free_deferred)), nullptr, 0, nullptr);
    return nullptr;
}

void m_filechanged(t_project* x, const char* name, t_atom_long vol)
{
    (void)vol;
    if (x->freeing)
        return;
    // Without a name there is no single item to update. Organizing is tried first if it is on;
    // when it reports nothing done, the watchers stop while the path cache is rebuilt and then
    // start again.
    if (!name || !name[0]) {
        if (x->autoorganize && project_organize(x, 0))
            return;
        project_filewatchers_stop(x);
        project_pathcache_rebuild(x);
        project_filewatchers_start(x);
        return;
    }
    t_dataspec* item = project_finditem_anywhere(x, name);
    t_project_itemnotice notice{};
    std::snprintf(notice.name, sizeof notice.name, "%s", name);
    if (item) {
        short found = 0;
        // The lookup writes the found name into the notice. If it fails, vol stays 0 from the
        // initializer, and the notice still goes out.
        if (project_locate_dataspec(x, item, notice.name, &found, nullptr) == 0)
            notice.vol = found;
        project_update_deps(x, item);
    }
    object_notify(x, gensym("modified"), &notice);
    qelem_set(x->update);
}

}  // namespace

// An item already open is only brought to the front, whatever show says, so it is not attached or
// counted twice.
long project_open_dataspec_vis(t_project* x, t_dataspec* item, long show)
{
    if (!x || !item)
        return 0;
    if (item->document) {
        object_method(item->document, gensym("front"));
        return 1;
    }
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x);
    // open_located has several early returns; keeping it a separate call ensures the begin and end
    // calls stay paired on each of them.
    project_opening_begin(x);
    const long result = open_located(x, item, show);
    project_opening_end(x);
    eventcontext_end();
    return result;
}

long project_open_dataspec(t_project* x, t_dataspec* item)
{
    return project_open_dataspec_vis(x, item, 1);
}

// Unlike project_open_dataspec_vis, leaves a document that is already open where it is. The result
// is null if there is no such item or if opening it gave no document.
object* project_open_patcher(t_project* x, symbol* name, long show)
{
    symbol* category = project_category_forkind(gensym("patcher"));
    t_dataspec* item = name ? project_spec_from_cat_item_impl(x, category, name, 1) : nullptr;
    if (!item)
        return nullptr;
    if (!item->document)
        project_open_dataspec_vis(x, item, show);
    return item->document;
}

// Loads a separate patcher from the file, even when the item is open. It is neither attached to
// the item nor counted in openpatchers, so m_notify won't hear of its end.
object* project_spec_getfilepatcher(t_project* x, t_dataspec* item)
{
    char name[MAX_PATH_CHARS];
    short vol = 0;
    if (!x || !item || project_locate_dataspec(x, item, name, &vol, nullptr) != 0 || vol == PROJECT_NO_FOLDER)
        return nullptr;
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    t_fileinfo info{};
    if (path_extendedfileinfo(name, vol, &info, types, count, 1) != 0 || !typelist_included(info.type, types, count))
        return nullptr;
    return static_cast<object*>(fileload_type(name, vol, info.type));
}

bool project_close_document(t_project* x, t_dataspec* item)
{
    object* doc = item->document;
    // Made before the close, because afterwards doc may be a dead pointer and only the watcher can
    // tell.
    t_objectdeletionwatcher* watch = objectdeletionwatcher_new(doc);
    // Detached first, so that m_notify does not run for this close and take the same document off
    // the count again.
    object_detach_byptr(x, doc);
    object_method(doc, gensym("wclose"));
    const bool survived = watch && !objectdeletionwatcher_wasobjectdeleted(watch);
    if (watch)
        object_free(watch);
    if (survived) {
        // The document refused to close, so it is attached again and its later end is noticed as
        // before.
        object_attach_byptr_register(x, doc, gensym("nobox"));
        return false;
    }
    item->document = nullptr;
    --x->openpatchers;
    return true;
}

long project_itfn_closeall(t_project* x, t_dataspec* item, symbol*, void*)
{
    // An item whose document is its own in-memory patcher is passed over; only documents loaded
    // from files are closed.
    if (!item->document || item->document == item->patcher)
        return PROJECT_ITER_GOON;
    if (!project_close_document(x, item))
        return PROJECT_ITER_STOP;
    item->reopen = 0;
    if (x->autoorganize)
        project_organize(x, 0);
    return PROJECT_ITER_GOON;
}

long project_itfn_updatepathids(t_project* x, t_dataspec* item, symbol*, void*)
{
    // The item's watcher is set aside during the lookup and put back before the item is watched
    // again in the folder found.
    t_filewatcher* keep = project_swap_watcher(x, item, nullptr);
    char name[MAX_PATH_CHARS];
    short vol = 0;
    project_locate_dataspec(x, item, name, &vol, nullptr);
    project_swap_watcher(x, item, keep);
    project_watch_dataspec_forfile(x, item, vol);
    if (item->document && (item->kind == gensym("patcher") || item->kind == gensym("helpfile"))) {
        eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x);
        object_method(item->document, gensym("updatepathids"));
        eventcontext_end();
    }
    return PROJECT_ITER_GOON;
}

// Must be called when a project is freed by another route; otherwise free_deferred would find it
// in the set and read freed memory.
void project_forget_pending_free(t_project* x)
{
    pending_frees().erase(x);
}

// Without "notify" here, m_notify would not hear of a document's end, and openpatchers would not
// fall when the user closes one.
void project_items_addmethods(kivclass* c)
{
    class_addmethod(c, as_method(&m_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&m_filechanged), "filechanged", atomtype_cant, 0);
}
