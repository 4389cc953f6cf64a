// Console search rows: their boxes in the console patcher, labels, layout, the criterion and
// value menus, and the controller's list of rows with the filters they make.
#include "console/searchrow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "classes/method_call.h"
#include "console/eventviewer_model.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/referents.h"
#include "console/reveal.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jretired.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "objects/object_live.h"
#include "paramswindow/window_patcher.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;

// Keeps the console's filter as a list of rows and turns that list into the filter the view box
// uses. Each row is eleven boxes in the controller's patcher; its transparent click screens report
// the mouse to the row, which opens a menu or adds or deletes a row. A choice changes the row's
// criterion or value, and searchrow_update then has kivwindowcontroller_searchchanged rebuild the
// filter from all rows and resets the labels. Adding and deleting also relayout the rows, since a
// row's place follows from its index. Menus can outlive the row or the controller, so both are
// watched while one is open.
constexpr double kHeight = 30;
const char* const kArrow = "  \xe2\x96\xbe";
// Set at the end of searchrow_initclass, so a non-null value means the class is registered;
// row_new_method allocates from it.
kivclass* s_row_class = nullptr;

// A null box is skipped, so a row whose boxes could not be made can still be laid out.
void set_rect(object* box, double x, double y, double w, double h)
{
    if (!box)
        return;
    atom a[4];
    atom_setfloat(a, x);
    atom_setfloat(a + 1, y);
    atom_setfloat(a + 2, w);
    atom_setfloat(a + 3, h);
    object_attr_setvalueof(box, gensym("patching_rect"), 4, a);
}

// A missing box has width 0, because the rectangle starts zeroed.
double box_width(object* box)
{
    t_rect r{};
    if (box)
        object_attr_get_rect(box, gensym("patching_rect"), &r);
    return r.width;
}

// The box's object shortens the text itself, given the room in pixels and the arrow to put after
// it. The width is read now, so a label has to be set after its box got its final width, as
// place_new does.
void set_label(object* label, const std::string& text)
{
    object* o = label ? jbox_get_object(label) : nullptr;
    if (!o)
        return;
    atom a[3];
    atom_setsym(a, gensym(text.c_str()));
    // Four pixels less than the box: a label 100 wide passes 96.
    atom_setlong(a + 1, std::lround(box_width(label) - 4));
    atom_setsym(a + 2, gensym(kArrow));
    object_method_typed(o, gensym("setwithtruncation"), 3, a, nullptr);
}

// Recolours an icon through its inner object: first fixed colour remaps, then links that tie two
// of the remap colours to the console's text colour.
void remap_icon(object* icon)
{
    object* o = icon ? jbox_get_object(icon) : nullptr;
    if (!o)
        return;
    // Packs eight floats, the source colour and then the target colour, each as red, green, blue,
    // alpha. The source is pure white or black and the target a grey, so one number each is enough
    // for their three channels.
    auto remap = [&](const char* name, double from_alpha, double to_r, double to_a, bool from_white) {
        atom a[8];
        const double f = from_white ? 1 : 0;
        atom_setfloat(a, f);
        atom_setfloat(a + 1, f);
        atom_setfloat(a + 2, f);
        atom_setfloat(a + 3, from_alpha);
        for (int i = 0; i < 3; ++i)
            atom_setfloat(a + 4 + i, to_r);
        atom_setfloat(a + 7, to_a);
        object_method_typed(o, gensym(name), 8, a, nullptr);
    };
    // Opaque white becomes white with alpha 0, which makes the white parts of the drawing vanish;
    // black becomes a 0.9 grey in the two lines below.
    remap("remap_global", 1, 1, 0, true);
    remap("remap_off", 1, 0.9, 1, false);
    remap("remap_mouseover", 1, 0.9, 1, false);
    jcolor_linkcolor(o, gensym("kivwindow_posttext"), gensym("off_remap"));
    jcolor_linkcolor(o, gensym("kivwindow_posttext"), gensym("mouseover_remap"));
}

// Builds each box from a text of attributes, at placeholder rectangles that searchrow_resized
// replaces later. Without a patcher it makes nothing.
void makeobjects(t_searchrow* row)
{
    object* p = row->controller->patcher;
    if (!p)
        return;
    const std::string screen = "@kivclass clickscreen @patching_rect 0. 0. 100. 100.";
    char label[256];
    // The font name is quoted because it can contain spaces. The temporary string behind c_str()
    // lives until snprintf returns, so it needs no variable of its own.
    std::snprintf(label, sizeof label,
                  "@kivclass comment @patching_rect 0. 0. 100. 100. @fontname %s @fontsize %.2f "
                  "@textcolor 0.9 0.9 0.9 1 @bgcolor 0.8 0. 0. 0. 1 @fontface 1",
                  pw::quoted(preferences_getsystemfontname()->name).c_str(), 12.0);
    char line[160], panel[160];
    std::snprintf(line, sizeof line, "@kivclass arvo.line @patching_rect 0 0 100. 100. @linecolor %.2f %.2f %.2f %.2f",
                  0.5, 0.5, 0.5, 1.0);
    std::snprintf(panel, sizeof panel,
                  "@kivclass panel @patching_rect 0. 0. 100. 100. @rounded 0 @bgcolor %.2f %.2f %.2f %.2f", 0.37, 0.38,
                  0.39, 1.0);
    // Entry i is the text for SearchrowBox i, so this list and the enum must keep the same order.
    // The icons start at -100, -100 to stay out of sight until the first layout.
    const std::string texts[kSearchrowBoxes] = {
        screen,
        label,
        std::string(label) + " @text is",
        screen,
        label,
        screen,
        "@kivclass svgcolor @patching_rect -100 -100 1 1 @filename minus.svg @draggable 0",
        screen,
        "@kivclass svgcolor @patching_rect -100 -100 1 1 @filename plus.svg @draggable 0",
        line,
        panel,
    };
    for (int i = 0; i < kSearchrowBoxes; ++i)
        row->boxes[i] = pw::new_box(p, texts[i]);
    // The four screens name the row as their listener, which is how their clicks reach mousedown
    // and mouseup. The attribute goes on the box's inner object, the same one those methods
    // compare with.
    for (int i : {kCriterionScreen, kValueScreen, kDeleteScreen, kInsertScreen})
        if (object* o = row->boxes[i] ? jbox_get_object(row->boxes[i]) : nullptr)
            object_attr_setobj(o, gensym("listener"), &row->ob);
    for (int i : {kCriterionLabel, kIsLabel, kValueLabel})
        if (object* o = row->boxes[i] ? jbox_get_object(row->boxes[i]) : nullptr)
            jcolor_linkcolor(o, gensym("kivwindow_posttext"), gensym("textcolor"));
    if (object* o = row->boxes[kBackground] ? jbox_get_object(row->boxes[kBackground]) : nullptr)
        jcolor_linkcolor(o, gensym("inspector_background"), gensym("bgcolor"));
    remap_icon(row->boxes[kMinusIcon]);
    remap_icon(row->boxes[kPlusIcon]);
}

// Frees the boxes but not the row. Taking each slot by reference lets it be nulled, so a second
// call finds nothing to free.
void freeobjects(t_searchrow* row)
{
    for (object*& box : row->boxes) {
        if (box)
            object_free(box);
        box = nullptr;
    }
}

// A symbol's text; empty for none (an object without the attribute or method asked for).
std::string searchrow_symbol_text(symbol* s)
{
    return s ? s->name : "";
}

// Gives the list's size when the row is not there, which callers test with >=. It compares
// addresses and does not read the row, so it can be asked about a row that has already gone.
size_t index_of(t_kivwindowcontroller* x, t_searchrow* row)
{
    const auto& rows = *x->searchrows;
    return size_t(std::find(rows.begin(), rows.end(), row) - rows.begin());
}

// The view writes its answer into tab, which stays null when there is no root view or no answer;
// the result is then null too.
object* current_tab_patcher(t_kivwindowcontroller* x)
{
    object* tab = nullptr;
    if (x->rootpatcherview)
        object_method(x->rootpatcherview, gensym("currenttabpatcherview"), &tab);
    return tab ? static_cast<object*>(object_attr_getobj(tab, gensym("patcher"))) : nullptr;
}

// The box's own rectangle, which the menu opens beneath. With a view its origin is converted to
// screen coordinates, while width and height stay as they are in the patcher.
t_rect screen_rect_below(t_searchrow* row, int box)
{
    t_rect r{};
    object_attr_get_rect(row->boxes[box], gensym("patching_rect"), &r);
    object* view = row->controller->patcherview;
    if (view) {
        t_atom_long sx = 0, sy = 0;
        patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
        r.x = double(sx);
        r.y = double(sy);
    }
    return r;
}

// The chosen id; -1 when the row (or its controller with it) went while the menu was open.
int popup(t_searchrow* row, const std::vector<std::pair<long, std::string>>& entries, t_rect below)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (const auto& [id, text] : entries)
        jpopupmenu_additem(menu, id, text.c_str(), nullptr, 0, 0, nullptr);
    // The watcher has to exist before the menu opens, since the row can be freed while the menu is
    // waiting for a choice.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(row);
    const int chosen = jpopupmenu_popup_belowrect(menu, 0, below);
    jpopupmenu_destroy(menu);
    // Without a watcher nothing is known about the row, so it counts as gone.
    const bool gone = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    return gone ? -1 : chosen;
}

// Opens the criterion or the value menu, depending on the screen pressed. The busy flag keeps a
// second press, on this row or another of the same controller, from opening a menu while one is
// up.
void mousedown(t_searchrow* row, object* screen, object*, t_pt, t_atom_long)
{
    t_kivwindowcontroller* x = row->controller;
    if (!x || x->busy)
        return;
    // The controller may be freed during the menu, so it is watched separately from the row: popup
    // reports on the row, and this watcher decides whether busy may be written afterwards.
    t_objectdeletionwatcher* controller = objectdeletionwatcher_new(x);
    x->busy = 1;
    if (screen == jbox_get_object(row->boxes[kCriterionScreen])) {
        const int chosen = popup(row, searchrow_criteria(), screen_rect_below(row, kCriterionLabel));
        // A result of -1 fails this test, so a row that has gone is not touched. Choosing the
        // present criterion again keeps the value.
        if (chosen > 0 && chosen != row->criterion) {
            row->criterion = chosen;
            // The old value belongs to the old criterion, for example a class symbol where an
            // object is now expected, so it goes back to "Any".
            atom_setlong(&row->value, -1);
            searchrow_update(row);
        }
    } else if (screen == jbox_get_object(row->boxes[kValueScreen])) {
        object* tabpatcher = current_tab_patcher(x);
        const auto values = searchrow_values(row, tabpatcher);
        // Id 1 is "Any" and value i has id i + 2. The third value therefore has id 4, and chosen -
        // 2 gives index 2 again.
        std::vector<std::pair<long, std::string>> entries{{1, gensym_tr("Any")->name}};
        for (size_t i = 0; i < values.size(); ++i)
            entries.emplace_back(long(i + 2), values[i].first);
        const int chosen = popup(row, entries, screen_rect_below(row, kValueLabel));
        // A value that went while the menu was open is not taken.
        const bool live = chosen >= 2 && size_t(chosen - 2) < values.size() &&
                          (atom_gettype(&values[size_t(chosen - 2)].second) != atomtype_object ||
                           kiv::objects::live_object_usable(atom_getobj(&values[size_t(chosen - 2)].second)));
        if (chosen == 1) {
            atom_setlong(&row->value, -1);
            searchrow_update(row);
        } else if (live) {
            row->value = values[size_t(chosen - 2)].second;
            // The tab's own patcher comes first in the list, so id 2 with that very object means
            // "this patcher". The row then follows the tab through
            // kivwindowcontroller_updateactivepatcher; choosing any other value ends that.
            row->followtab = row->criterion == kPatcherCriterion && tabpatcher && chosen == 2 &&
                             atom_getobj(&row->value) == tabpatcher;
            searchrow_update(row);
        }
    }
    if (controller && !objectdeletionwatcher_wasobjectdeleted(controller))
        x->busy = 0;
    if (controller)
        object_free(controller);
}

// The row comes as a bare pointer and may have been deleted since it was queued;
// kivwindowcontroller_deletesearchrow looks it up in the list before using it.
void deleterow_later(t_kivwindowcontroller* x, symbol*, short ac, atom* av)
{
    if (ac > 0)
        kivwindowcontroller_deletesearchrow(x, static_cast<t_searchrow*>(atom_getobj(av)));
}

// Buttons act on release. Deleting is deferred because it frees the row and the very screen whose
// click is being handled; inserting frees nothing and happens at once.
void mouseup(t_searchrow* row, object* screen, object*, t_pt, t_atom_long)
{
    t_kivwindowcontroller* x = row->controller;
    if (!x)
        return;
    if (screen == jbox_get_object(row->boxes[kDeleteScreen])) {
        atom a;
        atom_setobj(&a, row);
        defer_low(x, as_method(&deleterow_later), nullptr, 1, &a);
    } else if (screen == jbox_get_object(row->boxes[kInsertScreen])) {
        kivwindowcontroller_insertsearchrow(x, row);
    }
}

// A new row reads "Class is Any" and so filters nothing. It has boxes but no place: the caller
// must put it in the controller's list and lay it out.
void* row_new_method(t_kivwindowcontroller* ctl)
{
    auto* row = static_cast<t_searchrow*>(object_alloc(s_row_class));
    if (!row)
        return nullptr;
    row->controller = ctl;
    row->criterion = kClassCriterion;
    atom_setlong(&row->value, -1);
    row->followtab = 0;
    makeobjects(row);
    return row;
}

// Left empty because the boxes need freeing just while the patcher still exists, which the row's
// owner knows. Whoever frees a row calls freeobjects first when that holds.
void row_free(t_searchrow*) {}

// The row enters the list first, because the layout goes by its index and the filter is read from
// the list. Labels come last, as set_label measures the box.
void place_new(t_kivwindowcontroller* x, t_searchrow* row, size_t at)
{
    x->searchrows->insert(x->searchrows->begin() + long(at), row);
    kivwindowcontroller_resized(x);
    kivwindowcontroller_searchchanged(x);
    searchrow_update(row);
}

}  // namespace

// Can be called any number of times. A failed class_new leaves s_row_class null, so the next call
// tries again.
t_kiv_err searchrow_initclass()
{
    if (s_row_class)
        return 0;
    kivclass* c = class_new("searchrow", as_method(&row_new_method), as_method(&row_free), sizeof(t_searchrow),
                            nullptr, atomtype_cant, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&mousedown), "clickscreen_mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&mouseup), "clickscreen_mouseup", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_row_class = c;
    return 0;
}

// Calls the constructor directly rather than by class name, so the controller arrives as a typed
// pointer. Null when the class or the row cannot be made.
t_searchrow* searchrow_new(t_kivwindowcontroller* ctl)
{
    if (searchrow_initclass() != 0)
        return nullptr;
    return static_cast<t_searchrow*>(row_new_method(ctl));
}

// The type is tested first, because the value may also hold a symbol or an object, whose contents
// must not be read as a number.
bool searchrow_isany(const t_searchrow* row)
{
    return atom_gettype(&row->value) == atomtype_long && atom_getlong(&row->value) == -1;
}

// The list order is the menu order and the ids are the SearchCriterion values, which mousedown
// stores directly in the row. The device entry depends on console_host_from_11().
std::vector<std::pair<long, std::string>> searchrow_criteria()
{
    std::vector<std::pair<long, std::string>> out{{kClassCriterion, gensym_tr("Class")->name},
                                                  {kPatcherCriterion, gensym_tr("Patcher")->name},
                                                  {kObjectCriterion, gensym_tr("Object")->name}};
    if (console_host_from_11())
        out.emplace_back(kDeviceCriterion, gensym_tr("Kiv for Arvo Device")->name);
    return out;
}

std::string searchrow_valuetext(const t_searchrow* row)
{
    if (searchrow_isany(row))
        return gensym_tr("Any")->name;
    if (atom_gettype(&row->value) == atomtype_symbol)
        return atom_getsym(&row->value)->name;
    // The row holds a bare pointer, so the object may have been freed since it was chosen; such a
    // value shows as empty text.
    auto* o = static_cast<object*>(atom_getobj(&row->value));
    if (!o || object_isnogood(o))
        return "";
    o = kivwindow_getpostreference(o);
    // Symbols are unique per name, so comparing pointers compares names. Patchers, and values of a
    // device row, show their name; other objects show their class.
    if (object_classname(o) == gensym("jpatcher") || row->criterion == kDeviceCriterion)
        return searchrow_symbol_text(object_attr_getsym(o, gensym("name")));
    return object_classname(o)->name;
}

// The criterion's name is looked up among those offered now, so a device row gets an empty text
// where that criterion is not on offer.
void searchrow_update(t_searchrow* row)
{
    t_kivwindowcontroller* x = row->controller;
    kivwindowcontroller_searchchanged(x);
    std::string criterion;
    for (const auto& [id, name] : searchrow_criteria())
        if (id == row->criterion)
            criterion = name;
    set_label(row->boxes[kCriterionLabel], criterion);
    set_label(row->boxes[kValueLabel], searchrow_valuetext(row));
}

// The order of the entries matters: mousedown turns a menu id into an index here and takes the
// first patcher entry for the current tab's. Objects are held as bare pointers, so the caller
// checks a choice again after the menu. Empty when there is no console data.
std::vector<std::pair<std::string, atom>> searchrow_values(t_searchrow* row, object* tabpatcher)
{
    std::vector<std::pair<std::string, atom>> out;
    auto* data = reinterpret_cast<t_kivwindow*>(kivwindow_global());
    if (!data)
        return out;
    auto add = [&](const std::string& text, atom a) { out.emplace_back(text, a); };
    atom a;
    switch (row->criterion) {
    case kClassCriterion:
        for (symbol* s : kivwindow_classes(data)) {
            atom_setsym(&a, s);
            add(s->name, a);
        }
        break;
    case kPatcherCriterion:
        // Put first so that it gets id 2, and skipped in the loop below so that it is not listed
        // twice.
        if (tabpatcher) {
            char text[512];
            // The translated text serves as the format and so must keep its single %s. A name too
            // long for the buffer is cut.
            std::snprintf(text, sizeof text, gensym_tr("%s (this patcher)")->name,
                          searchrow_symbol_text(object_attr_getsym(tabpatcher, gensym("name"))).c_str());
            atom_setobj(&a, tabpatcher);
            add(text, a);
        }
        for (object* p : kivwindow_patchers(data))
            if (p != tabpatcher && !object_isnogood(p)) {
                atom_setobj(&a, p);
                add(searchrow_symbol_text(object_attr_getsym(p, gensym("name"))), a);
            }
        break;
    case kObjectCriterion:
        for (object* o : kivwindow_objects(data)) {
            // Objects without a referent id are passed over before anything is read from them.
            if (!referent_id(o))
                continue;
            std::string cls = object_classname(o)->name, name;
            object* holder = o;
            // A print box posts through this inner class, so it is shown as "print" with the name
            // it posts under, and its patcher is found from the object behind it.
            if (object_classname(o) == gensym("printobj")) {
                cls = "print";
                // The print box's name for its lines: a method of its inlet source.
                name = searchrow_symbol_text(static_cast<symbol*>(object_method(o, gensym("postname"))));
                holder = kivwindow_getpostreference(o);
            }
            object* patcher = object_patcher(holder);
            const std::string in = patcher ? searchrow_symbol_text(object_attr_getsym(patcher, gensym("name"))) : "";
            // The stored value is the listed object itself, not the holder, which served to find
            // the patcher.
            atom_setobj(&a, o);
            // Gives "print foo (in main)" with a name and "metro (in main)" without one; the extra
            // space is added for a name alone.
            add(cls + " " + name + (name.empty() ? "" : " ") + "(in " + in + ")", a);
        }
        break;
    default:
        break;
    }
    return out;
}

// Shares the width among nine items from left to right, then places the boxes by running sums.
// With a 100 wide criterion the items start at 283; a width of 400 leaves 390 for them, so the
// stretch grows from 25 to 132 and the plus button ends at 395, five pixels from the edge.
void searchrow_resized(t_searchrow* row, size_t index, double width)
{
    const double y = kHeight * double(index);
    const double c = console_host_from_11() ? 150 : 100;
    // The stretch between the value and the buttons takes up or gives back the width first.
    constexpr int kFirst = 0, kThen = 1;
    juce::StretchableObjectResizer r;
    r.addItem(c, c, 150, kThen);
    r.addItem(5, 5, 5, kThen);
    r.addItem(12, 12, 12, kThen);
    r.addItem(5, 5, 5, kThen);
    // Gives way once the stretch is down to 4. At width 262 the items must lose 31: the stretch
    // gives 21 and this label 10, ending at 90. With a 100 wide criterion the row stops shrinking
    // at 222, and narrower views cut it off.
    r.addItem(100, 50, 150, kThen);
    r.addItem(25, 4, 32768, kFirst);
    r.addItem(14, 14, 14, kThen);
    r.addItem(8, 8, 8, kThen);
    r.addItem(14, 14, 14, kThen);
    r.resizeToFit(width - 10);
    // Counted from 1, so item i is s[i + 1]: criterion, gap, "is", gap, value, stretch, minus,
    // gap, plus. Entry 0 is not set.
    double s[10];
    for (int i = 0; i < 9; ++i)
        s[i + 1] = r.getItemSize(i);
    set_rect(row->boxes[kBackground], 0, y, width, kHeight);
    // The line takes the last pixel of the row: row 2 starts at 60 and has its line at 89.
    set_rect(row->boxes[kSeparator], 0, y + 29, width, 1);
    set_rect(row->boxes[kCriterionLabel], 5, y + 4, s[1], 20);
    // Each screen gets the same rectangle as the label or icon it serves; change them together, or
    // clicks miss what is drawn.
    set_rect(row->boxes[kCriterionScreen], 5, y + 4, s[1], 20);
    set_rect(row->boxes[kIsLabel], 5 + s[1] + s[2], y + 4, s[3], 20);
    const double vx = 5 + s[1] + s[2] + s[3] + s[4];
    set_rect(row->boxes[kValueLabel], vx, y + 4, s[5], 20);
    set_rect(row->boxes[kValueScreen], vx, y + 4, s[5], 20);
    const double mx = vx + s[5] + s[6];
    set_rect(row->boxes[kMinusIcon], mx, y + 8, s[7], 14);
    set_rect(row->boxes[kDeleteScreen], mx, y + 8, s[7], 14);
    const double px = mx + s[7] + s[8];
    set_rect(row->boxes[kPlusIcon], px, y + 8, s[9], 14);
    set_rect(row->boxes[kInsertScreen], px, y + 8, s[9], 14);
}

void searchrows_layout(t_kivwindowcontroller* x, double width)
{
    for (size_t i = 0; i < x->searchrows->size(); ++i)
        searchrow_resized((*x->searchrows)[i], i, width);
}

// The boxes live in the patcher, so they are freed here only while it exists; once it is gone they
// must not be freed again. The vector is emptied but stays allocated.
void searchrows_free(t_kivwindowcontroller* x)
{
    if (!x->searchrows)
        return;
    for (t_searchrow* row : *x->searchrows) {
        if (x->patcher)
            freeobjects(row);
        object_free(row);
    }
    x->searchrows->clear();
}

// Rebuilds the whole filter from the rows on each call. The lists are cleared first, since the
// loop only appends. Without a view box there is nothing to filter, so it may be called early.
void kivwindowcontroller_searchchanged(t_kivwindowcontroller* x)
{
    if (!x || !x->viewerbox)
        return;
    kivviewerbox_clearfilterlist(x->viewerbox);
    ConsoleFilter& f = x->viewerbox->model->filter();
    for (const t_searchrow* row : *x->searchrows) {
        if (searchrow_isany(row))
            continue;
        // The criterion decides how the value is read, so both must be changed together before
        // this runs.
        if (row->criterion == kObjectCriterion)
            f.objects.push_back(static_cast<object*>(atom_getobj(&row->value)));
        else if (row->criterion == kPatcherCriterion)
            f.patchers.push_back(static_cast<object*>(atom_getobj(&row->value)));
        else if (row->criterion == kClassCriterion && atom_getsym(&row->value) != gensym(""))
            f.classes.push_back(atom_getsym(&row->value));
    }
    // The model applies the new filter before the box is refreshed, so the redraw shows the
    // filtered lines.
    x->viewerbox->model->updateData();
    kivviewerbox_refresh(x->viewerbox);
}

// Puts the row at the top, so existing rows move down by one. Null when the row could not be made,
// with the list unchanged.
t_searchrow* kivwindowcontroller_addsearchrow(t_kivwindowcontroller* x)
{
    t_searchrow* row = searchrow_new(x);
    if (row)
        place_new(x, row, 0);
    return row;
}

// A null row means the top; after the row at index 1 the new one gets index 2. A row not in the
// list gives null before anything is made, so no boxes are left without an owner.
t_searchrow* kivwindowcontroller_insertsearchrow(t_kivwindowcontroller* x, t_searchrow* after)
{
    size_t at = 0;
    if (after) {
        at = index_of(x, after);
        if (at >= x->searchrows->size())
            return nullptr;
        ++at;
    }
    t_searchrow* row = searchrow_new(x);
    if (row)
        place_new(x, row, at);
    return row;
}

// An unknown row gives -1 and is left alone. The boxes go first, as freeing the row does not free
// them, and the row leaves the list before it is freed, so that the layout and filter calls do not
// meet a dead pointer.
t_kiv_err kivwindowcontroller_deletesearchrow(t_kivwindowcontroller* x, t_searchrow* row)
{
    const size_t at = index_of(x, row);
    if (at >= x->searchrows->size())
        return -1;
    freeobjects(row);
    x->searchrows->erase(x->searchrows->begin() + long(at));
    object_free(row);
    kivwindowcontroller_resized(x);
    kivwindowcontroller_searchchanged(x);
    return 0;
}

// Replaces all rows by a single one. The value is stored as an object, so the criterion must be
// one that takes objects, not the class criterion.
void kivwindowcontroller_filter_helper(t_kivwindowcontroller* x, long criterion, object* value)
{
    if (!x)
        return;
    // Counts down from the starting size instead of testing for an empty list, so the loop ends
    // even if a deletion fails.
    for (size_t n = x->searchrows->size(); n > 0; --n)
        kivwindowcontroller_deletesearchrow(x, x->searchrows->front());
    t_searchrow* row = kivwindowcontroller_addsearchrow(x);
    if (!row)
        return;
    row->criterion = criterion;
    atom_setobj(&row->value, value);
    searchrow_update(row);
    kivwindowcontroller_searchchanged(x);
}

// Moves rows that follow the tab to the new patcher. In a sidebar console the model's own patcher
// changes as well and the filter is rebuilt each time; elsewhere it is rebuilt only if some row
// followed.
void kivwindowcontroller_updateactivepatcher(t_kivwindowcontroller* x, object* patcher)
{
    bool followed = false;
    for (t_searchrow* row : *x->searchrows)
        if (row->followtab) {
            atom_setobj(&row->value, patcher);
            set_label(row->boxes[kValueLabel], searchrow_valuetext(row));
            followed = true;
        }
    if (x->sidebarpatcher) {
        // A null patcher keeps the sidebar on the one it had.
        if (patcher && x->viewerbox)
            x->viewerbox->model->filter().sidebarpatcher = patcher;
        kivwindowcontroller_searchchanged(x);
    } else if (followed) {
        kivwindowcontroller_searchchanged(x);
    }
}

}  // namespace kiv::app
