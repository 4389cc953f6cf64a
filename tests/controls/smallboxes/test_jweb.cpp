// The web-view stand-in: it loads with its size and cords, says once per box that it is not
// supported, ignores every message and draws its notice, cut with an ellipsis when narrow.
#include "smallboxes_fixture.h"

#include "kiv/jpatcher.h"
#include "kiv/linklist.h"

namespace kiv::test::smallboxes {
namespace {

std::string webs()
{
    return patch_json(
        {box_json("obj-1", "jweb", "10.0, 10.0, 250.0, 120.0"), box_json("obj-2", "jweb", "10.0, 150.0, 60.0, 40.0"),
         box_json("obj-3", "message", "300.0, 10.0, 50.0, 22.0", R"(, "text": "bang")"),
         R"({"box": {"id": "obj-4", "kivclass": "newobj", "text": "print web", "patching_rect": [300.0, 200.0, 70.0, 22.0]}})"},
        {R"({"patchline": {"source": ["obj-3", 0], "destination": ["obj-1", 0]}})",
         R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-4", 0]}})"});
}

// Columns of the canvas with ink (dark pixels) in them.
std::vector<int> inked_columns(Canvas& c, int w, int h)
{
    std::vector<int> out;
    for (int px = 0; px < w; ++px)
        for (int py = 0; py < h; ++py)
            if (t_jrgba p = c.at(px, py); p.alpha > 0.5 && p.red < 0.4) {
                out.push_back(px);
                break;
            }
    return out;
}

TEST(Jweb, LoadsWithItsSizeAndCordsAndSaysOncePerBoxThatItIsNotSupported)
{
    console_lines().take();
    Patch p(webs());
    ASSERT_NE(p.box("obj-1"), nullptr);
    ASSERT_NE(p.box("obj-2"), nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<object*>(p.jbox("obj-1")), &r);
    EXPECT_EQ(r.width, 250);
    EXPECT_EQ(r.height, 120);
    EXPECT_EQ(linklist_getsize(p.patcher()->lines), 2);
    const std::vector<std::string> lines = console_lines().take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "error: This version of Kiv does not support jweb"), 2)
        << ::testing::PrintToString(lines);

    // Every message is taken without a word and nothing comes out.
    object* web = p.box("obj-1");
    send(web, "bang");
    send(web, "url", {S("http://example.com")});
    send(web, "int", {L(3)});
    send(web, "anything_at_all", {F(1.5), S("x")});
    object_method(p.box("obj-3"), gensym("bang"));
    EXPECT_TRUE(console_lines().take().empty());
}

TEST(Jweb, DrawsAGreyPanelWithTheNoticeCutWithAnEllipsisWhenNarrow)
{
    {
        Canvas c(250, 120);
        kiv::controls::cweb_draw(c.g(), 250, 120);
        EXPECT_EQ(c.at(0, 0).alpha, 0);
        EXPECT_TRUE(near(c.at(5, 5), t_jrgba{0.8666667, 0.8666667, 0.8666667, 1}, 0.01)) << text_of(c.at(5, 5));
        const std::vector<int> ink = inked_columns(c, 250, 120);
        ASSERT_FALSE(ink.empty());
        // Centred: as much room on the left as on the right.
        EXPECT_NEAR(ink.front(), 250 - 1 - ink.back(), 3);
    }
    // Too narrow for the text: it is shortened to end inside the panel, not cut at its edge.
    Canvas c(60, 40);
    kiv::controls::cweb_draw(c.g(), 60, 40);
    const std::vector<int> ink = inked_columns(c, 60, 40);
    ASSERT_GT(ink.size(), 10u);
    EXPECT_LE(ink.front(), 3);
    EXPECT_LE(ink.back(), 57);
}

TEST(Jweb, IsRefusedWithoutADictionaryAndItsEngineHooksAnswerAtOnce)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("jweb"), 0, nullptr), nullptr);
    cweb_setremotedebuggingport(9222);
    EXPECT_EQ(cweb_getremotedebuggingport(), 0);
    cweb_getproxyurlfromfile("/nonexistent/proxy.txt");
}

}  // namespace
}  // namespace kiv::test::smallboxes
