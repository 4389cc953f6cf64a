// Owner of at most one caption bubble: toolbar items and the "caption" object keep one.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls {

// A caption bubble: shown at once, or after a delay while the pointer stays on its target.
class CaptionBubble : public juce::Component {
public:
    virtual void show(bool now) = 0;
};

class ToolbarCaptionContainer {
public:
    virtual ~ToolbarCaptionContainer() = default;
    // Deletes the caption, if any; the field is cleared before the caption goes.
    virtual void hideCaption()
    {
        std::unique_ptr<CaptionBubble> gone(caption_.release());
    }
    // Replaces (deletes) the previous caption.
    void setCaption(std::unique_ptr<CaptionBubble> caption) { caption_ = std::move(caption); }
    CaptionBubble* captionBubble() const { return caption_.get(); }

private:
    std::unique_ptr<CaptionBubble> caption_;
};

}  // namespace kiv::controls
