// Reading the buffer from an image file, and from the surface a drawing object keeps privately.
#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "graphics/imagebuffer/image_fixture.h"
#include "classes/method_call.h"
#include "kiv/class.h"

namespace {

using kiv::test::Bytes;
using kiv::test::ImageBuffer;
using kiv::test::O;
using kiv::test::S;

// A 3 by 2 PNG with one half-transparent red pixel, in a fresh temporary folder.
std::string write_png()
{
    // The process id in the folder name keeps two test runs at the same time from overwriting or
    // removing each other's file.
    const std::string folder = std::filesystem::temp_directory_path() / ("kiv_image_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/probe.png";
    juce::Image image(juce::Image::ARGB, 3, 2, true);
    image.setPixelAt(2, 1, juce::Colour::fromRGBA(255, 0, 0, 128));
    image.setPixelAt(0, 0, juce::Colours::white);
    // A JUCE file stream opens an existing file at its end, so the position goes back to 0 and the
    // rest is cut off before the PNG is written.
    juce::FileOutputStream out{juce::File(file)};
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

TEST_F(ImageBuffer, ReadTakesTheFilesImageAndSize)
{
    const std::string file = write_png();
    t_sketch_image* x = filled(5, 5, {1, 2, 3, 4});
    EXPECT_EQ(send(x, "read", {S(file.c_str())}), 0);
    EXPECT_EQ(x->width, 3);
    EXPECT_EQ(x->height, 2);
    EXPECT_EQ(at(x, 0, 0), (Bytes{255, 255, 255, 255}));
    // Full red at alpha 128 is stored as about 255 * 128 / 255 = 128, in byte 2 of the blue,
    // green, red, alpha order.
    EXPECT_NEAR(at(x, 2, 1)[2], 128, 2);  // premultiplied red, as the toolkit rounds it
    EXPECT_EQ(at(x, 2, 1)[3], 128);

    // A file name as the creation argument must give the same pixels as the "read" message.
    t_sketch_image* made = make({S(file.c_str())});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(all(made), all(x));
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

struct DrawingFake {
    object ob;
    t_jsurface* surface;
};

t_jsurface* drawing_surface(DrawingFake* x)
{
    return x->surface;
}

TEST_F(ImageBuffer, ReadsTheSurfaceOfADrawingContextObject)
{
    static kivclass* c = [] {
        kivclass* k = class_new("mgraphics", nullptr, nullptr, sizeof(DrawingFake), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&drawing_surface), "get_surface_private", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* drawing = static_cast<DrawingFake*>(object_alloc(c));
    drawing->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 3);
    {
        // The lock ends with this block, so the pixel is written and the surface released before
        // the buffer reads it.
        kiv::graphics::imagebuffer::PixelLock lock(drawing->surface, true);
        std::copy_n(Bytes{9, 8, 7, 6}.begin(), 4, lock.pixels().at(3, 2));
    }
    t_sketch_image* x = make({O(drawing)});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->width, 4);
    EXPECT_EQ(x->height, 3);
    EXPECT_EQ(at(x, 3, 2), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(at(x, 0, 0), (Bytes{0, 0, 0, 0}));
    // The class has no free method, so the test destroys the surface itself. The buffer is freed
    // later, in TearDown, and so must not depend on this surface.
    jgraphics_surface_destroy(drawing->surface);
    object_free(drawing);
}

}  // namespace
