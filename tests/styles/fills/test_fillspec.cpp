// Fill dictionaries read into fillspecs and written back; angle and end points.
#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "fills_fixture.h"

namespace {

using namespace kiv::test;

// The points are fractions of the filled area, from 0 to 1, and "pointsgiven" tells whether they
// came from the dictionary or were worked out from the angle.
struct SpecCase {
    const char* json;
    char pointsgiven;
    double pt1_x, pt1_y, pt2_x, pt2_y, angle;
};

TEST_F(FillTest, AngleGivesPointsAndTwoPointsGiveTheAngle)
{
    // The points of the fourth case lie 0.8 apart across and 0.4 apart down. Because y grows
    // downwards the angle is negated: atan2 gives about 26.565 degrees, which becomes -26.565 and,
    // after adding 360, 333.435. The fmod keeps the result below 360.
    const double along = std::fmod(std::atan2(0.4, 0.8) * (-180.0 / 3.14159265358979323846) + 360.0, 360.0);
    // An angle gives a line of length 0.9 through the centre: 270 runs from y 0.05 at the top to
    // 0.95, and 0 runs the same way from left to right. An empty dictionary reads as 270. Two full
    // points win over a stated angle, so the 10 in the fourth case is ignored.
    const SpecCase cases[] = {
        {R"({"angle": 270})", 0, 0.5, 0.05, 0.5, 0.95, 270},
        {R"({})", 0, 0.5, 0.05, 0.5, 0.95, 270},
        {R"({"angle": 0})", 0, 0.05, 0.5, 0.95, 0.5, 0},
        {R"({"pt1": [0.1, 0.2], "pt2": [0.9, 0.6], "angle": 10})", 1, 0.1, 0.2, 0.9, 0.6, along},
        // Without a usable second point the angle decides, whatever the fillspec held.
        {R"({"pt1": [0.1, 0.2], "angle": 270})", 0, 0.5, 0.05, 0.5, 0.95, 270},
        {R"({"pt1": [0.1, 0.2], "pt2": [0.3], "angle": 270})", 0, 0.5, 0.05, 0.5, 0.95, 270},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.json);
        t_dictionary* d = parse(c.json);
        t_fillspec fs{};
        // The fillspec starts out with wrong values everywhere, so a field the reader failed to
        // set would show up as 45 or 7.
        fs.pointsgiven = 1;
        fs.angle = 45;
        fs.pt1_x = fs.pt1_y = fs.pt2_x = fs.pt2_y = 7;
        fillspec_fromdictionary(d, &fs);
        EXPECT_EQ(fs.pointsgiven, c.pointsgiven);
        EXPECT_NEAR(fs.pt1_x, c.pt1_x, 1e-12);
        EXPECT_NEAR(fs.pt1_y, c.pt1_y, 1e-12);
        EXPECT_NEAR(fs.pt2_x, c.pt2_x, 1e-12);
        EXPECT_NEAR(fs.pt2_y, c.pt2_y, 1e-12);
        EXPECT_NEAR(fs.angle, c.angle, 1e-9);

        // Written back: the points only when they were given.
        t_dictionary* out = dictionary_new();
        fillspec_setdictionary(&fs, out);
        EXPECT_EQ(dictionary_hasentry(out, sym("pt1")) != 0, c.pointsgiven == 1);
        EXPECT_EQ(dictionary_hasentry(out, sym("pt2")) != 0, c.pointsgiven == 1);
        t_fillspec again{};
        // Reading into a zeroed fillspec shows that what was written is enough to restore the
        // angle and the end point, with or without stored points.
        fillspec_fromdictionary(out, &again);
        EXPECT_NEAR(again.angle, c.angle, 1e-9);
        EXPECT_NEAR(again.pt2_x, c.pt2_x, 1e-9);
        object_free(out);
        object_free(d);
    }
}

TEST_F(FillTest, ConversionsBetweenAngleAndPointsAreInverse)
{
    for (double a : {0.0, 33.0, 90.0, 180.0, 269.5, 359.0}) {
        t_pt p1{}, p2{};
        fillspec_pointsfromangle(&p1, &p2, a);
        // The angle comes back twice, as the return value and through the pointer. Starting at -1,
        // which no case uses, shows that the pointer really was written to.
        double back = -1;
        EXPECT_NEAR(fillspec_anglefrompoints(&back, p1.x, p1.y, p2.x, p2.y), a, 1e-9) << a;
        EXPECT_NEAR(back, a, 1e-9) << a;
    }
}

// Only a symbol can select a gradient, and any symbol other than "color" does, even the unknown
// "swirl". A number is not a symbol, so 1 still reads as a colour, as does a missing type.
TEST_F(FillTest, TypeReadsAsColourOnlyForTheColourSymbolOrANonSymbol)
{
    struct Case {
        const char* json;
        char type;
    } cases[] = {
        {R"({"type": "color"})", 0}, {R"({"type": "gradient"})", 1}, {R"({"type": "swirl"})", 1},
        {R"({"type": 0})", 0},       {R"({"type": 1})", 0},          {R"({})", 0},
    };
    for (const Case& c : cases) {
        t_dictionary* d = parse(c.json);
        t_fillspec fs{};
        fillspec_fromdictionary(d, &fs);
        EXPECT_EQ(fs.type, c.type) << c.json;
        object_free(d);
    }
}

TEST_F(FillTest, ReadingDefaultsAndColourAlongTheGradient)
{
    t_dictionary* d = parse(R"({"type": "gradient", "color1": [1, 0, 0, 1], "color2": [0, 0, 1, 0.5]})");
    t_fillspec fs{};
    fillspec_fromdictionary(d, &fs);
    EXPECT_EQ(fs.proportion, 0.5);
    EXPECT_EQ(fs.autogradient, 0);
    EXPECT_EQ(fs.color.alpha, 1);
    EXPECT_EQ(fs.color.red, 0);
    t_jrgba c{};
    // A quarter of the way along, red has fallen from 1 to 0.75 and blue has risen to 0.25. Alpha
    // is blended as well: 1 - 0.25 * 0.5 = 0.875.
    fillspec_getfillcolor_atposition(&fs, &c, 0.25);
    EXPECT_DOUBLE_EQ(c.red, 0.75);
    EXPECT_DOUBLE_EQ(c.blue, 0.25);
    EXPECT_DOUBLE_EQ(c.alpha, 0.875);
    // A position past the end is held at the end: blue is 1, where carrying the line on would give
    // 2.
    fillspec_getfillcolor_atposition(&fs, &c, 2);
    EXPECT_DOUBLE_EQ(c.blue, 1);
    // With a solid type the position no longer matters and "color" is the answer; the gradient's
    // colours are still in the fillspec but are not used.
    fs.type = 0;
    fs.color = {0.1, 0.2, 0.3, 0.4};
    fillspec_getfillcolor_atposition(&fs, &c, 0.25);
    EXPECT_DOUBLE_EQ(c.green, 0.2);
    object_free(d);

    // No dictionary: points not given, colours opaque black, the rest kept.
    fs.pointsgiven = 1;
    // An angle of 12 differs from the default of 270, so finding it again shows that it was kept
    // and not reset.
    fs.angle = 12;
    fillspec_fromdictionary(nullptr, &fs);
    EXPECT_EQ(fs.pointsgiven, 0);
    EXPECT_EQ(fs.angle, 12);
    EXPECT_EQ(fs.color1.red, 0);
    EXPECT_EQ(fs.color2.alpha, 1);
}

}  // namespace

namespace {

using namespace kiv::test;

// The dictionary's own "width" and "height" size the gradient; the box gives its origin.
TEST_F(FillTest, FillTypeFromADictionaryPlacesTheGradientInTheBox)
{
    // The expected points are origin plus fraction times size. In the first case x is 10 + 0.5 *
    // 50 = 35 and y runs from 20 + 0.05 * 50 = 22.5 to 67.5. With the dictionary's 200 by 100, x
    // becomes 110 and y runs from 25 to 115.
    struct Case {
        const char* json;
        float x1, y1, x2, y2;
    } cases[] = {
        {R"({"type": "gradient", "angle": 270})", 35, 22.5f, 35, 67.5f},
        {R"({"type": "gradient", "angle": 270, "width": 200, "height": 100})", 110, 25, 110, 115},
        {R"({"type": "gradient", "pt1": [0, 0], "pt2": [1, 1]})", 10, 20, 60, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        t_dictionary* d = parse(c.json);
        juce::FillType fill;
        jgraphics_filltype_from_dictionary(d, 10, 20, 50, 50, fill);
        // This has to stop the test on failure, because a solid fill has no gradient object and
        // the lines below would follow a null pointer.
        ASSERT_TRUE(fill.isGradient());
        EXPECT_FLOAT_EQ(fill.gradient->point1.x, c.x1);
        EXPECT_FLOAT_EQ(fill.gradient->point1.y, c.y1);
        EXPECT_FLOAT_EQ(fill.gradient->point2.x, c.x2);
        EXPECT_FLOAT_EQ(fill.gradient->point2.y, c.y2);
        object_free(d);
    }
    t_dictionary* solid = parse(R"({"type": "color", "color": [1, 0, 0, 1]})");
    juce::FillType fill;
    jgraphics_filltype_from_dictionary(solid, 0, 0, 10, 10, fill);
    EXPECT_TRUE(fill.isColour());
    EXPECT_EQ(fill.colour, juce::Colours::red);
    object_free(solid);
}

}  // namespace
