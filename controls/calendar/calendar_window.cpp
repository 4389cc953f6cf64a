// The calendar panel of a patcher view: a locked patcher in a popover below the toolbar with the
// month grid and the event stream behind two tabs, the day menus of the grid, and the handlers of
// the save-as-template panel.
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

#include "calendar/calendar_window.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobject.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jrgba.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "popup/popover_patcher.h"

namespace kiv::controls::calendar {
namespace {

using kiv::objects::as_method;

// Opens, runs and closes the calendar popover of a patcher view. calendarwindow_show builds a
// patcher, fills it with boxes and enters the panel in a map keyed by its owner view; a second
// call for the same view closes it again. While open, the panel handles tab clicks, day states and
// day menus for its grid, and it frees itself on an outside click or when the owner view goes or
// changes its lock. The chosen tab is shared by all panels. The handlers of a second,
// save-as-template panel follow the same closing scheme.
constexpr double kWidth = 240;
constexpr double kHeight = 270;

// The panel frees its patcher; the view and the two controls are borrowed. name and makedefault
// mirror what the user entered, kept current by template_notify, and closing blocks a second free
// once teardown has begun.
struct t_saveastemplatewindow {
    object ob;
    object* ownerview;
    object* patcher;
    object* savecontrol;
    object* valuesource;
    symbol* name;
    long makedefault;
    char closing;
};

kivclass* s_window_class = nullptr;
kivclass* s_template_class = nullptr;
// 0 grid, 1 stream: a new panel opens in the view chosen last.
char s_viewtype = 0;

// Holds at most one panel per owner view, which is what makes calendarwindow_show a toggle. The
// map is allocated on first use and not destroyed at exit, so a panel freed late in shutdown can
// still look itself up.
std::map<object*, t_calendarwindow*>& open_panels()
{
    static auto* panels = new std::map<object*, t_calendarwindow*>;
    return *panels;
}

std::map<object*, t_saveastemplatewindow*>& open_template_panels()
{
    static auto* panels = new std::map<object*, t_saveastemplatewindow*>;
    return *panels;
}

symbol* psym(const char* s)
{
    return gensym(s);
}

t_jrgba panel_theme(const char* name)
{
    // Starts as opaque black, so there is a usable colour if the lookup leaves it untouched. The
    // off colour is required by the call but dropped.
    t_jrgba on{0, 0, 0, 1}, off{};
    jcolor_getcolor(psym(name), &on, &off);
    return on;
}

// Makes a value fit for one attribute in a box description. Arial passes unchanged, while
// Helvetica Neue gains quotes because the space would otherwise split it into two values; an empty
// text becomes a pair of quotes so that the attribute still has a value.
std::string quoted(const char* s)
{
    const std::string text = s;
    return text.find_first_of(" \t;,\"") == std::string::npos && !text.empty() ? text : "\"" + text + "\"";
}

// The click screen is added to and removed from the view found here, so both must resolve the same
// way. A view that names no root stands for itself, and null stays null.
object* root_view(object* view)
{
    object* root = nullptr;
    if (view)
        object_method(view, psym("rootpatcherview"), &root);
    return root ? root : view;
}

// Creates the popover's patcher and view, leaving either null on failure; callers must test both.
// It needs ownerview to be set already, for the position and as the view's owner.
void construct_patcher(t_calendarwindow* x)
{
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->ownerview, psym("rect"), 4, rect);
    // Aligns the right edge of the panel with that of the owner view, 35 below its top. An owner
    // rect of 100, 50, 800, 600 puts the panel at x 100 + 800 - 240 = 660 and y 85.
    const t_rect r{rect[0] + rect[2] - kWidth, rect[1] + 35, kWidth, kHeight};
    x->patcher = popover_patcher_new(r, panel_theme("browser_background"));
    if (!x->patcher)
        return;
    object_attach_byptr_register(x, x->patcher, psym("nobox"));
    t_dictionary* settings = dictionary_sprintf(
        "@followownerview 1 @bordercolor 0.85 0.85 0.85 1.0 @borderthickness 0 @bordercornersize 0 "
        "@candragbackground 0 @toolbaroffset 0 @animationtime 500 @animationgrowpos 1 @positioninsidetoolbar 1 "
        "@followedges 6 ");
    x->view = popover_view_new(x->patcher, x->ownerview, settings);
    // The dictionary still belongs to this function after the view is made, so it is freed whether
    // or not that worked.
    if (settings)
        object_free(settings);
    if (x->view)
        object_attr_setobj(x->view, psym("owner"), x);
}

object* new_box(t_calendarwindow* x, const std::string& text)
{
    return static_cast<object*>(newobject_sprintf(x->patcher, "%s", text.c_str()));
}

void remap(object* icon, const char* message, const char* colour)
{
    if (!icon)
        return;
    // The message takes eight atoms: the colour to replace, black, in the first four and its
    // substitute in the last four. The icon is thus recoloured wherever its drawing is black.
    const t_jrgba black{0, 0, 0, 1}, to = panel_theme(colour);
    atom av[8];
    jrgba_to_atoms(&black, av);
    jrgba_to_atoms(&to, av + 4);
    object_method_typed(icon, psym(message), 8, av, nullptr);
}

void set_rect(object* box, double px, double py, double w, double h)
{
    if (!box)
        return;
    const double r[4] = {px, py, w, h};
    object_attr_setdouble_array(box, psym("patching_rect"), 4, const_cast<double*>(r));
}

// Brings the boxes in line with s_viewtype. Grid and stream occupy the same rectangle, so exactly
// one of them must be hidden; the icons and label colours mark the matching tab. Each box is
// tested on its own because any of them may have failed to build.
void update_viewtype(t_calendarwindow* x)
{
    const bool stream = s_viewtype != 0;
    if (x->grid)
        object_attr_setlong(x->grid, psym("hidden"), stream);
    if (x->stream)
        object_attr_setlong(x->stream, psym("hidden"), !stream);
    if (x->gridicon)
        object_method(x->gridicon, psym("int"), static_cast<long>(!stream));
    if (x->listicon)
        object_method(x->listicon, psym("int"), static_cast<long>(stream));
    if (x->gridlabel)
        jcolor_linkcolor(x->gridlabel, psym(stream ? "kivwindow_posttext" : "toolbar_active_unique"), psym("textcolor"));
    if (x->streamlabel)
        jcolor_linkcolor(x->streamlabel, psym(stream ? "toolbar_active_unique" : "kivwindow_posttext"),
                         psym("textcolor"));
}

// Needs a valid x->patcher. Boxes start at placeholder rectangles, and layout moves them
// afterwards. A box that can't be made leaves a null field, which the later steps skip.
void construct_objects(t_calendarwindow* x)
{
    x->gridscreen = new_box(x, "@kivclass clickscreen @patching_rect -100 -100 1 1");
    x->streamscreen = new_box(x, "@kivclass clickscreen @patching_rect -100 -100 1 1");
    // The panel is the listener of both screens, and calendarwindow_clickscreen_mousedown tells
    // the tabs apart by comparing the sender with these two fields.
    for (object* screen : {x->gridscreen, x->streamscreen})
        if (screen)
            object_attr_setobj(screen, psym("listener"), x);
    const std::string font = quoted(systemfontname());
    // Without the comment box class its stand-in shows the labels; it takes no font name.
    const char* comment = colorpopup_componentclass("comment");
    const std::string fontname = std::string(comment) == "comment" ? " @fontname " + font : "";
    const auto label = [&](const char* text) {
        object* box = new_box(x, std::string("@kivclass ") + comment + " @patching_rect -100 -100 1 1 @fontsize 11" +
                                     fontname + " @text " + quoted(str_tr(text)));
        if (box)
            jcolor_linkcolor(box, psym("kivwindow_posttext"), psym("textcolor"));
        return box;
    };
    x->gridlabel = label("Grid View");
    x->streamlabel = label("Stream View");
    const auto icon = [&](const char* file) {
        object* box = new_box(x, std::string("@kivclass svgcolor @patching_rect -100 -100 1 1 @filename ") + file +
                                     " @draggable 0 @togglemode 1");
        // Both states need a remap, since the icon is a toggle: highlighted while its tab is
        // active, in the normal text colour otherwise.
        remap(box, "remap_on", "toolbar_active_unique");
        remap(box, "remap_off", "kivwindow_posttext");
        return box;
    };
    x->gridicon = icon("viewbygrid.svg");
    x->listicon = icon("viewbylist.svg");
    x->grid = new_box(x, "@kivclass calendargrid @patching_rect -10 -10 100 100 @fontname " + font);
    if (x->grid)
        object_attr_setobj(x->grid, psym("model"), x);
    object* store = calendar_store();
    // Publishes the store through a symbol's binding just while the stream box is being
    // constructed, when its calendar attribute can't have been set yet. The binding is cleared
    // straight afterwards, so nothing built later finds it, and the attribute then hands over the
    // store in the regular way.
    psym("##calhack##")->binding = store;
    x->stream = new_box(x, "@kivclass calendarstream @patching_rect -10 -10 100 100");
    psym("##calhack##")->binding = nullptr;
    if (x->stream)
        object_attr_setobj(x->stream, psym("calendar"), store);
    update_viewtype(x);
}

// A tab strip 30 high sits above a 240 by 240 body, which together fill the 240 by 270 panel. The
// strip is split into two halves of 120, so each stream item lies 120 to the right of its grid
// counterpart: icon at 7 and 127, label at 22 and 142.
void layout(t_calendarwindow* x)
{
    set_rect(x->grid, 0, 30, 240, 240);
    set_rect(x->stream, 0, 30, 240, 240);
    set_rect(x->gridlabel, 22, 6, 98, 24);
    set_rect(x->streamlabel, 142, 6, 98, 24);
    set_rect(x->gridicon, 7, 10, 12, 12);
    set_rect(x->listicon, 127, 10, 12, 12);
    set_rect(x->gridscreen, 0, 0, 120, 30);
    set_rect(x->streamscreen, 120, 0, 120, 30);
}

void* calendarwindow_new()
{
    auto* x = static_cast<t_calendarwindow*>(object_alloc(s_window_class));
    if (!x)
        return nullptr;
    // Every pointer is cleared so that calendarwindow_free can take down a panel whose
    // construction stopped at any stage.
    x->ownerview = x->patcher = x->view = nullptr;
    x->grid = x->stream = x->gridscreen = x->streamscreen = nullptr;
    x->gridlabel = x->streamlabel = x->gridicon = x->listicon = nullptr;
    x->menutable = new std::map<long, EventPtr>;
    x->closing = 0;
    return x;
}

// Teardown goes from the outside in: first the ties to the owner view, then the popover, last the
// menu table. The owner part is skipped when calendarwindow_notify has cleared ownerview, because
// that view is already going away.
void calendarwindow_free(t_calendarwindow* x)
{
    // Must come first. Freeing the patcher below can send messages back here, and the flag makes
    // calendarwindow_notify and close_panel ignore them instead of freeing the panel again.
    x->closing = 1;
    if (x->ownerview) {
        object_detach_byptr(x, x->ownerview);
        if (object* root = root_view(x->ownerview))
            object_method(root, psym("removeclickscreen"));
        // Erases the entry only if it is this panel's own, so a panel that was never entered can't
        // remove another one's.
        if (auto found = open_panels().find(x->ownerview); found != open_panels().end() && found->second == x)
            open_panels().erase(found);
    }
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
    }
    x->patcher = x->view = nullptr;
    delete x->menutable;
    x->menutable = nullptr;
}

void close_panel(t_calendarwindow* x)
{
    if (!x->closing)
        object_free(x);
}

t_kiv_err calendarwindow_notify(t_calendarwindow* x, symbol*, symbol* msg, void* sender, void* data)
{
    // The panel is also attached to its patcher and popover view, whose notifications are of no
    // interest; only the owner view can close it from here.
    if (x->closing || sender != x->ownerview)
        return 0;
    if (msg == psym("free")) {
        // Clearing the field keeps calendarwindow_free from calling into the dying view. That also
        // makes it skip the map, so the entry is erased here, by the sender.
        x->ownerview = nullptr;
        open_panels().erase(static_cast<object*>(sender));
        object_free(x);
    } else if (msg == psym("attr_modified")) {
        // For this message data is the attribute object, which is asked for its name. Locking and
        // unlocking both close the panel. x is gone after object_free, so nothing may touch it
        // below.
        symbol* name = data ? static_cast<symbol*>(object_method(data, psym("getname"))) : nullptr;
        if (name == psym("locked"))
            object_free(x);
    }
    return 0;
}

void calendarwindow_clickinscreen(t_calendarwindow* x)
{
    close_panel(x);
}

void calendarwindow_clickscreen_mousedown(t_calendarwindow* x, object* sender)
{
    // A press on the tab that is already active changes nothing. The choice outlives the panel,
    // and the next one opens with it.
    if (sender == x->gridscreen && s_viewtype == 1)
        s_viewtype = 0;
    else if (sender == x->streamscreen && s_viewtype == 0)
        s_viewtype = 1;
    update_viewtype(x);
}

void calendarwindow_getdaystate(t_calendarwindow*, long year, long month, long day, long* state)
{
    if (state)
        *state = day_state(program_store(), year, month, day);
}

// Builds the menu of one day and records which event each id stands for. The caller receives the
// menu through out and owns it; null there means the day has nothing to offer.
// calendarwindow_menuresult later resolves the chosen id.
void calendarwindow_calendarmenu(t_calendarwindow* x, const t_datetime* date, t_jpopupmenu** out)
{
    // Cleared before anything can return, so ids of an earlier menu no longer resolve even if this
    // day turns out empty.
    x->menutable->clear();
    if (out)
        *out = nullptr;
    const DayList* list = date ? day_list(program_store(), date->year, date->month, date->day) : nullptr;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    t_jrgba header = panel_theme("patcher_circle_fill");
    jpopupmenu_setheadercolor(menu, &header);
    static const struct {
        const char* kind;
        const char* title;
        const char* colour;
    } sections[] = {{"completed_lesson", "Completed Lessons", "calendar_success"},
                    {"lesson", "Lessons", nullptr},
                    {"document", "Documents", nullptr},
                    {"project", "Projects", nullptr},
                    {"helpfile", "Help Files", nullptr}};
    // Ids run on across sections and start at 1, which leaves 0 to mean that no item was added.
    // Two lessons and one document get ids 1, 2 and 3.
    long id = 0;
    for (const auto& section : sections) {
        if (!list)
            break;
        bool headed = false;
        for (const EventPtr& e : *list) {
            // Events that don't resolve are left out, as are those whose kind has no section.
            // Kinds are symbols, so comparing pointers is enough.
            if (!e->resolves || e->kind != psym(section.kind))
                continue;
            // The header waits for the first matching event, so a section without events leaves no
            // bare title.
            if (!headed)
                jpopupmenu_addheader(menu, str_tr(section.title));
            headed = true;
            t_jrgba colour = section.colour ? panel_theme(section.colour) : t_jrgba{0, 0, 0, 0};
            jpopupmenu_additem(menu, ++id, e->name.c_str(), section.colour ? &colour : nullptr, 0, 0, nullptr);
            (*x->menutable)[id] = e;
        }
    }
    if (id == 0) {
        jpopupmenu_destroy(menu);
        return;
    }
    if (out)
        *out = menu;
    else
        jpopupmenu_destroy(menu);
}

void calendarwindow_menuresult(t_calendarwindow* x, long id)
{
    // An id that isn't in the table, such as 0, opens nothing.
    const auto found = x->menutable->find(id);
    if (found != x->menutable->end())
        open_event(*found->second);
}

// ---- the save-as-template panel: its handlers only ----

void* template_new()
{
    auto* x = static_cast<t_saveastemplatewindow*>(object_alloc(s_template_class));
    if (!x)
        return nullptr;
    x->ownerview = x->patcher = x->savecontrol = x->valuesource = nullptr;
    x->name = psym("");
    x->makedefault = 0;
    x->closing = 0;
    return x;
}

void template_free(t_saveastemplatewindow* x)
{
    x->closing = 1;
    if (x->ownerview) {
        if (object* root = root_view(x->ownerview))
            object_method(root, psym("removeclickscreen"));
        if (auto found = open_template_panels().find(x->ownerview);
            found != open_template_panels().end() && found->second == x)
            open_template_panels().erase(found);
    }
    if (x->patcher)
        object_free(x->patcher);
    x->patcher = nullptr;
}

// Keeps name and makedefault up to date. A search text message carries the new name as a symbol,
// with null meaning empty; a modified message makes the panel read its value source again,
// whichever object sent it.
t_kiv_err template_notify(t_saveastemplatewindow* x, symbol*, symbol* msg, void*, void* data)
{
    if (msg == psym("searchtext")) {
        x->name = data ? static_cast<symbol*>(data) : psym("");
    } else if (msg == psym("modified") && x->valuesource) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_getvalueof(x->valuesource, &ac, &av);
        if (ac > 0 && av)
            x->makedefault = static_cast<long>(atom_getlong(av));
        // object_getvalueof allocated the atoms because av was passed as null, so they must be
        // released here, even when the count is 0.
        if (av)
            sysmem_freeptr(av);
    }
    return 0;
}

void template_clickinscreen(t_saveastemplatewindow* x)
{
    if (!x->closing)
        object_free(x);
}

// Saving needs a templates service, which this program has none of: the panel only closes.
void template_clickscreen_mouseup(t_saveastemplatewindow* x, object* sender)
{
    // Comes before the free, which ends the life of x and its ownerview field. A release on any
    // other sender just closes the panel.
    if (sender == x->savecontrol && x->ownerview)
        object_method(x->ownerview, psym("commandupdate"));
    if (!x->closing)
        object_free(x);
}

}  // namespace

t_calendarwindow* panel_of(object* view)
{
    const auto found = open_panels().find(view);
    return found == open_panels().end() ? nullptr : found->second;
}

// Creates each class once; the static pointers serve as guards, so repeated calls do nothing. They
// are also what the constructors pass to object_alloc, so no panel can be made before this has
// run.
void register_window_classes()
{
    if (!s_window_class) {
        kivclass* c = class_new("calendarwindow", as_method(&calendarwindow_new), as_method(&calendarwindow_free),
                                sizeof(t_calendarwindow), nullptr, 0);
        const struct {
            method m;
            const char* name;
        } methods[] = {
            {as_method(&calendarwindow_notify), "notify"},
            {as_method(&calendarwindow_clickinscreen), "clickinscreen"},
            {as_method(&calendarwindow_clickscreen_mousedown), "clickscreen_mousedown"},
            {as_method(&calendarwindow_getdaystate), "getdaystate"},
            {as_method(&calendarwindow_calendarmenu), "calendarmenu"},
            {as_method(&calendarwindow_menuresult), "menuresult"},
        };
        // The handlers take plain C arguments, not atoms; atomtype_cant keeps them from being
        // called by typed messages.
        for (const auto& m : methods)
            class_addmethod(c, m.m, m.name, atomtype_cant, 0);
        class_register(psym("box"), c);
        s_window_class = c;
    }
    if (!s_template_class) {
        kivclass* c = class_new("saveastemplatewindow", as_method(&template_new), as_method(&template_free),
                                sizeof(t_saveastemplatewindow), nullptr, 0);
        class_addmethod(c, as_method(&template_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&template_clickinscreen), "clickinscreen", atomtype_cant, 0);
        class_addmethod(c, as_method(&template_clickscreen_mouseup), "clickscreen_mouseup", atomtype_cant, 0);
        class_register(psym("box"), c);
        s_template_class = c;
    }
}

}  // namespace kiv::controls::calendar


// Toggles the panel of a view. Returns 1 when a panel was opened, and 0 when one was closed, the
// view is null or allocation failed.
long calendarwindow_show(object* view)
{
    using namespace kiv::controls::calendar;
    if (!view)
        return 0;
    if (!s_window_class)
        calendar_init();
    if (const auto found = open_panels().find(view); found != open_panels().end()) {
        // calendarwindow_free removes the map entry itself, so the iterator is invalid after this
        // call.
        object_free(found->second);
        return 0;
    }
    auto* x = static_cast<t_calendarwindow*>(calendarwindow_new());
    if (!x)
        return 0;
    x->ownerview = view;
    construct_patcher(x);
    if (x->patcher)
        construct_objects(x);
    if (x->view) {
        // The view is shown only once its boxes exist, with the right tab already chosen by
        // update_viewtype.
        patcherview_set_visible(x->view, 1);
        object_attach_byptr_register(x, x->view, psym("nobox"));
    }
    layout(x);
    object_attach_byptr_register(x, view, psym("nobox"));
    open_panels()[view] = x;
    // Lets the root view report clicks outside the panel, which arrive at
    // calendarwindow_clickinscreen. calendarwindow_free undoes it with removeclickscreen.
    if (object* root = root_view(view))
        object_method(root, psym("addclickscreen"), x, 0L, 0L, 1L, 0L);
    return 1;
}

long calendarwindow_isshowing(object* view)
{
    using namespace kiv::controls::calendar;
    return open_panels().count(view) != 0;
}
