/*
 * Holds a leaf's text, value and width; an atomarray value belongs to the leaf, which frees it on
 * destruction, so the caller must not.
 */
#include "kiv/dictionary_tree_items.h"

#include "kiv/object.h"

namespace kiv::toolkit {

LeafItem::LeafItem(const juce::String& text, const atom& value, int width)
    : text_(text)
    , value_(value)
    , width_(width)
{
}

LeafItem::~LeafItem()
{
    if (atomisatomarray(&value_))
        object_free(atom_getobj(&value_));
}

juce::String LeafItem::getUniqueName() const
{
    return text_ + text_;
}

}  // namespace kiv::toolkit
