// The image, snippet and video owners' shared methods.
#include "browser/media_owner.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "browser/owner_boxes.h"
#include "browser/sql_owner.h"
#include "collections/collection.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "prefs/simpleprefs.h"

namespace kiv::browser {

// Methods that several media category owners share, covering setup, collection tabs, the built-in
// content switch, SQL queries and details text. Setup fills the state and attaches to the
// collection manager, finalize attaches again if the manager has changed, close stores the results
// class, and teardown releases the rest. Tabs and queries both choose their collection list
// through the built-in flag, so a change of the check box refreshes both. SQL and details text
// live in buffers of the owner and are handed out as borrowed pointers. In a LIKE pattern a
// doubled percent sign matches the same as a single one.
const char* const kMediaOwnerBuiltinClause =
    "AND (_path NOT LIKE 'Q52:/%%' AND _path NOT LIKE './%%' AND _path NOT LIKE '%%examples%%')";

void mediaowner_addattributes(kivclass* c)
{
    categoryowner_addattributes(c, 0);
    class_addattr(c, attr_offset_new("results_classname", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_mediaowner, results_classname))));
}

void mediaowner_setup(t_mediaowner* x, const char* prefkey, char* builtin, long mosttabs)
{
    // Both pointers are kept, not copied, so the key and the flag must outlive the owner; close
    // reads the key again.
    x->prefkey = prefkey;
    x->builtin = builtin;
    x->texts = new MediaOwnerTexts;
    collectiontabs_init(&x->tabs, mosttabs);
    // This default stands unless the preferences hold a non-empty symbol under the key.
    x->results_classname = gensym("photogrid");
    symbol* stored = nullptr;
    if (t_dictionary* prefs = simpleprefs_dictionary())
        if (dictionary_getsym(prefs, gensym(prefkey), &stored) == 0 && stored && *stored->name)
            x->results_classname = stored;
    // The comparison inside reads x->manager, which setup does not set, so the owner's memory has
    // to arrive zeroed.
    mediaowner_follow_manager(&x->base.ob, &x->manager);
}

// Does nothing when there is no manager or the owner already follows the current one. The stored
// pointer changes only after a successful attach, so a failed attempt is tried again at the next
// finalize.
void mediaowner_follow_manager(object* owner, object** attached)
{
    object* manager = collection_manager();
    if (manager && manager != *attached && object_attach_byptr(owner, manager) == 0)
        *attached = manager;
}

void mediaowner_teardown(t_mediaowner* x)
{
    // Detaches only from the manager that is still current; a pointer to an earlier one is
    // compared but not used.
    if (x->manager && x->manager == collection_manager())
        object_detach_byptr(x, x->manager);
    ownerbox_builtin_free(x, x->checkbox, x->checklabel);
    collectiontabs_free(&x->tabs);
    // SQL and details pointers handed out earlier end here.
    delete x->texts;
    x->texts = nullptr;
}

// A null flag gives 1, a flag of 0 gives 0 and a flag of 1 gives 1, so owners without a check box
// use list 1.
int mediaowner_tablist(t_mediaowner* x)
{
    return x->builtin && !*x->builtin ? 0 : 1;
}

void mediaowner_filtertab(t_mediaowner* x, t_dictionary** tabs)
{
    if (tabs)
        *tabs = collectiontabs_tabs(&x->tabs, mediaowner_tablist(x));
}

// The tab number counts within the list that filtertab used, so it keeps its meaning only while
// the built-in flag stays the same.
void mediaowner_ouc_dictionary(t_mediaowner* x, t_atom_long tab, t_atom_long, t_dictionary** query)
{
    if (query)
        *query = collectiontabs_query(&x->tabs, mediaowner_tablist(x), tab);
}

void mediaowner_finalize(t_mediaowner* x, t_atom_long flag)
{
    mediaowner_follow_manager(&x->base.ob, &x->manager);
    collectiontabs_finalize(&x->tabs, flag);
}

void mediaowner_option_layout(t_mediaowner* x, object* browser, object* patcher, object*, t_rect* r)
{
    x->browser = browser;
    if (x->builtin)
        ownerbox_builtin_layout(x, patcher, r, *x->builtin, x->checkbox, x->checklabel);
}

void mediaowner_notify(t_mediaowner* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Messages from the check box end in this branch; those from other senders go on to the tabs.
    if (sender && sender == x->checkbox) {
        if (msg != gensym("modified") || !x->builtin)
            return;
        *x->builtin = ownerbox_value(x->checkbox, 0) != 0 ? 1 : 0;
        if (x->browser) {
            // The tabs come first, because the flag has just switched their list and the query is
            // built from a tab of it.
            object_method(x->browser, gensym("updatefiltertabs"));
            object_method(x->browser, gensym("sendquery"));
        }
        return;
    }
    collectiontabs_notify(&x->tabs, msg, sender, data);
}

void mediaowner_close(t_mediaowner* x)
{
    collectiontabs_close(&x->tabs);
    if (t_dictionary* prefs = simpleprefs_dictionary())
        dictionary_appendsym(prefs, gensym(x->prefkey), x->results_classname);
    ownerbox_builtin_free(x, x->checkbox, x->checklabel);
}

void mediaowner_createpreviewcomponent(void*, object*, void** component)
{
    if (component)
        *component = nullptr;
}

void mediaowner_makedetails(t_mediaowner* x, t_dictionary* entry, char** text, char* flag)
{
    mediaowner_details(x, entry, true, text, flag);
}

bool mediaowner_searchclause(symbol* search, std::string* clause)
{
    char text[4096];
    categoryowner_searchclause(search, "_filename", 0, text, sizeof text);
    *clause = text;
    // An empty clause is a failure only when there was something to search for: a null or empty
    // search returns true with an empty clause.
    return !(search && *search->name && !text[0]);
}

void mediaowner_query(t_mediaowner* x, symbol* search, char** sql, const char* format, const char* second,
                      const char* third)
{
    if (!sql)
        return;
    *sql = nullptr;
    std::string clause;
    if (!mediaowner_searchclause(search, &clause))
        return;
    // The three-argument form is used only when third is given, so the format's placeholders must
    // match the number of texts passed.
    mediaowner_handsql(x, third ? sqlowner_fill(format, {clause, second, third}) : sqlowner_fill(format, {clause, second}),
                       sql);
}

// The owner keeps the text, so the caller must not free it, and the pointer holds only until the
// next query or teardown.
void mediaowner_handsql(t_mediaowner* x, std::string text, char** sql)
{
    x->texts->sql = std::move(text);
    *sql = x->texts->sql.data();
}

// The first label is looked up for translation exactly as passed, so callers give the whole label.
void mediaowner_viewcontrol(const char* first, symbol** grid, symbol** list)
{
    if (grid)
        *grid = gensym_tr(first);
    if (list)
        *list = gensym_tr("View by Name");
}

// Tries the symbol form first, then the string form. The result is borrowed, which is why the
// details method copies it at once.
const char* mediaowner_metatext(t_dictionary* metadata, const char* key)
{
    if (!metadata)
        return nullptr;
    symbol* s = nullptr;
    if (dictionary_getsym(metadata, gensym(key), &s) == 0 && s)
        return s->name;
    const char* text = nullptr;
    return dictionary_getstring(metadata, gensym(key), &text) == 0 ? text : nullptr;
}

t_dictionary* mediaowner_metadata(t_dictionary* entry)
{
    object* meta = nullptr;
    if (!entry || dictionary_getdictionary(entry, gensym("metadata"), &meta) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(meta);
}

const char* mediaowner_filename(t_dictionary* entry)
{
    symbol* name = nullptr;
    return entry && dictionary_getsym(entry, gensym("filename"), &name) == 0 && name ? name->name : "";
}

void mediaowner_details(t_mediaowner* x, t_dictionary* entry, bool dimensions, char** text, char* flag)
{
    if (flag)
        *flag = 0;
    if (!text)
        return;
    // One buffer serves each call, so a new call overwrites the previous details. A null entry
    // gives an empty string, not null.
    std::string& out = x->texts->details;
    out.clear();
    if (entry) {
        out = std::string("<b>") + mediaowner_filename(entry) + "</b> ";
        t_dictionary* meta = mediaowner_metadata(entry);
        long ac = 0;
        atom* av = nullptr;
        // Exactly two atoms are required because both av and av + 1 are read; 640 and 480 become
        // "(640 x 480)".
        if (dimensions && meta && dictionary_getatoms(meta, gensym("dimensions"), &ac, &av) == 0 && ac == 2) {
            // Two 64-bit numbers of up to 20 characters plus 5 of punctuation and the terminator
            // need 46 bytes, so nothing is cut.
            char size[96];
            std::snprintf(size, sizeof size, "(%lld x %lld)", static_cast<long long>(atom_getlong(av)),
                          static_cast<long long>(atom_getlong(av + 1)));
            out += size;
        }
        if (const char* path = mediaowner_metatext(meta, "path"))
            out += std::string("<br />") + path;
    }
    *text = out.data();
}

// The caller receives a new dictionary, or null if none could be made; a null path is stored as an
// empty symbol.
t_dictionary* mediaowner_pathmetadata(const char* path)
{
    t_dictionary* d = dictionary_new();
    if (d)
        dictionary_appendsym(d, gensym("path"), gensym(path ? path : ""));
    return d;
}

}  // namespace kiv::browser
