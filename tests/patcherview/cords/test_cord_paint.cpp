// Which painter a cord gets, the dash pattern of signal cords, and what the cord view paints:
// the outlined message cord, the loose-end dot and the selection band.
#include "cord_fixture.h"
#include "kiv/outlet.h"

namespace kiv::test {
namespace {

using CordPaint = CordTest;

t_atom_long indexOf(tbox* a, void* outlet)
{
    for (t_atom_long i = 0; i < jbox_numoutlets(&a->b); ++i)
        if (jbox_getoutlet(&a->b, i) == outlet)
            return i;
    return -1;
}

int& custom_paints(int which)
{
    static int n[2] = {0, 0};
    return n[which];
}

void first_painter(t_jpatchline*, object*, t_atom_long, t_atom_long)
{
    ++custom_paints(0);
}

void second_painter(t_jpatchline*, object*, t_atom_long, t_atom_long)
{
    ++custom_paints(1);
}

// The outlet's type decides; a typeless outlet leaves it to "defpaintmethod".
TEST_F(CordPaint, ThePainterComesFromTheOutletTypeFirst)
{
    struct Case {
        const char* name;
        const char* outletType;  // null: typeless
        const char* defpaint;    // null: none
        const char* painter;     // null: message cord
    };
    const Case cases[] = {
        {"typeless", nullptr, nullptr, nullptr},
        {"list outlet with signal default", "list", "signal", nullptr},
        {"typeless with signal default", nullptr, "signal", "signal"},
        {"unregistered default", nullptr, "nothing_here", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tbox* a = boxAt(20, 20, 60, 22);
        void* o = outlet_new(a, k.outletType);
        tbox* b = boxAt(20, 120, 60, 22);
        t_jpatchline* l = cord(a, indexOf(a, o), b, 0);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->outlet, o);
        atom d;
        atom_setsym(&d, k.defpaint ? sym(k.defpaint) : sym(""));
        ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &d), 0);
        symbol* got = jpatchline_getpainttype(l);
        EXPECT_EQ(got, k.painter ? sym(k.painter) : nullptr);
        EXPECT_EQ(jpatchline_issignaltype(l), k.painter && std::string(k.painter) == "signal" ? 1 : 0);
    }
}

TEST_F(CordPaint, RegisteringAPainterAgainReplacesIt)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    atom d;
    atom_setsym(&d, sym("t_custom"));
    jpatchline_addpaintmethod(sym("t_custom"), &first_painter, 1, 1);
    ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &d), 0);
    jpatchline_addpaintmethod(sym("t_custom"), &second_painter, 2, 2);
    custom_paints(0) = custom_paints(1) = 0;
    paintCanvas();
    EXPECT_EQ(custom_paints(0), 0);
    EXPECT_EQ(custom_paints(1), 1);
}

TEST(SignalDashes, ThePhaseMovesTheFirstDash)
{
    double d[32];
    ASSERT_EQ(jpatchline_signaldashes(0, d), 2);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[1], 4);
    for (t_atom_long phase : {1, 8, 16, 31}) {
        SCOPED_TRACE(phase);
        ASSERT_EQ(jpatchline_signaldashes(phase, d), 32);
        double total = 0;
        for (double v : d)
            total += v;
        EXPECT_DOUBLE_EQ(total, 128);
    }
    jpatchline_signaldashes(8, d);
    EXPECT_DOUBLE_EQ(d[0], 4);
    jpatchline_signaldashes(16, d);
    EXPECT_DOUBLE_EQ(d[0], 0.08);
}

// "paintcolor" of a signal cord without a colour of its own is the patcher's signal colour.
TEST_F(CordPaint, ThePaintColourOfASignalCord)
{
    tbox* a = boxAt(20, 20, 60, 22);
    tbox* b = boxAt(20, 120, 60, 22);
    t_jpatchline* l = cord(a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    atom d;
    atom_setsym(&d, sym("signal"));
    ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &d), 0);
    p->default_sigplcolor = t_jrgba{0.1, 0.2, 0.3, 1};
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(l, sym("paintcolor"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 1), 0.2);
    sysmem_freeptr(av);
}

// The outlined message cord: a body 2 wide in the cord colour and a thin contrasting rim; a
// selected cord is covered by a translucent blue band 5 wide; a pending cord has a grey dot.
TEST_F(CordPaint, WhatTheCordViewPaints)
{
    p->default_plcolor = t_jrgba{1, 0, 0, 1};
    t_jpatchline* l = cordBetween(60, 40, 60, 200);
    const t_pt s = startOf(l);
    // The pixel holding the cord's centre line, which lies half-way into it.
    const double x = std::trunc(s.x), y = 120;
    ASSERT_NE(viewOf(l), nullptr);
    juce::Image img = paintCanvas();
    // On the body: the cord colour; 2 units beside it: nothing.
    EXPECT_EQ(pixel(img, x, y).getRed(), 255);
    EXPECT_LT(pixel(img, x, y).getGreen(), 40);
    EXPECT_EQ(pixel(img, x + 3, y).getAlpha(), 0);

    c->setSelectedLines({reinterpret_cast<object*>(l)});
    img = paintCanvas();
    const juce::Colour band = pixel(img, x + 2, y);
    EXPECT_GT(band.getBlue(), 150);
    EXPECT_NEAR(band.getFloatAlpha(), 0.35, 0.03);
    c->movingBoxesActive = true;
    img = paintCanvas();
    EXPECT_EQ(pixel(img, x + 2, y).getAlpha(), 0);
    c->movingBoxesActive = false;
    c->setSelectedLines({});

    tbox* a = boxAt(200, 20, 60, 22);
    t_jpatchline* pending = pendingFrom(a, 300, 150);
    pump();
    img = paintCanvas();
    double ex = 0, ey = 0;
    ASSERT_EQ(jpatchline_getendpoint(pending, &ex, &ey), 0);
    const juce::Colour dot = pixel(img, ex + 2, ey);
    EXPECT_NEAR(dot.getRed(), 178, 6);
    EXPECT_EQ(dot.getRed(), dot.getBlue());
    object_free(pending);
}

}  // namespace
}  // namespace kiv::test
