// The message table: refusals, argument reading, autofill and relative coordinates.
#include <cmath>
#include <limits>

#include "graphics/scripted/mgraphics_fixture.h"
#include "classes/method_call.h"

namespace {

using namespace kiv::test;

using Dispatcher = t_kiv_err (*)(void*, symbol*, long, atom*);

TEST_F(Mgraphics, RefusedMessagesPostTheirErrorAndLeaveTheContext)
{
    t_mgraphics* x = standalone(40, 40);
    // A rectangle needs four numbers. The message is refused as a whole, with no use made of the
    // three that came.
    send(x, "rectangle", {L(1), L(2), L(3)});
    EXPECT_TRUE(console_.contains("mgraphics: not enough arguments for rectangle"));
    EXPECT_EQ(extents(x->context)[0], 1e9);  // nothing added

    // A client that holds the dispatcher may call it with any selector.
    auto dispatch = kiv::objects::method_as<Dispatcher>(object_getmethod(x, gensym("move_to")));
    ASSERT_NE(dispatch, nullptr);
    atom two[2] = {L(1), L(1)};
    dispatch(x, gensym("frobnicate"), 2, two);
    EXPECT_TRUE(console_.contains("mgraphics: frobnicate is an unrecognized method"));

    // Attached, before the client installs a context.
    t_mgraphics* attached = make("mgraphics", {O(x)});
    EXPECT_EQ(attached->context, nullptr);
    send(attached, "move_to", {L(1), L(1)});
    EXPECT_TRUE(console_.contains("mgraphics: no jgraphics context"));
}

TEST_F(Mgraphics, NumbersAfterTheNeededOnesAreIgnoredAndNonFiniteOnesAreZero)
{
    t_mgraphics* x = standalone(40, 40);
    // The fifth number is dropped without an error, and the result code stays 0.
    EXPECT_EQ(send(x, "rectangle", {L(10), L(10), L(20), L(20), L(99)}), 0);
    EXPECT_EQ(extents(x->context), (std::vector<double>{10, 10, 30, 30}));

    send(x, "move_to", {F(std::numeric_limits<double>::quiet_NaN()), F(std::numeric_limits<double>::infinity())});
    EXPECT_EQ(current_point(x->context), (std::vector<double>{0, 0}));
}

// With autofill on, the rectangle is filled at once and its path cleared. The three line messages
// enclose a triangle that contains (28, 22), yet that pixel stays clear and the path stays open
// for more segments.
TEST_F(Mgraphics, AutofillFillsShapesOnly)
{
    t_mgraphics* x = standalone(40, 40);
    object_attr_setlong(x, gensym("autofill"), 1);
    send(x, "set_source_rgba", {L(1), L(0), L(0), L(1)});
    send(x, "rectangle", {L(0), L(0), L(10), L(10)});
    EXPECT_EQ(pixel(x->surface, 5, 5).r, 255);
    EXPECT_EQ(extents(x->context)[0], 1e9);  // the path was used up

    send(x, "move_to", {L(20), L(20)});
    send(x, "line_to", {L(30), L(20)});
    send(x, "line_to", {L(30), L(30)});
    EXPECT_EQ(current_point(x->context), (std::vector<double>{30, 30}));
    EXPECT_EQ(pixel(x->surface, 28, 22).a, 0);
}

// Relative coordinates on a 200 by 100 object: each message and where it leaves the path.
struct RelativeCase {
    const char* selector;
    std::vector<double> args;
    // The number of values follows from read: two for a point or a translation, four for bounds.
    std::vector<double> expected;  // current point, extents or matrix translation
    enum { point, bounds, translation } read;
};

// One unit is half the height on both axes, here 50 pixels. Points count from the centre with y
// upwards, so (-2, 1) becomes (100 - 2 * 50, 50 - 1 * 50) = (0, 0). Relative steps are scaled and
// have y flipped: (1, 1) from (100, 50) leads to (150, 0). Sizes and translate are scaled with no
// flip, so translate by (1, 1) gives (50, 50).
TEST_F(Mgraphics, RelativeCoordinatesMapToTheRecordedSize)
{
    const RelativeCase cases[] = {
        {"move_to", {0, 0}, {100, 50}, RelativeCase::point},
        {"line_to", {-2, 1}, {0, 0}, RelativeCase::point},
        {"rectangle", {-1, 1, 1, 1}, {50, 0, 100, 50}, RelativeCase::bounds},
        {"translate", {1, 1}, {50, 50}, RelativeCase::translation},
        {"rel_line_to", {1, 1}, {150, 0}, RelativeCase::point},  // from (100, 50)
    };
    for (const RelativeCase& c : cases) {
        SCOPED_TRACE(c.selector);
        // A new object for each case, so that no path or matrix carries over.
        t_mgraphics* x = standalone(200, 100);
        object_attr_setlong(x, gensym("relative_coords"), 1);
        // The starting point is set in pixels, past the mapping under test. The move_to case goes
        // without it, because it expects this very point and would pass even if the message did
        // nothing.
        if (std::string(c.selector) != "move_to")
            jgraphics_move_to(x->context, 100, 50);
        std::vector<atom> args;
        for (double v : c.args)
            args.push_back(F(v));
        ASSERT_EQ(send(x, c.selector, args), 0);
        if (c.read == RelativeCase::point) {
            EXPECT_EQ(current_point(x->context), c.expected);
        } else if (c.read == RelativeCase::bounds) {
            EXPECT_EQ(extents(x->context), c.expected);
        } else {
            t_jgraphics_matrix m{};
            jgraphics_get_matrix(x->context, &m);
            EXPECT_EQ((std::vector<double>{m.x0, m.y0}), c.expected);
        }
    }
}

// The first two answers come from the same pixel, (100, 50): it reads as (0, 0) with relative
// coordinates on and as itself with them off.
TEST_F(Mgraphics, AnswersAreMappedBackAndAZeroHeightMapsNothing)
{
    t_mgraphics* x = standalone(200, 100);
    object_attr_setlong(x, gensym("relative_coords"), 1);
    send(x, "move_to", {L(0), L(0)});
    EXPECT_EQ(ask_floats(x, "get_current_point"), (std::vector<double>{0, 0}));
    object_attr_setlong(x, gensym("relative_coords"), 0);
    send(x, "move_to", {L(100), L(50)});
    EXPECT_EQ(ask_floats(x, "get_current_point"), (std::vector<double>{100, 50}));

    // The client recorded no height: numbers are used as given, never divided by 0.
    object_attr_setlong(x, gensym("relative_coords"), 1);
    atom size[2] = {L(200), L(0)};
    object_attr_setvalueof(x, gensym("size"), 2, size);
    send(x, "move_to", {L(3), L(4)});
    EXPECT_EQ(current_point(x->context), (std::vector<double>{3, 4}));
    EXPECT_EQ(ask_floats(x, "get_current_point"), (std::vector<double>{3, 4}));
}

TEST_F(Mgraphics, StandaloneSizesAreClampedOrRefused)
{
    // A single number serves as width and height, and 0 is raised to 1.
    t_mgraphics* tiny = make("mgraphics", {L(0)});
    EXPECT_EQ(jgraphics_image_surface_get_width(tiny->surface), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(tiny->surface), 1);
    t_mgraphics* square = make("mgraphics", {L(30)});
    EXPECT_EQ(square->height, 30);

    // The object is still made when its image cannot be, so callers must check the context and not
    // just the object. Messages are then refused as for an attached object without a context.
    t_mgraphics* huge = make("mgraphics", {L(1000000), L(1000000)});
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->surface, nullptr);
    EXPECT_EQ(huge->context, nullptr);
    EXPECT_TRUE(console_.contains("mgraphics: could not create image"));
    send(huge, "move_to", {L(1), L(1)});
    EXPECT_TRUE(console_.contains("mgraphics: no jgraphics context"));
}

TEST_F(Mgraphics, LineCapAndJoinNames)
{
    // Without a context the getter still answers the default name; ask_sym would give an empty
    // string if no symbol came back.
    t_mgraphics* attached = make("mgraphics", {O(standalone(4, 4))});
    EXPECT_EQ(ask_sym(attached, "get_line_cap"), "butt");

    t_mgraphics* x = standalone(10, 10);
    // The unknown name comes after square, which shows that it resets the cap to butt and does not
    // keep the previous one.
    const std::pair<const char*, const char*> caps[] = {{"round", "round"}, {"square", "square"}, {"foo", "butt"}};
    for (const auto& [given, answered] : caps) {
        send(x, "set_line_cap", {S(given)});
        EXPECT_EQ(ask_sym(x, "get_line_cap"), answered) << given;
    }
    send(x, "set_line_join", {S("bevel")});
    EXPECT_EQ(ask_sym(x, "get_line_join"), "bevel");
}

}  // namespace

namespace {

using namespace kiv::test;

// Takes the atom by value because atom_getlong needs an address and ask returns a temporary.
t_atom_long answer_long(atom a)
{
    return atom_getlong(&a);
}

TEST_F(Mgraphics, InFillNeedsAPointAndMapsIt)
{
    t_mgraphics* x = standalone(200, 100);
    send(x, "rectangle", {L(50), L(0), L(50), L(50)});
    // One number is not a point, so the answer has no type. ask presets a long, so this type
    // cannot be a leftover of the preset.
    EXPECT_EQ(ask(x, "in_fill", {L(75)}).a_type, atomtype_none);
    EXPECT_TRUE(console_.contains("mgraphics: in_fill needs x and y args"));
    EXPECT_EQ(answer_long(ask(x, "in_fill", {L(75), L(25)})), 1);
    object_attr_setlong(x, gensym("relative_coords"), 1);
    // On this 200 by 100 object (-0.5, 0.5) is 100 - 25 = 75 and 50 - 25 = 25, the same pixel as
    // before. With x = 0.5 it is 125, right of the rectangle, which ends at 100.
    EXPECT_EQ(answer_long(ask(x, "in_fill", {F(-0.5), F(0.5)})), 1);
    EXPECT_EQ(answer_long(ask(x, "in_fill", {F(0.5), F(0.5)})), 0);
}

}  // namespace
