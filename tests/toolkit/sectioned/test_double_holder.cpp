// The holder of two stacked components: both fill it, and they go second first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/double_holder_component.h"

namespace kiv::toolkit {
namespace {

// Checks that a two-child holder gives both children its whole area and destroys the second before
// the first. Each child writes its name into a shared vector when it is destroyed, so that vector
// is declared outside the holder's scope and outlives it.
struct Noted : juce::Component {
    Noted(std::vector<std::string>& gone, std::string name) : gone_(gone), name_(std::move(name)) {}
    ~Noted() override { gone_.push_back(name_); }
    std::vector<std::string>& gone_;
    std::string name_;
};

TEST(DoubleHolder, BothChildrenFillItAndTheSecondGoesFirst)
{
    std::vector<std::string> gone;
    {
        DoubleHolderComponent holder(std::make_unique<Noted>(gone, "list"), std::make_unique<Noted>(gone, "grid"));
        holder.setBounds(0, 0, 120, 80);
        EXPECT_EQ(holder.first()->getBounds(), juce::Rectangle<int>(0, 0, 120, 80));
        EXPECT_EQ(holder.second()->getBounds(), juce::Rectangle<int>(0, 0, 120, 80));
        EXPECT_EQ(holder.first()->getParentComponent(), &holder);
        // The resize comes after both children were already laid out, so sizing them just once
        // would not be enough.
        holder.setSize(60, 30);
        EXPECT_EQ(holder.second()->getBounds(), juce::Rectangle<int>(0, 0, 60, 30));
    }
    EXPECT_EQ(gone, (std::vector<std::string>{"grid", "list"}));
}

}  // namespace
}  // namespace kiv::toolkit
