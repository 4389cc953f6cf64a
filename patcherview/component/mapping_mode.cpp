// The editor's side of mapping mode: the learning focus box and entering or leaving the mode.
#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

void PatcherComponent::setLearningFocusBox(juce::Component* box, bool reveal)
{
    learningFocusBox = box;
    object* b = box ? getBoxOfComponent(box) : nullptr;
    // The view has no "reveal" of its own: its owner shows the box when it can.
    if (b && reveal && patcherView && patcherView->owner && zgetfn(patcherView->owner, gensym("reveal"))) {
        atom a;
        atom_setobj(&a, jbox_get_object(b));
        object_method_typed(patcherView->owner, gensym("reveal"), 1, &a, nullptr);
    }
    viewport->getMappingOverlay().repaint();
}

void PatcherComponent::patcherviewnotify_mappingenabled(bool enabled, symbol* type, const t_jrgba* colour)
{
    const juce::Colour c = colour ? juce::Colour::fromFloatRGBA(float(colour->red), float(colour->green),
                                                                float(colour->blue), 1.0f)
                                  : juce::Colours::red;
    ParameterMappingOverlay& overlay = viewport->getMappingOverlay();
    overlay.enableMapping(enabled, type, c);
    if (!enabled) {
        learningFocusBox = nullptr;
        overlay.repaint();
        return;
    }
    setSelectedLines(std::vector<object*>{});
    auto* p = reinterpret_cast<object*>(patcher);
    for (object* b : getSelectedBoxes()) {
        if (parameter_api_objectisparameter(p, b)) {
            setLearningFocusBox(getBoxComponent(b), false);
            break;
        }
    }
    setSelectedBoxes(std::vector<object*>{});
    groupIndividualSelection = nullptr;
}

}  // namespace kiv::patcherview
