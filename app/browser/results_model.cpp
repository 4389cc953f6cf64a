// The results list's model: callback names, rows from the client, their painting, clicks,
// the context menu and drags.
#include <cstdio>

#include "browser/preview_component.h"
#include "browser/results.h"
#include "kiv/jaccess.h"
#include "kiv/jdrag.h"
#include "kiv/jpopupmenu.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::browser {
namespace {

// Adapts a client object's data to a JUCE list box: each request for a row count, text, colours, a
// preview or a menu becomes a message to the client, under a name that makeSelector builds from
// the box's prefix. Only those names are cached; the rows themselves are asked for again at every
// paint or click. Clicks coming from the list box and from a row component end in the same
// handlers, and suppress_ keeps a submenu click from being reported to the client as a selection.
constexpr int kSubmenuClickWidth = 14;

juce::Colour results_colour(const t_jrgba& c)
{
    return juce_color_from_jrgba(&c);
}

}  // namespace

Results::Results(object* client, t_results* box, ResultsComponent* owner) : client_(client), box_(box), owner_(owner)
{
}

Results::~Results()
{
    if (selectors_)
        hashtab_chuck(selectors_);
}

// Joins the box's prefix and the bare name, so prefix "files" and "count" give "files_count", and
// no prefix gives "_count". The result is stored under the bare name, so a prefix that changes
// later has no effect on names already used.
symbol* Results::makeSelector(const char* bare)
{
    symbol* key = gensym(bare);
    if (!selectors_)
        selectors_ = hashtab_new(0);
    void* found = nullptr;
    if (hashtab_lookup(selectors_, key, &found) == 0 && found)
        return static_cast<symbol*>(found);
    char name[256];
    std::snprintf(name, sizeof name, "%s_%s", box_->prefix ? box_->prefix->name : "", bare);
    symbol* full = gensym(name);
    hashtab_store(selectors_, key, full);
    return full;
}

int Results::getNumRows()
{
    t_atom_long n = 0;
    object_method(client_, makeSelector("count"), &n);
    return static_cast<int>(n);
}

juce::String Results::getItem(int row, bool selected)
{
    char* text = nullptr;
    char mustfree = 0;
    // The list asks for no file name and no second line.
    object_method(client_, makeSelector("getitem"), static_cast<t_atom_long>(row), static_cast<t_atom_long>(selected),
                  &text, static_cast<char**>(nullptr), static_cast<char**>(nullptr), &mustfree);
    juce::String out = text ? kiv::utf8_string(text) : juce::String();
    // The text was copied into out above, so the client's buffer can go now; without mustfree it
    // stays the client's.
    if (mustfree && text)
        sysmem_freeptr(text);
    return out;
}

t_atom_long Results::submenuCount(int row)
{
    t_atom_long n = 0;
    object_method(client_, makeSelector("itemsubmenucount"), static_cast<t_atom_long>(row), &n);
    return n;
}

void Results::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    paintListBoxItemInternal(row, g, width, height, selected, 0);
}

// Paints from back to front: fill, border, submenu arrows, text. The left argument moves only the
// text, so a row with a preview still gets its background over the full width.
void Results::paintListBoxItemInternal(int row, juce::Graphics& g, int width, int height, bool selected, int left)
{
    t_jrgba background{}, border{}, text{};
    object_method(client_, makeSelector("itemcolors"), static_cast<t_atom_long>(row),
                  static_cast<t_atom_long>(selected), &background, &border, &text);
    const juce::String item = getItem(row, selected);
    g.setColour(results_colour(background));
    g.fillRect(0, 0, width, height);
    if (border.alpha != 0) {
        g.setColour(results_colour(border));
        g.drawRect(0, 0, width, height, 2);
    }
    g.setColour(results_colour(text));
    int inset = 5;
    if (submenuCount(row) != 0) {
        // The two triangles point away from the middle: at height 20, m is 10, so the upper one
        // spans y 4 to 8 and the lower one y 12 to 16.
        const float m = static_cast<float>(height) * 0.5f;
        juce::Path arrows;
        arrows.addTriangle(10, m - 6, 7, m - 2, 13, m - 2);
        arrows.addTriangle(10, m + 6, 7, m + 2, 13, m + 2);
        g.fillPath(arrows);
        inset = 20;
    }
    object* box = &box_->b.b_ob;
    symbol* fontname = jbox_get_fontname(box);
    juce::Font font(fontname && fontname->name[0] ? kiv::utf8_string(fontname->name) : juce::Font::getDefaultSansSerifFontName(),
                    14.0f, juce::Font::plain);
    // A size of zero or less keeps the height of 14 set above; any other is taken as points.
    const double size = jbox_get_fontsize(box);
    if (size > 0)
        font = font.withPointHeight(static_cast<float>(size));
    g.setFont(font);
    // With arrows and a preview 38 wide the text starts at 58, and its width shrinks by the same
    // amount so that long text ends in an ellipsis inside the row.
    const int x = inset + left;
    g.drawText(item, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

// The list box gives up ownership of the existing component here, so it must be either returned or
// deleted.
juce::Component* Results::refreshComponentForRow(int row, bool selected, juce::Component* existing)
{
    if (auto* rowComponent = dynamic_cast<ResultsRowComponent*>(existing)) {
        rowComponent->setRow(row);
        rowComponent->setSelected(selected);
        return rowComponent;
    }
    delete existing;
    juce::Component* preview = nullptr;
    object_method(client_, makeSelector("previewcomponent"), static_cast<t_atom_long>(row), &preview);
    auto* made = new ResultsRowComponent(client_, box_, owner_, this, preview, selected);
    // The row is set before the preview is shown, so the preview already carries its component ID
    // when it appears.
    made->setRow(row);
    if (preview)
        made->addAndMakeVisible(preview);
    return made;
}

void Results::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu()) {
        contextualMenu(row);
        return;
    }
    listBoxItemClickedPossiblyUsingMenu(row, e);
}

void Results::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    object_method(client_, makeSelector("itemdblclick"), static_cast<t_atom_long>(row));
}

void Results::selectedRowsChanged(int lastRowSelected)
{
    // JUCE passes -1 when no row is selected, and suppress_ is set while a submenu click changes
    // the selection.
    if (lastRowSelected == -1 || suppress_)
        return;
    object_method(client_, makeSelector("itemselected"), static_cast<t_atom_long>(lastRowSelected));
}

void Results::listBoxItemClickedPossiblyUsingMenu(int row, const juce::MouseEvent& e)
{
    juce::ListBox& list = owner_->list();
    if (row < 0) {
        list.deselectAllRows();
        return;
    }
    // An x of 14 still opens the submenu, 15 does not. The position is tested first, so the client
    // is asked for a count only for clicks in that strip.
    const bool submenu = e.x <= kSubmenuClickWidth && submenuCount(row) != 0;
    if (submenu) {
        // The client's submenu may take this list (and this model) away with its view.
        juce::Component::SafePointer<ResultsComponent> alive(owner_);
        object_method(&box_->b.b_ob, gensym("popup"), makeSelector("itemsubmenupopup"), static_cast<t_atom_long>(row));
        if (!alive)
            return;
    }
    // selectRowsBasedOnModifierKeys calls selectedRowsChanged before it returns, so the flag has
    // to be set around it. The former value is put back instead of false, which keeps an outer
    // setting intact.
    const bool held = suppress_;
    suppress_ = submenu;
    list.selectRowsBasedOnModifierKeys(row, e.mods, false);
    suppress_ = held;
}

void Results::contextualMenu(int row)
{
    t_atom_long count = 0;
    symbol** items = nullptr;
    object_method(client_, makeSelector("getcontextmenu"), static_cast<t_atom_long>(row), &count, &items);
    if (count <= 0 || !items)
        return;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    // Item numbers start at 1 because a choice of 0 means that nothing was picked; the client
    // therefore receives a one-based choice.
    for (t_atom_long i = 0; i < count; ++i)
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, items[i] ? items[i]->name : "", nullptr, 0, 0, nullptr);
    const juce::Point<int> at = juce::Desktop::getMousePosition();
    juce::Component::SafePointer<ResultsComponent> alive(owner_);
    const int choice = jpopupmenu_popup(menu, 0, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)});
    jpopupmenu_destroy(menu);
    // The view may have gone while the menu was open, so no member is used between the popup and
    // this test.
    if (!alive || choice == 0)
        return;
    object_method(client_, makeSelector("contextmenu"), static_cast<t_atom_long>(row), static_cast<t_atom_long>(choice));
}

// Rows without a drag source are skipped and the drag is created at the first source found. With
// none at all the result is an empty var, which ResultsRowComponent::mouseDrag takes as nothing to
// drag.
juce::var Results::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    t_jdrag* drag = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        object* source = nullptr;
        object_method(client_, makeSelector("getdrag"), static_cast<t_atom_long>(rows[i]), &source);
        if (!source)
            continue;
        if (!drag)
            drag = jdrag_new();
        jdrag_addsource(drag, source, nullptr);
    }
    if (!drag)
        return {};
    return juce::String(jdrag_tostring(drag));
}

}  // namespace kiv::app::browser
