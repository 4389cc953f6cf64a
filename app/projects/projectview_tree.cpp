// The tree of a project view: the component, its tree view, the category headers and the
// items, which ask the model for their content and hand clicks, drops and menu choices back.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"
#include "menus/jmenu.h"
#include "prefs/preferences.h"
#include "projects/project_model.h"
#include "projects/projectview.h"

namespace kiv::app::projects {
namespace {

// The mark colour of the triangles and the parent-mark rectangle.
const juce::Colour kMarkColour(0xff7f7f7f);

juce::Colour theme(const char* name)
{
    // Starts as opaque black, which is the result if the lookup leaves c untouched.
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

void* ask(object* model, const char* msg, void* a = nullptr, void* b = nullptr, void* c = nullptr, void* d = nullptr,
          void* e = nullptr)
{
    // Without a model each request gives null, so callers need no check of their own. Arguments
    // not given are sent as null.
    return model ? object_method(model, gensym(msg), a, b, c, d, e) : nullptr;
}

t_atom_long ask_long(object* model, const char* msg, void* a = nullptr, void* b = nullptr, void* c = nullptr,
                     void* d = nullptr)
{
    // With no model the answer is 0, which the item list requests also use for success. Callers
    // therefore start their counts at 0 and their pointers at null, so that case reads as an empty
    // list.
    return reinterpret_cast<t_atom_long>(ask(model, msg, a, b, c, d));
}

void* as_arg(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// Takes over the atom array that the model hands out: the names are copied into the vector and the
// array is freed, so the caller must not touch it again. A null array gives an empty result
// whatever the count.
std::vector<symbol*> take_names(long count, atom* atoms)
{
    std::vector<symbol*> out;
    for (long i = 0; i < count && atoms; ++i)
        out.push_back(atom_getsym(atoms + i));
    if (atoms)
        sysmem_freeptr(atoms);
    return out;
}

// The dropped path names as conformed symbol atoms.
std::vector<atom> filename_list(const juce::StringArray& files)
{
    std::vector<atom> out(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        const char* text = files[i].toRawUTF8();
        char* conformed = nullptr;
        // A name that cannot be conformed is used as it came, so the list keeps one atom for each
        // file, in the same order.
        if (kivstring_conform(text, long(std::strlen(text)), &conformed, nullptr) == 1 && conformed) {
            atom_setsym(&out[size_t(i)], gensym(conformed));
            sysmem_freeptr(conformed);
        } else {
            atom_setsym(&out[size_t(i)], gensym(text));
        }
    }
    return out;
}

// The payload of the last drag made here, to find the shared drag again.
char s_projectview_drag_text[256] = "";

// Builds the description of a drag whose source is the box itself, not the item. The box can stand
// for one item at a time, so the role and name the model gives are stored in it before it is added
// to the drag. An empty var tells JUCE not to start a drag.
juce::var drag_of(t_projectview* box, symbol* category, symbol* name)
{
    symbol* outname = nullptr;
    symbol* kind = nullptr;
    if (!name || ask_long(box->model, "getdragdescription", category, name, &outname, &kind) != 1)
        return {};
    object_attr_setsym(&box->b.b_ob, gensym("dragrole"), kind);
    object_method(&box->b.b_ob, gensym("setname"), outname);
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, &box->b.b_ob, nullptr);
    // Kept so that projectview_forget_drag can find this drag again when the box is freed.
    std::snprintf(s_projectview_drag_text, sizeof s_projectview_drag_text, "%s", jdrag_tostring(drag));
    return juce::String(s_projectview_drag_text);
}

t_jdrag* drag_from(const juce::DragAndDropTarget::SourceDetails& source)
{
    return jdrag_fromstring(source.description.toString().toRawUTF8());
}

// Draws a closed shape through the points, outlined for items and filled for headers. It reads the
// first point without a check, so the list must not be empty.
void fill_triangle(juce::Graphics& g, std::initializer_list<juce::Point<float>> points, bool stroke)
{
    juce::Path p;
    auto it = points.begin();
    p.startNewSubPath(*it);
    for (++it; it != points.end(); ++it)
        p.lineTo(*it);
    p.closeSubPath();
    g.setColour(kMarkColour);
    if (stroke)
        g.strokePath(p, juce::PathStrokeType(1.0f));
    else
        g.fillPath(p);
}

double s_row_height = 24.0;

}  // namespace

void projectview_forget_drag(t_projectview* box)
{
    t_jdrag* drag = jdrag_fromstring(s_projectview_drag_text);
    for (t_atom_long i = 0, n = jdrag_itemcount(drag); i < n; ++i)
        if (jdrag_getobject(drag, i) == &box->b.b_ob) {
            // Starting a new drag empties the shared one, which drops its pointer to this box.
            jdrag_new();
            return;
        }
}

std::string filter_pattern(const char* text)
{
    std::string out;
    // "My Patch" becomes "mypatch". The casts to unsigned char matter because isspace and tolower
    // are undefined for negative values, which the bytes of UTF-8 text can have.
    for (const char* p = text ? text : ""; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            out += char(std::tolower(static_cast<unsigned char>(*p)));
    return out;
}

bool filter_passes(const char* name, const std::string& pattern)
{
    // The name is reduced in the same way as the pattern, so typing "my pa" gives "mypa" and finds
    // "My Patch".
    return pattern.empty() || filter_pattern(name).find(pattern) != std::string::npos;
}

double row_height()
{
    return s_row_height;
}

void set_row_height(double h)
{
    // Only stores the value; the caller has to rebuild the trees, as pv_size does through refresh.
    s_row_height = h;
}

ProjectViewTreeView::ProjectViewTreeView(ProjectViewComponent& owner) : owner_(owner) {}

void ProjectViewTreeView::mouseDown(const juce::MouseEvent& e)
{
    // A popup click on empty space opens the add menu here. Over a row the base class takes the
    // click and passes it on to that row's itemClicked.
    if (e.mods.isPopupMenu() && !getItemAt(e.y))
        owner_.popupAddMenu(e.getScreenPosition());
    else
        juce::TreeView::mouseDown(e);
}

ProjectViewComponent::ProjectViewComponent(t_projectview* b, object* v)
    : box(b), view(v), root_(std::make_unique<ProjectHeaderItem>(*this, nullptr)), tree_(*this)
{
    root_->setLinesDrawnForSubItems(false);
    // Without an indent, the rows place their triangles and text at x positions of their own, and
    // itemClicked opens and closes a row when the click is at x 24 or less.
    tree_.setIndentSize(0);
    // Rows start open. Each rebuild makes new items, so a row closed by hand is open again
    // afterwards.
    tree_.setDefaultOpenness(true);
    tree_.setRootItemVisible(false);
    tree_.setMultiSelectEnabled(false);
    tree_.setColour(juce::TreeView::dragAndDropIndicatorColourId, theme("inspector_selectedrow"));
    tree_.setRootItem(root_.get());
    addAndMakeVisible(tree_);
    resized();
    regenerateTree();
}

ProjectViewComponent::~ProjectViewComponent()
{
    // The tree view does not own its root item, so it is detached while both still exist.
    tree_.setRootItem(nullptr);
}

void ProjectViewComponent::resized()
{
    tree_.setBounds(getLocalBounds());
}

void ProjectViewComponent::paint(juce::Graphics& g)
{
    // The large plus sign appears only when the tree has no headers and the component is at least
    // 21 pixels high.
    if (root_->getNumSubItems() > 0 || getHeight() < 21)
        return;
    g.setColour(theme("toolbar_enabled_off"));
    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 96.0f, juce::Font::bold));
    g.drawText("+", getLocalBounds().withTrimmedLeft(4), juce::Justification::centred, false);
}

bool ProjectViewComponent::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::deleteKey && key != juce::KeyPress::backspaceKey)
        return false;
    if (auto* item = dynamic_cast<ProjectItem*>(tree_.getSelectedItem(0))) {
        // Copied before the item is deselected, since that already sends a message to the model
        // and the item may not outlive what follows.
        symbol* category = item->category;
        symbol* name = item->name;
        item->setSelected(false, true);
        ask(box->model, "deleteitem", category, name);
    }
    return false;
}

void ProjectViewComponent::popupAddMenu(juce::Point<int> screen)
{
    if (!view)
        return;
    if (t_jmenuobj* menu = jmenu_lookup(gensym("addprojectitem")))
        object_method(view, gensym("popupmenu"), menu, as_arg(screen.x), as_arg(screen.y));
}

// Rebuilds all rows from the model's answers. The selection is handed to the model first, because
// clearSubItems deletes the old items and any pointer to them is dead from then on. Then come the
// categories in the model's order, each with its items filtered and sorted, and last the model is
// asked to restore the selection among the new rows.
void ProjectViewComponent::regenerateTree()
{
    object* model = box->model;
    bool restore = false;
    // A selected dependency is not cached, as pv_restoreselection looks only at the items directly
    // under a header.
    if (auto* selected = dynamic_cast<ProjectItem*>(tree_.getSelectedItem(0)); selected && !selected->dependency) {
        ask(model, "regenerate_cacheselection", selected->category, selected->name);
        restore = true;
    }
    root_->clearSubItems();
    const std::string pattern = filter_pattern(box->filtertext ? box->filtertext->name : "");
    if (model) {
        const t_atom_long viewmode = object_attr_getlong(model, gensym("viewmode"));
        const t_atom_long ncats = ask_long(model, "getnumcategories");
        for (t_atom_long i = 0; i < ncats; ++i) {
            const t_atom_long sortmode = object_attr_getlong(model, gensym("sortmode"));
            auto* category = static_cast<symbol*>(ask(model, "getcategoryreference", as_arg(i)));
            long count = 0;
            atom* atoms = nullptr;
            // View mode 1 is the flat list and asks for all items of the category. Other modes ask
            // for the explicit ones, and mode 0 then hangs the implicit ones under them.
            const char* msg = viewmode == 1 ? "getitemsforcategory" : "getexplicititemsforcategory";
            if (!category || ask_long(model, msg, category, &count, &atoms) != 0 || count <= 0) {
                // Called only to free the array, which the model may have filled even though the
                // category is skipped.
                take_names(count, atoms);
                continue;
            }
            auto header = std::make_unique<ProjectHeaderItem>(*this, category);
            // Held by unique_ptr until they are placed in the tree, so items that the filter
            // rejects are deleted without further work.
            std::vector<std::unique_ptr<ProjectItem>> items;
            for (symbol* name : take_names(count, atoms)) {
                auto item = std::make_unique<ProjectItem>(*this, category, name, false);
                if (viewmode == 0) {
                    long n = 0;
                    atom* refs = nullptr;
                    if (ask_long(model, "getimplicititemsforcategoryitem", category, name, &n, &refs) == 0) {
                        std::vector<t_project_implicitref> deps;
                        for (long k = 0; k < n; ++k) {
                            auto* ref = static_cast<t_project_implicitref*>(atom_getobj(refs + k));
                            // Each reference is copied by value when it passes the filter and
                            // freed either way; the array that held them is freed after the loop.
                            if (ref && filter_passes(ref->name->name, pattern))
                                deps.push_back(*ref);
                            if (ref)
                                sysmem_freeptr(ref);
                        }
                        if (refs)
                            sysmem_freeptr(refs);
                        // Grouped by category in the model's order, each group sorted by name.
                        for (auto first = deps.begin(); first != deps.end();) {
                            // Finds the end of the run that shares one category. Dependencies in
                            // categories A, A, B are sorted as two groups, the first two together
                            // and then the last alone. Equal names keep the model's order.
                            auto last = std::find_if(first, deps.end(),
                                                     [first](const auto& d) { return d.category != first->category; });
                            std::stable_sort(first, last, [](const auto& a, const auto& b) {
                                return juce::String(a.name->name).compareIgnoreCase(b.name->name) < 0;
                            });
                            first = last;
                        }
                        for (const auto& d : deps)
                            item->addSubItem(new ProjectItem(*this, d.category, d.name, true));
                    }
                }
                // An item stays if its own name matches or, in view mode 0, if one of its
                // dependencies does. With the pattern "osc", an item "main" is kept when "myosc"
                // is among its dependencies, so that the match has a row to hang under.
                const bool passes = pattern.empty() || (viewmode == 0 && item->getNumSubItems() > 0) ||
                                    filter_passes(name->name, pattern);
                if (passes)
                    items.push_back(std::move(item));
            }
            // Mode 1 sorts by name upwards and mode 2 downwards, ignoring case; other values keep
            // the model's order.
            if (sortmode == 1 || sortmode == 2)
                std::stable_sort(items.begin(), items.end(), [sortmode](const auto& a, const auto& b) {
                    const int c = juce::String(a->name->name).compareIgnoreCase(b->name->name);
                    return sortmode == 1 ? c < 0 : c > 0;
                });
            // addSubItem takes ownership of a raw pointer, hence the release.
            for (auto& item : items)
                header->addSubItem(item.release());
            // A category with no item left gets no header; the unused one is deleted at the end of
            // the pass.
            if (header->getNumSubItems() > 0)
                root_->addSubItem(header.release());
        }
    }
    // Has to wait until the new rows are in place, or there would be nothing to select.
    if (restore)
        ask(model, "regenerate_restoreselection");
    root_->treeHasChanged();
    repaint();
}

ProjectHeaderItem::ProjectHeaderItem(ProjectViewComponent& owner, symbol* c) : category(c), owner_(owner) {}

int ProjectHeaderItem::getItemHeight() const
{
    // The tree needs whole pixels: a height of 24.4 gives rows of 24, while the triangles are
    // centred on the unrounded half, 12.2.
    return juce::roundToInt(row_height());
}

void ProjectHeaderItem::paintItem(juce::Graphics& g, int width, int height)
{
    g.fillAll(theme("inspector_header_background"));
    g.setColour(theme("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    symbol* text = nullptr;
    ask(owner_.box->model, "getcategoryheadername", category, &text);
    g.setColour(theme("kivwindow_posttext"));
    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold));
    // The text begins at x 29, clear of the triangle, which ends at x 18. A category the model
    // gives no name for is drawn with an empty title.
    g.drawText(text ? text->name : "", 29, 0, width - 29, height - 1, juce::Justification::centredLeft, true);
}

void ProjectHeaderItem::paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>&, juce::Colour, bool)
{
    // With a row height of 24 the centre is 12, so an open header's triangle runs from y 8 to 16
    // and points down; a closed one points right.
    const float c = float(row_height()) / 2.0f;
    if (isOpen())
        fill_triangle(g, {{9, c - 4}, {13.5f, c + 4}, {18, c - 4}}, false);
    else
        fill_triangle(g, {{10, c - 4.5f}, {17, c}, {10, c + 4.5f}}, false);
}

void ProjectHeaderItem::itemClicked(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu()) {
        owner_.popupAddMenu(e.getScreenPosition());
        return;
    }
    // A click at the left edge toggles the row and is still reported to the model as a click.
    if (e.x <= 24)
        setOpen(!isOpen());
    ask(owner_.box->model, "headeritemclicked", category);
}

void ProjectHeaderItem::itemSelectionChanged(bool selected)
{
    if (selected)
        ask(owner_.box->model, "headeritemselected", category);
}

symbol* ProjectHeaderItem::itemAt(int index) const
{
    // The index from a drop can lie past the last item: with three items, index 3 gives null,
    // meaning no particular item. The cast also gives null for the root, whose children are
    // headers.
    auto* item = index >= 0 && index < getNumSubItems() ? dynamic_cast<ProjectItem*>(getSubItem(index)) : nullptr;
    return item ? item->name : nullptr;
}

bool ProjectHeaderItem::isInterestedInFileDrag(const juce::StringArray& files)
{
    // The root takes any files; filesDropped then sends a null category and leaves the choice to
    // the model.
    if (!category)
        return true;
    std::vector<atom> names = filename_list(files);
    // The drop position is not known at this stage, so the first item stands in for it.
    return ask_long(owner_.box->model, "candropfiles", category, itemAt(0), as_arg(long(names.size())),
                    names.data()) != 0;
}

void ProjectHeaderItem::filesDropped(const juce::StringArray& files, int index)
{
    std::vector<atom> names = filename_list(files);
    const t_atom_long added =
        ask_long(owner_.box->model, "dropfiles", category, category ? itemAt(index) : nullptr,
                 as_arg(long(names.size())), names.data());
    // The rebuild deletes this header, so it must be the last thing done here. It is skipped when
    // the model took nothing.
    if (added)
        owner_.regenerateTree();
}

bool ProjectHeaderItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& source)
{
    // The root has no category and so refuses drags from inside the program, though it accepts
    // files.
    t_jdrag* drag = category ? drag_from(source) : nullptr;
    return drag && ask_long(owner_.box->model, "item_acceptsdrag", category, itemAt(0), drag) != 0;
}

void ProjectHeaderItem::itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int index)
{
    t_jdrag* drag = drag_from(source);
    if (drag && ask_long(owner_.box->model, "item_dragdrop", category, itemAt(index), drag))
        owner_.regenerateTree();
}

juce::var ProjectHeaderItem::getDragSourceDescription()
{
    long count = 0;
    atom* atoms = nullptr;
    if (!category || ask_long(owner_.box->model, "getitemsforcategory", category, &count, &atoms) != 0)
        return {};
    const std::vector<symbol*> names = take_names(count, atoms);
    // Dragging a header drags the first item in the model's order. Without a model the count stays
    // 0, the list is empty and no drag starts.
    return names.empty() ? juce::var() : drag_of(owner_.box, category, names.front());
}

ProjectItem::ProjectItem(ProjectViewComponent& owner, symbol* c, symbol* n, bool dep)
    : category(c), name(n), dependency(dep), owner_(owner)
{
}

int ProjectItem::getItemHeight() const
{
    return juce::roundToInt(row_height());
}

void ProjectItem::paintItem(juce::Graphics& g, int width, int height)
{
    object* model = owner_.box->model;
    symbol* text = nullptr;
    symbol* kind = nullptr;
    long flags = 0;
    ask(model, "getitemincategory", category, name, &text, &kind, &flags);
    // Without a text from the model nothing is drawn, not even the background.
    if (!text)
        return;
    // A selected row is drawn at half strength while the tree lacks the keyboard focus; the others
    // alternate between two backgrounds by row number.
    if (isSelected())
        g.fillAll(theme("inspector_selectedrow").withMultipliedAlpha(getOwnerView()->hasKeyboardFocus(true) ? 1.0f : 0.5f));
    else
        g.fillAll(theme(getRowNumberInTree() % 2 ? "refbar_stripe2" : "inspector_background"));
    if (flags & PROJECT_ITEM_PARENT) {
        g.setColour(kMarkColour);
        g.drawRect(0, 0, width, height, 2);
    }
    const bool viewflat = object_attr_getlong(model, gensym("viewmode")) == 1;
    const bool isexplicit = (flags & PROJECT_ITEM_EXPLICIT) != 0;
    juce::Colour colour = theme("kivwindow_posttext");
    if (flags & PROJECT_ITEM_MISSING)
        colour = theme("kivwindow_errortext");
    // Tested after the missing flag, so an item with both flags gets the warning colour.
    if (flags & PROJECT_ITEM_LOCALCHANGED)
        colour = theme("kivwindow_warningtext");
    // In the tree view an implicit item is set in by 10 pixels, from 48 to 58. The flat view has
    // no levels, so all its names start at 48.
    const int x = isexplicit || viewflat ? 48 : 58;
    g.setColour(isexplicit ? colour : colour.withMultipliedAlpha(0.7f));
    // Top-level items are bold and items that are not local are italic. The same two flags choose
    // the font name and the style bits below, so the two calls must stay in step.
    symbol* font = preferences_getsystemfontname_style((flags & PROJECT_ITEM_TOPLEVEL) ? 1 : 0,
                                                       (flags & PROJECT_ITEM_LOCAL) ? 0 : 1);
    g.setFont(juce::Font(font ? font->name : juce::Font::getDefaultSansSerifFontName(), 13.0f,
                         ((flags & PROJECT_ITEM_TOPLEVEL) ? juce::Font::bold : 0) |
                             ((flags & PROJECT_ITEM_LOCAL) ? 0 : juce::Font::italic)));
    g.drawText(text->name, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

void ProjectItem::paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>&, juce::Colour, bool)
{
    // Only items with dependencies in view mode 0 have something to open, so the rest get no
    // triangle.
    if (getNumSubItems() == 0 || object_attr_getlong(owner_.box->model, gensym("viewmode")) != 0)
        return;
    const float c = float(row_height()) / 2.0f;
    if (isOpen())
        fill_triangle(g, {{10.5f, c - 2}, {13.5f, c + 2}, {16.5f, c - 2}}, true);
    else
        fill_triangle(g, {{11, c - 2.5f}, {16, c}, {11, c + 2.5f}}, true);
}

void ProjectItem::itemClicked(const juce::MouseEvent& e)
{
    repaintItem();
    object* model = owner_.box->model;
    if (e.mods.isPopupMenu()) {
        long count = 0;
        symbol** texts = nullptr;
        // The model allocates the array of texts and this method frees it on each path, including
        // when the count is 0.
        ask(model, "getcontextualmenu", category, name, &count, &texts);
        if (count > 0 && texts) {
            const juce::Point<int> at = e.getScreenPosition();
            // The menu runs the event loop: a rebuild of the tree may delete this item meanwhile.
            symbol* const itemcategory = category;
            symbol* const itemname = name;
            const juce::Component::SafePointer<ProjectViewComponent> owner(&owner_);
            // The popup finds its window through the patcher view.
            object* const over = owner_.view ? owner_.view : &owner_.box->b.b_ob;
            const t_atom_long chosen = jmenu_proxy_popup(count, texts, over, at.x, at.y);
            // A result of -1 means nothing was chosen. The SafePointer turns null if the component
            // was deleted while the menu was open, and the model is read again through it because
            // it may have changed meanwhile.
            if (chosen != -1 && owner)
                ask(owner->box->model, "contextualmenuresult", itemcategory, itemname, as_arg(chosen));
        }
        if (texts)
            sysmem_freeptr(texts);
        // Returns without touching a member, since this item may already be gone.
        return;
    }
    if (e.x <= 24)
        setOpen(!isOpen());
    ask(model, "categoryitemclicked", category, name, nullptr);
}

void ProjectItem::itemDoubleClicked(const juce::MouseEvent&)
{
    ask(owner_.box->model, "categoryitemdoubleclicked", category, name);
}

void ProjectItem::itemSelectionChanged(bool selected)
{
    // Losing the selection sends nulls so that the model forgets the item. When another item is
    // selected, JUCE deselects the old one first, so the new item's message arrives last and
    // stands.
    if (selected)
        ask(owner_.box->model, "categoryitemselected", category, name);
    else
        ask(owner_.box->model, "categoryitemselected", nullptr, nullptr);
}

juce::String ProjectItem::getTooltip()
{
    symbol* text = nullptr;
    ask(owner_.box->model, "getitempathname", category, name, &text);
    // With no path the string is empty, and JUCE shows no tooltip for it.
    return text ? juce::String::fromUTF8(text->name) : juce::String();
}

juce::var ProjectItem::getDragSourceDescription()
{
    return drag_of(owner_.box, category, name);
}

void ProjectItem::filesDropped(const juce::StringArray& files, int)
{
    std::vector<atom> names = filename_list(files);
    // The drop counts as made on this item, wherever in the row it falls. The rebuild deletes the
    // item, so nothing may follow it.
    if (ask_long(owner_.box->model, "dropfiles", category, name, as_arg(long(names.size())), names.data()))
        owner_.regenerateTree();
}

void ProjectItem::itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int)
{
    t_jdrag* drag = drag_from(source);
    if (!drag)
        return;
    object* model = owner_.box->model;
    juce::TreeViewItem* selected = owner_.tree().getSelectedItem(0);
    if (auto* item = dynamic_cast<ProjectItem*>(selected)) {
        // Cached before the item is deselected, because deselecting tells the model that nothing
        // is selected.
        ask(model, "regenerate_cacheselection", item->category, item->name);
        item->setSelected(false, true);
    }
    const t_atom_long handled = ask_long(model, "item_dragdrop", category, name, drag);
    // Sent whether or not the drop was taken, so a refused drop gives the user's selection back
    // too. It comes before the rebuild, which caches the selection again for itself.
    ask(model, "regenerate_restoreselection");
    if (handled)
        owner_.regenerateTree();
}

}  // namespace kiv::app::projects
