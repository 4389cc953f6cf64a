// The reference sidebar box "refbar" (the documentation sections of one class, or the
// categories of a dictionary) and the query list box "querylist" (thirteen fixed categories):
// object-info records in collapsible sections with a contains and a starts-with filter.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "browser/box_views.h"
#include "docs/objdata.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/sectioned_list_box.h"

namespace kiv::app {
class KivLookAndFeel;
}

namespace kiv::app::docs {

// One section: its records in order, and how many of them the last filter marked.
struct RefSection {
    symbol* name;
    symbol* label;
    long marked = 0;
    std::vector<t_objectinfo*> items;  // owned by the box (shared sections: for the run)
    char open = 1;
    char showsall = 0;
};

using RefSections = std::vector<RefSection*>;

// Marks each record that passes and counts them per section. Contains also looks in digests
// when asked; an empty pattern marks everything.
void refsections_filter(const RefSections& sections, const char* pattern, bool contains, bool digests);
// The record of a section's row among its marked records, or null.
t_objectinfo* refsection_marked_item(RefSection* s, int row);
// The row's record alone in the shared drag record, as the drag's description.
juce::String refsection_drag_description(t_objectinfo* info);
// Frees the section's records, ending a drag of one of them first.
void refsection_free_items(RefSection* s);
// The icon of a file kind as an image; none when the kind has none.
juce::Image refsection_kind_icon(symbol* kind);

// The section model both lists share: sections open and showing all as they are kept, headers
// only over marked records, rows the marked records, drags of the first selected row.
class RefSectionsModel : public kiv::toolkit::HierarchicalListBoxModel {
public:
    virtual const RefSections& sections() = 0;

    int getNumSections() override;
    kiv::toolkit::Section getSectionAtIndex(int index) override;
    bool isSectionOpen(kiv::toolkit::Section s) override;
    void sectionSetOpen(kiv::toolkit::Section s, bool open) override;
    bool sectionShowsAll(kiv::toolkit::Section s) override;
    void sectionSetShowsAll(kiv::toolkit::Section s, bool all) override;
    bool isSectionHeaderVisible(kiv::toolkit::Section s) override;
    int getNumRowsForSection(kiv::toolkit::Section s) override;
    juce::String getSectionDragSourceDescription(kiv::toolkit::Section s, const juce::SparseSet<int>& rows) override;

protected:
    // The program's look of the list shown, or null.
    static kiv::app::KivLookAndFeel* lookOf(juce::Component* shown);
    // The row's item painted with the program's look in the current colour; false without one.
    bool paintItemRow(juce::Component* shown, kiv::toolkit::Section s, int row, juce::Graphics& g, int width,
                      int height, bool selected);
};

// A box's list in one view: the list box over a model of the box, filling the component.
template <class Model, class Box>
class RefListComponent : public juce::Component {
public:
    explicit RefListComponent(Box* box)
        : model_(std::make_unique<Model>(box)),
          list_(std::make_unique<kiv::toolkit::HierarchicalListBox>(juce::String(), model_.get()))
    {
        list_->setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
        addAndMakeVisible(list_.get());
    }
    ~RefListComponent() override
    {
        list_.reset();
        model_.reset();
    }

    kiv::toolkit::HierarchicalListBox& list() { return *list_; }
    Model& model() { return *model_; }
    void resized() override { list_->setBounds(getLocalBounds()); }

private:
    std::unique_ptr<Model> model_;
    std::unique_ptr<kiv::toolkit::HierarchicalListBox> list_;
};

// The box's component for a new view, kept and handed to the view.
template <class C, class Box>
void reflist_newpatcherview(Box* x, object* view)
{
    void* ignored = nullptr;
    if (zgetfn(view, gensym("getcomponent")))
        object_method(view, gensym("getcomponent"), &ignored);
    auto* c = new C(x);
    c->setVisible(true);
    x->components->add(view, c);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component*>(c));
}

// The current list shows the sections as they now are.
template <class Box>
void reflist_refresh(Box* x)
{
    if (auto* c = x->components->current()) {
        c->list().updateContent();
        c->list().repaint();
    }
}

class RefbarComponent;

struct t_refbar {
    t_jbox b;
    kiv::app::browser::ViewComponents<RefbarComponent>* components;  // current(): the last view's
    char contains[64];
    char startswith[64];
    symbol* selectedname;
    symbol* fontname;
    double scrollpos;
    symbol* objectname;
    symbol* classnamespace;
    RefSections* sections;
    std::map<symbol*, RefSection*>* table;
    atom selecteditem[2];
};

class RefbarListModel : public RefSectionsModel {
public:
    explicit RefbarListModel(t_refbar* box) : box_(box) {}

    const RefSections& sections() override { return *box_->sections; }
    juce::String getSectionHeaderName(kiv::toolkit::Section s) override;
    int getSectionDefaultShowingItemCount(kiv::toolkit::Section) override { return 150; }
    juce::Font getSectionHeaderFont(kiv::toolkit::Section s) override;
    void getSectionItem(kiv::toolkit::Section s, int row, juce::Image& icon, juce::Image* secondIcon,
                        juce::String& text, juce::String& detail) override;
    void sectionItemDoubleClicked(kiv::toolkit::Section s, int row, const juce::MouseEvent& e) override;
    void selectedRowsChangedInSection(kiv::toolkit::Section s, int row) override;
    bool paintSectionRowItem(kiv::toolkit::Section s, int row, juce::Graphics& g, int width, int height,
                             bool selected) override;
    bool paintSectionHeader(kiv::toolkit::Section s, juce::Graphics& g, int width, int height,
                            bool highlighted) override;
    juce::Colour getSectionHeaderBackgroundColour(kiv::toolkit::Section s, bool selected) override;
    juce::Colour getSectionHeaderTextColour(kiv::toolkit::Section s, bool selected) override;
    juce::Colour getSectionItemTextColour(kiv::toolkit::Section s, int row, bool selected) override;
    int getRowHeight() override { return 24; }

private:
    t_refbar* box_;
};

class RefbarComponent : public RefListComponent<RefbarListModel, t_refbar> {
public:
    using RefListComponent::RefListComponent;
};

class QueryListComponent;

struct t_querylist {
    t_jbox b;
    kiv::app::browser::ViewComponents<QueryListComponent>* components;
    char contains[64];
    char startswith[64];
    symbol* selectedname;
    symbol* fontname;
    double scrollpos;
};

// The thirteen categories every query list shows, made on the first query list.
const RefSections& querylist_categories();

class QueryListModel : public RefSectionsModel {
public:
    explicit QueryListModel(t_querylist* box) : box_(box) {}

    const RefSections& sections() override { return querylist_categories(); }
    juce::String getSectionHeaderName(kiv::toolkit::Section s) override;
    int getSectionDefaultShowingItemCount(kiv::toolkit::Section) override { return 10; }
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

private:
    t_querylist* box_;
};

class QueryListComponent : public RefListComponent<QueryListModel, t_querylist> {
public:
    using RefListComponent::RefListComponent;
};

}  // namespace kiv::app::docs

KIV_BEGIN_C
void refbar_initclass(void);
void querylist_initclass(void);
/* Fills the record from the entry under its name in the dictionary: display name, digest, link
   and, for an object, the namespace its package gives. */
void objectinfo_getdocinfo(t_objectinfo* x, t_dictionary* d);
/* Opens what the record stands for, by its drag role. */
void objectinfo_open(t_objectinfo* x);
KIV_END_C
