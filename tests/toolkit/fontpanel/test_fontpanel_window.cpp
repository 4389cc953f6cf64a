// The program's font panel window: what it shows for the targets' font, what a choice sends, and
// its keys.
#include "fontpanel_fixture.h"

namespace kiv::test::fontpanel {
namespace {

using kiv::toolkit::fontpanel::FontPanelListBox;
using kiv::toolkit::fontpanel::panel_component;
using kiv::toolkit::fontpanel::panel_object;
using kiv::toolkit::fontpanel::StringArrayListBoxModel;

// Shows the panel before each test and keeps its component, so that tests can work its lists
// directly and read what was sent from the application object's attributes.
class FontPanelWindow : public FontPanel {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since showing the panel relies on it. A failed
        // assertion here keeps the test body from running, so the tests use the panel pointer
        // without checking it.
        FontPanel::SetUp();
        ASSERT_TRUE(show_panel());
        panel = panel_component();
        ASSERT_NE(panel, nullptr);
    }

    // Returns the attribute's value as text, or an empty string if it can't be read or has no
    // value. Numbers go through std::to_string, so a size of 12 reads "12.000000" and has to be
    // compared with text made the same way.
    std::string sent(const char* attr)
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string out;
        if (object_attr_getvalueof(app, gensym(attr), &ac, &av) == 0 && ac > 0)
            out = atom_gettype(av) == atomtype_symbol ? atom_getsym(av)->name : std::to_string(atom_getfloat(av));
        // The attribute call starts from a null pointer and supplies the block itself, so this
        // function has to release it.
        sysmem_freeptr(av);
        return out;
    }

    kiv::toolkit::fontpanel::FontPanelComponent* panel = nullptr;
};

TEST_F(FontPanelWindow, SizeShowsAsTextAndSelectsItsRowWhenListed)
{
    // The text shows the exact size, the list selects only a size it contains, and the slider is
    // bound to whole steps from 1 to 100. So 10.5 puts the slider at 11, and 288 leaves it at 100
    // while the text and the row still show 288.
    const struct {
        double size;
        long mixed;
        const char* text;
        const char* row;  // null: none selected
        double slider;
    } cases[] = {
        {10.5, 0, "10.5", nullptr, 11},  // the slider moves in whole steps
        {12, 0, "12", "12", 12},
        {18, FONTPANEL_MIXED_SIZE, "", nullptr, 1},
        {288, 0, "288", "288", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // When the mixed bit is set the size passed along is not shown: 18 gives an empty text and
        // the slider's lowest value.
        jucefontpanel_setselection("DejaVu Sans", nullptr, 0, c.mixed, c.size);
        EXPECT_EQ(panel->sizeField().getText(), c.text);
        EXPECT_EQ(panel->slider().getValue(), c.slider);
        const int selected = panel->sizeList().getLastRowSelected();
        if (c.row)
            EXPECT_EQ(panel->sizeModel().getItems()[selected], c.row);
        else
            EXPECT_EQ(selected, -1);
    }
}

TEST_F(FontPanelWindow, ChoosingAStyleSendsTheFamilyWithItUnlessItIsRegular)
{
    jucefontpanel_setselection("DejaVu Sans", nullptr, 0, 0, 12);
    const juce::String family = panel->currentFamily();
    ASSERT_TRUE(family.isNotEmpty());
    // The row is looked up by name because the styles depend on the installed family. The check
    // that follows stops the test if Bold is missing, since -1 would select nothing.
    const int bold = panel->styleModel().getItems().indexOf("Bold");
    ASSERT_GE(bold, 0);
    // Choosing a style sends one combined name, such as "DejaVu Sans Bold", and the current size
    // with it.
    panel->styleList().selectRow(bold);
    EXPECT_EQ(sent("fontpanelfontname"), (family + " Bold").toStdString());
    EXPECT_EQ(sent("fontpanelfontsize"), std::to_string(12.0));

    // No style (the targets' styles differ) sends the family alone too, without a trailing blank.
    for (const char* regular : {"Regular", "regular", ""}) {
        panel->handleFontChange(family, regular, 12, true);
        EXPECT_EQ(sent("fontpanelfontname"), family.toStdString()) << regular;
    }
}

TEST_F(FontPanelWindow, AFamilyNotInstalledSelectsNoRowButIsStillSent)
{
    panel->handleFontChange("No Such Family", "Bold", 12, true);
    // The lists can only show what is installed, so no family row is selected and the styles are
    // empty. The name sent is built from the requested family and style, not from the rows.
    EXPECT_EQ(panel->familyList().getLastRowSelected(), -1);
    EXPECT_EQ(panel->styleModel().getNumRows(), 0);
    EXPECT_EQ(sent("fontpanelfontname"), "No Such Family Bold");
}

// Family names are UTF-8 from the targets to the panel and back.
TEST_F(FontPanelWindow, ANonAsciiFamilyComesBackUnchanged)
{
    // The two escaped bytes are the UTF-8 form of one accented letter. The blank after them ends
    // the second escape, which would otherwise take in any hex digit that followed.
    const char* const family = "Caf\xc3\xa9 Sans";
    jucefontpanel_setselection(family, nullptr, 0, 0, 10);
    EXPECT_EQ(panel->currentFamily(), juce::String::fromUTF8(family));
    // Only a size is chosen, but the panel sends its current family along with it, which takes the
    // name through the whole round trip.
    panel->sizeList().selectRow(panel->sizeModel().getItems().indexOf("12"));
    EXPECT_EQ(sent("fontpanelfontname"), family);
}

TEST_F(FontPanelWindow, FixedWidthOnlyListsFixedWidthFamilies)
{
    // The third argument, 1, limits the list to fixed-width families, and the later call with 0
    // brings the proportional ones back.
    jucefontpanel_setselection("DejaVu Sans Mono", nullptr, 1, 0, 12);
    const juce::StringArray& fixed = panel->familyModel().getItems();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(fixed.isEmpty());
    for (const auto& family : fixed)
        EXPECT_TRUE(jfont_isfixedwidth(family.toRawUTF8())) << family;
    EXPECT_FALSE(fixed.contains("DejaVu Sans"));
    jucefontpanel_setselection("DejaVu Sans", nullptr, 0, 0, 12);
    EXPECT_TRUE(panel->familyModel().getItems().contains("DejaVu Sans"));
}

// While only fixed-width families may be chosen, a proportional one is refused: the kept font
// is sent again, name and size, and stays shown; a fixed-width one is taken.
TEST_F(FontPanelWindow, AProportionalChoiceUnderFixedWidthOnlyKeepsTheFont)
{
    jucefontpanel_setselection("DejaVu Sans Mono", nullptr, 1, 0, 12);
    const juce::String kept = panel->currentFamily();
    ASSERT_TRUE(jfont_isfixedwidth(kept.toRawUTF8()));
    atom a;
    // The attribute gets a value that no choice here would send. Finding the kept family in it
    // afterwards shows that the name was sent again and not just left over.
    atom_setsym(&a, gensym("elsewhere"));
    object_attr_setvalueof(app, gensym("fontpanelfontname"), 1, &a);
    // The whole choice is refused, not only its family: the request is for 14, but 12 is sent and
    // the list goes back to the kept family's row.
    panel->handleFontChange("DejaVu Sans", "", 14, true);
    EXPECT_EQ(panel->currentFamily(), kept);
    EXPECT_EQ(sent("fontpanelfontname"), kept.toStdString());
    EXPECT_EQ(sent("fontpanelfontsize"), std::to_string(12.0));
    EXPECT_EQ(panel->familyList().getLastRowSelected(), panel->familyModel().getItems().indexOf(kept));

    panel->handleFontChange(kept, "", 14, true);
    EXPECT_EQ(sent("fontpanelfontsize"), std::to_string(14.0));
    // Without the restriction the proportional family is taken.
    jucefontpanel_setselection(kept.toRawUTF8(), nullptr, 0, 0, 12);
    panel->handleFontChange("DejaVu Sans", "", 12, true);
    EXPECT_EQ(sent("fontpanelfontname"), "DejaVu Sans");
}

TEST_F(FontPanelWindow, SliderArrowsStopAtTheRange)
{
    // The two ends differ in what the key handler returns. Down at 1 is not handled, while up at
    // 100 is handled although the value stays at 100.
    const struct {
        double from;
        int key;
        double to;
        bool handled;
    } cases[] = {
        {1, juce::KeyPress::downKey, 1, false},
        {100, juce::KeyPress::upKey, 100, true},
        {12, juce::KeyPress::upKey, 13, true},
        {12, juce::KeyPress::downKey, 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        jucefontpanel_setselection("DejaVu Sans", nullptr, 0, 0, c.from);
        // Zero marks the attribute as untouched. If the arrow changes nothing it must still be 0
        // at the end, while 12 with the up key must turn it into 13.
        pick("fontpanelfontsize", number(0));
        EXPECT_EQ(panel->slider().keyPressed(juce::KeyPress(c.key)), c.handled);
        // A changed size arrives on a posted message, so it has to be waited for.
        if (c.to != c.from)
            EXPECT_TRUE(run_until([&] { return sent("fontpanelfontsize") == std::to_string(c.to); }));
        else  // a size sent would be on a message posted before this one
            EXPECT_TRUE(run_posted());
        EXPECT_EQ(panel->slider().getValue(), c.to);
        EXPECT_EQ(panel->currentSize(), static_cast<float>(c.to));
        EXPECT_EQ(sent("fontpanelfontsize"), std::to_string(c.to == c.from ? 0.0 : c.to));
    }
}

TEST_F(FontPanelWindow, TheWindowIsOnlyPlacedAndTheRestIsRefused)
{
    object* x = panel_object();
    ASSERT_NE(x, nullptr);
    atom four[4] = {number(10.2), number(20.7), number(300.1), number(200)};
    // Both attributes refuse a write even with four values. The title is read again below to show
    // that it is still "Fonts".
    for (const char* refused : {"bgcolor", "title"})
        EXPECT_EQ(object_attr_setvalueof(x, gensym(refused), 4, four), -1) << refused;
    // The window's place needs exactly four numbers, so three are refused.
    EXPECT_EQ(object_attr_setvalueof(x, gensym("windowrect"), 3, four), -1);
    EXPECT_EQ(object_attr_getsym(x, gensym("title")), gensym("Fonts"));
    // The window offers the close command but not save.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("updatecommand"), gensym("close"))), 1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("updatecommand"), gensym("save"))), 0);
}

// The panel object before any show, as the window reads it.
TEST(FontPanelWindowBeforeShow, ReportsItsPlaceAsOneHundredOneHundred)
{
    // This test does without the fixture, which would show the panel, so it starts and ends the
    // core itself.
    ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
    EXPECT_EQ(jucefontpanel_isvisible(), 0);
    jucefontpanel_setselection("DejaVu Sans", nullptr, 0, 0, 12);  // nothing to show it in yet
    EXPECT_EQ(panel_component(), nullptr);
    // The panel object is available even though no window component has been made yet.
    object* x = panel_object();
    ASSERT_NE(x, nullptr);
    // The array starts at zero, so the two values of 100 can only come from the attribute.
    double rect[4] = {};
    EXPECT_EQ(object_attr_getdouble_array(x, gensym("windowrect"), 4, rect), 4);
    EXPECT_EQ(rect[0], 100);
    EXPECT_EQ(rect[1], 100);
    // The quit tasks run while the core is still up, so this call has to come before the shutdown.
    quittask_exec();
    kiv_core_deinit();
}

// Type-to-select over a list of its own.
class TypeToSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setItems({"Arial", "Courier", "Hack", "Helvetica", "Herald", "Hoefler", "Times"});
        // The list needs its model and an update of its content before a row can be selected. Row
        // 1, "Courier", matches none of the letters typed in the tests, so a successful search
        // always moves the selection.
        list.setModel(&model);
        list.updateContent();
        list.selectRow(1);
        // The list reads the time from the test's own counter, which makes pauses exact and needs
        // no waiting.
        list.clock = [this] { return now; };
    }
    // The model is declared after the list and so is destroyed first. Detaching it here keeps the
    // list from holding a pointer to a model that is gone.
    void TearDown() override { list.setModel(nullptr); }

    // Types the keys one by one and returns the text of the row then selected. The time advances
    // before each key, so the step is also the pause since the previous call. Each key must be
    // taken by the list, even if it finds no item.
    juce::String type(const char* keys, juce::uint32 step_ms = 100)
    {
        for (const char* k = keys; *k; ++k) {
            now += step_ms;
            EXPECT_TRUE(list.keyPressed(juce::KeyPress(*k, 0, static_cast<juce::juce_wchar>(*k))));
        }
        return model.getItems()[list.getLastRowSelected()];
    }

    FontPanelListBox list;
    // The model is built with a reference to the list, so the list has to be declared before it.
    StringArrayListBoxModel model{list, juce::Font(12.0f)};
    juce::uint32 now = 5000;
};

TEST_F(TypeToSelect, ALetterTypedAgainStepsThroughItsItems)
{
    // No item begins with "hh", so a repeated letter moves on to the next item with that letter
    // instead of narrowing the search.
    EXPECT_EQ(type("h"), "Hack");
    EXPECT_EQ(type("h"), "Helvetica");
    EXPECT_EQ(type("h"), "Herald");
}

TEST_F(TypeToSelect, MoreLettersNarrowTheSearch)
{
    // The "h" alone finds "Hack" and the "e" moves on to "Helvetica". The "r" comes 100 ms later
    // in a new call and still extends the search to "her", which finds "Herald".
    EXPECT_EQ(type("he"), "Helvetica");
    EXPECT_EQ(type("r"), "Herald");
    EXPECT_EQ(type("H"), "Herald");  // "herh" still matches no item: the row stays
}

TEST_F(TypeToSelect, APauseOverASecondStartsAnew)
{
    EXPECT_EQ(type("h"), "Hack");
    EXPECT_EQ(type("e", 1001), "Hack");  // a search for "e" alone: none, the row stays
    // After 1001 ms the earlier letter is forgotten, while the 1000 ms on the next line still
    // continue the search, so the limit itself counts as within the second.
    EXPECT_EQ(type("t", 1001), "Times");
    EXPECT_EQ(type("a", 1000), "Times");  // "ta" within the second: no item, stays
}

TEST_F(TypeToSelect, ChoosingByTypingTellsTheListeners)
{
    struct Heard : StringArrayListBoxModel::Listener {
        void onIemSelected(StringArrayListBoxModel*, const juce::String& item) override { items.add(item); }
        juce::StringArray items;
    } heard;
    model.addListener(&heard);
    type("t");
    // Selecting by text moves the row to "Hack" at index 2 without telling the listeners, so
    // "Times", chosen by typing, is the only item heard.
    model.selectText("Hack");
    EXPECT_EQ(heard.items, juce::StringArray({"Times"}));
    EXPECT_EQ(list.getLastRowSelected(), 2);
}

}  // namespace
}  // namespace kiv::test::fontpanel
