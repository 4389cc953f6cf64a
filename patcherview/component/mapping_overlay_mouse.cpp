// Clicks on the mapping overlay: the box under the pointer, searched through embedded patchers,
// becomes the learning box, is switched into parameter mode, or gets the mapping context menu.
#include "boxview/box_component.h"
#include "component/mapping_overlay.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "kiv/jboxview.h"
#include "kiv/params.h"
#include "kiv/param_map.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/strutil.h"
#include "view/patcherview_internal.h"
#include "view/view_mapping.h"

namespace kiv::patcherview {
namespace {

// The mapping context menu at the pointer; the view's "mapping_ctx_box" holds the box meanwhile.
void show_context_menu(t_patcherview* view, object* box, juce::Point<int> screen)
{
    auto lookup = neighbours().menu_lookup;
    void* menu = lookup ? lookup(gensym("boxmappingcontextmenu")) : nullptr;
    if (!view || !box || !menu)
        return;
    view->mapping_ctx_box = box;
    // The menu's loop runs the program: a view freed meanwhile is left alone.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(view);
    object_method(view, gensym("popupmenu"), menu, reinterpret_cast<void*>(static_cast<t_atom_long>(screen.x)),
                  reinterpret_cast<void*>(static_cast<t_atom_long>(screen.y)));
    const bool gone = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    if (!gone)
        view->mapping_ctx_box = nullptr;
}

// The box of the patcher component under the screen point. A box showing an embedded patcher
// passes the search on to that patcher's canvas, whatever the holder's own click interception,
// which an unlocked patcher turns off for its contents.
BoxComponent* find_box(PatcherComponent& pc, juce::Point<int> screen)
{
    juce::Component& canvas = pc.getCanvas();
    // The overlay lies over the canvas, not in it: only the canvas's own children are searched.
    juce::Component* hit = canvas.getComponentAt(canvas.getLocalPoint(nullptr, screen));
    for (juce::Component* c = hit; c && c != &canvas; c = c->getParentComponent()) {
        auto* box = dynamic_cast<BoxComponent*>(c);
        if (!box || box->getPatcherComponent() != &pc)
            continue;
        if (!box->doesDisplayPatcherView())
            return box;
        object* inner = jboxview_find_containedview(reinterpret_cast<t_jbox*>(box->getObject()),
                                                    reinterpret_cast<object*>(pc.getPatcherView()));
        PatcherComponent* embedded = patcher_component_of(inner);
        return embedded && embedded != &pc ? find_box(*embedded, screen) : box;
    }
    return nullptr;
}

}  // namespace

BoxComponent* ParameterMappingOverlay::findBoxAt(juce::Point<int> screen)
{
    return find_box(owner, screen);
}

void ParameterMappingOverlay::mouseDown(const juce::MouseEvent& event)
{
    const juce::Point<int> screen = event.getScreenPosition();
    BoxComponent* found = findBoxAt(screen);
    PatcherComponent* pc = found ? found->getPatcherComponent() : nullptr;
    t_patcherview* view = pc ? pc->getPatcherView() : owner.getPatcherView();
    object* box = found ? found->getObject() : nullptr;
    auto* patcher = view ? reinterpret_cast<object*>(view->patcher) : nullptr;
    if (event.mods.isPopupMenu()) {
        if (box)
            show_context_menu(view, box, screen);
        return;
    }
    const bool command = command_down(event.mods);
    const bool plain = !event.mods.isAnyModifierKeyDown();
    if (box && plain && parameter_api_objectisparameter(patcher, box)) {
        parameter_map_setlearning_forparameter(patcher, parameter_api_getparamname(patcher, box));
        repaint();
        return;
    }
    if (box && command && parameter_api_objectismappable(patcher, box, 1)) {
        set_parameter_enable(view, box, true);
        if (symbol* name = parameter_api_getparamname(patcher, box))
            parameter_map_setlearning_forparameter(patcher, name);
        repaint();
        return;
    }
    if (box)
        show_context_menu(view, box, screen);
    else
        parameter_map_setlearning_forparameter(patcher, nullptr);
    repaint();
}

}  // namespace kiv::patcherview
