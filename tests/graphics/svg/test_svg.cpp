#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/support/canvas.h"
#include "graphics/support/console.h"
#include "graphics/support/files.h"
#include "kiv/fileformat.h"
#include "kiv/jsvg.h"
#include "kiv/symbol.h"
#include "svg/svg.h"

namespace {

// Drawables are components: this thread is their message thread, as the program's main thread is.
class MessageThread : public ::testing::Environment {
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

const auto* const message_thread = ::testing::AddGlobalTestEnvironment(new MessageThread);

using kiv::test::Canvas;
using kiv::test::near;

// A 100 by 50 document filled red.
const char* const kRed = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
  <rect x="0" y="0" width="100" height="50" fill="#ff0000"/></svg>)svg";

// A blue view box of 100 by 50 with red content below it, outside the view box.
const char* const kOverflowing = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
  <rect x="0" y="0" width="100" height="50" fill="#0000ff"/>
  <rect x="0" y="50" width="100" height="50" fill="#ff0000"/></svg>)svg";

// Black fill, black stroke, a gradient from black to blue, a colour one bit off black, and a
// fully transparent green fill.
const char* const kColours = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="10" viewBox="0 0 50 10">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs>
  <rect x="0" y="0" width="10" height="10" fill="#000000"/>
  <rect x="11" y="1" width="8" height="8" fill="none" stroke="#000000" stroke-width="2"/>
  <rect x="20" y="0" width="10" height="10" fill="url(#g)"/>
  <rect x="30" y="0" width="10" height="10" fill="#010000"/>
  <rect x="40" y="0" width="10" height="10" fill="#00ff00" fill-opacity="0"/></svg>)svg";

// The shapes of a drawable in drawing order.
void collect_shapes(juce::Component& parent, std::vector<juce::DrawableShape*>& out)
{
    for (juce::Component* child : parent.getChildren()) {
        if (auto* shape = dynamic_cast<juce::DrawableShape*>(child))
            out.push_back(shape);
        else
            collect_shapes(*child, out);
    }
}

std::vector<juce::DrawableShape*> shapes_of(t_jsvg* svg)
{
    std::vector<juce::DrawableShape*> out;
    collect_shapes(*svg->drawable, out);
    return out;
}

TEST(Svg, ParsesDocumentsAndReportsTheirSize)
{
    struct Case {
        const char* text;
        bool handle, drawable;
        double width, height;
    };
    const Case cases[] = {
        {kRed, true, true, 100, 50},
        {"<html><body/></html>", true, false, 0, 0},  // a root, but no drawing
        {"not xml at all", false, false, 0, 0},
        {"", false, false, 0, 0},
        // Entity declarations (which can expand without bound) are refused.
        {R"svg(<!DOCTYPE svg [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><svg width="4" height="4">&b;</svg>)svg", false,
         false, 0, 0},
    };
    for (const Case& k : cases) {
        t_jsvg* svg = jsvg_create_from_xmlstring(k.text);
        EXPECT_EQ(svg != nullptr, k.handle) << k.text;
        if (svg != nullptr) {
            EXPECT_EQ(svg->drawable != nullptr, k.drawable) << k.text;
        }
        double w = -1, h = -1;
        jsvg_get_size(svg, &w, &h);
        EXPECT_EQ(w, k.width) << k.text;
        EXPECT_EQ(h, k.height) << k.text;
        jsvg_destroy(svg);
    }
    EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);
    jsvg_get_size(nullptr, nullptr, nullptr);
    jsvg_destroy(nullptr);
}

// A 100 by 50 document: an embedded image over the left half, a red rectangle over the right.
std::string with_embedded_png(const std::string& png)
{
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="50" viewBox="0 0 100 50">
  <image x="0" y="0" width="50" height="50" xlink:href="data:image/png;base64,)svg" +
           juce::Base64::toBase64(png.data(), png.size()).toStdString() + R"svg("/>
  <rect x="50" y="0" width="50" height="50" fill="#ff0000"/></svg>)svg";
}

// The same, the image reached through a use of an element whose tag is capitalised otherwise (the
// toolkit's reader takes any).
std::string with_used_png(const std::string& png)
{
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="50" viewBox="0 0 100 50">
  <defs><IMAGE id="i" x="0" y="0" width="50" height="50" xlink:href="data:image/png;base64,)svg" +
           juce::Base64::toBase64(png.data(), png.size()).toStdString() + R"svg("/></defs><use xlink:href="#i"/>
  <rect x="50" y="0" width="50" height="50" fill="#ff0000"/></svg>)svg";
}

TEST(Svg, DamagedEmbeddedPngIsLeftOutAndTheRestDraws)
{
    juce::Image green(juce::Image::ARGB, 50, 50, false);
    green.clear(green.getBounds(), juce::Colours::lime);
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(green, encoded));
    const std::string png(static_cast<const char*>(encoded.getData()), encoded.getDataSize());
    struct Case {
        const char* name;
        std::string png;
        kiv::test::Rgba left;
    };
    const Case cases[] = {
        {"whole", png, {0, 255, 0, 255}},
        {"cut", png.substr(0, png.size() / 2), {0, 0, 0, 0}},
        {"its first four bytes", png.substr(0, 4), {0, 0, 0, 0}},
    };
    for (const bool used : {false, true})
        for (const Case& k : cases) {
            SCOPED_TRACE(used ? "used" : "embedded");
            const std::string text = used ? with_used_png(k.png) : with_embedded_png(k.png);
            t_jsvg* svg = jsvg_create_from_xmlstring(text.c_str());
            ASSERT_NE(svg, nullptr) << k.name;
            Canvas c(100, 50);
            t_rect r = {0, 0, 100, 50};
            jgraphics_draw_jsvg(c.g, svg, &r, 2, 1.0);  // fitted by the view box, whatever is left out
            if (!used || k.left.a == 0) {
                EXPECT_TRUE(near(c.at(25, 25), k.left, 0)) << k.name;
            }
            EXPECT_TRUE(near(c.at(75, 25), {255, 0, 0, 255}, 0)) << k.name;
            jsvg_destroy(svg);
        }
}

// An embedded image drawn at a size the file gives, however large or odd, is read without asking
// for an image of that size; a sane size still draws.
TEST(Svg, EmbeddedImageOfAnySizeIsReadWithinBounds)
{
    juce::Image green(juce::Image::ARGB, 4, 4, false);
    green.clear(green.getBounds(), juce::Colours::lime);
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(green, encoded));
    const std::string png = juce::Base64::toBase64(encoded.getData(), encoded.getDataSize()).toStdString();
    const char* sizes[][2] = {{"50", "50"}, {"4", "48888888888888888888888888888"}, {"1e30", "1e30"},
                              {"-5", "50"}, {"0", "0"}, {"50", "inf"}, {"99999", "99999"},
                              {"4", "48888888B8"}, {"8", "99999999"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::string(size[0]) + " by " + size[1]);
        const std::string text =
            std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="50" viewBox="0 0 100 50">)svg") +
            R"svg(<image x="0" y="0" width=")svg" + size[0] + R"svg(" height=")svg" + size[1] +
            R"svg(" xlink:href="data:image/png;base64,)svg" + png +
            R"svg("/><rect x="50" y="0" width="50" height="50" fill="#ff0000"/></svg>)svg";
        t_jsvg* svg = jsvg_create_from_xmlstring(text.c_str());
        ASSERT_NE(svg, nullptr);
        Canvas c(100, 50);
        t_rect r = {0, 0, 100, 50};
        jgraphics_draw_jsvg(c.g, svg, &r, 2, 1.0);
        EXPECT_TRUE(near(c.at(75, 25), {255, 0, 0, 255}, 0));
        if (std::string(size[0]) == "50" && std::string(size[1]) == "50") {
            EXPECT_TRUE(near(c.at(25, 25), {0, 255, 0, 255}, 0));
        }
        jsvg_destroy(svg);
    }
}

// A red line across a 100 by 50 view box, 10 wide, with the dash array given.
std::string dashed_line(const char* dashes)
{
    return std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">)svg") +
           R"svg(<path d="M0 25L100 25" stroke="#ff0000" stroke-width="10" stroke-dasharray=")svg" + dashes +
           R"svg("/></svg>)svg";
}

// Dash arrays that cannot advance along the line are refused: the line is stroked whole. Others
// still dash.
TEST(Svg, DashArraysThatCannotAdvanceStrokeWhole)
{
    const struct {
        const char* dashes;
        bool gap_at_15;
    } cases[] = {
        {"0.0000001", false}, {"1e-30 1e-30", false}, {"0.0000001, 0.0000002, 0.0000001", false}, {"10 10", true},
    };
    for (const auto& k : cases) {
        t_jsvg* svg = jsvg_create_from_xmlstring(dashed_line(k.dashes).c_str());
        ASSERT_NE(svg, nullptr) << k.dashes;
        Canvas c(100, 50);
        t_rect r = {0, 0, 100, 50};
        jgraphics_draw_jsvg(c.g, svg, &r, 2, 1.0);
        EXPECT_TRUE(near(c.at(5, 25), {255, 0, 0, 255}, 0)) << k.dashes;
        EXPECT_TRUE(near(c.at(15, 25), k.gap_at_15 ? kiv::test::Rgba{0, 0, 0, 0} : kiv::test::Rgba{255, 0, 0, 255}, 0))
            << k.dashes;
        jsvg_destroy(svg);
    }
}

// Markup the toolkit's SVG and XML readers once read past its end or looped on: path data
// ending in a horizontal or vertical line whose argument does not parse, and a processing
// instruction followed by text inside an element. Each document is read, with what it draws.
TEST(Svg, MalformedMarkupIsReadWithinItsText)
{
    const char* const documents[] = {
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><path d="M0 0 H20 V5* "/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><path d="M0 0 V5 H* ,,"/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><g><?pi x?>text</g></svg>)svg",
    };
    for (const char* markup : documents) {
        t_jsvg* svg = jsvg_create_from_xmlstring(markup);
        EXPECT_NE(svg, nullptr) << markup;
        jsvg_destroy(svg);
    }
}

TEST(Svg, FittedCentredIntoTheRectangle)
{
    t_jsvg* svg = jsvg_create_from_xmlstring(kRed);
    Canvas c(100, 100);
    jgraphics_translate(c.g, 30, 30);  // the user transform is not applied
    t_rect r = {0, 0, 100, 100};
    jgraphics_draw_jsvg(c.g, svg, &r, 0, 1.0);
    EXPECT_EQ(c.column(50), (std::vector<int>{25, 50, 25}));
    EXPECT_TRUE(near(c.at(50, 50), {255, 0, 0, 255}, 0));

    // Opacity, and a rectangle of no width or height draws nothing.
    Canvas faint(100, 100);
    jgraphics_draw_jsvg(faint.g, svg, &r, 0, 0.5);
    EXPECT_NEAR(faint.alpha(50, 50), 128, 2);
    Canvas none(100, 100);
    for (t_rect empty : {t_rect{0, 0, 0, 100}, t_rect{0, 0, 100, 0}})
        jgraphics_draw_jsvg(none.g, svg, &empty, 0, 1.0);
    jgraphics_draw_jsvg(none.g, nullptr, &r, 0, 1.0);
    jgraphics_draw_jsvg(nullptr, svg, &r, 0, 1.0);
    EXPECT_EQ(none.column_coverage(50), 0.0);
    jsvg_destroy(svg);
}

TEST(Svg, FlagTwoFitsAndClipsToTheViewBox)
{
    t_jsvg* svg = jsvg_create_from_xmlstring(kOverflowing);
    t_rect r = {0, 0, 100, 100};
    // The content's own bounds (100 by 100) fill the rectangle.
    Canvas whole(100, 100);
    jgraphics_draw_jsvg(whole.g, svg, &r, 0, 1.0);
    EXPECT_TRUE(near(whole.at(50, 20), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(whole.at(50, 80), {255, 0, 0, 255}, 0));
    // The view box (100 by 50) is centred and nothing outside it is drawn.
    Canvas boxed(100, 100);
    jgraphics_draw_jsvg(boxed.g, svg, &r, 2 | 4, 1.0);
    EXPECT_EQ(boxed.column(50), (std::vector<int>{25, 50, 25}));
    EXPECT_TRUE(near(boxed.at(50, 50), {0, 0, 255, 255}, 0));
    EXPECT_EQ(boxed.alpha(50, 80), 0);
    // The clip lasts for the one call.
    jgraphics_rectangle(boxed.g, 0, 90, 10, 10);
    jgraphics_fill(boxed.g);
    EXPECT_EQ(boxed.alpha(5, 95), 255);
    jsvg_destroy(svg);
}

TEST(Svg, RenderGoesThroughTheUserTransform)
{
    t_jsvg* svg = jsvg_create_from_xmlstring(kRed);
    Canvas c(120, 60);
    jgraphics_translate(c.g, 10, 5);
    jsvg_render(svg, c.g);
    EXPECT_EQ(c.runs(30), (std::vector<int>{10, 100, 10}));
    EXPECT_EQ(c.alpha(50, 4), 0);
    EXPECT_EQ(c.alpha(50, 54), 255);
    jsvg_render(nullptr, c.g);
    jsvg_render(svg, nullptr);
    jsvg_destroy(svg);
}

TEST(SvgRemap, SingleColourRecoloursSolidPaintOnly)
{
    t_jsvg* svg = jsvg_create_from_xmlstring(kColours);
    t_jsvg_remap* remap = jsvg_remap_create(svg);
    t_jrgba red = {1, 0, 0, 1};
    jsvg_remap_addsinglecolor(remap, &red);
    t_jsvg* out = nullptr;
    jsvg_remap_perform(remap, &out);
    ASSERT_NE(out, nullptr);
    const auto shapes = shapes_of(out);
    ASSERT_EQ(shapes.size(), 5u);
    const juce::Colour opaque_red(0xffff0000);
    EXPECT_EQ(shapes[0]->getFill().colour, opaque_red);
    EXPECT_EQ(shapes[1]->getStrokeFill().colour, opaque_red);
    EXPECT_EQ(shapes[1]->getFill().colour.getAlpha(), 0);  // "none" stays transparent
    ASSERT_TRUE(shapes[2]->getFill().isGradient());
    EXPECT_EQ(shapes[2]->getFill().gradient->getColour(0), juce::Colour(0xff000000));
    EXPECT_EQ(shapes[2]->getFill().gradient->getColour(1), juce::Colour(0xff0000ff));
    EXPECT_EQ(shapes[3]->getFill().colour, opaque_red);
    EXPECT_EQ(shapes[4]->getFill().colour.getAlpha(), 0);
    // The source is untouched.
    EXPECT_EQ(shapes_of(svg)[0]->getFill().colour, juce::Colour(0xff000000));
    jsvg_destroy(out);
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
}

TEST(SvgRemap, ColourMapRecoloursExactMatchesAndGradientStops)
{
    t_jsvg* svg = jsvg_create_from_xmlstring(kColours);
    t_jsvg_remap* remap = jsvg_remap_create(svg);
    t_jrgba black = {0, 0, 0, 1}, grey = {0.5, 0.5, 0.5, 1}, white = {1, 1, 1, 1};
    jsvg_remap_addcolor(remap, &black, &grey);
    jsvg_remap_addcolor(remap, &black, &white);  // replaces the entry
    t_jsvg* out = nullptr;
    jsvg_remap_perform(remap, &out);
    const auto shapes = shapes_of(out);
    ASSERT_EQ(shapes.size(), 5u);
    const juce::Colour opaque_white(0xffffffff);
    EXPECT_EQ(shapes[0]->getFill().colour, opaque_white);
    EXPECT_EQ(shapes[1]->getStrokeFill().colour, opaque_white);
    EXPECT_EQ(shapes[2]->getFill().gradient->getColour(0), opaque_white);
    EXPECT_EQ(shapes[2]->getFill().gradient->getColour(1), juce::Colour(0xff0000ff));
    EXPECT_EQ(shapes[3]->getFill().colour, juce::Colour(0xff010000));  // one bit off: kept
    EXPECT_EQ(shapes[4]->getFill().colour.getAlpha(), 0);
    jsvg_destroy(out);
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);

    EXPECT_EQ(jsvg_remap_create(nullptr), nullptr);
    jsvg_remap_addcolor(nullptr, &black, &white);
    jsvg_remap_perform(nullptr, &out);
    jsvg_remap_destroy(nullptr);
}

// No start-up file registers the SVG type here: the cache finds ".svg" files by type alone.
class SvgFiles : public kiv::test::FilesFixture {
protected:
    void TearDown() override { jgraphics_shutdown(); }

    static double width_of(t_jsvg* svg)
    {
        double w = 0;
        jsvg_get_size(svg, &w, nullptr);
        return w;
    }
};

TEST_F(SvgFiles, FilesByFolderOrPathName)
{
    write_bytes(file("red.svg"), kRed);
    t_jsvg* svg = jsvg_create_from_file("red.svg", path_);
    EXPECT_EQ(width_of(svg), 100);
    jsvg_destroy(svg);
    EXPECT_EQ(jsvg_create_from_file("missing.svg", 1), nullptr);
    kiv::test::ConsoleLines console;
    EXPECT_EQ(jsvg_create_from_file("missing.svg", path_), nullptr);
    EXPECT_TRUE(console.contains("jsvg_create_from_file: can't get pathname"));
    EXPECT_EQ(jsvg_create_from_file(nullptr, path_), nullptr);
}

TEST_F(SvgFiles, CacheParsesOnceUntilUncached)
{
    const std::string name = file("icon.svg");
    write_bytes(name, kRed);
    symbol* key = gensym(name.c_str());
    t_jsvg* first = nullptr;
    jsvg_load_cached(key, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(width_of(first), 100);

    // A changed file is not read again while the name is cached.
    write_bytes(name, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30"><rect width="30" height="30"/></svg>)svg");
    t_jsvg* again = nullptr;
    jsvg_load_cached(key, &again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(width_of(again), 100);

    // A holder of the drawable keeps it after the cache lets it go.
    std::shared_ptr<juce::Drawable> held;
    jsvg_load_drawable(key, &held);
    ASSERT_NE(held, nullptr);
    jsvg_uncache_drawable(key);
    EXPECT_EQ(held->getBounds().getRight(), 100);

    t_jsvg* reread = nullptr;
    jsvg_load_cached(key, &reread);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(width_of(reread), 30);

    // Names that cannot be loaded leave the output as it was.
    t_jsvg* untouched = reread;
    jsvg_load_cached(gensym(file("missing.svg").c_str()), &untouched);
    EXPECT_EQ(untouched, reread);
    write_bytes(file("broken.svg"), "no document");
    jsvg_load_cached(gensym(file("broken.svg").c_str()), &untouched);
    EXPECT_EQ(untouched, reread);
    std::shared_ptr<juce::Drawable> none;
    jsvg_load_drawable(gensym(file("missing.svg").c_str()), &none);
    EXPECT_EQ(none, nullptr);

    // Shutdown empties the cache.
    jgraphics_shutdown();
    write_bytes(name, kRed);
    t_jsvg* after = nullptr;
    jsvg_load_cached(key, &after);
    EXPECT_EQ(width_of(after), 100);
}

// Markup whose text is not well-formed UTF-8 is repaired wherever it comes in: from a string,
// a file and a resource. The toolkit's own constructor sizes its string by the decoded
// characters and copies the bytes, which a stray lead byte overruns.
TEST_F(SvgFiles, MalformedUtf8IsRepairedAtEveryEntry)
{
    const std::string malformed[] = {
        std::string("\xc0\x80", 2) + std::string(200, 'x'),  // an overlong 0: the decoded text ends there
        "\xe2 stray lead \xf0\x9f \xff\xfe \xed\xa0\x80 surrogate \xf8\x88\x80\x80\x80 five bytes",
        std::string(300, '\x80'),
    };
    char support[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(path_getsupportpath(), "", support), 0);
    const std::string stem = "kivtest_utf8_" + std::to_string(::getpid());
    const std::string resource = std::string(support) + "/" + stem + ".svg";
    for (const std::string& bad : malformed) {
        const std::string markup = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><desc>)svg" +
                                   bad + R"svg(</desc><rect width="100" height="50" fill="red"/></svg>)svg";
        write_bytes(file("bad.svg"), markup);
        write_bytes(resource, markup);
        t_jsvg* loaded[] = {jsvg_create_from_xmlstring(markup.c_str()), jsvg_create_from_file("bad.svg", path_),
                            jsvg_create_from_resource(nullptr, stem.c_str())};
        for (t_jsvg* svg : loaded) {
            EXPECT_EQ(width_of(svg), 100);
            jsvg_destroy(svg);
        }
    }
    std::filesystem::remove(resource);
}

// Drawables of files named from outside: SVG markup, or an image that passes its gate.
TEST_F(SvgFiles, DrawablesOfImageAndSvgFiles)
{
    juce::Image blue(juce::Image::RGB, 6, 4, false);
    blue.clear(blue.getBounds(), juce::Colours::blue);
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(blue, encoded));
    const std::string png(static_cast<const char*>(encoded.getData()), encoded.getDataSize());
    std::string bad_signature = png;
    bad_signature[5] = 'x';
    write_bytes(file("icon.svg"), kRed);
    write_bytes(file("icon.png"), png);
    write_bytes(file("bad.png"), bad_signature);
    write_bytes(file("notes.txt"), "neither");
    kiv::test::ConsoleLines console;
    const auto svg = jsvg_drawable_from_file(file("icon.svg").c_str());
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(svg->getDrawableBounds().getWidth(), 100);
    const auto image = jsvg_drawable_from_file(file("icon.png").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getDrawableBounds().getWidth(), 6);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(jsvg_drawable_from_file(file("notes.txt").c_str()), nullptr);
    EXPECT_EQ(jsvg_drawable_from_file(file("missing.png").c_str()), nullptr);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(jsvg_drawable_from_file(file("bad.png").c_str()), nullptr);
    EXPECT_EQ(console.lines, std::vector<std::string>{"jsvg_drawable_from_file: damaged or too large PNG image"});
}

TEST_F(SvgFiles, ResourcesWithTheSvgExtension)
{
    char support[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(path_getsupportpath(), "", support), 0);
    const std::string stem = "kivtest_svg_" + std::to_string(::getpid());
    const std::string native = std::string(support) + "/" + stem + ".svg";
    write_bytes(native, kRed);
    t_jsvg* svg = jsvg_create_from_resource(nullptr, stem.c_str());
    EXPECT_EQ(width_of(svg), 100);
    jsvg_destroy(svg);
    EXPECT_EQ(jsvg_create_from_resource(nullptr, "kivtest_no_such_svg"), nullptr);
    std::filesystem::remove(native);
}

}  // namespace
