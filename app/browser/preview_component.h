// The base of the preview components a result row can hold: the row sets the component ID to
// its file name, then calls initializePreview.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::app::browser {

class PreviewComponent : public juce::Component {
public:
    virtual void initializePreview() = 0;
};

}  // namespace kiv::app::browser
