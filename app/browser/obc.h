// The "obc" box (objects by category): the palette's list of the object categories, one
// section per category, rebuilt by each filter, each category keeping its open state.
#pragma once

#include <memory>
#include <vector>

#include "browser/box_views.h"
#include "docs/objdata.h"
#include "kiv/jbox.h"
#include "kiv/sectioned_list_box.h"

namespace kiv::app::browser {

struct ObcCategory {
    symbol* name;
    std::vector<t_objectinfo*> rows;  // owned
    char open = 1;
    char showsall = 1;
};

class ObjectsByCategoryComponent;

struct t_obc {
    t_jbox b;
    ViewComponents<ObjectsByCategoryComponent>* components;  // current(): the last view's, or null
    symbol* selectedname;
    symbol* fontname;
    symbol* dragrole;
    double scrollpos;
    std::vector<ObcCategory*>* categories;
};

inline constexpr int kObcShowingCount = 10;

class ObjectsByCategory : public kiv::toolkit::HierarchicalListBoxModel {
public:
    explicit ObjectsByCategory(t_obc* box) : box_(box) {}

    int getNumSections() override;
    kiv::toolkit::Section getSectionAtIndex(int index) override;
    bool isSectionOpen(kiv::toolkit::Section s) override;
    void sectionSetOpen(kiv::toolkit::Section s, bool open) override;
    bool sectionShowsAll(kiv::toolkit::Section s) override;
    void sectionSetShowsAll(kiv::toolkit::Section s, bool all) override;
    bool isSectionHeaderVisible(kiv::toolkit::Section s) override;
    int getNumRowsForSection(kiv::toolkit::Section s) override;
    juce::String getSectionHeaderName(kiv::toolkit::Section s) override;
    int getSectionDefaultShowingItemCount(kiv::toolkit::Section) override { return kObcShowingCount; }
    void getSectionItem(kiv::toolkit::Section s, int row, juce::Image& icon, juce::Image* secondIcon,
                        juce::String& text, juce::String& detail) override;
    void sectionItemClicked(kiv::toolkit::Section s, int row, const juce::MouseEvent& e) override;
    void sectionItemDoubleClicked(kiv::toolkit::Section s, int row, const juce::MouseEvent& e) override;
    void selectedRowsChangedInSection(kiv::toolkit::Section s, int row) override;
    bool paintSectionRowItem(kiv::toolkit::Section s, int row, juce::Graphics& g, int width, int height,
                             bool selected) override;
    bool paintSectionHeader(kiv::toolkit::Section s, juce::Graphics& g, int width, int height,
                            bool highlighted) override;
    int getRowHeight() override { return 22; }
    juce::String getSectionDragSourceDescription(kiv::toolkit::Section s, const juce::SparseSet<int>& rows) override;

    // The header's label: "name (count)", or "name (10 of count)" while showing the first 10.
    juce::String headerLabel(kiv::toolkit::Section s);

private:
    t_obc* box_;
};

class ObjectsByCategoryComponent : public juce::Component {
public:
    explicit ObjectsByCategoryComponent(t_obc* box);
    ~ObjectsByCategoryComponent() override;

    kiv::toolkit::HierarchicalListBox& list() { return *list_; }
    bool isFresh() const { return fresh_; }
    void setFresh(bool fresh) { fresh_ = fresh; }
    // The open states in the table every list shares, and back from it.
    void saveOpenness();
    void restoreOpenness();
    void resized() override;

private:
    std::unique_ptr<ObjectsByCategory> model_;
    std::unique_ptr<kiv::toolkit::HierarchicalListBox> list_;
    bool fresh_ = true;
};

}  // namespace kiv::app::browser
