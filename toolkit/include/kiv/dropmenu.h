#pragma once
// The menu a drop shows when the user chooses between drop actions, and the modifier test that
// asks for it. Both are replaceable so that tests can script them.
#include <functional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace kiv::toolkit {

struct DropMenuItem {
    std::string text;
    juce::Image icon;  // 10 by 10
};

// Shows the items at the screen position and answers the chosen 1-based id, 0 when dismissed.
using DropMenuRunner = std::function<int(const std::vector<DropMenuItem>& items, juce::Point<int> screen)>;

// Replaces the menu (an empty function restores the popup menu).
void set_drop_menu_runner(DropMenuRunner runner);
int run_drop_menu(const std::vector<DropMenuItem>& items, juce::Point<int> screen);

// True while Option (Alt) is held.
using OptionKeyTest = std::function<bool()>;
void set_option_key_test(OptionKeyTest test);
bool option_key_down();

}  // namespace kiv::toolkit
