// Pen-and-rectangle drawing on a context: state, colours, lines, shapes and recording.
#include <gtest/gtest.h>

#include <utility>

#include "kiv/core.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/qd.h"

namespace {

// A 40 by 40 transparent image with a context and a pen on it.
class Qd : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the library is started before SetUp makes a
    // surface.
    static void SetUpTestSuite()
    {
        // A static local is initialised once, so the core is not started again when the suite is
        // repeated within one process.
        static const t_kiv_err started = kiv_core_init(0);
        ASSERT_EQ(started, 0);
        qd_initclass();
    }
    void SetUp() override
    {
        // Each step needs the one before: the context draws on the surface, and the pen is made on
        // the context.
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        g = jgraphics_create(surface);
        qd = qd_new(g);
        ASSERT_NE(qd, nullptr);
    }
    void TearDown() override
    {
        // Released in the reverse of the order in SetUp, so the context outlives the pen and the
        // surface outlives the context.
        object_free(qd);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    double alpha(int x, int y) const
    {
        // Starts from zero, so the result is defined even if the read writes nothing.
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, x, y, &c);
        return c.alpha;
    }
    t_jrgba at(int x, int y) const
    {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, x, y, &c);
        return c;
    }

    t_jsurface* surface = nullptr;
    t_jgraphics* g = nullptr;
    t_qd* qd = nullptr;
};

TEST_F(Qd, NewPenAndColours)
{
    // Starting at -1 shows that the call really writes the zeros.
    double x = -1, y = -1;
    qd_GetPenLoc(qd, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    t_jrgba fore{}, back{};
    qd_GetForeJColor(qd, &fore);
    qd_GetBackJColor(qd, &back);
    for (const t_jrgba& c : {fore, back}) {
        EXPECT_EQ(c.red + c.green + c.blue, 0);
        EXPECT_EQ(c.alpha, 1);
    }
    // A 1 by 1 pen: a horizontal line covers one row.
    qd_LineTo(qd, 20, 0);
    // The line is moved by half the pen, to y = 0.5, so its width of 1 covers y from 0 to 1: row 0
    // in full and nothing of row 1.
    EXPECT_GT(alpha(10, 0), 0.9);
    EXPECT_EQ(alpha(10, 1), 0);
}

TEST_F(Qd, SixteenBitColoursConvertBothWays)
{
    // The 16-bit range maps onto 0 to 1 by dividing by 65535: 32768 / 65535 = 0.50000763, not
    // exactly a half. Converting back must return the same integers.
    const t_qd_rgbcolor orange{65535, 32768, 0};
    qd_RGBForeColor(qd, &orange);
    t_jrgba c{};
    qd_GetForeJColor(qd, &c);
    EXPECT_EQ(c.red, 1);
    EXPECT_NEAR(c.green, 0.50000763, 1e-8);
    EXPECT_EQ(c.blue, 0);
    t_qd_rgbcolor back{};
    qd_GetForeColor(qd, &back);
    EXPECT_EQ(back.red, 65535);
    EXPECT_EQ(back.green, 32768);
    EXPECT_EQ(back.blue, 0);

    // The foreground is the source; erasing paints the background and gives the source back.
    const t_qd_rgbcolor white{65535, 65535, 65535};
    qd_RGBBackColor(qd, &white);
    t_qd_rect r;
    qd_SetRect(&r, 0, 0, 10, 10);
    // Blue tells the two colours apart: the white background has blue 1 and the orange foreground
    // has blue 0. The rectangle then moves to x from 20 to 30, clear of the erased part.
    qd_EraseRect(qd, &r);
    EXPECT_EQ(at(5, 5).blue, 1);
    qd_OffsetRect(&r, 20, 0);
    qd_PaintRect(qd, &r);
    EXPECT_EQ(at(25, 5).red, 1);
    EXPECT_EQ(at(25, 5).blue, 0);
}

TEST_F(Qd, LinesAreOffsetByHalfThePenAndCappedByDirection)
{
    qd_PenSize(qd, 3, 3);
    qd_MoveTo(qd, 10, 10);
    qd_LineTo(qd, 30, 10);  // from (11.5, 11.5) to (31.5, 11.5), square caps
    EXPECT_EQ(jgraphics_get_line_cap(g), JGRAPHICS_LINE_CAP_SQUARE);
    // Half of the pen is 1.5, so the centre line at y = 11.5 covers y from 10 to 13, which is rows
    // 10, 11 and 12. The square cap carries the end from 31.5 to 33, making column 32 the last one
    // covered.
    for (int y : {10, 11, 12})
        EXPECT_GT(alpha(10, y), 0.9) << y;
    EXPECT_GT(alpha(32, 11), 0.9);
    EXPECT_EQ(alpha(33, 11), 0);
    EXPECT_EQ(alpha(20, 9), 0);
    EXPECT_EQ(alpha(20, 13), 0);
    double x = 0, y = 0;
    qd_GetPenLoc(qd, &x, &y);
    // The pen keeps the end point as it was given, 30, without the half-pen offset.
    EXPECT_EQ(x, 30);

    // Relative to the pen at (30, 10), so this runs diagonally to (20, 20). A slanted line takes
    // round caps where the horizontal one took square ones.
    qd_Line(qd, -10, 10);
    EXPECT_EQ(jgraphics_get_line_cap(g), JGRAPHICS_LINE_CAP_ROUND);
}

TEST_F(Qd, PointsOnEveryEdgeAreInside)
{
    // Position and size, so x spans 10 to 40 and y spans 20 to 60, both ends included.
    const t_rect r{10, 20, 30, 40};
    const struct {
        double x, y;
        long inside;
    } cases[] = {{10, 20, 1}, {40, 60, 1}, {40, 20, 1}, {10, 60, 1}, {25, 40, 1},
                 {9.9, 30, 0}, {40.1, 30, 0}, {20, 60.1, 0}, {20, 19.9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(qd_TPtInTRect(&r, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(Qd, ArcsRunClockwiseFromTwelveOClock)
{
    t_qd_rect r;
    qd_SetRect(&r, 0, 0, 40, 40);
    qd_PaintArc(qd, &r, 0, 90);
    // The centre is (20, 20), so this pixel lies in the upper right quarter, the one between 12
    // and 3 o'clock.
    EXPECT_GT(alpha(28, 12), 0.9);
    EXPECT_EQ(alpha(12, 12), 0);
    EXPECT_EQ(alpha(28, 28), 0);

    // Without clearing, the upper right quarter would still be painted from the first arc.
    jgraphics_image_surface_clear(surface, 0, 0, 40, 40);
    // The end lies before the start: three quarters clockwise from 12 to 9 o'clock.
    qd_PaintArc(qd, &r, 0, -90);
    EXPECT_EQ(alpha(12, 12), 0);
    for (const auto& [px, py] : {std::pair{28, 12}, std::pair{28, 28}, std::pair{12, 28}})
        EXPECT_GT(alpha(px, py), 0.9) << px << "," << py;
}

TEST_F(Qd, RecordingOfTheOtherKindIsNotClosed)
{
    qd_OpenRgn(qd);
    qd_OpenPoly(qd);  // ignored while recording
    qd_MoveTo(qd, 5, 5);
    qd_LineTo(qd, 35, 5);
    EXPECT_EQ(alpha(20, 5), 0);  // recorded, not drawn
    // The open recording is a region, so closing a polygon returns null and leaves the recording
    // running: the next line still goes into the region.
    EXPECT_EQ(qd_ClosePoly(qd), nullptr);
    qd_LineTo(qd, 35, 35);
    t_jpath* region = qd_CloseRgn(qd);
    ASSERT_NE(region, nullptr);
    // The first close ended the recording, so there is nothing left to return.
    EXPECT_EQ(qd_CloseRgn(qd), nullptr);

    // The recorded lines run (5, 5), (35, 5), (35, 35), and the fill closes them along the
    // diagonal. Pixel (30, 10) is above that diagonal and (10, 30) below it.
    qd_PaintRgn(qd, region);
    EXPECT_GT(alpha(30, 10), 0.9);
    EXPECT_EQ(alpha(10, 30), 0);
    qd_DisposeRgn(region);
}

}  // namespace
