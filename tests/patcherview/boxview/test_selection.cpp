// A view's selection: the set and its side effects, the rule for locked and presentation views,
// the atom lists, and the sizing handles of selected boxes.
#include <algorithm>
#include <limits>
#include <tuple>

#include "boxview_fixture.h"
#include "component/selection.h"
#include "kiv/jaccess.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

using kiv::patcherview::SelectableComponent;
using kiv::patcherview::SizingHandle;

// A box view that refuses to be selected, like a box whose text is being edited.
class Unselectable : public SelectableComponent {
public:
    Unselectable(PatcherComponent* pc, object* box) : SelectableComponent(pc->getZoomController()), box(box) {}
    object* getObject() const override { return box; }
    symbol* getType() const override { return gensym("box"); }
    bool canSelect() const override { return false; }
    void getBoundsCanvasRelative(double& x, double& y, double& w, double& h) override { x = y = w = h = 0; }
    object* box;
};

class Selection : public BoxViewTest {
protected:
    void SetUp() override
    {
        BoxViewTest::SetUp();
        a = reinterpret_cast<object*>(paintBox(40, 30));
        b = reinterpret_cast<object*>(paintBox(40, 80));
        events().clear();
        probe(view);
    }
    int notices(const char* attr) const
    {
        const std::string want = std::string("attr_modified ") + attr;
        return static_cast<int>(std::count(events().begin(), events().end(), want));
    }
    bool flagged(object* box) { return viewOf(box)->isSelected(); }
    object* a = nullptr;
    object* b = nullptr;
};

TEST_F(Selection, TheComponentPropertyMirrorsTheSetAndChangesAreAnnounced)
{
    c->setSelectedBoxes({a, b});
    EXPECT_EQ(c->getSelectedBoxes(), (std::vector<object*>{a, b}));
    EXPECT_TRUE(flagged(a) && flagged(b));
    EXPECT_EQ(notices("selectedboxes"), 2);
    EXPECT_EQ(patcherview_isboxselected(reinterpret_cast<object*>(view), a), 1);

    // The same set again changes nothing and says nothing.
    events().clear();
    c->setSelectedBoxes({a, b});
    EXPECT_EQ(notices("selectedboxes"), 0);

    // Only the difference is applied: b stays, a leaves.
    c->setSelectedBoxes({b});
    EXPECT_EQ(notices("selectedboxes"), 1);
    EXPECT_FALSE(flagged(a));
    EXPECT_TRUE(flagged(b));
}

TEST_F(Selection, AComponentThatCannotBeSelectedStaysOutSilently)
{
    Unselectable u(c, a);
    c->getSelectedBoxSet().addToSelection(&u);
    EXPECT_FALSE(u.isSelected());
    EXPECT_EQ(c->getSelectedBoxSet().getNumSelected(), 0);
    EXPECT_EQ(notices("selectedboxes"), 0);
}

TEST_F(Selection, LockingEmptiesBothSetsAndPresentationKeepsOnlyPresentedBoxes)
{
    tbox* other = &paintBox(200, 30)->t;
    object* line = reinterpret_cast<object*>(jpatcher_doconnectobj(p, reinterpret_cast<t_jbox*>(a), 0, &other->b, 0));
    ASSERT_NE(line, nullptr);
    c->setSelectedBoxes({a, b});
    c->setSelectedLines({line});
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    EXPECT_TRUE(c->getSelectedBoxes().empty());
    EXPECT_TRUE(c->getSelectedLines().empty());
    EXPECT_FALSE(flagged(a));

    ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    ASSERT_EQ(set(b, "presentation", {num(1)}), 0);
    c->setSelectedBoxes({a, b});
    c->setSelectedLines({line});
    ASSERT_EQ(set(view, "presentation", {num(1)}), 0);
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{b});
    EXPECT_TRUE(c->getSelectedLines().empty());
    // In presentation, boxes not presented and cords cannot be selected.
    c->setSelectedBoxes({a, b});
    c->setSelectedLines({line});
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{b});
    EXPECT_TRUE(c->getSelectedLines().empty());
}

TEST_F(Selection, AtomListsPadTheSelectionAndAnswerMinusOneForNothing)
{
    tbox* third = &paintBox(40, 130)->t;
    c->setSelectedBoxes({a, b, reinterpret_cast<object*>(third)});
    t_atom_long count = 0;
    atom* atoms = nullptr;
    ASSERT_EQ(c->getSelectedBoxes(&count, &atoms, 2, 1), 0);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(atom_gettype(atoms), atomtype_none);
    EXPECT_EQ(atom_gettype(atoms + 1), atomtype_none);
    EXPECT_EQ(atom_getobj(atoms + 2), a);
    EXPECT_EQ(atom_getobj(atoms + 4), reinterpret_cast<object*>(third));
    EXPECT_EQ(atom_gettype(atoms + 5), atomtype_none);
    // A caller's array too small for the list is left alone.
    count = 5;
    EXPECT_EQ(c->getSelectedBoxes(&count, &atoms, 2, 1), -1);
    sysmem_freeptr(atoms);
    EXPECT_EQ(c->getSelectedBoxes(nullptr, &atoms, 0, 0), -1);

    atoms = reinterpret_cast<atom*>(&count);
    count = 3;
    EXPECT_EQ(c->getHiddenBoxes(&count, &atoms), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);

    atom one;
    atom_setobj(&one, b);
    ASSERT_EQ(c->setHiddenBoxes(1, &one), 0);
    ASSERT_EQ(c->getHiddenBoxes(&count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(atoms), b);
    sysmem_freeptr(atoms);
    ASSERT_EQ(c->setHiddenBoxes(0, nullptr), 0);
    EXPECT_EQ(jbox_get_hidden(b), 0);
}

// Paddings come from callers: negative or unallocatable ones are refused with nothing written,
// and a caller's array is filled in place for cords as for boxes.
TEST_F(Selection, AtomListsRefuseHostilePaddingsAndFillTheCallersArray)
{
    c->setSelectedBoxes({a});
    constexpr t_atom_long big = t_atom_long{1} << 60;
    constexpr t_atom_long most = std::numeric_limits<t_atom_long>::max();
    const std::pair<t_atom_long, t_atom_long> paddings[] = {{-1, 0}, {0, -1}, {big, 0}, {0, big}, {most, most}, {most, 0}};
    for (const auto& [before, after] : paddings) {
        t_atom_long count = 0;
        atom* atoms = nullptr;
        EXPECT_EQ(c->getSelectedBoxes(&count, &atoms, before, after), -1) << before << " " << after;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(atoms, nullptr);
    }

    tbox* other = &paintBox(200, 30)->t;
    object* line = reinterpret_cast<object*>(jpatcher_doconnectobj(p, reinterpret_cast<t_jbox*>(a), 0, &other->b, 0));
    ASSERT_NE(line, nullptr);
    c->setSelectedLines({line});
    atom mine[3];
    atom* atoms = mine;
    t_atom_long count = 3;
    ASSERT_EQ(c->getSelectedLines(&count, &atoms), 0);
    EXPECT_EQ(atoms, mine);
    EXPECT_EQ(atom_getobj(mine), line);
    count = 0;
    atoms = nullptr;
    ASSERT_EQ(c->getSelectedLines(&count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(atoms), line);
    sysmem_freeptr(atoms);
}

// Freeing the patcher while its view holds a selection frees the view with it; nothing is
// left pointing at the freed box views.
TEST_F(Selection, FreeingThePatcherWithASelectionLeavesNothingBehind)
{
    c->setSelectedBoxes({a, b});
    object_free(p);
    p = nullptr;
    view = nullptr;
    c = nullptr;
    pump();
}

// Handles by growth flags and mode, as (mode, position) pairs.
TEST_F(Selection, SizingHandlesFollowTheGrowthFlagsAndTheMode)
{
    using H = std::vector<std::pair<int, int>>;
    const std::tuple<bool, bool, bool, H> cases[] = {
        {false, false, false, {{7, 0}, {3, 2}, {3, 4}, {7, 6}}},
        {false, true, false, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {false, false, true, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {true, false, false, {{3, 3}, {7, 7}}},
        {true, false, true, {{3, 3}, {7, 7}, {1, 1}, {5, 5}, {0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {true, true, false, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {true, true, true, {{1, 1}, {5, 5}, {0, 0}, {2, 2}, {4, 4}, {6, 6}}},
    };
    auto pairs = [](const std::vector<SizingHandle>& hs) {
        H out;
        for (const auto& h : hs)
            out.emplace_back(h.mode, h.position);
        return out;
    };
    for (const auto& [presentation, growy, growboth, want] : cases)
        EXPECT_EQ(pairs(kiv::patcherview::sizing_handles(presentation, growy, growboth)), want)
            << presentation << growy << growboth;

    // A selected box has them, and loses them when deselected.
    c->setSelectedBoxes({a});
    const bool growy = jbox_get_growy(a), growboth = jbox_get_growboth(a);
    EXPECT_EQ(pairs(viewOf(a)->sizingHandles), pairs(kiv::patcherview::sizing_handles(false, growy, growboth)));
    c->setSelectedBoxes({});
    EXPECT_TRUE(viewOf(a)->sizingHandles.empty());
}

}  // namespace
}  // namespace kiv::test
