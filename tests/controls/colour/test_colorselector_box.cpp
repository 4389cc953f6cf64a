// The "colorselector" box: its colour from "list" and the attribute, the selector it puts in a
// view, and the panel it tells about changes.
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "kiv/jcolourselector.h"

namespace kiv::test::colour {
namespace {

using kiv::controls::ColourSelectorWithSwatches;

// A view that keeps the component it is given to contain.
struct tholder {
    object ob;
    juce::Component* contained;
};

// The view keeps only the bare pointer and frees nothing; a later call overwrites the earlier one,
// so the contained field shows the last component handed over. The sender argument is ignored.
void tholder_setcontained(tholder* x, object*, juce::Component* c)
{
    x->contained = c;
}

// A panel that counts "colorchanged" and keeps the last colour.
struct tpanel {
    object ob;
    long changed;
    t_jrgba last;
};

// Copies the colour out of the pointer, so a test can still read it after the message has
// returned.
void tpanel_colorchanged(tpanel* x, const t_jrgba* c)
{
    ++x->changed;
    x->last = *c;
}

class ColorSelectorBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test but class registration lasts for the process, so finding
        // tholder means both classes were registered by an earlier test.
        if (!class_findbyname(gensym("nobox"), gensym("tholder"))) {
            kivclass* c = class_new("tholder", nullptr, nullptr, sizeof(tholder), nullptr, 0);
            class_addmethod(c, as_method(&tholder_setcontained), "setcontainedcomponent", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
            c = class_new("tpanel", nullptr, nullptr, sizeof(tpanel), nullptr, 0);
            class_addmethod(c, as_method(&tpanel_colorchanged), "colorchanged", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        // As the patcher makes boxes of dictionary classes: the dictionary names the patcher.
        t_dictionary* d = dictionary_new();
        dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
        atom av = O(d);
        box = static_cast<object*>(object_new_typed(gensym("box"), gensym("colorselector"), 1, &av));
        // Takes the entry out without freeing its value, so that freeing the dictionary leaves the
        // patcher alive for the rest of the test.
        dictionary_chuckentry(d, gensym("#P"));
        object_free(d);
        ASSERT_NE(box, nullptr);
        view = reinterpret_cast<tholder*>(make("tholder"));
        panel = reinterpret_cast<tpanel*>(make("tpanel"));
        object_method(box, gensym("setpanel"), panel);
        // Registers the box and attaches it to itself, so it is notified of changes to its own
        // attributes.
        object_attach_byptr_register(box, box, gensym("box"));
    }
    void TearDown() override
    {
        // The patcher goes first, while the view and panel that the box was given pointers to
        // still exist.
        if (patcher)
            object_free(patcher);
        object_free(view);
        object_free(panel);
    }

    // Gives null when the view contains nothing or another kind of component, so tests check the
    // result before using it.
    ColourSelectorWithSwatches* component() { return dynamic_cast<ColourSelectorWithSwatches*>(view->contained); }
    // Sends the values as float atoms, with the vector's size as the atom count, so a test can
    // send a list of any length.
    void list(std::vector<double> values)
    {
        std::vector<atom> av(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setfloat(&av[i], values[i]);
        object_method_typed(box, gensym("list"), static_cast<t_atom_long>(av.size()), av.data(), nullptr);
    }

    object* patcher = nullptr;
    object* box = nullptr;
    tholder* view = nullptr;
    tpanel* panel = nullptr;
};

TEST_F(ColorSelectorBox, IsMadeOnlyFromADictionary)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("colorselector"), 0, nullptr), nullptr);
}

TEST_F(ColorSelectorBox, AListOfFourColoursTheSelectorWithoutAChangeMessage)
{
    object_method(box, gensym("newpatcherview"), view);
    ColourSelectorWithSwatches* selector = component();
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isEmbedded());
    EXPECT_EQ(selector->getFlags(), 31);
    // Delivers whatever making the selector posted, so the baseline count and the new listener see
    // only what the lists cause.
    ASSERT_TRUE(run_posted());
    const long changed_before = panel->changed;
    ChangeCounter counter;
    selector->addChangeListener(&counter);

    list({1, 0, 0});  // three atoms: nothing
    // Red would read 1 here had the short list been taken.
    EXPECT_EQ(colour_of(box, "color")[0], 0);
    list({1, 0.5, 0, 1});
    EXPECT_EQ(colour_of(box, "color"), (std::vector<double>{1, 0.5, 0, 1}));
    // Green 0.5 scales to 127.5 and rounds to 128; alpha 1 matches the opaque three-argument
    // colour.
    EXPECT_EQ(selector->getCurrentColour(), juce::Colour(255, 128, 0));
    // A change message would have been posted before this one.
    ASSERT_TRUE(run_posted());
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(panel->changed, changed_before);
    // The counter lives on the stack and the selector is deleted next, so the listener must come
    // off while both exist.
    selector->removeChangeListener(&counter);
    object_method(box, gensym("freepatcherview"), view);  // the box deletes the selector
}

TEST_F(ColorSelectorBox, SettingTheColourAttributeTellsThePanel)
{
    const double c[4] = {0, 0.25, 0.5, 1};
    object_attr_setdouble_array(box, gensym("color"), 4, c);
    // No view or message loop is involved: the panel is told once, before the attribute call
    // returns.
    EXPECT_EQ(panel->changed, 1);
    EXPECT_EQ(panel->last.blue, 0.5);
}

TEST_F(ColorSelectorBox, AColourPickedInTheSelectorBecomesTheBoxsColour)
{
    object_method(box, gensym("newpatcherview"), view);
    ColourSelectorWithSwatches* selector = component();
    ASSERT_NE(selector, nullptr);
    selector->takeColour(juce::Colour(0, 0, 255));
    // The pick reaches the box through posted messages, so the test runs them until blue, at index
    // 2, becomes 1.
    ASSERT_TRUE(run_until([&] { return colour_of(box, "color")[2] == 1; }));
    EXPECT_EQ(colour_of(box, "color"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_GE(panel->changed, 1);
}


}  // namespace
}  // namespace kiv::test::colour
