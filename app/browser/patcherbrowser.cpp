// The patcher browser pane: queries, filter tabs, results callbacks, view switch, drags and the
// hand-off to the unified browser.
#include "browser/patcherbrowser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appobject/attribute_patcher.h"
#include "browser/browsermodel.h"
#include "browser/categoryowner.h"
#include "browser/patcherbrowser_parts.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"
#include "kiv/jpopupmenu.h"
#include "kiv/command.h"
#include "kiv/jrgba.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Runs a browsing pane over an owner view. A category owner supplies the tabs, results class,
// details and options, and the pane builds boxes for them in its own patcher. A tab or search
// change becomes a query for a model shared between panes; the answer arrives as a notification,
// is copied into the pane, and the results box reads its rows back through the callbacks. The
// classes must be registered before a pane is made, and opening ends with the first query. Closing
// or reopening that starts from the pane's own clicks is deferred, because it frees the pane.
constexpr std::size_t kPbTextChars = 255;

struct t_browserdragger {
    // Must stay the first field: dragger pointers are handed out as object pointers and cast back.
    object ob;
    t_patcherbrowser* browser;
    t_atom_long row;
    symbol* dragrole;
    // What the row's dictionary gives as its filename, or the empty symbol, so it is not null once
    // browserdragger_new has filled it.
    symbol* filename;
    symbol* name;
};

kivclass* s_pb_class = nullptr;
kivclass* s_pb_dragger_class = nullptr;
// Maps an owner view to its open pane. The key is the view's address written in decimal and made a
// symbol.
t_hashtab* s_pb_instances = nullptr;
// The last owner-made tab query for a category, with the search text, kept here so that it
// outlives the pane.
t_dictionary* s_pb_selectedtabs = nullptr;
// Made by the first pane that opens and then shared; panes attach to it to hear its results.
t_browsermodel* s_pb_model = nullptr;
symbol* s_pb_lastcategory = nullptr;
t_jdrag* s_pb_jdrag = nullptr;  // the shared drag object
// The patcherview class that already carries the menu command, so that it isn't added to the same
// class twice.
kivclass* s_pb_commandview = nullptr;

symbol* pb_sym(const char* s)
{
    return gensym(s);
}

// Builds the key under which a category's tab is remembered: browser_images gives
// patcherbrowser_browser_images_selectedtab. The name space isn't part of it, so panes on the same
// category share one entry.
symbol* pb_tabkey(t_patcherbrowser* x)
{
    char key[kPbTextChars + 1];
    std::snprintf(key, sizeof key, "patcherbrowser_%s_%s", x->category ? x->category->name : "", "selectedtab");
    return pb_sym(key);
}

// The slot owns its dictionary: the old one is freed before the new one goes in. Passing null just
// empties the slot. The new dictionary must not be the one already in the slot, as it would be
// freed first.
void pb_replace(t_dictionary*& slot, t_dictionary* with)
{
    if (slot)
        object_free(slot);
    slot = with;
}

// Gives the caller a dictionary of its own. A null source yields an empty dictionary, not null.
t_dictionary* pb_copy(t_dictionary* d)
{
    t_dictionary* c = dictionary_new();
    if (d && c)
        dictionary_copyunique(c, d);
    return c;
}

void pb_remember_tab(t_patcherbrowser* x, t_dictionary* query)
{
    if (!query || !s_pb_selectedtabs)
        return;
    // The copy is what goes into the store, so the pane can free or replace its own query later.
    // The filter key is added only for a search that isn't empty, so an entry made after the
    // search was cleared has none to restore.
    t_dictionary* copy = pb_copy(query);
    if (x->searchtext && x->searchtext->name[0])
        dictionary_appendsym(copy, pb_sym("filter"), x->searchtext);
    dictionary_appenddictionary(s_pb_selectedtabs, pb_tabkey(x), reinterpret_cast<object*>(copy));
}

symbol* pb_owner_sym(t_patcherbrowser* x, const char* attr)
{
    return x->owner ? object_attr_getsym(x->owner, pb_sym(attr)) : nullptr;
}

// Owners implement only the messages they need, so callers ask here before sending an optional
// one. No owner counts as not having it.
bool pb_owner_has(t_patcherbrowser* x, const char* message)
{
    return x->owner && zgetfn(x->owner, pb_sym(message));
}

// The row dictionary at the position, or null.
t_dictionary* pb_row(t_patcherbrowser* x, t_atom_long row)
{
    if (!x->current || row < 0)
        return nullptr;
    // The atoms and the row dictionary belong to x->current and are not freed here. The row stays
    // valid only until the next results replace that dictionary.
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(x->current, pb_sym("results"), &ac, &av) != 0 || row >= ac)
        return nullptr;
    return atom_gettype(av + row) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(av + row)) : nullptr;
}

// Accepts a null dictionary and a missing key alike, giving null, so the result of pb_row or
// pb_tab can be passed straight in.
symbol* pb_row_sym(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    return d && dictionary_getsym(d, pb_sym(key), &s) == 0 ? s : nullptr;
}

long pb_tabcount(t_patcherbrowser* x)
{
    long ac = 0;
    atom* av = nullptr;
    return x->tabs && dictionary_getatoms(x->tabs, pb_sym("tabs"), &ac, &av) == 0 ? ac : 0;
}

// Lends the tab's dictionary out of x->tabs; a position outside the list or an atom that isn't an
// object gives null.
t_dictionary* pb_tab(t_patcherbrowser* x, long i)
{
    long ac = 0;
    atom* av = nullptr;
    if (!x->tabs || dictionary_getatoms(x->tabs, pb_sym("tabs"), &ac, &av) != 0 || i < 0 || i >= ac)
        return nullptr;
    return atom_gettype(av + i) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(av + i)) : nullptr;
}

std::vector<symbol*> pb_subcategories(t_dictionary* tab)
{
    std::vector<symbol*> out;
    long ac = 0;
    atom* av = nullptr;
    if (tab && dictionary_getatoms(tab, pb_sym("subcategories"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getsym(av + i));
    return out;
}

// Queries.

void pb_sendquery(t_patcherbrowser* x)
{
    // The model is created when a pane opens; without one there is nobody to ask, and the pane
    // keeps the results it has.
    if (!s_pb_model)
        return;
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, pb_sym("text"), x->searchtext);
    dictionary_appendsym(d, pb_sym("category"), x->category ? x->category : pb_sym(""));
    dictionary_appendsym(d, pb_sym("classnamespace"), x->name_space ? x->name_space : pb_sym("box"));
    // The tab query goes in as a copy, because freeing d below takes its contents along and
    // x->tabquery must survive for the next query. The rows don't come back from this call but
    // through the results notification in pb_notify.
    dictionary_appenddictionary(d, pb_sym("extra"), reinterpret_cast<object*>(pb_copy(x->tabquery)));
    object_method(s_pb_model, pb_sym("query"), d);
    object_free(d);
}

void pb_tabquery_for(t_patcherbrowser* x, t_atom_long tab, t_atom_long sub)
{
    // The owner fills in the query for the tab and subcategory, and the pane takes it over.
    // Without an answer an empty dictionary is used, and then nothing is remembered, so an earlier
    // remembered tab stays as it was.
    t_dictionary* query = nullptr;
    if (pb_owner_has(x, "ouc_dictionary"))
        object_method(x->owner, pb_sym("ouc_dictionary"), tab, sub, &query);
    pb_replace(x->tabquery, query ? query : dictionary_new());
    if (query)
        pb_remember_tab(x, query);
}

void pb_filtertab_update(t_patcherbrowser* x, t_atom_long tab, t_atom_long sub)
{
    // The selected row's text includes the subcategory, so the row is repainted when that changes.
    // The query below is sent even when the subcategory is the same, since the tab may differ.
    if (sub != x->subcategory) {
        x->subcategory = sub;
        if (x->filtertab)
            object_method(jbox_get_object(x->filtertab), pb_sym("repaintrow"), tab);
    }
    pb_tabquery_for(x, tab, sub);
    pb_sendquery(x);
}

void pb_select_tab(t_patcherbrowser* x, t_atom_long tab)
{
    if (x->filtertab)
        object_attr_setlong(jbox_get_object(x->filtertab), pb_sym("selected"), tab);
    // A list box without a view sends nothing: the selection is handled here.
    const t_atom_long pending = x->pendingsubcategory < 0 ? 0 : x->pendingsubcategory;
    // A pending subcategory serves one selection; -1 means none is waiting and the first is used.
    x->pendingsubcategory = -1;
    pb_filtertab_update(x, tab, pending);
}

// Finds the remembered tab by its label rather than its position, so it survives a changed tab
// order. False tells pb_initquery to select the first tab instead.
bool pb_restore_tab(t_patcherbrowser* x)
{
    t_dictionary* remembered = nullptr;
    if (!s_pb_selectedtabs || dictionary_getdictionary(s_pb_selectedtabs, pb_tabkey(x),
                                                       reinterpret_cast<object**>(&remembered)) != 0 || !remembered)
        return false;
    // The search text is put back before the tab is looked for. Even when no tab matches, the
    // query for the first tab then carries the old filter, matching what the search box shows.
    if (symbol* filter = pb_row_sym(remembered, "filter")) {
        x->searchtext = filter;
        if (x->search)
            object_method(jbox_get_object(x->search), pb_sym("set"), filter);
    }
    symbol* label = pb_row_sym(remembered, "category");
    if (!label)
        return false;
    for (long i = 0; i < pb_tabcount(x); ++i) {
        // Symbols are unique for a given text, so comparing the pointers compares the labels.
        if (pb_row_sym(pb_tab(x, i), "label") != label)
            continue;
        const std::vector<symbol*> subs = pb_subcategories(pb_tab(x, i));
        symbol* sub = pb_row_sym(remembered, "subcategory");
        // Starts from the first subcategory, which stands if the remembered one has gone. With
        // subcategories A, B and C and B remembered, k is 1 and pb_select_tab picks that up.
        x->pendingsubcategory = 0;
        for (std::size_t k = 0; k < subs.size(); ++k)
            if (subs[k] == sub)
                x->pendingsubcategory = static_cast<t_atom_long>(k);
        pb_select_tab(x, i);
        return true;
    }
    return false;
}

// Sends the first query of a pane. With tabs it goes through tab selection, so that the selected
// row and the query agree; without tabs the owner is asked for tab 0, subcategory 0.
void pb_initquery(t_patcherbrowser* x)
{
    if (x->filtertab || pb_tabcount(x) > 0) {
        if (!pb_restore_tab(x))
            pb_select_tab(x, 0);
        return;
    }
    pb_tabquery_for(x, 0, 0);
    pb_sendquery(x);
}

void pb_updatefiltertabs(t_patcherbrowser* x)
{
    // The selection is read before the tabs are replaced and put back afterwards if it still fits:
    // with row 5 selected and three new tabs, it falls back to 0.
    t_atom_long selected = x->filtertab ? object_attr_getlong(jbox_get_object(x->filtertab), pb_sym("selected")) : 0;
    t_dictionary* tabs = nullptr;
    if (pb_owner_has(x, "filtertab"))
        object_method(x->owner, pb_sym("filtertab"), &tabs);
    // The dictionary from the owner becomes the pane's and is freed with it. An owner without the
    // message leaves null, which counts as no tabs.
    pb_replace(x->tabs, tabs);
    t_atom_long def = 0;
    x->defaulttab = tabs && dictionary_getlong(tabs, pb_sym("defaultvalue"), &def) == 0 ? def : 0;
    if (x->filtertab) {
        object_method(jbox_get_object(x->filtertab), pb_sym("refresh"));
        object_attr_setlong(jbox_get_object(x->filtertab), pb_sym("selected"), selected < pb_tabcount(x) ? selected : 0);
    }
}

// Boxes of the own patcher; null when the class is missing.
object* pb_box(t_patcherbrowser* x, const char* text)
{
    return x->patcher ? static_cast<object*>(newobject_sprintf(x->patcher, "%s", text)) : nullptr;
}

void pb_delete_box(t_patcherbrowser* x, object*& box)
{
    if (box && x->patcher)
        object_method(x->patcher, pb_sym("deleteobj"), box);
    // The pointer is cleared even without a patcher, so a box isn't used after its patcher has
    // gone.
    box = nullptr;
}

void pb_constructresults(t_patcherbrowser* x)
{
    // An owner that names no class, or an empty one, gets the plain list. pb_listshown and
    // patcherbrowser_layout apply the same rule and must change together with this one.
    symbol* cls = pb_owner_sym(x, "results_classname");
    if (!cls || !cls->name[0])
        cls = pb_sym("results");
    // The boxes below name their controller by this symbol, so it has to point to this pane before
    // they are made. The last pane to build its boxes holds the name.
    pb_sym("__patcherbrowser__")->binding = x;
    t_jrgba bg{1, 1, 1, 1}, off{};
    jcolor_getcolor(pb_sym("browser_background"), &bg, &off);
    symbol* kind = pb_owner_sym(x, "kind");
    char text[1024];
    std::snprintf(text, sizeof text,
                  "@kivclass %s @controllername %s @kind %s @fontsize 11 @fontname %s @patching_rect 10 10 10 10 "
                  "@multiselect %ld @bgcolor %.2f %.2f %.2f %.2f",
                  cls->name, "__patcherbrowser__", kind && kind->name[0] ? kind->name : "\"\"", "Arial",
                  x->owner ? static_cast<long>(object_attr_getchar(x->owner, pb_sym("multiselect"))) : 0L, bg.red,
                  bg.green, bg.blue, bg.alpha);
    x->results = pb_box(x, text);
    if (x->results) {
        if (pb_owner_has(x, "results_customize"))
            object_method(x->owner, pb_sym("results_customize"), x->results);
        // The pane listens to the object inside the box, which is why later detach calls also go
        // through jbox_get_object.
        object_attach_byptr_register(x, jbox_get_object(x->results), pb_sym("box"));
    }
    // Tabs get a list box of their own only beside the plain list, and only if the owner doesn't
    // lay out tabs itself. The prefix leads its callbacks to the filtertab_ methods instead of the
    // results_ ones.
    if (cls == pb_sym("results") && !pb_owner_has(x, "filtertab_layout"))
        x->filtertab = pb_box(x, "@kivclass results @controllername __patcherbrowser__ @fontsize 11 @fontname Arial "
                                 "@patching_rect 10 10 10 10 @prefix filtertab");
}

void pb_place(object* box, object* view, const t_rect& r)
{
    if (box) {
        // The setters take a pointer that isn't const, so each box gets a copy and the computed
        // layout stays intact. The rectangle is set for the patcher and, if there is one, for the
        // view.
        t_rect copy = r;
        jbox_set_patching_rect(box, &copy);
        if (view)
            jbox_set_rect_for_view(box, view, &copy);
    }
}

// Writes r only when the view reports at least four numbers. Callers can therefore fill in a
// default first and keep it when this returns false.
bool pb_view_rect(object* view, t_rect* r)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool got = view && object_attr_getvalueof(view, pb_sym("rect"), &ac, &av) == 0 && ac >= 4;
    if (got)
        *r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (av)
        sysmem_freeptr(av);
    return got;
}

// Count and pointer are cleared together, so a second call or a later restore finds nothing.
void pb_free_saved(t_patcherbrowser* x)
{
    if (x->saved)
        sysmem_freeptr(x->saved);
    x->saved = nullptr;
    x->savedcount = 0;
}

void pb_restore_selection(t_patcherbrowser* x)
{
    // The saved selection is applied once, after the new results box has refreshed, and then
    // dropped, so later refreshes don't bring it back. Without a results box it is dropped unused.
    if (x->saved && x->results)
        object_attr_setvalueof(jbox_get_object(x->results), pb_sym("selected"), x->savedcount, x->saved);
    pb_free_saved(x);
}

bool pb_listshown(t_patcherbrowser* x)
{
    symbol* cls = pb_owner_sym(x, "results_classname");
    return !cls || !cls->name[0] || cls == pb_sym("results");
}

// The active half's icon filled and caption coloured.
void pb_viewcontrol_state(t_patcherbrowser* x, bool list)
{
    // Left is the grid and right is the list, so the two halves always get opposite values.
    if (x->lefticon)
        object_method(jbox_get_object(x->lefticon), pb_sym("int"), static_cast<t_atom_long>(list ? 0 : 1));
    if (x->righticon)
        object_method(jbox_get_object(x->righticon), pb_sym("int"), static_cast<t_atom_long>(list ? 1 : 0));
    if (x->leftcaption)
        object_method(jbox_get_object(x->leftcaption), pb_sym("int"), static_cast<t_atom_long>(list ? 0 : 1));
    if (x->rightcaption)
        object_method(jbox_get_object(x->rightcaption), pb_sym("int"), static_cast<t_atom_long>(list ? 1 : 0));
}

void pb_handoff(t_patcherbrowser* x, symbol*, long, atom*)
{
    // Roomy enough for the longest text: 255 joined characters encode to at most 765, and the
    // prefix adds 8 and the end mark 1, giving 774.
    char text[3 * 2 * (kPbTextChars + 1) + 16];
    patcherbrowser_handofftext(x, text, sizeof text);
    atom av[2];
    atom_setsym(av, pb_sym(text));
    atom_setsym(av + 1, pb_sym("file"));
    object_new_typed(pb_sym("nobox"), pb_sym("unibrowser"), 2, av);
}

// The class.

void pb_free(t_patcherbrowser* x)
{
    if (x->ownerview)
        object_method(x->ownerview, pb_sym("commandupdate"));
    if (s_pb_model)
        object_detach_byptr(x, s_pb_model);
    if (object* app = static_cast<object*>(pb_sym("kiv")->binding))
        object_detach_byptr(x, app);
    if (x->ownerview) {
        // The pane leaves the owner's sidebar before its view goes.
        object* controller = static_cast<object*>(object_attr_getobj(x->ownerview, pb_sym("drawercontroller")));
        // The drawer is closed only if it still shows this pane's view; by now another view may
        // have taken it.
        if (x->view && controller && object_attr_getobj(controller, pb_sym("activeview")) == x->view)
            object_method(x->ownerview, pb_sym("closepatcherdrawer"));
        object_detach_byptr(x, x->ownerview);
        if (s_pb_instances)
            hashtab_chuckkey(s_pb_instances, pb_sym(std::to_string(reinterpret_cast<std::uintptr_t>(x->ownerview)).c_str()));
        x->ownerview = nullptr;
    }
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->search)
        object_detach_byptr(x, jbox_get_object(x->search));
    if (x->results)
        object_detach_byptr(x, jbox_get_object(x->results));
    if (object* p = x->patcher) {
        // The owner lets go of the boxes it laid out in the patcher.
        if (pb_owner_has(x, "close"))
            object_method(x->owner, pb_sym("close"));
        // Detached before it is freed, so that the patcher's own free notification doesn't come
        // back into pb_notify.
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
    // Another pane may have taken the name since, and its binding must stay.
    if (pb_sym("__patcherbrowser__")->binding == x)
        pb_sym("__patcherbrowser__")->binding = nullptr;
    if (x->draggers) {
        object_free(x->draggers);
        x->draggers = nullptr;
    }
    // A null replacement frees what the slot holds and leaves it empty.
    pb_replace(x->tabquery, nullptr);
    pb_replace(x->current, nullptr);
    pb_replace(x->tabs, nullptr);
    pb_free_saved(x);
}

symbol* pb_attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, pb_sym("getname"))) : nullptr;
}

// The deferred half of closing. It has the argument list defer_low calls with, and the pane is
// gone when it returns.
void pb_close(t_patcherbrowser* x, symbol*, long, atom*)
{
    object_free(x);
}

// The View menu's File Browser: opens the pane on the last category, or closes the open one.
void* cmd_patcherbrowser(void* view, symbol*, void*, void*, void*)
{
    auto* ownerview = static_cast<object*>(view);
    // The open pane is looked up by its view, so each view toggles its own pane.
    if (t_patcherbrowser* open = patcherbrowser_find(ownerview)) {
        object_free(open);
        return nullptr;
    }
    patcherbrowser_open(ownerview, s_pb_lastcategory ? s_pb_lastcategory : pb_sym("browser_images"), pb_sym("box"));
    return nullptr;
}

// Enabled only for a view that has both a patcher and a drawer controller, the two things the pane
// works with.
t_atom_long en_patcherbrowser(void* view, symbol*)
{
    return object_attr_getobj(view, pb_sym("patcher")) && object_attr_getobj(view, pb_sym("drawercontroller"));
}

void pb_reopen(t_patcherbrowser* x, symbol*, long ac, atom* av)
{
    // The fields are read first because patcherbrowser_open frees the pane already open on this
    // view, which is normally x itself. Nothing may touch x after that call.
    object* ownerview = x->ownerview;
    symbol* name_space = x->name_space;
    symbol* category = ac > 0 && av ? atom_getsym(av) : nullptr;
    if (ownerview && category)
        patcherbrowser_open(ownerview, category, name_space);
}

t_kiv_err pb_notify(t_patcherbrowser* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == pb_sym("free")) {
        if (sender == x->ownerview) {
            // Cleared first, so that pb_free skips the messages it would otherwise send to a view
            // that is going away. The pane is gone after the next line, and the rest of this
            // method leaves it alone.
            x->ownerview = nullptr;
            object_free(x);
        } else if (sender == x->patcher) {
            // The patcher is being freed from elsewhere. The owner lets go of its boxes, and the
            // pointers cleared below keep pb_free from freeing the patcher again or detaching from
            // boxes that went with it.
            if (pb_owner_has(x, "close"))
                object_method(x->owner, pb_sym("close"));
            x->patcher = nullptr;
            x->view = nullptr;
            x->results = x->filtertab = nullptr;
        }
    } else if (msg == pb_sym("attr_modified")) {
        symbol* attr = pb_attr_name(data);
        // A resized view lays the boxes out anew; the sender is checked because other attached
        // objects also report changed attributes.
        if (attr == pb_sym("rect") && sender == x->view) {
            t_rect r{};
            if (pb_view_rect(x->view, &r))
                patcherbrowser_layout(x, &r);
        }
        else if (attr == pb_sym("activewindow") && sender == pb_sym("kiv")->binding)
            defer_low(x, as_method(&pb_close), nullptr, 0, nullptr);
    } else if (msg == pb_sym("searchtext")) {
        x->searchtext = data ? static_cast<symbol*>(data) : pb_sym("");
        // An empty query (a category's "All" tab) is remembered too, for its search.
        if (x->tabquery)
            pb_remember_tab(x, x->tabquery);
        pb_sendquery(x);
    } else if (msg == pb_sym("results") && sender == s_pb_model) {
        // The pane keeps its own copy, so the rows it lends to callbacks don't depend on the
        // model's dictionary. It is in place before the refresh, which makes the box ask for the
        // count and the items again.
        pb_replace(x->current, pb_copy(static_cast<t_dictionary*>(data)));
        if (x->results)
            object_method(jbox_get_object(x->results), pb_sym("refresh"));
    } else if (msg == pb_sym("openquery")) {
        defer_low(x, as_method(&pb_handoff), nullptr, 0, nullptr);
    } else if (msg == pb_sym("results_refreshed")) {
        // Only now does the box have rows to select, so a selection saved by the view switch waits
        // for this message.
        pb_restore_selection(x);
    }
    return 0;
}

void pb_clickinscreen(t_patcherbrowser* x)
{
    // pb_popup sets the flag while its menu is up, so choosing from the menu doesn't close the
    // pane underneath it.
    if (!x->popupopen)
        defer_low(x, as_method(&pb_close), nullptr, 0, nullptr);
}

void pb_clickscreen_mousedown(t_patcherbrowser* x, object* area)
{
    // Only the right click area means the list; the left one, or a null area, gives the grid.
    patcherbrowser_setviewcontrol(x, area && area == x->rightclick ? 1 : 0);
}

void pb_shrink(t_patcherbrowser* x)
{
    if (x->shrunk)
        return;
    // Set once and not reset: from here on the pane waits for pb_mouseup to close it. Until then
    // it stays alive at a width of 1, keeping its position and height.
    x->shrunk = 1;
    if (x->view) {
        t_rect r{};
        if (pb_view_rect(x->view, &r)) {
            atom av[4];
            atom_setfloat(av, r.x);
            atom_setfloat(av + 1, r.y);
            atom_setfloat(av + 2, 1);
            atom_setfloat(av + 3, r.height);
            object_attr_setvalueof(x->view, pb_sym("rect"), 4, av);
        }
    }
}

void pb_mouseup(t_patcherbrowser* x)
{
    if (x->shrunk)
        defer_low(x, as_method(&pb_close), nullptr, 0, nullptr);
}

// Results callbacks.

void pb_results_getrowheight(t_patcherbrowser*, t_atom_long* h)
{
    if (h)
        *h = 22;
}

// Counts the rows of the current results, and reports 0 before the first answer has arrived.
void pb_results_count(t_patcherbrowser* x, t_atom_long* n)
{
    if (!n)
        return;
    long ac = 0;
    atom* av = nullptr;
    *n = x->current && dictionary_getatoms(x->current, pb_sym("results"), &ac, &av) == 0 ? ac : 0;
}

t_dictionary* pb_getnthresult(t_patcherbrowser* x, t_atom_long row)
{
    return pb_row(x, row);
}

// Hands out pointers into symbol names, which the caller must not free, hence mustfree 0. A
// missing name gives empty text, but a missing filename gives null. The info is left untouched
// unless the owner can supply it.
void pb_results_getitem(t_patcherbrowser* x, t_atom_long row, t_atom_long, char** text, char** filename, char** info,
                        char* mustfree)
{
    t_dictionary* d = pb_row(x, row);
    symbol* name = pb_row_sym(d, "displayname");
    if (text)
        *text = const_cast<char*>(name ? name->name : "");
    if (filename) {
        symbol* f = pb_row_sym(d, "filename");
        *filename = f ? const_cast<char*>(f->name) : nullptr;
    }
    if (info && pb_owner_has(x, "getresultinfo"))
        object_method(x->owner, pb_sym("getresultinfo"), row, d, info);
    if (mustfree)
        *mustfree = 0;
}

void pb_colour(const char* name, t_jrgba* out)
{
    // jcolor_getcolor also fills a second colour, which isn't needed here. A null out is skipped,
    // so callers can pass their optional places straight through.
    t_jrgba off{};
    if (out)
        jcolor_getcolor(pb_sym(name), out, &off);
}

void pb_results_itemcolors(t_patcherbrowser*, t_atom_long row, t_atom_long selected, t_jrgba* bg, t_jrgba* border,
                           t_jrgba* text)
{
    // Rows alternate by position: 0 and 2 take the light background, 1 and 3 the dark one.
    // Selection changes only the border.
    pb_colour(row % 2 ? "patcherbrowser_results_darkrowbg" : "patcherbrowser_results_lightrowbg", bg);
    if (border) {
        if (selected)
            pb_colour("patcherbrowser_results_selected", border);
        else
            *border = t_jrgba{0, 0, 0, 0};
    }
    pb_colour("patcherbrowser_results_textcolor", text);
}

void pb_results_itemselected(t_patcherbrowser* x, t_atom_long row)
{
    object* details = x->details ? jbox_get_object(x->details) : nullptr;
    // A negative row means nothing is selected, so the details are emptied and the owner isn't
    // asked.
    if (row < 0) {
        if (details)
            object_attr_setsym(details, pb_sym("text"), pb_sym(""));
        return;
    }
    char* text = nullptr;
    char mustfree = 0;
    if (pb_owner_has(x, "makedetails"))
        object_method(x->owner, pb_sym("makedetails"), pb_row(x, row), &text, &mustfree);
    if (details) {
        // The old text is cleared first, since the new text is sent as a prepend2 message and not
        // by setting the attribute.
        object_attr_setsym(details, pb_sym("text"), pb_sym(""));
        if (text) {
            atom a;
            atom_setsym(&a, pb_sym(text));
            object_method_typed(details, pb_sym("prepend2"), 1, &a, nullptr);
        }
    }
    // The owner says through mustfree whether the text is the caller's to free. This stands
    // outside the details check because the owner may have made text even when there is no details
    // box.
    if (text && mustfree)
        sysmem_freeptr(text);
}

object* pb_dragger_for(t_patcherbrowser* x, t_atom_long row)
{
    t_dictionary* d = pb_row(x, row);
    symbol* kind = pb_row_sym(d, "kind");
    // A row without a kind can't be dragged. The kind becomes the dragger's dragrole.
    if (!kind || !kind->name[0])
        return nullptr;
    return browserdragger_new(x, row, pb_row_sym(d, "filename"), kind);
}

void pb_results_getdrag(t_patcherbrowser* x, t_atom_long row, object** place)
{
    object* dragger = pb_dragger_for(x, row);
    if (dragger) {
        // Draggers made for the results box are collected in a list, made on first use, that
        // pb_free releases. A row that can't be dragged gives null and adds nothing.
        if (!x->draggers)
            x->draggers = linklist_new();
        linklist_append(x->draggers, dragger);
    }
    if (place)
        *place = dragger;
}

// Inserts the row into the owner's patcher by sending it a drag that holds this one row, so
// double-clicking and dropping share the patcher's insertdrag. This dragger isn't put in
// x->draggers, so it is freed here.
void pb_results_itemdblclick(t_patcherbrowser* x, t_atom_long row)
{
    object* dragger = pb_dragger_for(x, row);
    if (!dragger)
        return;
    t_jdrag* drag = jdrag_new();
    object* patcher = x->ownerview ? static_cast<object*>(object_attr_getobj(x->ownerview, pb_sym("patcher"))) : nullptr;
    if (!drag || !patcher) {
        object_free(dragger);
        return;
    }
    jdrag_addsource(drag, dragger, nullptr);
    object_method(patcher, pb_sym("insertdrag"), drag, x->ownerview);
    object_free(dragger);
}

void pb_results_previewcomponent(t_patcherbrowser* x, t_atom_long, void** place)
{
    if (pb_owner_has(x, "createpreviewcomponent"))
        object_method(x->owner, pb_sym("createpreviewcomponent"), x, place);
}

void pb_results_rowfilename(t_patcherbrowser* x, t_atom_long row, const char** place)
{
    symbol* f = pb_row_sym(pb_row(x, row), "filename");
    // Gives empty text for a missing filename, where pb_results_getitem gives null.
    if (place)
        *place = f ? f->name : "";
}

void pb_results_addmetadata(t_patcherbrowser* x, t_atom_long row, t_dictionary* into)
{
    t_dictionary* meta = nullptr;
    t_dictionary* d = pb_row(x, row);
    // Does nothing unless the row exists, has metadata and there is a dictionary to fill.
    if (d && into && dictionary_getdictionary(d, pb_sym("metadata"), reinterpret_cast<object**>(&meta)) == 0 && meta)
        dictionary_copyunique(into, meta);
}

void pb_results_contextmenu(t_patcherbrowser* x, t_atom_long row, t_atom_long item)
{
    if (pb_owner_has(x, "contextmenu"))
        object_method(x->owner, pb_sym("contextmenu"), x, row, item);
}

void pb_results_getcontextmenu(t_patcherbrowser* x, t_atom_long row, t_atom_long* count, symbol*** items)
{
    // Without an owner method the count and items are left as the caller set them.
    if (pb_owner_has(x, "getcontextmenu"))
        object_method(x->owner, pb_sym("getcontextmenu"), x, row, count, items);
}

// Filter tab callbacks.

void pb_filtertab_getrowheight(t_patcherbrowser* x, t_atom_long* h)
{
    if (h)
        *h = x->owner ? object_attr_getlong(x->owner, pb_sym("rowheight")) : 22;
}

// Registered for a double click on a tab, which has no action of its own.
void pb_filtertab_nothing(t_patcherbrowser*, t_atom_long) {}

// A selected tab also shows its subcategory, unless that is the first. With label Audio,
// subcategories All and Loops, and subcategory 1, the text is Audio Loops; with 0 it is just
// Audio. The joined text is allocated and marked with mustfree, while the plain label is only
// lent.
void pb_filtertab_getitem(t_patcherbrowser* x, t_atom_long row, t_atom_long selected, char** text, char**, char**,
                          char* mustfree)
{
    t_dictionary* tab = pb_tab(x, static_cast<long>(row));
    symbol* label = pb_row_sym(tab, "label");
    if (!label)
        label = pb_sym("");
    if (mustfree)
        *mustfree = 0;
    if (!text)
        return;
    *text = const_cast<char*>(label->name);
    const std::vector<symbol*> subs = pb_subcategories(tab);
    if (selected && x->subcategory > 0 && x->subcategory < static_cast<t_atom_long>(subs.size())) {
        char* made = sysmem_newptr(kPbTextChars + 1);
        // If memory runs out, the plain label set above stays, with mustfree still 0.
        if (!made)
            return;
        std::snprintf(made, kPbTextChars + 1, "%s %s", label->name, subs[static_cast<std::size_t>(x->subcategory)]->name);
        *text = made;
        if (mustfree)
            *mustfree = 1;
    }
}

void pb_filtertab_count(t_patcherbrowser* x, t_atom_long* n)
{
    if (n)
        *n = pb_tabcount(x);
}

void pb_filtertab_itemcolors(t_patcherbrowser*, t_atom_long, t_atom_long selected, t_jrgba* bg, t_jrgba* border,
                             t_jrgba* text)
{
    pb_colour(selected ? "toolbar_active_unique" : "patcherbrowser_results_textcolor", text);
    pb_colour("browser_background", bg);
    if (border)
        border->alpha = 0;
}

void pb_filtertab_itemselected(t_patcherbrowser* x, t_atom_long row)
{
    // Uses up a pending subcategory just as pb_select_tab does; a tab picked with none pending
    // starts at its first subcategory.
    const t_atom_long pending = x->pendingsubcategory < 0 ? 0 : x->pendingsubcategory;
    x->pendingsubcategory = -1;
    pb_filtertab_update(x, row, pending);
}

void pb_filtertab_itemsubmenucount(t_patcherbrowser* x, t_atom_long row, t_atom_long* n)
{
    // Zeroed first, so an owner without submenus reports none.
    if (n)
        *n = 0;
    if (pb_owner_has(x, "submenucount"))
        object_method(x->owner, pb_sym("submenucount"), row, n);
}

void pb_detailsaction(t_patcherbrowser* x, long ac, atom* av)
{
    // The first atom names a message for the owner and the rest are its arguments: the atoms open
    // and 3 send open with 3. A list that doesn't start with a symbol is ignored.
    if (x->owner && ac > 0 && av && atom_gettype(av) == atomtype_symbol)
        object_method_typed(x->owner, atom_getsym(av), ac - 1, av + 1, nullptr);
}

void pb_enableclickscreen(t_patcherbrowser*, t_atom_long) {}

// A popup menu of the items below the screen rectangle, the popup-open flag set while it shows;
// the chosen item (from 1), or 0.
int pb_popup(t_patcherbrowser* x, const std::vector<std::string>& items, t_rect below)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    // Item numbers start at 1 so that 0 can mean nothing was chosen.
    for (std::size_t i = 0; i < items.size(); ++i)
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, items[i].c_str(), nullptr, 0, 0, nullptr);
    x->popupopen = 1;
    const int choice = jpopupmenu_popup_belowrect(menu, 0, below);
    x->popupopen = 0;
    jpopupmenu_destroy(menu);
    return choice;
}

void pb_filtertab_itemsubmenupopup(t_patcherbrowser* x, t_atom_long row, t_rect* r)
{
    std::vector<std::string> items;
    for (symbol* s : pb_subcategories(pb_tab(x, static_cast<long>(row))))
        items.emplace_back(s ? s->name : "");
    if (items.empty() || !r)
        return;
    // Menu numbers start at 1 and subcategories at 0, so the third item gives subcategory 2.
    if (const int k = pb_popup(x, items, *r); k > 0)
        pb_filtertab_update(x, row, k - 1);
}

t_rect pb_screen_rect(object* box, object* view)
{
    t_rect r{};
    if (box && view)
        jbox_get_rect_for_view(box, view, &r);
    // Only the corner is converted to screen coordinates; width and height are passed on as they
    // are. Without a view the corner is 0, 0.
    t_atom_long sx = 0, sy = 0;
    if (view)
        patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
    return t_rect{static_cast<double>(sx), static_cast<double>(sy), r.width, r.height};
}

// The chooser: the categories by label; another one opens in this pane's place.
void pb_choosecategory(t_patcherbrowser* x, object* box)
{
    long count = 0;
    symbol** keys = nullptr;
    if (categoryowner_registeredkeys(&count, &keys) != 0 || count <= 0)
        return;
    std::vector<std::string> labels;
    std::vector<symbol*> categories;
    for (long i = 0; i < count; ++i) {
        object* owner = nullptr;
        // Categories with no owner in this name space are left out. Labels and categories are
        // added in pairs, so the choice k fits both lists at k - 1 even when keys were skipped.
        if (categoryowner_lookup(keys[i], x->name_space, &owner) != 0 || !owner)
            continue;
        symbol* label = object_attr_getsym(owner, pb_sym("label"));
        labels.emplace_back(label && label->name[0] ? label->name : keys[i]->name);
        categories.push_back(keys[i]);
    }
    const int k = pb_popup(x, labels, pb_screen_rect(box, x->view));
    // Cancelling the menu or choosing the current category changes nothing.
    if (k <= 0 || categories[static_cast<std::size_t>(k - 1)] == x->category)
        return;
    atom a;
    atom_setsym(&a, categories[static_cast<std::size_t>(k - 1)]);
    // Deferred because reopening frees this pane while its own chooser is still being handled. The
    // category travels as an atom.
    defer_low(x, as_method(&pb_reopen), nullptr, 1, &a);
}

// The drag source. The shared drag keeps its sources unowned: a drag holding one ends with it.

void dragger_free(t_browserdragger* x)
{
    if (!s_pb_jdrag)
        return;
    for (t_atom_long i = 0, n = jdrag_itemcount(s_pb_jdrag); i < n; ++i)
        if (jdrag_getobject(s_pb_jdrag, i) == &x->ob) {
            jdrag_new();
            return;
        }
}

void* dragger_getname_method(t_browserdragger* x, symbol** place)
{
    if (place)
        *place = x->name;
    return nullptr;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" {

// With the view control shown, the content starts right under its captions, which begin at 31 and
// are 24 high: 31 + 24 = 55.
double patcherbrowser_contenttop(char viewcontrol)
{
    return viewcontrol ? 55 : 31;
}

void patcherbrowser_computelayout(double w, double h, double d, double top, char listresults,
                                  t_patcherbrowser_layout* out)
{
    if (!out)
        return;
    // The content height leaves room for the details and a gap of 10 above them. With h 400, top
    // 55 and d 100, k is 235: the content ends at 290, the divider lies at 299 and the details
    // start at 300. Without details k is 345.
    const double k = h - top - d - (d != 0 ? 10 : 0);
    out->chooser = {5, 3, 70, 20};
    out->search = {94, 3, w - 97, 22};
    out->filtertab = {5, top, 115, k};
    // The list leaves 120 on the left for the tabs; another results class takes the full width.
    out->results = listresults ? t_rect{120, top, w - 120, k} : t_rect{0, top, w, k};
    // Without details, both the box and the divider are parked outside the visible area instead of
    // being removed.
    out->details = d != 0 ? t_rect{5, h - d, w - 10, d} : t_rect{-100, -100, 10, 10};
    out->divider = d != 0 ? t_rect{5, h - d - 1, w - 10, 1} : t_rect{-100, -100, 1, 1};
    out->leftcaption = {22, 31, 98, 24};
    out->rightcaption = {142, 31, 98, 24};
    out->lefticon = {7, 36, 12, 12};
    out->righticon = {127, 36, 12, 12};
    out->leftclick = {0, 31, 120, 24};
    out->rightclick = {120, 31, 120, 24};
}

void patcherbrowser_layout(t_patcherbrowser* x, t_rect* r)
{
    if (!x || !r)
        return;
    if (x->chooser)
        object_method(jbox_get_object(x->chooser), pb_sym("set"), pb_owner_sym(x, "label"));
    double top = patcherbrowser_contenttop(x->viewcontrolshown);
    if (pb_owner_has(x, "option_layout")) {
        // The owner gets the rectangle by pointer and may move it, and the content starts 29 below
        // its y. Left unchanged with the view control shown, that makes 54 + 29 = 83.
        t_rect option{0, x->viewcontrolshown ? 54.0 : 30.0, 240, 28};
        object_method(x->owner, pb_sym("option_layout"), x, x->patcher, x->view, &option);
        top = option.y + 29;
    }
    const double d = x->owner ? static_cast<double>(object_attr_getlong(x->owner, pb_sym("detailsheight"))) : 0;
    symbol* cls = pb_owner_sym(x, "results_classname");
    const char list = !cls || !cls->name[0] || cls == pb_sym("results");
    t_patcherbrowser_layout l{};
    patcherbrowser_computelayout(r->width, r->height, d, top, list, &l);
    pb_place(x->chooser, x->view, l.chooser);
    pb_place(x->search, x->view, l.search);
    if (x->filtertab)
        pb_place(x->filtertab, x->view, l.filtertab);
    else if (pb_owner_has(x, "filtertab_layout")) {
        t_rect tabs = l.filtertab;
        object_method(x->owner, pb_sym("filtertab_layout"), x, x->patcher, x->view, &tabs);
    }
    pb_place(x->results, x->view, l.results);
    pb_place(x->details, x->view, l.details);
    pb_place(x->divider, x->view, l.divider);
    if (x->viewcontrolshown) {
        pb_place(x->leftcaption, x->view, l.leftcaption);
        pb_place(x->rightcaption, x->view, l.rightcaption);
        pb_place(x->lefticon, x->view, l.lefticon);
        pb_place(x->righticon, x->view, l.righticon);
        pb_place(x->leftclick, x->view, l.leftclick);
        pb_place(x->rightclick, x->view, l.rightclick);
    }
}

void patcherbrowser_setviewcontrol(t_patcherbrowser* x, long list)
{
    if (!x)
        return;
    if (x->owner) {
        // Set on the owner before the boxes are rebuilt, since pb_constructresults and the layout
        // read the class from there.
        object_attr_setsym(x->owner, pb_sym("results_classname"), pb_sym(list ? "results" : "photogrid"));
        if (list && pb_owner_has(x, "close"))
            object_method(x->owner, pb_sym("close"));
    }
    pb_viewcontrol_state(x, list != 0);
    pb_free_saved(x);
    // The selection is taken from the old box before it is deleted. The atoms are kept for
    // pb_restore_selection, or freed at once when nothing is selected.
    if (x->results) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(jbox_get_object(x->results), pb_sym("selected"), &ac, &av) == 0 && ac > 0) {
            x->saved = av;
            x->savedcount = static_cast<long>(ac);
        } else if (av) {
            sysmem_freeptr(av);
        }
        object_detach_byptr(x, jbox_get_object(x->results));
    }
    pb_delete_box(x, x->results);
    pb_delete_box(x, x->filtertab);
    // From here the order matters: the new boxes must exist before they are placed, and the query
    // comes last so that its results reach the new box. If the view can't report its size, 240 by
    // 400 is used.
    pb_constructresults(x);
    t_rect r{0, 0, 240, 400};
    pb_view_rect(x->view, &r);
    patcherbrowser_layout(x, &r);
    pb_sendquery(x);
}

void patcherbrowser_handofftext(t_patcherbrowser* x, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    symbol* omni = x ? pb_owner_sym(x, "omnistring") : nullptr;
    // Joins the owner's omnistring and the search text with a space, cutting the whole at 255
    // characters. The space is there even if either part is empty.
    char joined[kPbTextChars + 1];
    std::snprintf(joined, sizeof joined, "%.*s %.*s", static_cast<int>(kPbTextChars), omni ? omni->name : "",
                  static_cast<int>(kPbTextChars), x && x->searchtext ? x->searchtext->name : "");
    // Encoding turns one byte into at most three characters, such as %20 for a space, and one more
    // place holds the end mark.
    std::vector<char> encoded(std::strlen(joined) * 3 + 1, 0);
    charset_urlencode(joined, encoded.data());
    std::snprintf(out, size, "#browse/%s", encoded.data());
}

void patcherbrowser_forgettabs(void)
{
    // Empties the store but keeps it, as open panes go on remembering their tabs in it.
    if (s_pb_selectedtabs)
        dictionary_clear(s_pb_selectedtabs);
}

// Gives null for a null view and before the class setup has made the table.
t_patcherbrowser* patcherbrowser_find(object* ownerview)
{
    void* found = nullptr;
    if (!ownerview || !s_pb_instances ||
        hashtab_lookup(s_pb_instances, pb_sym(std::to_string(reinterpret_cast<std::uintptr_t>(ownerview)).c_str()),
                       &found) != 0)
        return nullptr;
    return static_cast<t_patcherbrowser*>(found);
}

t_patcherbrowser* patcherbrowser_open(object* ownerview, symbol* category, symbol* name_space)
{
    patcherbrowser_initclass();
    if (!s_pb_class || !category)
        return nullptr;
    if (!name_space)
        name_space = pb_sym("box");
    object* owner = nullptr;
    // The category is checked before the open pane is freed, so an unknown one leaves that pane as
    // it is.
    if (categoryowner_lookup(category, name_space, &owner) != 0 || !owner)
        return nullptr;
    if (t_patcherbrowser* open = patcherbrowser_find(ownerview))
        object_free(open);
    auto* x = static_cast<t_patcherbrowser*>(object_alloc(s_pb_class));
    if (!x)
        return nullptr;
    // Never left null, because it goes into the query as it is.
    x->searchtext = pb_sym("");
    x->tabquery = dictionary_new();
    // No subcategory is waiting; 0 would mean the first one had been asked for.
    x->pendingsubcategory = -1;
    x->category = category;
    s_pb_lastcategory = category;
    x->name_space = name_space;
    x->owner = owner;
    x->viewcontrolshown = 1;
    if (object* app = static_cast<object*>(pb_sym("kiv")->binding))
        object_attach_byptr_register(x, app, pb_sym("nobox"));
    if (!s_pb_model)
        s_pb_model = browsermodel_new();
    if (s_pb_model)
        object_attach_byptr_register(x, s_pb_model, pb_sym("nobox"));
    x->patcher = kiv::app::patcher_from_attributes("@noedit 1 @presentation 0 @toolbarid \"\"");
    if (x->patcher) {
        object_attr_setlong(x->patcher, pb_sym("locked"), 1);
        object_attach_byptr_register(x, x->patcher, pb_sym("nobox"));
        // The parts made below belong to this pane, so the name points to it before the first of
        // them exists.
        pb_sym("__patcherbrowser__")->binding = x;
        x->chooser = pb_box(x, "@kivclass browserpart @part chooser");
        x->search = pb_box(x, "@kivclass browserpart @part search");
        if (x->search)
            object_attach_byptr_register(x, jbox_get_object(x->search), pb_sym("box"));
        x->details = pb_box(x, "@kivclass markup @patching_rect 10 10 10 10");
        x->divider = pb_box(x, "@kivclass browserpart @part divider");
        // The switch between grid and list is offered only when the grid class is registered;
        // without it the content moves up to 31.
        x->viewcontrolshown = class_findbyname(pb_sym("box"), pb_sym("photogrid")) != nullptr;
        if (x->viewcontrolshown) {
            // The click areas are made first: they lie over the captions and icons.
            x->leftclick = pb_box(x, "@kivclass browserpart @part click");
            x->rightclick = pb_box(x, "@kivclass browserpart @part click");
            x->leftcaption = pb_box(x, "@kivclass browserpart @part text @text Grid");
            x->rightcaption = pb_box(x, "@kivclass browserpart @part text @text List");
            x->lefticon = pb_box(x, "@kivclass browserpart @part icon");
            x->righticon = pb_box(x, "@kivclass browserpart @part icon");
            pb_viewcontrol_state(x, pb_listshown(x));
        }
    }
    if (ownerview) {
        x->ownerview = ownerview;
        object_attach_byptr_register(x, ownerview, pb_sym("nobox"));
        // From here patcherbrowser_find knows the pane, and pb_free takes the entry out under the
        // same key.
        hashtab_store(s_pb_instances, pb_sym(std::to_string(reinterpret_cast<std::uintptr_t>(ownerview)).c_str()), x);
    }
    pb_constructresults(x);
    // Comes after the boxes are made, because it refreshes the tab box and sets its selection.
    pb_updatefiltertabs(x);
    t_rect r{0, 0, 240, 400};
    if (x->patcher && ownerview) {
        atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, pb_sym(""));
        x->view = static_cast<object*>(object_new_typed(pb_sym("nobox"), pb_sym("patcherview"), 2, args));
        if (x->view) {
            object_attach_byptr_register(x, x->view, pb_sym("nobox"));
            object_attr_setobj(x->view, pb_sym("owner"), x);
            object_method(ownerview, pb_sym("opendrawerwithpatcherview"), x->view);
            // Read after the drawer has opened, so the layout starts from the size the view really
            // has; otherwise the default in r stays.
            pb_view_rect(x->view, &r);
        }
    }
    patcherbrowser_layout(x, &r);
    // Last, because it may select a tab and fill the search box, which need the boxes and tabs in
    // place.
    pb_initquery(x);
    return x;
}

object* browserdragger_new(t_patcherbrowser* browser, t_atom_long row, symbol* filename, symbol* kind)
{
    patcherbrowser_initclass();
    if (!s_pb_dragger_class)
        return nullptr;
    auto* x = static_cast<t_browserdragger*>(object_alloc(s_pb_dragger_class));
    if (!x)
        return nullptr;
    x->browser = browser;
    x->row = row;
    x->filename = filename ? filename : pb_sym("");
    x->dragrole = kind ? kind : pb_sym("");
    // The filename serves as the name unless the owner offers a better one below.
    x->name = x->filename;
    if (browser && pb_owner_has(browser, "getname")) {
        symbol* name = nullptr;
        object_method(browser->owner, pb_sym("getname"), browser, row, x->filename, &name);
        if (name)
            x->name = name;
    }
    return &x->ob;
}

void browserdragger_getname(object* dragger, symbol** place)
{
    if (dragger && place)
        *place = reinterpret_cast<t_browserdragger*>(dragger)->name;
}

void patcherbrowser_initclass(void)
{
    // Cheap to call again: it returns at once while the registry still holds the class made here.
    // A different or missing registration means that the static pointers are out of date.
    if (s_pb_class && class_findbyname(pb_sym("box"), pb_sym("patcherbrowser")) == s_pb_class)
        return;
    // A new kernel run: nothing of the last one is kept.
    s_pb_class = nullptr;
    s_pb_dragger_class = nullptr;
    s_pb_model = nullptr;
    s_pb_lastcategory = nullptr;
    s_pb_jdrag = nullptr;
    kivclass* c = class_new("patcherbrowser", nullptr, as_method(&pb_free), sizeof(t_patcherbrowser), nullptr, 0);
    if (!c)
        return;
    // Pairs each message with its function. The results_ and filtertab_ names are what the two
    // list boxes call, and results_displayinfo shares the selection handler.
    struct Entry {
        method m;
        const char* name;
    } const entries[] = {
        {as_method(&pb_notify), "notify"},
        {as_method(&pb_clickscreen_mousedown), "clickscreen_mousedown"},
        {as_method(&pb_clickinscreen), "clickinscreen"},
        {as_method(&pb_detailsaction), "detailsaction"},
        {as_method(&pb_results_getrowheight), "results_getrowheight"},
        {as_method(&pb_results_count), "results_count"},
        {as_method(&pb_getnthresult), "getnthresult"},
        {as_method(&pb_results_getitem), "results_getitem"},
        {as_method(&pb_results_itemcolors), "results_itemcolors"},
        {as_method(&pb_results_itemselected), "results_itemselected"},
        {as_method(&pb_results_itemselected), "results_displayinfo"},
        {as_method(&pb_results_getdrag), "results_getdrag"},
        {as_method(&pb_results_itemdblclick), "results_itemdblclick"},
        {as_method(&pb_results_previewcomponent), "results_previewcomponent"},
        {as_method(&pb_results_rowfilename), "results_rowfilename"},
        {as_method(&pb_results_addmetadata), "results_addmetadata"},
        {as_method(&pb_results_contextmenu), "results_contextmenu"},
        {as_method(&pb_results_getcontextmenu), "results_getcontextmenu"},
        {as_method(&pb_filtertab_getrowheight), "filtertab_getrowheight"},
        {as_method(&pb_filtertab_nothing), "filtertab_itemdblclick"},
        {as_method(&pb_filtertab_getitem), "filtertab_getitem"},
        {as_method(&pb_filtertab_count), "filtertab_count"},
        {as_method(&pb_filtertab_itemcolors), "filtertab_itemcolors"},
        {as_method(&pb_filtertab_itemselected), "filtertab_itemselected"},
        {as_method(&pb_filtertab_itemsubmenucount), "filtertab_itemsubmenucount"},
        {as_method(&pb_filtertab_itemsubmenupopup), "filtertab_itemsubmenupopup"},
        {as_method(&pb_choosecategory), "choosecategory"},
        {as_method(&pb_initquery), "initquery"},
        {as_method(&pb_sendquery), "sendquery"},
        {as_method(&pb_updatefiltertabs), "updatefiltertabs"},
        {as_method(&pb_shrink), "shrink"},
        {as_method(&pb_mouseup), "mouseup"},
        {as_method(&pb_enableclickscreen), "enableclickscreen"},
    };
    // Registered as atomtype_cant: these take raw C arguments and pointers and must not be reached
    // by typed messages.
    for (const Entry& e : entries)
        class_addmethod(c, e.m, e.name, atomtype_cant, 0);
    if (class_register(pb_sym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only after registering has succeeded, so patcherbrowser_open can take a null class as
    // not available.
    s_pb_class = c;
    browserpart_initclass();
    // Adds the menu command to the patcherview class if there is one, once for each such class.
    if (kivclass* view = class_findbyname(pb_sym("nobox"), pb_sym("patcherview")); view && view != s_pb_commandview) {
        s_pb_commandview = view;
        class_addcommand(view, as_method(&cmd_patcherbrowser), as_method(&en_patcherbrowser), nullptr,
                         "showpatcherbrowser");
    }
    s_pb_instances = hashtab_new(0);
    s_pb_selectedtabs = dictionary_new();
    pb_sym("__patcherbrowser__");
    s_pb_jdrag = jdrag_new();
    kivclass* d = class_new("browserdragger", nullptr, as_method(&dragger_free), sizeof(t_browserdragger), nullptr, 0);
    if (!d)
        return;
    class_addmethod(d, as_method(&dragger_getname_method), "getname", atomtype_cant, 0);
    // Makes the role readable from outside as an attribute, straight from the field.
    class_addattr(d, attr_offset_new("dragrole", pb_sym("symbol"), 0, nullptr, nullptr, offsetof(t_browserdragger, dragrole)));
    // On failure the class pointer stays null, and browserdragger_new then gives no dragger while
    // the pane itself still works.
    if (class_register(pb_sym("nobox"), d) == 0)
        s_pb_dragger_class = d;
    else
        class_free(d);
}

}  // extern "C"
