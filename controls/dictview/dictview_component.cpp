/*
 * Shows a snapshot of the box's dictionary as a JUCE tree. regenerate clears the rows under a
 * hidden root, clones the dictionary found by the box's current name and has add_entries refill
 * the root from the clone; expand and expandAll then change the openness of the rows that are
 * there. The rows point to the component's one RowLook, which readLook refreshes, so colours
 * change without a rebuild.
 */
#include "dictview/dictview_component.h"

#include "dictview/dictview_box.h"
#include "kiv/dictformat.h"
#include "kiv/jbox.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/jconvert.h"
#include "kiv/object.h"

namespace kiv::controls::dictview {
namespace {

constexpr long kAllLevels = 10000;

juce::Colour to_colour(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Cuts at each "::" and yields at least one part: "a::b" gives "a" and "b", while "a::" gives "a"
// and an empty part.
std::vector<juce::String> split_path(const juce::String& text)
{
    std::vector<juce::String> parts;
    juce::String rest = text;
    for (int at = rest.indexOf("::"); at >= 0; at = rest.indexOf("::")) {
        parts.push_back(rest.substring(0, at));
        rest = rest.substring(at + 2);
    }
    parts.push_back(rest);
    return parts;
}

}  // namespace

DictionaryViewComponent::DictionaryViewComponent(t_dictview* box) : box(box)
{
    readLook();
    rootItem = std::make_unique<BranchItem>(&look, "root", 0);
    treeView = std::make_unique<juce::TreeView>(juce::String());
    addAndMakeVisible(*treeView);
    treeView->setIndentSize(0);
    treeView->setDefaultOpenness(true);
    treeView->setRootItem(rootItem.get());
    treeView->setRootItemVisible(false);
    treeView->setMultiSelectEnabled(false);
    treeView->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    resized();
    rootItem->setOpen(true);
    regenerate();
}

DictionaryViewComponent::~DictionaryViewComponent()
{
    // The tree view does not own its root item, so it lets go of it before either is deleted.
    treeView->setRootItem(nullptr);
}

void DictionaryViewComponent::readLook()
{
    t_jrgba bg{1, 1, 1, 1}, stripe{1, 1, 1, 1}, text{0, 0, 0, 1};
    dictview_colours(box, &bg, &stripe, &text);
    look.background = to_colour(bg);
    look.stripe = to_colour(stripe);
    look.text = to_colour(text);
    look.fontName = juce::String::fromUTF8(systemfontname());
}

void DictionaryViewComponent::paint(juce::Graphics& g)
{
    // A component paints before its children, so the rows drawn next already use these colours.
    readLook();
    g.fillAll(look.background);
}

void DictionaryViewComponent::resized()
{
    treeView->setBounds(getLocalBounds());
}

void DictionaryViewComponent::regenerate()
{
    ++rebuildCount;
    readLook();
    rootItem->clearSubItems();
    if (t_dictionary* d = dictobj_findregistered_retain(dictview_name(box))) {
        // Rows are built from a private clone, so the shared dictionary can be released at once.
        // The clone can be freed afterwards because leaves keep copies of their atoms and hold no
        // objects.
        t_dictionary* copy = dictionary_clone(d);
        dictobj_release(d);
        object* owner = &box->b.b_ob;
        add_entries(rootItem.get(), copy, &look, [owner](const char* classname) {
            object_warn(owner, "unknown dictionary element type %s", classname);
        });
        if (copy)
            object_free(copy);
    }
    rootItem->treeHasChanged();
    if (auto* viewport = treeView->getViewport())
        viewport->setViewPosition(0, 0);
    repaint();
}

void DictionaryViewComponent::expand(long ac, const atom* av)
{
    // No argument closes every branch, as level 0 does. For a symbol, a second argument of 0
    // closes and a missing one opens: "a::b 0" closes b and a with it.
    if (ac <= 0 || !av) {
        expand_to_level(rootItem.get(), 0);
    } else if (atom_gettype(av) == atomtype_long || atom_gettype(av) == atomtype_float) {
        expand_to_level(rootItem.get(), static_cast<long>(atom_getlong(av)));
    } else if (atom_gettype(av) == atomtype_symbol) {
        const juce::String key = juce::String::fromUTF8(atom_getsym(av)->name);
        const bool open = ac < 2 || atom_getlong(av + 1) != 0;
        if (key.contains("::"))
            expand_path(rootItem.get(), split_path(key), open);
        else
            expand_key(rootItem.get(), key, open);
    }
    repaint();
}

void DictionaryViewComponent::expandAll()
{
    expand_to_level(rootItem.get(), kAllLevels);
    repaint();
}

}  // namespace kiv::controls::dictview
