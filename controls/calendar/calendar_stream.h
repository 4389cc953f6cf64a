// The "calendarstream" box: the store's recent events as a tree of day ranges and files, with
// its list model and the tree component of each patcher view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "calendar/calendar_store.h"
#include "kiv/jbox.h"

namespace kiv::controls::calendar {

constexpr long kCategories = 11;

struct t_calendarstream_datamodel {
    object ob;
    t_calendar* store;
    object* box;
    std::array<symbol*, kCategories> refs;  // the range symbols, newest first
    std::array<std::vector<EventPtr>, kCategories>* lists;
};

class CalendarStreamComponent;

struct t_calendarstream {
    t_jbox b;
    t_calendarstream_datamodel* model;
    object* visibleview;  // while shown
    // The component of each view; the box deletes the one of a view that goes.
    std::map<object*, CalendarStreamComponent*>* views;
    CalendarStreamComponent* last;  // made for the latest view
    symbol* dragrole;
    symbol* name;
    object* calendar;
};

// Row height of every stream box.
double stream_item_height();

// The category interface of the model.
long category_index(const t_calendarstream_datamodel* m, symbol* ref);
long items_in_category(const t_calendarstream_datamodel* m, symbol* ref);
EventPtr item_in_category(const t_calendarstream_datamodel* m, symbol* ref, long index);
std::string category_header_name(symbol* ref);
void category_item_doubleclicked(const t_calendarstream_datamodel* m, symbol* ref, long index);
void model_update(t_calendarstream_datamodel* m);

class CalendarStreamHeaderItem : public juce::TreeViewItem {
public:
    CalendarStreamHeaderItem(t_calendarstream_datamodel* model, symbol* ref) : model_(model), ref_(ref) {}
    symbol* reference() const { return ref_; }
    bool mightContainSubItems() override { return true; }
    int getItemWidth() const override { return -1; }
    void paintItem(juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                              bool) override;
    void itemClicked(const juce::MouseEvent& e) override;

private:
    t_calendarstream_datamodel* model_;
    symbol* ref_;
};

class CalendarItem : public juce::TreeViewItem {
public:
    CalendarItem(t_calendarstream_datamodel* model, symbol* ref, long index)
        : model_(model), ref_(ref), index_(index)
    {
    }
    long index() const { return index_; }
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemDoubleClicked(const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override { return {}; }

private:
    void fillBackground(juce::Graphics& g, int width, int height);
    t_calendarstream_datamodel* model_;
    symbol* ref_;
    long index_;
};

class CalendarStreamComponent : public juce::Component {
public:
    explicit CalendarStreamComponent(t_calendarstream_datamodel* model);
    ~CalendarStreamComponent() override;
    void paint(juce::Graphics&) override {}
    void resized() override;
    void regenerateTree();
    juce::TreeView& tree() { return tree_; }
    CalendarStreamHeaderItem& root() { return *root_; }

private:
    t_calendarstream_datamodel* model_;
    std::unique_ptr<CalendarStreamHeaderItem> root_;
    juce::TreeView tree_;
};

}  // namespace kiv::controls::calendar
