// The content of the completion popup: the list, and below it in argument and attribute modes
// a description whose "o" elements are links that open a class's reference page.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kiv/types.h"

namespace kiv::patcherview {

class AutoCompletionComponent;

// A piece of description text; link holds the action text of a link ("object metro").
struct DescriptionRun {
    juce::String text;
    juce::String link;
};

// The runs of description markup: "<o>name</o>" links with the action "object name", other
// tags dropped, the five XML entities decoded.
std::vector<DescriptionRun> parse_description(const juce::String& markup);

// Short text in the popup's description area; a click on a link sends "action" to the
// actant with the link's text.
class DescriptionView : public juce::Component {
public:
    explicit DescriptionView(object* actant) : actant(actant) {}
    void setRuns(std::vector<DescriptionRun> r);
    const std::vector<DescriptionRun>& getRuns() const { return runs; }
    // The link text at a point, or empty.
    juce::String linkAt(juce::Point<float> p) const;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    juce::TextLayout layout() const;

    object* actant;
    std::vector<DescriptionRun> runs;
};

class AutoCompletionContentComp : public juce::Component {
public:
    AutoCompletionContentComp(juce::Component* listBox, AutoCompletionComponent* owner, bool showDescription);
    void paint(juce::Graphics& g) override;
    void resized() override;
    void setDescriptionText(const juce::String& text);
    void setShowDescription(bool show);
    bool isShowingDescription() const { return showDescription; }
    DescriptionView* getDescription() const { return description.get(); }

private:
    juce::Component* listBox;
    AutoCompletionComponent* owner;
    std::unique_ptr<DescriptionView> description;
    bool showDescription;
};

// A named interface colour (black when the name has none).
juce::Colour theme_colour(const char* name);

// The one "autocompletion_actant" object; its "action" opens the reference page that a
// description link names.
object* autocompletion_actant();

}  // namespace kiv::patcherview
