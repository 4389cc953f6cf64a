// The caption above a column header that shows the column's hint.
#include "kiv/dataview_cell_extras.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// Serves both as the window's height and as the distance determineCaptionPosition lifts it, so the
// caption's bottom edge meets the top of the header.
constexpr int kCaptionHeight = 26;
constexpr int kCaptionInset = 7;

// Shared by paint and determineCaptionPosition: the window is sized from this font's text width,
// so a different font in one of them would cut the text or leave it off centre.
juce::Font caption_font()
{
    return juce::Font(kiv::utf8_string(systemfontsym()->name), 12.0f, juce::Font::bold);
}

}  // namespace

void TableHeaderCaptionComponent::paint(juce::Graphics& g)
{
    juce::Colour background, text;
    jcolor_getjucecolor(gensym("toolbar_background_active"), background);
    jcolor_getjucecolor(gensym("toolbar_enabled_off"), text);
    g.fillAll(background);
    g.setColour(text);
    g.setFont(caption_font());
    g.drawText(caption, juce::Rectangle<int>(kCaptionInset, 0, getWidth() - kCaptionInset, getHeight()),
               juce::Justification::centredLeft, false);
}

TableHeaderCaptionTracker::~TableHeaderCaptionTracker()
{
    caption.reset();
}

int TableHeaderCaptionTracker::columnAt(const juce::MouseEvent& e) const
{
    // The event's x may be relative to another component, so it is moved into the header's space
    // first. The result 0 stands for no column.
    juce::TableHeaderComponent* header = owner->getHeader();
    return header ? header->getColumnIdAtX(e.getEventRelativeTo(header).x) : 0;
}

void TableHeaderCaptionTracker::mouseEnter(const juce::MouseEvent& e)
{
    column = columnAt(e);
    showCaption();
}

void TableHeaderCaptionTracker::mouseMove(const juce::MouseEvent& e)
{
    const int id = columnAt(e);
    if (id == column)
        return;
    // The old caption has to go before showCaption runs, because its early returns leave an
    // existing caption in place.
    if (column != 0)
        caption.reset();
    column = id;
    showCaption();
}

void TableHeaderCaptionTracker::mouseExit(const juce::MouseEvent&)
{
    if (column == 0)
        return;
    column = 0;
    caption.reset();
}

void TableHeaderCaptionTracker::componentBeingDeleted(juce::Component&)
{
    caption.reset();
}

void TableHeaderCaptionTracker::showCaption()
{
    t_jdataview* dv = owner->dataView;
    juce::TableHeaderComponent* header = owner->getHeader();
    if (column == 0 || !header || !jdataview_getshowcolumnheadercaptions(dv))
        return;
    symbol* name = nullptr;
    char* clue = nullptr;
    jdataview_getcolumnheaderclue(dv, jdataview_id2column(dv, column), &name, &clue);
    if (!clue)
        return;
    const juce::String text = kiv::utf8_string(clue);
    // A hint that only repeats the column's name adds nothing, so no caption is made for it.
    if (text == header->getColumnName(column))
        return;
    caption = std::make_unique<TableHeaderCaptionComponent>(text);
    juce::Rectangle<int> rect;
    determineCaptionPosition(rect, text);
    caption->setBounds(rect);
    caption->setVisible(true);
    caption->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                          juce::ComponentPeer::windowIgnoresKeyPresses);
}

void TableHeaderCaptionTracker::determineCaptionPosition(juce::Rectangle<int>& rect, const juce::String& text)
{
    juce::TableHeaderComponent* header = owner->getHeader();
    // getColumnPosition takes an index among the visible columns, hence the true.
    const juce::Rectangle<int> col =
        header->localAreaToGlobal(header->getColumnPosition(header->getIndexOfColumnId(column, true)));
    const int w = caption_font().getStringWidth(text);
    // Centres the text on the column and adds the inset on both sides. A column at x 100, 80 wide,
    // with text 50 wide gives x = 100 + 40 - 25 - 7 = 108 and a width of 64.
    rect = {col.getX() + col.getWidth() / 2 - w / 2 - kCaptionInset, col.getY() - kCaptionHeight,
            w + 2 * kCaptionInset, kCaptionHeight};
}

}  // namespace kiv::toolkit
