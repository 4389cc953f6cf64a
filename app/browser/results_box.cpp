// The "results" box: its attributes, the component of each view, and the refresh, repaintrow,
// popup and selected messages that act on the last view's list.
#include <cstddef>

#include "browser/browser.h"
#include "browser/results.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/jstacking.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Connects the box to the list in its current view. The box keeps no rows and no selection: the
// rows come from the client through the list's model, and the selection is read from and written
// to the list itself. Messages therefore act on the current view's component and do little or
// nothing when there is none. The client is found once, when the box is made, and handed to each
// view's component from there.
constexpr t_atom_ulong kResultsBoxFlags = 67;
kivclass* s_results_class = nullptr;

t_kiv_err results_notify(t_results* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Answers both visibility messages, as this box does not track which view is visible.
void results_nothing(t_results*, object*) {}

void results_newpatcherview(t_results* x, object* view)
{
    if (view)
        view_components_show(*x->components, &x->b.b_ob, view, new ResultsComponent(x->client, x));
}

// The view's list goes with it; the box forgets it when it is the one its messages reach.
void results_freepatcherview(t_results* x, object* view)
{
    x->components->remove(view);
}

void results_refresh(t_results* x)
{
    if (ResultsComponent* c = x->components->current()) {
        juce::ListBox& list = c->list();
        // Cleared before the row count is asked for again, so old row numbers do not stay selected
        // over new content. The list then returns to its first row.
        list.deselectAllRows();
        list.updateContent();
        list.scrollToEnsureRowIsOnscreen(0);
        c->repaint();
    }
    // Sent even without a view, so listeners hear of every refresh.
    object_notify(x, gensym("results_refreshed"), nullptr);
}

void results_repaintrow(t_results* x, t_atom_long row)
{
    if (ResultsComponent* c = x->components->current())
        c->list().repaintRow(static_cast<int>(row));
}

// Sends the client the given message with the row and its rectangle, so that the client can open
// something beside the row. The rectangle is in screen coordinates and lives on the stack, so it
// is good only during the call.
void results_popup(t_results* x, symbol* message, t_atom_long row)
{
    ResultsComponent* c = x->components->current();
    if (!c || !message)
        return;
    juce::ListBox& list = c->list();
    const juce::Rectangle<int> screen = list.localAreaToGlobal(list.getRowPosition(static_cast<int>(row), true));
    t_rect r{static_cast<double>(screen.getX()), static_cast<double>(screen.getY()),
             static_cast<double>(screen.getWidth()), static_cast<double>(screen.getHeight())};
    object_method(x->client, message, row, &r);
}

t_kiv_err results_selected_get(t_results* x, void*, long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // Stays empty when there is no view, which gives a count of 0 and success, with the caller's
    // array left alone.
    juce::SparseSet<int> rows;
    if (ResultsComponent* c = x->components->current())
        rows = c->list().getSelectedRows();
    const long n = static_cast<long>(rows.size());
    if (n == 0) {
        *ac = 0;
        return 0;
    }
    // The caller's array is used when it is large enough. With room for 2 atoms and 3 selected
    // rows, a new array takes its place in *av, and the caller gets it from there.
    if (!*av || *ac < n) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom)) * static_cast<t_ptr_uint>(n)));
        if (!*av)
            return -1;
    }
    *ac = n;
    for (long i = 0; i < n; ++i)
        atom_setlong(*av + i, rows[static_cast<int>(i)]);
    return 0;
}

t_kiv_err results_selected_set(t_results* x, void*, long ac, atom* av)
{
    ResultsComponent* c = x->components->current();
    // Without a list there is nowhere to keep a selection, so the value is dropped and success
    // returned.
    if (!c)
        return 0;
    juce::ListBox& list = c->list();
    const int count = list.getModel() ? list.getModel()->getNumRows() : 0;
    juce::SparseSet<int> rows;
    for (long i = 0; av && i < ac; ++i) {
        const t_atom_long row = atom_getlong(av + i);
        // Checked at full width before the cast to int, so a huge value cannot wrap into a valid
        // row. With 5 rows, "1 2 7" selects 1 and 2. Duplicates merge in the set, and an empty
        // list clears the selection.
        if (row >= 0 && row < count)
            rows.addRange({static_cast<int>(row), static_cast<int>(row) + 1});
    }
    // The notification makes the model's selectedRowsChanged run, as for a selection made by hand.
    list.setSelectedRows(rows, juce::sendNotification);
    return 0;
}

void* results_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_results_class || !d)
        return nullptr;
    auto* x = static_cast<t_results*>(object_alloc(s_results_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kResultsBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new ViewComponents<ResultsComponent>;
    // Defaults come before the dictionary, so that saved attributes replace them.
    x->client = nullptr;
    x->controllername = nullptr;
    x->multiselect = 0;
    x->prefix = gensym("results");
    x->kind = gensym("");
    attr_dictionary_process(x, d);
    // Must follow the dictionary, which supplies the name. With no name, or a name bound to
    // nothing, the client stays null.
    if (x->controllername)
        x->client = static_cast<object*>(x->controllername->binding);
    jbox_ready(&x->b);
    return x;
}

void results_free(t_results* x)
{
    jbox_free(&x->b);
    // Deleted after jbox_free, so the view messages can still use it if they arrive during that
    // call.
    delete x->components;
    x->components = nullptr;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" void results_initclass(void)
{
    if (s_results_class)
        return;
    kivclass* c = class_new("results", as_method(&results_new), as_method(&results_free), sizeof(t_results), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    class_addmethod(c, as_method(&results_notify), "notify", atomtype_cant, 0);
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&results_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&results_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&results_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&results_refresh), "refresh", 0);
    class_addmethod(c, as_method(&results_repaintrow), "repaintrow", atomtype_cant, 0);
    class_addmethod(c, as_method(&results_popup), "popup", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
    browser_attr(c, "prefix", "symbol", offsetof(t_results, prefix));
    browser_attr(c, "kind", "symbol", offsetof(t_results, kind));
    browser_attr(c, "controllername", "symbol", offsetof(t_results, controllername));
    // Has its own getter and setter instead of an offset, because t_results has no field for the
    // selection.
    class_addattr(c, attr_offset_new("selected", gensym("long"), 0, as_method(&results_selected_get),
                                     as_method(&results_selected_set), 0));
    browser_attr(c, "multiselect", "char", offsetof(t_results, multiselect));
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // results_new refuses to make boxes until this is set, which happens only once registration
    // has succeeded.
    s_results_class = c;
}
