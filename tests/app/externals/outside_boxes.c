/* Box classes that the program creates by name but does not define, as small externals for its
   tests: each answers only what the program relies on of it. Built once per bundle, with
   OUTSIDE_BOXES naming the bundle's classes:
   - "comment": takes its text, font and colour attributes; "set" with a text (or none) and
     "setwithtruncation" (text, width in pixels, suffix) show the text (cut to fit the width,
     then the suffix). Each text shown is also written to the standard error as
     "comment shows: TEXT", so that a test can read what the program had it show.
   - "message": its text, a message line such as ";kiv copysupportinfotoclipboard", is evaluated
     when a bang reaches its inlet.
   - "panel": fills its rectangle with "bgcolor", framed in "bordercolor" when "border" is set.
   - "arvo.line": a line in "linecolor" across its rectangle.
   - "textbutton": draws its text; a click notifies its clients with "mousedown" and sends a
     bang out of its outlet.
   - "tab": a row of segments named by "tabs", the active one ("activetab", "activetabname") in
     "htabcolor", the others in "tabcolor"; "int" and "symbol" select a tab by index or name, as a
     click on a segment does, each with an "activetab" change notice; a drag over a segment calls
     the function given with "setdragcallback" with its data, the box, the segment's name and its
     left edge.
   - "imovie": a movie of 8 seconds and 640 x 360, drawn as a blue rectangle, that plays at
     twice the speed of the clock and stays playing at its end; "pos" (a fraction), "pause" and
     "resume" set its place and play state and are each written to the standard error as
     "imovie MESSAGE [fraction]". */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatcherview.h"
#include "kiv/kernel.h"
#include "kiv/systime.h"

#define TEXT_BYTES 512
#define MAX_TABS 16

typedef void (*t_tabdrag_fn)(void* data, void* box, symbol* name, t_atom_long offset);

typedef struct _outside {
    t_jbox b;
    void* out;
    t_jrgba bgcolor;
    t_jrgba textcolor;
    t_jrgba bordercolor;
    t_jrgba linecolor;
    t_jrgba textoncolor;
    char border;
    char rounded;
    char fixwidth;
    symbol* text;
    char shown[TEXT_BYTES];
    t_jrgba tabcolor;
    t_jrgba htabcolor;
    t_atom_long tabcount;
    symbol* tabs[MAX_TABS];
    t_atom_long activetab;
    symbol* activetabname;
    char tabstyle[4]; /* "mode", "valign", "segmented", "colorselectedtext": kept, not drawn */
    t_tabdrag_fn dragcallback;
    void* dragdata;
    t_atom_long moviedimcount;
    t_atom_long moviedim[2];
    char playing;
    double fraction;   /* the place when last moved, paused or resumed */
    t_uint32 since;    /* the clock then, in milliseconds */
} t_outside;

static struct kivclass* s_comment;
static struct kivclass* s_message;
static struct kivclass* s_panel;
static struct kivclass* s_line;
static struct kivclass* s_textbutton;
static struct kivclass* s_tab;
static struct kivclass* s_imovie;

static void show(t_outside* x, const char* text)
{
    snprintf(x->shown, sizeof x->shown, "%s", text ? text : "");
    if (object_class(&x->b.b_ob) == s_comment) {
        fprintf(stderr, "comment shows: %s\n", x->shown);
        fflush(stderr);
    }
    jbox_redraw(&x->b);
}

static t_kiv_err text_set(t_outside* x, void* attr, t_atom_long ac, atom* av)
{
    (void)attr;
    x->text = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym("");
    show(x, x->text->name);
    return 0;
}

static t_kiv_err colour_set(t_outside* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* name = (symbol*)object_method(attr, gensym("getname"));
    t_jrgba* c = name == gensym("bgcolor")       ? &x->bgcolor
                 : name == gensym("textcolor")   ? &x->textcolor
                 : name == gensym("bordercolor") ? &x->bordercolor
                 : name == gensym("linecolor")   ? &x->linecolor
                 : name == gensym("tabcolor")    ? &x->tabcolor
                 : name == gensym("htabcolor")   ? &x->htabcolor
                                                 : &x->textoncolor;
    double* v = &c->red;
    for (int i = 0; i < 4 && av && i < ac; ++i)
        v[i] = atom_getfloat(av + i);
    jbox_redraw(&x->b);
    return 0;
}

static void add_colour(struct kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, 0, (method)colour_set, 0, (long)offset));
}

static void fill_rgba(t_jgraphics* g, const t_jrgba* c)
{
    jgraphics_set_source_rgba(g, c->red, c->green, c->blue, c->alpha);
}

static t_jfont* box_font(t_outside* x)
{
    return jfont_create(x->b.b_fontname ? x->b.b_fontname->name : "", JGRAPHICS_FONT_SLANT_NORMAL,
                        x->b.b_fontface & 1 ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL,
                        x->b.b_fontsize > 0 ? x->b.b_fontsize : 12);
}

/* The text in the box's font and the colour, wrapped within the rectangle when it has room for
   more than one line; a button's text is cut with an ellipsis. */
static void draw_text(t_outside* x, t_jgraphics* g, const t_rect* r, int justification, t_jrgba* c)
{
    t_jfont* font = box_font(x);
    t_jtextlayout* layout = jtextlayout_create();
    double em = 0, line = 0;
    int flags;
    jfont_get_em_dimensions(font, &em, &line);
    flags = object_class(&x->b.b_ob) == s_textbutton ? JGRAPHICS_TEXTLAYOUT_USEELLIPSIS
            : r->height < 2 * line                   ? JGRAPHICS_TEXTLAYOUT_NOWRAP
                                                     : 0;
    jtextlayout_set(layout, x->shown, font, 0, 0, r->width, r->height, (t_jgraphics_text_justification)justification,
                    (t_jgraphics_textlayout_flags)flags);
    jtextlayout_settextcolor(layout, c);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

/* Each segment filled in its colour, its name centred in black or white, whichever stands out. */
static void tab_paint(t_outside* x, t_jgraphics* g, const t_rect* r)
{
    const double w = x->tabcount > 0 ? r->width / (double)x->tabcount : r->width;
    t_atom_long i;
    for (i = 0; i < x->tabcount; ++i) {
        t_jrgba* fill = i == x->activetab ? &x->htabcolor : &x->tabcolor;
        const double light = 0.3 * fill->red + 0.59 * fill->green + 0.11 * fill->blue;
        t_jrgba ink = {light < 0.5 ? 1 : 0, light < 0.5 ? 1 : 0, light < 0.5 ? 1 : 0, 1};
        t_rect cell = {i * w, 0, w, r->height};
        fill_rgba(g, fill);
        jgraphics_rectangle(g, cell.x + 0.5, 0.5, w - 1, r->height - 1);
        jgraphics_fill(g);
        snprintf(x->shown, sizeof x->shown, "%s", x->tabs[i] ? x->tabs[i]->name : "");
        {
            t_jfont* font = box_font(x);
            t_jtextlayout* layout = jtextlayout_create();
            jtextlayout_set(layout, x->shown, font, cell.x, 0, w, r->height,
                            (t_jgraphics_text_justification)JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                            (t_jgraphics_textlayout_flags)(JGRAPHICS_TEXTLAYOUT_NOWRAP | JGRAPHICS_TEXTLAYOUT_USEELLIPSIS));
            jtextlayout_settextcolor(layout, &ink);
            jtextlayout_draw(layout, g);
            jtextlayout_destroy(layout);
            jfont_destroy(font);
        }
    }
}

static void outside_paint(t_outside* x, object* view)
{
    t_jgraphics* g = (t_jgraphics*)patcherview_get_jgraphics(view);
    t_rect r;
    struct kivclass* c = object_class(&x->b.b_ob);
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0)
        return;
    if (c == s_line) {
        fill_rgba(g, &x->linecolor);
        jgraphics_set_line_width(g, 1);
        jgraphics_move_to(g, 0, r.height / 2);
        jgraphics_line_to(g, r.width, r.height / 2);
        jgraphics_stroke(g);
        return;
    }
    if (c == s_tab) {
        tab_paint(x, g, &r);
        return;
    }
    if (c == s_imovie)
        jgraphics_set_source_rgba(g, 0.1, 0.2, 0.7, 1);
    else
        fill_rgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    if (c == s_panel) {
        if (x->border) {
            fill_rgba(g, &x->bordercolor);
            jgraphics_rectangle(g, 0.5, 0.5, r.width - 1, r.height - 1);
            jgraphics_stroke(g);
        }
        return;
    }
    if (c == s_comment)
        draw_text(x, g, &r, JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_TOP, &x->textcolor);
    else if (c == s_textbutton)
        draw_text(x, g, &r, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, &x->textoncolor);
}

static void comment_set(t_outside* x, symbol* s, t_atom_long ac, atom* av)
{
    (void)s;
    atom a;
    atom_setsym(&a, ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym(""));
    text_set(x, 0, 1, &a);
}

/* The text cut, a character at a time, until it and the suffix fit the width. */
static void comment_setwithtruncation(t_outside* x, symbol* s, t_atom_long ac, atom* av)
{
    char text[TEXT_BYTES];
    const char* suffix = ac > 2 && atom_gettype(av + 2) == atomtype_symbol ? atom_getsym(av + 2)->name : "";
    const double width = ac > 1 ? atom_getfloat(av + 1) : 0;
    double w = 0, h = 0;
    size_t n;
    t_jfont* font;
    (void)s;
    snprintf(text, sizeof text, "%s", ac > 0 && atom_gettype(av) == atomtype_symbol ? atom_getsym(av)->name : "");
    font = box_font(x);
    for (n = strlen(text);; --n) {
        char both[2 * TEXT_BYTES];
        text[n] = '\0';
        snprintf(both, sizeof both, "%s%s", text, suffix);
        jfont_text_measure(font, both, &w, &h);
        if (w <= width || n == 0) {
            show(x, both);
            break;
        }
        while (n > 1 && ((unsigned char)text[n - 1] & 0xC0) == 0x80)
            --n; /* whole characters only */
    }
    jfont_destroy(font);
}

static void message_bang(t_outside* x)
{
    binbuf* b = binbuf_new();
    char* text = (char*)(x->text ? x->text->name : "");
    if (!b)
        return;
    if (binbuf_text(b, &text, -1) == 0)
        binbuf_eval(b, 0, 0, 0);
    freeobject((object*)b);
}

static void textbutton_mousedown(t_outside* x, object* view, t_pt pt, long modifiers)
{
    (void)view;
    (void)pt;
    (void)modifiers;
    object_notify(&x->b.b_ob, gensym("mousedown"), 0);
    outlet_bang(x->out);
}

/* The active tab and its name follow each other; out-of-range indices are refused. */
static t_kiv_err tab_activetab_set(t_outside* x, void* attr, t_atom_long ac, atom* av)
{
    const t_atom_long i = ac > 0 && av ? atom_getlong(av) : -1;
    (void)attr;
    if (i < 0 || i >= x->tabcount)
        return -1;
    x->activetab = i;
    x->activetabname = x->tabs[i];
    jbox_redraw(&x->b);
    return 0;
}

static t_atom_long tab_index(t_outside* x, symbol* name)
{
    t_atom_long i;
    for (i = 0; i < x->tabcount; ++i)
        if (x->tabs[i] == name)
            return i;
    return -1;
}

static t_kiv_err tab_activetabname_set(t_outside* x, void* attr, t_atom_long ac, atom* av)
{
    atom a;
    (void)attr;
    atom_setlong(&a, ac > 0 && av && atom_gettype(av) == atomtype_symbol ? tab_index(x, atom_getsym(av)) : -1);
    return tab_activetab_set(x, 0, 1, &a);
}

static void tab_int(t_outside* x, t_atom_long i)
{
    if (i >= 0 && i < x->tabcount)
        object_attr_setlong(x, gensym("activetab"), i);
}

static void tab_symbol(t_outside* x, symbol* name)
{
    tab_int(x, tab_index(x, name));
}

static t_atom_long tab_at(t_outside* x, object* view, t_pt pt, double* left)
{
    t_rect r;
    double w;
    t_atom_long i;
    if (x->tabcount <= 0 || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0 || r.width <= 0)
        return -1;
    w = r.width / (double)x->tabcount;
    i = (t_atom_long)(pt.x / w);
    if (i < 0 || i >= x->tabcount)
        return -1;
    *left = i * w;
    return i;
}

static void tab_mousedown(t_outside* x, object* view, t_pt pt, long modifiers)
{
    double left = 0;
    (void)modifiers;
    tab_int(x, tab_at(x, view, pt, &left));
}

static void tab_mousedrag(t_outside* x, object* view, t_pt pt, long modifiers)
{
    double left = 0;
    const t_atom_long i = tab_at(x, view, pt, &left);
    (void)modifiers;
    if (x->dragcallback && i >= 0)
        x->dragcallback(x->dragdata, x, x->tabs[i], (t_atom_long)left);
}

static void tab_setdragcallback(t_outside* x, void* fn, void* data)
{
    x->dragcallback = (t_tabdrag_fn)fn;
    x->dragdata = data;
}

/* Boxes draw only themselves; a message box has an inlet for the bang. */
static t_atom_ulong box_flags(struct kivclass* c)
{
    return JBOX_NODRAWBOX | JBOX_FONTATTR | (c == s_message ? JBOX_DRAWFIRSTIN : 0);
}

static void* outside_new(struct kivclass* c, t_atom_long argc, atom* argv)
{
    struct _dictionary* d = (struct _dictionary*)object_dictionaryarg(argc, argv);
    t_outside* x;
    if (!d || !c)
        return 0;
    x = (t_outside*)object_alloc(c);
    if (!x)
        return 0;
    jbox_new(&x->b, box_flags(c), argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = c == s_textbutton ? outlet_new(x, 0) : 0;
    /* Texts, panels and lines let clicks through to the boxes below them. */
    x->b.b_ignoreclick = c == s_comment || c == s_panel || c == s_line;
    x->text = gensym("");
    x->shown[0] = '\0';
    x->moviedimcount = 2;
    x->moviedim[0] = 640;
    x->moviedim[1] = 360;
    attr_dictionary_process(x, d);
    if (c == s_tab && x->tabcount > 0 && !x->activetabname)
        x->activetabname = x->tabs[0];
    if (c == s_tab && x->tabcolor.alpha == 0 && x->htabcolor.alpha == 0) {
        /* Until a colour is given: light segments, the active one dark. */
        const t_jrgba light = {0.8, 0.8, 0.8, 1}, dark = {0.3, 0.3, 0.3, 1};
        x->tabcolor = light;
        x->htabcolor = dark;
    }
    jbox_ready(&x->b);
    return x;
}

static void outside_free(t_outside* x)
{
    jbox_free(&x->b);
}

#define CONSTRUCTOR(name, cls)                                                                                      \
    static void* name(symbol* s, t_atom_long argc, atom* argv)                                                      \
    {                                                                                                               \
        (void)s;                                                                                                    \
        return outside_new(cls, argc, argv);                                                                        \
    }
CONSTRUCTOR(comment_new, s_comment)
CONSTRUCTOR(message_new, s_message)
CONSTRUCTOR(panel_new, s_panel)
CONSTRUCTOR(line_new, s_line)
CONSTRUCTOR(textbutton_new, s_textbutton)
CONSTRUCTOR(tab_new, s_tab)
CONSTRUCTOR(imovie_new, s_imovie)

static void imovie_getdurationms(t_outside* x, double* ms)
{
    (void)x;
    *ms = 8000;
}

/* The place now: moving on while playing, 2 x 1/8000 of the movie a millisecond, up to its end. */
static double imovie_place(t_outside* x)
{
    double f = x->fraction;
    if (x->playing)
        f += (double)(t_uint32)(systime_ms() - x->since) * 2 / 8000;
    return f < 1 ? f : 1;
}

static void imovie_getplaystate(t_outside* x, char* playing, double* fraction, double* unused)
{
    *playing = x->playing;
    *fraction = imovie_place(x);
    *unused = 0;
}

static void imovie_pos(t_outside* x, double fraction)
{
    x->fraction = fraction;
    x->since = systime_ms();
    fprintf(stderr, "imovie pos %.3f\n", fraction);
}

static void imovie_pause(t_outside* x)
{
    x->fraction = imovie_place(x);
    x->playing = 0;
    fprintf(stderr, "imovie pause\n");
}

static void imovie_resume(t_outside* x)
{
    if (!x->playing)
        x->since = systime_ms();
    x->playing = 1;
    fprintf(stderr, "imovie resume\n");
}

static struct kivclass* outside_class(const char* name, method maker, t_atom_ulong flags)
{
    struct kivclass* c = class_new(name, maker, (method)outside_free, (t_atom_long)sizeof(t_outside), 0,
                                   atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_NODRAWBOX | JBOX_FONTATTR | flags);
    class_addmethod(c, (method)outside_paint, "paint", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("text", gensym("symbol"), 0, 0, (method)text_set, offsetof(t_outside, text)));
    add_colour(c, "bgcolor", offsetof(t_outside, bgcolor));
    return c;
}

static void outside_register(struct kivclass* c)
{
    class_register(gensym("box"), c);
}

KIV_EXPORT void ext_main(void* r)
{
    const char* names = OUTSIDE_BOXES;
    (void)r;
    if (strstr(names, "comment")) {
        s_comment = outside_class("comment", (method)comment_new, JBOX_TEXTJUSTIFICATIONATTR);
        add_colour(s_comment, "textcolor", offsetof(t_outside, textcolor));
        class_addattr(s_comment, attr_offset_new("fixwidth", gensym("char"), 0, 0, 0, offsetof(t_outside, fixwidth)));
        class_addmethod(s_comment, (method)comment_set, "set", atomtype_gimme, 0);
        class_addmethod(s_comment, (method)comment_setwithtruncation, "setwithtruncation", atomtype_gimme, 0);
        outside_register(s_comment);
    }
    if (strstr(names, "message")) {
        s_message = outside_class("message", (method)message_new, JBOX_DRAWFIRSTIN);
        class_addmethod(s_message, (method)message_bang, "bang", 0);
        outside_register(s_message);
    }
    if (strstr(names, "panel")) {
        s_panel = outside_class("panel", (method)panel_new, 0);
        add_colour(s_panel, "bordercolor", offsetof(t_outside, bordercolor));
        class_addattr(s_panel, attr_offset_new("border", gensym("char"), 0, 0, 0, offsetof(t_outside, border)));
        class_addattr(s_panel, attr_offset_new("rounded", gensym("char"), 0, 0, 0, offsetof(t_outside, rounded)));
        outside_register(s_panel);
    }
    if (strstr(names, "arvo.line")) {
        s_line = outside_class("arvo.line", (method)line_new, 0);
        add_colour(s_line, "linecolor", offsetof(t_outside, linecolor));
        class_addattr(s_line, attr_offset_new("border", gensym("char"), 0, 0, 0, offsetof(t_outside, border)));
        outside_register(s_line);
    }
    if (strstr(names, "textbutton")) {
        s_textbutton = outside_class("textbutton", (method)textbutton_new, 0);
        add_colour(s_textbutton, "textoncolor", offsetof(t_outside, textoncolor));
        class_addmethod(s_textbutton, (method)textbutton_mousedown, "mousedown", atomtype_cant, 0);
        outside_register(s_textbutton);
    }
    if (strstr(names, "imovie")) {
        s_imovie = outside_class("imovie", (method)imovie_new, 0);
        class_addattr(s_imovie, attr_offset_array_new("moviedim", gensym("long"), 2, 0, 0, 0,
                                                      offsetof(t_outside, moviedimcount), offsetof(t_outside, moviedim)));
        class_addmethod(s_imovie, (method)imovie_getdurationms, "getdurationms", atomtype_cant, 0);
        class_addmethod(s_imovie, (method)imovie_getplaystate, "getplaystate", atomtype_cant, 0);
        class_addmethod(s_imovie, (method)imovie_pos, "pos", atomtype_float, 0);
        class_addmethod(s_imovie, (method)imovie_pause, "pause", 0);
        class_addmethod(s_imovie, (method)imovie_resume, "resume", 0);
        outside_register(s_imovie);
    }
    if (strstr(names, "tab")) {
        static const char* const style[] = {"mode", "valign", "segmented", "colorselectedtext"};
        int i;
        s_tab = outside_class("tab", (method)tab_new, 0);
        add_colour(s_tab, "tabcolor", offsetof(t_outside, tabcolor));
        add_colour(s_tab, "htabcolor", offsetof(t_outside, htabcolor));
        /* Both may follow a theme colour. */
        class_attr_addattr_parse(s_tab, "tabcolor", "dynamiccolor_default", gensym("symbol"), 0, "");
        class_attr_addattr_parse(s_tab, "htabcolor", "dynamiccolor_default", gensym("symbol"), 0, "");
        class_attr_dynamiccolor_init(s_tab, gensym("tabcolor"), 0);
        class_attr_dynamiccolor_init(s_tab, gensym("htabcolor"), 0);
        class_addattr(s_tab, attr_offset_array_new("tabs", gensym("symbol"), MAX_TABS, 0, 0, 0,
                                                   offsetof(t_outside, tabcount), offsetof(t_outside, tabs)));
        class_addattr(s_tab, attr_offset_new("activetab", gensym("long"), 0, 0, (method)tab_activetab_set,
                                             offsetof(t_outside, activetab)));
        class_addattr(s_tab, attr_offset_new("activetabname", gensym("symbol"), 0, 0, (method)tab_activetabname_set,
                                             offsetof(t_outside, activetabname)));
        for (i = 0; i < 4; ++i)
            class_addattr(s_tab, attr_offset_new(style[i], gensym("char"), 0, 0, 0,
                                                 offsetof(t_outside, tabstyle) + (size_t)i));
        class_addmethod(s_tab, (method)tab_int, "int", atomtype_long, 0);
        class_addmethod(s_tab, (method)tab_symbol, "symbol", atomtype_symbol, 0);
        class_addmethod(s_tab, (method)tab_mousedown, "mousedown", atomtype_cant, 0);
        class_addmethod(s_tab, (method)tab_mousedrag, "mousedrag", atomtype_cant, 0);
        class_addmethod(s_tab, (method)tab_setdragcallback, "setdragcallback", atomtype_cant, 0);
        outside_register(s_tab);
    }
}
