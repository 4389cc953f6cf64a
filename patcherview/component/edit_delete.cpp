// Opening and ending box text edits through the outermost editor, deleting the selection (with
// the Shift form that extracts one box from its cords) and the background lock.
#include "boxview/box_component.h"
#include "component/keys_internal.h"
#include "component/cord_lists.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnames.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Starts and ends text edits, clears or deletes the selection and updates the clicks of the
// background layer. A deletion that takes several controller steps is wrapped in a transaction,
// which begin_transaction opens under a localized name and deleteSelection closes. Ending an edit
// gives back the box as it is afterwards, which may be a different object from the one that was
// edited.
void begin_transaction(object* controller, const char* key)
{
    object_method(controller, gensym("begintransaction_localized"), gensym(key));
}

}  // namespace

void PatcherComponent::clearSelection()
{
    setSelectedBoxes(std::vector<object*>{});
    // Reset together with both selections, so it does not keep pointing at a box that is no longer
    // selected.
    groupIndividualSelection = nullptr;
    setSelectedLines(std::vector<object*>{});
}

void PatcherComponent::beginEditBox(object* box, const char* text)
{
    if (debugger_holds())
        return;
    BoxComponent* c = boxComponentFromBox(box);
    if (!c)
        return;
    // The selection is dropped before the edit begins, so selection commands have nothing left to
    // act on while text is typed.
    clearSelection();
    c->beginEdit(nullptr);
    // Without text the edit just opens. The insertion needs the edit to be running, so it comes
    // second.
    if (text)
        c->insertText(text);
}

BoxComponent* PatcherComponent::endEditBox()
{
    BoxComponent* edited = outermostEditor()->getCurrentEditBox();
    if (!edited)
        return nullptr;
    // The edited box may belong to a nested editor, so its patcher is taken from the box and not
    // from this editor.
    t_jpatcher* owner = edited->getPatcherComponent() ? edited->getPatcherComponent()->getPatcher() : nullptr;
    // The moniker has to be made before the edit ends, since ending it can replace the box and
    // leave the old pointer useless.
    t_dictionary* moniker = owner ? jpatcher_monikerforobject(owner, edited->getObject()) : nullptr;
    edited->endEdit();
    // The edit has ended here too; null only means that no box can be named afterwards.
    if (!moniker)
        return nullptr;
    auto* now = static_cast<object*>(jpatcher_objectformoniker(owner, moniker));
    object_free(moniker);
    return now ? boxComponentFromBox(now) : nullptr;
}

void PatcherComponent::deleteSelection()
{
    const bool mapping = patcherView && patcherView->ismappingenabled;
    bool open = false;
    // Boxes and cords are removed by two controller messages, so a mixed selection needs one
    // transaction around both. Boxes alone or cords alone take a single message.
    if (!selectedBoxes.getItemArray().isEmpty() && !selectedLines.empty() && controller) {
        begin_transaction(controller, "delete");
        open = true;
    }
    if (!mapping) {
        std::vector<atom> boxes = object_atoms(getSelectedBoxes());
        if (!boxes.empty()) {
            object* only = boxes.size() == 1 ? static_cast<object*>(atom_getobj(&boxes[0])) : nullptr;
            // Extraction needs exactly one selected box, Shift, and no open transaction. With a
            // controller, a selected cord has already opened one, so Shift then has no effect.
            if (!open && only && kiv::toolkit::current_modifier_flags().isShiftDown() && gestures().canExtractBox(*this, only)) {
                if (controller)
                    begin_transaction(controller, "extract");
                open = controller != nullptr;
                // Runs before the removal, while the box still has its cords. The "extract"
                // transaction covers both steps.
                gestures().extractBox(*this, only);
            }
            if (controller)
                object_method_typed(controller, gensym("removeobjects"), static_cast<t_atom_long>(boxes.size()), boxes.data(),
                                    nullptr);
        }
        // The cords still selected: removing the boxes took theirs out of the selection.
        std::vector<atom> lines = object_atoms(getSelectedLines());
        if (!lines.empty() && controller)
            object_method_typed(controller, gensym("removelines"), static_cast<t_atom_long>(lines.size()), lines.data(),
                                nullptr);
    }
    // Closes whichever of the two transactions was opened; at most one can be.
    if (open)
        object_method(controller, gensym("endtransaction"));
}

void PatcherComponent::patchernotify_bglocked()
{
    const bool clickable = getLocked() || !jpatcher_get_bglocked(reinterpret_cast<object*>(patcher));
    // The layer itself takes no clicks; the second argument decides for the boxes on it. In an
    // unlocked view with a locked background they let clicks through.
    backgroundBoxesLayer->setInterceptsMouseClicks(false, clickable);
}

}  // namespace kiv::patcherview
