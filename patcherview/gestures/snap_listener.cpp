// The layout feedback of moving and sizing: the bubble (or readout) beside the boxes, the
// guides and how long they stay.
#include <algorithm>
#include <cmath>

#include "kiv/fades.h"
#include "component/component_listeners.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/move_geometry.h"
#include "gestures/snap_guides.h"
#include "gestures/snap_readout.h"
#include "kiv/attr.h"
#include "kiv/patcherview_neighbours.h"

namespace kiv::patcherview {
namespace {

// A temporary window that ignores mouse clicks and key presses.
constexpr int kBubbleStyleFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                                  juce::ComponentPeer::windowIgnoresKeyPresses;
// Temporary is 2, ignoring clicks 4 and ignoring keys 1024, which add up to 1030.
static_assert(kBubbleStyleFlags == 1030);

bool layout_bubbles() { return preference_long("layoutbubbles") != 0; }

// The layout bubble: the readout text beside the boxes, pointing at them.
class LayoutBubble : public juce::BubbleComponent {
public:
    // The text is stored before the bubble is placed, because getContentSize measures whatever
    // `text` holds at that moment.
    void showText(juce::Rectangle<int> target, const juce::String& newText)
    {
        text = newText;
        setAllowedPlacement(above | below | left | right);
        kiv::toolkit::place_bubble(*this, target);
        setVisible(true);
        repaint();
    }
    void getContentSize(int& w, int& h) override
    {
        juce::TextLayout layout;
        layout.createLayout(attributed(), 400.0f);
        // Lines wrap at 400. The extra 8 and 6 are the margins that paintContent takes off again:
        // a layout 100.2 wide gives 101 + 8 = 109, and the text is drawn 101 wide from x = 4.
        w = int(std::ceil(layout.getWidth())) + 8;
        h = int(std::ceil(layout.getHeight())) + 6;
    }
    void paintContent(juce::Graphics& g, int w, int h) override
    {
        attributed().draw(g, juce::Rectangle<float>(4, 3, float(w - 8), float(h - 6)));
    }

private:
    juce::AttributedString attributed() const
    {
        juce::AttributedString s;
        s.append(text, juce::Font(12.0f), PatcherComponent::s_assistance_textcolor);
        return s;
    }
    juce::String text;
};

void fade_out_bubble(juce::Component::SafePointer<juce::Component>& bubble)
{
    // The pointer reads null if the bubble was deleted elsewhere, so nothing is deleted twice.
    if (juce::Component* b = bubble.getComponent()) {
        if (b->isShowing())
            kiv::toolkit::fade_out(*b, PatcherComponent::s_boxfadetime);
        delete b;
    }
    bubble = nullptr;
}

}  // namespace

SizingPatcherComponentListener::SizingPatcherComponentListener(PatcherComponent* owner, int hideDelayMs)
    : EditorTimerListener(owner), hideDelay_(hideDelayMs)
{
}

SizingPatcherComponentListener::~SizingPatcherComponentListener()
{
    // The timer stops first so that no callback can start fading guides that are being torn down.
    stopTimer();
    fade_out_bubble(bubble);
    lineGuide.reset();
    horizontalGuideLine.reset();
}

void SizingPatcherComponentListener::deleteGuides(bool fade)
{
    // A time of 0 makes fade_out_and_delete skip the fade and only delete.
    const int ms = fade ? PatcherComponent::s_boxfadetime : 0;
    fade_out_and_delete(lineGuide, ms);
    fade_out_and_delete(horizontalGuideLine, ms);
}

void SizingPatcherComponentListener::makeAssistanceComponent()
{
    // SafePointer does not own its target, so the old bubble has to be deleted before the pointer
    // is overwritten, or it would leak.
    fade_out_bubble(bubble);
    auto* b = new LayoutBubble();
    bubble = b;
    b->addToDesktop(kBubbleStyleFlags);
}

void SizingPatcherComponentListener::removeBubble()
{
    if (layout_bubbles())
        fade_out_bubble(bubble);
    // Cleared whatever the preference says, because showReadout stores both even when no bubble is
    // shown.
    title_.clear();
    text_.clear();
}

void SizingPatcherComponentListener::beginGesture(bool isInteractive)
{
    // A countdown left by an earlier gesture would otherwise remove the guides of this one midway.
    stopTimer();
    deleteGuides(false);
    interactive = isInteractive;
    if (layout_bubbles())
        makeAssistanceComponent();
}

void SizingPatcherComponentListener::endGesture()
{
    removeBubble();
    // Guides of an interactive gesture fade as it ends. Otherwise they stay for hideDelay_
    // milliseconds, until timerCallback fades them.
    if (interactive)
        deleteGuides(true);
    else
        startTimer(hideDelay_);
}

void SizingPatcherComponentListener::moveBoxBegin(Component*, bool isInteractive) { beginGesture(isInteractive); }
void SizingPatcherComponentListener::sizeBoxBegin(Component*, bool isInteractive) { beginGesture(isInteractive); }
void SizingPatcherComponentListener::moveBoxEnd(Component*) { endGesture(); }
void SizingPatcherComponentListener::sizeBoxEnd(Component*) { endGesture(); }

void SizingPatcherComponentListener::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes the delay a single shot.
    stopTimer();
    deleteGuides(true);
}

void SizingPatcherComponentListener::showReadout(const juce::Rectangle<double>& span, const juce::String& title,
                                                 const juce::String& text)
{
    // Stored before the bubble is checked, so the last readout is kept with bubbles turned off
    // too.
    title_ = title;
    text_ = text;
    auto* b = dynamic_cast<LayoutBubble*>(bubble.getComponent());
    if (!layout_bubbles() || !b)
        return;
    PatcherComponent* pc = owner();
    ZoomController* zc = pc->getZoomController();
    // The bubble is a desktop window, so the canvas corners go through the zoom to layer pixels
    // and then to screen coordinates.
    const auto topLeft = pc->getBoxesLayer().localPointToGlobal(zc->canvasToPixel(span.getX(), span.getY()));
    const auto bottomRight =
        pc->getBoxesLayer().localPointToGlobal(zc->canvasToPixel(span.getRight(), span.getBottom()));
    // The target has a margin of 10 pixels on each side. The floor of -20 keeps its size from
    // going negative: a right edge 40 pixels left of the left one gives -20 + 20 = 0.
    const int w = std::max(-20, bottomRight.x - topLeft.x), h = std::max(-20, bottomRight.y - topLeft.y);
    b->showText(juce::Rectangle<int>(topLeft.x - 10, topLeft.y - 10, w + 20, h + 20), text);
}

void SizingPatcherComponentListener::sizeOpenRectBegin(Component*)
{
    if (layout_bubbles())
        makeAssistanceComponent();
}

void SizingPatcherComponentListener::sizedOpenRect(Component*)
{
    PatcherComponent* pc = owner();
    t_jpatcher* p = pc->getPatcher();
    if (!p)
        return;
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(p, gensym("openrect"), 4, r);
    // The width then comes from another attribute, while the height still comes from "openrect".
    if (pc->openRectDeviceWidth)
        r[2] = object_attr_getfloat(p, gensym("devicewidth"));
    const int w0 = int(pc->openRect[2]), h0 = int(pc->openRect[3]);
    const int w = int(r[2]), h = int(r[3]);
    const Readout out = open_rect_readout(pc->openRectSizeRight, pc->openRectSizeBottom, pc->openRectDeviceWidth,
                                          w - w0, h - h0, w, h);
    // The bubble points at the bottom right corner, at most 100 by 100: a size of 640 by 480 gives
    // (540, 380, 100, 100), and a width of 60 gives x = 0 and width 60.
    const juce::Rectangle<double> at(w > 100 ? w - 100 : 0, h > 100 ? h - 100 : 0, std::min(100, w), std::min(100, h));
    showReadout(at, out.title, out.text);
}

void SizingPatcherComponentListener::sizeOpenRectEnd(Component*) { removeBubble(); }

void SizingPatcherComponentListener::showNudgeGuides()
{
    PatcherComponent* pc = owner();
    const std::vector<object*> boxes = pc->getSelectedBoxes();
    // Each nudge cancels the running countdown and starts a new one below, so guides last through
    // a series of nudges and go hideDelay_ after the last.
    stopTimer();
    interactive = false;
    if (boxes.empty()) {
        // With nothing selected the guides go without a fade, and the timer stays stopped.
        deleteGuides(false);
        return;
    }
    snapBoxes(boxes, boxes.front(), 19);
    startTimer(hideDelay_);
}

}  // namespace kiv::patcherview
