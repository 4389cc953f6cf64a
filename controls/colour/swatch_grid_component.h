// The palette grid of the colour popup as a view shows it: rows of swatches, each filled with
// its cell's colour (an empty cell shows its outline only); a click on a filled cell chooses it.
#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls::colour {

class SwatchGridComponent : public juce::Component {
public:
    using CellColour = std::function<std::optional<juce::Colour>(int cell)>;
    using CellChosen = std::function<void(int cell)>;

    SwatchGridComponent(int rows, int columns, CellColour colour, CellChosen chosen);

    // The cell under a point of the component, or -1.
    int cellAt(juce::Point<int> p) const;
    juce::Rectangle<float> cellBounds(int cell) const;
    // The box is going: no more calls to it.
    void forgetOwner();

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    int rows_;
    int columns_;
    CellColour colour_;
    CellChosen chosen_;
};

}  // namespace kiv::controls::colour
