// The "caption" object ("nobox"): kernel-side code shows a caption bubble beside a screen
// rectangle with "show" and takes it away with "hide", without toolkit classes.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/toolbar_caption_container.h"
#include "kiv/types.h"

namespace kiv::controls {

struct CaptionRequest {
    juce::String text;
    juce::Rectangle<int> target;  // screen rectangle the caption stands beside
    int side = 0;
    juce::Rectangle<int> limit;  // the caption stays inside
    juce::Colour textColour, background;
    bool edges = false;
};

// Makes the caption bubble for a container; installed by the application, whose caption
// component this is. Without one, "show" does nothing.
using CaptionMaker = std::unique_ptr<CaptionBubble> (*)(ToolbarCaptionContainer* container, const CaptionRequest& r);
void set_caption_maker(CaptionMaker maker);

// The container of a caption object.
ToolbarCaptionContainer* caption_container(object* caption);

}  // namespace kiv::controls

extern "C" {
// Registers "caption" in "nobox"; nothing when it exists.
void caption_initclass(void);
}
