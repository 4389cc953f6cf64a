// The drawing tester box: its messages on the transform, the pattern, the selected figure and
// read files, and every drawing snippet painted into an image.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "devboxes/graphics_tester.h"
#include "devboxes_fixture.h"
#include "kiv/jgraphics.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "support/atoms.h"
#include "support/source_dir.h"

namespace kiv::test::devboxes {
namespace {

using kiv::controls::devboxes::kImagePainter;
using kiv::controls::devboxes::kSnippetCount;
using kiv::controls::devboxes::kSvgPainter;
using kiv::controls::devboxes::snippet_at;
using kiv::controls::devboxes::t_jgraphics_tester;
using kiv::controls::devboxes::tester_paint;

// A folder of the search path with the project's own image and two SVG files.
std::filesystem::path files_folder()
{
    // The lambda runs once, on the first call, so the copies and the search path entry are made
    // one time per process. The process id in the folder's name keeps test processes running side
    // by side from writing over each other's files.
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / ("kiv_graphics_tester_" + std::to_string(getpid()));
        std::filesystem::create_directories(f);
        std::filesystem::copy_file(source_dir() / "resources/interfaces/prototypes1.png", f / "prototypes1.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(source_dir() / "resources/interfaces/prototypes1.png", f / "picture.png",
                                   std::filesystem::copy_options::overwrite_existing);
        const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                          R"(<rect width="20" height="10" fill="#00ff00"/></svg>)";
        // The name is in capitals on purpose: the read test needs a file that counts as SVG only
        // if the ending is compared without regard to case.
        std::ofstream(f / "SHAPE.SVG") << svg;
        // The ending says SVG and the content does not, so a read of it gets as far as the parser
        // before it fails.
        std::ofstream(f / "broken.svg") << "not svg";
        path_addnamed(1, f.c_str(), 0);
        return f;
    }();
    return folder;
}

// A box-sized image painted by the tester, or by one snippet alone.
class Painting {
public:
    explicit Painting(int w = 128, int h = 128) : w_(w), h_(h), s_(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h)) {}
    ~Painting() { jgraphics_surface_destroy(s_); }
    // Nothing is cleared here first, so a second call would paint over the first result; the tests
    // take a new Painting for each picture they compare. Returning the object lets a call be
    // chained.
    Painting& by(t_jgraphics_tester* x)
    {
        t_jgraphics* g = jgraphics_create(s_);
        tester_paint(x, g, w_, h_);
        jgraphics_destroy(g);
        return *this;
    }
    t_jrgba at(int x, int y) const
    {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(s_, x, y, &c);
        return c;
    }
    // Counts pixels, not strength: a pixel at alpha 0.2 adds as much as an opaque one, and the
    // faint edges up to 0.1 add nothing. A default box gives at most 128 * 128 = 16384.
    int inked() const
    {
        int n = 0;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                n += at(x, y).alpha > 0.1;
        return n;
    }

private:
    int w_, h_;
    t_jsurface* s_;
};

class Tester : public DevBoxes {
protected:
    void SetUp() override
    {
        DevBoxes::SetUp();
        // The search path must hold the folder before the box reads or paints, as some figures
        // look up prototypes1.png by name.
        files_folder();
        x = box<t_jgraphics_tester>("obj-1");
        // A fatal failure in SetUp keeps the test body from running, so the tests use x without
        // checking it again.
        ASSERT_NE(x, nullptr);
    }
    // Fetched anew at each use, because a message may replace the pattern or drop it; a pointer
    // kept across a send could be stale.
    t_jpattern* pattern() const { return x->pattern; }
    // "read" goes through the main thread's low-priority queue.
    void read(const char* name)
    {
        // The message alone changes nothing a test may rely on yet; the queue has to be served
        // before image, svg and paintfn are checked.
        send(x, "read", {S(name)});
        for (int i = 0; i < 3; ++i)
            sched_dequeue();
    }
    t_jgraphics_tester* x = nullptr;
};

TEST_F(Tester, IntSelectsOnlyTheThirtyOneFigures)
{
    const struct {
        t_atom_long n;
        // The rows share one box and run in order, so a refused number must leave the figure of
        // the row before: 5 is taken, 31 and -1 leave 5, 30 is the highest taken, and 100 leaves
        // the 0 chosen just before it.
        long selected;
    } cases[] = {{5, 5}, {31, 5}, {-1, 5}, {30, 30}, {0, 0}, {100, 0}};
    for (const auto& c : cases) {
        send(x, "int", {L(c.n)});
        EXPECT_EQ(x->paintfn, c.selected) << "int " << c.n;
    }
    // Selection by name differs from "int" here: a name that is no figure drops the selection to
    // -1 instead of keeping the old one.
    send(x, "paintmeth", {S("oval")});
    EXPECT_EQ(x->paintfn, -1);
    send(x, "paintmeth", {S("rectangle")});
    EXPECT_EQ(x->paintfn, 0);
}

TEST_F(Tester, GradientNeedsTwoStopsAndClearingStopsRemovesOnlyAGradient)
{
    send(x, "addcolorstop", {F(0), F(1), F(0), F(0)});
    EXPECT_EQ(pattern(), nullptr) << "one stop made a gradient";
    // The stops sit at 0 (red) and 1 (blue). The second one completes the pair, and the pattern
    // appears without any "setpattern", linear by default.
    send(x, "addcolorstop", {F(1), F(0), F(0), F(1)});
    ASSERT_NE(pattern(), nullptr);
    EXPECT_EQ(jgraphics_pattern_get_type(pattern()), JGRAPHICS_PATTERN_TYPE_LINEAR);
    // No stops are sent again, so the radial pattern has to be built from the two already
    // collected. Five numbers fill gradient[0] to gradient[4], which leaves gradient[5] to its
    // default of 1.
    send(x, "setpattern", {S("radial"), F(64), F(64), F(0), F(64), F(64)});
    ASSERT_NE(pattern(), nullptr);
    EXPECT_EQ(jgraphics_pattern_get_type(pattern()), JGRAPHICS_PATTERN_TYPE_RADIAL);
    EXPECT_EQ(x->gradient[5], 1.0) << "a missing r2 is 1";
    send(x, "clearcolorstops");
    EXPECT_EQ(pattern(), nullptr);

    // Three plain numbers and no kind name make a solid colour. It has no stops, so clearing them
    // must leave it in place.
    send(x, "setpattern", {L(0), F(0), F(1)});
    send(x, "clearcolorstops");
    ASSERT_NE(pattern(), nullptr);
    EXPECT_EQ(jgraphics_pattern_get_type(pattern()), JGRAPHICS_PATTERN_TYPE_SOLID);
    // No image has been read in this test, so the message has nothing to make a pattern from, and
    // the solid one goes as well.
    send(x, "setpattern", {S("image")});
    EXPECT_EQ(pattern(), nullptr) << "setpattern image left a pattern";
}

TEST_F(Tester, SolidPatternPaintsTheBoxAndTheFigureGoesOverIt)
{
    send(x, "setpattern", {L(1), L(0), L(0)});
    Painting red;
    red.by(x);
    const t_jrgba c = red.at(100, 100);
    EXPECT_NEAR(c.red, 1, 0.01);
    EXPECT_NEAR(c.green, 0, 0.01);
    EXPECT_NEAR(c.alpha, 1, 0.01) << "a missing alpha is not opaque";

    // Red at alpha 1 still lies underneath. If the figure were not drawn over it, red would be 1
    // at both heights and the difference 0, well short of the 0.5 asked for.
    send(x, "int", {L(30)});
    Painting graded;
    graded.by(x);
    EXPECT_GT(graded.at(64, 5).red, graded.at(64, 120).red + 0.5) << "the gradient figure is not over the pattern";
}

TEST_F(Tester, RotateWithoutArgumentsKeepsTheTransform)
{
    send(x, "translate", {F(3), F(4)});
    const t_jgraphics_matrix before = x->transform;
    send(x, "rotate");
    // The bytes are compared, not rounded values: a rotate without an angle must leave the matrix
    // untouched, not multiply it by a rotation of zero.
    EXPECT_EQ(std::memcmp(&before, &x->transform, sizeof before), 0);
    send(x, "rotate", {F(90), F(10), F(10)});
    EXPECT_NE(std::memcmp(&before, &x->transform, sizeof before), 0);
    send(x, "identity");
    t_jgraphics_matrix identity;
    jgraphics_matrix_init_identity(&identity);
    EXPECT_EQ(std::memcmp(&identity, &x->transform, sizeof identity), 0);
}

TEST_F(Tester, ReadChoosesThePainterByTheNameAndKeepsStateOnFailure)
{
    read("SHAPE.SVG");
    ASSERT_NE(x->svg, nullptr) << "a capital .SVG was not read as SVG";
    EXPECT_EQ(x->image, nullptr);
    EXPECT_EQ(x->paintfn, kSvgPainter);
    Painting svg;
    svg.by(x);
    EXPECT_NEAR(svg.at(5, 5).green, 1, 0.05) << "the SVG painter drew nothing at the top left";

    // These come after a good read so that there is something to keep. The first file is found but
    // cannot be parsed, the second is not found at all; both must leave the SVG and its painter
    // selected.
    for (const char* failing : {"broken.svg", "nowhere.png"}) {
        read(failing);
        EXPECT_NE(x->svg, nullptr) << failing;
        EXPECT_EQ(x->paintfn, kSvgPainter) << failing;
    }

    read("picture.png");
    ASSERT_NE(x->image, nullptr);
    EXPECT_EQ(x->paintfn, kImagePainter);
    Painting image;
    image.by(x);
    // The bound is 147456 / 10 = 14745 of the 16384 pixels, which leaves room for transparent
    // parts in the picture.
    EXPECT_GT(image.inked(), 128 * 128 * 9 / 10) << "the read image does not fill the box";
}

// Every figure, painted alone into a box-sized image, leaves ink in the box; figures that read
// the box's image or text find them.
TEST_F(Tester, EveryFigurePaintsInsideTheBox)
{
    for (long i = 0; i < kSnippetCount; ++i) {
        SCOPED_TRACE("figure " + std::to_string(i));
        send(x, "int", {L(i)});
        Painting p;
        p.by(x);
        EXPECT_GT(p.inked(), 0);
    }
    // The SVG painter has the last valid index; one past it and anything negative give null rather
    // than a neighbouring snippet.
    EXPECT_EQ(snippet_at(kSvgPainter + 1), nullptr);
    EXPECT_EQ(snippet_at(-1), nullptr);
    // Checked once after the loop, since the console keeps the lines of all the figures painted so
    // far.
    EXPECT_FALSE(console_lines().saw("can't find prototypes1.png"));
}

TEST_F(Tester, AutoscaleDrawsTheUnitFigureOverTheBox)
{
    send(x, "int", {L(6)});
    Painting plain;
    plain.by(x);
    send(x, "autoscale", {L(1)});
    Painting scaled;
    scaled.by(x);
    // Guards the comparison below: if neither painting had ink, 0 would be near 0 and the test
    // would pass without showing anything.
    EXPECT_GT(plain.inked(), 100);
    // The tolerance is a tenth of the plain count in whole numbers, so 1005 pixels allow a
    // difference of 100.
    EXPECT_NEAR(scaled.inked(), plain.inked(), plain.inked() / 10) << "autoscale changed the figure's size";
}

}  // namespace
}  // namespace kiv::test::devboxes
