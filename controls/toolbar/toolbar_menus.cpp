// The view zoom menu and the export remote target menu, both following the active window.
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_register.h"

namespace kiv::controls::toolbar {
namespace {

using kiv::objects::as_method;

object* application()
{
    return static_cast<object*>(sym("kiv")->binding);
}

object* view_owner(object* view)
{
    return view ? static_cast<object*>(object_attr_getobj(view, sym("owner"))) : nullptr;
}

object* active_view(t_toolbarcontrol* h)
{
    return h->host ? h->host->getActivePatcherview() : nullptr;
}

// Passes only when the application reports the change and has an active window, so when no window
// is active the controls stay on their former view.
bool active_window_changed(symbol* attr, object* sender)
{
    return attr == sym("activewindow") && sender == application() && object_attr_getobj(sender, sym("activewindow"));
}

// ---- viewzoommenu ----

void* zoom_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_viewzoommenu*>(object_alloc(class_findbyname(sym("nobox"), sym("viewzoommenu"))));
    if (!x)
        return nullptr;
    control_init(&x->h, host, control);
    object* view = active_view(&x->h);
    reattach(&x->h.ob, x->view, view, true);
    // The factor is kept in the object because the component is made later. Without a view it
    // starts at 1.0, shown as 100%.
    x->zoom = view ? object_attr_getfloat(view, sym("zoomfactor")) : 1.0;
    if (object* app = application())
        object_attach_byptr_register(x, app, sym("nobox"));
    return x;
}

void zoom_free(t_viewzoommenu* x)
{
    // Both attachments end here, so neither the view nor the application goes on notifying a freed
    // object.
    reattach(&x->h.ob, x->view, nullptr, false);
    if (object* app = application())
        object_detach_byptr(x, app);
}

// Follows the view: a zoom change is read from the sender, while a window change moves the
// attachment to the new view and reads its factor. Both then share the update at the end; other
// messages return before it.
void zoom_notify(t_viewzoommenu* x, symbol*, symbol* msg, object* sender, void* data)
{
    // Drops the pointer to a view that is being freed, so no later call uses it. The stored zoom
    // stays as it was.
    if (msg == sym("free") && sender && sender == x->view) {
        reattach(&x->h.ob, x->view, nullptr, false);
        return;
    }
    symbol* attr = modified_attr(msg, data);
    double z = x->zoom;
    if (attr == sym("zoomfactor") && sender) {
        z = object_attr_getfloat(sender, sym("zoomfactor"));
    } else if (active_window_changed(attr, sender)) {
        object* view = active_view(&x->h);
        if (!view || view == x->view)
            return;
        reattach(&x->h.ob, x->view, view, true);
        z = object_attr_getfloat(view, sym("zoomfactor"));
    } else {
        return;
    }
    x->zoom = z;
    // The cast gives null until createcomponent has run, which then hands the stored zoom to the
    // new component.
    if (auto* c = dynamic_cast<ToolbarViewZoomMenuComponent*>(x->h.component))
        c->setZoomFactor(z);
}

void zoom_createcomponent(t_viewzoommenu* x, juce::Component** out)
{
    auto* c = new ToolbarViewZoomMenuComponent(x->h.host, &x->h.ob);
    c->setZoomFactor(x->zoom);
    x->h.component = c;
    if (out)
        *out = c;
}

// ---- wusktargetmenu ----

void set_exportpatcher(t_wusktargetmenu* x, object* owner)
{
    if (owner == x->exportpatcher)
        return;
    // An owner of another class counts as none, so exportpatcher is either null or a wuskpatcher.
    reattach(&x->h.ob, x->exportpatcher, is_class(owner, "wuskpatcher") ? owner : nullptr, true);
}

// The control frees the list that remotemenu filled in. Clearing the pointer makes the next
// menulist call fetch a fresh one.
void free_remotes(t_wusktargetmenu* x)
{
    if (x->remotes)
        object_free(x->remotes);
    x->remotes = nullptr;
}

void* target_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_wusktargetmenu*>(object_alloc(class_findbyname(sym("nobox"), sym("wusktargetmenu"))));
    if (!x)
        return nullptr;
    control_init(&x->h, host, control);
    object* view = active_view(&x->h);
    reattach(&x->h.ob, x->view, view, true);
    set_exportpatcher(x, view_owner(view));
    if (object* app = application())
        object_attach_byptr_register(x, app, sym("nobox"));
    return x;
}

void target_free(t_wusktargetmenu* x)
{
    reattach(&x->h.ob, x->exportpatcher, nullptr, false);
    reattach(&x->h.ob, x->view, nullptr, false);
    if (object* app = application())
        object_detach_byptr(x, app);
    free_remotes(x);
}

void target_synced_remote_index(t_wusktargetmenu* x, atom* out)
{
    if (!out)
        return;
    // Setting -1 first makes a view without an owner read as not synced.
    atom_setlong(out, -1);
    if (object* owner = view_owner(x->view))
        object_method(owner, sym("synced_remote_index"), out);
}

void target_notify(t_wusktargetmenu* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (msg == sym("free") && sender) {
        if (sender == x->view)
            reattach(&x->h.ob, x->view, nullptr, false);
        if (sender == x->exportpatcher)
            reattach(&x->h.ob, x->exportpatcher, nullptr, false);
        return;
    }
    auto* c = dynamic_cast<ToolbarWUSKTargetMenuComponent*>(x->h.component);
    if (msg == sym("remotelist")) {
        // The cached list must go before initialize runs, since that asks for menulist and would
        // otherwise get the old list back.
        free_remotes(x);
        if (c) {
            c->entries.clear();
            c->selected = -1;
            c->initialize();
        }
        return;
    }
    symbol* attr = modified_attr(msg, data);
    if (attr == sym("remotetarget")) {
        atom a;
        target_synced_remote_index(x, &a);
        if (atom_getlong(&a) >= 0 && c) {
            // The index counts remotes, while the menu may begin with an added row: index 1 with
            // one leading entry selects row 2.
            c->selected = long(atom_getlong(&a)) + c->leadingEntries;
            c->repaint();
        }
    } else if (attr == sym("owner") && sender && sender == x->view) {
        // The same view can pass to another owner, so the export patcher is looked up again.
        set_exportpatcher(x, view_owner(sender));
    } else if (active_window_changed(attr, sender)) {
        object* view = active_view(&x->h);
        if (!view || view == x->view)
            return;
        reattach(&x->h.ob, x->view, view, false);
        set_exportpatcher(x, view_owner(view));
        if (c)
            c->view = view;
    }
}

void target_createcomponent(t_wusktargetmenu* x, juce::Component** out)
{
    x->h.component = new ToolbarWUSKTargetMenuComponent(x->h.host, &x->h.ob);
    if (out)
        *out = x->h.component;
}

// Fetches the list on first use and keeps it until a remotelist message or the control's end.
// Without an owner the answer is null, which makes initialize return and leave the menu unchanged.
void target_menulist(t_wusktargetmenu* x, t_linklist** out)
{
    object* owner = view_owner(x->view);
    if (!x->remotes && owner)
        object_method(owner, sym("remotemenu"), &x->remotes);
    if (out)
        *out = owner ? x->remotes : nullptr;
}

void target_setitem(t_wusktargetmenu* x, long n)
{
    auto* c = dynamic_cast<ToolbarWUSKTargetMenuComponent*>(x->h.component);
    const long k = c ? c->leadingEntries : 0;
    object* owner = view_owner(x->view);
    // Rows below k are added text and not remotes, so choosing one sends nothing.
    if (n < k || !x->remotes || !owner)
        return;
    auto* d = static_cast<t_dictionary*>(linklist_getindex(x->remotes, n - k));
    symbol* id = nullptr;
    if (!d || dictionary_getsym(d, sym("id"), &id) != 0 || !id)
        return;
    // The owner gets both the list index and the id: with one leading entry, row 2 sends index 1
    // and the id found there.
    atom av[2];
    atom_setlong(av, n - k);
    atom_setsym(av + 1, id);
    object_method_typed(owner, sym("wuskremote"), 2, av, nullptr);
}

}  // namespace

ToolbarViewZoomMenuComponent::ToolbarViewZoomMenuComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarMenuComponent(host, controlObject)
{
    // Without a host the table is empty and the menu gets no rows. Percents are stored as factors,
    // so 75 gives the text 75% and the value 0.75.
    for (int percent : host ? host->zoomTable() : std::vector<int>{}) {
        char text[32];
        std::snprintf(text, sizeof text, "%d%%", percent);
        entries.push_back({text, percent / 100.0, false});
        if (percent == 100)
            selected = long(entries.size()) - 1;
    }
}

void ToolbarViewZoomMenuComponent::setZoomFactor(double z)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        // The comparison is exact: a factor even slightly off a table value falls through to the
        // custom text below.
        if (!entries[i].separator && entries[i].value == z) {
            selected = long(i);
            repaint();
            return;
        }
    }
    selected = -1;
    char text[32];
    // Adding 0.5 before the cut to int rounds to whole percents: 0.333 gives int(33.8), shown as
    // 33%.
    std::snprintf(text, sizeof text, "%d%%", int(100 * z + 0.5));
    customText = text;
    repaint();
}

void ToolbarViewZoomMenuComponent::itemSelected()
{
    // The view is asked for at the moment of the choice, so the zoom goes to the window that is
    // active then.
    object* v = host_ ? host_->getActivePatcherview() : nullptr;
    object* wind = patcherview_get_window(v);
    object* assoc = wind ? static_cast<object*>(object_method(wind, sym("getassoc"))) : nullptr;
    if (selected < 0 || selected >= long(entries.size()))
        return;
    if (assoc)
        patcherview_set_zoomfactor(assoc, entries[size_t(selected)].value);
}

void ToolbarWUSKTargetMenuComponent::paint(juce::Graphics& g)
{
    // Fills the menu on its first paint. While menulist answers null the entries stay empty, and
    // each paint asks again.
    if (entries.empty())
        initialize();
    ToolbarMenuComponent::paint(g);
}

// Rebuilds the rows from the control's list. With remotes A and B and nothing synced, the rows are
// Sync to Remote, A and B, leadingEntries is 1 and row 0 is selected. Synced to index 1, the rows
// are just A and B, leadingEntries is 0 and row 1 is selected.
void ToolbarWUSKTargetMenuComponent::initialize()
{
    t_linklist* list = nullptr;
    object_method(object_, sym("menulist"), &list);
    if (!list)
        return;
    entries.clear();
    leadingEntries = 0;
    const long size = long(linklist_getsize(list));
    // An empty list still gives one row, so the menu has text to show and paint does not rebuild
    // it each time. Counting the row in leadingEntries makes setitem ignore it.
    if (size == 0) {
        entries.push_back({str_tr("No Remotes to Sync"), 1, false});
        selected = 0;
        leadingEntries = 1;
        repaint();
        return;
    }
    atom a;
    atom_setlong(&a, -1);
    object_method(object_, sym("synced_remote_index"), &a);
    const long i = long(atom_getlong(&a));
    if (i < 0) {
        entries.push_back({str_tr("Sync to Remote"), 1, false});
        leadingEntries = 1;
    }
    for (long n = 0; n < size; ++n) {
        auto* d = static_cast<t_dictionary*>(linklist_getindex(list, n));
        symbol* id = nullptr;
        symbol* label = nullptr;
        if (!d || dictionary_getsym(d, sym("id"), &id) != 0 || !id)
            continue;
        // A separator takes up a row of its own, which keeps row numbers in step with list
        // indices.
        if (id == sym("###separator###")) {
            entries.push_back(MenuItem::makeSeparator());
            continue;
        }
        if (dictionary_getsym(d, sym("label"), &label) == 0 && label)
            entries.push_back({label->name, double(n + leadingEntries), false});
    }
    selected = i < 0 ? 0 : i + leadingEntries;
    repaint();
}

void ToolbarWUSKTargetMenuComponent::itemSelected()
{
    // The row number travels inside the pointer argument; setitem takes it as a long and subtracts
    // the leading rows itself.
    object_method(object_, sym("setitem"), reinterpret_cast<void*>(selected));
}

void register_menu_controls()
{
    // The message names must match the ones the components send, and the size must be that of the
    // struct the functions work on.
    if (kivclass* c = control_class("viewzoommenu", as_method(&zoom_new), as_method(&zoom_free), sizeof(t_viewzoommenu))) {
        class_addmethod(c, as_method(&zoom_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&zoom_createcomponent), "createcomponent", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    if (kivclass* c = control_class("wusktargetmenu", as_method(&target_new), as_method(&target_free),
                                    sizeof(t_wusktargetmenu))) {
        class_addmethod(c, as_method(&target_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&target_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&target_menulist), "menulist", atomtype_cant, 0);
        class_addmethod(c, as_method(&target_synced_remote_index), "synced_remote_index", atomtype_cant, 0);
        class_addmethod(c, as_method(&target_setitem), "setitem", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
}

}  // namespace kiv::controls::toolbar
