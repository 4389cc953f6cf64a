#include "datatree/datatree_internal.h"

#include "kiv/symbol.h"

namespace kiv::toolkit {

DataTreeComponent::DataTreeComponent(t_jdatatree* tree, object* owner)
    : tree_(tree)
    , owner_(owner)
{
    setDefaultOpenness(true);
    setRootItemVisible(false);
    setMultiSelectEnabled(false);
}

DataTreeComponent::~DataTreeComponent()
{
    if (tree_ && tree_->tree == this)
        tree_->tree = nullptr;
    std::unique_ptr<juce::TreeViewItem> root(getRootItem());
    setRootItem(nullptr);
}

DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem* item, symbol* name, void* assoc)
    : item_(item)
    , name_(name)
    , assoc_(assoc)
{
}

DataTreeItemComponent::~DataTreeItemComponent()
{
    if (item_) {
        item_->treeitem = nullptr;
        object_method(item_, gensym("free_cb"));
    }
}

object* DataTreeItemComponent::owner() const
{
    auto* tree = dynamic_cast<DataTreeComponent*>(getOwnerView());
    return tree ? tree->owner() : nullptr;
}

bool DataTreeItemComponent::mightContainSubItems()
{
    return getNumSubItems() > 0;
}

void DataTreeItemComponent::paintItem(juce::Graphics& g, int width, int height)
{
    object* o = owner();
    if (!o)
        return;
    char* text = nullptr;
    object_method(o, gensym("getitemtext"), item_, &text);
    if (isSelected())
        g.fillAll(juce::Colours::lightblue);
    g.setColour(juce::Colours::black);
    g.setFont(static_cast<float>(height) * 0.7f);
    g.drawText(juce::String::fromUTF8(text ? text : ""), 4, 0, width - 4, height, juce::Justification::centredLeft,
               true);
}

void DataTreeItemComponent::paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area,
                                                 juce::Colour, bool isMouseOver)
{
    object* o = owner();
    const bool filled = o && object_method(o, gensym("getdisclosurestyle")) != nullptr;
    const auto box = area.reduced(area.getWidth() * 0.25f, area.getHeight() * 0.25f);
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(box.getTopLeft(), box.getTopRight(), {box.getCentreX(), box.getBottom()});
    else
        triangle.addTriangle(box.getTopLeft(), box.getBottomLeft(), {box.getRight(), box.getCentreY()});
    g.setColour(isMouseOver ? juce::Colours::black : juce::Colours::darkgrey);
    if (filled)
        g.fillPath(triangle);
    else
        g.strokePath(triangle, juce::PathStrokeType(1.0f));
}

void DataTreeItemComponent::itemSelectionChanged(bool isNowSelected)
{
    if (object* o = owner())
        object_method(o, gensym("onselect"), item_, reinterpret_cast<void*>(static_cast<t_atom_long>(isNowSelected)));
}

void DataTreeItemComponent::itemOpennessChanged(bool isNowOpen)
{
    if (object* o = owner())
        object_method(o, gensym("onopenclose"), item_, reinterpret_cast<void*>(static_cast<t_atom_long>(isNowOpen)));
}

}  // namespace kiv::toolkit
