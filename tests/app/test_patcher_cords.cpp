// Cords of a patcher opened by the program: each has a cord view, and the window shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "component/patcher_component.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "program_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"

namespace {

// Two boxes one above the other, the upper one's outlet feeding the lower one's inlet, and a
// second cord bent through two midpoints.
constexpr const char* kTwoCords = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 0.0, 0.0, 400.0, 300.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 20.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 200.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 250.0, 200.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } },
              { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-3", 0 ],
                                "midpoints" : [ 49.5, 100.0, 259.5, 100.0 ] } } ] } })";

class PatcherCords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/cords.kivpat";
        std::ofstream(file) << kTwoCords;
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        patcher = static_cast<t_jpatcher*>(fileload(name, path));
        ASSERT_NE(patcher, nullptr);
        if (!jpatcher_getfirstview(patcher))
            jpatcher_vis(patcher);
        sched_dequeue();
        sysqelem_dequeue();
        view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->component, nullptr);
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

// The window's image shows both cords in the default theme's colours, standing out from the
// canvas: the straight one down the left and the bent one along its middle segment; between
// them the background.
TEST_F(PatcherCords, TheWindowShowsTheCords)
{
    auto* c = view->component;
    std::vector<object*> lines;
    for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    for (object* l : lines)
        ASSERT_NE(c->getLineComponent(l), nullptr);

    juce::Component* window = c->getTopLevelComponent();
    const juce::Image img = window->createComponentSnapshot(window->getLocalBounds());
    double sx = 0, sy = 0;
    ASSERT_EQ(jpatchline_getstartpoint(reinterpret_cast<t_jpatchline*>(lines[0]), &sx, &sy), 0);
    auto pixel = [&](double x, double y) {
        const auto p = window->getLocalPoint(&c->getCanvas(), c->getZoomController()->canvasToPixel(x, y));
        return img.getPixelAt(p.x, p.y);
    };
    const juce::Colour background = pixel(200, 150);
    // A cord stands out from the canvas: at least 40 levels apart in some channel (the default
    // cords, 0.65 grey on a 0.88 canvas, are about 58 apart).
    auto contrast = [&](juce::Colour c) {
        return std::max({std::abs(c.getRed() - background.getRed()), std::abs(c.getGreen() - background.getGreen()),
                         std::abs(c.getBlue() - background.getBlue())});
    };
    for (double y : {60.0, 100.0, 150.0, 190.0}) {
        const juce::Colour straight = pixel(std::trunc(sx) + 0.5, y);
        EXPECT_GE(contrast(straight), 40) << "straight cord at " << y << ": " << straight.toString();
    }
    const juce::Colour bent = pixel(150, 100.5);
    EXPECT_GE(contrast(bent), 40) << bent.toString();
    EXPECT_EQ(pixel(150, 110), background);
}

}  // namespace
