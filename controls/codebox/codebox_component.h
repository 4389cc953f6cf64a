// One patcher view's face of a code box: a rounded frame with the caption at the top right, the
// code editor between a 16-pixel band at the top and one at the bottom, and the compile button
// at the bottom left. Presses outside the text and the button go to the enclosing box view, so
// the box can be selected and dragged.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "kiv/jed_text_editor.h"
#include "kiv/object.h"

namespace kiv::controls::codebox {

// A colour attribute of the box, each component clamped to 0..1 and rounded to a byte.
juce::Colour box_colour(object* box, const char* attribute);

class CodeBoxComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
public:
    static constexpr int kBand = 16;

    CodeBoxComponent(object* box, bool draw_icon);
    ~CodeBoxComponent() override;

    JedTextEditor& text_editor() { return *text_editor_; }
    JedCodeEditorComponent& editor() { return text_editor_->view().editor(); }
    JedCodeAnnotationComponent& annotated_view() { return text_editor_->view(); }

    // A margin beyond this either way is taken as this: twice it still fits an int with the width.
    static constexpr int kWidestMargin = std::numeric_limits<int>::max() / 4;

    void set_margin(t_atom_long margin)
    {
        margin_ = static_cast<int>(std::clamp<t_atom_long>(margin, -kWidestMargin, kWidestMargin));
    }
    int margin() const { return margin_; }
    void set_inside_sidebar(bool inside) { inside_sidebar_ = inside; }
    bool icon_hover() const { return icon_hover_; }
    bool icon_pressed() const { return icon_pressed_; }
    // The view the component is shown in; asked for its patcher component on a forwarded press.
    void set_view(object* view) { view_ = view; }

    // Whether a point (component coordinates) lies on the compile button.
    bool in_icon(juce::Point<float> p) const;

    void evaluate() override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The compile button's drawing, loaded once: "compile.svg" on the search path; null when it
    // could not be read.
    static const juce::Drawable* compile_drawing();

private:
    juce::Component* enclosing_box_component() const;
    void give_focus_to_patcher();

    object* box_;
    std::unique_ptr<JedTextEditor> text_editor_;
    int margin_ = 0;
    bool icon_hover_ = false;
    bool icon_pressed_ = false;
    bool inside_sidebar_ = false;
    bool forwarding_ = false;
    bool draw_icon_;
    object* view_ = nullptr;
};

}  // namespace kiv::controls::codebox
