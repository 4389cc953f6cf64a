/*
 * Checks how a context's transform moves points, widens strokes and stretches dashes, and how
 * standalone matrices combine. The context tests map points to device space and back, or draw a
 * line and read the result from the pixels. The matrix tests need no context and look at
 * transformed points or at the matrix fields. Two opposite orders are fixed here: an operation on
 * a context acts on user coordinates before the transform already in place, while an operation on
 * a matrix acts after what the matrix holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;

TEST(UserTransform, UserToDeviceAndBackReturnsThePoint)
{
    Canvas c(4, 4);
    jgraphics_translate(c.g, 10, 0);
    // A rotation by π/2 takes (x, y) to (-y, x), which is how (3, -12) becomes (12, 3).
    jgraphics_rotate(c.g, M_PI / 2);
    jgraphics_scale(c.g, 2, 3);
    double x = 1.5, y = -4;
    jgraphics_user_to_device(c.g, &x, &y);
    // scale first, then rotate, then translate: (3, -12) -> (12, 3) -> (22, 3)
    EXPECT_NEAR(x, 22, 1e-4);
    EXPECT_NEAR(y, 3, 1e-4);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_NEAR(x, 1.5, 1e-4);
    EXPECT_NEAR(y, -4, 1e-4);
}

TEST(UserTransform, MatrixOperationsActFirstOnUserCoordinates)
{
    Canvas c(4, 4);
    t_jgraphics_matrix m;
    jgraphics_matrix_init_scale(&m, 2, 2);
    jgraphics_translate(c.g, 10, 0);
    jgraphics_transform(c.g, &m);  // scale, then the translation
    // With the scale first, (1, 1) goes to (2, 2) and then to (12, 2). The other order would give
    // x = 22, so x tells the two apart.
    double x = 1, y = 1;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_NEAR(x, 12, 1e-5);
    EXPECT_NEAR(y, 2, 1e-5);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_NEAR(x, 1, 1e-5);

    // Setting a matrix replaces the transform instead of adding to it: the translation by 10 is
    // gone, so x0 reads 0 and device (4, 4) maps back to (2, 2).
    jgraphics_set_matrix(c.g, &m);
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.xx, 2.0);
    EXPECT_EQ(m.x0, 0.0);
    x = 4;
    y = 4;
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_NEAR(x, 2, 1e-6);

    jgraphics_identity_matrix(c.g);
    x = 4;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_EQ(x, 4.0);
}

// The width of a horizontal stroke, read as the coverage of one column, for the transform the
// stroke is made under: the length of the transform's image of (k, k), k = 1/√2.
struct WidthCase {
    const char* name;
    // Runs on a new context before the line is placed, so the placement can undo it.
    std::function<void(t_jgraphics*)> transform;
    double width;
};

TEST(Stroke, WidthFollowsTheTransform)
{
    // For scale 2 by 1 the image of (k, k) is (2k, k), of length √((4 + 1) / 2) ≈ 1.58. The width
    // is the same in all directions, so this horizontal line gets 1.58 although its vertical scale
    // is 1.
    const WidthCase cases[] = {
        {"identity", [](t_jgraphics*) {}, 1.0},
        {"scale 2", [](t_jgraphics* g) { jgraphics_scale(g, 2, 2); }, 2.0},
        {"scale 2 by 1", [](t_jgraphics* g) { jgraphics_scale(g, 2, 1); }, std::sqrt(2.5)},
        {"scale 1 by 3", [](t_jgraphics* g) { jgraphics_scale(g, 1, 3); }, std::sqrt(5.0)},
        {"rotation", [](t_jgraphics* g) { jgraphics_rotate(g, M_PI / 2); }, 1.0},
    };
    for (const WidthCase& wc : cases) {
        Canvas c(40, 40);
        wc.transform(c.g);
        // A horizontal line through (20, 20) in base coordinates.
        double x0 = 0, y0 = 20, x1 = 40, y1 = 20;
        // Mapping the ends back through the transform keeps the line on the same base row in all
        // cases, the rotated one included, so column 20 always crosses it at a right angle.
        jgraphics_device_to_user(c.g, &x0, &y0);
        jgraphics_device_to_user(c.g, &x1, &y1);
        jgraphics_move_to(c.g, x0, y0);
        jgraphics_line_to(c.g, x1, y1);
        jgraphics_stroke(c.g);
        EXPECT_NEAR(c.column_coverage(20), wc.width, 0.03) << wc.name;
    }
}

TEST(Stroke, ScaleTwoDoublesWidthAndDashes)
{
    // The same doubling whether it comes from the user transform or from the base transform.
    for (bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "base transform" : "user transform");
        t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 20);
        t_jgraphics* g = zoomed ? jgraphics_create_zoomed(s, 2) : jgraphics_create(s);
        if (!zoomed)
            jgraphics_scale(g, 2, 2);
        jgraphics_move_to(g, 0, 5);
        jgraphics_line_to(g, 50, 5);
        jgraphics_stroke(g);
        // The line at y = 5 lands at row coordinate 10 and is 2 pixels wide, so it fills rows 9
        // and 10 completely and leaves rows 8 and 11 clear.
        for (auto [y, alpha] : {std::pair{8, 0}, std::pair{9, 255}, std::pair{10, 255}, std::pair{11, 0}})
            EXPECT_EQ(kiv::test::pixel_of(s, 30, y).a, alpha) << "row " << y;

        // The solid line has to go first, or it would fill the gaps between the dashes.
        jgraphics_image_surface_clear(s, 0, 0, 100, 20);
        double dashes[] = {4, 2};
        jgraphics_set_dash(g, dashes, 2, 0);
        jgraphics_move_to(g, 0, 5);
        jgraphics_line_to(g, 48, 5);
        jgraphics_stroke(g);
        // 8 on, 4 off over the 96 pixels of the line, then clear to the end of the row.
        std::vector<int> runs = kiv::test::row_runs(s, 9);
        // The 96 pixels hold 8 periods of 12. The last gap of 4 joins the 4 clear pixels up to
        // column 100, which makes a final run of 8. It is removed so that the remaining runs
        // alternate strictly.
        EXPECT_EQ(runs.back(), 8);
        runs.pop_back();
        // Enough runs must remain for the alternation check to mean something.
        ASSERT_GE(runs.size(), 6u);
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i], i % 2 == 0 ? 8 : 4) << "run " << i;
        EXPECT_EQ(kiv::test::pixel_of(s, 4, 10).a, 255);  // dashes keep the doubled width
        EXPECT_EQ(kiv::test::pixel_of(s, 4, 11).a, 0);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(s);
    }
}

TEST(Stroke, DashOffsetIsStoredButNotApplied)
{
    Canvas a(40, 4), b(40, 4);
    double dashes[] = {5, 5};
    jgraphics_set_dash(a.g, dashes, 2, 0);
    // If the offset of 3 were applied, the first dash of 5 would be cut to 2 and the runs would
    // differ from those of the other canvas.
    jgraphics_set_dash(b.g, dashes, 2, 3);
    for (Canvas* c : {&a, &b}) {
        jgraphics_move_to(c->g, 0, 2);
        jgraphics_line_to(c->g, 40, 2);
        jgraphics_stroke(c->g);
    }
    EXPECT_EQ(a.runs(1), b.runs(1));
}

// Dash patterns that never move along the path draw nothing (and return).
TEST(Stroke, DashPatternThatNeverAdvancesDrawsNothing)
{
    const double nan = std::nan("");
    // These patterns either add up to 0 or contain an entry that is negative or not finite. A loop
    // that steps along the path by such lengths might never reach its end, so a failure can also
    // show as a hang.
    const std::vector<std::vector<double>> patterns = {{0}, {0, 0}, {-1, 2}, {nan, 2}, {3, INFINITY}};
    for (const auto& p : patterns) {
        Canvas c(20, 4);
        std::vector<double> copy = p;
        jgraphics_set_dash(c.g, copy.data(), static_cast<int>(copy.size()), 0);
        jgraphics_move_to(c.g, 0, 2);
        jgraphics_line_to(c.g, 20, 2);
        jgraphics_stroke(c.g);
        EXPECT_EQ(c.column_coverage(5), 0.0);
    }
}

TEST(Stroke, StrokeClearsThePathAndPreserveKeepsIt)
{
    Canvas c(20, 4);
    jgraphics_move_to(c.g, 0, 2);
    jgraphics_line_to(c.g, 20, 2);
    jgraphics_stroke_preserve(c.g);
    double x1, y1, x2, y2;
    // The fill extents serve as a probe for the path: x2 is 20 while the line is kept, and -1e9
    // once the path is empty.
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 20.0);
    jgraphics_stroke_with_alpha(c.g, 0.5);
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, -1e9);
}

TEST(Matrix, MultiplyAppliesTheFirstMatrixFirst)
{
    t_jgraphics_matrix t, s, r;
    jgraphics_matrix_init_translate(&t, 10, 0);
    jgraphics_matrix_init_scale(&s, 2, 2);
    jgraphics_matrix_multiply(&r, &t, &s);
    // Translating first gives (11, 1), then scaling gives (22, 2). Scaling first would give (12,
    // 2).
    double x = 1, y = 1;
    jgraphics_matrix_transform_point(&r, &x, &y);
    EXPECT_DOUBLE_EQ(x, 22);
    EXPECT_DOUBLE_EQ(y, 2);
}

TEST(Matrix, OperationsActAfterTheMatrix)
{
    t_jgraphics_matrix m;
    jgraphics_matrix_init_identity(&m);
    // The origin moves to (3, -4) and is then scaled to (6, -8). The same calls on a context would
    // leave it at (3, -4).
    jgraphics_matrix_translate(&m, 3, -4);
    jgraphics_matrix_scale(&m, 2, 2);
    double x = 0, y = 0;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_DOUBLE_EQ(x, 6);
    EXPECT_DOUBLE_EQ(y, -8);

    jgraphics_matrix_init_identity(&m);
    jgraphics_matrix_translate(&m, 1, 0);
    jgraphics_matrix_rotate(&m, M_PI / 2);
    x = 0;
    y = 0;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);
}

TEST(Matrix, InvertUndoesAndLeavesASingularMatrixAlone)
{
    t_jgraphics_matrix m;
    // The arguments are xx, yx, xy, yy, x0, y0, so (1, 1) maps to x = 2 + 1 + 5 = 8 and y = 0 + 4
    // + 6 = 10.
    jgraphics_matrix_init(&m, 2, 0, 1, 4, 5, 6);
    jgraphics_matrix_invert(&m);
    double x = 8, y = 10;  // the image of (1, 1)
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, 1, 1e-5);
    EXPECT_NEAR(y, 1, 1e-5);

    t_jgraphics_matrix singular;
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse, and all six fields must keep
    // their values.
    jgraphics_matrix_init(&singular, 1, 2, 2, 4, 3, 7);
    jgraphics_matrix_invert(&singular);
    EXPECT_EQ(singular.xx, 1.0);
    EXPECT_EQ(singular.yx, 2.0);
    EXPECT_EQ(singular.xy, 2.0);
    EXPECT_EQ(singular.yy, 4.0);
    EXPECT_EQ(singular.x0, 3.0);
    EXPECT_EQ(singular.y0, 7.0);
}

TEST(Matrix, RotationIsMadeInDoublePrecisionAndOperationsInSingle)
{
    t_jgraphics_matrix m;
    jgraphics_matrix_init_rotate(&m, 0.1);
    EXPECT_EQ(m.xx, std::cos(0.1));
    EXPECT_EQ(m.xy, -std::sin(0.1));
    // Even a translation by nothing rounds the fields to single precision, so xx no longer equals
    // the double cosine exactly.
    jgraphics_matrix_translate(&m, 0, 0);
    EXPECT_EQ(m.xx, static_cast<double>(static_cast<float>(std::cos(0.1))));
}

}  // namespace
