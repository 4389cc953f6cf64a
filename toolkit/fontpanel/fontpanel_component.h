// The font panel's content: families, the chosen family's styles and the size (field, list of
// common sizes and slider). A choice is written into the application object's font-panel
// attributes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fontpanel/fontpanel_widgets.h"
#include "kiv/object.h"

namespace kiv::toolkit::fontpanel {

// The listener bases are private: outside code drives the panel through the public methods, while
// callbacks from the controls stay internal.
class FontPanelComponent : public juce::Component,
                           private StringArrayListBoxModel::Listener,
                           private juce::Slider::Listener,
                           private juce::Label::Listener {
public:
    FontPanelComponent();
    ~FontPanelComponent() override;

    // For showing a font that is already in use: updates the controls without writing to the
    // application.
    void setSelection(const juce::String& family, const juce::String& style, float size, bool fixedWidthOnly);
    // Swaps the rows of the family list but leaves the chosen family as it is.
    void setFixedWidthOnly(bool only);
    // Pass notify as true only for a user's choice, since it causes the write to the application
    // object.
    void handleFontChange(const juce::String& family, const juce::String& style, float size, bool notify);
    void initColors();

    const juce::String& currentFamily() const { return family_; }
    const juce::String& currentStyle() const { return style_; }
    float currentSize() const { return size_; }

    FontPanelListBox& familyList() { return lists_[0]; }
    FontPanelListBox& styleList() { return lists_[1]; }
    FontPanelListBox& sizeList() { return lists_[2]; }
    FontPanelSlider& slider() { return slider_; }
    juce::Label& sizeField() { return size_field_; }
    StringArrayListBoxModel& familyModel() { return *models_[0]; }
    StringArrayListBoxModel& styleModel() { return *models_[1]; }
    StringArrayListBoxModel& sizeModel() { return *models_[2]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void populateTypefaceNamesArrays();
    void onIemSelected(StringArrayListBoxModel* model, const juce::String& item) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;

    // fixed_families_ is the subset of all_families_ in the same order, collected once at
    // construction.
    juce::StringArray all_families_, fixed_families_;
    juce::Font font_;
    juce::Label headers_[3];
    FontPanelListBox lists_[3];
    // Each model belongs to the list with the same index: 0 family, 1 style, 2 size.
    std::unique_ptr<StringArrayListBoxModel> models_[3];
    juce::Label size_field_;
    FontPanelSlider slider_;
    // The last choice handled, against which new ones are compared. It starts empty with size 0,
    // so the first real selection fills the controls.
    juce::String family_, style_;
    float size_ = 0;
    bool fixed_only_ = false;
    juce::StretchableLayoutManager layout_;
};

// The panel's component, null before the first show.
FontPanelComponent* panel_component();
// The "jucefontpanel" object, made when missing.
object* panel_object();

}  // namespace kiv::toolkit::fontpanel
