// Fill attributes of boxes: reading through the style chain, setting colours, entries and
// whole fills, the older and modern saved forms, and flat keys.
#include <thread>

#include "fills_fixture.h"
#include "kiv/qelem.h"

namespace {

using namespace kiv::test;

// The first colour of the global style's gradient, which is 96, 98 and 102 out of 255.
const Colour kElement{0.3764705882352941, 0.3843137254901961, 0.4, 1};

// Each entry can be told apart from the others and from the default: "color" is grey and neither
// end of the gradient, and the proportion is 0.3 where the global style has 0.39.
constexpr const char* kGradient =
    R"({"type": "gradient", "color": [0.5, 0.5, 0.5, 1], "color1": [1, 0, 0, 1], "color2": [0, 0, 1, 1],)"
    R"( "angle": 90, "proportion": 0.3})";

// Sets the whole fill through the "_dictionary" companion, with the dictionary as a single atom.
// Callers free it straight afterwards, so these tests also depend on the box holding its own copy.
void set_fill(void* x, t_dictionary* d)
{
    atom a;
    atom_setobj(&a, d);
    object_attr_setvalueof(x, sym("bgfillcolor_dictionary"), 1, &a);
}

TEST_F(FillTest, FourAtomsReadTheColourAndOneAtomTheDictionary)
{
    tfilled* b = filled();
    t_dictionary* g = parse(kGradient);
    set_fill(b, g);
    object_free(g);
    // Setting a whole fill gives the box a value of its own, so it stops following the style.
    EXPECT_FALSE(object_attr_getinherited(b, sym("bgfillcolor")));

    atom four[4];
    atom* av = four;
    t_atom_long ac = 4;
    ASSERT_EQ(object_attr_getvalueof(b, sym("bgfillcolor"), &ac, &av), 0);
    // The values must land in the caller's array. If the call had returned other memory, reading
    // "four" below would prove nothing.
    ASSERT_EQ(av, four);
    // The colour form answers the "color" entry, grey 0.5, and not the gradient's first colour,
    // whose red is 1.
    EXPECT_EQ(atom_getfloat(four), 0.5);
    t_dictionary* d = fill_of(b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(type_of(d), sym("gradient"));
    EXPECT_EQ(entry(d, "color1"), kRed);

    // A box without its own fill reads the global style's the same two ways.
    tfilled* plain = filled();
    // Both are in-out arguments that the earlier call may have changed, so they are set again
    // before being reused.
    av = four;
    ac = 4;
    ASSERT_EQ(object_attr_getvalueof(plain, sym("bgfillcolor"), &ac, &av), 0);
    EXPECT_EQ(atom_getfloat(four + 1), kGlobalBg[1]);
    EXPECT_EQ(entry(fill_of(plain), "color1"), kElement);

    t_fillspec fs{};
    ASSERT_EQ(object_attr_getfillspec(b, sym("bgfillcolor"), &fs), 0);
    EXPECT_EQ(fs.type, 1);
    EXPECT_NEAR(fs.angle, 90, 1e-12);
    t_jrgba mid{};
    ASSERT_EQ(object_attr_getfillcolor_atposition(b, "bgfillcolor", &mid, 0.5), 0);
    // Halfway from red to blue, the red channel goes from 1 to 0 and stands at 0.5.
    EXPECT_EQ(mid.red, 0.5);
    // "textcolor" is not a fill attribute, so the call reports an error instead of a colour.
    EXPECT_EQ(object_attr_getfillcolor_atposition(b, "textcolor", &mid, 0.5), -1);
}

TEST_F(FillTest, ColourOnABoxWithoutItsOwnFillStartsFromTheDefaultGradient)
{
    tfilled* b = filled();
    // A plain colour changes "type" and "color" only. The box first gets a copy of the inherited
    // gradient, which is why color1, color2 and the proportion of 0.39 are still there below.
    set_colour(b, "bgfillcolor", kRed);
    t_dictionary* d = fill_of(b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(type_of(d), sym("color"));
    EXPECT_EQ(entry(d, "color"), kRed);
    EXPECT_EQ(entry(d, "color1"), kElement);
    EXPECT_EQ(entry(d, "color2"), kGlobalBg);
    EXPECT_EQ(entry(d, "proportion"), Colour{0.39});
    // The global style keeps its gradient.
    tfilled* other = filled();
    // This box is made after the write. It would read a solid red here if the colour had gone into
    // the shared dictionary of the global style.
    EXPECT_EQ(type_of(fill_of(other)), sym("gradient"));
    EXPECT_EQ(entry(fill_of(other), "color"), kGlobalBg);
    // The box's "bgcolor" companion answers the solid colour.
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
}

TEST_F(FillTest, EntryOnAStyleFilledBoxChangesOnlyTheBoxsCopy)
{
    // The fill sits in the style's "default" part, so both boxes inherit one and the same gradient
    // until one of them is written to.
    t_style* s = stored(std::string(R"({"default": {"bgfillcolor": )") + kGradient +
                            R"(}, "name": "warm", "parentstyle": "", "multi": 0})",
                        p);
    tfilled* b = filled();
    tfilled* sibling = filled();
    set_style(b, "warm");
    set_style(sibling, "warm");
    EXPECT_EQ(entry(fill_of(b), "angle"), Colour{90});

    // The box has no fill of its own yet, so writing one entry has to copy the style's whole fill
    // first and then change the angle in the copy. Red in color1 shows that the other entries came
    // along; the sibling and the style must still read 90.
    object_attr_setfloat(b, sym("bgfillcolor_angle"), 45);
    EXPECT_EQ(entry(fill_of(b), "angle"), Colour{45});
    EXPECT_EQ(entry(fill_of(b), "color1"), kRed);
    EXPECT_FALSE(object_attr_getinherited(b, sym("bgfillcolor")));
    EXPECT_EQ(entry(fill_of(sibling), "angle"), Colour{90});
    atom one;
    atom* av = &one;
    t_atom_long ac = 1;
    // Asks the style itself, without going through a box, so a change to its stored dictionary
    // could not hide behind a box's copy.
    ASSERT_EQ(style_getvalueof(s, sym("bgfillcolor"), sym("bgfillcolor"), nullptr, &ac, &av, nullptr), 0);
    EXPECT_EQ(entry(static_cast<t_dictionary*>(atom_getobj(av)), "angle"), Colour{90});

    // Entries read back through their companions; a symbol entry stays a symbol.
    object_attr_setsym(b, sym("bgfillcolor_type"), sym("color"));
    EXPECT_EQ(object_attr_getsym(b, sym("bgfillcolor_type")), sym("color"));
    // Switching the type to a solid colour does not drop the gradient's entries: the second colour
    // is still blue.
    EXPECT_EQ(read_colour(b, "bgfillcolor_color2"), kBlue);
}

TEST_F(FillTest, RegisteredDictionaryByNameAndUnknownNames)
{
    tfilled* b = filled();
    t_dictionary* g = parse(kGradient);
    symbol* name = sym("fill_test_gradient");
    object_register(sym("dictionary"), name, g);
    atom av[2];
    // Two atoms, the word "dictionary" and a registered name, are a third way to pass a whole
    // fill.
    atom_setsym(av, sym("dictionary"));
    atom_setsym(av + 1, name);
    object_attr_setvalueof(b, sym("bgfillcolor"), 2, av);
    EXPECT_EQ(entry(fill_of(b), "color2"), kBlue);
    // The name is withdrawn before the dictionary is freed, so it cannot lead to freed memory.
    object_unregister(g);
    object_free(g);

    tfilled* c = filled();
    atom_setsym(av + 1, sym("no_such_fill"));
    object_attr_setvalueof(c, sym("bgfillcolor"), 2, av);
    // An empty result means there is no such entry. A box still following the global style would
    // answer kGlobalBg here, so the unknown name has not simply been ignored.
    EXPECT_EQ(entry(fill_of(c), "color2"), Colour{});
}

// Set from another thread, the whole fill waits for the main queue and is taken from a copy:
// the caller may free its dictionary at once.
TEST_F(FillTest, WholeFillFromAnotherThreadIsACopyAppliedOnTheMainQueue)
{
    tfilled* b = filled();
    std::thread([&] {
        t_dictionary* g = parse(kGradient);
        set_fill(b, g);
        object_free(g);
    }).join();
    // The thread has ended and its dictionary is freed, yet the box still inherits: the change is
    // only queued. It takes effect when sched_dequeue() runs the main queue.
    EXPECT_TRUE(object_attr_getinherited(b, sym("bgfillcolor")));
    sched_dequeue();
    EXPECT_FALSE(object_attr_getinherited(b, sym("bgfillcolor")));
    EXPECT_EQ(entry(fill_of(b), "color1"), kRed);
}

// "appversion" is a piece of JSON with its trailing comma, placed in front of "boxes"; an empty
// string gives a file that names no version.
struct LoadCase {
    const char* appversion;
    bool modern;
};

// A box entry holding both a colour and a whole fill: older files keep the colour, modern ones
// the dictionary.
TEST_F(FillTest, SavedEntryKeepsColourInOlderFilesAndDictionaryInModernOnes)
{
    const LoadCase cases[] = {
        {"", false},
        {R"("appversion": {"major": 8, "minor": 0, "revision": 0, "architecture": "x64", "modernui": 0},)", false},
        {R"("appversion": {"major": 8, "minor": 6, "revision": 0, "architecture": "x64", "modernui": 1},)", true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.appversion);
        // Each case loads into a patcher of its own, so no box from an earlier round can be the
        // first object found.
        t_jpatcher* q = new_patcher();
        t_dictionary* d = parse(std::string("{") + c.appversion +
                                R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tfilled", "bgfillcolor": [1, 0, 0, 1],)"
                                R"( "bgfillcolor_dictionary": )" +
                                kGradient + "}}]}");
        jpatcher_pastefromdictionary(q, d);
        object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(q));
        ASSERT_NE(b, nullptr);
        // This points into the box's own data, so the checks come before the patcher, and the box
        // with it, is freed.
        t_dictionary* fill = fill_of(b);
        ASSERT_NE(fill, nullptr);
        if (c.modern) {
            EXPECT_EQ(type_of(fill), sym("gradient"));
            EXPECT_EQ(entry(fill, "color1"), kRed);
            EXPECT_EQ(entry(fill, "color"), (Colour{0.5, 0.5, 0.5, 1}));
        } else {
            EXPECT_EQ(type_of(fill), sym("color"));
            EXPECT_EQ(entry(fill, "color"), kRed);
            // The saved dictionary has red in color1. Finding the default's first colour instead
            // shows that it was passed over and the saved colour was laid on the default gradient.
            EXPECT_EQ(entry(fill, "color1"), kElement);
        }
        object_free(d);
        object_free(q);
    }
    // Set outside loading, the whole fill is always taken.
    tfilled* b = filled();
    t_dictionary* g = parse(kGradient);
    // The same kind of fill set on a live box, with no file being loaded, so no file version can
    // decide the outcome.
    set_fill(b, g);
    object_free(g);
    EXPECT_EQ(type_of(fill_of(b)), sym("gradient"));
}

TEST_F(FillTest, BoxSavesItsOwnFillAsFlatKeysAndLoadsThemBack)
{
    tfilled* b = filled();
    // The "dynamiccolor" entry is there to be left out: the checks below expect the drawing
    // entries among the saved keys, but not this one.
    t_dictionary* g = parse(R"({"type": "gradient", "color1": [1, 0, 0, 1], "color2": [0, 0, 1, 1],)"
                            R"( "color": [0, 0, 1, 1], "angle": 90, "proportion": 0.3, "dynamiccolor": "x"})");
    set_fill(b, g);
    object_free(g);
    t_dictionary* saved = dictionary_new();
    jbox_appendtodictionary(&b->b, saved);
    EXPECT_EQ(entry(saved, "bgfillcolor_color1"), kRed);
    EXPECT_EQ(entry(saved, "bgfillcolor_angle"), Colour{90});
    EXPECT_FALSE(dictionary_hasentry(saved, sym("bgfillcolor_dynamiccolor")));
    // Only the flat keys are written. A colour or whole dictionary beside them would state the
    // fill twice and bring the choice between the two back at loading.
    EXPECT_FALSE(dictionary_hasentry(saved, sym("bgfillcolor")));
    EXPECT_FALSE(dictionary_hasentry(saved, sym("bgfillcolor_dictionary")));

    // An inherited fill writes nothing.
    tfilled* plain = filled();
    t_dictionary* none = dictionary_new();
    jbox_appendtodictionary(&plain->b, none);
    EXPECT_FALSE(dictionary_hasentry(none, sym("bgfillcolor_type")));
    object_free(none);

    // The flat keys come back through the entry companions.
    tfilled* back = filled(nullptr, to_json(saved));
    EXPECT_EQ(type_of(fill_of(back)), sym("gradient"));
    EXPECT_EQ(entry(fill_of(back), "color1"), kRed);
    EXPECT_EQ(entry(fill_of(back), "proportion"), Colour{0.3});
    object_free(saved);
}

// Files are outside input: a fill entry holding a dictionary is neither taken into the box's fill
// (it belongs to the file's dictionary, freed after loading) nor handed to the saved dictionary
// (both would free it).
TEST_F(FillTest, FillEntriesHoldingDictionariesAreNotTakenOrSaved)
{
    // One element of color1 is a dictionary, so that entry is refused while its neighbours load as
    // usual. The box still answers some colour for color1 rather than none.
    tfilled* flat = filled(nullptr, R"({"bgfillcolor_type": "gradient", "bgfillcolor_color1": [1, {"a": 1}, 0, 1],)"
                                    R"( "bgfillcolor_color2": [0, 0, 1, 1]})");
    EXPECT_EQ(type_of(fill_of(flat)), sym("gradient"));
    EXPECT_EQ(entry(fill_of(flat), "color2"), kBlue);
    EXPECT_NE(entry(fill_of(flat), "color1").size(), 0u);
    // filled() has already freed the parsed dictionary. Freeing the box now would free the inner
    // one a second time if the box had taken it.
    object_free(flat);

    tfilled* b = filled();
    t_dictionary* g = parse(R"({"type": "gradient", "color1": [1, 0, 0, 1], "color": {"q": 1}, "angle": 45})");
    set_fill(b, g);
    object_free(g);
    t_dictionary* saved = dictionary_new();
    jbox_appendtodictionary(&b->b, saved);
    // Only the entry holding a dictionary is left out of the saved keys; the angle beside it is
    // still written.
    EXPECT_EQ(entry(saved, "bgfillcolor_angle"), Colour{45});
    EXPECT_FALSE(dictionary_hasentry(saved, sym("bgfillcolor_color")));
    object_free(saved);
    object_free(b);
}

struct OlderDefaultCase {
    const char* keys;
    bool older;
};

TEST_F(FillTest, OlderDefaultGradientIsRecognisedWithinItsTolerances)
{
    // These are the flat keys as a box saves them, rounded to six digits: 0.376471 stands for
    // 0.37647058..., so the comparison has to allow for rounding.
    const std::string colours = R"("bgfillcolor_color1": [0.376471, 0.384314, 0.4, 1.0],)"
                                R"( "bgfillcolor_color2": [0.290196, 0.309804, 0.301961, 1.0])";
    const std::string exact = R"("bgfillcolor_type": "gradient", )" + colours;
    // The proportion has some room: 0.399 is 0.009 away from 0.39 and passes, 0.41 is 0.02 away
    // and fails. The angle has far less, since 270.001 already fails. Leaving out either key fails
    // too; no default fills the gap.
    const OlderDefaultCase cases[] = {
        {R"("bgfillcolor_angle": 270, "bgfillcolor_proportion": 0.39)", true},
        {R"("bgfillcolor_angle": 270.0, "bgfillcolor_proportion": 0.399)", true},
        {R"("bgfillcolor_angle": 270, "bgfillcolor_proportion": 0.41)", false},
        {R"("bgfillcolor_angle": 270.001, "bgfillcolor_proportion": 0.39)", false},
        {R"("bgfillcolor_proportion": 0.39)", false},
        {R"("bgfillcolor_angle": 270)", false},
    };
    for (const OlderDefaultCase& c : cases) {
        t_dictionary* d = parse("{" + exact + ", " + c.keys + "}");
        EXPECT_EQ(fill_iskiv7default(d), c.older ? 1 : 0) << c.keys;
        object_free(d);
    }
    // Each of these differs from the accepted form in one place: the first in its type, the second
    // in the red of color1, which is about 0.001 too high.
    const char* near_misses[] = {
        R"({"bgfillcolor_type": "color", "bgfillcolor_color1": [0.376471, 0.384314, 0.4, 1.0],)"
        R"( "bgfillcolor_color2": [0.290196, 0.309804, 0.301961, 1.0], "bgfillcolor_angle": 270,)"
        R"( "bgfillcolor_proportion": 0.39})",
        R"({"bgfillcolor_type": "gradient", "bgfillcolor_color1": [0.3775, 0.384314, 0.4, 1.0],)"
        R"( "bgfillcolor_color2": [0.290196, 0.309804, 0.301961, 1.0], "bgfillcolor_angle": 270,)"
        R"( "bgfillcolor_proportion": 0.39})",
    };
    for (const char* json : near_misses) {
        t_dictionary* d = parse(json);
        EXPECT_EQ(fill_iskiv7default(d), 0) << json;
        object_free(d);
    }
}

}  // namespace
