// Drawing of the data view's table: section headers, row backgrounds, cells and the stripes
// below the last row, all asked of the data view and its client.
#include <cmath>

#include "kiv/dataview_table_component.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

namespace {

juce::Colour row_colour(t_jdataview* dv, void* row, int parity)
{
    // The parity, 0 or 1, picks between the two stripe colours. A null row asks for the plain
    // stripe, which is how the space below the last row is coloured. The colour starts at zero, so
    // one that is not filled in comes out transparent.
    t_jrgba c{};
    jdataview_getrowcolor(dv, row, parity, &c);
    return juce_color_from_jrgba(&c);
}

juce::String text_of(symbol* s)
{
    return kiv::utf8_string(s ? s->name : "");
}

}  // namespace

void* DataViewComponent::rowObject(Section section, int row)
{
    // Looks the row up afresh on each call and keeps nothing, so the pointer fits the rows as they
    // are now. Code that holds one across a client call may be left with a row that is gone.
    return jdataview_id2row(dataView, static_cast<t_jdataview_section*>(section), row);
}

symbol* DataViewComponent::columnName(int columnId)
{
    return jdataview_id2colname(dataView, columnId);
}

int DataViewComponent::flatRow(Section section, int row)
{
    int flat = row;
    if (list)
        list->sectionAndRowToRow(section, row, flat);
    return flat;
}

int DataViewComponent::getNumRowsForSection(Section section)
{
    return static_cast<int>(jdataview_section_getnumrows(dataView, static_cast<t_jdataview_section*>(section)));
}

int DataViewComponent::getNumSections()
{
    return static_cast<int>(jdataview_numsections(dataView));
}

Section DataViewComponent::getSectionAtIndex(int index)
{
    return jdataview_getnthsection(dataView, index);
}

bool DataViewComponent::isSectionOpen(Section section)
{
    return jdataview_section_isopen(dataView, static_cast<t_jdataview_section*>(section)) != 0;
}

void DataViewComponent::sectionSetOpen(Section section, bool open)
{
    jdataview_section_setopen(dataView, static_cast<t_jdataview_section*>(section), open);
}

bool DataViewComponent::isSectionHeaderVisible(Section section)
{
    return jdataview_section_headervisible(dataView, static_cast<t_jdataview_section*>(section)) != 0;
}

juce::String DataViewComponent::getSectionHeaderName(Section section)
{
    return text_of(jdataview_section_getname(dataView, static_cast<t_jdataview_section*>(section)));
}

juce::Image DataViewComponent::getSectionHeaderIcon(Section section)
{
    auto* icon = static_cast<t_jsurface*>(jdataview_section_geticon(dataView, static_cast<t_jdataview_section*>(section)));
    // A section without an icon gives a null image.
    return icon ? jgraphics_image_from_surface(icon) : juce::Image();
}

bool DataViewComponent::sectionHeaderDrawsGradient(Section)
{
    return !jdataview_getheadersolidcolor(dataView);
}

void DataViewComponent::getSectionHeaderOutline(bool& top, bool& bottom)
{
    top = jdataview_getdrawheadertopline(dataView) != 0;
    bottom = jdataview_getdrawheaderbottomline(dataView) != 0;
}

juce::Colour DataViewComponent::getSectionHeaderBackgroundColour(Section, bool)
{
    t_jrgba c{};
    jdataview_getheaderbgcolor(dataView, &c);
    return juce_color_from_jrgba(&c);
}

juce::Colour DataViewComponent::getSectionHeaderTextColour(Section, bool)
{
    t_jrgba c{};
    jdataview_getheadertextcolor(dataView, &c);
    return juce_color_from_jrgba(&c);
}

juce::Colour DataViewComponent::getSectionHeaderOutlineColour(Section, bool)
{
    t_jrgba c{};
    object_attr_getjrgba(dataView, gensym("headerlinecolor"), &c);
    return juce_color_from_jrgba(&c);
}

bool DataViewComponent::getColumnHeaderColours(juce::Colour& background, juce::Colour& text, juce::Colour& line)
{
    t_jrgba c{};
    jdataview_getheaderbgcolor(dataView, &c);
    // A background with no alpha means that the data view sets no header colours. The result is
    // then false and the three references keep the values the caller gave them.
    if (c.alpha <= 0)
        return false;
    background = juce_color_from_jrgba(&c);
    jdataview_getheadertextcolor(dataView, &c);
    text = juce_color_from_jrgba(&c);
    // Cleared before the attribute is read, or a failed read would leave the text colour in place
    // as the line colour.
    c = t_jrgba{};
    object_attr_getjrgba(dataView, gensym("headerlinecolor"), &c);
    line = juce_color_from_jrgba(&c);
    return true;
}

juce::Font DataViewComponent::getSectionHeaderFont(Section)
{
    return juce::Font(text_of(systemfontsym()), 15.0f, juce::Font::plain);
}

juce::Colour DataViewComponent::getSectionItemBackgroundColour(Section section, int row, bool)
{
    // Passes no row, so this colour depends on the stripe alone and leaves out any colour set for
    // the row itself.
    return row_colour(dataView, nullptr, flatRow(section, row) & 1);
}

void DataViewComponent::paintSectionRowBackground(juce::Graphics& g, Section section, int row, int width, int height,
                                                  bool selected)
{
    t_atom_long top = 1, bottom = 1;
    jdataview_getrowinset(dataView, &top, &bottom);
    const auto bandY = static_cast<float>(top);
    // The coloured band leaves the insets free at the top and bottom: a height of 20 with insets
    // of 1 and 1 gives a band that starts at 1 and is 18 high.
    const auto bandH = static_cast<float>(height - top - bottom);
    const bool gradient = jdataview_getusegradient(dataView) != 0;

    // With a custom select colour this block is skipped and a selected row gets the same
    // background as the others, so showing the selection is left to the client. The return also
    // means that selected rows get no white lines.
    if (selected && !jdataview_getcustomselectcolor(dataView)) {
        t_jrgba c{};
        jdataview_getselectcolor(dataView, &c);
        juce::Colour colour = juce_color_from_jrgba(&c);
        // The argument true counts child components too, so the row keeps its full colour while
        // the focus is in the table or a cell editor inside it, and fades to half alpha when the
        // focus goes elsewhere.
        if (!hasKeyboardFocus(true))
            colour = colour.withMultipliedAlpha(0.5f);
        if (gradient)
            g.setGradientFill(juce::ColourGradient(colour.brighter(0.5f), 0, 0, colour, 0, static_cast<float>(height),
                                                   false));
        else
            g.setColour(colour);
        g.fillRect(0.0f, bandY, static_cast<float>(width), bandH);
        return;
    }

    const int parity = flatRow(section, row) & 1;
    void* rowObj = rowObject(section, row);
    // Draws a white line one pixel high at the top and bottom edges, in the space the insets
    // leave. An inset of 0 has no line, as the band itself reaches that edge.
    auto lines = [&](float x, float w) {
        g.setColour(juce::Colours::white);
        if (top != 0)
            g.fillRect(x, 0.0f, w, 1.0f);
        if (bottom != 0)
            g.fillRect(x, static_cast<float>(height - 1), w, 1.0f);
    };
    if (jdataview_colorbycell(dataView)) {
        // Right edge of the last column painted so far. It stays 0 if there is no list or no
        // visible column, and the row colour then fills the full width below.
        int end = 0;
        if (list) {
            auto& header = list->getHeader();
            for (int i = 0, n = header.getNumColumns(true); i < n; ++i) {
                const juce::Rectangle<int> band = header.getColumnPosition(i);
                t_jrgba c{};
                // The parity is passed as a number inside a pointer argument.
                jdataview_getcellcolor(dataView, columnName(header.getColumnIdOfIndex(i, true)), rowObj,
                                       reinterpret_cast<void*>(static_cast<t_atom_long>(parity)), &c);
                g.setColour(juce_color_from_jrgba(&c));
                g.fillRect(static_cast<float>(band.getX()), bandY, static_cast<float>(band.getWidth()), bandH);
                lines(static_cast<float>(band.getX()), static_cast<float>(band.getWidth()));
                end = band.getRight();
            }
        }
        // Fills what lies to the right of the last column: columns 100 and 80 wide in a component
        // of 250 leave 70 pixels, from 180 on, in the row's colour.
        if (end < getWidth()) {
            g.setColour(row_colour(dataView, rowObj, parity));
            g.fillRect(static_cast<float>(end), bandY, static_cast<float>(getWidth() - end), bandH);
            lines(static_cast<float>(end), static_cast<float>(getWidth() - end));
        }
        return;
    }
    // The gradient runs from one stripe colour to the other within the row, so neither the row's
    // own colour nor its parity has a part in it.
    if (gradient)
        g.setGradientFill(juce::ColourGradient(row_colour(dataView, nullptr, 0), 0, 0, row_colour(dataView, nullptr, 1), 0,
                                               static_cast<float>(height), false));
    else
        g.setColour(row_colour(dataView, rowObj, parity));
    g.fillRect(0.0f, bandY, static_cast<float>(width), bandH);
    lines(0.0f, static_cast<float>(width));
}

void DataViewComponent::paintSectionCell(juce::Graphics& g, Section section, int row, int columnId, int width,
                                         int height, bool selected)
{
    t_jcolumn* column = jdataview_id2column(dataView, columnId);
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    // A column with a paint message hands the whole content of the cell to the client; text, style
    // and indent are then not asked for. The grid and separator lines below are still drawn over
    // the result.
    if (symbol* msg = column ? jcolumn_getcustompaint(column) : nullptr) {
        customPaint(msg, g, section, row, columnId, width, height, selected);
    } else {
        char text[2048] = "";
        // Text is drawn only when the call returns 0; with any other result the cell stays without
        // text.
        if (jdataview_getcelltext(dataView, name, rowObj, text, sizeof text) == 0) {
            t_jrgba c{};
            jdataview_getcelltextcolor(dataView, name, rowObj, &c);
            t_atom_long style = 0;
            jdataview_getcelltextstyle(dataView, name, rowObj, &style, nullptr);
            const double indent = jdataview_getcellindent(dataView, name, rowObj);
            // Room is kept free only in the one cell that holds the info button.
            const bool reserve = infoButton && infoSection == section && infoRow == row && infoColumn == columnId;
            // The indent moves the text right and narrows its space by the same amount: a width of
            // 100 and an indent of 12 leave 88 pixels from 12 on.
            drawTextInCell(g, juce_color_from_jrgba(&c), kiv::utf8_string(text), indent, width - indent, height,
                           static_cast<long>(style), reserve);
        }
    }
    if (jdataview_getdrawgrid(dataView)) {
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.fillRect(width - 1, 0, 1, height);
    }
    if (jdataview_getpaintcellseparator(dataView)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, height - 1, width, 1);
    }
}

float DataViewComponent::drawTextInCell(juce::Graphics& g, juce::Colour colour, const juce::String& text, double x,
                                        double width, double height, long styleFlags, bool reserveInfoButton)
{
    // A copy, so that one cell's style does not change the font shared by the others.
    juce::Font f = font;
    if (styleFlags != 0)
        f.setStyleFlags(static_cast<int>(styleFlags));
    // The room for the button grows with the row: a height of 20 keeps 17 pixels free. With a
    // width of 88 and the left margin of 4, the text then has 67.
    const double reserve = reserveInfoButton ? 0.5 * height + 7 : 0;
    g.setColour(colour);
    g.setFont(f);
    g.drawText(text, juce::roundToInt(x) + 4, 0, juce::roundToInt(width - reserve - 4), juce::roundToInt(height),
               juce::Justification::centredLeft, true);
    // Measures the full text, even when it was drawn shortened with an ellipsis, and leaves out
    // the margin and the button's room.
    return f.getStringWidthFloat(text);
}

double DataViewComponent::getSectionCellTextWidth(Section section, int row, int columnId)
{
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    char text[1024] = "";
    // The result need not be tested because the buffer starts empty: if no text arrives, the width
    // comes out as 0.
    jdataview_getcelltext(dataView, name, rowObj, text, sizeof text);
    t_atom_long style = 0;
    jdataview_getcelltextstyle(dataView, name, rowObj, &style, nullptr);
    juce::Font f = font;
    if (style != 0)
        f.setStyleFlags(static_cast<int>(style));
    // The width of the text alone. The cell's indent and the margin of 4 that drawTextInCell()
    // adds are not in it, so a caller fitting a column has to allow for them.
    return f.getStringWidthFloat(kiv::utf8_string(text));
}

void DataViewComponent::customPaint(symbol* msg, juce::Graphics& g, Section section, int row, int columnId, int width,
                                    int height, bool selected)
{
    juce::AffineTransform transform;
    double zoom = 1.0;
    // The host hooks are optional. Without zoomOf the transform stays the identity.
    if (dataview_host().zoomOf)
        dataview_host().zoomOf(patcherView, transform, zoom);
    t_jgraphics* ctx = jgraphics_create_internal(g, transform, width, height);
    // The context is lent to the patcher view for the length of the client's paint call, so that
    // drawing code which asks the view for its graphics finds this one.
    if (dataview_host().setGraphics)
        dataview_host().setGraphics(patcherView, ctx);
    jdataview_clientpaintcell(dataView, msg, patcherView, columnName(columnId), rowObject(section, row), selected, row,
                              width, height);
    // Taken back before the context is destroyed, or the view would keep a pointer to freed
    // graphics.
    if (dataview_host().setGraphics)
        dataview_host().setGraphics(patcherView, nullptr);
    jgraphics_destroy(ctx);
}

void DataViewComponent::paint(juce::Graphics& g)
{
    paintBackground(g, getX(), getY(), getWidth(), getHeight());
}

void DataViewComponent::paintBackground(juce::Graphics& g, int, int, int width, int height)
{
    const int n = list ? list->getNumRows() : 0;
    const int step = juce::roundToInt(rowHeight);
    // Besides having nothing to draw, a step of 0 would keep y from moving and the loop below from
    // ending. A row height of 0.4 already rounds to 0.
    if (step <= 0)
        return;
    const int headerHeight = static_cast<int>(jdataview_getcolumnheaderheight(dataView));
    const int band = static_cast<int>(rowHeight);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(0, 0, width, height);
    const bool gradient = jdataview_getusegradient(dataView) != 0;
    int parity = n & 1;
    // Starts just below the rows and the column header: five rows of 18 under a header of 20 put
    // the first stripe at 110, the next at 128. The clip set above cuts off the last one where it
    // passes the bottom edge.
    for (int y = juce::roundToInt(n * rowHeight) + headerHeight; y < height; y += step, parity ^= 1) {
        // With gradients each stripe runs through both colours, so parity has no effect here.
        if (gradient)
            g.setGradientFill(juce::ColourGradient(row_colour(dataView, nullptr, 0), 0, static_cast<float>(y),
                                                   row_colour(dataView, nullptr, 1), 0, static_cast<float>(y + rowHeight),
                                                   false));
        else
            g.setColour(row_colour(dataView, nullptr, parity));
        g.fillRect(0, y, width, band);
    }
}

}  // namespace kiv::toolkit
