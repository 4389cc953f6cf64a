// A real object box in a view of its patcher paints through its box view into an image.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jboxlayer.h"
#include "kiv/jpatcherview.h"
#include "kiv/objectnew.h"
#include "kiv/x11_process.h"
#include "view/patcherview_internal.h"

namespace {

// The layers as the program starts them, with the GUI toolkit and the view classes.
class Started : public kiv::test::EditorLayers {
public:
    void SetUp() override
    {
        kiv_x11_prepare_process();
        juce::initialiseJuce_GUI();
        kiv::test::EditorLayers::SetUp();
        patcherview_initclass();
        boxlayer_initclass();
    }
    void TearDown() override
    {
        kiv::test::EditorLayers::TearDown();
        juce::DeletedAtShutdown::deleteAll();
        juce::shutdownJuce_GUI();
    }
};

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

// The object box fills its box with "bgcolor" and draws the bands of its text margins in
// "color"; nothing lands in the margin of the box view.
TEST(ObjectBoxView, PaintsItsBoxIntoTheBoxViewsImage)
{
    t_jpatcher* p = kiv::test::load_patch(
        R"({"patcher": {"fileversion": 1, "boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "+ 1",)"
        R"( "patching_rect": [30, 40, 80, 22], "bgcolor": [1, 1, 1, 1], "color": [0, 0, 0, 1]}}], "lines": []}})");
    ASSERT_NE(p, nullptr);
    atom av[2];
    atom_setobj(av, p);
    atom_setsym(av + 1, gensym(""));
    auto* view = static_cast<t_patcherview*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(object_attr_setlong(view, gensym("locked"), 0), 0);
    auto* box = kiv::test::box_with_id(p, "obj-1");
    auto* bc = kiv::patcherview::as_box_component(view->component->getBoxComponent(reinterpret_cast<object*>(box)));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->getWidth(), 94);
    EXPECT_EQ(bc->getHeight(), 36);

    juce::Image img(juce::Image::ARGB, bc->getWidth(), bc->getHeight(), true);
    {
        juce::Graphics g(img);
        bc->paintEntireComponent(g, true);
    }
    EXPECT_EQ(view->jgraphics, nullptr);
    // Box-relative (x, y) is pixel (7 + x, 7 + y) at zoom 1.
    auto px = [&](int x, int y) { return img.getPixelAt(7 + x, 7 + y); };
    EXPECT_EQ(px(40, 11), juce::Colours::white);
    EXPECT_EQ(px(40, 1), juce::Colours::black);
    EXPECT_EQ(px(40, 20), juce::Colours::black);
    EXPECT_EQ(img.getPixelAt(47, 2).getAlpha(), 0);
    object_free(view);
    object_free(p);
}

}  // namespace
