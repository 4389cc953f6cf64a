/*
 * Owns two optional components and gives both its whole area, one over the other. They are added
 * without being made visible, so whoever uses the holder decides which one shows.
 */
#include "kiv/double_holder_component.h"

namespace kiv::toolkit {

DoubleHolderComponent::DoubleHolderComponent(std::unique_ptr<juce::Component> first,
                                             std::unique_ptr<juce::Component> second)
    : first_(std::move(first))
    , second_(std::move(second))
{
    for (auto* child : {first_.get(), second_.get()})
        if (child)
            addChildComponent(child);
}

DoubleHolderComponent::~DoubleHolderComponent()
{
    // Each child detaches from its parent as it is deleted, here while the holder is still whole.
    second_.reset();
    first_.reset();
}

void DoubleHolderComponent::resized()
{
    for (auto* child : {first_.get(), second_.get()})
        if (child)
            child->setBounds(getLocalBounds());
}

}  // namespace kiv::toolkit
