// Image sources: objects that answer their surface, the video family's registered objects, image
// files, and the rectangles of image_surface_draw.
#include "classes/method_call.h"
#include "graphics/scripted/mgraphics_fixture.h"
#include "kiv/class.h"
#include "kiv/registry.h"

namespace {

using namespace kiv::test;
using kiv::objects::as_method;

// A registered object of the video family that answers a new reference on its image.
struct FamilyImage {
    object ob;
    t_jsurface* surface;
};

kivclass* family_image_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("test_family_image", nullptr, nullptr, sizeof(FamilyImage), nullptr, 0);
        class_addmethod(k, as_method(+[](FamilyImage* x) { return jgraphics_surface_reference(x->surface); }),
                        "get_image_surface", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A 40 by 40 image, blue with a red square (10, 10, 20, 20), registered as "testmatrix".
class ImageSources : public Mgraphics {
protected:
    void SetUp() override
    {
        image_ = static_cast<FamilyImage*>(object_alloc(family_image_class()));
        image_->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        t_jgraphics* g = jgraphics_create(image_->surface);
        jgraphics_set_source_rgba(g, 0, 0, 1, 1);
        jgraphics_paint(g);
        jgraphics_set_source_rgba(g, 1, 0, 0, 1);
        jgraphics_rectangle(g, 10, 10, 20, 20);
        jgraphics_fill(g);
        jgraphics_destroy(g);
        object_register(gensym("vexlin"), gensym("testmatrix"), image_);
    }
    void TearDown() override
    {
        Mgraphics::TearDown();
        object_unregister(image_);
        jgraphics_surface_destroy(image_->surface);
        object_free(image_);
    }
    FamilyImage* image_ = nullptr;
};

TEST_F(ImageSources, FourNumbersDrawThatPartInPlace)
{
    t_mgraphics* x = standalone(40, 40);
    send(x, "image_surface_draw", {S("zyt_matrix"), S("testmatrix"), L(10), L(10), L(20), L(20)});
    EXPECT_EQ(pixel(x->surface, 5, 5).a, 0);
    EXPECT_EQ(pixel(x->surface, 35, 35).a, 0);
    for (int p : {11, 20, 28})
        EXPECT_EQ(pixel(x->surface, p, p).r, 255) << p;
    EXPECT_EQ(pixel(x->surface, 20, 20).b, 0);
}

TEST_F(ImageSources, EightNumbersGiveSourceThenDestination)
{
    t_mgraphics* x = standalone(40, 40);
    send(x, "image_surface_draw", {S("testmatrix"), L(10), L(10), L(20), L(20), L(0), L(0), L(10), L(10)});
    EXPECT_EQ(pixel(x->surface, 5, 5).r, 255);
    EXPECT_EQ(pixel(x->surface, 15, 15).a, 0);

    t_mgraphics* whole = standalone(40, 40);
    send(whole, "image_surface_draw", {S("testmatrix")});
    EXPECT_EQ(pixel(whole->surface, 2, 2).b, 255);
    EXPECT_EQ(pixel(whole->surface, 20, 20).r, 255);
}

TEST_F(ImageSources, MissingImagesDrawNothing)
{
    t_mgraphics* x = standalone(40, 40);
    // An unknown name goes to a temporary image buffer reading a file; it finds none and is freed.
    EXPECT_EQ(send(x, "image_surface_draw", {S("no_such_image.png"), L(0), L(0), L(5), L(5)}), 0);
    EXPECT_EQ(send(x, "image_surface_draw", {S("zyt_matrix")}), 0);
    EXPECT_EQ(send(x, "image_surface_draw_fast", {O(x)}), 0);  // draws its own image: nothing there
    for (int p : {0, 3, 20})
        EXPECT_EQ(pixel(x->surface, p, p).a, 0);
}

TEST_F(ImageSources, ObjectsAnswerTheirSurface)
{
    t_mgraphics* x = standalone(40, 40);
    void* buffer = make<void>("sketch_image", {L(8), L(8)});  // opaque black
    send(x, "image_surface_draw_fast", {O(buffer)});
    EXPECT_EQ(pixel(x->surface, 7, 7).a, 255);
    EXPECT_EQ(pixel(x->surface, 8, 8).a, 0);

    atom pattern = ask(x, "pattern_create_for_surface", {S("testmatrix")});
    ASSERT_EQ(pattern.a_type, atomtype_object);
    EXPECT_EQ(ask_sym(pattern.a_w.w_obj, "get_type"), "surface");
    send(x, "set_source", {pattern});
    send(x, "paint");
    EXPECT_EQ(pixel(x->surface, 20, 20).r, 255);
    EXPECT_EQ(pixel(x->surface, 2, 2).b, 255);
}

}  // namespace
