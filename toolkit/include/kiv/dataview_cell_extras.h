#pragma once
// What the data view's table shows around its cells: the "i" button at the end of a cell's text
// with the cell's hint in a bubble, and the caption above a column header with the column's hint.
#include <memory>

#include "kiv/bubble.h"
#include "kiv/dataview_table_component.h"

namespace kiv::toolkit {

class InfoButtonComponent : public juce::Component, private juce::Timer {
public:
    // bounds: screen coordinates; the button reaches the desktop when its delay has passed.
    InfoButtonComponent(DataViewComponent* owner, juce::Rectangle<int> bounds, juce::Colour& textColour,
                        juce::Colour& rowColour);
    ~InfoButtonComponent() override;

    void appearAfter(int milliseconds) { startTimer(milliseconds); }
    void showBubble();
    MyBubbleMessageComponent* getBubble() const { return bubble.get(); }

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void paint(juce::Graphics& g) override;

    Section section = nullptr;
    int row = -1;
    int columnId = 0;

private:
    void timerCallback() override;

    DataViewComponent* owner;
    juce::Colour rowColour;
    juce::Colour textColour;
    std::unique_ptr<MyBubbleMessageComponent> bubble;
};

class TableHeaderCaptionComponent : public juce::Component {
public:
    explicit TableHeaderCaptionComponent(const juce::String& text) : caption(text) {}
    void paint(juce::Graphics& g) override;
    const juce::String& getText() const { return caption; }

private:
    juce::String caption;
};

// Follows the mouse over the table's header and shows the hint of the column under it.
class TableHeaderCaptionTracker : public juce::MouseListener, public juce::ComponentListener {
public:
    explicit TableHeaderCaptionTracker(DataViewComponent* owner) : owner(owner) {}
    ~TableHeaderCaptionTracker() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void componentBeingDeleted(juce::Component& c) override;

    void showCaption();
    void determineCaptionPosition(juce::Rectangle<int>& rect, const juce::String& text);
    TableHeaderCaptionComponent* getCaption() const { return caption.get(); }
    int getColumn() const { return column; }

private:
    int columnAt(const juce::MouseEvent& e) const;

    DataViewComponent* owner;
    int column = 0;
    std::unique_ptr<TableHeaderCaptionComponent> caption;
};

}  // namespace kiv::toolkit
