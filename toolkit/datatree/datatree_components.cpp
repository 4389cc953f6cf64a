/*
 * Shows a data tree as a JUCE tree view and passes what the user does on to the owner object as
 * messages. An item finds the owner through the view that holds it, so outside a view, or once the
 * view has forgotten its tree, it sends nothing. Deleting the view deletes the root tree item and
 * with it the sub-items, and their data items are told to free themselves.
 */
#include "datatree/datatree_internal.h"

#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "sectioned/section_paint.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {
namespace {

void* datatree_as_word(t_atom_long n)
{
    return reinterpret_cast<void*>(n);
}

juce::Colour theme_colour(const char* name)
{
    juce::Colour c(0xff000000);
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

}  // namespace

DataTreeComponent::DataTreeComponent(t_jdatatree* tree, object* owner)
    : tree_(tree)
    , owner_(owner)
{
    setIndentSize(0);
    // Starting values: jdatatree_patchervis later sets openness and root visibility from the data
    // tree's own fields, which begin at 0.
    setDefaultOpenness(true);
    setRootItemVisible(false);
    setMultiSelectEnabled(false);
}

DataTreeComponent::~DataTreeComponent()
{
    // When a newer component has replaced this one, forget_tree has already made tree_ null, and
    // the data tree keeps its pointer to the newer one.
    if (tree_ && tree_->tree == this)
        tree_->tree = nullptr;
    // A JUCE tree view doesn't delete its root item. The item is held here, taken out of the view,
    // and deleted only as the destructor ends.
    std::unique_ptr<juce::TreeViewItem> root(getRootItem());
    setRootItem(nullptr);
}

DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem* item, symbol* name, void* assoc)
    : item_(item)
    , name_(name)
    , assoc_(assoc)
{
    // jdatatreeitem_new stores treeitem only after this constructor returns, so a "showitemlines"
    // method can't rely on that field.
    if (item_ && object_getmethod(item_, gensym("showitemlines")))
        setLinesDrawnForSubItems(object_method(item_, gensym("showitemlines")) != nullptr);
    else
        setLinesDrawnForSubItems(false);
}

DataTreeItemComponent::~DataTreeItemComponent()
{
    if (item_) {
        // Cleared before "free_cb", which frees the item; item_ must not be used after that call.
        item_->treeitem = nullptr;
        object_method(item_, gensym("free_cb"));
    }
}

object* DataTreeItemComponent::owner() const
{
    auto* tree = dynamic_cast<DataTreeComponent*>(getOwnerView());
    return tree ? tree->owner() : nullptr;
}

void* DataTreeItemComponent::tell(const char* message, void* a, void* b, void* c) const
{
    object* o = owner();
    symbol* s = gensym(message);
    if (!o || !object_getmethod(o, s))
        return nullptr;
    return object_method(o, s, a, b, c);
}

bool DataTreeItemComponent::mightContainSubItems()
{
    auto* tree = dynamic_cast<DataTreeComponent*>(getOwnerView());
    if (tree && tree->subItemHook()) {
        // Stays false if the hook writes no answer.
        bool answer = false;
        tree->subItemHook()(tree->tree(), item_, &answer);
        return answer;
    }
    return getNumSubItems() > 0;
}

void DataTreeItemComponent::paintItem(juce::Graphics& g, int width, int height)
{
    const char* text = nullptr;
    // The owner writes a pointer to its own text here, which must stay valid until it is drawn
    // below. Without an answer the row is drawn empty.
    tell("getitemtext", item_, &text);
    g.setColour(theme_colour(isSelected() ? "patcherbrowser_results_selected" : "patcherbrowser_results_textcolor"));
    g.setFont(sectioned::system_font(13.0f, false));
    const juce::TreeViewItem* parent = getParentItem();
    const bool topLevel = parent != nullptr && getOwnerView() != nullptr && parent == getOwnerView()->getRootItem();
    g.drawText(kiv::utf8_string(text ? text : ""), topLevel ? topLevelTextX : deeperTextX, 0,
               width - topLevelTextX, height, juce::Justification::centredLeft, true);
}

void DataTreeItemComponent::paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area,
                                                 juce::Colour, bool)
{
    // In a row 20 high m is 10, so the triangle spans y 7 to 13, pointing down when open and right
    // when closed. Its fixed x values lie within toggleWidth.
    const float m = area.getHeight() / 2.0f;
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(10.5f, m - 3.0f, 13.5f, m + 3.0f, 16.5f, m - 3.0f);
    else
        triangle.addTriangle(11.0f, m - 3.0f, 15.5f, m, 11.0f, m + 3.0f);
    g.setColour(theme_colour("kivwindow_posttext"));
    // A missing method and an answer of 0 look alike through tell, and both give the outline.
    if (tell("getdisclosurestyle") != nullptr)
        g.fillPath(triangle);
    else
        g.strokePath(triangle, juce::PathStrokeType(1.0f));
}

void DataTreeItemComponent::itemClicked(const juce::MouseEvent& e)
{
    // At x 21 the item toggles, at 22 it doesn't. When it toggles, the owner hears "onopenclose"
    // before "onclick".
    if (e.x <= toggleWidth)
        setOpen(!isOpen());
    tell("onclick", item_, datatree_as_word(e.x), datatree_as_word(e.y));
}

void DataTreeItemComponent::itemDoubleClicked(const juce::MouseEvent& e)
{
    tell("ondblclick", item_, datatree_as_word(e.x), datatree_as_word(e.y));
}

void DataTreeItemComponent::itemSelectionChanged(bool isNowSelected)
{
    tell("onselect", item_, datatree_as_word(isNowSelected));
}

void DataTreeItemComponent::itemOpennessChanged(bool isNowOpen)
{
    tell("onopenclose", item_, datatree_as_word(isNowOpen));
}

}  // namespace kiv::toolkit
