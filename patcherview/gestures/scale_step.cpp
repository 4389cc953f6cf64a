// One scaling step of the frame: the boxes' rectangles, their fonts and the corners of the
// cords among them, and the readout.
#include <cmath>

#include "assist/bubble.h"
#include "component/patcher_component.h"
#include "gestures/move_geometry.h"
#include "gestures/scale_frame.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "assist/clue_text.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// Scaling reads a box's rectangle and font size as they were at the press, which are kept as
// properties of its component. For the font size, scaleStep takes 0 to mean that none has been
// recorded yet.
double prop(const juce::Component* c, const juce::Identifier& id)
{
    return start_property(c, id, 0);
}

// v mapped from the start span [s0, s0 + extent0] onto [s, e]; an empty start span keeps the
// offset (no division by 0).
double map_edge(double v, double s0, double extent0, double s, double e)
{
    // With a start span from 100, 200 wide, stretched to 100..400, v = 150 gives 100 + 50 * 300 /
    // 200 = 175. If e lies below s because the frame was dragged through itself, the factor turns
    // negative and the positions are mirrored.
    return extent0 != 0 ? s + (v - s0) * (e - s) / extent0 : s + (v - s0);
}

}  // namespace

// Keeps one list of start values per cord, in the order of lines, so that scaleStep can map from
// the start on each step and not from corners it has already scaled.
void BoxScalingComponent::initMidpoints()
{
    midpointsRead = true;
    startMidpoints.clear();
    for (object* line : lines) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::vector<atom> values;
        // The attribute allocates the atom array and leaves it to the caller, so the values are
        // copied first and the array is then released with sysmem_freeptr.
        if (object_attr_getvalueof(line, gensym("midpoints"), &ac, &av) == 0 && av) {
            values.assign(av, av + ac);
            sysmem_freeptr(av);
        }
        // A cord without readable corners still adds an empty list. Skipping it would shift the
        // later entries and give cords the corners of their neighbours.
        startMidpoints.push_back(std::move(values));
    }
}

// Clearing the flag together with the lists makes the next scaleStep read the corners afresh. With
// the flag left set, the lists would stay empty and no cord would follow.
void BoxScalingComponent::freeMidpoints()
{
    startMidpoints.clear();
    midpointsRead = false;
}

// Takes the whole distance from the press, not the distance from the last step. New edges are
// worked out from startFrame and then each box and corner is mapped from its own start values, so
// rounding does not build up and dragging back to the press gives the start layout again.
void BoxScalingComponent::scaleStep(double dx, double dy, bool command, bool shift)
{
    symbol* which = gesture_rect_attr(patcherComponent);
    const double L0 = startFrame.getX(), T0 = startFrame.getY();
    const double W0 = startFrame.getWidth(), H0 = startFrame.getHeight();
    const double R0 = L0 + W0, B0 = T0 + H0;
    double L = L0, T = T0, R = R0, B = B0;
    // The codes run clockwise from the top left corner. Handle 0 moves the left and top edges, 1
    // the top alone, 4 the right and bottom, 7 the left alone; edges that no test picks stay at
    // their start values.
    if (handle == 0 || handle == 6 || handle == 7)
        L = L0 + dx;
    if (handle == 2 || handle == 3 || handle == 4)
        R = R0 + dx;
    if (handle == 0 || handle == 1 || handle == 2)
        T = T0 + dy;
    if (handle == 4 || handle == 5 || handle == 6)
        B = B0 + dy;
    if (shift)
        constrain_aspect_ratio(handle, L, T, R, B, t_rect{L0, T0, W0, H0});
    // The first step of a drag opens the gesture before any box is changed, so a press without
    // movement does not get here.
    if (!dragging)
        beginGesture("Scale");

    t_jpatcher* p = patcherComponent.getPatcher();
    jpatcher_beginbulkupdate(p);
    // Command swaps the two behaviours while it is held. Mode 0 scales boxes, and with Command
    // only their spacing; modes 1 and 2 do the reverse.
    const bool scaleObjects = (mode == ScaleModeObjects) != command;
    for (object* box : boxes) {
        juce::Component* c = patcherComponent.getBoxComponent(box);
        // The start values live on the component, so a box without one in this view has nothing to
        // be mapped from.
        if (!c)
            continue;
        const double x0 = prop(c, PatcherComponent::PROP_START_X), y0 = prop(c, PatcherComponent::PROP_START_Y);
        const double w0 = prop(c, PatcherComponent::PROP_START_WIDTH), h0 = prop(c, PatcherComponent::PROP_START_HEIGHT);
        const double f0 = prop(c, PatcherComponent::PROP_START_FONTSIZE);
        const bool growy = jbox_get_growy(box), growboth = jbox_get_growboth(box);
        const bool grows = scaleObjects && !jbox_get_nogrow(box);
        // A box that can be resized in width alone will have its font scaled below, so its font
        // size is recorded the first time, while it is still the unscaled one.
        if (grows && !growy && !growboth) {
            if (f0 == 0)
                c->getProperties().set(PatcherComponent::PROP_START_FONTSIZE, jbox_get_fontsize(box));
        } else if (f0 > 0) {
            // A font size was recorded but this step does not scale it, as when Command is pressed
            // in the middle of a drag. The start size is put back, and the property stays, so
            // letting go of Command scales from the same start.
            jbox_set_fontsize(box, f0);
        }
        const double nx = map_edge(x0, L0, W0, L, R);
        const double ny = map_edge(y0, T0, H0, T, B);
        t_rect r{nx, ny, w0, h0};
        // When only the spacing scales, or the box refuses to grow, the mapped corner is applied
        // with the start width and height.
        if (!grows) {
            jbox_set_rect_for_sym(box, which, &r);
            continue;
        }
        // Both edges are mapped and subtracted, so a box 40 wide in a frame stretched from 200 to
        // 300 becomes 60 wide, and boxes that touched still touch.
        r.width = map_edge(x0 + w0, L0, W0, L, R) - nx;
        if (growy && !growboth)
            r.height = r.width;
        else if (growboth)
            r.height = map_edge(y0 + h0, T0, H0, T, B) - ny;
        else
            r.height = w0 != 0 ? h0 * r.width / w0 : h0;
        // For a box of fixed height, the height handed over keeps the start proportions: 50 by 22
        // widened to 75 gives 33. A start width of 0 keeps the start height, which avoids a
        // division by 0.
        jbox_setrect_scalefontsize(reinterpret_cast<t_jbox*>(box), which, &r);
    }
    jpatcher_finishbulkupdate(p);

    if (!lines.empty()) {
        if (!midpointsRead)
            initMidpoints();
        object* controller = patcherComponent.getController();
        // Both sizes bound the loop, so lists of different lengths cannot lead to a read past the
        // end of either.
        for (size_t i = 0; i < lines.size() && i < startMidpoints.size(); ++i) {
            const std::vector<atom>& start = startMidpoints[i];
            // A cord without corners has nothing to scale and gets no attribute change.
            if (start.empty())
                continue;
            std::vector<atom> scaled = start;
            // The values are x and y in turn, x mapped across the frame's width and y down its
            // height. An odd value at the end would be kept as it is.
            for (size_t k = 0; k + 1 < scaled.size(); k += 2) {
                atom_setfloat(&scaled[k], map_edge(atom_getfloat(&start[k]), L0, W0, L, R));
                atom_setfloat(&scaled[k + 1], map_edge(atom_getfloat(&start[k + 1]), T0, H0, T, B));
            }
            // "setattr" of the controller: the attribute, the mode, the value count, the values
            // and the one target; recorded in the open transaction.
            std::vector<atom> args(3);
            atom_setsym(&args[0], gensym("midpoints"));
            atom_setlong(&args[1], 0);
            atom_setlong(&args[2], static_cast<t_atom_long>(scaled.size()));
            args.insert(args.end(), scaled.begin(), scaled.end());
            atom target;
            atom_setobj(&target, lines[i]);
            args.push_back(target);
            // Without a controller the corners are set on the cord directly, so the cords still
            // follow the boxes.
            if (controller)
                object_method_typed(controller, gensym("setattr"), static_cast<long>(args.size()), args.data(), nullptr);
            else
                object_attr_setvalueof(lines[i], gensym("midpoints"), static_cast<long>(scaled.size()), scaled.data());
        }
    }
    updateComponentBounds();
}

juce::String BoxScalingComponent::readoutText() const
{
    char text[256];
    if (handle == kInside) {
        // A hexadecimal escape takes in every hexadecimal digit that follows it. The letters x and
        // y end it here; a letter from a to f in their place would become part of the escape.
        std::snprintf(text, sizeof text, "\xce\x94x=%.0f \xce\x94y=%.0f", frame.getX() - startFrame.getX(),
                      frame.getY() - startFrame.getY());
    } else {
        // An empty start extent reads 100%.
        const float w = startFrame.getWidth() != 0
                            ? 100.0f * static_cast<float>(frame.getWidth()) / static_cast<float>(startFrame.getWidth())
                            : 100.0f;
        const float h = startFrame.getHeight() != 0
                            ? 100.0f * static_cast<float>(frame.getHeight()) / static_cast<float>(startFrame.getHeight())
                            : 100.0f;
        // A frame that started 200 wide and is now 250 wide reads 125.0%. The percentages describe
        // the frame, so they are shown in the same way when only the spacing scales.
        std::snprintf(text, sizeof text, "%s=%.1f%% %s=%.1f%%", str_tr("width"), static_cast<double>(w),
                      str_tr("height"), static_cast<double>(h));
    }
    return kiv::utf8_string(text);
}

juce::String BoxScalingComponent::readoutTitle(bool command) const
{
    // The same test as in scaleStep, so the title names what the step does, Command included. A
    // move comes first in the choices below, since Command makes no difference to its title.
    const bool scaleObjects = (mode == ScaleModeObjects) != command;
    if (preference_long("layoutbubbles"))
        return str_tr(handle == kInside ? "move" : scaleObjects ? "scale" : "scale spacing");
    return str_tr(handle == kInside ? "Move Objects" : scaleObjects ? "Scale Objects" : "Scale Object Spacing");
}

void BoxScalingComponent::updateReadout()
{
    const juce::String text = readoutText();
    const juce::String title = readoutTitle(commandAtReadout);
    // The preference picks one of two places for the readout: the clue text, or a bubble beside
    // the frame. With the clue text chosen, no bubble is made.
    if (!preference_long("layoutbubbles")) {
        jclue_writetext(true, title.toRawUTF8(), text.toRawUTF8());
        return;
    }
    // The pointer turns null when the bubble is deleted elsewhere, and the next step then makes a
    // new one. Otherwise one bubble serves the whole drag, and fade times of 0 let it follow
    // without delay.
    if (!bubble) {
        auto* b = new MyBubbleMessageComponent();
        b->fadeInMs = 0;
        b->fadeOutMs = 0;
        b->addToDesktopOnce();
        bubble = b;
    }
    const auto tl = patcherComponent.canvasToScreen(frame.getX(), frame.getY());
    const auto br = patcherComponent.canvasToScreen(frame.getRight(), frame.getBottom());
    const int sw = br.x - tl.x, sh = br.y - tl.y;
    // The bubble points at the frame's screen area with 10 pixels added on each side, so 100 wide
    // becomes 120. A frame dragged through itself has a negative extent; the limit of -20 turns
    // -50 into a width of 0 instead of -30.
    const juce::Rectangle<int> area(tl.x - 10, tl.y - 10, std::max(sw, -20) + 20, std::max(sh, -20) + 20);
    bubble->showAt(area, title + ": " + text);
}

}  // namespace kiv::patcherview
