// The menu cell of the data view's table for style values.
#include <vector>

#include "kiv/atom.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/object_live.h"
#include "popupmenu/dark_style_menu.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

namespace {

constexpr int kMenuValueRoom = 512;

// The first atom of the cell's value, or null when the client gives none.
const atom* first_value(DataTableComponent& cell, std::vector<atom>& room)
{
    room.assign(kMenuValueRoom, atom{});
    t_atom_long count = kMenuValueRoom;
    t_jdataview* dv = cell.owner->dataView;
    if (jdataview_getcellvalue(dv, jdataview_id2colname(dv, cell.columnId), cell.getRowRef(), &count, room.data()) !=
            0 ||
        count < 1)
        return nullptr;
    return room.data();
}

juce::String value_text(DataTableComponent& cell)
{
    std::vector<atom> room;
    const atom* a = first_value(cell, room);
    if (!a)
        return {};
    char* text = nullptr;
    long size = 0;
    juce::String out;
    if (atom_gettext(1, a, &size, &text, 0) == 0 && text)
        out = kiv::utf8_string(text);
    sysmem_freeptr(text);
    return out;
}

symbol* value_symbol(DataTableComponent& cell)
{
    std::vector<atom> room;
    const atom* a = first_value(cell, room);
    return a && atom_gettype(a) == atomtype_symbol ? atom_getsym(a) : gensym("");
}

}  // namespace

juce::Rectangle<int> cell_menu_target(juce::Component& cell, long ticked, long headers, int xOffset, bool wholeCell)
{
    const juce::Rectangle<int> screen = cell.getScreenBounds();
    if (ticked < 0)
        return wholeCell ? screen : juce::Rectangle<int>{screen.getX(), screen.getBottom(), 1, 1};
    const double f = static_cast<double>(jpopupmenu_standardstyle_fontheight(0));
    int idealWidth = 0, itemHeight = 0;
    juce::LookAndFeel::getDefaultLookAndFeel().getIdealPopupMenuItemSize("Foo", false, static_cast<int>(1.6 * f),
                                                                           idealWidth, itemHeight);
    const int y = screen.getY() +
                  static_cast<int>(-(static_cast<double>(ticked) * itemHeight) - (0.5 * f * static_cast<double>(headers) + 2));
    return {screen.getX() + xOffset, y, screen.getWidth(), 1};
}

int show_cell_menu(DataTableComponent& cell, juce::PopupMenu& menu, juce::Rectangle<int> area)
{
    juce::Component::SafePointer<DataViewComponent> view(cell.owner);
    view->showingMenu = true;
    const int result = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(area));
    if (!view)
        return 0;
    view->showingMenu = false;
    return result;
}

MenuCustomComponent::MenuCustomComponent(DataViewComponent* o, long f, symbol* opts) : DataTableComponent(o, f, opts)
{
    setWantsKeyboardFocus(false);
}

bool MenuCustomComponent::returnKeyPressed()
{
    popupMenu();
    return true;
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent&)
{
    if (!owner->showingMenu)
        popupMenu();
}

void MenuCustomComponent::paint(juce::Graphics& g)
{
    t_jdataview* dv = owner->dataView;
    symbol* column = jdataview_id2colname(dv, columnId);
    const juce::String text = value_text(*this);
    if (text.isEmpty()) {
        drawArrows(g, 6.0f, 0.0f);
    } else {
        t_jrgba c{};
        jdataview_getcelltextcolor(dv, column, getRowRef(), &c);
        if (!isEnabled())
            c.alpha *= 0.5;
        const double indent = jdataview_getcellindent(dv, column, getRowRef());
        const double x = indent + 14;
        owner->drawTextInCell(g, juce_color_from_jrgba(&c), text, x, getWidth() - x, getHeight(), 0, false);
        drawArrows(g, static_cast<float>(indent + 6), 0.0f);
    }
    DataTableComponent::paint(g);
}

void MenuCustomComponent::popupMenu()
{
    t_jrgba header{};
    jcolor_getcolor(gensym("inspector_menuheader"), &header, nullptr);
    DarkStylePopupMenu menu(0, &header);
    juce::Component::SafePointer<DataViewComponent> view(owner);
    juce::Component::SafePointer<MenuCustomComponent> self(this);
    const DataViewHost& host = dataview_host();
    if (!isEnabled() || !(flags & kMenuStyle) || (flags & kMenuFont) || !host.styleMenu || !host.styleChoice)
        return;
    void* context = jdataview_getcontext(owner->dataView);
    long ticked = -1, headers = 0;
    t_jpopupmenu* built = host.styleMenu(context, value_symbol(*this), ticked, headers);
    if (!built || !view)
        return;
    menu = jpopupmenu_copyjucemenu(built);
    jpopupmenu_destroy(built);
    const int result = show_cell_menu(*this, menu, cell_menu_target(*this, ticked, headers, 0, false));
    if (result == 0 || !view || !self)
        return;
    // The object the menu was made for may have gone, or the view moved on, while it was up.
    if (jdataview_getcontext(view->dataView) != context || !kiv::objects::live_object_usable(context))
        return;
    // The context's patcher takes a library style before the cell hears of it.
    symbol* chosen = host.styleChoice(context, result);
    if (!chosen || !self)
        return;
    const Section s = section;
    const int r = row;
    const int id = columnId;
    sendChange([chosen, s, r, id](DataViewComponent& v, symbol*, void*) {
        atom a;
        atom_setsym(&a, chosen);
        v.setSectionCellValues(s, r, id, 1, &a);
    });
    if (self) {
        setState();
        repaint();
    }
}

}  // namespace kiv::toolkit
