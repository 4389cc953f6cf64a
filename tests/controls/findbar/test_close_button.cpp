// The close button's drawing, and the "closebutton" box: refused without a dictionary, one button
// per view in the box's colours, repainted on a colour change, and one "mousedown" per click.
#include "findbar_fixture.h"

#include "kiv/jbox.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"

namespace kiv::test::findbar {
namespace {

using kiv::controls::CloseButton;

TEST_F(FindbarTest, AThirteenPixelButtonDrawsItsCrossInsetByThreeTenthsOfItsWidth)
{
    CloseButton button("Done");
    button.setSize(13, 13);
    // Ten image pixels to a button pixel: the cross runs from 39 to 91 on both diagonals.
    const juce::Image img = painted(button, 10.0f);
    const juce::Colour circle = colour_of(kCircle), cross = colour_of(kCross);
    // Three tenths of 13 is 3.9, or 39 image pixels. (42, 42) lies just past the start of the
    // cross and (35, 35) just before it, while (65, 20) is in the circle but above the middle,
    // where the diagonals meet.
    const struct {
        int x, y;
        bool on_cross;
    } points[] = {
        {65, 65, true}, {42, 42, true}, {88, 88, true}, {88, 42, true}, {42, 88, true},
        {35, 35, false}, {95, 95, false}, {95, 35, false}, {35, 95, false}, {65, 20, false},
    };
    for (const auto& p : points)
        EXPECT_TRUE(near(img.getPixelAt(p.x, p.y), p.on_cross ? cross : circle))
            << p.x << "," << p.y << " " << img.getPixelAt(p.x, p.y).toDisplayString(true);
    // Outside the circle nothing is drawn.
    EXPECT_EQ(img.getPixelAt(2, 2).getAlpha(), 0);
}

TEST_F(FindbarTest, ACloseButtonBoxNeedsADictionary)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("closebutton"), 0, nullptr), nullptr);
}

// The attributes are put right after the class name, inside the box's JSON object, so a non-empty
// string has to begin with a comma; an empty one leaves valid JSON.
std::string closebutton_patch(const std::string& attributes)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [{"box": {"id": "obj-1",
        "kivclass": "closebutton")" +
           attributes + "}}], \"lines\": []}}";
}

// Holds one patcher at a time. The box pointer comes out of that patcher, so a copy taken before a
// second load() must not be used after it.
class CloseButtonBox : public PointerTest {
protected:
    void load(const std::string& attributes)
    {
        if (patcher_)
            object_free(patcher_);
        patcher_ = load_patch(closebutton_patch(attributes));
        ASSERT_NE(patcher_, nullptr);
        t_jbox* b = box_with_id(patcher_, "obj-1");
        ASSERT_NE(b, nullptr);
        box = jbox_get_object(reinterpret_cast<object*>(b));
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        PointerTest::TearDown();
    }
    t_jrgba colour(const char* name) const
    {
        t_jrgba c{};
        // Four doubles are written starting at red, which relies on red, green, blue and alpha
        // lying next to each other in t_jrgba.
        object_attr_getdouble_array(box, gensym(name), 4, &c.red);
        return c;
    }

    object* box = nullptr;

private:
    t_jpatcher* patcher_ = nullptr;
};

TEST_F(CloseButtonBox, ItsColoursComeFromTheThemeUnlessTheFileGivesThem)
{
    load("");
    EXPECT_EQ(colour_of(colour("bgcolor")), colour_of(kCircle));
    EXPECT_EQ(colour_of(colour("color")), colour_of(kCross));
    // Only color is given here, so bgcolor must still come from the theme.
    load(R"(, "color": [0.0, 0.0, 0.0, 1.0])");
    EXPECT_EQ(colour_of(colour("bgcolor")), colour_of(kCircle));
    EXPECT_EQ(colour_of(colour("color")), juce::Colours::black);
}

TEST_F(CloseButtonBox, EveryViewsButtonRepaintsInTheNewColoursAndAClickIsOneMousedown)
{
    load(R"(, "patching_rect": [10.0, 10.0, 13.0, 13.0], "bgcolor": [0.0, 0.0, 1.0, 1.0])");
    // view1 and view2 play patcher views and get their buttons through setcontainedcomponent;
    // client is attached to the box to hear its notifications.
    Recorder view1, view2, client;
    object_method(box, gensym("newpatcherview"), view1.get());
    object_method(box, gensym("newpatcherview"), view2.get());
    ASSERT_EQ(contained().size(), 2u);
    ASSERT_NE(contained()[0], contained()[1]);
    ASSERT_EQ(object_attach_byptr_register(client.get(), box, gensym("box")), 0);

    std::vector<std::unique_ptr<tt::TestWindow>> windows;
    std::vector<std::unique_ptr<tt::PaintProbe>> probes;
    for (int i = 0; i < 2; ++i) {
        // The windows start at x 40 and 100 and are 40 wide, so neither covers the other.
        windows.push_back(std::make_unique<tt::TestWindow>(juce::Rectangle<int>{40 + 60 * i, 40, 40, 40}));
        juce::Component* button = contained()[size_t(i)];
        button->setBounds(10, 10, 13, 13);
        windows.back()->addAndMakeVisible(button);
        probes.push_back(std::make_unique<tt::PaintProbe>());
        button->addAndMakeVisible(*probes.back());
        // From (6, 6) the probe covers image pixels from 60 on, on both axes. That keeps it off
        // the points read below, (65, 20) and (50, 50), and off the pressed point (3, 9), where it
        // would take the mouse from the button.
        probes.back()->setTopLeftPosition(6, 6);
        ASSERT_TRUE(tt::settle_window(*windows.back()));
    }
    const juce::Colour blue = juce::Colours::blue;
    EXPECT_TRUE(near(painted(*contained()[0], 10.0f).getPixelAt(65, 20), blue));

    // Showing the windows may already have painted the probes, so the wait below is for a rise
    // above these counts.
    const int before[2] = {probes[0]->paints, probes[1]->paints};
    atom yellow[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(yellow + i, i == 2 ? 0.0 : 1.0);
    object_attr_setvalueof(box, gensym("bgcolor"), 4, yellow);
    ASSERT_TRUE(tt::run_until([&] { return probes[0]->paints > before[0] && probes[1]->paints > before[1]; }));
    for (juce::Component* button : contained()) {
        const juce::Image img = painted(*button, 10.0f);
        EXPECT_TRUE(near(img.getPixelAt(65, 20), juce::Colours::yellow));
        EXPECT_TRUE(near(img.getPixelAt(50, 50), colour_of(kCross)));
    }

    heard().clear();
    juce::Component& first = *contained()[0];
    ASSERT_NO_FATAL_FAILURE(move(first, {3, 9}, [&] { return first.isMouseOver(); }));
    ASSERT_NO_FATAL_FAILURE(click());
    ASSERT_TRUE(tt::run_until([] { return !heard().empty(); }));
    // The wait ends at the first message; running what is posted gives a second one the chance to
    // spoil the comparison.
    ASSERT_TRUE(tt::run_posted());
    EXPECT_EQ(heard(), std::vector<std::string>{"mousedown"});

    // A view that lets go takes its button with it.
    juce::Component::SafePointer<juce::Component> second(contained()[1]);
    // The SafePointer turns null once the button is deleted, which a raw pointer could not show.
    object_method(box, gensym("freepatcherview"), view2.get());
    EXPECT_EQ(second.getComponent(), nullptr);
    // The client is freed at the end of this body, before TearDown frees the box, so it is
    // detached first.
    object_detach_byptr(client.get(), box);
}

}  // namespace
}  // namespace kiv::test::findbar
