/*
 * Holds the editor's learning focus box and passes changes of mapping mode on to the overlay.
 * Entering the mode gives the overlay its type and colour first, then moves the focus, so the
 * repaint that follows already uses them. The overlay reads back from here: its paint looks up the
 * focus box and calls isBoxMapped for each visible box that can be mapped.
 */
#include "component/mapping_mode.h"

#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

void setLearningFocusBox(PatcherComponent& pc, juce::Component* box, bool reveal)
{
    pc.learningFocusBox = box;
    object* b = box ? pc.getBoxOfComponent(box) : nullptr;
    t_patcherview* view = pc.getPatcherView();
    // The view has no "reveal" of its own: its owner shows the box when it can.
    if (b && reveal && view && view->owner && zgetfn(view->owner, gensym("reveal"))) {
        atom a;
        atom_setobj(&a, jbox_get_object(b));
        object_method_typed(view->owner, gensym("reveal"), 1, &a, nullptr);
    }
    if (ParameterMappingOverlay* overlay = mapping_overlay(pc))
        overlay->repaint();
    parameter_map_learningfocus_changed(reinterpret_cast<object*>(pc.getPatcher()));
}

bool isBoxMapped(PatcherComponent& pc, juce::Component* box, symbol* type)
{
    object* b = box ? pc.getBoxOfComponent(box) : nullptr;
    // A box without an object has no parameter name to look up, so it counts as unmapped.
    if (!b || !jbox_get_object(b))
        return false;
    auto* p = reinterpret_cast<object*>(pc.getPatcher());
    symbol* name = parameter_api_getparamname(p, b);
    return name && parameter_map_ismapped(p, type, name);
}

void patcherviewnotify_mappingenabled(PatcherComponent& pc, bool enabled, symbol* type, const t_jrgba* colour)
{
    // The alpha of the given colour is ignored and 1 used instead; a null colour becomes red.
    const juce::Colour c = colour ? juce::Colour::fromFloatRGBA(float(colour->red), float(colour->green),
                                                                float(colour->blue), 1.0f)
                                  : juce::Colours::red;
    ParameterMappingOverlay* overlay = mapping_overlay(pc);
    if (overlay)
        overlay->enableMapping(enabled, type, c);
    if (!enabled) {
        // Leaving clears the field directly instead of through setLearningFocusBox, so no learning
        // focus change is reported to the parameter map from here.
        pc.learningFocusBox = nullptr;
        if (overlay)
            overlay->repaint();
        return;
    }
    pc.setSelectedLines(std::vector<object*>{});
    auto* p = reinterpret_cast<object*>(pc.getPatcher());
    // The selection has to be read before it is cleared below. The first parameter box in its
    // order gets the focus, without a reveal.
    for (object* b : pc.getSelectedBoxes()) {
        if (parameter_api_objectisparameter(p, b)) {
            setLearningFocusBox(pc, pc.getBoxComponent(b), false);
            break;
        }
    }
    pc.setSelectedBoxes(std::vector<object*>{});
    pc.groupIndividualSelection = nullptr;
}

}  // namespace kiv::patcherview
