// The event viewer's list: painting rows and the stripes below them, hover and clicks.
#include "console/eventviewer_component.h"

#include <cmath>

namespace kiv::app {
namespace {

// Paints the console list and hands clicks, hover and dropped files to the model. Text, colours
// and line counts come from the model; the component itself keeps the list, the hovered row and
// the last mouse position. Width flows the other way: resized tells the model how wide a row is,
// and the model counts lines again from that. After the model's rows change, refresh must be
// called so that the list takes up the new count.
const char* const kBullet = " \xe2\x80\xa2 ";
// The age texts first change at 30 seconds, so a stamp lags by about 15 seconds at most.
constexpr int kTimeStampRepaintMs = 15000;

}  // namespace

EventViewerComponent::EventViewerComponent(EventViewerModel& model) : model_(model)
{
    // A provisional width, so that lines can be counted before resized gives the real one.
    model_.setDestinationWidth(500);
    list_ = std::make_unique<juce::IrregularListBox>("eventviewer", this);
    list_->setLineHeight(lineHeight());
    list_->setMultipleSelectionEnabled(true);
    juce::Colour bg;
    model_.getBackgroundColor(bg);
    list_->setColour(juce::ListBox::backgroundColourId, bg);
    addAndMakeVisible(*list_);
    model_.updateData();
    refresh();
    startTimer(kTimeStampRepaintMs);
}

EventViewerComponent::~EventViewerComponent()
{
    // The list calls back into this object as its model, so the timer and the list go before the
    // other members.
    stopTimer();
    list_.reset();
}

int EventViewerComponent::lineHeight() const
{
    // Rounds down: a font 12 high gives 18, one 13 high gives 19.
    return int(model_.getFont().getHeight() * 1.5f);
}

void EventViewerComponent::refresh()
{
    // The remembered number may stand for another row once the contents change. The last row is
    // measured again before the list asks for its lines, and repainted at the end because it can
    // change without the count changing.
    hovered_ = -1;
    model_.recalculateLastRow();
    list_->setLineHeight(lineHeight());
    list_->updateContent();
    int rows = 0;
    model_.getNumRows(rows);
    if (rows > 0)
        list_->repaintRow(rows - 1);
}

int EventViewerComponent::getNumRows()
{
    int rows = 0;
    model_.getNumRows(rows);
    return rows;
}

int EventViewerComponent::getLinesForRow(int row)
{
    return model_.getLinesForRow(row);
}

// Returns the width used, bullet included, so that the caller can move x along; empty text takes
// no room and draws no bullet. The font must be set beforehand, since the width is measured with
// it.
float EventViewerComponent::drawTitleColumn(juce::Graphics& g, const juce::String& text, float x, int baseline,
                                            int row, int)
{
    if (text.isEmpty())
        return 0;
    const juce::String shown = text + juce::String::fromUTF8(kBullet);
    const float width = g.getCurrentFont().getStringWidthFloat(shown);
    const bool highlight = row == hovered_ && lastx_ >= 0 && float(lastx_) < x + width;
    juce::Colour c;
    model_.getObjectTextColor(row, highlight, c);
    g.setColour(c);
    g.drawSingleLineText(shown, int(std::lround(x)), baseline);
    return width;
}

void EventViewerComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const juce::Font font = model_.getFont();
    const juce::Font bold = font.boldened();
    const float fh = font.getHeight();
    const int L = lineHeight();
    // Centres the font in one line: with L 18 and a height of 12, the baseline lies 3 below the
    // ascent.
    const int baseline = int(std::lround(font.getAscent() + float(L) / 2 - fh / 2));
    juce::Colour bg;
    if (selected)
        model_.getSelectedBackgroundRowColor(row, bg);
    else
        model_.getBackgroundRowColor(row, bg);
    g.fillAll(bg);
    // x is the running left edge: badge, time stamp and titles each move it on, and the text gets
    // what is left.
    float x = 10;
    long badge = 0;
    model_.getBadgeForRow(row, badge);
    if (badge) {
        g.setFont(bold);
        const juce::String number{int(badge)};
        const float w = bold.getStringWidthFloat(number);
        // A circle for short numbers, an oval for long ones. With L 18 the least width is 12.6, so
        // a number 7 wide gets 12.6 and one 20 wide gets 24.
        const float v = std::max(4 + w, 0.7f * float(L));
        g.setColour(juce::Colour(95, 173, 210));
        g.fillEllipse(8, 0.15f * float(L), v, 0.7f * float(L));
        g.setColour(juce::Colours::white);
        g.drawSingleLineText(number, int(std::lround(v / 2 + 8 - w / 2)), baseline);
        x = v + 15;
    }
    if (model_.getShowTimes()) {
        // The rounded box ends 6 before the new x, which keeps it clear of the title.
        const float a = model_.getTimeStampWidth() + 12;
        const juce::Rectangle<float> r(x - 4, 0.05f * float(L), a - 2, 0.9f * float(L));
        g.setColour(bg.withMultipliedBrightness(0.9f));
        g.fillRoundedRectangle(r, 9);
        juce::Colour c;
        model_.getObjectTextColor(row, row == hovered_, c);
        g.setColour(c);
        g.setFont(font);
        g.drawText(model_.getTimeStampForRow(row), r, juce::Justification::centred, false);
        x += a;
    }
    juce::String device, name, text;
    model_.getDataForRow(row, device, name, text);
    g.setFont(bold);
    x += drawTitleColumn(g, device, x, baseline, row, width);
    x += drawTitleColumn(g, name, x, baseline, row, width);
    juce::Colour tc;
    model_.getTextRowColor(row, tc);
    juce::AttributedString s;
    s.append(text, font, tc);
    s.setJustification(juce::Justification::topLeft);
    // Extra space between lines, so that wrapped text nearly keeps the list's line height. With L
    // 18 and a font height of 12, a row 36 high gives 18 × 32.4 / 36 - 12 = 4.2. The test avoids
    // dividing by zero.
    if (height > 0)
        s.setLineSpacing(float(L) * (float(height) - 0.2f * float(L)) / float(height) - fh);
    juce::TextLayout layout;
    layout.createLayout(s, std::max(1.0f, float(width) - (5 + x)));
    layout.draw(g, juce::Rectangle<float>(x, float(baseline) - font.getAscent(), std::max(1.0f, float(width) - (5 + x)),
                                          float(height)));
}

void EventViewerComponent::paintBackground(juce::Graphics& g, int, int, int width, int height)
{
    int rows = 0;
    model_.getNumRows(rows);
    const int L = lineHeight();
    int used = 0;
    for (int r = 0; r < rows; ++r)
        used += model_.getLinesForRow(r) * L;
    // The rows already fill more than the view, so no stripes are needed.
    if (used > height)
        return;
    // Numbering goes on from the last row, so the stripes continue the pattern: after 3 one-line
    // rows of 18, the first stripe is at y 54 with index 3.
    for (int y = used, index = rows; y < height; y += L, ++index) {
        juce::Colour c;
        model_.getBackgroundRowColor(index, c);
        g.setColour(c);
        g.fillRect(0, y, width, L);
    }
}

void EventViewerComponent::listBoxItemMouseMoved(int row, const juce::MouseEvent& e)
{
    const int x = e.x, y = e.y;
    if (row == hovered_ && x == lastx_ && y == lasty_)
        return;
    const int before = hovered_;
    // The new position is stored before the repaints, because drawTitleColumn reads it to choose
    // the highlight. The row left and the row entered are both repainted; a move within one row
    // repaints it once.
    hovered_ = row;
    lastx_ = x;
    lasty_ = y;
    if (before >= 0)
        list_->repaintRow(before);
    if (row >= 0 && row != before)
        list_->repaintRow(row);
    model_.mouseIsOverRow(row);
}

void EventViewerComponent::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    model_.rowClicked(row, e);
}

void EventViewerComponent::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    model_.rowDoubleClicked(row);
}

void EventViewerComponent::selectedRowsChanged(int)
{
    model_.selectionChanged();
}

void EventViewerComponent::filesDropped(const juce::StringArray& files, int, int)
{
    model_.openFiles(files);
}

void EventViewerComponent::resized()
{
    list_->setBounds(getLocalBounds());
    // Comes after setBounds, since the visible row width depends on the list's new size.
    model_.setDestinationWidth(list_->getVisibleRowWidth());
}

void EventViewerComponent::timerCallback()
{
    // Without time stamps nothing in the list changes by time alone.
    if (model_.getShowTimes())
        repaint();
}

}  // namespace kiv::app
