// Colour, geometry and version conversions.
#include "kiv/jconvert.h"
#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

// EXPECT_DOUBLE_EQ allows a few units in the last place, so quotients such as 227 / 255 match
// without a tolerance of their own.
void expect_colour(const t_jrgba& c, double r, double g, double b, double a)
{
    EXPECT_DOUBLE_EQ(c.red, r);
    EXPECT_DOUBLE_EQ(c.green, g);
    EXPECT_DOUBLE_EQ(c.blue, b);
    EXPECT_DOUBLE_EQ(c.alpha, a);
}

// Indices 1 to 16 are valid. Here 0, 17 and -3 must all give the same white as index 1, while 6
// gives 1, 227 / 255 and 23 / 255. Alpha is 1 throughout.
TEST(BoxPalette, IndicesOutsideTheTableGiveColourOne)
{
    struct {
        t_atom_long index;
        double r, g, b;
    } const cases[] = {
        {0, 255, 255, 255}, {17, 255, 255, 255}, {-3, 255, 255, 255},
        {1, 255, 255, 255}, {6, 255, 227, 23},   {16, 255, 138, 215},
    };
    for (const auto& c : cases) {
        t_jrgba out{};
        set_jrgba_from_boxcolor_index(c.index, &out);
        SCOPED_TRACE(c.index);
        expect_colour(out, c.r / 255, c.g / 255, c.b / 255, 1);
    }
}

// Channels are filled from the left: one value, 0.5, gives 0.5 0 0 1. A fifth value is ignored, as
// the 9 in the last case shows.
TEST(ColourAtoms, MissingChannelsAreZeroAndAlphaOne)
{
    struct {
        std::initializer_list<double> in;
        t_jrgba expected;
    } const cases[] = {
        {{}, {0, 0, 0, 1}},
        {{0.5}, {0.5, 0, 0, 1}},
        {{0.5, 0.25}, {0.5, 0.25, 0, 1}},
        {{0.5, 0.25, 0.125}, {0.5, 0.25, 0.125, 1}},
        {{0.5, 0.25, 0.125, 0.75, 9}, {0.5, 0.25, 0.125, 0.75}},
    };
    for (const auto& c : cases) {
        // For the empty list data() may be null, so the conversion must go by the count and not
        // touch the pointer.
        std::vector<atom> av = numbers(c.in);
        t_jrgba out{};
        atomstojrgba(static_cast<t_atom_long>(av.size()), av.data(), &out);
        SCOPED_TRACE(av.size());
        expect_colour(out, c.expected.red, c.expected.green, c.expected.blue, c.expected.alpha);
    }
    t_jrgba c{};
    std::vector<atom> three = numbers({1, 2, 3});
    // The attribute setter is stricter than atomstojrgba: it refuses three values instead of
    // supplying an alpha of 1.
    EXPECT_EQ(jrgba_attr_set(&c, 3, three.data()), -1);
}

TEST(AttributeGeometry, ValuesOfTheWrongLengthAreRefused)
{
    // Declared before anything that depends on it, so it is destroyed last, after the patcher has
    // been freed.
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    t_pt pt{};
    EXPECT_EQ(object_attr_getpt(p, sym("gridsize"), &pt), 0);
    EXPECT_EQ(pt.x, 15);
    EXPECT_EQ(pt.y, 15);
    // defrect holds four numbers, boguscolor four; neither is a point.
    pt = t_pt{-1, -1};
    EXPECT_EQ(object_attr_getpt(p, sym("defrect"), &pt), -1);
    // The -1 put in beforehand is still there, so a refused read leaves the caller's point
    // untouched.
    EXPECT_EQ(pt.x, -1);
    t_jrgba colour{};
    EXPECT_EQ(object_attr_getcolor(p, sym("gridsize"), &colour), -1);
    // This attribute has the right length for a colour, so the refusal is due to the null output
    // alone.
    EXPECT_EQ(object_attr_getcolor(p, sym("boguscolor"), nullptr), -1);
    EXPECT_EQ(object_attr_getpt(nullptr, sym("gridsize"), &pt), -1);

    const t_rect r{5, 6, 70, 80};
    ASSERT_EQ(object_attr_set_rect(p, sym("openrect"), &r), 0);
    t_rect back{};
    ASSERT_EQ(object_attr_get_rect(p, sym("openrect"), &back), 0);
    // The first and last members are enough to catch a shifted or shortened copy.
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.height, 80);
    object_free(p);
}

// Three lies between the two numbers of a point and the four of a rectangle, so a check for "at
// least two" would wrongly accept it.
TEST(AttributeGeometry, ThreeNumbersAreNotAPoint)
{
    PatcherLayer layer;
    // A class with a three-number attribute.
    struct holder {
        // The object header has to come first, because the allocated memory is used as an object;
        // the array is then found by its offset.
        object ob;
        double values[3];
    };
    kivclass* c = class_new("three_numbers", nullptr, nullptr, sizeof(holder), nullptr, 0);
    class_addattr(c, attr_offset_array_new("triple", sym("float64"), 3, 0, nullptr, nullptr, 0,
                                           offsetof(holder, values)));
    class_register(sym("nobox"), c);
    // The class has no constructor, so the instance is allocated directly.
    void* x = object_alloc(c);
    t_pt pt{};
    EXPECT_EQ(object_attr_getpt(x, sym("triple"), &pt), -1);
    EXPECT_EQ(object_attr_getsize(x, sym("triple"), &pt), -1);
    object_free(x);
}

TEST(DictionaryGeometry, ShortEntriesAreRefusedWithoutReadingPastThem)
{
    PatcherLayer layer;
    t_dictionary* d = dictionary_new();
    std::vector<atom> two = numbers({1, 2});
    dictionary_appendatoms(d, sym("short"), 2, two.data());
    // The nines show whether a refused read wrote anything: with two atoms, not even x and y may
    // be filled in.
    t_rect r{9, 9, 9, 9};
    EXPECT_EQ(dictionary_gettrect(d, sym("short"), &r), -1);
    EXPECT_EQ(r.x, 9);
    t_pt p{};
    EXPECT_EQ(dictionary_gettpt(d, sym("short"), &p), 0);
    EXPECT_EQ(p.y, 2);

    const t_rect full{1, 2, 3, 4};
    ASSERT_EQ(dictionary_appendtrect(d, sym("rect"), &full), 0);
    ASSERT_EQ(dictionary_gettrect(d, sym("rect"), &r), 0);
    EXPECT_EQ(r.width, 3);

    // A missing colour copies the default and reports the dictionary's error.
    const t_jrgba def{0.1, 0.2, 0.3, 0.4};
    t_jrgba out{};
    EXPECT_NE(dictionary_getdefjrgba(d, sym("nothing"), &out, &def), 0);
    expect_colour(out, 0.1, 0.2, 0.3, 0.4);
    dictionary_appendatoms(d, sym("colour"), 2, two.data());
    // A colour that is present but short is completed with 0 and alpha 1, never from the default:
    // 1 2 becomes 1 2 0 1. Values above 1 are not clamped.
    EXPECT_EQ(dictionary_getdefjrgba(d, sym("colour"), &out, &def), 0);
    expect_colour(out, 1, 2, 0, 1);
    object_free(d);
}

// A dictionary without "appversion", or with one that lacks the flag, counts as not modern.
// Without a dictionary the load in progress decides, and without a load the running application
// does, which is modern.
TEST(AppVersion, ModernUiOfPatcherDictionaries)
{
    PatcherLayer layer;
    t_dictionary* none = dictionary_new();
    t_dictionary* without_flag = dictionary_new();
    t_dictionary* version = dictionary_new();
    dictionary_appendlong(version, sym("major"), 7);
    dictionary_appenddictionary(without_flag, sym("appversion"), reinterpret_cast<object*>(version));
    t_dictionary* stamped = dictionary_new();
    ASSERT_EQ(jpatcher_appendappversiontodictionary(stamped), 0);

    EXPECT_EQ(jpatcher_dictionary_modernui(none), 0);
    EXPECT_EQ(jpatcher_dictionary_modernui(without_flag), 0);
    EXPECT_EQ(jpatcher_dictionary_modernui(stamped), 1);
    // No load in progress.
    EXPECT_EQ(sym("#PD")->binding, nullptr);
    EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 1);
    // The load in progress is asked when no dictionary is given.
    sym("#PD")->binding = without_flag;
    EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 0);
    EXPECT_EQ(jpatcher_dictionary_version(), 7);
    sym("#PD")->binding = nullptr;
    // With no load, the major version comes from bits 8 to 11 of the application's version: 0x812,
    // for instance, would give 8.
    EXPECT_EQ(jpatcher_dictionary_version(), (kivversion() >> 8) & 0xF);

    // The caller owns this dictionary, so it is freed with the others below.
    t_dictionary* fallback = jpatcher_fallback_version();
    t_atom_long major = 0;
    ASSERT_EQ(dictionary_getlong(fallback, sym("major"), &major), 0);
    EXPECT_EQ(major, 5);
    for (t_dictionary* d : {none, without_flag, stamped, fallback})
        object_free(d);
}

}  // namespace
