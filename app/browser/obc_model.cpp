// The objects-by-category list: its sections and rows from the box, their painting, clicks,
// drags, and the open states every list shares.
#include <map>

#include "browser/obc.h"
#include "docs/refpage.h"
#include "extras/extras.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app::browser {
namespace {

using kiv::toolkit::Section;

// Feeds a sectioned list box from the categories held by an obc box, and reports the user's
// actions back to that box. The list passes each section around as an opaque handle, which is
// really the ObcCategory pointer, so handles are valid only until the next filter replaces the
// categories. Row access goes through one bounds-checked lookup that gives null for a bad section
// or index. Clicks set the selected name and send notifications. Open states are also kept by
// category name in a table that lasts for the run, so they outlive both the sections and the
// components.
ObcCategory* category_of(Section s)
{
    return static_cast<ObcCategory*>(s);
}

// Category name to the open state the last list that showed it had, for the whole run.
std::map<symbol*, bool>& obc_openness()
{
    // Created on first use and shared by the lists of all obc boxes, so the last one to save a
    // category decides its state.
    static std::map<symbol*, bool> table;
    return table;
}

// Returns null for a null section or a row out of range, so callers must test the result before
// using it.
t_objectinfo* row_of(Section s, int row)
{
    ObcCategory* c = category_of(s);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()))
        return nullptr;
    return c->rows[static_cast<size_t>(row)];
}

kiv::app::KivLookAndFeel* kiv_look(juce::Component& c)
{
    // Gives null when the component uses another look and feel; the paint methods then return
    // false without drawing.
    return dynamic_cast<kiv::app::KivLookAndFeel*>(&c.getLookAndFeel());
}

}  // namespace

int ObjectsByCategory::getNumSections()
{
    // The box sets its vector to null as it is freed, and this then reports no sections.
    return box_->categories ? static_cast<int>(box_->categories->size()) : 0;
}

Section ObjectsByCategory::getSectionAtIndex(int index)
{
    if (index < 0 || index >= getNumSections())
        return nullptr;
    return (*box_->categories)[static_cast<size_t>(index)];
}

bool ObjectsByCategory::isSectionOpen(Section s)
{
    return category_of(s) && category_of(s)->open;
}

// restoreOpenness also comes through here, so a filter sends one "countchanged" for each section
// it restores, not only for the user's clicks.
void ObjectsByCategory::sectionSetOpen(Section s, bool open)
{
    if (!category_of(s))
        return;
    category_of(s)->open = open ? 1 : 0;
    object_notify(box_, gensym("countchanged"), nullptr);
}

bool ObjectsByCategory::sectionShowsAll(Section s)
{
    return category_of(s) && category_of(s)->showsall;
}

void ObjectsByCategory::sectionSetShowsAll(Section s, bool all)
{
    if (!category_of(s))
        return;
    category_of(s)->showsall = all ? 1 : 0;
    object_notify(box_, gensym("countchanged"), nullptr);
}

bool ObjectsByCategory::isSectionHeaderVisible(Section s)
{
    return getNumRowsForSection(s) > 0;
}

// Counts all rows of the category, whether it is closed or showing only the first few; the
// header's visibility and label depend on that.
int ObjectsByCategory::getNumRowsForSection(Section s)
{
    return category_of(s) ? static_cast<int>(category_of(s)->rows.size()) : 0;
}

juce::String ObjectsByCategory::getSectionHeaderName(Section s)
{
    return category_of(s) ? kiv::utf8_string(category_of(s)->name->name) : juce::String();
}

void ObjectsByCategory::getSectionItem(Section s, int row, juce::Image& icon, juce::Image* secondIcon,
                                       juce::String& text, juce::String& detail)
{
    // The images are cleared first, so a row that is not found or has no icon does not keep the
    // caller's earlier ones.
    icon = {};
    if (secondIcon)
        *secondIcon = {};
    t_objectinfo* info = row_of(s, row);
    if (!info) {
        text = detail = {};
        return;
    }
    text = kiv::utf8_string(info->name->name);
    // The reference page is consulted only when a row without a digest is asked for. A digest that
    // is found stays in the row, so later paints skip the lookup; if none is found, the next
    // request looks again.
    if (!info->digest) {
        if (t_dictionary* classinfo = object_refpage_get_class_info_fromclassname(info->name)) {
            symbol* digest = nullptr;
            if (dictionary_getsym(classinfo, gensym("digest"), &digest) == 0 && digest)
                info->digest = digest;
            info->description = classinfo;
        }
    }
    detail = info->digest ? kiv::utf8_string(info->digest->name) : juce::String();
    if (t_jsurface* surface = filekind_nametoicon(gensym("object"))) {
        icon = jgraphics_image_from_surface(surface);
        // The surface is needed only to make the image and is released on each call.
        jgraphics_surface_destroy(surface);
    }
}

void ObjectsByCategory::sectionItemClicked(Section s, int row, const juce::MouseEvent& e)
{
    // Selects first, so "selectedname" already holds this row when the alt-click notification goes
    // out.
    selectedRowsChangedInSection(s, row);
    if (!e.mods.isAltDown())
        return;
    if (t_objectinfo* info = row_of(s, row))
        object_notify(box_, gensym("iconaltclicked"), info->name);
}

// The notification does not say which row was hit; a listener has to rely on "selectedname", which
// the click handler sets.
void ObjectsByCategory::sectionItemDoubleClicked(Section, int, const juce::MouseEvent&)
{
    object_notify(box_, gensym("action"), gensym("makeone"));
}

void ObjectsByCategory::selectedRowsChangedInSection(Section s, int row)
{
    // A row that does not exist, such as -1, leaves the earlier selected name in place.
    if (t_objectinfo* info = row_of(s, row))
        object_attr_setsym(box_, gensym("selectedname"), info->name);
}

bool ObjectsByCategory::paintSectionRowItem(Section s, int row, juce::Graphics& g, int width, int height, bool)
{
    auto* look = box_->components->current() ? kiv_look(box_->components->current()->list()) : nullptr;
    if (!look)
        return false;
    juce::Image icon;
    juce::String text, detail;
    getSectionItem(s, row, icon, nullptr, text, detail);
    look->paintRowItem(g, width, height, false, false, getSectionItemFont(s, row), icon, nullptr, text, detail, true);
    return true;
}

// With 25 rows in "math" the label is "math (25)" when all are shown and "math (10 of 25)"
// otherwise, with " of " translated.
juce::String ObjectsByCategory::headerLabel(Section s)
{
    const int rows = getNumRowsForSection(s);
    const juce::String count = sectionShowsAll(s)
                                   ? juce::String(rows)
                                   : juce::String(kObcShowingCount) + kiv::utf8_string(str_tr(" of ")) + juce::String(rows);
    return getSectionHeaderName(s) + " (" + count + ")";
}

bool ObjectsByCategory::paintSectionHeader(Section s, juce::Graphics& g, int width, int height, bool highlighted)
{
    auto* look = box_->components->current() ? kiv_look(box_->components->current()->list()) : nullptr;
    if (!look)
        return false;
    // Stays empty when the section has no show-more or show-less choice to offer.
    const juce::String more = sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
    const bool open = isSectionOpen(s);
    look->paintSectionHeader(g, width, height, highlighted, headerLabel(s), true, open, getSectionHeaderFont(s), more,
                             getNumRowsForSection(s) > 0 && open);
    return true;
}

juce::String ObjectsByCategory::getSectionDragSourceDescription(Section s, const juce::SparseSet<int>& rows)
{
    // Only the first selected row is described, even when several are dragged, and an empty
    // selection falls back to row 0.
    t_objectinfo* info = row_of(s, rows.isEmpty() ? 0 : rows[0]);
    if (!info)
        return {};
    return juce::String(objectinfo_drag_tostring(info));
}

ObjectsByCategoryComponent::ObjectsByCategoryComponent(t_obc* box)
{
    model_ = std::make_unique<ObjectsByCategory>(box);
    // The list takes a plain pointer to the model, so the model is made first.
    list_ = std::make_unique<kiv::toolkit::HierarchicalListBox>(juce::String(), model_.get());
    list_->setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
    addAndMakeVisible(list_.get());
}

ObjectsByCategoryComponent::~ObjectsByCategoryComponent()
{
    // Reverse order of creation: the list still points to the model until it is gone.
    list_.reset();
    model_.reset();
}

void ObjectsByCategoryComponent::resized()
{
    list_->setBounds(getLocalBounds());
}

// Reads the sections the box holds now, so a filter has to call this before it replaces them.
void ObjectsByCategoryComponent::saveOpenness()
{
    for (int i = 0; i < model_->getNumSections(); ++i)
        if (ObcCategory* c = category_of(model_->getSectionAtIndex(i)))
            obc_openness()[c->name] = c->open != 0;
}

// Categories missing from the table keep the state they have. The list itself is not refreshed
// here, which is why the filter updates its content again afterwards.
void ObjectsByCategoryComponent::restoreOpenness()
{
    const auto& table = obc_openness();
    for (int i = 0; i < model_->getNumSections(); ++i) {
        Section s = model_->getSectionAtIndex(i);
        if (ObcCategory* c = category_of(s); c)
            if (const auto found = table.find(c->name); found != table.end())
                model_->sectionSetOpen(s, found->second);
    }
}

}  // namespace kiv::app::browser
