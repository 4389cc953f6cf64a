// The stream box's tree in a patcher view: a folding header per day range and a row per file.
#include <cmath>

#include "calendar/calendar_stream.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"

namespace kiv::controls::calendar {
namespace {

// Draws and builds the foldable list of recent events. The component owns a hidden root item;
// regenerateTree hangs one header under it per non-empty range of the model, and one row per event
// under each header. Items hold no event data, only the range symbol and an index, and ask the
// model again when painted or double-clicked. A change in the model therefore calls for
// regenerateTree, or rows point at shifted entries.
juce::Colour colour(const char* name)
{
    juce::Colour c = juce::Colours::black;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

juce::String system_font()
{
    symbol* s = systemfontsym();
    return s && s->name[0] ? kiv::utf8_string(s->name) : juce::Font::getDefaultSansSerifFontName();
}

void header_background(juce::Graphics& g, int width, int height)
{
    g.setColour(colour("inspector_header_background"));
    g.fillRect(0, 0, width, height);
    g.setColour(colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
}

}  // namespace

void CalendarStreamHeaderItem::paintItem(juce::Graphics& g, int width, int height)
{
    header_background(g, width, height);
    // The hidden root is a header with a null symbol, so it stops after the background.
    if (!ref_)
        return;
    // The fold triangle, drawn here as the tree gives its button no room at indent 0.
    paintOpenCloseButton(g, juce::Rectangle<float>(0, 0, 24, static_cast<float>(height)), {}, false);
    const std::string text = category_header_name(ref_);
    if (text.empty())
        return;
    g.setColour(colour("kivwindow_posttext"));
    g.setFont(juce::Font(system_font(), 15.0f, juce::Font::bold));
    g.drawText(kiv::utf8_string(text.c_str()), juce::Rectangle<int>(29, 0, width - 29, height - 1),
               juce::Justification::centredLeft, true);
}

void CalendarStreamHeaderItem::paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area,
                                                    juce::Colour, bool)
{
    // Only the height of the area counts; x positions are fixed. At height 20, m is 10: open gives
    // a triangle pointing down from y 6 to 14, closed one pointing right from x 10 to 17.
    const float m = area.getHeight() / 2;
    juce::Path p;
    if (isOpen())
        p.addTriangle(9, m - 4, 13.5f, m + 4, 18, m - 4);
    else
        p.addTriangle(10, m - 4.5f, 17, m, 10, m + 4.5f);
    g.setColour(colour("toolbar_enabled_off"));
    g.fillPath(p);
}

void CalendarStreamHeaderItem::itemClicked(const juce::MouseEvent& e)
{
    // The 24 pixels match the strip that paintItem reserves for the triangle; clicks on the title
    // leave the fold alone.
    if (e.x <= 24)
        setOpen(!isOpen());
}

int CalendarItem::getItemHeight() const
{
    return static_cast<int>(std::lround(stream_item_height()));
}

void CalendarItem::fillBackground(juce::Graphics& g, int width, int height)
{
    // Selection outranks striping. The index counts within the parent header, so the first row of
    // a range is plain and the second striped.
    const char* name = isSelected() ? "inspector_selectedrow"
                       : getIndexInParent() % 2 == 1 ? "refbar_stripe2"
                                                     : "inspector_background";
    g.setColour(colour(name));
    g.fillRect(0, 0, width, height);
}

void CalendarItem::paintItem(juce::Graphics& g, int width, int height)
{
    // The lookup can give null when the model has changed since the tree was built; such a row
    // stays unpainted.
    EventPtr e = item_in_category(model_, ref_, index_);
    if (!e || e->name.empty())
        return;
    fillBackground(g, width, height);
    g.setColour(colour("kivwindow_posttext"));
    g.setFont(juce::Font(system_font(), 13.0f, juce::Font::plain));
    g.drawText(kiv::utf8_string(e->name.substr(0, 2048).c_str()), juce::Rectangle<int>(32, 0, width - 32, height),
               juce::Justification::centredLeft, true);
}

void CalendarItem::itemDoubleClicked(const juce::MouseEvent&)
{
    category_item_doubleclicked(model_, ref_, index_);
}

CalendarStreamComponent::CalendarStreamComponent(t_calendarstream_datamodel* model)
    : model_(model), root_(std::make_unique<CalendarStreamHeaderItem>(model, nullptr))
{
    root_->setDrawsInLeftMargin(false);
    tree_.setIndentSize(0);
    tree_.setDefaultOpenness(true);
    tree_.setRootItemVisible(false);
    tree_.setMultiSelectEnabled(false);
    tree_.setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colours::steelblue);
    tree_.setRootItem(root_.get());
    addAndMakeVisible(tree_);
    // The root is invisible, so it must be open for the headers to show at all.
    root_->setOpen(true);
    regenerateTree();
}

CalendarStreamComponent::~CalendarStreamComponent()
{
    // The tree view doesn't own its root item, so it has to let go before root_ is deleted.
    tree_.setRootItem(nullptr);
}

void CalendarStreamComponent::resized()
{
    tree_.setBounds(getLocalBounds());
}

void CalendarStreamComponent::regenerateTree()
{
    // Deletes the old headers with their rows. The new ones start at the default openness, so
    // earlier folds are lost.
    root_->clearSubItems();
    for (long i = 0; i < kCategories; ++i) {
        symbol* ref = model_->refs[static_cast<size_t>(i)];
        const long count = items_in_category(model_, ref);
        if (count == 0)
            continue;
        auto* header = new CalendarStreamHeaderItem(model_, ref);
        header->setLinesDrawnForSubItems(false);
        root_->addSubItem(header);
        for (long j = 0; j < count; ++j)
            header->addSubItem(new CalendarItem(model_, ref, j));
    }
    root_->treeHasChanged();
}

}  // namespace kiv::controls::calendar
