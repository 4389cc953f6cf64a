// Cords between two test boxes in a view's editor, with their paths read back as elements.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

#include "../component/component_fixture.h"
#include "cords/cord_state.h"
#include "cords/patchline_component.h"
#include "kiv/eventcontext.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/sysmem.h"

namespace kiv::test {

using kiv::patcherview::PatchlineComponent;
using kiv::patcherview::PatchlineHandleComponent;

inline std::vector<t_jgraphics_path_elem> elements_of(t_jpath* path)
{
    t_jgraphics_path_elem* e = nullptr;
    const long n = path ? jgraphics_path_getpathelems(path, &e) : 0;
    std::vector<t_jgraphics_path_elem> out(e, e + n);
    sysmem_freeptr(e);
    return out;
}

// The elements one curved segment appends after a move to its start.
inline std::vector<t_jgraphics_path_elem> curve(double f, double p, double x1, double y1, double x2, double y2)
{
    t_jgraphics* g = jgraphics_create(nullptr);
    jgraphics_move_to(g, x1, y1);
    jpatchline_curveto(g, f, p, 0, x1, y1, x2, y2);
    t_jpath* path = jgraphics_copy_path(g);
    auto out = elements_of(path);
    jgraphics_path_destroy(path);
    jgraphics_destroy(g);
    return out;
}

class CordTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(set(view, "locked", {num(0)}), 0);
        // Curved cords, set as at start-up so that nothing animates.
        eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
        jpatchline_setcurved(1, &(one = atomOf(1)), 0);
        eventcontext_end();
        jpatchline_setwiggletime(0);
    }
    void TearDown() override
    {
        jpatchline_setwiggletime(0);
        ComponentTest::TearDown();
    }

    static atom atomOf(t_atom_long n)
    {
        atom a;
        atom_setlong(&a, n);
        return a;
    }
    static atom dbl(double d)
    {
        atom a;
        atom_setfloat(&a, d);
        return a;
    }

    // Boxes whose outlet and inlet lie at the given canvas points (approximately: read the
    // exact points back with startOf and endOf).
    t_jpatchline* cordBetween(double x1, double y1, double x2, double y2)
    {
        tbox* a = boxAt(x1 - 10, y1 - 22, 60, 22);
        tbox* b = boxAt(x2 - 10, y2, 60, 22);
        t_jpatchline* l = cord(a, 0, b, 0);
        pump();
        return l;
    }
    static t_pt startOf(t_jpatchline* l)
    {
        t_pt p{};
        jpatchline_getstartpoint(l, &p.x, &p.y);
        return p;
    }
    static t_pt endOf(t_jpatchline* l)
    {
        t_pt p{};
        jpatchline_getendpoint(l, &p.x, &p.y);
        return p;
    }
    PatchlineComponent* viewOf(t_jpatchline* l)
    {
        return dynamic_cast<PatchlineComponent*>(c->getLineComponent(reinterpret_cast<object*>(l)));
    }
    static void setMidpoints(t_jpatchline* l, std::vector<double> xy)
    {
        std::vector<atom> av;
        for (double v : xy)
            av.push_back(dbl(v));
        jpatchline_settrail(l, nullptr, static_cast<t_atom_long>(av.size()), av.data());
        jpatchline_notifychanged(l);
    }
    // A pending cord from the box's first outlet, its loose end at (x, y).
    t_jpatchline* pendingFrom(tbox* a, double x, double y)
    {
        atom av[3];
        atom_setobj(av, p);
        atom_setobj(av + 1, a);
        atom_setlong(av + 2, 0);
        auto* l = static_cast<t_jpatchline*>(object_new_typed(sym("nobox"), sym("jpatchline"), 3, av));
        setMidpoints(l, {x, y});
        return l;
    }
    // "hittest" with the rectangle: its result, or -2 when the method failed.
    static t_atom_long hit(t_jpatchline* l, double x, double y, double w, double h)
    {
        atom args[4] = {dbl(x), dbl(y), dbl(w), dbl(h)}, rv;
        atom_setlong(&rv, -3);
        return jpatchline_hittest(l, sym("hittest"), 4, args, &rv) == 0 ? atom_getlong(&rv) : -2;
    }

    // Paints the cord view into an image of the canvas' size.
    juce::Image paintCanvas()
    {
        juce::Image img(juce::Image::ARGB, c->getCanvas().getWidth(), c->getCanvas().getHeight(), true);
        juce::Graphics g(img);
        c->getCordsLayer().paintEntireComponent(g, true);
        return img;
    }
    juce::Colour pixel(const juce::Image& img, double x, double y)
    {
        const auto p = c->getZoomController()->canvasToPixel(x, y);
        return img.getPixelAt(p.x, p.y);
    }

    atom one{};
};

}  // namespace kiv::test
