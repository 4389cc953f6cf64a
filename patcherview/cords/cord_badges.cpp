// Cord badges, the watchpoint bubble and the message animation.
#include "cords/cord_badges.h"

#include <cmath>
#include <vector>

#include "assist/clue_text.h"
#include "component/patcher_component.h"
#include "cords/cord_state.h"
#include "cords/patchline_component.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jdocs.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/wiretap.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

juce::Colour theme(const char* name)
{
    // Transparent black stands if the lookup leaves the colour untouched.
    juce::Colour c = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

// Shared by the calls that measure a path, so lengths and positions along it are worked out with
// the same precision and can be compared.
constexpr float kTolerance = 0.6f;
const char* const kBadgeFont = "Liberation Sans";

bool locked_hidden(PatchlineComponent* view)
{
    return cord(view->getObject())->hidden && view->getOwner()->getLocked();
}

// Centres the text in a square of the given size at the component's origin; height is the font
// height, not that of the square.
void paint_label(juce::Graphics& g, const juce::String& label, float height, float size, juce::Colour colour)
{
    g.setColour(colour);
    g.setFont(juce::Font(kBadgeFont, height, juce::Font::bold));
    g.drawText(label, juce::Rectangle<float>(0, 0, size, size), juce::Justification::centred, false);
}

}  // namespace

// A null line or a cord without a path gives an empty path, so callers test isEmpty instead of a
// pointer.
juce::Path cord_juce_path(object* line)
{
    t_jpath* p = line ? jpatchline_getpath(cord(line)) : nullptr;
    return p ? jgraphics_juce_path_from_path(p) : juce::Path();
}

// Picks the spot for a cord's badge. It joins start, midpoints and end with straight lines and
// takes the middle of the longest piece, even when the cord is drawn curved. For (0, 0), (10, 0),
// (10, 30) the lengths are 10 and 30, so the result is (10, 15).
juce::Point<float> cord_longest_segment_middle(object* line)
{
    t_jpatchline* x = cord(line);
    std::vector<t_pt> points(1);
    jpatchline_getstartpoint(x, &points[0].x, &points[0].y);
    t_pt* mid = nullptr;
    const t_atom_long m = cord_midpoints(x, &mid);
    for (t_atom_long i = 0; i < m; ++i)
        points.push_back(mid[i]);
    t_pt end{};
    jpatchline_getendpoint(x, &end.x, &end.y);
    points.push_back(end);
    // Starting below zero lets a cord of length 0 still yield its own point. Of equally long
    // segments the first wins.
    double best = -1;
    juce::Point<float> middle;
    for (size_t i = 1; i < points.size(); ++i) {
        const double len = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        if (len > best) {
            best = len;
            middle = {static_cast<float>((points[i].x + points[i - 1].x) / 2),
                      static_cast<float>((points[i].y + points[i - 1].y) / 2)};
        }
    }
    return middle;
}

PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent* view)
    : ZoomableComponent(view->getOwner()->getZoomController()), cordView(view)
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    setComponentEffect(&shadow);
    // The badge registers with its cord and removes itself in the destructor, so the cord view
    // must outlive the badge.
    cordView->addChangeListener(this);
    setInterceptsMouseClicks(false, false);
    monitorColour = theme("patchline_badge_monitor");
    breakColour = theme("patchline_badge_break");
    postColour = theme("patchline_badge_post");
    disabledColour = theme("patchline_badge_disabled");
}

PatchlineBadgeComponent::~PatchlineBadgeComponent()
{
    cordView->removeChangeListener(this);
    // The shadow is a member and is destroyed before the base class, so the base must not keep a
    // pointer to it.
    setComponentEffect(nullptr);
}

// Centres the badge on the middle of the longest segment and also refreshes pathPosition, which
// the message animation reads. The two extra units of width and height fall at the right and
// bottom: a size of 16 would give x = m.x - 8 and a width of 18.
void PatchlineBadgeComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    const auto m = cord_longest_segment_middle(cordView->getObject());
    x = m.x - size / 2, y = m.y - size / 2, width = height = size + 2;
    const juce::Path path = cord_juce_path(cordView->getObject());
    if (!path.isEmpty()) {
        juce::Point<float> nearest;
        // Turns the point into a distance along the drawn path. The point may lie off a curved
        // cord, hence the search for the nearest one. With an empty path the previous distance
        // stays.
        pathPosition = path.getNearestPoint(m, nearest, juce::AffineTransform(), kTolerance);
    }
}

void PatchlineBadgeComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateComponentBounds();
}

// Decides everything paint needs, from the cord's state, the tracing switch and the lock. A
// default Look is returned when nothing should be drawn, so paint tests visible first.
PatchlineBadgeComponent::Look PatchlineBadgeComponent::look() const
{
    Look l;
    object* line = cordView->getObject();
    const bool disabled = cord(line)->disabled != 0;
    const bool traceOn = wiretap_tracing() != 0;
    const bool locked = cordView->getOwner()->getLocked();
    // With tracing off, a locked patcher shows badges only on disabled cords. A hidden cord in a
    // locked patcher shows none, disabled or not.
    if (locked_hidden(cordView) || (!traceOn && locked && !disabled))
        return l;
    l.visible = true;
    // Stays 0 for a disabled cord, so its wiretap settings do not affect the colours.
    t_atom_long flags = 0;
    if (disabled) {
        l.label = "x";
    } else if (object* tap = cord(line)->wiretap) {
        flags = wiretap_get_flags(tap);
        const t_atom_long id = wiretap_get_id(tap);
        // An id of -1 leaves the label empty.
        if (id != -1)
            l.label = juce::String(static_cast<juce::int64>(id));
    }
    l.fontHeight = l.label.length() <= 1 ? 14.0f : 12.0f;
    l.alpha = traceOn ? 1.0f : 0.4f;
    // Flags of exactly 3 give two discs. Otherwise bit 2 wins, so 7 is drawn in the break colour;
    // 5 gives the post colour, 1 the monitor colour, and 0 or 4 the disabled colour.
    if (!disabled && flags == 3) {
        l.dual = true;
        l.disc = monitorColour;
        l.inner = breakColour;
    } else if (disabled || (flags & 2)) {
        l.disc = breakColour;
    } else if (flags & 1) {
        l.disc = (flags & 4) ? postColour : monitorColour;
    } else {
        l.disc = disabledColour;
    }
    // Grey text is for a cord that is not disabled and has no flags set; the rest get white.
    l.text = !disabled && flags == 0 ? juce::Colour(85, 85, 85) : juce::Colours::white;
    return l;
}

void PatchlineBadgeComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    const Look l = look();
    if (!l.visible)
        return;
    g.setColour(l.disc.withMultipliedAlpha(l.alpha));
    g.fillEllipse(0, 0, size, size);
    if (l.dual) {
        g.setColour(l.inner.withMultipliedAlpha(l.alpha));
        // An inset of 0.2 on each side leaves 0.6 in the middle: for a size of 20, a disc 12 wide
        // starting at 4.
        g.fillEllipse(0.2f * size, 0.2f * size, 0.6f * size, 0.6f * size);
    }
    paint_label(g, l.label, l.fontHeight, size, l.text.withMultipliedAlpha(l.alpha));
}

void PatchlineBadgeComponent::mouseEnter(const juce::MouseEvent&)
{
    PatcherComponent* owner = cordView->getOwner();
    // With several lines selected, or in a locked patcher, the cord is not highlighted, though the
    // clue text still follows.
    if (!owner->getLocked() && owner->getSelectedLines().size() <= 1)
        cordView->setMouseIsOver(true);
    object* tap = cord(cordView->getObject())->wiretap;
    if (!tap)
        return;
    const t_atom_long flags = wiretap_get_flags(tap);
    // Tested in the same spirit as look(), but bit 1 comes before bit 2 here, and a break alone is
    // worded by whether tracing is on.
    const char* key = flags == 3 ? "monitor_break"
                      : (flags & 1) ? ((flags & 4) ? "print" : "monitor")
                      : (flags & 2) ? (wiretap_tracing() ? "break_enabled" : "break_disabled")
                                    : "disabled";
    jclue_writemessage("patchline_badge", key);
}

void PatchlineBadgeComponent::mouseExit(const juce::MouseEvent&)
{
    // If the owner still counts this cord as the near one, the highlight stays; leaving the badge
    // alone does not end it.
    if (cordView->getOwner()->nearComponent.getComponent() != cordView)
        cordView->setMouseIsOver(false);
    jclue_clear();
}

void PatchlineBadgeComponent::mouseDown(const juce::MouseEvent&)
{
    PatcherComponent* owner = cordView->getOwner();
    // A selection of two or more lines is kept as it is instead of being replaced by this one.
    if (!owner->getLocked() && owner->getSelectedLines().size() <= 1)
        owner->setSelectedLines({cordView->getObject()});
}

// Shows the cord's channel count. Unlike the base class it ignores tracing and the disabled state;
// only a hidden cord in a locked patcher suppresses it.
PatchlineBadgeComponent::Look PatchlineInfoBadgeComponent::look() const
{
    Look l;
    if (locked_hidden(cordView))
        return l;
    l.visible = true;
    l.label = juce::String(static_cast<juce::int64>(object_attr_getlong(cordView->getObject(), gensym("channels"))));
    // The text shrinks as digits are added, to fit the fixed square: 8 is drawn at 14, 16 at 12
    // and 128 at 10.
    l.fontHeight = l.label.length() <= 1 ? 14.0f : l.label.length() == 2 ? 12.0f : 10.0f;
    t_jrgba c{};
    object_attr_getcolor(cordView->getObject(), gensym("paintcolor"), &c);
    l.disc = juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                         static_cast<float>(c.blue), static_cast<float>(c.alpha))
                 .darker(0.2f);
    l.text = juce::Colours::white;
    return l;
}

void PatchlineInfoBadgeComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    const Look l = look();
    if (!l.visible)
        return;
    g.setColour(l.disc);
    g.fillRoundedRectangle(0, 0, size, size, 4);
    paint_label(g, l.label, l.fontHeight, size, l.text);
}

WatchpointDisplayComponent::WatchpointDisplayComponent(PatchlineComponent* view) : cordView(view)
{
    setInterceptsMouseClicks(true, true);
    if (!indicator)
        indicator = std::make_unique<ActivityIndicator>(
            ActivityIndicator{juce::Colour(255, 230, 128), juce::Colour(153, 153, 153), true});
    fadeInMs = 0;
    fadeOutMs = 250;
    displayMs = 1500;
}

// Shows the last message of the cord's wiretap as text. Without a wiretap, a message or any text
// it returns early and leaves the bubble as it was; watchpointGotMessage relies on this to drop a
// bubble that never appeared.
void WatchpointDisplayComponent::show()
{
    object* tap = cord(cordView->getObject())->wiretap;
    if (!tap)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    juce::String text;
    if (object_attr_getvalueof(tap, gensym("lastmessage"), &ac, &av) == 0 && ac > 0) {
        // A size of 0 and a null pointer ask atom_gettext to allocate the buffer, which is then
        // freed here.
        long size = 0;
        char* written = nullptr;
        if (atom_gettext(static_cast<long>(ac), av, &size, &written, 0) == 0 && written)
            text = kiv::utf8_string(written);
        // The text has been copied into the string by now, and the buffer is released whether or
        // not the conversion worked.
        sysmem_freeptr(written);
    }
    sysmem_freeptr(av);
    if (text.isEmpty())
        return;
    addToDesktopOnce(MyBubbleContentComponent::desktopFlags & ~4);
    juce::Rectangle<int> target = cordView->getScreenBounds();
    // The bubble points at the badge if there is one, otherwise at the whole cord.
    if (auto* b = cordView->badge.get())
        target = b->getScreenBounds();
    showAt(target, text);
}

// The badge pointer is not owned and may be null or outlive its badge; badgePosition checks it
// before use.
PatchlineMessageAnimation::PatchlineMessageAnimation(PatchlineComponent* view, PatchlineBadgeComponent* b)
    : ZoomableComponent(view->getOwner()->getZoomController()), cordView(view), badge(b)
{
    setInterceptsMouseClicks(false, false);
    cordView->addChangeListener(this);
}

PatchlineMessageAnimation::~PatchlineMessageAnimation()
{
    cordView->removeChangeListener(this);
}

// Gives the distance along the path at which the dot stops or starts. The stored pointer is used
// only while the cord view still holds that same badge. Otherwise half the path length serves, so
// path must be set before the call.
float PatchlineMessageAnimation::badgePosition()
{
    if (badge && cordView->badge.get() == badge) {
        // The badge may hear of a change after the dot: place it first.
        badge->updateComponentBounds();
        return badge->pathPosition;
    }
    return path.getLength(juce::AffineTransform(), kTolerance) / 2;
}

// Sends the dot from the start of the cord to the badge. It then rests and repeats until a
// continue or the removal of the animation.
void PatchlineMessageAnimation::triggerBreakpointAnimation()
{
    path = cord_juce_path(cordView->getObject());
    startPosition = 0;
    endPosition = badgePosition();
    startTime = juce::Time::getMillisecondCounter();
    currentPosition = startPosition;
    isBreakpoint = true;
    holding = false;
    startTimer(timerInterval);
    updateComponentBounds();
}

// Sends the dot from the badge to the end of the cord, once. Calling it during a breakpoint run
// switches the same object over and clears the rest state.
void PatchlineMessageAnimation::triggerContinueAnimation()
{
    path = cord_juce_path(cordView->getObject());
    startPosition = badgePosition();
    endPosition = path.getLength(juce::AffineTransform(), kTolerance);
    startTime = juce::Time::getMillisecondCounter();
    currentPosition = startPosition;
    isBreakpoint = false;
    holding = false;
    startTimer(timerInterval);
    updateComponentBounds();
}

// A breakpoint run alternates between travelling at timerInterval and one long tick of holdTime. A
// continue run travels once and then deletes the animation.
void PatchlineMessageAnimation::timerCallback()
{
    uint32_t elapsed;
    const uint32_t now = juce::Time::getMillisecondCounter();
    // This tick marks the end of the rest, so the dot jumps back to the start and the short
    // interval returns.
    if (holding) {
        currentPosition = startPosition;
        startTime = now;
        holding = false;
        startTimer(timerInterval);
        elapsed = 0;
    } else {
        // Unsigned subtraction stays correct when the millisecond counter wraps past its maximum.
        elapsed = now - startTime;
    }
    if (elapsed < static_cast<uint32_t>(travelTime)) {
        // From 10 to 110, with half the travel time gone, the dot stands at 60.
        currentPosition = startPosition + (endPosition - startPosition) * static_cast<float>(elapsed) / travelTime;
    } else if (!isBreakpoint) {
        cordView->messageAnimation.reset();  // deletes this
        // The object no longer exists here, so nothing may touch a member after the reset.
        return;
    } else {
        holding = true;
        currentPosition = endPosition;
        // Replaces the short interval, so the next callback comes only after the rest.
        startTimer(holdTime);
    }
    updateComponentBounds();
}

// Follows a cord that is moved or reshaped during the animation. A travelling dot picks up the new
// end at its next tick; a resting one has no tick soon, so it is moved at once.
void PatchlineMessageAnimation::changeListenerCallback(juce::ChangeBroadcaster*)
{
    path = cord_juce_path(cordView->getObject());
    if (isBreakpoint) {
        endPosition = badgePosition();
        if (holding) {
            currentPosition = endPosition;
            updateComponentBounds();
        }
    } else {
        endPosition = path.getLength(juce::AffineTransform(), kTolerance);
    }
}

void PatchlineMessageAnimation::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    // The position is a distance along the path, not a fraction of it.
    const auto p = path.getPointAlongPath(currentPosition, juce::AffineTransform(), kTolerance);
    x = p.x - dotSize / 2, y = p.y - dotSize / 2, width = height = dotSize + 2;
}

void PatchlineMessageAnimation::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    g.setColour(juce::Colour(59, 182, 153).withAlpha(0.77f));
    // Drawn one unit inside dotSize on each side, so a dotSize of 10 gives a circle 8 wide.
    g.fillEllipse(1, 1, dotSize - 2, dotSize - 2);
}

// Brings the badge in line with the cord's state: a wiretap or the disabled flag calls for one,
// and without either it is destroyed. Calling it again is harmless, as an existing badge is kept
// and only repainted.
void PatchlineComponent::updateBadge()
{
    t_jpatchline* x = cord(line);
    const bool wanted = x->wiretap || x->disabled;
    if (wanted && !badge) {
        badge = std::make_unique<PatchlineBadgeComponent>(this);
        // Without a tools layer the badge exists but has no parent, so it is not on screen.
        if (auto* layer = owner->getPatchingToolsLayer())
            layer->addAndMakeVisible(badge.get());
        badge->updateComponentBounds();
    } else if (!wanted && badge) {
        badge.reset();
    }
    if (badge)
        badge->repaint();
}

void PatchlineComponent::showTemporaryBadge()
{
    if (!infoBadge) {
        infoBadge = std::make_unique<PatchlineInfoBadgeComponent>(this);
        if (auto* layer = owner->getPatchingToolsLayer())
            layer->addAndMakeVisible(infoBadge.get());
    }
    // Runs on repeated calls too, so a badge already shown moves to the cord's present position.
    infoBadge->updateComponentBounds();
}

void PatchlineComponent::hideTemporaryBadge()
{
    infoBadge.reset();
}

// Refreshes the badge and shows the message in a bubble, reusing one that is still alive. A cord
// without a badge ignores the message.
void PatchlineComponent::watchpointGotMessage()
{
    if (!badge)
        return;
    badge->repaint();
    auto* display = dynamic_cast<WatchpointDisplayComponent*>(watchpointDisplay.getComponent());
    if (!display) {
        display = new WatchpointDisplayComponent(this);
        watchpointDisplay = display;
    }
    display->show();
    // show() had nothing to display, so the new bubble is deleted here instead of lingering
    // unseen.
    if (!display->isVisible())
        delete display;
}

void PatchlineComponent::updatePulsation()
{
    const bool on = cord(line)->pulsing != 0;
    // A continue makes sense only after a breakpoint run, so without an animation there is nothing
    // to send on.
    if (!on && !messageAnimation)
        return;
    if (!messageAnimation) {
        // The badge is handed over once, at creation. If it is null or later replaced, the dot
        // uses the middle of the path instead.
        messageAnimation = std::make_unique<PatchlineMessageAnimation>(this, badge.get());
        if (auto* layer = owner->getPatchingToolsLayer())
            layer->addAndMakeVisible(messageAnimation.get());
    }
    if (on)
        messageAnimation->triggerBreakpointAnimation();
    else
        messageAnimation->triggerContinueAnimation();
}

}  // namespace kiv::patcherview
