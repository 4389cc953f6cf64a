// The colour selector: its layout, the sliders' text in each display mode, the mode buttons,
// storing into a swatch and the opacity rule.
#include <memory>
#include <string>

#include "colour_fixture.h"
#include "kiv/jcolourselector.h"

namespace kiv::test::colour {
namespace {

using kiv::controls::ColourSelectorWithSwatches;
using kiv::controls::JColourSelector;

// Tests here drive a ColourSelectorWithSwatches as a user would, through its buttons, sliders and
// swatches, and read the outcome back from its current colour, its display mode and the swatch
// palette. The palette lives outside the selector, so it is reset before and after each test. The
// display mode also outlives a selector, so no test may assume which mode it starts in. Button
// clicks are posted rather than run at once, and click() runs the queue before its caller looks at
// the result.
class ColourSelector : public ::testing::Test {
protected:
    void SetUp() override { swatches_reset(); }
    void TearDown() override
    {
        // The selector goes before the palette is reset, so no live selector has its swatches
        // changed under it.
        selector.reset();
        swatches_reset();
    }
    // The fixture owns the selector. A second call builds the new one first and then destroys the
    // old, so references and child pointers from the earlier call dangle afterwards.
    ColourSelectorWithSwatches& make(int flags)
    {
        selector = std::make_unique<ColourSelectorWithSwatches>(flags, 4, 7);
        return *selector;
    }
    // Without the run_posted() below, callers would still read the state from before the click. A
    // failed assertion here ends only this helper, not the test that called it.
    static void click(juce::Button* b)
    {
        b->triggerClick();  // posts the click
        ASSERT_TRUE(run_posted());
    }

    std::unique_ptr<ColourSelectorWithSwatches> selector;
};

TEST_F(ColourSelector, Flags31At300By420LayOut56SwatchesInSevenRowsOfEight)
{
    ColourSelectorWithSwatches& s = make(31);
    EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(0, 0, 300, 420));
    const auto& swatches = s.getSwatchComponents();
    // Fatal on a wrong count, since the lines below index the vector up to 55.
    ASSERT_EQ(swatches.size(), 56u);
    // Cells 35 wide, rows 22 apart; each swatch 31 x 18.
    const juce::Rectangle<int> first = swatches[0]->getBounds();
    EXPECT_EQ(first.getWidth(), 31);
    EXPECT_EQ(first.getHeight(), 18);
    EXPECT_EQ(first.getX(), 10);
    // Swatches run row by row: number 13 is in column 13 % 8 = 5 of row 13 / 8 = 1, so it starts
    // 175 right of and 22 below the first.
    for (size_t i = 0; i < swatches.size(); ++i) {
        const juce::Rectangle<int> r = swatches[i]->getBounds();
        EXPECT_EQ(r.getX(), first.getX() + static_cast<int>(i % 8) * 35) << i;
        EXPECT_EQ(r.getY(), first.getY() + static_cast<int>(i / 8) * 22) << i;
        EXPECT_EQ(r.getWidth(), 31);
    }
    // The last row starts 6 x 22 = 132 below the first and ends 150 below it, so this holds while
    // the first row starts no lower than 270.
    EXPECT_LE(swatches[55]->getBottom(), 420);
    // The parts above: the display, the colour space beside the hue strip, four sliders and
    // the button row.
    EXPECT_EQ(s.getColourDisplay()->getBounds(), juce::Rectangle<int>(8, 8, 284, 22));
    // The square ends at 4 + 247 = 251, the hue strip starts 4 further on at 255 and ends at 296,
    // again 4 short of the selector's right edge.
    EXPECT_EQ(s.getColourSpace()->getBounds(), juce::Rectangle<int>(4, 38, 247, 100));
    EXPECT_EQ(s.getHueStrip()->getBounds(), juce::Rectangle<int>(255, 38, 41, 100));
    EXPECT_EQ(s.getSlider(3)->getBounds(), juce::Rectangle<int>(60, 207, 216, 21));
    EXPECT_EQ(s.getButton(JColourSelector::buttonSave)->getBounds(), juce::Rectangle<int>(242, 234, 47, 20));
}

TEST_F(ColourSelector, SliderTextFollowsTheDisplayMode)
{
    ColourSelectorWithSwatches& s = make(31);
    kiv::controls::JColourComponentSlider* red = s.getSlider(0);
    // Slider values run from 0 to 255 in each mode and only the text differs. Typed text is
    // clamped: hex "1ff" is 511 and gives 255, and unit "2" gives 255 as well. Unit text is scaled
    // by 255 without rounding, so "0.5" is 127.5, while 128 / 255 = 0.502 shows as "0.50".
    const struct {
        int button;
        double value;
        const char* shown;
        std::vector<std::pair<const char*, double>> typed;
    } cases[] = {
        {JColourSelector::buttonHex, 255, "FF", {{"1ff", 255}, {"ff", 255}, {"a", 10}, {"0", 0}}},
        {JColourSelector::buttonHex, 0, "0", {}},
        {JColourSelector::buttonUnit, 128, "0.50", {{"2", 255}, {"-1", 0}, {"0.5", 127.5}}},
        {JColourSelector::button255, 200, "200", {{"300", 255}, {"-4", 0}, {"17", 17}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The starting mode may be left over from an earlier test, and the second hex case finds
        // its button already on.
        if (!s.getButton(c.button)->getToggleState())
            click(s.getButton(c.button));
        // Button ids are compared directly with the mode, so the two sets of constants must keep
        // matching values.
        EXPECT_EQ(s.getDisplayMode(), c.button);
        EXPECT_EQ(red->getTextFromValue(c.value), juce::String(c.shown));
        for (const auto& [text, value] : c.typed)
            EXPECT_DOUBLE_EQ(red->getValueFromText(text), value) << text;
    }
    // The mode lasts: a new selector starts in it.
    ColourSelectorWithSwatches& again = make(31);
    // The last case clicked button255, hence this mode. Both s and red belong to the selector that
    // make() has just destroyed and must not be used from here on.
    EXPECT_EQ(again.getDisplayMode(), JColourSelector::mode255);
    EXPECT_TRUE(again.getButton(JColourSelector::button255)->getToggleState());
}

TEST_F(ColourSelector, ModeButtonsBehaveAsRadioButtons)
{
    ColourSelectorWithSwatches& s = make(31);
    // This holds in whatever mode the selector starts, because a click on a button that is on
    // leaves it on.
    click(s.getButton(JColourSelector::buttonUnit));
    ASSERT_EQ(s.getDisplayMode(), JColourSelector::modeUnit);
    // Clicked while on: stays on, nothing changes.
    click(s.getButton(JColourSelector::buttonUnit));
    EXPECT_TRUE(s.getButton(JColourSelector::buttonUnit)->getToggleState());
    EXPECT_EQ(s.getDisplayMode(), JColourSelector::modeUnit);
    click(s.getButton(JColourSelector::buttonHex));
    EXPECT_TRUE(s.getButton(JColourSelector::buttonHex)->getToggleState());
    EXPECT_FALSE(s.getButton(JColourSelector::buttonUnit)->getToggleState());
    EXPECT_FALSE(s.getButton(JColourSelector::button255)->getToggleState());
}

TEST_F(ColourSelector, StoreThenASwatchWritesTheColourThereAndEndsStoreMode)
{
    ColourSelectorWithSwatches& s = make(31);
    // An alpha of 40 makes the test notice if only the three colour channels were stored.
    s.setCurrentColour(juce::Colour(10, 20, 30).withAlpha(static_cast<juce::uint8>(40)));
    // The neighbour of swatch 5 is kept to show that the store hits just the index pressed.
    const t_jrgba before4 = swatches_getcolor(4);
    click(s.getButton(JColourSelector::buttonStore));
    ASSERT_TRUE(s.isStoreMode());
    s.swatchPressed(5);
    EXPECT_FALSE(s.isStoreMode());
    EXPECT_FALSE(s.getButton(JColourSelector::buttonStore)->getToggleState());
    EXPECT_TRUE(swatches_isdirty());
    EXPECT_EQ(s.getSwatchColour(5), juce::Colour(10, 20, 30).withAlpha(static_cast<juce::uint8>(40)));
    EXPECT_EQ(swatches_getcolor(4).red, before4.red);
    // Out of store mode a swatch gives its colour.
    s.swatchPressed(1);
    // Swatch 1 is white in the default palette, which SetUp's reset brings back.
    EXPECT_EQ(s.getCurrentColour(), juce::Colours::white);
}

TEST_F(ColourSelector, WithoutTheAlphaFlagEveryColourTakenIsOpaque)
{
    // 30 is 31 with the lowest bit cleared, the bit that allows alpha. The fourth slider still
    // exists then, only hidden, so it can be set below.
    ColourSelectorWithSwatches& s = make(30);
    EXPECT_FALSE(s.getSlider(3)->isVisible());
    const juce::Colour translucent = juce::Colour(200, 100, 50).withAlpha(static_cast<juce::uint8>(64));
    s.setCurrentColour(translucent);
    EXPECT_EQ(s.getCurrentColour().getAlpha(), 255);
    const t_jrgba swatch{0.2, 0.4, 0.6, 0.25};
    swatches_setcolor(7, &swatch);
    s.swatchPressed(7);
    EXPECT_EQ(s.getCurrentColour().getAlpha(), 255);
    // Moving the hidden alpha slider must not leak into the colour when a visible slider next
    // rebuilds it; the red of 1 proves that the second change did arrive.
    s.getSlider(3)->setValue(10, juce::sendNotificationSync);
    s.getSlider(0)->setValue(1, juce::sendNotificationSync);
    EXPECT_EQ(s.getCurrentColour().getAlpha(), 255);
    EXPECT_EQ(s.getCurrentColour().getRed(), 1);
    // Storing keeps it opaque too.
    click(s.getButton(JColourSelector::buttonStore));
    s.swatchPressed(8);
    EXPECT_EQ(swatches_getcolor(8).alpha, 1);
}

TEST_F(ColourSelector, AColourFromOutsideSendsNoChangeButTheUsersDo)
{
    ColourSelectorWithSwatches& s = make(31);
    ChangeCounter counter;
    // Messages left from building the selector run before the counter listens, so they cannot be
    // counted.
    ASSERT_TRUE(run_posted());
    s.addChangeListener(&counter);
    s.setCurrentColour(juce::Colour(1, 2, 3));
    // A change message would have been posted before this one.
    ASSERT_TRUE(run_posted());
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(s.getSlider(1)->getValue(), 2);
    s.getSlider(0)->setValue(99, juce::sendNotificationSync);
    // Change messages arrive later through the queue, so the test waits for one instead of reading
    // the count at once.
    ASSERT_TRUE(run_until([&] { return counter.count > 0; }));
    EXPECT_EQ(s.getCurrentColour().getRed(), 99);
    // The counter is a local and dies before TearDown destroys the selector, so it has to be taken
    // off the list here.
    s.removeChangeListener(&counter);
}

TEST_F(ColourSelector, TheColourSpaceAndHueStripSetTheColourFromThePointer)
{
    ColourSelectorWithSwatches& s = make(31);
    s.setCurrentColour(juce::Colours::red);
    // Saturation 1 at the right edge, brightness 1 at the top: pure red stays red.
    EXPECT_NEAR(s.hue, 0.0f, 1e-4);
    s.setHSB(0.0f, 1.0f, 0.5f);
    EXPECT_EQ(s.getCurrentColour(), juce::Colour(0.0f, 1.0f, 0.5f, 1.0f));
    // Painting at the new hue covers the square with colours of that hue.
    juce::Image image(juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
    // The image has the selector's size and is painted from its origin, so child bounds serve
    // directly as pixel positions.
    juce::Graphics g(image);
    s.paintEntireComponent(g, true);
    const juce::Rectangle<int> space = s.getColourSpace()->getBounds();
    // The sample is at (251 - 9, 38 + 8) = (242, 46), where saturation and brightness are near 1
    // but not at it, so the checks are bounds and not an exact colour.
    const juce::Colour topRight = image.getPixelAt(space.getRight() - 9, space.getY() + 8);
    EXPECT_GT(topRight.getRed(), 200);
    EXPECT_LT(topRight.getGreen(), 60);
}

}  // namespace
}  // namespace kiv::test::colour
