// The resampling kernels and the two-pass resizer: kernel values, refusals, corner pixels and
// sources or destinations of one pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kiv/bitwrap.h"
#include "resample/kernels.h"

namespace {

// An image of exactly its bytes, so that reads outside it show under the address sanitizer.
struct Image {
    // d points into this buffer, so resizing bytes, or copying an Image, leaves a descriptor that
    // refers to the old buffer.
    std::vector<unsigned char> bytes;
    t_bitwrap_image d{};

    Image(int w, int h, unsigned char fill = 0) : bytes(static_cast<size_t>(w) * h * 4, fill)
    {
        // Rows are packed, w * 4 bytes each, with 4 bytes per pixel and a depth of 8. Cases that
        // need a bad descriptor overwrite these fields afterwards, while the buffer keeps its
        // size.
        d = {bytes.data(), w, h, w * 4, 4, 8, 0, 0};
    }
    // Counts in packed pixels of 4 bytes, whatever d.pixelbytes has been set to.
    unsigned char* at(int x, int y) { return bytes.data() + (y * d.width + x) * 4; }
};

// Starts the tables before each case, because bitwrap_interp answers -1 for a library kernel while
// there are none. Nothing is shut down afterwards, so bitwrap_init must bear being called again
// while the tables exist.
class Resample : public ::testing::Test {
protected:
    void SetUp() override { bitwrap_init(); }
};

struct KernelValue {
    const char* name;
    t_bitwrap_filter f;
    double x;
    double expected;
};

// The box is not symmetric: it includes 0.5 and excludes -0.5, so a sample halfway between two
// pixels counts for one of them and not for both. The rows called hermite test
// bitwrap_filter_filter, which at 0.5 gives 2 * 0.125 - 3 * 0.25 + 1 = 0.5.
TEST(ResampleKernels, ValuesAtKnownPoints)
{
    const KernelValue cases[] = {
        {"mitchell 0", &bitwrap_mitchell_filter, 0, 8.0 / 9.0},
        {"mitchell 1", &bitwrap_mitchell_filter, 1, 1.0 / 18.0},
        {"mitchell -1", &bitwrap_mitchell_filter, -1, 1.0 / 18.0},
        {"mitchell 2", &bitwrap_mitchell_filter, 2, 0},
        {"mitchell -2", &bitwrap_mitchell_filter, -2, 0},
        {"lanczos3 0", &bitwrap_lanczos3_filter, 0, 1},
        {"lanczos3 1", &bitwrap_lanczos3_filter, 1, 0},
        {"lanczos3 -2", &bitwrap_lanczos3_filter, -2, 0},
        {"lanczos3 3", &bitwrap_lanczos3_filter, 3, 0},
        {"box 0.5", &bitwrap_box_filter, 0.5, 1},
        {"box -0.5", &bitwrap_box_filter, -0.5, 0},
        {"box 0", &bitwrap_box_filter, 0, 1},
        {"triangle 0.25", &bitwrap_triangle_filter, 0.25, 0.75},
        {"hermite 0.5", &bitwrap_filter_filter, 0.5, 0.5},
        {"hermite 1", &bitwrap_filter_filter, 1, 0},
        {"bell 0", &bitwrap_bell_filter, 0, 0.75},
        {"bell 1", &bitwrap_bell_filter, 1, 0.125},
        {"bspline 0", &bitwrap_bspline_filter, 0, 2.0 / 3.0},
        {"bspline 1", &bitwrap_bspline_filter, 1, 1.0 / 6.0},
    };
    for (const KernelValue& c : cases)
        EXPECT_NEAR(c.f(c.x), c.expected, 1e-12) << c.name;
    EXPECT_EQ(bitwrap_filter_default(nullptr, nullptr), &bitwrap_mitchell_filter);
}

// Every sample of each table is the kernel's function at its point (support * i / steps, 16,384
// steps per unit), bit for bit, however the table was made.
TEST(ResampleKernels, EachTableSampleIsTheKernelAtItsPoint)
{
    struct Table {
        const char* name;
        t_bitwrap_filter f;
        double support;
        // The address of the exported pointer, not its value: this array is filled before
        // bitwrap_init runs, and the pointers change with init and quit.
        double* const* table;
    } tables[] = {
        {"hermite", &bitwrap_filter_filter, 1, &bitwrap_filter_kernel},
        {"box", &bitwrap_box_filter, 0.5, &bitwrap_box_kernel},
        {"triangle", &bitwrap_triangle_filter, 1, &bitwrap_triangle_kernel},
        {"bell", &bitwrap_bell_filter, 1.5, &bitwrap_bell_kernel},
        {"bspline", &bitwrap_bspline_filter, 2, &bitwrap_bspline_kernel},
        {"mitchell", &bitwrap_mitchell_filter, 2, &bitwrap_mitchell_kernel},
        {"lanczos3", &bitwrap_lanczos3_filter, 3, &bitwrap_lanczos3_kernel},
    };
    bitwrap_init();
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(*t.table, nullptr);
        // The loop includes both ends, so a table has steps + 1 samples. The box, with support
        // 0.5, has 8192 steps and 8193 samples.
        const long steps = static_cast<long>(t.support * 16384);
        long differing = 0, first = -1;
        for (long i = 0; i <= steps; ++i) {
            // Multiplying before dividing is part of the check: another order can round
            // differently in the last bit, and the comparison allows no difference.
            const double expected = t.f(t.support * static_cast<double>(i) / static_cast<double>(steps));
            // The increment runs for each differing sample, while first is set just for the one
            // that finds the count still at 0.
            if (std::memcmp(&(*t.table)[i], &expected, sizeof expected) != 0 && differing++ == 0)
                first = i;
        }
        EXPECT_EQ(differing, 0) << "first at " << first;
    }
}

// The tables the build wrote, which the first init hands out, and the ones a later init
// computes agree bit for bit, and an init after a quit gives fresh tables again.
TEST(ResampleKernels, BuiltTablesAreTheComputedOnes)
{
    namespace formula = kiv::graphics::resample::formula;
    struct Table {
        const char* name;
        formula::Kernel kernel;
        long length;
        double* const* exported;
    } tables[] = {
        {"hermite", formula::Kernel::hermite, 16385, &bitwrap_filter_kernel},
        {"box", formula::Kernel::box, 8193, &bitwrap_box_kernel},
        {"triangle", formula::Kernel::triangle, 16385, &bitwrap_triangle_kernel},
        {"bell", formula::Kernel::bell, 24577, &bitwrap_bell_kernel},
        {"bspline", formula::Kernel::bspline, 32769, &bitwrap_bspline_kernel},
        {"mitchell", formula::Kernel::mitchell, 32769, &bitwrap_mitchell_kernel},
        {"lanczos3", formula::Kernel::lanczos3, 49153, &bitwrap_lanczos3_kernel},
    };
    // The quit between the two inits forces the second one to compute its tables, whichever cases
    // ran before this one. The built tables stay readable through kBuiltTables, so both kinds can
    // be compared with a fresh sampling.
    bitwrap_init();
    bitwrap_quit();
    bitwrap_init();
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        // The kernel's number is the index for the formula functions and for kBuiltTables alike,
        // so both must keep the order of the enumeration.
        const int k = static_cast<int>(t.kernel);
        // A length is the support times 16384, plus one: 3 * 16384 + 1 = 49153 for lanczos3 and
        // 1.5 * 16384 + 1 = 24577 for the bell.
        ASSERT_EQ(formula::table_length(k), t.length);
        std::vector<double> computed(static_cast<size_t>(t.length));
        formula::sample_table(k, computed.data());
        EXPECT_EQ(std::memcmp(kiv::graphics::resample::kBuiltTables[k], computed.data(), computed.size() * sizeof(double)), 0);
        ASSERT_NE(*t.exported, nullptr);
        EXPECT_NE(*t.exported, kiv::graphics::resample::kBuiltTables[k]) << "a second init computes its own";
        EXPECT_EQ(std::memcmp(*t.exported, computed.data(), computed.size() * sizeof(double)), 0);
    }
}

TEST(ResampleKernels, TablesLiveBetweenInitAndQuit)
{
    bitwrap_init();
    ASSERT_NE(bitwrap_lanczos3_kernel, nullptr);
    EXPECT_DOUBLE_EQ(bitwrap_lanczos3_kernel[0], 1);
    EXPECT_NEAR(bitwrap_lanczos3_kernel[49152], 0, 1e-12);  // the support, 3
    EXPECT_DOUBLE_EQ(bitwrap_box_kernel[8192], 1);          // x = 0.5
    EXPECT_NEAR(bitwrap_mitchell_kernel[16384], 1.0 / 18.0, 1e-12);

    bitwrap_quit();
    EXPECT_EQ(bitwrap_mitchell_kernel, nullptr);
    Image src(2, 2, 7), dst(3, 3, 9);
    // Without tables the call is refused before it writes: all 3 * 3 * 4 = 36 destination bytes
    // keep their 9. The same call succeeds after the next init.
    EXPECT_EQ(bitwrap_interp(&src.d, &dst.d, &bitwrap_mitchell_filter, 0), -1);
    EXPECT_EQ(dst.bytes, std::vector<unsigned char>(36, 9));
    bitwrap_init();
    EXPECT_EQ(bitwrap_interp(&src.d, &dst.d, &bitwrap_mitchell_filter, 0), 0);
}

// A kernel the library has no table for, so the caller must pass its support. It gives weight just
// to a source pixel that lies exactly on the sampled position.
double only_at_zero(double x)
{
    return x == 0 ? 1 : 0;
}

// Each case breaks one condition and expects -1 with no byte changed. A support of 0 is accepted
// with the library's kernels, as the other cases show, but a caller's own kernel needs a positive
// one.
TEST_F(Resample, UnusableDescriptorsLeaveTheDestinationUntouched)
{
    struct Case {
        const char* name;
        int src_pixelbytes, dst_pixelbytes, src_depth, dst_depth;
        t_bitwrap_filter f;
        double support;
    };
    const Case cases[] = {
        {"3 bytes per pixel", 3, 3, 8, 8, &bitwrap_triangle_filter, 0},
        {"source 3 bytes", 3, 4, 8, 8, &bitwrap_triangle_filter, 0},
        {"depths differ", 4, 4, 8, 16, &bitwrap_triangle_filter, 0},
        {"no kernel", 4, 4, 8, 8, nullptr, 0},
        {"own kernel, support 0", 4, 4, 8, 8, &only_at_zero, 0},
        {"own kernel, negative support", 4, 4, 8, 8, &only_at_zero, -1},
    };
    for (const Case& c : cases) {
        Image src(4, 4, 50), dst(6, 6, 9);
        src.d.pixelbytes = c.src_pixelbytes;
        dst.d.pixelbytes = c.dst_pixelbytes;
        src.d.depth = c.src_depth;
        dst.d.depth = c.dst_depth;
        EXPECT_EQ(bitwrap_interp(&src.d, &dst.d, c.f, c.support), -1) << c.name;
        EXPECT_EQ(dst.bytes, std::vector<unsigned char>(6 * 6 * 4, 9)) << c.name;
    }
}

// Both kernels are 1 at 0 and 0 at the other whole numbers, so an outer pixel takes over its
// source value unmixed. Mitchell would not do here: with 8/9 at 0 and 1/18 at 1 it blends in the
// neighbours.
TEST_F(Resample, EnlargingKeepsTheOuterPixelsForInterpolatingKernels)
{
    for (t_bitwrap_filter f : {&bitwrap_triangle_filter, &bitwrap_lanczos3_filter}) {
        Image src(4, 1), dst(7, 1);
        const unsigned char first[4] = {10, 200, 33, 255}, last[4] = {250, 3, 128, 17};
        std::copy_n(first, 4, src.at(0, 0));
        std::copy_n(last, 4, src.at(3, 0));
        // The inner pixels differ from both ends in all four channels, so that any blending shows.
        for (int c = 0; c < 4; ++c)
            src.at(1, 0)[c] = src.at(2, 0)[c] = 90;
        ASSERT_EQ(bitwrap_interp(&src.d, &dst.d, f, 0), 0);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(dst.at(0, 0)[c], first[c]) << "channel " << c;
            EXPECT_EQ(dst.at(6, 0)[c], last[c]) << "channel " << c;
        }
    }
}

TEST_F(Resample, OwnKernelUsesTheSupportGiven)
{
    Image src(3, 2), dst(3, 2);
    for (size_t i = 0; i < src.bytes.size(); ++i)
        src.bytes[i] = static_cast<unsigned char>(i * 10);
    // With equal sizes the samples fall on the source pixels, so this kernel has to copy the image
    // exactly. The largest byte is 23 * 10 = 230, which still fits.
    ASSERT_EQ(bitwrap_interp(&src.d, &dst.d, &only_at_zero, 1.5), 0);
    EXPECT_EQ(dst.bytes, src.bytes);
}

// Sources of one pixel, or narrower than the kernel's reach, and destinations of one pixel:
// a uniform image stays uniform with kernels whose integer samples sum to 1.
TEST_F(Resample, OnePixelAndNarrowImagesStayInside)
{
    struct Case {
        const char* name;
        int sw, sh, dw, dh;
        t_bitwrap_filter f;
    };
    // For Mitchell the integer samples sum to 8/9 + 2/18 = 1 and for the B-spline to 2/3 + 2/6 =
    // 1. Where the kernel reaches past the edge, the weights must still add up to 1, or the result
    // would drift from 100. The tolerance of 1 leaves room for rounding.
    const Case cases[] = {
        {"1x1 to 5x4, mitchell", 1, 1, 5, 4, &bitwrap_mitchell_filter},
        {"1x1 to 1x1, lanczos3", 1, 1, 1, 1, &bitwrap_lanczos3_filter},
        {"2x2 to 9x9, lanczos3", 2, 2, 9, 9, &bitwrap_lanczos3_filter},
        {"2x1 to 3x7, bspline", 2, 1, 3, 7, &bitwrap_bspline_filter},
        {"8x8 to 1x1, triangle", 8, 8, 1, 1, &bitwrap_triangle_filter},
        {"8x3 to 1x2, triangle", 8, 3, 1, 2, &bitwrap_triangle_filter},
        {"3x3 to 2x2, lanczos3", 3, 3, 2, 2, &bitwrap_lanczos3_filter},
    };
    for (const Case& c : cases) {
        // The destination starts at 0, so a pixel that was never written fails too.
        Image src(c.sw, c.sh, 100), dst(c.dw, c.dh, 0);
        ASSERT_EQ(bitwrap_interp(&src.d, &dst.d, c.f, 0), 0) << c.name;
        for (unsigned char b : dst.bytes)
            ASSERT_NEAR(b, 100, 1) << c.name;
    }
}

TEST(ResampleRetired, WrapGworldAnswersOne)
{
    EXPECT_EQ(bitwrap_wrap_gworld(), 1);
}

}  // namespace
