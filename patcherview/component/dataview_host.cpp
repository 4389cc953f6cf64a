// The patcher view's side of the data view tables (see kiv/patcherview_dataview.h).
#include "kiv/patcherview_dataview.h"

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "component/zoom_controller.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jpatcherview.h"
#include "kiv/jstyle_menu.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

namespace {

// Asks the view for a component by message, with the result written through a pointer. The answer
// is null for a null view, for a view without that method, and when the method writes nothing.
juce::Component* asked_component(object* view, const char* message)
{
    if (!view || !zgetfn(view, gensym(message)))
        return nullptr;
    juce::Component* c = nullptr;
    object_method(view, gensym(message), &c);
    return c;
}

// Tries the view's own component first and falls back to its editor when that component is not
// zoomable or has no controller yet. Null means neither route led to one.
ZoomController* zoom_of(object* view)
{
    if (auto* z = dynamic_cast<ZoomableComponent*>(asked_component(view, "getcomponent")))
        if (z->getZoomController())
            return z->getZoomController();
    if (auto* pc = dynamic_cast<PatcherComponent*>(asked_component(view, "patchercomponent")))
        return pc->getZoomController();
    return nullptr;
}

}  // namespace

// Fills the table of callbacks through which data view tables reach boxes, zoom and styles. The
// callbacks capture nothing, so no editor has to outlive the installation; each call finds what it
// needs from its arguments.
void install_dataview_host()
{
    kiv::toolkit::DataViewHost host;
    host.boxOf = [](juce::Component* c) -> object* {
        // The search starts at the parent, so a box component passed in does not find itself.
        auto* box = c ? c->findParentComponentOfClass<BoxComponent>() : nullptr;
        return box ? box->getObject() : nullptr;
    };
    host.zoomOf = [](object* view, juce::AffineTransform& transform, double& zoom) {
        ZoomController* z = zoom_of(view);
        // On false the transform and zoom are left as the caller set them.
        if (!z)
            return false;
        transform = z->transform;
        zoom = z->zoom;
        return true;
    };
    host.setGraphics = [](object* view, _jgraphics* g) {
        if (view)
            patcherview_set_jgraphics(view, g);
    };
    host.styleMenu = [](void* context, symbol* current, long& ticked, long& headers) {
        return style_getmenu(context, current, 0, &ticked, &headers);
    };
    host.styleChoice = [](void* context, long id) {
        // Stays null, and is returned so, if the menu handler stores no style.
        symbol* chosen = nullptr;
        style_handlemenu(context, id, &chosen);
        return chosen;
    };
    kiv::toolkit::set_dataview_host(std::move(host));
    kiv::toolkit::set_dataview_component_factory(
        [](t_jdataview* dv) { return std::make_unique<kiv::toolkit::DataViewComponent>(dv); });
}

}  // namespace kiv::patcherview
