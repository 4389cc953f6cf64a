// The "jdataview" object: its class, creation and freeing, notices and the components of the
// patcher views that show it.
#include <cstddef>

#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::dataview;

namespace {

// Creates and frees the data view object and passes its notices to the components that show it.
// The class is registered before the first object is allocated, which jdataview_new ensures.
// jdataview_patchervis has the installed factory make a component, brings it up to date by direct
// calls and then adds it to the list in dv->state. That list owns the component until
// jdataview_patcherinvis or jdataview_free removes it. Later changes travel through notify, which
// walks the same list unless dv->suspended is set.
kivclass* s_class = nullptr;

// The static is built on first use, so a factory can be installed even from another file's static
// initialiser.
kiv::toolkit::DataViewComponentFactory& factory()
{
    static kiv::toolkit::DataViewComponentFactory f;
    return f;
}

// Runs from the queue element made in jdataview_new, which the redraw calls set when the whole
// view is to be redrawn.
void refresh_task(t_jdataview* dv)
{
    notify(dv, "cellschanged");
}

void dataview_showhidden(t_jdataview* dv)
{
    notify(dv, "showallcolumns");
}

void dataview_notifycomponents(t_jdataview* dv, symbol* notice, void* data)
{
    notify(dv, notice, data);
}

t_atom_long dataview_getheight(t_jdataview* dv)
{
    return jdataview_getheight(dv);
}

t_jrgba interface_colour(const char* id)
{
    // Starts as opaque black, so the result is a defined colour even if the lookup writes nothing.
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(id), &c, nullptr);
    return c;
}

// The attribute covers four float64 values in the object's own memory from the offset on, so the
// field must hold its four components as consecutive doubles.
void add_colour_attribute(kivclass* c, const char* name, std::size_t offset)
{
    if (void* attr = attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, as_method(&jgraphics_attr_setrgba), 0,
                                           static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

void init_defaults(t_jdataview* dv)
{
    dv->rowheight = 18;
    dv->rowcolor1 = interface_colour("inspector_background");
    dv->rowcolor2 = interface_colour("refbar_stripe2");
    dv->selectcolor = interface_colour("inspector_selectedrow");
    dv->fontname = systemfontsym();
    dv->fontsize = 14;
    dv->headerheight = 22;
    dv->drawgrid = 1;
    dv->keyfocusable = 1;
    dv->showvscroll = 1;
    dv->showhscroll = 1;
    dv->usesystemfont = 1;
    dv->drawheadertopline = 1;
    dv->headerbgcolor.alpha = 0;
}

}  // namespace

namespace kiv::toolkit {

void set_dataview_component_factory(DataViewComponentFactory f)
{
    factory() = std::move(f);
}

namespace dataview {

// Notices sent while suspended are dropped, not queued. Views are reached by index and the size is
// read again on each pass, because erasing from the vector would invalidate iterators.
void notify(t_jdataview* dv, symbol* notice, void* data)
{
    if (!dv || dv->suspended)
        return;
    // A component may leave the list while it handles the notice.
    for (std::size_t i = 0; i < dv->state->views.size(); ++i)
        dv->state->views[i]->handleNotification(dv, notice, data);
}

void notify(t_jdataview* dv, const char* notice, void* data)
{
    notify(dv, gensym(notice), data);
}

DataViewComponentBase* first_view(t_jdataview* dv)
{
    return dv && !dv->state->views.empty() ? dv->state->views.front().get() : nullptr;
}

// A null patcher view stands for the first component, whereas one that no component shows gives
// null.
DataViewComponentBase* view_for(t_jdataview* dv, object* pv)
{
    if (!dv)
        return nullptr;
    if (!pv)
        return first_view(dv);
    for (auto& v : dv->state->views)
        if (v->getPatcherView() == pv)
            return v.get();
    return nullptr;
}

bool implements(void* x, symbol* s)
{
    return x && s && object_getmethod(x, s) != as_method(&method_false);
}

bool can_ask(t_jdataview* dv, symbol* colname, void* row)
{
    return dv && dv->client && colname && row;
}

// The caller picks the column's message symbol with a pointer to member. Null covers an unknown
// column, a null row and a missing client alike.
symbol* column_message(t_jdataview* dv, symbol* colname, void* row, symbol* _jcolumn::*which)
{
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    return c && row && dv->client ? c->*which : nullptr;
}

}  // namespace dataview
}  // namespace kiv::toolkit

extern "C" {

void jdataview_initclass(void)
{
    // The class pointer doubles as the registered flag and is set last, so repeated calls do
    // nothing.
    if (s_class)
        return;
    columns_initclass();
    kivclass* c = class_new("jdataview", as_method(&jdataview_new), as_method(&jdataview_free), sizeof(t_jdataview),
                            nullptr, 0);
    class_addmethod(c, as_method(&dataview_showhidden), "showhidden", atomtype_cant, 0);
    class_addmethod(c, as_method(&dataview_notifycomponents), "notifycomponents", atomtype_cant, 0);
    class_addmethod(c, as_method(&dataview_getheight), "getheight", atomtype_cant, 0);
    add_colour_attribute(c, "rowcolor1", offsetof(t_jdataview, rowcolor1));
    add_colour_attribute(c, "rowcolor2", offsetof(t_jdataview, rowcolor2));
    add_colour_attribute(c, "selectcolor", offsetof(t_jdataview, selectcolor));
    add_colour_attribute(c, "bordercolor", offsetof(t_jdataview, bordercolor));
    add_colour_attribute(c, "headerbgcolor", offsetof(t_jdataview, headerbgcolor));
    add_colour_attribute(c, "headertextcolor", offsetof(t_jdataview, headertextcolor));
    add_colour_attribute(c, "headerlinecolor", offsetof(t_jdataview, headerlinecolor));
    class_register(gensym("nobox"), c);
    s_class = c;
    gensym("haspaintoverchildren");
    gensym("performpaintoverchildren");
}

void* jdataview_new(void)
{
    if (!s_class)
        jdataview_initclass();
    auto* dv = static_cast<t_jdataview*>(object_alloc(s_class));
    if (!dv)
        return nullptr;
    init_defaults(dv);
    // State has to exist before jdataview_newsection, which locks and appends to its section list.
    dv->state = new State;
    dv->refresh = qelem_new(dv, reinterpret_cast<t_qelem_fn>(&refresh_task));
    jdataview_newsection(dv, "default", nullptr, nullptr, 1, 0);
    return dv;
}

void jdataview_free(t_jdataview* dv)
{
    if (!dv || !dv->state)
        return;
    // Sent while the components still exist, and only if a cell is being changed.
    if (dv->cellchanging && !dv->suspended)
        notify(dv, "wantfree");
    // Components go first, while the columns, the queue element and the state they may reach
    // through dv are still there.
    dv->state->views.clear();
    columns_free(dv);
    if (dv->refresh)
        qelem_free(dv->refresh);
    dv->refresh = nullptr;
    delete dv->state;
    // With a null state, a second call returns at the top.
    dv->state = nullptr;
}

void jdataview_setclient(t_jdataview* dv, object* client)
{
    if (dv)
        dv->client = client;
}

object* jdataview_getclient(t_jdataview* dv)
{
    return dv ? dv->client : nullptr;
}

// This is a flag, not a counter, so one end call cancels several begins.
void jdataview_init_nonotify_begin(t_jdataview* dv)
{
    if (dv)
        dv->suspended = 1;
}

void jdataview_init_nonotify_end(t_jdataview* dv)
{
    if (!dv)
        return;
    // Cleared first, because notify would otherwise drop the init notice.
    dv->suspended = 0;
    notify(dv, "init");
}

void jdataview_patchervis(t_jdataview* dv, object* pv, object* box)
{
    if (!dv || !factory())
        return;
    std::unique_ptr<kiv::toolkit::DataViewComponentBase> made = factory()(dv);
    if (!made)
        return;
    // The raw pointer stays valid after the move into the list, since moving a unique_ptr leaves
    // the component where it is.
    kiv::toolkit::DataViewComponentBase* comp = made.get();
    // Calls the new component directly, so these notices reach no other view and get through even
    // while dv is suspended.
    auto tell = [dv, comp](const char* notice, void* data = nullptr) {
        comp->handleNotification(dv, gensym(notice), data);
    };
    if (dv->usecharheight)
        tell("usecharheight");
    comp->patchervis(pv);
    if (pv)
        object_method(pv, gensym("setcontainedcomponent"), box, comp->getContainedComponent());
    for (const char* notice : {"rowheightchanged", "fontnamechanged", "fontsizechanged", "canselectchanged", "update",
                               "keyfocuschanged", "borderchanged"})
        tell(notice);
    // Joins the list only after its set-up, so until then broadcasts pass it by and first_view
    // cannot return it.
    dv->state->views.push_back(std::move(made));
    if (dv->scrollvisibilityset)
        comp->setScrollVisible(dv->showvscroll != 0, dv->showhscroll != 0);
    if (t_jcolumn* sort = dv->pendingsort) {
        // Cleared before the notice, so the pending sort is handed over once, to the first
        // component shown after it was set.
        dv->pendingsort = nullptr;
        tell("sortcolumn", sort);
    }
}

void jdataview_patcherinvis(t_jdataview* dv, object* pv)
{
    kiv::toolkit::DataViewComponentBase* comp = view_for(dv, pv);
    if (!comp)
        return;
    // Has to come before the erase, which destroys the component.
    comp->patcherinvis(pv);
    auto& views = dv->state->views;
    for (auto it = views.begin(); it != views.end(); ++it)
        if (it->get() == comp) {
            views.erase(it);
            break;
        }
}

void* jdataview_obscuring(t_jdataview* dv, object* pv)
{
    if (kiv::toolkit::DataViewComponentBase* comp = view_for(dv, pv))
        comp->obscuring(pv, true);
    return nullptr;
}

void jdataview_repaintforview(t_jdataview* dv, object* pv)
{
    if (kiv::toolkit::DataViewComponentBase* comp = view_for(dv, pv))
        comp->repaint();
}

}  // extern "C"
