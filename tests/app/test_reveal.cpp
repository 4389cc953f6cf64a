// Revealing objects in the program's windows: the holding patcher, showing and tinging boxes (the
// first 256 of a longer list), only where a view exists for the "if visible" form, the
// application object's "tinge" and "showtinge" on a fronted patcher, and console rows of freed
// objects.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/view_support.h"
#include "appobject/app_files.h"
#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "overlays/overlays.h"

namespace {

using kiv::test::TempFolder;

// Two named boxes far apart: "near" at (20, 20) and "far" at (400, 300).
constexpr const char* kTwoBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 600.0, 450.0 ],
  "boxes" : [
    { "box" : { "id" : "obj-1", "kivclass" : "newobj", "varname" : "near", "patching_rect" : [ 20.0, 20.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-2", "kivclass" : "newobj", "varname" : "far", "patching_rect" : [ 400.0, 300.0, 50.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

// Each case starts with running layers and a two.kivpat file in its own temporary folder, but with
// no patcher yet. A case either calls open() or, like the fronted one, sets patcher_ and view_
// itself, because tinges() reads the view and TearDown() frees the patcher.
class Reveal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the body of the case, but TearDown() still runs, with
        // patcher_ null.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        file_ = folder_.path() + "/two.kivpat";
        std::ofstream(file_) << kTwoBoxes;
    }

    void TearDown() override
    {
        // The patcher goes first, while the layers it was opened under are still running; it is
        // null when a case stopped before opening one.
        if (patcher_)
            freeobject(reinterpret_cast<object*>(patcher_));
        kiv::app::stop_layers();
    }

    void open()
    {
        // Fills patcher_ and view_. A failing ASSERT returns only from this method, so cases wrap
        // the call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with null boxes.
        kiv::test::open_in_view(file_, patcher_, view_);
        near_ = static_cast<object*>(object_method(patcher_, gensym("getnamedbox"), gensym("near")));
        far_ = static_cast<object*>(object_method(patcher_, gensym("getnamedbox"), gensym("far")));
        ASSERT_NE(near_, nullptr);
        ASSERT_NE(far_, nullptr);
    }

    std::vector<juce::Rectangle<int>> tinges() const
    {
        std::vector<juce::Rectangle<int>> out;
        auto& state = view_->component->overlays();
        // A tinge may be in either list, so both are gathered and a case need not know which one
        // holds it.
        for (auto* list : {&state.tingeComponents, &state.runningTinges})
            for (const auto& t : *list)
                out.push_back(t->getBounds());
        return out;
    }

    TempFolder folder_;
    std::string file_;
    // Freed by TearDown(), so a case that frees it earlier must set it back to null.
    t_jpatcher* patcher_ = nullptr;
    t_patcherview* view_ = nullptr;
    object* near_ = nullptr;
    object* far_ = nullptr;
};

TEST_F(Reveal, TheHoldingPatcherOfABoxAndOfItsObject)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The holding patcher is found both from the box and from the object inside the box.
    EXPECT_EQ(object_patcher(near_), reinterpret_cast<object*>(patcher_));
    EXPECT_EQ(object_patcher(jbox_get_object(near_)), reinterpret_cast<object*>(patcher_));
    // A dictionary sits in no patcher, so there is nothing to find or to open, even with the flag
    // at 1.
    auto* loose = reinterpret_cast<object*>(dictionary_new());
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(object_patcher(loose), nullptr);
    EXPECT_EQ(object_reveal(loose, 1), nullptr);
    freeobject(loose);
    // The patcher already has a view, so both values of the flag give that same view and no new
    // one.
    EXPECT_EQ(object_reveal(near_, 0), reinterpret_cast<object*>(view_));
    EXPECT_EQ(object_reveal(near_, 1), reinterpret_cast<object*>(view_));
}

TEST_F(Reveal, SelectingAnObjectUnlocksTheViewAndSelectsItsBox)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Locked first, so that the 0 read afterwards can only come from the selection.
    patcherview_set_locked(reinterpret_cast<object*>(view_), 1);
    object* x = jbox_get_object(far_);
    // The list holds the object inside the box, while the attribute read below gives the box
    // itself.
    object_select(nullptr, &x);
    EXPECT_EQ(patcherview_get_locked(reinterpret_cast<object*>(view_)), 0);
    long ac = 0;
    atom* av = nullptr;
    // With av null on entry the call allocates the atoms, and the caller has to free them.
    ASSERT_EQ(object_attr_getvalueof(view_, gensym("selectedboxes"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), far_);
    sysmem_freeptr(av);
}

TEST_F(Reveal, ShowingTingesTheFirst256Objects)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // 300 objects: indexes 0 to 255 are the near box and 256 to 299 the far one, so the far box
    // lies wholly past the limit.
    std::vector<object*> objects(256, near_);
    objects.insert(objects.end(), 44, far_);
    object_show(static_cast<t_atom_long>(objects.size()), objects.data(), nullptr);
    const auto shown = tinges();
    // The same box 256 times over gives one tinge. The near box ends at x 70 and y 42 and the far
    // one starts at 400, 300, so bounds under 200 rule the far box out.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LT(shown[0].getRight(), 200) << shown[0].toString();
    EXPECT_LT(shown[0].getBottom(), 200) << shown[0].toString();
    // One object past the first 256 is all it takes to reach the far box.
    objects.resize(257);
    // Index 0 is inside the first 256, so a list of 257 is still shown up to the limit rather than
    // refused as a whole.
    objects[0] = far_;
    object_show(static_cast<t_atom_long>(objects.size()), objects.data(), nullptr);
    // Looks for any rectangle that reaches the far box (right edge 450) instead of counting, since
    // the near box is in the list too.
    bool reached = false;
    for (const auto& r : tinges())
        reached |= r.getRight() > 400;
    EXPECT_TRUE(reached);
}

TEST_F(Reveal, TheApplicationTingesNamedBoxesOfAFrontedPatcher)
{
    // The application object is reached through the binding of the symbol "kiv".
    object* app = static_cast<object*>(gensym("kiv")->binding);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // Splits the full path into a path number and a file name, which "openfilefront" takes after
    // the front name.
    ASSERT_EQ(path_frompathname(file_.c_str(), &path, name), 0);
    atom av[3];
    atom_setsym(av, gensym("reveal_front"));
    atom_setsym(av + 1, gensym(name));
    atom_setlong(av + 2, path);
    object_method_typed(app, gensym("openfilefront"), 3, av, nullptr);
    auto* fronted = reinterpret_cast<t_jpatcher*>(kiv::app::app_openfront(gensym("reveal_front")));
    ASSERT_NE(fronted, nullptr);
    // Without a view, "tinge" shows nothing and opens nothing.
    atom names[3];
    atom_setsym(names, gensym("reveal_front"));
    atom_setsym(names + 1, gensym("far"));
    // Matches no box in the file; the single tinge expected below shows that such a name is passed
    // over without stopping the rest.
    atom_setsym(names + 2, gensym("nosuchbox"));
    object_method_typed(app, gensym("tinge"), 3, names, nullptr);
    EXPECT_EQ(jpatcher_get_firstview(reinterpret_cast<object*>(fronted)), nullptr);
    // "showtinge" opens the window and tinges the far box.
    object_method_typed(app, gensym("showtinge"), 3, names, nullptr);
    // Handed to the fixture, so that tinges() can read the view and TearDown() frees the patcher.
    patcher_ = fronted;
    view_ = reinterpret_cast<t_patcherview*>(jpatcher_get_firstview(reinterpret_cast<object*>(fronted)));
    ASSERT_NE(view_, nullptr);
    const auto shown = tinges();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(shown[0].getRight(), 400);
    // A front name the table does not hold does nothing.
    atom_setsym(names, gensym("not_fronted"));
    object_method_typed(app, gensym("showtinge"), 3, names, nullptr);
    // The one tinge left is the far box's from the call before.
    EXPECT_EQ(tinges().size(), 1u);
}

// An object inside a bpatcher is revealed in a window of the bpatcher's own patcher rather than
// in the bpatcher's embedded view; a second reveal fronts that same view.
TEST_F(Reveal, AnObjectInsideABpatcherOpensItsOwnWindow)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* bp = static_cast<object*>(
        newobject_sprintf(patcher_, "@kivclass bpatcher @embed 1 @patching_rect 240.0 150.0 120.0 80.0"));
    ASSERT_NE(bp, nullptr);
    // The bpatcher's own patcher, into which the new box goes.
    object* inner = reinterpret_cast<t_jbox*>(bp)->b_firstin;
    ASSERT_NE(inner, nullptr);
    auto* box = static_cast<object*>(
        newobject_sprintf(inner, "@kivclass newobj @text \"t b\" @patching_rect 10.0 10.0 40.0 22.0"));
    ASSERT_NE(box, nullptr);
    // Taken before the reveal, so that the view it returns can be told from the embedded one.
    object* embedded = jpatcher_get_firstview(inner);
    object* view = object_reveal(box, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view, embedded);
    EXPECT_EQ(patcherview_get_patcher(view), inner);
    object* holder = nullptr;
    object_method(view, gensym("getholder"), &holder);
    EXPECT_NE(holder, nullptr);
    EXPECT_EQ(object_reveal(box, 1), view);
    // The embedded view and the window's: the second reveal added none.
    EXPECT_EQ(object_attr_getlong(inner, gensym("numviews")), 2);
}

TEST_F(Reveal, AConsoleRowOfAFreedObjectRevealsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The row is made for the object inside the box, which goes when the box is freed below.
    kiv::app::Postrow* row = kiv::app::postrow_new(jbox_get_object(near_), 0, 0, "from near", 0, nullptr);
    ASSERT_NE(row, nullptr);
    kiv::app::postrow_reveal(row);
    EXPECT_EQ(tinges().size(), 1u);
    freeobject(near_);
    // Cleared so that nothing uses the freed box through the fixture.
    near_ = nullptr;
    kiv::app::postrow_reveal(row);
    kiv::app::postrow_select(row);
    // Still the tinge of the first reveal; the two calls after the free added nothing.
    EXPECT_EQ(tinges().size(), 1u);
    kiv::app::postrow_free(row);
}

}  // namespace
