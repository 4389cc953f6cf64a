// The event viewer: a list of console rows of different heights, painted from its model (badge,
// time stamp, device and source names in bold, the wrapped text), with hover, clicks and file
// drops handed to the model.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "console/eventviewer_model.h"
#include "kiv/irregular_listbox.h"

namespace kiv::app {

class EventViewerComponent : public juce::Component,
                             public juce::IrregularListBoxModel,
                             public juce::FileDragAndDropTarget,
                             private juce::Timer {
public:
    explicit EventViewerComponent(EventViewerModel& model);
    ~EventViewerComponent() override;

    int getNumRows() override;
    int getLinesForRow(int row) override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void paintBackground(juce::Graphics& g, int x, int y, int width, int height) override;
    void listBoxItemMouseMoved(int row, const juce::MouseEvent& e) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void fileDragEnter(const juce::StringArray&, int, int) override {}
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void fileDragExit(const juce::StringArray&) override {}
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void paint(juce::Graphics&) override {}
    void resized() override;

    // The line height: the font's height × 1.5.
    int lineHeight() const;
    juce::IrregularListBox& list() { return *list_; }
    int hoveredRow() const { return hovered_; }
    void setHoveredRow(int row) { hovered_ = row; }
    // Refreshes from the model: hover forgotten, last row measured again, content updated.
    void refresh();

private:
    void timerCallback() override;
    float drawTitleColumn(juce::Graphics& g, const juce::String& text, float x, int baseline, int row, int width);

    EventViewerModel& model_;
    std::unique_ptr<juce::IrregularListBox> list_;
    int hovered_ = -1;
    int lastx_ = -1, lasty_ = -1;
};

}  // namespace kiv::app
