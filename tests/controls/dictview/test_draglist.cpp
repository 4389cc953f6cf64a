// The drag list: its components for each patcher view (list alone, or list and grid in a holder),
// the requests it relays to the last view's, and requests after a view let its components go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/methodforms.h"
#include "kiv/class.h"
#include "kiv/draglist.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test::draglist {
namespace {

using kiv::controls::DragGridView;
using kiv::controls::DragListView;
using kiv::objects::as_method;

// One log for all the doubles, in the order of their calls. It is shared because the drag list
// creates and deletes the doubles itself, and entries written by a destructor must outlive the
// object.
std::vector<std::string>& calls()
{
    static std::vector<std::string> log;
    return log;
}

// Stands in for the real list and turns each request into a line of text, its own deletion
// included, so that a test can compare whole sequences.
class ListDouble : public DragListView {
public:
    ListDouble() { root.setOpen(true); }
    juce::TreeViewItem* getRoot() override { return &root; }
    // The number is cut to a whole one: a height of 44.0 logs "row 44".
    void setRowHeight(double height) override { calls().push_back("row " + std::to_string(int(height))); }
    // Red alone is logged, in tenths: the grey with 0.5 gives "bg 5".
    void setBackgroundColour(const t_jrgba& c) override { calls().push_back("bg " + std::to_string(int(c.red * 10))); }
    void regenerateTree() override { calls().push_back("list refresh"); }
    void repaintItem(int index) override { calls().push_back("repaint " + std::to_string(index)); }
    ~ListDouble() override { calls().push_back("list deleted"); }

private:
    struct Root : juce::TreeViewItem {
        bool mightContainSubItems() override { return true; }
    } root;
};

class GridDouble : public DragGridView {
public:
    void regenerateContent() override { calls().push_back("grid refresh"); }
    ~GridDouble() override { calls().push_back("grid deleted"); }
};

// Called by the drag list for each view it opens. The new component belongs to the drag list,
// which deletes it when that view is freed; the tests never do.
DragListView* make_list(object*, object*, object*)
{
    return new ListDouble();
}
DragGridView* make_grid(object*, object*, object*)
{
    return new GridDouble();
}

// A patcher-view double that records the component it is given.
struct tview {
    // Has to stay first, as the same pointer is passed around as an object.
    object ob;
    juce::Component* contained;
};
void view_setcontainedcomponent(tview* x, object*, juce::Component* c)
{
    // Keeps the pointer without owning the component, so it must not be followed once the view has
    // been closed.
    x->contained = c;
}
kivclass* view_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("tdraglistview", nullptr, nullptr, sizeof(tview), nullptr, 0);
        class_addmethod(k, as_method(&view_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The drag list needs an owner, and an ordinary object box serves as one.
constexpr const char* kPatch = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [
    {"box": {"id": "obj-1", "kivclass": "newobj", "text": "print owner", "patching_rect": [10.0, 10.0, 80.0, 22.0]}}],
    "lines": []}})";

class DragList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The makers must be in place before a view is opened, because the components are made at
        // that moment. They are program-wide, so TearDown takes them out again.
        kiv::controls::draglist_setviewmakers(&make_list, &make_grid);
        patcher_ = load_patch(kPatch);
        ASSERT_NE(patcher_, nullptr);
        owner_ = reinterpret_cast<object*>(box_with_id(patcher_, "obj-1"));
        for (tview*& v : views_) {
            v = static_cast<tview*>(object_alloc(view_class()));
            // Set by hand, so that a test can tell a view that was given no component.
            v->contained = nullptr;
        }
        calls().clear();
    }
    void TearDown() override
    {
        // The drag list goes before the views and the owner it refers to, and before the makers
        // are reset. A test that made no list leaves the pointer null.
        if (list_)
            object_free(list_);
        for (tview* v : views_)
            object_free(v);
        object_free(patcher_);
        kiv::controls::draglist_setviewmakers(nullptr, nullptr);
    }
    void make(bool grid) { list_ = draglist_new(owner_, grid ? 1 : 0); }
    void open(int view) { object_method(list_, gensym("newpatcherview"), views_[view]); }
    void close(int view) { object_method(list_, gensym("freepatcherview"), views_[view]); }
    // A float cannot travel as a pointer-sized argument, so the size takes the call made for
    // floats.
    void size(double s) { object_method_float(list_, gensym("size"), static_cast<float>(s), nullptr); }
    // The untyped call passes pointer-sized arguments; widening to long first makes the flag fit
    // one.
    void showview(char grid) { object_method(list_, gensym("showview"), reinterpret_cast<void*>(long(grid))); }
    juce::Component* contained(int view) const { return views_[view]->contained; }
    // Swapping empties the log, so each check sees just the calls since the one before.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        out.swap(calls());
        return out;
    }

    object* list_ = nullptr;

private:
    t_jpatcher* patcher_ = nullptr;
    object* owner_ = nullptr;
    tview* views_[2] = {nullptr, nullptr};
};

TEST_F(DragList, AListAloneIsTheBoxsComponentAndTakesTheRowSize)
{
    make(false);
    open(0);
    ASSERT_NE(dynamic_cast<ListDouble*>(contained(0)), nullptr);
    // Opening the view already passes the row height of 30 to the new list, before any "size"
    // message.
    EXPECT_EQ(taken(), std::vector<std::string>{"row 30"});
    // 30 equals the height in use and is dropped; the 44 that follows differs and reaches the
    // list.
    size(30);
    EXPECT_TRUE(taken().empty()) << "an equal size changes nothing";
    size(44);
    object_method(list_, gensym("refresh"));
    object_method(list_, gensym("repaintitem"), reinterpret_cast<void*>(3L));
    t_jrgba grey{0.5, 0.5, 0.5, 1};
    object_method(list_, gensym("bgcolor"), &grey);
    // Sent last, so any effect would show up as an extra entry at the end of the expected log.
    showview(1);
    EXPECT_EQ(taken(), (std::vector<std::string>{"row 44", "list refresh", "repaint 3", "bg 5"}))
        << "showview without the grid does nothing";
}

TEST_F(DragList, WithTheGridAHolderShowsTheListFirstAndShowviewSwitches)
{
    make(true);
    open(0);
    juce::Component* holder = contained(0);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->getNumChildComponents(), 2);
    // The order of the children is fixed: the list is 0 and the grid 1. The list starts out as the
    // visible one.
    juce::Component* list = holder->getChildComponent(0);
    juce::Component* grid = holder->getChildComponent(1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(grid->isVisible());
    showview(1);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(grid->isVisible());
    showview(0);
    EXPECT_TRUE(list->isVisible());
    // Throws away what opening and switching logged, so that the refresh is checked alone. It must
    // reach the hidden grid as well as the list.
    taken();
    object_method(list_, gensym("refresh"));
    EXPECT_EQ(taken(), (std::vector<std::string>{"list refresh", "grid refresh"}));
}

TEST_F(DragList, RequestsReachTheLastViewAndNothingAfterItsComponentsGo)
{
    make(true);
    // No component exists yet, so the request must pass without one to relay to.
    object_method(list_, gensym("refresh"));
    EXPECT_TRUE(taken().empty()) << "before any view only the owner redraws";
    open(0);
    open(1);
    taken();
    // Closing the second view deletes its own pair, the grid before the list, and leaves the first
    // view's pair alive.
    close(1);
    EXPECT_EQ(taken(), (std::vector<std::string>{"grid deleted", "list deleted"}));
    // The drag list relays to the view opened last and does not fall back to an earlier one. All
    // four requests therefore go nowhere, although the first view still shows its components.
    object_method(list_, gensym("refresh"));
    size(50);
    showview(1);
    object_method(list_, gensym("repaintitem"), reinterpret_cast<void*>(0L));
    EXPECT_TRUE(taken().empty()) << "the first view's components are not the ones relayed to";
    // The first pair was out of reach of the requests but still owned, and it is deleted with its
    // own view.
    close(0);
    EXPECT_EQ(taken(), (std::vector<std::string>{"grid deleted", "list deleted"}));
}

}  // namespace
}  // namespace kiv::test::draglist
