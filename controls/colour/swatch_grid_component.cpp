// The palette grid's swatches.
#include "colour/swatch_grid_component.h"

namespace kiv::controls::colour {
namespace {

// Space between neighbouring swatches in pixels. Each cell gives up half of it on each side.
constexpr float kGap = 2.0f;

}  // namespace

// Row and column counts below 1 become 1, because cellBounds() and cellAt() divide by the cell
// sizes and by the columns.
SwatchGridComponent::SwatchGridComponent(int rows, int columns, CellColour colour, CellChosen chosen)
    : rows_(rows > 0 ? rows : 1), columns_(columns > 0 ? columns : 1), colour_(std::move(colour)),
      chosen_(std::move(chosen))
{
    setOpaque(false);
}

// Afterwards paint() shows each cell as empty and mouseUp() chooses nothing, so the component may
// outlive its owner.
void SwatchGridComponent::forgetOwner()
{
    colour_ = nullptr;
    chosen_ = nullptr;
}

juce::Rectangle<float> SwatchGridComponent::cellBounds(int cell) const
{
    const float w = static_cast<float>(getWidth()) / static_cast<float>(columns_);
    const float h = static_cast<float>(getHeight()) / static_cast<float>(rows_);
    const int row = cell / columns_;
    const int column = cell % columns_;
    return juce::Rectangle<float>(static_cast<float>(column) * w, static_cast<float>(row) * h, w, h).reduced(kGap / 2);
}

// Scales before dividing, so the result stays below the count: with 8 columns over a width of 100,
// x = 99 gives 792 / 100 = 7. A point in the space between two swatches belongs to the cell it
// lies in.
int SwatchGridComponent::cellAt(juce::Point<int> p) const
{
    if (!getLocalBounds().contains(p) || getWidth() <= 0 || getHeight() <= 0)
        return -1;
    const int column = p.x * columns_ / getWidth();
    const int row = p.y * rows_ / getHeight();
    return row * columns_ + column;
}

void SwatchGridComponent::paint(juce::Graphics& g)
{
    for (int cell = 0; cell < rows_ * columns_; ++cell) {
        const auto r = cellBounds(cell);
        const std::optional<juce::Colour> c = colour_ ? colour_(cell) : std::nullopt;
        if (c) {
            g.setColour(*c);
            g.fillRect(r);
        } else {
            g.setColour(juce::Colours::grey.withAlpha(0.5f));
            g.drawRect(r, 1.0f);
        }
    }
}

void SwatchGridComponent::mouseUp(const juce::MouseEvent& e)
{
    // A drag that ends over the grid is not a click.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int cell = cellAt(e.getPosition());
    // An empty cell has no colour and so can't be chosen.
    if (cell >= 0 && colour_ && chosen_ && colour_(cell))
        chosen_(cell);
}

}  // namespace kiv::controls::colour
