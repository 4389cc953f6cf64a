// The console view box's row context menu, its hover tinge and its operations on selected rows.
#include <algorithm>
#include <string>
#include <vector>

#include "console/eventviewer_component.h"
#include "console/eventviewer_model.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jretired.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/systemclip.h"
#include "kiv/translate.h"

namespace kiv::app {
namespace {

// Builds the row context menu, runs the chosen entry, gathers rows for copying, deleting and
// revealing, and tinges the hovered object in the patcher. kivviewerbox_contextmenu drives the
// menu: it copies the selected text, gets the entries from kivviewerbox_menuentries, runs the
// popup, checks that the box and the row outlived it, and passes the id to
// kivviewerbox_menuaction. The last two both branch on whether the row still has a referent, which
// lets id 6 stand for two entries. The hover code is separate and keeps its state in tinged and
// tingehandle.
enum MenuId : long {
    kShowObject = 1, kSelectObject, kFilterObject, kCopyObject, kDeleteObject, kShowDevice, kFilterDevice,
    kCopyDevice, kDeleteDevice, kCopySelected, kCopySelectedAlone = 6
};
constexpr long kFilterCriterion = 3;

std::string tr(const char* text)
{
    return gensym_tr(text)->name;
}

void to_clipboard(const std::string& text)
{
    // Empty text leaves the clipboard as it was instead of wiping it.
    if (!text.empty())
        systemclip_puttext_open(text.c_str(), text.size());
}

}  // namespace

bool console_host_from_11()
{
    long major = 0;
    // A failed version query counts as not being in the host, so the device entries stay hidden.
    return arvo_major_version(&major) == 0 && major >= 11;
}

std::vector<Postrow*> kivviewerbox_makeselectedarray(t_kivviewerbox* x)
{
    std::vector<Postrow*> out;
    EventViewerComponent* c = kivviewerbox_component(x, nullptr);
    if (!c)
        return out;
    // The selection is a set of ranges; indexing it yields row numbers in ascending order, so the
    // rows come out in list order.
    const juce::SparseSet<int> selected = c->list().getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        out.push_back(x->model->rowAt(selected[i]));
    return out;
}

std::vector<Postrow*> kivviewerbox_selectbyreferent(t_kivviewerbox* x, object* referent)
{
    std::vector<Postrow*> out;
    // A null referent would match the rows whose object is gone, so kivviewerbox_menuaction calls
    // this only after finding a live one.
    for (Postrow* row : x->model->rows())
        if (referent_of(row) == referent)
            out.push_back(row);
    return out;
}

void kivviewerbox_copyfromrows(t_kivviewerbox*, const std::vector<Postrow*>& rows)
{
    if (!rows.empty())
        to_clipboard(kivwindow_gettext(rows));
}

void kivviewerbox_reveal(t_kivviewerbox* x)
{
    // Only the first non-null selected row is revealed, however many are selected.
    for (Postrow* row : kivviewerbox_makeselectedarray(x))
        if (row) {
            postrow_reveal(row);
            return;
        }
}

std::vector<ConsoleMenuEntry> kivviewerbox_menuentries(t_kivviewerbox*, Postrow* row, const std::string& selected)
{
    std::vector<ConsoleMenuEntry> out;
    // Without a live referent there is nothing to show, filter or delete by, so the selected text
    // is the only thing left to offer.
    if (!row || !referent_of(row)) {
        if (!selected.empty())
            out.push_back({kCopySelectedAlone, tr("Copy Selected Text")});
        return out;
    }
    const bool host = console_host_from_11();
    out.push_back({kShowObject, tr("Show This Object")});
    if (host)
        out.push_back({kSelectObject, tr("Select This Object")});
    out.push_back({kFilterObject, tr("Filter By This Object")});
    out.push_back({kCopyObject, tr("Copy All Output By This Object")});
    out.push_back({kDeleteObject, tr("Delete All Output By This Object")});
    if (host && row->device) {
        out.push_back({kShowDevice, tr("Show This Kiv for Arvo Device")});
        out.push_back({kFilterDevice, tr("Filter By This Kiv for Arvo Device")});
        out.push_back({kCopyDevice, tr("Copy All Output By This Kiv for Arvo Device")});
        out.push_back({kDeleteDevice, tr("Delete All Output By This Kiv for Arvo Device")});
    }
    // This entry must stay last: kivviewerbox_contextmenu looks for it at the back of the list
    // when the row has gone.
    if (!selected.empty())
        out.push_back({kCopySelected, tr("Copy Selected Text")});
    return out;
}

void kivviewerbox_menuaction(t_kivviewerbox* x, Postrow* row, long id, const std::string& selected)
{
    object* referent = row ? referent_of(row) : nullptr;
    if (!referent) {
        // Id 6 means copying text here because the row has no referent; with a referent the same
        // number is kShowDevice and falls to the default case below.
        if (id == kCopySelectedAlone)
            to_clipboard(selected);
        return;
    }
    switch (id) {
    case kShowObject: postrow_reveal(row); break;
    case kSelectObject: postrow_select(row); break;
    case kFilterObject:
        if (x->controller && kivviewerbox_filter_helper)
            kivviewerbox_filter_helper(x->controller, kFilterCriterion, referent);
        break;
    case kCopyObject: kivviewerbox_copyfromrows(x, kivviewerbox_selectbyreferent(x, referent)); break;
    case kDeleteObject:
        // The matching rows are gathered into their own vector first, so the deletion does not
        // walk a list it is changing.
        if (x->data)
            kivwindow_delete(x->data, kivviewerbox_selectbyreferent(x, referent));
        break;
    case kCopySelected: to_clipboard(selected); break;
    default: break;  // the device entries do nothing
    }
}

void kivviewerbox_contextmenu(t_kivviewerbox* x, Postrow* row, t_atom_long sx, t_atom_long sy)
{
    if (!x->showcontextmenu)
        return;
    const std::string selected = kivwindow_gettext(kivviewerbox_makeselectedarray(x));
    const std::vector<ConsoleMenuEntry> entries = kivviewerbox_menuentries(x, row, selected);
    if (entries.empty())
        return;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (const ConsoleMenuEntry& e : entries)
        jpopupmenu_additem(menu, e.id, e.text.c_str(), nullptr, 0, 0, nullptr);
    // The popup runs its own event loop, in which the box can be freed, so x must not be read
    // again until the watcher has been asked.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(x);
    // The rectangle ends at the click: for sy 300 it spans 290 to 300, and the menu opens below
    // it.
    const int chosen = jpopupmenu_popup_belowrect(menu, 0, t_rect{double(sx), double(sy) - 10, 10, 10});
    jpopupmenu_destroy(menu);
    // Without a watcher the box's survival cannot be known, so it is treated as gone.
    const bool gone = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    if (gone || chosen <= 0 || !x->data)
        return;
    // The menu's loop may have let go of the row meanwhile; the selected text is a copy.
    const std::vector<Postrow*>& rows = kivwindow_rows(x->data);
    // Only the pointer is compared, so a freed row is not read.
    if (row && std::find(rows.begin(), rows.end(), row) == rows.end()) {
        if (chosen == entries.back().id && entries.back().text == tr("Copy Selected Text"))
            to_clipboard(selected);
        return;
    }
    kivviewerbox_menuaction(x, row, chosen, selected);
}

void kivviewerbox_tinge(t_kivviewerbox* x, object* o)
{
    object* root = x->controller ? static_cast<object*>(object_attr_getobj(x->controller, gensym("rootpatcherview")))
                                 : nullptr;
    if (!root || o == x->tinged)
        return;
    object* tab = nullptr;
    object_method(root, gensym("currenttabpatcherview"), &tab);
    if (!tab) {
        // Forgetting the object lets a later call for the same one get past the early return once
        // a tab exists.
        x->tinged = nullptr;
        return;
    }
    object* patcher = static_cast<object*>(object_attr_getobj(tab, gensym("patcher")));
    // The old tinge is faded before a new one starts, since the box holds a single handle.
    if (x->tingehandle)
        object_method(tab, gensym("fadetinge"), x->tingehandle, reinterpret_cast<void*>(t_atom_long{-1}));
    x->tingehandle = nullptr;
    x->tinged = nullptr;
    // An object in another patcher is not tinged, and tinged stays null so the next call tries
    // again.
    if (o && !object_isnogood(o) && object_patcher(o) == patcher) {
        atom a;
        atom_setobj(&a, o);
        x->tingehandle = object_method(tab, gensym("tinge"), reinterpret_cast<void*>(t_atom_long{1}), &a, nullptr,
                                       nullptr, nullptr, reinterpret_cast<void*>(t_atom_long{1}));
        x->tinged = o;
    }
}

}  // namespace kiv::app
