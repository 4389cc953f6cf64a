// The "results" list box: rows of any client, asked for by callbacks named after the box's
// prefix ("results_count", "results_getitem", ...), with previews, submenus, context menus,
// drags and a selection attribute.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "browser/box_views.h"
#include "kiv/hashtab.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"

namespace kiv::app::browser {

class ResultsComponent;

struct t_results {
    t_jbox b;
    ViewComponents<ResultsComponent>* components;  // current(): the last view's, or null
    object* client;
    symbol* controllername;
    symbol* prefix;
    symbol* kind;
    char multiselect;
};

class Results : public juce::ListBoxModel {
public:
    Results(object* client, t_results* box, ResultsComponent* owner);
    ~Results() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    // The full message name of a callback, formed once from the prefix of that time.
    symbol* makeSelector(const char* bare);
    // The row's text (the client's copy freed when it asks).
    juce::String getItem(int row, bool selected);
    void paintListBoxItemInternal(int row, juce::Graphics& g, int width, int height, bool selected, int left);
    void contextualMenu(int row);
    // Selects the row as the list does for the click; a click in a submenu row's first 14
    // pixels shows its submenu and sends no "itemselected".
    void listBoxItemClickedPossiblyUsingMenu(int row, const juce::MouseEvent& e);
    t_atom_long submenuCount(int row);

private:
    object* client_;
    t_results* box_;
    ResultsComponent* owner_;
    t_hashtab* selectors_ = nullptr;
    bool suppress_ = false;
};

class ResultsComponent : public juce::Component {
public:
    ResultsComponent(object* client, t_results* box);
    ~ResultsComponent() override;

    juce::ListBox& list() { return *list_; }
    Results& model() { return *model_; }
    void resized() override;

private:
    std::unique_ptr<Results> model_;
    std::unique_ptr<juce::ListBox> list_;
};

class ResultsRowComponent : public juce::Component {
public:
    ResultsRowComponent(object* client, t_results* box, ResultsComponent* owner, Results* model,
                        juce::Component* preview, bool selected);
    ~ResultsRowComponent() override;

    void setRow(int row);
    int getRow() const { return row_; }
    void setSelected(bool selected);
    juce::Component* getPreview() const { return preview_.get(); }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    object* client_;
    t_results* box_;
    ResultsComponent* owner_;
    Results* model_;
    std::unique_ptr<juce::Component> preview_;
    int row_ = -1;
    bool selected_ = false;
    bool dragStarted_ = false;
};

}  // namespace kiv::app::browser
