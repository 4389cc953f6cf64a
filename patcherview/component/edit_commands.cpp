// The view's edit commands on this editor: each goes to the text being edited, to a box that
// keeps the focus, or to the selection through the patcher controller.
#include <cmath>
#include <functional>

#include "boxview/box_component.h"
#include "component/cord_lists.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jgraphics.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// Carries out the view's cut, copy, paste, clear, duplicate and reference commands and counts what
// is selected. The clipboard commands share one path: nothing happens in mapping mode, then the
// edited text or a focused box may take the command, and what remains acts on the selection. Paste
// and duplicate tell the controller which view they work for and reset that to null afterwards.
// Duplicate also keeps the originals' span and the copies' list, so that the next call can tell
// how far the copies were moved.
bool mapping(const t_patcherview* view)
{
    return view && view->ismappingenabled;
}

// The focused box of this editor that takes the edit commands itself.
BoxComponent* focused_box(PatcherComponent& pc)
{
    // The walk goes up from the focused component, so focus in a child inside a box counts as
    // focus on that box. The first box met decides; boxes further out are not tried.
    for (juce::Component* c = juce::Component::getCurrentlyFocusedComponent(); c; c = c->getParentComponent())
        if (auto* box = dynamic_cast<BoxComponent*>(c)) {
            // Focus in a box of another editor gives null, even when that editor is nested inside
            // this one.
            if (box->getPatcherComponent() != &pc)
                return nullptr;
            // In a locked editor the focused box takes the commands. In an unlocked one only a box
            // whose object answers this message with a nonzero result does, otherwise the command
            // falls to the selection.
            const bool keeps = pc.getLocked() ||
                               object_method(box->getObject(), gensym("unlockedinteraction_continuousfocus")) != nullptr;
            return keeps ? box : nullptr;
        }
    return nullptr;
}

// Routes a clipboard command: true when the edited text or a focused box took it.
bool routed(PatcherComponent& pc, void (BoxComponent::*text)(), const char* boxMessage)
{
    // Edited text comes before the focused box, since text being typed in must not lose a command
    // to the box around it.
    if (BoxComponent* edited = pc.getCurrentEditBox()) {
        (edited->*text)();
        return true;
    }
    if (BoxComponent* box = focused_box(pc)) {
        // The answer of the box object is not looked at, so the command counts as taken once the
        // message is sent.
        object_method(box->getObject(), gensym(boxMessage), pc.getPatcherView());
        return true;
    }
    return false;
}

// Keeps the controller's view set just for the length of f. A return inside f leaves only f, so
// the reset to null still runs.
void with_view(object* controller, t_patcherview* view, const std::function<void()>& f)
{
    object_method(controller, gensym("setpatcherview"), view);
    f();
    object_method(controller, gensym("setpatcherview"), nullptr);
}

}  // namespace

void PatcherComponent::menu_cut()
{
    // The order matters: in mapping mode routed is not called, so neither the edited text nor a
    // focused box gets the command.
    if (mapping(patcherView) || routed(*this, &BoxComponent::menu_cut, "bcut"))
        return;
    std::vector<atom> boxes = object_atoms(getSelectedBoxes());
    if (!boxes.empty() && controller)
        object_method(controller, gensym("cutboxes"), reinterpret_cast<void*>(boxes.size()), boxes.data());
}

void PatcherComponent::menu_copy(bool compressed)
{
    if (mapping(patcherView) || routed(*this, &BoxComponent::menu_copy, "bcopy"))
        return;
    std::vector<atom> boxes = object_atoms(getSelectedBoxes());
    // The flag is widened from bool to the atom integer first, so that it fills a whole
    // pointer-sized argument of the untyped call.
    if (!boxes.empty() && controller)
        object_method(controller, gensym("copyboxes"), reinterpret_cast<void*>(boxes.size()), boxes.data(),
                      reinterpret_cast<void*>(static_cast<t_atom_long>(compressed)));
}

void PatcherComponent::menu_paste(bool contextual)
{
    // The controller is tested last, because text and focused boxes can paste without one.
    if (mapping(patcherView) || routed(*this, &BoxComponent::menu_paste, "bpaste") || !controller)
        return;
    // Cords are deselected before the controller pastes; the box selection is not touched here.
    setSelectedLines(std::vector<object*>{});
    with_view(controller, patcherView, [&] {
        if (!contextual) {
            object_method(controller, gensym("pasteclipboard"));
            return;
        }
        // A contextual paste lands where the mouse went down, not where the pointer is now,
        // converted from view to canvas coordinates.
        const juce::Point<double> at = worldToCanvas(mouseDownPosition.x, mouseDownPosition.y);
        double point[2] = {at.x, at.y};
        // With integer coordinates a point of 10.4, 20.6 becomes 10, 21.
        if (object_attr_getlong(patcher, gensym("integercoordinates")))
            point[0] = std::round(point[0]), point[1] = std::round(point[1]);
        object_method(controller, gensym("pasteat"), point);
    });
}

void PatcherComponent::menu_clear()
{
    if (mapping(patcherView) || routed(*this, &BoxComponent::menu_clear, "bclear"))
        return;
    // Goes through the same deletion as the Delete key, including its Shift form and its
    // transactions.
    deleteSelection();
}

void PatcherComponent::menu_dup()
{
    // Duplicate does not use routed: an open text edit is ended below instead of being offered the
    // command.
    if (mapping(patcherView) || getLocked() || !controller)
        return;
    // Must run before the selection is read. The box that was being typed in then joins the
    // selection and is duplicated too.
    if (getCurrentEditBox()) {
        if (BoxComponent* done = endEditBox())
            selectedBoxes.addToSelection(done);
    }
    std::vector<object*> boxes = getSelectedBoxes();
    if (boxes.empty())
        return;
    const juce::Rectangle<double> span = boxSpan(&boxes);
    // The copies of the last duplicate are still selected: repeat the offset they were moved to.
    const bool repeat = boxes == duplicateCopies && (duplicateSpan.getWidth() != 0 || duplicateSpan.getHeight() != 0);
    object_method(controller, gensym("setpatcherview"), patcherView);
    if (repeat) {
        // The offset is how far the copies were moved from their originals. Originals at x 100 and
        // copies dragged to 130 give dx 30, so the next copies are aimed at 160.
        const double dx = span.getX() - duplicateSpan.getX(), dy = span.getY() - duplicateSpan.getY();
        t_rect visible{};
        object_method(patcherView, gensym("getvisiblecanvasrect"), &visible);
        // When the preference is on, the offset is repeated only if the top left corner of the
        // next copies would be inside the visible canvas.
        if (preference_long("constrainduplicates") == 0 ||
            jgraphics_ptinrect(t_pt{span.getX() + dx, span.getY() + dy}, visible)) {
            jpatcher_setoffset(patcher, dx, dy);
            // Set only when a repeated offset was given to the patcher, and set back to 0 after
            // the duplication in every case.
            object_method(controller, gensym("disableoffset"), reinterpret_cast<void*>(1));
        }
    }
    setSelectedLines(std::vector<object*>{});
    std::vector<atom> atoms = object_atoms(boxes);
    object_method(controller, gensym("duplicateboxes"), reinterpret_cast<void*>(atoms.size()), atoms.data());
    object_method(controller, gensym("setpatcherview"), nullptr);
    object_method(controller, gensym("disableoffset"), reinterpret_cast<void*>(0));
    // This is the span of the originals, measured before the call. The selection is read again
    // after it, because it then holds the copies that the next duplicate compares with.
    duplicateSpan = span;
    duplicateCopies = getSelectedBoxes();
}

void PatcherComponent::menu_reference()
{
    const std::vector<object*> boxes = getSelectedBoxes();
    // Selected boxes win over an open text edit. In mapping mode they are passed over and the
    // steps below still run.
    if (!boxes.empty() && !mapping(patcherView)) {
        for (object* b : boxes)
            object_method(b, gensym("reference"));
        return;
    }
    if (BoxComponent* edited = getCurrentEditBox()) {
        object* tf = jbox_get_textfield(edited->getObject());
        const char* text = tf ? static_cast<const char*>(object_method(tf, gensym("getptr"))) : nullptr;
        if (text) {
            // Only the first word is looked up: "abc 440" gives "abc". Text without a space is
            // used whole, and text that starts with a space gives an empty name.
            const juce::String name = kiv::utf8_string(text).upToFirstOccurrenceOf(" ", false, false);
            // The hook may be unset. The method returns either way, so the browser below opens
            // only when there is no edited text to read.
            if (auto open = neighbours().open_reference_page; open && name.isNotEmpty())
                open(gensym(name.toRawUTF8()));
            return;
        }
    }
    if (auto* app = static_cast<object*>(gensym("kiv")->binding))
        object_method_typed(app, gensym("showunibrowser"), 0, nullptr, nullptr);
}

void PatcherComponent::menu_selectioninfo(t_pvselinfo* info)
{
    if (!info)
        return;
    *info = t_pvselinfo{};
    symbol* space = object_attr_getsym(patcher, gensym("classnamespace"));
    // Asked of the outermost editor, so an edit inside a nested view is reported as well.
    info->editing = outermostEditor()->getCurrentEditBox() ? 1 : 0;
    for (object* l : getSelectedLines()) {
        ++info->lineCount;
        info->hiddenLineCount += object_attr_getlong(l, gensym("hidden")) ? 1 : 0;
        t_atom_long n = 0;
        atom* points = nullptr;
        // The attribute call hands back an allocated atom array that this code must free. A count
        // above zero marks a cord with midpoints.
        if (object_attr_getvalueof(l, gensym("midpoints"), &n, &points) == 0 && points) {
            info->segmentedLineCount += n > 0 ? 1 : 0;
            sysmem_freeptr(points);
        }
        // The flag counts overlap: flags of 3 raise both bit counts and the last one once, while
        // flags of 4 raise only the last.
        if (object_attr_getlong(l, gensym("watchpoint_id"))) {
            const t_atom_long flags = object_attr_getlong(l, gensym("watchpoint_flags"));
            ++info->wiretapLineCount;
            info->wiretapFlag0Count += (flags & 1) ? 1 : 0;
            info->wiretapFlag1Count += (flags & 2) ? 1 : 0;
            info->wiretapFlagsLineCount += flags ? 1 : 0;
        }
        info->disabledLineCount += object_attr_getlong(l, gensym("disabled")) ? 1 : 0;
        info->signalLineCount += jpatchline_issignaltype(reinterpret_cast<t_jpatchline*>(l)) ? 1 : 0;
    }
    // The class that counts as a subpatcher depends on the patcher's namespace. It is chosen once,
    // before the loop over the boxes.
    symbol* subpatcherClass = space == gensym("box") ? gensym("jpatcher") : space == gensym("wusk") ? gensym("p") : gensym("wom");
    symbol* firstClass = nullptr;
    bool same = true;
    for (object* b : getSelectedBoxes()) {
        ++info->boxCount;
        object* o = jbox_get_object(b);
        symbol* cls = o ? object_classname(o) : nullptr;
        info->subpatcherBoxCount += cls == subpatcherClass ? 1 : 0;
        info->fixWidthBoxCount += o && zgetfn(o, gensym("bfixwidth")) ? 1 : 0;
        info->infoBoxCount += jbox_get_understanding(b, gensym("info")) ? 1 : 0;
        info->doubleClickBoxCount += jbox_get_understanding(b, gensym("dblclick")) ? 1 : 0;
        info->presentationBoxCount += jbox_get_presentation(b) ? 1 : 0;
        t_jrgba colour{};
        symbol* mapped = object_attr_attrname_forstylemap(b, gensym("color"));
        // A box counts as coloured when its colour can be read, or when its style map sends
        // "color" to another attribute name.
        info->colouredBoxCount += jbox_get_color(b, &colour) == 0 || (mapped && mapped != gensym("color")) ? 1 : 0;
        info->hiddenBoxCount += jbox_get_hidden(b) ? 1 : 0;
        // A box that ignores clicks is never counted as clickable. It is counted as set by the
        // user only if its attribute says the user can set it.
        if (jbox_get_ignoreclick(b)) {
            object* attr = static_cast<object*>(object_attr_get(b, gensym("ignoreclick")));
            info->userIgnoreClickCount += attr && object_method(attr, gensym("usercanset")) ? 1 : 0;
        } else {
            ++info->clickableBoxCount;
        }
        info->backgroundBoxCount += jbox_get_background(b) ? 1 : 0;
        symbol* name = jbox_get_kivclass(b);
        if (!firstClass)
            firstClass = name;
        else if (name != firstClass)
            same = false;
    }
    // Cords matter only when no box is selected: cords alone give 1, an empty selection gives 0,
    // and two boxes of different classes give 0 whatever cords are selected.
    info->sameClass = info->boxCount > 0 ? (same ? 1 : 0) : (info->lineCount > 0 ? 1 : 0);
}

}  // namespace kiv::patcherview
