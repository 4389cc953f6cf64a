// The "projectview" box and the tree each of its views shows: one header per category, the
// category's items under it and, under each patcher item, the documents it depends on. The
// tree holds no data: it asks its model (a project) for everything and hands every action back.
#pragma once

#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jbox.h"

namespace kiv::app::projects {

class ProjectViewComponent;

struct t_projectview {
    t_jbox b;
    ProjectViewComponent* component;
    object* model;
    symbol* dragrole;
    symbol* name;
    object* view;
    symbol* filtertext;
    std::vector<ProjectViewComponent*>* components;
};

// The filter pattern of a text: lower-cased, without white space.
std::string filter_pattern(const char* text);
// True when there is no pattern or the name, taken as a pattern, contains it.
bool filter_passes(const char* name, const std::string& pattern);
// The shared row height.
double row_height();
void set_row_height(double h);

class ProjectHeaderItem;

class ProjectViewTreeView : public juce::TreeView {
public:
    explicit ProjectViewTreeView(ProjectViewComponent& owner);
    void mouseDown(const juce::MouseEvent& e) override;

private:
    ProjectViewComponent& owner_;
};

class ProjectViewComponent : public juce::Component {
public:
    ProjectViewComponent(t_projectview* box, object* view);
    ~ProjectViewComponent() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Rebuilds the tree from the model.
    void regenerateTree();
    // Pops up the "addprojectitem" menu at the screen position.
    void popupAddMenu(juce::Point<int> screen);

    t_projectview* box;
    object* view;
    juce::TreeView& tree() { return tree_; }
    ProjectHeaderItem& root() { return *root_; }

private:
    std::unique_ptr<ProjectHeaderItem> root_;
    ProjectViewTreeView tree_;
};

// A category header; the tree's invisible root is one too (no category).
class ProjectHeaderItem : public juce::TreeViewItem {
public:
    ProjectHeaderItem(ProjectViewComponent& owner, symbol* category);
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour bg,
                              bool over) override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool selected) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int index) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& source) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int index) override;
    juce::var getDragSourceDescription() override;

    symbol* category;

private:
    symbol* itemAt(int index) const;
    ProjectViewComponent& owner_;
};

class ProjectItem : public juce::TreeViewItem {
public:
    ProjectItem(ProjectViewComponent& owner, symbol* category, symbol* name, bool dependency);
    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour bg,
                              bool over) override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemDoubleClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool selected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int index) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override { return true; }
    void itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int index) override;

    symbol* category;
    symbol* name;
    bool dependency;

private:
    ProjectViewComponent& owner_;
};

// The shared drag keeps its sources unowned: a box that goes while it is one empties the drag.
void projectview_forget_drag(t_projectview* box);

}  // namespace kiv::app::projects

KIV_BEGIN_C
t_kiv_err projectview_initclass(void);
KIV_END_C
