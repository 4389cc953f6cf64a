/*
 * Shows a content component cut to the shape of a path. The content lives in a holder that is on
 * the desktop through a peer without a native window. Painting goes from the holder into an image,
 * which then fills the path; mouse and wheel events go the other way, from the visible component
 * into the holder's peer, which finds the content under the pointer. The peer answers questions of
 * place and focus from the visible component, and resized() keeps holder and content at its size,
 * so that coordinates agree on both sides.
 */
#include "kiv/clipped_to_path_component.h"

#include <algorithm>

#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::controls {
namespace {

// The holder's window: no native window, placed where the visible component is on the screen.
class ClippedToPathPeer : public juce::ComponentPeer {
public:
    ClippedToPathPeer(juce::Component& holder, int flags, juce::Component& owner)
        : juce::ComponentPeer(holder, flags), owner_(owner)
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    juce::Rectangle<int> getBounds() const override { return owner_.getScreenBounds(); }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return owner_.localPointToGlobal(p); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return owner_.getLocalPoint(nullptr, p); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    // The owner's own hitTest decides, so a point outside the path does not count as inside this
    // peer.
    bool contains(juce::Point<int> p, bool) const override { return owner_.hitTest(p.x, p.y); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool isFocused() const override { return owner_.hasKeyboardFocus(true); }
    void grabFocus() override
    {
        if (auto* real = owner_.getPeer())
            real->grabFocus();
    }
    // The area needs no conversion, since holder and owner share origin and size. The owner's
    // paint() then draws the content anew.
    void repaint(const juce::Rectangle<int>& area) override { owner_.repaint(area); }
    juce::StringArray getAvailableRenderingEngines() override
    {
        auto* real = owner_.getPeer();
        return real ? real->getAvailableRenderingEngines() : juce::StringArray();
    }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override
    {
        if (auto* real = owner_.getPeer())
            real->refreshTextInputTarget();
    }
    // On false, JUCE's Component::setAlwaysOnTop would take the holder off the desktop and add it
    // again with a new peer, leaving peer_ pointing at the old one.
    bool setAlwaysOnTop(bool) override { return true; }
    bool isMinimised() const override { return false; }
    bool isFullScreen() const override { return false; }

    // With no native window these requests have nothing to act on; the holder's place and size
    // come from the visible component.
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>&, bool) override {}
    void setMinimised(bool) override {}
    void setFullScreen(bool) override {}
    void setIcon(const juce::Image&) override {}
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}

private:
    juce::Component& owner_;
};

// Mouse events go through a pointer source of their own: the main mouse source is still busy
// with the visible component's event when it is passed on.
juce::MouseInputSource::InputSourceType forwarded_type(const juce::MouseInputSource& source)
{
    return source.isMouse() ? juce::MouseInputSource::InputSourceType::pen : source.getType();
}

}  // namespace

class ClippedToPathComponent::PeerHolderComp : public juce::Component {
public:
    explicit PeerHolderComp(ClippedToPathComponent& owner) : owner_(owner) {}

    // A wheel the content left unused scrolls what lies under the lens.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // The wheel goes to the owner's parent, not to the owner, whose mouseWheelMove would send
        // it straight back into the peer.
        if (auto* parent = owner_.getParentComponent())
            parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
    }
    juce::ComponentPeer* createNewPeer(int flags, void*) override { return new ClippedToPathPeer(*this, flags, owner_); }

private:
    ClippedToPathComponent& owner_;
};

ClippedToPathComponent::ClippedToPathComponent() : holder_(std::make_unique<PeerHolderComp>(*this))
{
    holder_->setVisible(true);
    // addToDesktop() calls createNewPeer(), so getPeer() has a result only after it. The holder
    // owns that peer, and peer_ is good for as long as the holder lives.
    holder_->addToDesktop(0, nullptr);
    peer_ = holder_->getPeer();
    resized();
}

ClippedToPathComponent::~ClippedToPathComponent()
{
    if (content_)
        holder_->removeChildComponent(content_);
    holder_.reset();
}

// The content stays the caller's: the former one is detached, not deleted, and null leaves the
// holder empty.
void ClippedToPathComponent::setContentComponent(juce::Component* content)
{
    if (content_)
        holder_->removeChildComponent(content_);
    content_ = content;
    if (content_)
        holder_->addAndMakeVisible(content_);
    resized();
}

void ClippedToPathComponent::setClippingPath(const juce::Path& path)
{
    path_ = path;
    repaint();
}

bool ClippedToPathComponent::isComponentContentComponentOrHolderComponent(juce::Component* c) const
{
    // Null is ruled out first, as it would equal content_ while no content is set.
    return c && (c == content_ || c == holder_.get());
}

void ClippedToPathComponent::resized()
{
    holder_->setSize(getWidth(), getHeight());
    if (content_)
        content_->setBounds(holder_->getLocalBounds());
}

// Clicks beyond the path fall through to what lies behind. The last argument is the tolerance for
// flattening curves.
bool ClippedToPathComponent::hitTest(int x, int y)
{
    return juce::Component::hitTest(x, y) && path_.contains(float(x), float(y), 1.0f);
}

void ClippedToPathComponent::paint(juce::Graphics& g)
{
    if (holder_->getWidth() == 0 || holder_->getHeight() == 0)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    // The image starts at the component's origin, so it can fill the path without an offset, and
    // it covers the clip as well: a holder 200 wide with a clip ending at 210 gives a width of
    // 210.
    juce::Image image(juce::Image::ARGB, std::max(holder_->getWidth(), clip.getRight()),
                      std::max(holder_->getHeight(), clip.getBottom()), false);
    ++s_imagesMade;
    // The image was made without clearing, so the pixels to be shown must be cleared here. Those
    // outside the clip stay undefined, but g does not draw them.
    image.clear(clip);
    {
        // The inner scope ends this context, and with it the drawing, before the image is used as
        // a fill.
        juce::Graphics ig(image);
        ig.reduceClipRegion(clip);
        holder_->paintEntireComponent(ig, false);
    }
    g.setFillType(juce::FillType(image, juce::AffineTransform()));
    g.fillPath(path_);
    juce::Colour border;
    jcolor_getjucecolor(gensym("formatpalette_background"), border);
    g.setColour(border);
    // The stroke lies centred on the path, 2.5 on each side, and is drawn last so that it covers
    // the edge of the fill.
    g.strokePath(path_, juce::PathStrokeType(5.0f));
}

void ClippedToPathComponent::forwardMouse(const juce::MouseEvent& e, juce::ModifierKeys mods)
{
    if (peer_)
        peer_->handleMouseEvent(forwarded_type(e.source), e.position, mods, e.pressure, e.orientation,
                                e.eventTime.toMilliseconds(), {}, 0);
}

void ClippedToPathComponent::mouseMove(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseEnter(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseExit(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseDown(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseDrag(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods);
}
// A mouse-up event still names the released button; passed on with it, the release is lost.
void ClippedToPathComponent::mouseUp(const juce::MouseEvent& e)
{
    forwardMouse(e, e.mods.withoutMouseButtons());
}

void ClippedToPathComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (peer_)
        peer_->handleMouseWheel(forwarded_type(e.source), e.position, e.eventTime.toMilliseconds(), wheel, 0);
    else
        juce::Component::mouseWheelMove(e, wheel);
}

}  // namespace kiv::controls
