// Box views of a view's editor: a box class with a corner size, a cold second inlet and a
// paint method, theme colours set to known values, and painting into an image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../component/component_fixture.h"
#include "boxview/box_component.h"
#include "kiv/jboxlayer.h"
#include "kiv/jcolor.h"

namespace kiv::test {

using kiv::patcherview::BoxComponent;

// The tbox comes first, so a pointer to this struct can be cast to tbox or object and back.
struct tpaint {
    tbox t;
    double cornersize;
};

// A static inside an inline function is one counter for all the sources that include this header.
// SetUp sets it to zero.
inline int& paint_calls()
{
    static int n = 0;
    return n;
}

// Answers an empty string, and leaves a null buffer alone.
inline void tpaint_assist(tpaint*, void*, t_atom_long, t_atom_long, char* s)
{
    if (s)
        s[0] = 0;
}

// Inlet 1 is cold.
inline void tpaint_inletinfo(tpaint*, void*, t_atom_long index, char* cold)
{
    *cold = index == 1;
}

// Draws nothing, so the pixels in a painted image come from the box view itself.
inline void tpaint_paint(tpaint*, object*)
{
    ++paint_calls();
}

// Can be called before every test: the class stays registered for the process, and later calls
// return at once.
inline void register_tpaint()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("tpaint")))
        return;
    // The size must be that of tpaint and not of tbox, or cornersize would lie outside the
    // allocated object.
    kivclass* c = class_new("tpaint", as_method(&tbox_new), as_method(&tbox_free), sizeof(tpaint), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_addattr(c, attr_offset_new("cornersize", sym("float64"), 0, nullptr, nullptr, offsetof(tpaint, cornersize)));
    class_addmethod(c, as_method(&tpaint_assist), "assist", atomtype_cant, 0);
    class_addmethod(c, as_method(&tpaint_inletinfo), "inletinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&tpaint_paint), "paint", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// The theme colours box views paint with, each a plain distinct colour.
struct ThemeColours {
    t_jrgba selection{0, 0, 1, 1};
    t_jrgba unconnected{0.5, 0.5, 0, 1};
    t_jrgba inside{1, 1, 1, 1};
    // The plain colour is passed to set_theme as the "on" colour and the Hilite one as the "off"
    // colour. The cool and outlet pairs work the same way.
    t_jrgba hot{1, 0, 0, 1}, hotHilite{1, 0.5, 0, 1};
    t_jrgba cool{0, 1, 0, 1}, coolHilite{0, 0.5, 0, 1};
    t_jrgba outlet{0, 1, 1, 1}, outletHilite{0, 0.5, 0.5, 1};
    t_jrgba presentation{1, 0, 1, 1};
};

inline void set_theme(const ThemeColours& t)
{
    // Changes a colour that is already there and creates one that is not, so it works on the first
    // test and on repeated runs.
    auto set = [](const char* name, const t_jrgba& on, const t_jrgba& off) {
        if (jcolor_lookup(sym(name)))
            jcolor_setcolor(sym(name), &on, &off);
        else
            jcolor_new(sym(name), &on, &off, 0, name, "Patching", nullptr);
    };
    set("patcher_box_selection", t.selection, t.selection);
    set("patcher_io_unconnected", t.unconnected, t.unconnected);
    set("patcher_io_connected_inside", t.inside, t.inside);
    set("patcher_hot_inlet", t.hot, t.hotHilite);
    set("patcher_cool_inlet", t.cool, t.coolHilite);
    set("patcher_outlet", t.outlet, t.outletHilite);
    set("presentation_frame", t.presentation, t.presentation);
}

// Builds on the component fixture, which supplies the view and its editor. The class and the theme
// are ready before a test makes its first box.
class BoxViewTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        boxlayer_initclass();
        register_tpaint();
        // Tests start unlocked, and those about locked behaviour set the attribute themselves.
        ASSERT_EQ(set(view, "locked", {num(0)}), 0);
        set_theme(theme);
        paint_calls() = 0;
    }
    void TearDown() override
    {
        // These two are process-wide, so a test may change them freely and the next one still
        // starts from the same values.
        BoxComponent::s_maxBufferToImageSize = 4096;
        kiv::patcherview::neighbours().inside_workspace_restore = nullptr;
        ComponentTest::TearDown();
    }

    static atom dbl(double d)
    {
        atom a;
        atom_setfloat(&a, d);
        return a;
    }

    // A box of the painting class at (x, y, w, h), with its view.
    tpaint* paintBox(double x = 40, double y = 30, double w = 60, double h = 20, t_atom_long inlets = 1)
    {
        Spec s;
        // The first inlet needs no proxy: the default of 1 inlet gives 0 proxies, and 2 inlets
        // give 1, whose inlet has index 1 and is cold.
        s.x = x, s.y = y, s.w = w, s.h = h, s.cls = "tpaint", s.proxies = inlets - 1;
        auto* b = reinterpret_cast<tpaint*>(box(s));
        b->t.b.b_outline = 0;
        // The box view is made by posted work, so it must be handled before viewOf can find it.
        pump();
        return b;
    }
    BoxComponent* viewOf(void* b) const { return kiv::patcherview::as_box_component(c->getBoxComponent(static_cast<object*>(b))); }

    void zoom(double z) { ASSERT_EQ(set(view, "zoomfactor", {dbl(z)}), 0); }

    static juce::Image paintImage(BoxComponent* bc)
    {
        // The image starts cleared, so a pixel that nothing painted has alpha 0.
        juce::Image img(juce::Image::ARGB, bc->getWidth(), bc->getHeight(), true);
        juce::Graphics g(img);
        bc->paintEntireComponent(g, true);
        return img;
    }
    // The pixel at a box-relative canvas point.
    static juce::Colour at(const juce::Image& img, BoxComponent* bc, double x, double y)
    {
        // Scales first, then rounds down, then adds the margin. At zoom 2, x = 5.5 lands on margin
        // + 11. With floor, a negative coordinate falls into the margin: -0.5 at zoom 1 gives
        // margin - 1, where a plain cast would give margin.
        const double z = bc->getZoomController()->zoom;
        const int m = bc->getMarginForScreen();
        return img.getPixelAt(m + static_cast<int>(std::floor(x * z)), m + static_cast<int>(std::floor(y * z)));
    }
    // Compares alpha with the separate argument and ignores the alpha in the wanted colour, so one
    // theme colour can be checked at several opacities. A channel of 0.5 becomes 128, and 120 to
    // 136 pass at the default tolerance.
    static bool near(juce::Colour c, const t_jrgba& want, double alpha, int tolerance = 8)
    {
        auto ch = [](double v) { return static_cast<int>(std::lround(v * 255)); };
        const int a = ch(alpha);
        // Pixels are premultiplied in the image; getPixelAt gives them unpremultiplied.
        return std::abs(c.getAlpha() - a) <= tolerance && std::abs(c.getRed() - ch(want.red)) <= tolerance &&
               std::abs(c.getGreen() - ch(want.green)) <= tolerance && std::abs(c.getBlue() - ch(want.blue)) <= tolerance;
    }

    ThemeColours theme;
};

}  // namespace kiv::test
