// The lesson step popup: a floating patcher beside the work patcher's sidebar that shows the
// introduction, the current step's text or the completion buttons, dragged by its title bar.
#include "lessons/lessondesc.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "classes/method_call.h"
#include "docs/popup_patcher.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jnewobject.h"
#include "kiv/jsvg.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "lessons/lessonwindow.h"

namespace {

using kiv::objects::as_method;

// Builds one step popup as an object that owns a patcher and a view on it. ld_new gives the popup
// an id, measures the introduction picture, builds the boxes and, if there is an owner view,
// places and shows the result. Clicks and the hiding of the view come back as messages and are
// carried out later by ld_deferred, which finds the popup by id. Teardown lets go of the boxes,
// then the view, then the patcher. The user origin and the picture size are shared by all popups.
kivclass* s_lessondesc_class = nullptr;
// Zero means not measured yet. A failed measurement leaves zero, so the next popup tries again.
double s_intro_width = 0, s_intro_height = 0;
// Distance of the popup's right edge from the owner's x plus xoffset, and of its top from the
// owner's top. The introduction is placed without them.
double s_origin_x = 20, s_origin_y = 10;

symbol* ldsym(const char* s)
{
    return gensym(s);
}

// The live popups by id: a deferred free finds its popup here, or nothing once it has gone.
std::map<t_atom_long, t_lessondesc*>& lessondesc_live()
{
    // Allocated on first use and never deleted, so the map still exists for a popup that is freed
    // while the program exits.
    static auto* live = new std::map<t_atom_long, t_lessondesc*>;
    return *live;
}

// LD_FREE has no case of its own in ld_deferred; its default branch handles it.
enum ld_action { LD_FREE, LD_CLOSE, LD_SAVE, LD_REPLAY };

// Takes two atoms, the popup's id and an ld_action.
void ld_deferred(void*, symbol*, short argc, atom* argv)
{
    if (argc < 2)
        return;
    // Ids only count up and are not handed out again, so a late message cannot hit a newer popup.
    // Of two queued frees, the second finds nothing.
    const auto found = lessondesc_live().find(atom_getlong(argv));
    if (found == lessondesc_live().end())
        return;
    t_lessondesc* x = found->second;
    auto* window = reinterpret_cast<t_lessonwindow*>(x->lessonwindow);
    switch (atom_getlong(argv + 1)) {
    // The three button actions go to the lesson window and do not free the popup here. x is not
    // touched after the call.
    case LD_CLOSE:
        if (window)
            lessonwindow_closeworkpatcher(window);
        break;
    case LD_SAVE:
        if (window)
            lessonwindow_saveworkpatcher(window);
        break;
    case LD_REPLAY:
        if (window)
            lessonwindow_replaylessonvideo(window);
        break;
    default:
        object_free(x);
    }
}

// Sends the id instead of the pointer, because the popup may be freed before the queue reaches the
// message.
void ld_defer(t_lessondesc* x, ld_action action)
{
    atom a[2];
    atom_setlong(a, x->id);
    atom_setlong(a + 1, action);
    defer_low(nullptr, as_method(&ld_deferred), nullptr, 2, a);
}

void ld_measure_intro()
{
    if (s_intro_width != 0)
        return;
    char name[MAX_FILENAME_CHARS] = "lessonintro.svg";
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    if (t_jsvg* svg = jsvg_create_from_file(name, path)) {
        jsvg_get_size(svg, &s_intro_width, &s_intro_height);
        jsvg_destroy(svg);
    }
}

// Counts the lines of the text when wrapped to 204 pixels: the popup's 220 less the text box's
// border of 8 on both sides. Without a font or layout both results are 0. The line height is
// rounded to the nearest whole pixel, so 14.4 gives 14 and 14.5 gives 15.
void ld_step_lines(const char* text, long* lines, double* lineheight)
{
    t_jfont* font = jfont_create(systemfontname(), JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    t_jtextlayout* layout = jtextlayout_create();
    *lines = 0;
    double h = 0;
    if (font && layout) {
        jtextlayout_set(layout, text ? text : "", font, 0, 0, 204, 1000, t_jgraphics_text_justification(9),
                        t_jgraphics_textlayout_flags(0));
        jtextlayout_measuretext(layout, 0, -1, 1, nullptr, nullptr, lines);
        // Only the height is wanted, so the sample word does not matter.
        jfont_text_measure(font, "foo", nullptr, &h);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    *lineheight = std::floor(h + 0.5);
}

// The format must hold exactly four floating point conversions, for x, y, width and height. Whole
// numbers passed by callers become doubles through the parameters, which the %.2f conversions
// need. The result can be null, so callers test it before use.
object* ld_box(t_lessondesc* x, const char* cls, const char* format, double bx, double by, double bw, double bh,
               const std::string& rest = {})
{
    if (!kiv::app::docs::outside_class_loaded(cls))
        return nullptr;
    char text[256];
    std::snprintf(text, sizeof text, format, bx, by, bw, bh);
    // The finished text goes in through %s, so a percent sign in a label is not read as a
    // conversion here.
    return static_cast<object*>(newobject_sprintf(x->patcher, "%s%s", text, rest.c_str()));
}

void ld_bringtofront(t_lessondesc* x, object* box)
{
    if (!box)
        return;
    atom a;
    atom_setobj(&a, box);
    object_method_typed(x->patcher, ldsym("bringtofront"), 1, &a, nullptr);
}

void ld_completion_boxes(t_lessondesc* x)
{
    // Built once and appended to both the buttons and the captions, so they share one font.
    const std::string font = " @fontsize 13 @fontname " + lesson_quoted(systemfontname());
    const struct {
        const char* label;
        double at;
        object** slot;
    } buttons[] = {{"Save", 26, &x->savebutton}, {"Close", 146, &x->closebutton}, {"Replay", 266, &x->replaybutton}};
    for (const auto& b : buttons)
        *b.slot = ld_box(x, "textbutton", "@kivclass textbutton @patching_rect %.2f %.2f %.2f %.2f", b.at, 42, 99, 26,
                         " @text " + lesson_quoted(str_tr(b.label)) + font);
    // Captions sit at y 75, under the buttons that end at 42 + 26 = 68. Their pointers are not
    // kept, since no message from them is handled.
    const struct {
        const char* text;
        double rx, rw;
    } captions[] = {{"your work in a new file", 27, 97}, {"without saving your patcher", 146, 99}, {"the lesson video", 281, 90}};
    for (const auto& c : captions)
        ld_box(x, "comment", "@kivclass comment @patching_rect %.2f %.2f %.2f %.2f", c.rx, 75, c.rw, 38,
               " @text " + lesson_quoted(str_tr(c.text)) + " @textjustification 1 @linecount 2" + font +
                   " @textcolor 1. 1. 1. 1.");
}

// The size must be known before the boxes are made, since the frame, the text box and the close
// box are placed from it. If the patcher cannot be made, the popup stays without boxes and ld_vis
// does nothing.
void ld_make_patcher(t_lessondesc* x)
{
    x->patcher = kiv::app::docs::popup_patcher_new(dictionary_sprintf(
        "@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. @presentation 0 @boxfadetime 0 @noedit 1 @toolbarid \"\""));
    if (!x->patcher)
        return;
    long lines = 0;
    double lineheight = 0;
    // Only a numbered step is sized by its text; lessondesc_size ignores the line count for the
    // other two kinds.
    if (x->step != -1 && x->step != 1000)
        ld_step_lines(x->text->name, &lines, &lineheight);
    lessondesc_size(x->step, lines, lineheight, s_intro_width, s_intro_height, &x->width, &x->height);
    object* picture = nullptr;
    if (x->step == 1000)
        ld_completion_boxes(x);
    else if (x->step == -1)
        picture = ld_box(x, "svgcolor", "@kivclass svgcolor @patching_rect %.2f %.2f %.2f %.2f", 10, 36, s_intro_width,
                         s_intro_height, " @filename lessonintro.svg @draggable 0");
    const double w = x->width, h = x->height;
    // 13 wide and 19 from the right edge, which leaves a margin of 6: in a popup of 220 it spans
    // 201 to 214.
    x->closebox = ld_box(x, "closebutton", "@kivclass closebutton @patching_rect %.2f %.2f %.2f %.2f", w - 19, 5, 13, 13);
    char stepword[32];
    std::snprintf(stepword, sizeof stepword, " @stepnumber %ld", x->step);
    // The title bar box covers the whole popup because it also draws the frame. That is why the
    // text or the picture is brought to the front below.
    x->titlebar = ld_box(x, "lessondescui", "@kivclass lessondescui @patching_rect %.2f %.2f %.2f %.2f", 0, 0, w, h,
                         stepword);
    // The bar reaches the popup's view and owner view through this pointer when it is dragged.
    if (x->titlebar)
        object_attr_setobj(x->titlebar, ldsym("parent"), &x->ob);
    // Made for every kind of popup but filled only for a numbered step. It starts at y 24, below
    // the close box that ends at 18, so raising it does not cover that box.
    x->textbox = ld_box(x, "markup", "@kivclass markup @patching_rect %.2f %.2f %.2f %.2f", 0, 24, w, h - 16,
                        " @border 8 @fontname " + lesson_quoted(systemfontname()) + " @fontsize 12 @textcolor 1 1 1 1");
    if (x->step != -1 && x->step != 1000) {
        ld_bringtofront(x, x->textbox);
        // Sent as a message and not as part of the box's text, so the step's text needs no
        // quoting.
        if (x->textbox)
            object_method(x->textbox, ldsym("prepend2"), x->text->name);
    } else if (x->step == -1) {
        ld_bringtofront(x, picture);
    }
    // Lets ld_notify hear when the patcher is freed by someone else. The boxes attached below
    // report their mousedown the same way.
    object_attach_byptr(x, x->patcher);
    for (object* b : {x->savebutton, x->closebutton, x->replaybutton, x->closebox})
        if (b)
            object_attach_byptr_register(x, b, ldsym("box"));
}

// The popup's view may outlive it (its patcher's free can wait for the end of a queue pass): it
// keeps no owner that it would ask.
void ld_forget_view(t_lessondesc* x)
{
    if (x->view)
        object_attr_setobj(x->view, ldsym("owner"), nullptr);
    x->view = nullptr;
}

// Detaches the boxes that were attached and clears their slots, so no later message is matched
// against a box that has gone. The text box and title bar were never attached and are just
// forgotten.
void ld_forget_boxes(t_lessondesc* x)
{
    for (object** b : {&x->savebutton, &x->closebutton, &x->replaybutton, &x->closebox}) {
        if (*b)
            object_detach_byptr(x, *b);
        *b = nullptr;
    }
    x->textbox = x->titlebar = nullptr;
}

// Centres the introduction on owner x + xoffset, and puts the right edge of the other popups at
// that point plus the user origin. With owner x 100, xoffset 300, origin 20 and width 220, the
// popup starts at 100 + 300 + 20 - 220 = 200 and ends at 420.
void ld_vis(t_lessondesc* x)
{
    if (!x->patcher)
        return;
    t_rect o{};
    lessondesc_ownerrect(x->ownerview, &o);
    const double pw = x->width, ph = x->height;
    const double left = o.x + double(x->xoffset);
    t_rect r{};
    if (x->step == -1)
        r = t_rect{left - pw * 0.5, o.y + 30, pw, ph};
    else
        r = t_rect{left + s_origin_x - pw, o.y + s_origin_y, pw, ph};
    object_attr_set_rect(x->patcher, ldsym("rect"), &r);
    // The view is made once; a later "vis" moves the patcher's rectangle and shows the same view
    // again.
    if (!x->view) {
        x->view = kiv::app::docs::popup_popover_new(x->patcher, x->ownerview, &x->ob, false, true);
        if (!x->view)
            return;
    }
    object_attr_setlong(x->view, ldsym("visible"), 1);
}

void* ld_new(object* ownerview, object* lessonwindow, t_atom_long step, symbol* text, t_atom_long xoffset)
{
    auto* x = static_cast<t_lessondesc*>(object_alloc(s_lessondesc_class));
    if (!x)
        return nullptr;
    static t_atom_long s_next = 0;
    x->id = ++s_next;
    lessondesc_live()[x->id] = x;
    x->ownerview = ownerview;
    x->lessonwindow = lessonwindow;
    x->step = step;
    // Never null from here on, since the name is read when the text is measured and prepended.
    x->text = text ? text : ldsym("");
    x->xoffset = xoffset;
    // Must run before the patcher is built, which takes the introduction's size from this
    // measurement.
    ld_measure_intro();
    ld_make_patcher(x);
    if (x->ownerview)
        ld_vis(x);
    return x;
}

// The id goes first, so queued messages no longer find the popup. The patcher is detached before
// it is freed; otherwise its "free" message would reach ld_notify, which would free this object
// again.
void ld_free(t_lessondesc* x)
{
    lessondesc_live().erase(x->id);
    ld_forget_boxes(x);
    ld_forget_view(x);
    if (object* p = x->patcher) {
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
}

t_atom_long ld_isvisible(t_lessondesc* x)
{
    return x->view ? object_attr_getlong(x->view, ldsym("visible")) : 0;
}

// The free is queued so that the caller, which is still busy hiding the view, returns first.
void ld_invis(t_lessondesc* x, object*)
{
    ld_defer(x, LD_FREE);
}

t_kiv_err ld_notify(t_lessondesc* x, symbol*, symbol* msg, void* sender, void*)
{
    // A box that could not be made has a null slot; without this test a null sender would match
    // it.
    if (!sender)
        return 0;
    if (sender == x->patcher && msg == ldsym("free")) {
        // The patcher is already going, so it is cleared here to keep ld_free from freeing it a
        // second time. x is gone after object_free and must not be used below.
        object_detach_byptr(x, x->patcher);
        ld_forget_boxes(x);
        ld_forget_view(x);
        x->patcher = nullptr;
        object_free(x);
    } else if (msg == ldsym("mousedown")) {
        // Every action is queued, because the clicked box is still handling its mouse event and
        // freeing the popup would free that box too.
        if (sender == x->closebox)
            ld_defer(x, LD_FREE);
        else if (sender == x->closebutton)
            ld_defer(x, LD_CLOSE);
        else if (sender == x->savebutton)
            ld_defer(x, LD_SAVE);
        else if (sender == x->replaybutton)
            ld_defer(x, LD_REPLAY);
    }
    return 0;
}

}  // namespace

// A step's height is its lines plus one spare line plus 32: 3 lines of 15 give 4 * 15 + 32 = 92.
// The introduction adds 10 on the left, right and bottom of the picture and 36 above it, matching
// where ld_make_patcher puts it.
void lessondesc_size(long step, long lines, double lineheight, double picw, double pich, double* w, double* h)
{
    if (step == 1000) {
        *w = 385;
        *h = 142;
    } else if (step == -1) {
        *w = picw + 20;
        *h = pich + 46;
    } else {
        *w = 220;
        *h = double(lines + 1) * lineheight + 32;
    }
}

// The size comes from the view's rectangle, but the position is replaced by where canvas point 0,
// 0 lies on the screen. A null view gives an all-zero rectangle.
void lessondesc_ownerrect(object* ownerview, t_rect* out)
{
    *out = t_rect{};
    if (!ownerview)
        return;
    patcherview_get_rect(ownerview, out);
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(ownerview, 0, 0, &sx, &sy);
    out->x = double(sx);
    out->y = double(sy);
}

// Works from the rectangle at the start of the drag, so repeated calls do not add up. The origin
// is measured from the owner's right edge: a popup of 220 moved from x 200 to 230 ends at 450, and
// with an owner ending at 400 the origin is 50. ld_vis measures from owner x + xoffset, so both
// agree when xoffset is the owner's width.
void lessondesc_dragged(const t_rect& start, const t_pt& from, const t_pt& to, const t_rect& owner, t_rect* moved)
{
    *moved = t_rect{start.x + (to.x - from.x), start.y + (to.y - from.y), start.width, start.height};
    s_origin_x = moved->x + moved->width - (owner.x + owner.width);
    s_origin_y = moved->y - owner.y;
}

void lessondesc_userorigin(double* x, double* y)
{
    *x = s_origin_x;
    *y = s_origin_y;
}

void lessondesc_resetuserorigin()
{
    s_origin_x = 20;
    s_origin_y = 10;
}

void lessondesc_initclass()
{
    if (s_lessondesc_class)
        return;
    kivclass* c = class_new("lessondesc", as_method(&ld_new), as_method(&ld_free),
                            static_cast<t_atom_long>(sizeof(t_lessondesc)), nullptr, atomtype_cant, 0);
    class_addmethod(c, as_method(&ld_vis), "vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&ld_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&ld_isvisible), "isvisible", atomtype_cant, 0);
    class_addmethod(c, as_method(&ld_notify), "notify", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("step", ldsym("long"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_lessondesc, step))));
    // The class pointer is set only after this succeeds, so a failed call leaves nothing behind
    // and a later one can try again.
    if (class_register(ldsym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_lessondesc_class = c;
    lessondescui_initclass();
}
