// Box geometry: size rules, text reflow and font changes against a fixed-metric text layout,
// and redraw requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jboxgeometry.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// A text box: its text field is a stand-in object whose text the layout below keeps.
struct textbox {
    t_jbox b;
    t_atom_long oksize_calls;
    t_atom_long redraws;
};

constexpr t_atom_ulong kTextFlags = JBOX_TEXTFIELD | JBOX_FIXWIDTH;

std::map<object*, std::string>& texts()
{
    static std::map<object*, std::string> t;
    return t;
}

std::map<object*, textbox*>& owners()
{
    static std::map<object*, textbox*> o;
    return o;
}

std::vector<double>& asked_widths()
{
    static std::vector<double> w;
    return w;
}

// Fixed metrics: every character is half the font size wide, a line is the size plus 2 high;
// words wrap at blanks and are never broken.
t_kiv_err fixed_layout(object* tf, t_atom_long, double* width, double* height, t_atom_long* lines,
                       double* minwidth, double* needed)
{
    const double size = owners()[tf]->b.b_fontsize;
    const double cw = size / 2;
    asked_widths().push_back(*width);
    std::istringstream in(texts()[tf]);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    // An empty text still takes one line.
    if (words.empty())
        words.emplace_back();
    const auto per_line = static_cast<size_t>(std::floor(*width / cw));
    size_t longest_word = 0, longest_line = 0, current = 0, n = 1;
    for (const auto& w : words) {
        longest_word = std::max(longest_word, w.size());
        if (&w == &words.front()) {
            current = w.size();
        } else if (current + 1 + w.size() <= per_line) {
            current += 1 + w.size();
        } else {
            longest_line = std::max(longest_line, current);
            current = w.size();
            ++n;
        }
    }
    longest_line = std::max(longest_line, current);
    *width = static_cast<double>(longest_line) * cw;
    *height = static_cast<double>(n) * (size + 2);
    *lines = static_cast<t_atom_long>(n);
    *minwidth = static_cast<double>(longest_word) * cw;
    *needed = *height;
    return 0;
}

// A layout that never finds the wanted line count and reports a minimum width that is not a
// number; it refuses after 10,000 calls so that a search that never stops still ends.
t_atom_long& unmeasurable_calls()
{
    static t_atom_long n = 0;
    return n;
}

t_kiv_err unmeasurable_layout(object*, t_atom_long, double*, double* height, t_atom_long* lines, double* minwidth,
                              double* needed)
{
    if (++unmeasurable_calls() > 10000)
        return -1;
    *lines = 1;
    *minwidth = std::nan("");
    *needed = *height;
    return 0;
}

void fixed_settext(object* tf, const char* text)
{
    texts()[tf] = text;
}

// A font as high as its characters: sizes of older files grow by a third.
double ratio_of(symbol*, double)
{
    return 1;
}

void* textbox_oksize(textbox* x, t_rect*, symbol*)
{
    ++x->oksize_calls;
    return reinterpret_cast<void*>(1);
}

void textbox_redrawifpending(textbox* x)
{
    ++x->redraws;
}

void textbox_free(textbox* x)
{
    owners().erase(x->b.b_textfield);
    texts().erase(x->b.b_textfield);
    jbox_free(&x->b);
}

void* textbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto x = static_cast<textbox*>(object_alloc(class_findbyname(sym("box"), sym("textbox"))));
    jbox_new(&x->b, kTextFlags, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->b.b_textfield = reinterpret_cast<object*>(new_fake_item("textfield"));
    owners()[x->b.b_textfield] = x;
    outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

// A view whose visibility the test sets.
struct fakeview {
    object ob;
    char visible;
};

kivclass* view_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("geometryview", nullptr, nullptr, sizeof(fakeview), nullptr, 0);
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr, offsetof(fakeview, visible)));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

class Geometry : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        using kiv::objects::as_method;
        kivclass* c = class_new("textbox", as_method(&textbox_new), as_method(&textbox_free), sizeof(textbox),
                                nullptr, atomtype_gimme, 0);
        jbox_initclass(c, kTextFlags);
        class_addmethod(c, as_method(&textbox_oksize), "oksize", atomtype_cant, 0);
        class_addmethod(c, as_method(&textbox_redrawifpending), "redrawifpending", atomtype_cant, 0);
        class_register(sym("box"), c);
        t_jbox_textlayout layout{};
        layout.getlayoutinfo = fixed_layout;
        layout.settext = fixed_settext;
        layout.heighttocharheightratio = ratio_of;
        jbox_settextlayout(&layout);
        asked_widths().clear();
        // A shown patcher: its boxes size themselves at once.
        view = static_cast<fakeview*>(object_alloc(view_class()));
        view->visible = 1;
        linklist_append(p->views, view);
    }
    void TearDown() override
    {
        linklist_chuckobject(p->views, view);
        object_free(view);
        jbox_settextlayout(nullptr);
        BoxTest::TearDown();
    }

    textbox* text_box(const char* text, double width, double height = 22)
    {
        Spec s;
        s.w = width;
        s.h = height;
        s.cls = "textbox";
        auto x = reinterpret_cast<textbox*>(box(s));
        x->b.b_fontsize = 14;
        jbox_settext(&x->b, text);
        x->oksize_calls = 0;
        asked_widths().clear();
        return x;
    }

    fakeview* view = nullptr;
};

TEST_F(Geometry, PatchingSizeHasAFloorOnceTheBoxIsShown)
{
    struct Case {
        const char* attr;
        std::vector<double> value;
        bool deferred;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"patching_rect", {10, 10, 5, 30}, false, {10, 10, 10, 30}},
        {"patching_size", {5, 3}, false, {10, 10, 10, 10}},
        {"patching_rect", {10, 10, std::nan(""), -HUGE_VAL}, false, {10, 10, 10, 10}},
        {"patching_rect", {10, 10, 5, 30}, true, {10, 10, 5, 30}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.attr);
        tbox* b = box({});
        if (k.deferred)
            b->b.b_state |= JBOX_STATE_DEFERSIZE;
        auto av = numbers({});
        for (double v : k.value) {
            atom a;
            atom_setfloat(&a, v);
            av.push_back(a);
        }
        ASSERT_EQ(object_attr_setvalueof(b, sym(k.attr), static_cast<t_atom_long>(av.size()), av.data()), 0);
        EXPECT_EQ(attr_numbers(b, "patching_rect"), k.want);
    }
}

TEST_F(Geometry, OksizeRunsForResizesButNotForPureMoves)
{
    textbox* x = text_box("abc", 100);
    jbox_setrect(&x->b, sym("patching_rect"), 50, 60, 100, x->b.b_patching_rect.height);
    EXPECT_EQ(x->oksize_calls, 0);
    EXPECT_DOUBLE_EQ(x->b.b_patching_rect.x, 50);
    jbox_setrect(&x->b, sym("patching_rect"), 50, 60, 120, x->b.b_patching_rect.height);
    EXPECT_EQ(x->oksize_calls, 1);
    // Re-validation runs the rules even without a change of size.
    jbox_validaterects(&x->b);
    EXPECT_EQ(x->oksize_calls, 2);
    // Unknown kinds do nothing.
    t_rect r{1, 2, 3, 4};
    jbox_getrect(&x->b, sym("rect"), &r);
    EXPECT_DOUBLE_EQ(r.x, 1);
    EXPECT_EQ(jbox_intersectspt(&x->b, sym("rect"), t_pt{55, 65}), 0);
    EXPECT_EQ(jbox_intersectspt(&x->b, sym("patching_rect"), t_pt{55, 65}), 1);
}

TEST_F(Geometry, RelineWidensInStepsOfTwo)
{
    struct Case {
        const char* text;
        double width;
        double want_width;
        double last_asked;
    };
    // Three 12-character words (84 wide at size 14) fit on one line at 266. Twenty 40-character
    // words never fit below 4800: the search stops at the first width above it and keeps the
    // starting width.
    std::string long_text;
    for (int i = 0; i < 20; ++i)
        long_text += std::string(40, 'w') + " ";
    const Case cases[] = {
        {"aaaaaaaaaaaa bbbbbbbbbbbb cccccccccccc", 100, 266, 266},
        {long_text.c_str(), 300, 300, 4802},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        textbox* x = text_box(k.text, k.width);
        jbox_reline(&x->b, sym("patching_rect"), 1);
        ASSERT_GE(asked_widths().size(), 3u);
        for (size_t i = 2; i < asked_widths().size() && asked_widths()[i] > asked_widths()[i - 1]; ++i)
            EXPECT_DOUBLE_EQ(asked_widths()[i] - asked_widths()[i - 1], 2) << i;
        EXPECT_DOUBLE_EQ(*std::max_element(asked_widths().begin(), asked_widths().end()), k.last_asked);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, k.want_width);
    }
}

TEST_F(Geometry, RelineSearchEndsWhateverTheLayoutAnswers)
{
    struct Case {
        double width;  // the stored width: a number, or not one while sizing is deferred
        t_atom_long lines;
    };
    const Case cases[] = {{100, 3}, {std::nan(""), 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " " + std::to_string(k.lines));
        textbox* x = text_box("aaaa bbbb", 100);
        x->b.b_state |= JBOX_STATE_DEFERSIZE;
        x->b.b_patching_rect.width = k.width;
        t_jbox_textlayout layout{};
        layout.getlayoutinfo = unmeasurable_layout;
        const t_jbox_textlayout fixed = jbox_settextlayout(&layout);
        unmeasurable_calls() = 0;
        jbox_reline(&x->b, sym("patching_rect"), k.lines);
        jbox_settextlayout(&fixed);
        EXPECT_LT(unmeasurable_calls(), 3000);
        EXPECT_TRUE(std::isfinite(x->b.b_patching_rect.width));
    }
}

TEST_F(Geometry, RelineOnlyGrowsATextAlreadyOnItsLines)
{
    textbox* x = text_box("abc", 300, 16);
    jbox_reline(&x->b, sym("patching_rect"), 1);
    EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, 300);
    EXPECT_DOUBLE_EQ(x->b.b_patching_rect.height, 16);
}

// Before its patcher first shows, a box made while it showed no view keeps the size its file
// gives while its text shows whole, ink reaching into the bottom margin included; a text cut
// by the box is laid out again by the size rules.
TEST_F(Geometry, BoxesShownFirstAreRefitOnlyWhenTheirTextIsCut)
{
    struct Case {
        const char* text;
        double width, height;
        double want_width, want_height;
    };
    // Lines are 16 high and characters 7 wide; the text has 4 above and below it.
    const Case cases[] = {
        {"abc", 100, 14, 100, 14},             // the line reaches 2 into the bottom margin
        {"aaaa bbbb cccc", 40, 16, 98, 16},    // three lines in a box of one: widened to one line
        {"abc", 100, 0, 100, 16},              // no height at all
        {"abcdefghij", 30, 16, 70, 16},        // a word wider than the box
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " " + std::to_string(k.width) + "x" + std::to_string(k.height));
        textbox* x = text_box(k.text, k.width);
        ASSERT_EQ(object_addattr_parse(x->b.b_textfield, "textmargins", gensym("float64"), 0, "4. 4. 4. 4."), 0);
        x->b.b_state |= JBOX_STATE_DEFERSIZE;
        x->b.b_patching_rect.width = k.width;
        x->b.b_patching_rect.height = k.height;
        // A file that records no sizing: no fixed width, one line.
        t_dictionary* d = dictionary_new();
        jbox_deferred_textinfo(&x->b, d);
        object_free(d);
        jpatcher_update_box_before_vis(&x->b);
        EXPECT_FALSE(x->b.b_state & JBOX_STATE_DEFERSIZE);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, k.want_width);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.height, k.want_height);
    }
}

// The sizing a file records for a box made while its patcher showed no view is applied when
// the patcher first shows: a record of all 0 asks for one line, a line count for that many
// lines, and a box with no record is only validated (the size rules give its text height).
TEST_F(Geometry, RecordedSizingAppliesWhenTheBoxFirstShows)
{
    struct Case {
        const char* name;
        bool recorded;
        t_atom_long linecount;
        double want_width, want_height;
    };
    // "aaaa bbbb cccc" takes three lines of 16 in a box 40 wide; 64 is the first width of the
    // search in steps of 2 that holds two.
    const Case cases[] = {
        {"no record", false, 0, 40, 48},
        {"all 0", true, 0, 98, 16},
        {"two lines", true, 2, 64, 32},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        textbox* x = text_box("aaaa bbbb cccc", 40, 16);
        ASSERT_EQ(object_addattr_parse(x->b.b_textfield, "textmargins", gensym("float64"), 0, "4. 4. 4. 4."), 0);
        x->b.b_state |= JBOX_STATE_DEFERSIZE;
        x->b.b_patching_rect.width = 40;
        x->b.b_patching_rect.height = 16;
        if (k.recorded) {
            t_dictionary* d = dictionary_new();
            dictionary_appendlong(d, sym("linecount"), k.linecount);
            jbox_deferred_textinfo(&x->b, d);
            object_free(d);
        }
        jpatcher_update_box_before_vis(&x->b);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, k.want_width);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.height, k.want_height);
        // The record is used once: the next time the box is as one without.
        x->b.b_state |= JBOX_STATE_DEFERSIZE;
        x->b.b_patching_rect.width = 40;
        x->b.b_patching_rect.height = 16;
        jpatcher_update_box_before_vis(&x->b);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, 40);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.height, 48);
    }
}

TEST_F(Geometry, FontSizeKeepsLinesAndWidthRatio)
{
    struct Case {
        double size;
        t_atom_long fileversion;
        double stored;
    };
    const Case cases[] = {
        {28, 1, 28},
        {2, 1, 4},     // the smallest size
        {21, 0, 28},   // older files: converted from a character height
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        p->fileversion = k.fileversion;
        textbox* x = text_box("aaaa bbbb", 200);
        ASSERT_DOUBLE_EQ(x->b.b_fontsize, 14);
        // 63 of 200 wide at size 14: the ratio stays when the text grows with the size.
        object_attr_setfloat(x, sym("fontsize"), k.size);
        EXPECT_NEAR(x->b.b_fontsize, k.stored, 1e-9);
        EXPECT_DOUBLE_EQ(x->b.b_patching_rect.width, std::ceil(9 * k.stored / 2 / (63.0 / 200)));
        t_atom_long lines = 0;
        double ratio = 0;
        ASSERT_EQ(jbox_measuretext(&x->b, sym("patching_rect"), &lines, &ratio), 0);
        EXPECT_EQ(lines, 1);
    }
}

TEST_F(Geometry, FontSizesNeverFallBelowTheSmallest)
{
    struct Case {
        const char* how;  // "set": the fontsize attribute; "scale": the rectangle's height
        double value;     // the size, or the new height as a multiple of the present one
        double stored;
    };
    const Case cases[] = {
        {"set", std::nan(""), 4}, {"set", -HUGE_VAL, 4}, {"set", -3, 4},
        {"scale", 0.1, 4},         {"scale", -1, 4},      {"scale", 2, 28},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.how) + " " + std::to_string(k.value));
        p->fileversion = 1;
        textbox* x = text_box("aaaa bbbb", 200);
        if (std::string(k.how) == "set") {
            object_attr_setfloat(x, sym("fontsize"), k.value);
        } else {
            t_rect r = x->b.b_patching_rect;
            r.height *= k.value;
            jbox_setrect_scalefontsize(&x->b, sym("patching_rect"), &r);
        }
        EXPECT_EQ(x->b.b_fontsize, k.stored);
    }
}

TEST_F(Geometry, RedrawNeedsAVisibleView)
{
    struct Case {
        bool in_view_list;
        char visible;
        t_atom_long redraws;
    };
    const Case cases[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in_view_list);
        textbox* x = text_box("abc", 100);
        sysqelem_dequeue();
        x->redraws = 0;
        view->visible = k.visible;
        if (!k.in_view_list)
            linklist_chuckobject(p->views, view);
        jbox_redraw(&x->b);
        EXPECT_EQ(x->b.b_redrawlevel, 2);
        sysqelem_dequeue();
        EXPECT_EQ(x->redraws, k.redraws);
        if (!k.in_view_list)
            linklist_append(p->views, view);
        view->visible = 1;
    }
}

TEST_F(Geometry, DrawParamsFollowThePatcher)
{
    tbox* framed = box({});
    t_jboxdrawparams params{};
    jbox_getdrawparams(&framed->b, nullptr, &params);
    EXPECT_FLOAT_EQ(params.d_inletheight, 8);
    EXPECT_FLOAT_EQ(params.d_borderthickness, 1);
    EXPECT_DOUBLE_EQ(params.d_bordercolor.red, 0.5725490196078431);
    EXPECT_DOUBLE_EQ(params.d_boxfillcolor.alpha, 0);
    framed->b.b_outline = 0;
    jbox_getdrawparams(&framed->b, nullptr, &params);
    EXPECT_FLOAT_EQ(params.d_borderthickness, 0);
}

}  // namespace
}  // namespace kiv::test
