// Makes a patcher toolbar's items from its toolbar definition, with the fixed spacers and the
// margins of vertical toolbars, and refreshes their states.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "frame/patcher_toolbar.h"
#include "toolbar/jtoolbar.h"

namespace kiv::app {

// Positive ids stand for definition entries by index plus one, negative ids for spacing and
// margins.
class PatcherToolbarItemFactory : public juce::ToolbarItemFactory {
public:
    // Negative, so they cannot meet entry ids, and clear of the toolkit's own -1 to -3.
    static constexpr int fixedSpacerId = -100, marginId = -101;

    // With a group id, a position outside 0 to 3 leaves the factory without a toolbar.
    PatcherToolbarItemFactory(PatcherToolbarComponent* toolbar, symbol* toolbarId, int position);
    ~PatcherToolbarItemFactory() override;

    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem(int itemId) override;

    // Refreshes every item's enabled, toggle and caption state.
    void updateToolbar();

    // The resolved toolbar, which for a group differs from the id passed in; null if this position
    // has none.
    symbol* getToolbarId() const { return toolbarId_; }
    const std::vector<t_jtoolbaritem*>& getItems() const { return items_; }

    // An empty gap narrower than the toolbar is thick; it paints nothing and may shrink when space
    // runs out.
    class Spacer : public juce::ToolbarItemComponent {
    public:
        Spacer();
        bool getToolbarItemSizes(int thickness, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea(juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged(const juce::Rectangle<int>&) override {}
    };

    // Empty space as long as the toolbar is thick, placed at both ends of a vertical toolbar.
    class MarginComponent : public juce::ToolbarItemComponent {
    public:
        explicit MarginComponent(PatcherToolbarComponent* toolbar);
        bool getToolbarItemSizes(int thickness, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea(juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged(const juce::Rectangle<int>&) override {}

    private:
        // Asked for its thickness on each layout, so it must outlive the margin.
        PatcherToolbarComponent* toolbar_;
    };

private:
    friend void appendToolbarItem(t_jtoolbaritem* item, void* factory);

    PatcherToolbarComponent* toolbar_;
    symbol* toolbarId_;
    int position_;
    // Borrowed pointers in definition order, possibly null. Ids are derived from the index, so
    // removing or reordering entries would make live components point to the wrong ones.
    std::vector<t_jtoolbaritem*> items_;
};

void appendToolbarItem(t_jtoolbaritem* item, void* factory);

}  // namespace kiv::app
