// The preset box's grid: its geometry, the mouse rules and what is painted into an image.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <filesystem>

#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "preset_fixture.h"

namespace {

using namespace kiv::test::preset;
using namespace kiv::controls::preset;
using kiv::test::L;

struct GridCase {
    double w, h;
    long bubblesize;
    long columns, rows;
};

TEST(PresetGrid, ColumnsAndRowsOfTheBox)
{
    const GridCase cases[] = {
        {100, 40, 8, 8, 3},  // (100 - 4) / 12, (40 - 4) / 12
        {10, 40, 8, 1, 3},   // narrower than one pitch: still one column
        {100, 5, 8, 8, 1},
        {100, 40, 2, 16, 6},
    };
    for (const GridCase& c : cases) {
        Patch p(patch({preset(R"(, "bubblesize": )" + std::to_string(c.bubblesize))}));
        const SlotGrid g = slot_grid(p.preset(), c.w, c.h);
        EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.w << "x" << c.h;
    }
    Patch p(patch({preset(R"(, "bubblesize": 1)")}));
    EXPECT_EQ(p.preset()->bubblesize, 2) << "at least 2";
}

struct PointCase {
    double x, y;
    long slot;
};

TEST(PresetGrid, PointsMapToSlots)
{
    Patch p(patch({preset()}));
    const SlotGrid g = slot_grid(p.preset(), 100, 40);
    const PointCase cases[] = {{0, 0, 1}, {5, 5, 1}, {17, 5, 2}, {99, 5, 8}, {300, 5, 8}, {5, 17, 9}, {99, 39, 24},
                               {5, 300, 17}};
    for (const PointCase& c : cases)
        EXPECT_EQ(slot_at_point(p.preset(), g, t_pt{c.x, c.y}), c.slot) << c.x << "," << c.y;
    const t_rect r = slot_square(p.preset(), g, 10);
    EXPECT_EQ(r.x, 16);
    EXPECT_EQ(r.y, 16);
    EXPECT_EQ(r.width, 8);
}

constexpr long kShift = 2;
constexpr long kOption = 8;

// Shift-click stores on release and sends the slot from the stored outlet; shift-option-click on
// the current slot clears it; a plain click on an empty slot does nothing, on a stored one recalls.
TEST(PresetMouse, ClicksStoreRecallAndClear)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-8", "trecord", "recalled"), ui("obj-9", "trecord", "stored"),
                   preset()},
                  {cord("obj-p", 1, "obj-8"), cord("obj-p", 3, "obj-9")}));
    t_preset* x = p.preset();
    p.dial("obj-1")->value = 33;
    const t_pt slot2{17, 5};
    mouse_down(x, 100, 40, slot2, 0);
    mouse_up(x);
    EXPECT_TRUE(sent().empty()) << "empty slot";
    mouse_down(x, 100, 40, slot2, kShift);
    EXPECT_FALSE(slot_stored(x, 2)) << "stored on release";
    EXPECT_EQ(x->pressed, 2);
    mouse_up(x);
    EXPECT_TRUE(slot_stored(x, 2));
    EXPECT_EQ(x->pressed, 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"stored got 2"}));
    sent().clear();
    mouse_down(x, 100, 40, slot2, 0);
    mouse_up(x);
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 33", "recalled got 2"}));
    EXPECT_EQ(x->current, 2);
    mouse_down(x, 100, 40, slot2, kShift | kOption);
    mouse_up(x);
    EXPECT_FALSE(slot_stored(x, 2));
    EXPECT_EQ(x->current, 0);
}

TEST(PresetMouse, HoverFollowsThePointer)
{
    Patch p(patch({preset()}));
    t_preset* x = p.preset();
    mouse_move(x, 100, 40, t_pt{29, 5}, 0);
    EXPECT_EQ(x->hovered, 3);
    mouse_move(x, 100, 40, t_pt{29, 5}, kShift);
    EXPECT_EQ(x->modifiers, kShift);
    mouse_leave(x);
    EXPECT_EQ(x->hovered, 0);
    EXPECT_EQ(x->modifiers, 0);
}

// Right of slot 2, past where a one-digit label ends.
constexpr t_rect kFarRight{50, 0, 20, 16};

// The box painted into an image of its size.
class Painted {
public:
    Painted(t_preset* x, bool locked, int w = 100, int h = 40)
        : surface_(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h))
    {
        t_jgraphics* g = jgraphics_create(surface_);
        paint_slots(x, g, w, h, locked);
        jgraphics_destroy(g);
    }
    ~Painted() { jgraphics_surface_destroy(surface_); }
    t_jrgba at(int x, int y) const
    {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface_, x, y, &c);
        return c;
    }
    // Pixels of the rectangle that differ from another painting.
    int changed_from(const Painted& other, const t_rect& r) const
    {
        int n = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                if (!near(at(x, y), other.at(x, y)))
                    ++n;
        return n;
    }
    // Pixels of the rectangle whose colour is far from c.
    int differing(const t_rect& r, const t_jrgba& c) const
    {
        int n = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                if (!near(at(x, y), c))
                    ++n;
        return n;
    }
    static bool near(const t_jrgba& a, const t_jrgba& b)
    {
        return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 && std::abs(a.blue - b.blue) < 0.02;
    }
    // Kept, four times enlarged, for a look at the drawing when KIV_TEST_CAPTURES names a folder.
    void save(const char* name) const
    {
        const char* folder = std::getenv("KIV_TEST_CAPTURES");
        if (!folder || !*folder)
            return;
        juce::File file(juce::String(folder) + "/" + name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        const juce::Image& image = jgraphics_image_from_surface(surface_);
        juce::PNGImageFormat().writeImageToStream(
            image.rescaled(image.getWidth() * 4, image.getHeight() * 4, juce::Graphics::lowResamplingQuality), out);
    }

private:
    t_jsurface* surface_;
};

// Slots are drawn by state: empty, stored, and the current one in the active colour; the
// background fills the rest.
TEST(PresetPaint, SlotsByState)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    t_preset* x = p.preset();
    send(x, "store", {L(2)});
    send(x, "store", {L(3)});
    send(x, "int", {L(3)});
    const Painted image(x, false);
    image.save("preset_states.png");
    const SlotGrid g = slot_grid(x, 100, 40);
    EXPECT_TRUE(Painted::near(image.at(1, 1), x->bgcolor));
    EXPECT_EQ(image.differing(slot_square(x, g, 1), x->emptycolor), 0);
    EXPECT_EQ(image.differing(slot_square(x, g, 2), x->stored1), 0);
    EXPECT_EQ(image.differing(slot_square(x, g, 3), x->active1), 0);
    EXPECT_EQ(image.differing(slot_square(x, g, 24), x->emptycolor), 0);
    EXPECT_TRUE(Painted::near(image.at(13, 5), x->bgcolor)) << "the gap between slots";
}

// The hovered slot of a locked box gets an outline and a label with its number beside it; the
// label is left out when the text colour is transparent, and nothing hovers when unlocked.
TEST(PresetPaint, HoverLabel)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    t_preset* x = p.preset();
    send(x, "store", {L(2)});
    mouse_move(x, 100, 40, t_pt{17, 5}, 0);
    const SlotGrid g = slot_grid(x, 100, 40);
    const t_rect beside{28, 0, 20, 16};  // right of slot 2, over slots 3 and 4
    const Painted hovered(x, true);
    hovered.save("preset_hover.png");
    EXPECT_GT(hovered.differing(slot_square(x, g, 2), x->stored1), 0) << "outline";
    const Painted unlocked(x, false);
    EXPECT_EQ(unlocked.differing(slot_square(x, g, 2), x->stored1), 0);
    x->textcolor.alpha = 0;
    const Painted unlabelled(x, true);
    EXPECT_GT(hovered.changed_from(unlabelled, beside), 10) << "the label lies beside the slot";
    EXPECT_EQ(hovered.changed_from(unlabelled, kFarRight), 0) << "\"2\" is short";
    EXPECT_EQ(unlabelled.differing(slot_square(x, g, 3), x->emptycolor), 0);
}

// With a pattrstorage that names the slot, the label reads "n: name".
TEST(PresetPaint, LabelTextsWithSlotNames)
{
    Patch p(patch({ui("obj-5", "pattrstorage", "keep"), preset(R"(, "pattrstorage": "keep")")}));
    for (int i = 0; i < 4; ++i)
        sched_dequeue();
    EXPECT_EQ(pattr_slotname(p.preset(), 2), gensym("soft"));
    mouse_move(p.preset(), 100, 40, t_pt{17, 5}, 0);
    p.preset()->textcolor = t_jrgba{0, 0, 0.6, 1};
    const Painted named(p.preset(), true);
    named.save("preset_named.png");
    p.preset()->textcolor.alpha = 0;
    const Painted unlabelled(p.preset(), true);
    EXPECT_GT(named.changed_from(unlabelled, kFarRight), 10) << "\"2: soft\" reaches further";
}

}  // namespace
