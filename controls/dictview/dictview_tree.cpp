/*
 * Turns a dictionary into tree rows, paints them, and finds branches to open or close. add_entries
 * visits a dictionary's entries through add_entry; nested dictionaries recurse into add_entries,
 * arrays with objects go through add_array and add_object_at, and plain values become leaves, so
 * the rows mirror the nesting of the data. Rows go to their parent item as raw pointers, which the
 * parent then owns. The expand functions walk the finished rows, tell branches from leaves with
 * dynamic_cast and match on the text a branch shows.
 */
#include "dictview/dictview_tree.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/atomarray.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::controls::dictview {
namespace {

// The first caps the bytes taken from a value atom and the characters of a key as drawn, the
// second the bytes of a string object's text.
constexpr int kTextLimit = 511;
constexpr size_t kStringValueLimit = 255;

juce::String atom_text(long ac, const atom* av)
{
    char* text = nullptr;
    long size = 0;
    // The text comes back in newly allocated memory, which is freed below once it is copied; a
    // failure or a count of zero gives an empty string.
    if (ac <= 0 || atom_gettext(ac, av, &size, &text, 0) != 0 || !text)
        return {};
    juce::String shown = juce::String::fromUTF8(text, static_cast<int>(std::min<size_t>(std::strlen(text), kTextLimit)));
    sysmem_freeptr(text);
    return shown;
}

bool is_plain(const atom& a)
{
    const long type = atom_gettype(&a);
    return type == atomtype_long || type == atomtype_float || type == atomtype_symbol;
}

bool holds_objects(long ac, const atom* av)
{
    return std::any_of(av, av + ac, [](const atom& a) { return atom_gettype(&a) == atomtype_object; });
}

void add_array(juce::TreeViewItem* branch, const juce::String& key, long ac, atom* av, const RowLook* look,
               const std::function<void(const char*)>& warn);

// Unlike a dictionary entry, an object of an unknown class still gets a row here, a leaf reading
// "<classname>", and nothing is reported, so its position in the array stays visible.
void add_object_at(juce::TreeViewItem* branch, const juce::String& key, object* o, const RowLook* look,
                   const std::function<void(const char*)>& warn)
{
    atom value;
    if (!o) {
        atom_setsym(&value, gensym("<empty>"));
        branch->addSubItem(new LeafItem(look, key, value));
        return;
    }
    symbol* cls = object_classname(o);
    if (cls == gensym("dictionary")) {
        auto* sub = new BranchItem(look, key, 0);
        branch->addSubItem(sub);
        add_entries(sub, reinterpret_cast<t_dictionary*>(o), look, warn);
    } else if (cls == gensym("atomarray")) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(o), &ac, &av);
        add_array(branch, key, ac, av, look, warn);
    } else if (cls == gensym("string")) {
        const char* text = string_getptr(reinterpret_cast<t_string*>(o));
        std::string cut(text ? text : "");
        if (cut.size() > kStringValueLimit)
            cut.resize(kStringValueLimit);
        atom_setsym(&value, gensym(cut.c_str()));
        branch->addSubItem(new LeafItem(look, key, value));
    } else {
        const std::string shown = std::string("<") + (cls ? cls->name : "") + ">";
        atom_setsym(&value, gensym(shown.c_str()));
        branch->addSubItem(new LeafItem(look, key, value));
    }
}

void add_array(juce::TreeViewItem* branch, const juce::String& key, long ac, atom* av, const RowLook* look,
               const std::function<void(const char*)>& warn)
{
    // An array without objects, an empty one included, is a single leaf with its atoms side by
    // side; one object is enough to make it a branch with separate rows for its elements.
    if (!holds_objects(ac, av)) {
        branch->addSubItem(new LeafItem(look, key, ac, av));
        return;
    }
    auto* sub = new BranchItem(look, key, ac);
    branch->addSubItem(sub);
    for (long i = 0; i < ac; ++i) {
        // Positions count from 1, so element 0 is row "1". An element that is neither plain nor an
        // object gets no row but still counts in the branch's total.
        const juce::String position(i + 1);
        if (is_plain(av[i]))
            sub->addSubItem(new LeafItem(look, position, av[i]));
        else if (atom_gettype(av + i) == atomtype_object)
            add_object_at(sub, position, static_cast<object*>(atom_getobj(av + i)), look, warn);
    }
}

// Carries the arguments of add_entries through the single pointer of dictionary_funall; it lives
// on that function's stack and must not be kept.
struct Filling {
    juce::TreeViewItem* branch;
    const RowLook* look;
    const std::function<void(const char*)>* warn;
};

void add_entry(t_dictionary_entry* e, void* arg)
{
    auto* f = static_cast<Filling*>(arg);
    symbol* key = dictionary_entry_getkey(e);
    const juce::String name = juce::String::fromUTF8(key ? key->name : "");
    atom value;
    dictionary_entry_getvalue(e, &value);
    if (is_plain(value)) {
        f->branch->addSubItem(new LeafItem(f->look, name, value));
        return;
    }
    if (atom_gettype(&value) != atomtype_object)
        return;
    auto* o = static_cast<object*>(atom_getobj(&value));
    // A null object has no class to ask for, so it goes to add_object_at, which shows it as
    // "<empty>".
    if (!o) {
        add_object_at(f->branch, name, o, f->look, *f->warn);
        return;
    }
    symbol* cls = object_classname(o);
    if (cls == gensym("dictionary")) {
        auto* sub = new BranchItem(f->look, name, 0);
        f->branch->addSubItem(sub);
        add_entries(sub, reinterpret_cast<t_dictionary*>(o), f->look, *f->warn);
    } else if (cls == gensym("atomarray")) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(o), &ac, &av);
        add_array(f->branch, name, ac, av, f->look, *f->warn);
    } else if (cls == gensym("string")) {
        // Text read from JSON is held as string objects: shown as in arrays, not as unknown.
        add_object_at(f->branch, name, o, f->look, *f->warn);
    } else if (*f->warn) {
        (*f->warn)(cls ? cls->name : "");
    }
}

// Stops short of the hidden root, which has no parent: closing that would hide the whole tree.
void set_open_with_ancestors(juce::TreeViewItem* item, bool open)
{
    for (auto* i = item; i && i->getParentItem(); i = i->getParentItem())
        i->setOpen(open);
}

void level_below(juce::TreeViewItem* item, int depth, long level)
{
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        auto* sub = item->getSubItem(i);
        if (!dynamic_cast<BranchItem*>(sub))
            continue;
        // Top-level branches have depth 1. With level 2, depths 1 and 2 open and depth 3 closes;
        // closed branches are still walked, so the ones inside them are set as well.
        sub->setOpen(depth <= level);
        level_below(sub, depth + 1, level);
    }
}

// Follows the path one part per level; i must be below path.size(). When a branch of the right
// name leads nowhere, the loop goes on to later siblings of the same name.
bool path_from(juce::TreeViewItem* item, const std::vector<juce::String>& path, size_t i, bool open)
{
    for (int n = 0; n < item->getNumSubItems(); ++n) {
        auto* branch = dynamic_cast<BranchItem*>(item->getSubItem(n));
        if (!branch || branch->shownName() != path[i])
            continue;
        if (i + 1 == path.size()) {
            set_open_with_ancestors(branch, open);
            return true;
        }
        if (path_from(branch, path, i + 1, open))
            return true;
    }
    return false;
}

// Depth-first search below a top-level branch: a match is set with its ancestors and ends it.
bool key_below(juce::TreeViewItem* item, const juce::String& key, bool open)
{
    for (int n = 0; n < item->getNumSubItems(); ++n) {
        auto* branch = dynamic_cast<BranchItem*>(item->getSubItem(n));
        if (!branch)
            continue;
        if (branch->shownName() == key) {
            set_open_with_ancestors(branch, open);
            return true;
        }
        if (key_below(branch, key, open))
            return true;
    }
    return false;
}

}  // namespace

int DictViewItem::depth() const
{
    int depth = 0;
    for (auto* p = getParentItem(); p; p = p->getParentItem())
        ++depth;
    return depth;
}

void DictViewItem::paintStripe(juce::Graphics& g, int width, int height) const
{
    // Stripes follow the row's place among the rows now shown, so they keep alternating when a
    // branch folds.
    const int row = getRowNumberInTree();
    g.setColour(row % 2 == 0 ? look->stripe : look->background);
    // The row starts at the tree's left edge: the indent is drawn by the items themselves.
    g.fillRect(0, 0, width, height);
}

juce::Font DictViewItem::rowFont(bool bold) const
{
    return juce::Font(look->fontName, 13.0f, bold ? juce::Font::bold : juce::Font::plain);
}

// A zero count, used for dictionaries, leaves the name bare; an array "items" of 3 elements shows
// as "items (3)", which is also the text that the expand functions compare.
BranchItem::BranchItem(const RowLook* look, juce::String name, long count)
    : DictViewItem(look), shown(count ? name + " (" + juce::String(count) + ")" : name)
{
    setDrawsInLeftMargin(true);
}

void BranchItem::paintItem(juce::Graphics& g, int width, int height)
{
    paintStripe(g, width, height);
    // A row of height 20 has h = 10. At depth 2, x0 is 24: the open triangle points down between x
    // 33 and 42, and the text starts at 54.
    const float x0 = rowLeft();
    const float h = static_cast<float>(height) / 2.0f;
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(x0 + 9, h - 4, x0 + 13.5f, h + 4, x0 + 18, h - 4);
    else
        triangle.addTriangle(x0 + 10, h - 4.5f, x0 + 17, h, x0 + 10, h + 4.5f);
    g.setColour(look->text);
    g.fillPath(triangle);
    g.setFont(rowFont(false));
    const int left = static_cast<int>(x0) + 30;
    g.drawText(shown, left, 0, std::max(0, width - left), height, juce::Justification::centredLeft, true);
}

// Empty because paintItem draws the triangle; the stock JUCE button would appear as well.
void BranchItem::paintOpenCloseButton(juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool) {}

void BranchItem::itemClicked(const juce::MouseEvent& e)
{
    const float x0 = rowLeft();
    // Only the 20 pixels around the triangle toggle the branch; a click on the name does not.
    if (e.position.x > x0 && e.position.x < x0 + 20)
        setOpen(!isOpen());
}

LeafItem::LeafItem(const RowLook* look, juce::String name, const atom& value)
    : DictViewItem(look), name(std::move(name)), values{value}
{
    setDrawsInLeftMargin(true);
}

LeafItem::LeafItem(const RowLook* look, juce::String name, long ac, const atom* av)
    : DictViewItem(look), name(std::move(name)), values(av, av + std::max(0L, ac))
{
    setDrawsInLeftMargin(true);
}

juce::String LeafItem::valueText() const
{
    juce::StringArray parts;
    for (const atom& a : values)
        parts.add(atom_text(1, &a));
    return parts.joinIntoString(" ");
}

void LeafItem::paintItem(juce::Graphics& g, int width, int height)
{
    paintStripe(g, width, height);
    g.setColour(look->text);
    const int left = static_cast<int>(rowLeft()) + 5;
    const juce::String key = (name + ": ").substring(0, kTextLimit);
    const juce::Font plain = rowFont(false);
    g.setFont(plain);
    // The key gets its width first and the value what remains: with width 200, left 5 and a key of
    // 60, the value starts at 65 and has 135. A key that fills the row leaves it 0.
    const int keyWidth = std::min(std::max(0, width - left), juce::roundToInt(plain.getStringWidthFloat(key)));
    g.drawText(key, left, 0, keyWidth, height, juce::Justification::centredLeft, true);
    g.setFont(rowFont(true));
    const int valueLeft = left + keyWidth;
    g.drawText(valueText(), valueLeft, 0, std::max(0, width - valueLeft), height, juce::Justification::centredLeft,
               true);
}

void add_entries(juce::TreeViewItem* branch, t_dictionary* d, const RowLook* look,
                 const std::function<void(const char*)>& warn)
{
    if (!branch || !d)
        return;
    Filling f{branch, look, &warn};
    dictionary_funall(d, &add_entry, &f);
}

void expand_to_level(juce::TreeViewItem* root, long level)
{
    if (root)
        level_below(root, 1, level);
}

bool expand_path(juce::TreeViewItem* root, const std::vector<juce::String>& path, bool open)
{
    // The emptiness check also protects path_from, which reads path[0] for the first branch it
    // meets.
    return root && !path.empty() && path_from(root, path, 0, open);
}

void expand_key(juce::TreeViewItem* root, const juce::String& key, bool open)
{
    if (!root)
        return;
    // With top-level branches a and b, and another a inside b only, the key "a" sets the first,
    // finds nothing below it, then sets the inner a together with b and stops.
    for (int n = 0; n < root->getNumSubItems(); ++n) {
        auto* branch = dynamic_cast<BranchItem*>(root->getSubItem(n));
        if (!branch)
            continue;
        if (branch->shownName() == key)
            branch->setOpen(open);
        if (key_below(branch, key, open))
            return;
    }
}

}  // namespace kiv::controls::dictview
