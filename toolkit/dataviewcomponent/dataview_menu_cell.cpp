// The menu cell of the data view's table: the client's items, their indexes, the fonts or the
// styles of the data view's context.
#include <algorithm>
#include <vector>

#include "dataviewcomponent/cell_text.h"
#include "kiv/atom.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jfontpanel.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/object_live.h"
#include "popupmenu/dark_style_menu.h"

namespace kiv::toolkit {

namespace {

// Room in atoms for both a cell's value and its list of menu items; items past this number are not
// shown.
constexpr int kMenuValueRoom = 512;
// Result ids of the font menu, shared by populateFontMenu and font_menu_choice. Recent fonts start
// at 2, or at 3 when Clear takes 2. The ranges stay apart for up to 997 recent fonts with Clear
// present and up to 1000 favourites; 0 is left for a dismissed menu.
constexpr int kShowFontsId = 1;
constexpr int kClearId = 2;
constexpr int kFirstFavouriteId = 1000;
constexpr int kAddFavouriteId = 2000;

CellFontLists& font_lists()
{
    // One set of hooks for all cells, replaced as a whole by set_cell_font_lists. A hook left
    // empty makes the menu use the font panel's own function instead.
    static CellFontLists lists;
    return lists;
}

// The first atom of the cell's value, or null when the client gives none.
const atom* menu_first_value(DataTableComponent& cell, std::vector<atom>& room)
{
    // The pointer returned points into room, so the caller has to keep room alive and unchanged
    // while using it.
    room.assign(kMenuValueRoom, atom{});
    t_atom_long count = kMenuValueRoom;
    t_jdataview* dv = cell.owner->dataView;
    if (jdataview_getcellvalue(dv, jdataview_id2colname(dv, cell.columnId), cell.getRowRef(), &count, room.data()) !=
            0 ||
        count < 1)
        return nullptr;
    return room.data();
}

// A menu item's label as shown: a symbol bare (a label is never read back as text).
juce::String menu_label_text(const atom* a)
{
    // A symbol atom without a symbol falls through to the general text conversion.
    if (atom_gettype(a) == atomtype_symbol && atom_getsym(a))
        return kiv::utf8_string(atom_getsym(a)->name);
    return cell_atoms_text(a, 1);
}

juce::String menu_value_text(DataTableComponent& cell)
{
    std::vector<atom> room;
    const atom* a = menu_first_value(cell, room);
    return a ? menu_label_text(a) : juce::String();
}

// The value's symbol; null without a value, the empty symbol for a value of another type.
symbol* menu_value_symbol(DataTableComponent& cell)
{
    std::vector<atom> room;
    const atom* a = menu_first_value(cell, room);
    if (!a)
        return nullptr;
    return atom_gettype(a) == atomtype_symbol ? atom_getsym(a) : gensym("");
}

// The client's menu items with the enabled flag of each (all enabled when it gives none) and the
// ticked index (-1 for none or one outside the items).
std::vector<atom> menu_items(DataTableComponent& cell, std::vector<char>& enabled, long& ticked)
{
    std::vector<atom> items(kMenuValueRoom);
    t_atom_long count = kMenuValueRoom;
    char* flags = nullptr;
    t_atom_long tick = -1;
    t_jdataview* dv = cell.owner->dataView;
    // count goes in as the room available and comes back as the number of items. On an error it is
    // zeroed, but the code still runs on to release flags.
    if (jdataview_getcellmenu(dv, jdataview_id2colname(dv, cell.columnId), cell.getRowRef(), &count, items.data(),
                              &flags, &tick) != 0)
        count = 0;
    // The count reported may be negative or larger than the room, so it is clamped before it sizes
    // the list.
    items.resize(static_cast<std::size_t>(std::clamp<t_atom_long>(count, 0, kMenuValueRoom)));
    // Starts with every item enabled, then the client's flags overwrite that. The flags array has
    // to hold at least as many entries as there are items.
    enabled.assign(items.size(), 1);
    for (std::size_t i = 0; flags && i < items.size(); ++i)
        enabled[i] = flags[i];
    sysmem_freeptr(flags);
    // With 5 items a tick of 4 is kept, while 5 becomes -1.
    ticked = tick >= 0 && tick < static_cast<t_atom_long>(items.size()) ? static_cast<long>(tick) : -1;
    return items;
}

// The keys of a font list, sorted; empty without a list.
std::vector<symbol*> sorted_font_names(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    std::vector<symbol*> out;
    if (!d || dictionary_getkeys(d, &n, &keys) != 0 || !keys)
        return out;
    // Sorts the key array in place, before the copy. Only that array is released afterwards; the
    // dictionary is left alone.
    symbolarray_sort(n, keys);
    out.assign(keys, keys + n);
    dictionary_freekeys(d, n, keys);
    return out;
}

}  // namespace

// Chooses where the menu opens. With a ticked item, the target moves up by the rows above that
// item, so the item lands over the cell; without one, the target is the whole cell or a point at
// its lower left, and xOffset is not used.
juce::Rectangle<int> cell_menu_target(juce::Component& cell, long ticked, long headers, int xOffset, bool wholeCell)
{
    const juce::Rectangle<int> screen = cell.getScreenBounds();
    if (ticked < 0)
        return wholeCell ? screen : juce::Rectangle<int>{screen.getX(), screen.getBottom(), 1, 1};
    const double f = static_cast<double>(jpopupmenu_standardstyle_fontheight(0));
    int idealWidth = 0, itemHeight = 0;
    // Only the height is needed, so the sample text does not matter.
    juce::LookAndFeel::getDefaultLookAndFeel().getIdealPopupMenuItemSize("Foo", false, static_cast<int>(1.6 * f),
                                                                           idealWidth, itemHeight);
    // Each header adds half a font height to the plain row count. With ticked 3, item height 20,
    // font height 10 and one header, the shift is -(60) - (5 + 2) = -67, so a cell at y 300 gives
    // 233.
    const int y = screen.getY() +
                  static_cast<int>(-(static_cast<double>(ticked) * itemHeight) - (0.5 * f * static_cast<double>(headers) + 2));
    return {screen.getX() + xOffset, y, screen.getWidth(), 1};
}

int show_cell_menu(DataTableComponent& cell, juce::PopupMenu& menu, juce::Rectangle<int> area)
{
    // showMenu runs a modal loop in which the view can be deleted. The cell can go too, so nothing
    // here touches it after the menu, and callers must check their own pointers before using it.
    juce::Component::SafePointer<DataViewComponent> view(cell.owner);
    // While this is set, mouseDown of the view's cells does not open a second menu.
    view->showingMenu = true;
    const int result = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(area));
    // A view that has gone is reported as 0, the same as a dismissed menu.
    if (!view)
        return 0;
    view->showingMenu = false;
    return result;
}

void set_cell_font_lists(CellFontLists lists)
{
    font_lists() = std::move(lists);
}

// Turns a menu result back into what populateFontMenu put there, so flags and both lists must be
// those the menu was built with.
FontMenuChoice font_menu_choice(int result, long flags, const std::vector<symbol*>& recent,
                                const std::vector<symbol*>& favourites)
{
    const bool clear = (flags & kMenuClearItem) != 0;
    // Only results of items the menu had: a client's lists may have changed since.
    auto pick = [](const std::vector<symbol*>& names, long at) {
        return at >= 0 && at < static_cast<long>(names.size()) ? FontMenuChoice{FontMenuChoice::Font, names[static_cast<std::size_t>(at)]}
                                                               : FontMenuChoice{};
    };
    if (result == kShowFontsId)
        return {FontMenuChoice::ShowFonts, nullptr};
    // Id 2 means Clear only when the menu had that item; otherwise it is the first recent font and
    // is handled further down.
    if (result == kClearId && clear)
        return {FontMenuChoice::Font, gensym("")};
    // Has to be tested before the favourites range, which would otherwise take 2000 as favourite
    // number 1000.
    if (result == kAddFavouriteId)
        return {FontMenuChoice::AddFavourite, nullptr};
    // For example, 1004 picks favourites[4].
    if (result >= kFirstFavouriteId)
        return pick(favourites, result - kFirstFavouriteId);
    // The offset undoes the id given in populateFontMenu: result 5 is recent[2] with Clear and
    // recent[3] without it.
    if (result > kShowFontsId)
        return pick(recent, result - (clear ? 3 : 2));
    return {};
}

MenuCustomComponent::MenuCustomComponent(DataViewComponent* o, long f, symbol* opts) : DataTableComponent(o, f, opts)
{
    setWantsKeyboardFocus(false);
}

void MenuCustomComponent::setState()
{
    // Only an index cell keeps state between paints. The other kinds ask the client for their
    // value each time they paint.
    if (!(flags & kMenuIndex) || (flags & kMenuCustomPaint))
        return;
    std::vector<atom> room;
    const atom* a = menu_first_value(*this, room);
    // A missing value counts as index 0, so the first item is shown.
    index = a ? static_cast<int>(atom_getlong(a)) : 0;
}

bool MenuCustomComponent::returnKeyPressed()
{
    popupMenu();
    return true;
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent&)
{
    // A press that arrives while another menu of this view is up must not start a nested one.
    if (!owner->showingMenu)
        popupMenu();
}

void MenuCustomComponent::paint(juce::Graphics& g)
{
    t_jdataview* dv = owner->dataView;
    if (flags & kMenuCustomPaint) {
        const bool selected = owner->getList() && owner->getList()->isRowSelectedInSection(section, row);
        owner->paintSectionCell(g, section, row, columnId, getWidth(), getHeight(), selected);
    } else {
        juce::String text;
        if (flags & kMenuIndex) {
            std::vector<char> enabled;
            long ticked = -1;
            const std::vector<atom> items = menu_items(*this, enabled, ticked);
            // An index outside the items falls back to the raw value as text, so the cell still
            // shows what the client holds.
            if (index >= 0 && index < static_cast<int>(items.size()))
                text = menu_label_text(&items[static_cast<std::size_t>(index)]);
            else
                text = menu_value_text(*this);
        } else {
            text = menu_value_text(*this);
        }
        if (text.isEmpty()) {
            drawArrows(g, 6.0f, 0.0f);
        } else {
            symbol* column = jdataview_id2colname(dv, columnId);
            t_jrgba c{};
            jdataview_getcelltextcolor(dv, column, getRowRef(), &c);
            // A disabled cell is drawn at half the alpha the client gave.
            if (!isEnabled())
                c.alpha *= 0.5;
            const double indent = jdataview_getcellindent(dv, column, getRowRef());
            // The text starts 8 pixels right of the arrows: with an indent of 10 the arrows are at
            // 16 and the text at 24.
            const double x = static_cast<int>(indent + 14);
            owner->drawTextInCell(g, juce_color_from_jrgba(&c), text, x, getWidth() - x, getHeight(), 0, false);
            drawArrows(g, static_cast<float>(indent + 6), 0.0f);
        }
    }
    DataTableComponent::paint(g);
}

int MenuCustomComponent::runMenu(juce::PopupMenu& menu, juce::Rectangle<int> area)
{
    return show_cell_menu(*this, menu, area);
}

// Fills the menu and the members recent and favourites, which popupMenu later uses to decode the
// result. Returns the row of the ticked font for cell_menu_target, or -1; headers is set to 1 only
// when a recent font is ticked.
int MenuCustomComponent::populateFontMenu(juce::PopupMenu& menu, symbol* current, int& headers)
{
    const CellFontLists& lists = font_lists();
    const bool clear = (flags & kMenuClearItem) != 0;
    menu.addItem(kShowFontsId, cell_tr("Show Fonts"), !(flags & kMenuNoFontPanel));
    if (clear)
        menu.addItem(kClearId, cell_tr("Clear"));
    recent = sorted_font_names(lists.recent ? lists.recent(flags & kMenuFixedWidthFonts) : fontpanel_getrecent(flags & kMenuFixedWidthFonts));
    int ticked = -1;
    if (!recent.empty()) {
        menu.addSeparator();
        menu.addSectionHeader(cell_tr("Recently Used") + ":");
        for (std::size_t i = 0; i < recent.size(); ++i) {
            const bool tick = recent[i] == current;
            menu.addItem(static_cast<int>(i) + (clear ? 3 : 2), kiv::utf8_string(recent[i]->name), true, tick);
            if (tick) {
                // This is a row, not an id: it counts Show Fonts, the separator and the section
                // header, plus Clear if present. For i = 2 with Clear, the id is 5 and the row is
                // 6.
                ticked = static_cast<int>(i) + 3 + (clear ? 1 : 0);
                headers = 1;
            }
        }
    }
    favourites = sorted_font_names(lists.favourites ? lists.favourites() : fontpanel_getfavorites());
    if (!favourites.empty()) {
        menu.addSeparator();
        menu.addSectionHeader(cell_tr("Favorites") + ":");
        for (std::size_t i = 0; i < favourites.size(); ++i)
            menu.addItem(kFirstFavouriteId + static_cast<int>(i), kiv::utf8_string(favourites[i]->name));
    }
    const bool favourite = std::find(favourites.begin(), favourites.end(), current) != favourites.end();
    // Offered only when there is a current font that is not among the favourites yet.
    if (current && current != gensym("") && !favourite) {
        if (!favourites.empty())
            menu.addSeparator();
        menu.addItem(kAddFavouriteId,
                     cell_tr("Add %s to Favorites").replace("%s", kiv::utf8_string(current->name)));
    }
    return ticked;
}

void MenuCustomComponent::sendFontChoice(const FontMenuChoice& choice, symbol* current)
{
    // The cell's place is copied because the callbacks work on the view they are handed and must
    // not reach back into this cell, which may be gone by then.
    const Section s = section;
    const int r = row;
    const int id = columnId;
    switch (choice.kind) {
    case FontMenuChoice::ShowFonts:
        sendChange([](DataViewComponent& v, symbol*, void*) { jdataview_updatefontpanelforclient(v.dataView, 1); });
        break;
    case FontMenuChoice::AddFavourite:
        sendChange([current](DataViewComponent&, symbol*, void*) {
            if (const auto& add = font_lists().addFavourite)
                add(current);
            else
                fontpanel_addfavorite(current);
        });
        break;
    case FontMenuChoice::Font:
        // choice is captured by reference, so sendChange has to run the callback before this
        // method returns.
        sendChange([&choice, s, r, id](DataViewComponent& v, symbol*, void*) {
            atom a;
            atom_setsym(&a, choice.font);
            v.setSectionCellValues(s, r, id, 1, &a);
        });
        break;
    case FontMenuChoice::Nothing:
        break;
    }
}

bool MenuCustomComponent::fillItemMenu(juce::PopupMenu& menu, std::vector<atom>& items, long& ticked)
{
    std::vector<char> enabled;
    items = menu_items(*this, enabled, ticked);
    // With fewer than two items there is nothing to choose between, so popupMenu shows no menu.
    if (items.size() < 2)
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const juce::String text = menu_label_text(&items[i]);
        // A separator still uses up its index, which keeps ids and items in step: for A, -, B the
        // ids are 1 and 3, and 3 maps back to items[2].
        if (text == "-")
            menu.addSeparator();
        else
            menu.addItem(static_cast<int>(i) + 1, text, enabled[i] != 0, static_cast<long>(i) == ticked);
    }
    return true;
}

// Shows the menu the host builds for the view's context, then lets the host turn the result into a
// symbol for the cell. Both hooks are needed. The host's calls, the modal loop and the change
// itself may each remove the cell, hence the repeated checks of view and self.
void MenuCustomComponent::popupStyleMenu(juce::PopupMenu& menu)
{
    juce::Component::SafePointer<DataViewComponent> view(owner);
    juce::Component::SafePointer<MenuCustomComponent> self(this);
    const DataViewHost& host = dataview_host();
    if (!host.styleMenu || !host.styleChoice)
        return;
    void* context = jdataview_getcontext(owner->dataView);
    long ticked = -1, headers = 0;
    t_jpopupmenu* built = host.styleMenu(context, menu_value_symbol(*this), ticked, headers);
    if (!built || !view || !self)
        return;
    // The host's menu is copied and destroyed before the loop starts, so no exit after the menu
    // has to release it.
    menu = jpopupmenu_copyjucemenu(built);
    jpopupmenu_destroy(built);
    const int result = runMenu(menu, cell_menu_target(*this, ticked, headers, 0, false));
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
    // Sending the value can make the client rebuild its rows and delete this cell, so it refreshes
    // only if it is still there.
    if (self) {
        setState();
        repaint();
    }
}

// Runs one of three menus: the font menu, the host's style menu or the client's items. When both
// the font and the style flags are set, the font menu wins. A disabled cell shows none.
void MenuCustomComponent::popupMenu()
{
    t_jrgba header{};
    jcolor_getcolor(gensym("inspector_menuheader"), &header, nullptr);
    DarkStylePopupMenu menu(0, &header);
    juce::Component::SafePointer<DataViewComponent> view(owner);
    juce::Component::SafePointer<MenuCustomComponent> self(this);
    if (!isEnabled())
        return;
    if ((flags & kMenuStyle) && !(flags & kMenuFont)) {
        popupStyleMenu(menu);
        return;
    }
    int result = 0;
    std::vector<atom> items;
    symbol* current = nullptr;
    if (flags & kMenuFont) {
        current = menu_value_symbol(*this);
        // Tells the data view which row the font menu belongs to, before the menu is built. This
        // can run client code, so both pointers are checked before the cell is used again.
        jdataview_setfontmenurow(owner->dataView, getRowRef());
        if (!view || !self)
            return;
        int headers = 0;
        const int ticked = populateFontMenu(menu, current, headers);
        result = runMenu(menu, cell_menu_target(*this, ticked, headers, 0, false));
    } else {
        long ticked = -1;
        if (!fillItemMenu(menu, items, ticked) || !view || !self)
            return;
        result = runMenu(menu, cell_menu_target(*this, ticked, 0, 0, false));
    }
    if (result == 0 || !view || !self)
        return;
    if (flags & kMenuFont) {
        const FontMenuChoice choice = font_menu_choice(result, flags, recent, favourites);
        if (choice.kind == FontMenuChoice::Nothing)
            return;
        sendFontChoice(choice, current);
    } else {
        // Guards the index below: valid ids run from 1 to the number of items.
        if (result < 1 || result > static_cast<int>(items.size()))
            return;
        // Copied out of items so that the callback owns the atom it sends.
        atom chosen = items[static_cast<std::size_t>(result - 1)];
        // An index cell stores the item's position rather than the item: result 3 sends 2.
        if (flags & kMenuIndex)
            atom_setlong(&chosen, result - 1);
        sendChange([chosen](DataViewComponent& v, symbol* column, void* r) mutable {
            jdataview_setcellvalue(v.dataView, column, r, 1, &chosen);
        });
    }
    if (self) {
        setState();
        repaint();
    }
}

}  // namespace kiv::toolkit
