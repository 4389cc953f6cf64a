/*
 * Shows a drag list as a tree with one row per owner item under a hidden root of index -1.
 * regenerateTree asks the owner for the count and makes a PlaylistItem for each index; the tree
 * asks an item for its PlaylistItemComponent, which has the owner paint the row and passes mouse
 * events on. Drops go to a row or, with an insert index, to the root, and when the owner reports
 * changed rows the tree is rebuilt. The list itself paints the background and separators behind
 * the transparent tree.
 */
#include "playlist/playlist_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpopupmenu.h"
#include "kiv/symbol.h"
#include "playlist/playlist_owner.h"

namespace kiv::app::playlist {
namespace {

// The vector must outlive the owner's call, which gets a pointer to its data.
std::vector<symbol*> path_symbols(const juce::StringArray& files)
{
    std::vector<symbol*> paths;
    paths.reserve(static_cast<size_t>(files.size()));
    for (const auto& f : files)
        paths.push_back(gensym(f.toRawUTF8()));
    return paths;
}

// Both callers take null as a drag that is not for them.
t_jdrag* drag_of(const juce::DragAndDropTarget::SourceDetails& details)
{
    return jdrag_fromstring(details.description.toString().toRawUTF8());
}

}  // namespace

juce::Array<int> playlist_separators(double rowHeight, int bottom)
{
    juce::Array<int> ys;
    // At least 1, or the loop might not advance. The fraction is dropped at every step: a height
    // of 30.6 and a bottom of 80 give 0, 30 and 60.
    const double step = std::max(rowHeight, 1.0);
    for (double y = 0; y < bottom; y = std::trunc(y + step))
        ys.add(static_cast<int>(y));
    return ys;
}

// --- rows

PlaylistItem::PlaylistItem(PlaylistComponent& playlist, int index)
    : playlist(playlist), owner(playlist.getOwner()), view(playlist.getPatcherView()), index(index)
{
}

int PlaylistItem::getItemHeight() const
{
    return static_cast<int>(std::lround(playlist.getRowHeight()));
}

std::unique_ptr<juce::Component> PlaylistItem::createItemComponent()
{
    return std::make_unique<PlaylistItemComponent>(*this, playlist);
}

void PlaylistItem::itemSelectionChanged(bool isNowSelected)
{
    if (!owner)
        return;
    // Lives to the end of the method, so a rebuild the owner asks for during the call is put off
    // and this row is not deleted under the tree.
    PlaylistComponent::TellingSelection telling(playlist);
    object_method(owner, gensym("itemselected"), static_cast<long>(isNowSelected ? index : 0));
}

juce::String PlaylistItem::getTooltip()
{
    // Stays null when the owner has no hint, which gives an empty tip.
    char* hint = nullptr;
    if (owner)
        object_method(owner, gensym("getitemhint"), static_cast<long>(index), &hint);
    return hint ? juce::String(juce::CharPointer_UTF8(hint)) : juce::String();
}

juce::var PlaylistItem::getDragSourceDescription()
{
    // Armed by a press at the row's left edge in PlaylistItemComponent::mouseDown. An empty result
    // tells the tree not to start a drag.
    if (!reorderArmed || !owner)
        return {};
    t_jdrag* drag = jdrag_new();
    symbol* name = nullptr;
    symbol* role = nullptr;
    if (!object_method(owner, gensym("getdragdescription"), static_cast<long>(index), &name, &role))
        return {};
    // The owner itself is the drag's source, so this row's role and name are put on it before it
    // is added.
    object_attr_setsym(owner, gensym("dragrole"), role ? role : gensym(""));
    object_method(owner, gensym("setname"), name ? name : gensym(""));
    jdrag_addsource(drag, owner, nullptr);
    return juce::String(jdrag_tostring(drag));
}

bool PlaylistItem::isInterestedInFileDrag(const juce::StringArray& files)
{
    std::vector<symbol*> paths = path_symbols(files);
    return owner && object_method(owner, gensym("candropfiles"), static_cast<long>(index),
                                  static_cast<long>(paths.size()), paths.data()) != nullptr;
}

void PlaylistItem::filesDropped(const juce::StringArray& files, int insertIndex)
{
    std::vector<symbol*> paths = path_symbols(files);
    PlaylistComponent& list = playlist;
    // The third argument tells a drop on a row from one on the root: row 3 sends position 3 and 1,
    // the root with insert index 5 sends 5 and 0.
    if (call_dropfiles(owner, dropPosition(insertIndex), index < 0 ? 0 : 1, static_cast<long>(paths.size()),
                       paths.data()))
        list.regenerateTree();  // deletes this row: nothing of it is used after
}

bool PlaylistItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details)
{
    t_jdrag* drag = drag_of(details);
    if (!drag || !owner)
        return false;
    // The owner may take the drag as a whole; otherwise it is asked in terms of items. The outcome
    // is kept so that itemDropped sends the matching message.
    if (object_method(owner, gensym("acceptsdrag"), drag, view)) {
        wholeDropAccepted = true;
        return true;
    }
    wholeDropAccepted = false;
    return object_method(owner, gensym("item_acceptsdrag"), nullptr, nullptr, drag) != nullptr;
}

void PlaylistItem::itemDropped(const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    t_jdrag* drag = drag_of(details);
    if (!drag || !owner)
        return;
    PlaylistComponent& list = playlist;
    if (!wholeDropAccepted) {
        if (object_method(owner, gensym("item_dragdrop"), static_cast<long>(index < 0 ? 0 : 1),
                          static_cast<long>(dropPosition(insertIndex)), drag))
            list.regenerateTree();  // deletes this row
        return;
    }
    wholeDropAccepted = false;
    // localPosition is relative to the tree, which fills the list from its corner, so the list can
    // convert it. The drag gets the screen point before the owner handles it in dragdrop.
    const juce::Point<int> screen = list.localPointToGlobal(details.localPosition);
    object_method(drag, gensym("setglobalcoords"), static_cast<long>(screen.x), static_cast<long>(screen.y));
    object_method(owner, gensym("dragdrop"), drag, view, details.sourceComponent.get(),
                  static_cast<long>(details.localPosition.x), static_cast<long>(details.localPosition.y));
}

// --- row components

PlaylistItemComponent::PlaylistItemComponent(PlaylistItem& item, PlaylistComponent& playlist)
    : item(item), playlist(playlist), owner(playlist.getOwner()), view(playlist.getPatcherView()),
      index(item.getIndex())
{
}

void PlaylistItemComponent::paint(juce::Graphics& g)
{
    if (index < 0)
        return;
    const int w = getWidth(), h = getHeight();
    t_jgraphics* jg = jgraphics_create_internal(g, juce::AffineTransform(), w, h);
    // The view refers to jg during the owner's call and is cleared before jg is destroyed, so it
    // keeps no stale context.
    patcherview_set_jgraphics(view, jg);
    if (has_method(owner, "paintitem")) {
        jgraphics_save(jg);
        g.reduceClipRegion(0, 0, w, h);
        jgraphics_new_path(jg);
        call_paint(owner, "paintitem", view, index, item.getIndexInParent(), w, h);
        jgraphics_new_path(jg);
        jgraphics_restore(jg);
    }
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
    // Kept for tell, which sends the width along with each mouse event.
    lastPaintedWidth = w;
}

void PlaylistItemComponent::tell(const char* name, const juce::MouseEvent& e)
{
    OwnerMouse mouse = owner_mouse(e, lastPaintedWidth);
    send_mouse(owner, name, index, mouse);
}

void PlaylistItemComponent::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PlaylistItemComponent> alive(this);
    // A press in the leftmost 9 pixels arms reordering if the owner allows it: an x of 8.5 arms, 9
    // does not. Asking runs owner code that could remove the row, hence the test after it.
    const bool armed = ask_number(owner, "display_reorder") != 0 && e.position.x < 9;
    if (!alive)
        return;
    // Set on every press, so an earlier arming does not linger. An armed press is not sent to the
    // owner; the drag that follows is answered by getDragSourceDescription.
    item.setReorderArmed(armed);
    if (armed)
        return;
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        showContextMenu(e);
    else
        tell("itemmousedown", e);
}

void PlaylistItemComponent::showContextMenu(const juce::MouseEvent& e)
{
    t_atom_long count = 0;
    symbol** items = nullptr;
    if (!owner)
        return;
    object_method(owner, gensym("getcontextualmenu"), static_cast<long>(index), &count, &items);
    if (count <= 0 || !items || !view)
        return;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    // Ids start at 1 because 0 means nothing was chosen. The owner gets the choice counted from 0,
    // so the third entry has id 3 and reports 2.
    for (t_atom_long i = 0; i < count; ++i)
        jpopupmenu_additem(menu, static_cast<long>(i + 1), items[i] ? items[i]->name : "", nullptr, 0, 0, nullptr);
    const juce::Point<float> screen = e.getScreenPosition().toFloat();
    juce::Component::SafePointer<PlaylistItemComponent> alive(this);
    const int choice = jpopupmenu_popup(menu, -1, t_pt{screen.x, screen.y});
    // Done whether or not the row survived, since the menu belongs to this call.
    jpopupmenu_destroy(menu);
    // The row goes with its list, and the list with its owner: a row gone while the menu was
    // open has no owner left to tell.
    if (choice != 0 && alive)
        object_method(owner, gensym("contextualmenuresult"), static_cast<long>(index), static_cast<long>(choice - 1));
}

// Like the handlers after it, this ends with the message and uses nothing of the row once the
// owner has run, so it needs no SafePointer.
void PlaylistItemComponent::mouseMove(const juce::MouseEvent& e)
{
    tell("itemmousemove", e);
}

void PlaylistItemComponent::mouseEnter(const juce::MouseEvent& e)
{
    tell("itemmouseenter", e);
}

void PlaylistItemComponent::mouseExit(const juce::MouseEvent& e)
{
    tell("itemmouseexit", e);
}

void PlaylistItemComponent::mouseDrag(const juce::MouseEvent& e)
{
    tell("itemdragged", e);
}

void PlaylistItemComponent::mouseUp(const juce::MouseEvent& e)
{
    tell("itemmouseup", e);
}

void PlaylistItemComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    tell("itemdoubleclicked", e);
}

// --- the list

PlaylistComponent::PlaylistComponent(object* patcherview, object* holder, object* owner)
    : patcherview(patcherview), holder(holder), owner(owner)
{
    // The root comes first because showTreeView hands it to the tree, and the tree must exist
    // before regenerateTree, which otherwise returns without making rows.
    root = std::make_unique<PlaylistRootItem>(*this);
    showTreeView();
    root->setOpen(true);
    regenerateTree();
}

PlaylistComponent::~PlaylistComponent()
{
    // The tree refers to its root item without owning it, so the tree goes first.
    tree.reset();
    root.reset();
}

void PlaylistComponent::showTreeView()
{
    // A repeated call just shows the existing tree again.
    if (tree) {
        tree->setVisible(true);
        return;
    }
    tree = std::make_unique<juce::TreeView>("");
    addAndMakeVisible(*tree);
    tree->setIndentSize(0);
    tree->setDefaultOpenness(true);
    tree->setRootItem(root.get());
    tree->setRootItemVisible(false);
    tree->setMultiSelectEnabled(false);
    tree->setMutuallyExclusiveDragHighlighting(true);
    // The list paints the background and separators behind the rows, which draw nothing else.
    tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree->setColour(juce::TreeView::linesColourId, juce::Colours::transparentBlack);
    juce::Colour indicator;
    // If the named colour can't be had, the tree keeps its default indicator.
    if (jcolor_getjucecolor(gensym("inspector_selectedrow"), indicator))
        tree->setColour(juce::TreeView::dragAndDropIndicatorColourId, indicator);
    // A tree made after the list got its bounds would otherwise stay without a size.
    resized();
}

void PlaylistComponent::regenerateTree()
{
    if (!tree)
        return;
    // The rows must not be deleted while the tree is still in a selection change;
    // handleAsyncUpdate comes back here from the message loop.
    if (tellingSelection > 0) {
        triggerAsyncUpdate();
        return;
    }
    // This rebuild also serves one that was waiting.
    cancelPendingUpdate();
    // Deletes the rows, so a row's method that led here must not use the row afterwards.
    root->clearSubItems();
    const long count = ask_number(owner, "getnumitems");
    // Rows are added in order, so a row's index is also its place under the root, which
    // repaintItem relies on.
    for (long i = 0; i < count; ++i)
        root->addSubItem(new PlaylistItem(*this, static_cast<int>(i)));
    root->treeHasChanged();
}

void PlaylistComponent::repaintItem(int index)
{
    if (index < 0 || index >= root->getNumSubItems())
        return;
    if (auto* row = dynamic_cast<PlaylistItem*>(root->getSubItem(index)))
        row->repaintItem();
}

void PlaylistComponent::paint(juce::Graphics& g)
{
    t_jrgba c;
    // A failed read keeps the colour set last, by the holder or by an earlier paint.
    if (owner && object_attr_getcolor(owner, gensym("bgcolor"), &c) == KIV_ERR_NONE)
        background = c;
    if (owner && object_attr_getcolor(owner, gensym("elementcolor"), &c) == KIV_ERR_NONE)
        element = c;
    auto colour = [](const t_jrgba& k) {
        return juce::Colour::fromFloatRGBA(static_cast<float>(k.red), static_cast<float>(k.green),
                                           static_cast<float>(k.blue), static_cast<float>(k.alpha));
    };
    g.fillAll(colour(background));
    g.setColour(colour(element));
    // The lines run to the bottom of the clip, so they go on past the last row into the empty
    // space.
    for (const int y : playlist_separators(rowHeight, g.getClipBounds().getBottom()))
        g.fillRect(0, y, getWidth(), 1);
}

void PlaylistComponent::resized()
{
    // The list can be resized before showTreeView has made the tree.
    if (tree)
        tree->setBounds(getLocalBounds());
}

}  // namespace kiv::app::playlist
