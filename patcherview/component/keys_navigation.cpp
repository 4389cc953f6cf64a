// The editing keys of an unlocked view and the keys of mapping mode.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/cord_lists.h"
#include "component/keys_internal.h"
#include "component/mapping_mode.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "gestures/nudge_guides.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jmarks.h"
#include "kiv/jsnapping.h"
#include "kiv/jsort.h"
#include "kiv/juce_bridges.h"
#include "kiv/keyevents.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

using Cords = std::vector<object*>;

// The cords in the patcher's stable cord order.
Cords sorted(t_jpatcher* p, const Cords& cords)
{
    // The sort works in place on an atom array, so the cords are packed into atoms and read back
    // in their new order.
    std::vector<atom> atoms = object_atoms(cords);
    if (!atoms.empty())
        jpatcher_sortlines(p, static_cast<t_atom_long>(atoms.size()), atoms.data());
    Cords out;
    for (const atom& a : atoms)
        out.push_back(static_cast<object*>(atom_getobj(&a)));
    return out;
}

void select_box_alone(PatcherComponent& pc, object* box)
{
    pc.setSelectedLines(Cords{});
    // Clears the same three pieces of selection state as clearSelection before the one box is set.
    pc.groupIndividualSelection = nullptr;
    pc.setSelectedBoxes(std::vector<object*>{box});
}

// Command-arrows: the neighbouring box in that direction, or the first box.
bool select_neighbour(PatcherComponent& pc, int direction)
{
    t_jpatcher* p = pc.getPatcher();
    const auto selected = pc.getSelectedBoxes();
    object* next = nullptr;
    if (!selected.empty()) {
        t_jbox* found = nullptr;
        // With several boxes selected the search starts from the first. A nonzero result means
        // there is no neighbour and leaves next null.
        if (jpatcher_findnextbox(p, reinterpret_cast<object*>(pc.getPatcherView()), reinterpret_cast<t_jbox*>(selected.front()),
                                 direction, 0, nullptr, &found) == 0)
            next = reinterpret_cast<object*>(found);
    } else {
        next = jpatcher_get_firstobject(reinterpret_cast<object*>(p));
    }
    // A box that has no component in this editor cannot be selected here; the caller then refuses
    // the key.
    if (!next || !pc.getBoxComponent(next))
        return false;
    select_box_alone(pc, next);
    pc.scrollSelectedObjectsIntoView(true);
    return true;
}

// Option-arrows: from a box to its first cord in or out, from a cord to its ends or siblings.
bool walk_cords(PatcherComponent& pc, int direction)
{
    t_jpatcher* p = pc.getPatcher();
    const auto boxes = pc.getSelectedBoxes();
    const auto lines = pc.getSelectedLines();
    if (boxes.size() == 1) {
        // Up takes the first cord coming into the box, Down the first going out.
        if (direction == 1 || direction == 2) {
            const Cords cords = sorted(p, box_cords(p, boxes.front(), direction == 1));
            if (!cords.empty()) {
                pc.setSelectedBoxes(std::vector<object*>{});
                pc.groupIndividualSelection = nullptr;
                pc.setSelectedLines(Cords{cords.front()});
            }
        }
        // Also true for Left and Right and for a box without cords, so an Option-arrow on a single
        // box does not fall through to a nudge.
        return true;
    }
    if (lines.size() != 1)
        return false;
    object* line = lines.front();
    object* source = jpatchline_get_box1(line);
    object* destination = jpatchline_get_box2(line);
    if (direction == 1 || direction == 2) {
        select_box_alone(pc, direction == 1 ? source : destination);
        return true;
    }
    // Siblings are the cords out of the source and those into the destination. If the source has A
    // and B and the destination has B and C, the list is A, B, C; the search keeps B from being
    // added twice.
    Cords siblings = box_cords(p, source, false);
    for (object* c : box_cords(p, destination, true))
        if (std::find(siblings.begin(), siblings.end(), c) == siblings.end())
            siblings.push_back(c);
    siblings = sorted(p, siblings);
    if (siblings.empty())
        return true;
    const auto at = std::find(siblings.begin(), siblings.end(), line);
    size_t index = siblings.size() - 1;
    if (at != siblings.end()) {
        const auto i = static_cast<size_t>(at - siblings.begin());
        // The ends do not wrap. In a list of three, Left at index 0 stays at 0, and Right at index
        // 2 gives the smaller of 3 and 2, so it stays too.
        index = direction == 3 ? (i == 0 ? 0 : i - 1) : std::min(i + 1, siblings.size() - 1);
    }
    pc.setSelectedLines(Cords{siblings[index]});
    return true;
}

void nudge(PatcherComponent& pc, int direction, bool shift)
{
    double gx = 1, gy = 1;
    jpatcher_get_gridsize(reinterpret_cast<object*>(pc.getPatcher()), &gx, &gy);
    const juce::Point<double> step = nudge_step(pc.getPatcherView()->gridsnap != 0, shift, gx, gy);
    const double dx = direction == 3 ? -step.x : direction == 4 ? step.x : 0;
    // Canvas y grows downward, so with a step of 15 Up gives -15 and Down gives 15.
    const double dy = direction == 1 ? -step.y : direction == 2 ? step.y : 0;
    MouseGestures& g = pc.gestures();
    // A nudge is a complete move of its own: begin, one step and end must come in this order, and
    // the guides are drawn for the final position.
    g.beginMoveSelectedBoxes(pc);
    g.moveBoxes(pc, dx, dy);
    g.endMoveBoxes(pc, false);
    show_nudge_guides(pc);
}

bool begin_typing(PatcherComponent& pc, const juce::KeyPress& key)
{
    const auto boxes = pc.getSelectedBoxes();
    // Typing needs one clear target, so a second box or any selected cord rules it out.
    if (boxes.size() != 1 || !pc.getSelectedLines().empty())
        return false;
    const juce::ModifierKeys mods = key.getModifiers();
    const bool isReturn = key.getKeyCode() == juce::KeyPress::returnKey;
    if (key.getKeyCode() == juce::KeyPress::escapeKey || option_down(mods) || command_down(mods) || debugger_holds())
        return false;
    // Return opens the box whatever the preference says; other keys do so only when it is on.
    if (!isReturn && preference_long("autoboxedit_patching") == 0)
        return false;
    BoxComponent* box = as_box_component(pc.getBoxComponent(boxes.front()));
    // The box gets the key and may turn the edit down. The selection is cleared only after it
    // accepts, so a refused key changes nothing.
    if (!box || !box->beginEdit(&key))
        return false;
    pc.setSelectedBoxes(std::vector<object*>{});
    pc.groupIndividualSelection = nullptr;
    return true;
}

struct SortedBox {
    t_rect rect;
    object* box;
};

}  // namespace

KeyAnswer editingKeyPressed(PatcherComponent& pc, const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const int direction = arrow_direction(key);
    // With Command held only the arrows can be used. Other keys, and arrows that find no box, are
    // refused, which also keeps them from the single-key commands.
    if (command_down(mods))
        return direction != 0 && select_neighbour(pc, direction) ? KeyAnswer::used : KeyAnswer::refused;
    // Presentation mode has no cord walking; an Option-arrow there goes on to the nudge below.
    if (option_down(mods) && direction != 0 && !pc.getPresentation() && walk_cords(pc, direction))
        return KeyAnswer::used;
    if (key.getKeyCode() == juce::KeyPress::tabKey) {
        pc.clearSelection();
        pc.getCanvas().grabKeyboardFocus();
        return KeyAnswer::used;
    }
    // No nudge starts while a box move is under way, because it would begin and end a second move
    // inside the first.
    if (direction != 0 && !pc.getSelectedBoxes().empty() && !pc.movingBoxesActive) {
        nudge(pc, direction, mods.isShiftDown());
        return KeyAnswer::usedGoOn;
    }
    const int code = key.getKeyCode();
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) &&
        (!pc.getSelectedBoxes().empty() || !pc.getSelectedLines().empty())) {
        // While the debugger holds, nothing is deleted, but the key is still used and cannot start
        // a text edit.
        if (!debugger_holds())
            pc.deleteSelection();
        return KeyAnswer::usedGoOn;
    }
    return begin_typing(pc, key) ? KeyAnswer::usedGoOn : KeyAnswer::goOn;
}

bool mappingKeyPressed(PatcherComponent& pc, const juce::KeyPress& key)
{
    auto* patcher = reinterpret_cast<object*>(pc.getPatcher());
    if (key.getKeyCode() == juce::KeyPress::escapeKey) {
        parameter_map_mappingenabled(patcher, gensym(""), 0);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::tabKey) {
        std::vector<SortedBox> list;
        // Only parameter boxes that have a component in this editor take part in the Tab order.
        for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
            if (!pc.getBoxComponent(b) || !parameter_api_objectisparameter(patcher, b))
                continue;
            SortedBox s{{}, b};
            // The position is the one the box has in this view, so the Tab order follows what is
            // on screen.
            jbox_get_rect_for_view(b, reinterpret_cast<object*>(pc.getPatcherView()), &s.rect);
            list.push_back(s);
        }
        if (list.empty())
            return true;
        // Top to bottom, then left to right: boxes at x 90 y 10, x 10 y 40 and x 50 y 10 are
        // visited as 50/10, 90/10, 10/40. Boxes at the same place keep their patcher order.
        std::stable_sort(list.begin(), list.end(), [](const SortedBox& a, const SortedBox& b) {
            return a.rect.y < b.rect.y || (a.rect.y == b.rect.y && a.rect.x < b.rect.x);
        });
        const bool back = key.getModifiers().isShiftDown();
        // Used when no box has the learning focus yet: Tab starts at the first box, Shift-Tab at
        // the last.
        size_t next = back ? list.size() - 1 : 0;
        if (object* current = pc.getBoxOfComponent(pc.learningFocusBox.getComponent())) {
            const auto at = std::find_if(list.begin(), list.end(), [&](const SortedBox& s) { return s.box == current; });
            // The focused box is not among the parameters listed, so there is no place to step
            // from and the focus stays.
            if (at == list.end())
                return true;
            const auto i = static_cast<size_t>(at - list.begin());
            if (back)
                next = i == 0 ? list.size() - 1 : i - 1;
            else
                next = i + 1 == list.size() ? 0 : i + 1;
        }
        setLearningFocusBox(pc, pc.getBoxComponent(list[next].box), true);
        return true;
    }
    // Other keys go out to listeners only and count as used, so no editing key or command runs
    // while mapping is on.
    kiv_unicodekeydown_flags(kiv_character_from_juce_keypress(key), key.getKeyCode(),
                             kiv_modifiers_from_juce_modifier_keys(key.getModifiers(), 0),
                             kiv_keycode_from_juce_keycode(key.getKeyCode()), KIV_KEYEVENT_LISTENERS_ONLY);
    return true;
}

}  // namespace kiv::patcherview
