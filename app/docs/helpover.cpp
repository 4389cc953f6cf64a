// The operator hover help: a speech bubble under an operator box with the operator's name as a
// link, its description and a documentation button; the operator's help patcher instead when
// one exists.
#include "docs/helpover.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <string>

#include "classes/method_call.h"
#include "docs/helpover_text.h"
#include "docs/popup_patcher.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jstacking.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jnameload.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"
#include "prefs/preferences.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;

// One popup. It owns its patcher, and the markup and button boxes live inside that patcher. The
// description is kept as the caller's pointer, not copied, and is read only while make_patcher
// runs.
struct t_helpover {
    object ob;
    object* patcher;
    object* view;
    object* box;
    object* ownerview;
    symbol* op;
    symbol* helpname;
    symbol* name_space;
    symbol* module;
    object* markup;
    object* button;
    const char* description;
    // The key in helpover_live; deferred calls carry this number instead of the pointer.
    t_atom_long id;
};

kivclass* s_helpover_class = nullptr;
kivclass* s_helpoverui_class = nullptr;

// The live popups by id: a deferred destruction finds its popup here, or nothing when the popup
// was freed meanwhile.
std::map<t_atom_long, t_helpover*>& helpover_live()
{
    static std::map<t_atom_long, t_helpover*> live;
    return live;
}

void helpover_deferred_free(void*, symbol*, short argc, atom* argv)
{
    if (argc < 1)
        return;
    const auto found = helpover_live().find(atom_getlong(argv));
    if (found != helpover_live().end())
        object_free(found->second);
}

// The popup is freed later because the callers are answering messages sent to the popup itself or
// by its boxes; freeing it at once would pull it away beneath them. Two schedules for one popup,
// say a link click and then the hiding, do no harm: the second finds no entry.
void schedule_free(t_helpover* x)
{
    atom a;
    atom_setlong(&a, x->id);
    defer_low(nullptr, reinterpret_cast<method>(&helpover_deferred_free), nullptr, 1, &a);
}

// The application object is the one bound to the symbol "kiv"; without it the message is dropped.
void send_to_app(void*, symbol* s, short argc, atom* argv)
{
    if (auto* app = static_cast<object*>(gensym("kiv")->binding))
        object_method_typed(app, s, argc, argv, nullptr);
}

// Sends "showdoc" to the application with the module's file alone, or with the file, an empty
// symbol and the help name when there is one. The message carries symbols only and goes to no
// popup, so it does not matter that the popup may be freed before it arrives.
void open_documentation(t_helpover* x)
{
    atom a[3];
    atom_setsym(a, gensym(helpover_docfile(x->module ? x->module->name : nullptr)));
    short n = 1;
    if (x->helpname && x->helpname->name[0]) {
        atom_setsym(a + 1, gensym(""));
        atom_setsym(a + 2, x->helpname);
        n = 3;
    }
    schedule_free(x);
    defer_low(nullptr, reinterpret_cast<method>(&send_to_app), gensym("showdoc"), n, a);
}

void bring_to_front(object* patcher, object* box)
{
    atom a;
    atom_setobj(&a, box);
    object_method_typed(patcher, gensym("bringtofront"), 1, &a, nullptr);
}

// Boxes of classes from outside the program ("arvo.button", "comment") are made only when their
// class is loaded: a missing one would show as a placeholder.
object* rect_box(object* patcher, const char* format, double x, double y, double w, double h, const std::string& rest)
{
    // The class name is read out of the format itself: "@kivclass markup ..." gives "markup". The
    // format must therefore start with "@kivclass " and hold exactly four number fields.
    char cls[64] = {};
    if (std::sscanf(format, "@kivclass %63s", cls) == 1 && !outside_class_loaded(cls))
        return nullptr;
    char text[256];
    std::snprintf(text, sizeof text, format, x, y, w, h);
    // "rest" is added after formatting, so percent signs in a font name or hint are not taken for
    // number fields, and its length is not bound by the buffer.
    return pw::new_box(patcher, text + rest);
}

// Counts the lines the description takes when wrapped at 183 and turns them into the popup's
// height. Font and size 11 must match those of the markup box in make_patcher, or the bubble would
// not fit its text. If the font or layout cannot be made, the height is that for zero lines.
double measure_height(const char* description)
{
    t_jfont* font = jfont_create(preferences_getsystemfontname()->name, JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_NORMAL, 11);
    t_jtextlayout* layout = jtextlayout_create();
    long lines = 0;
    double lineheight = 0;
    if (font && layout) {
        jtextlayout_set(layout, description ? description : "", font, 0, 0, 183, 1000,
                        t_jgraphics_text_justification(9), t_jgraphics_textlayout_flags(0));
        jtextlayout_measuretext(layout, 0, -1, 1, nullptr, nullptr, &lines);
        jfont_text_measure(font, "foo", nullptr, &lineheight);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    return helpover_height(lines, lineheight);
}

// Builds the popup from back to front: the drawn bubble over the whole area, then the markup, the
// button and the letter on it. The patcher's own background is fully transparent, so only the
// bubble's shape shows. Without a patcher the popup stays empty and helpover_vis does nothing.
void make_patcher(t_helpover* x)
{
    object* p = popup_patcher_new(dictionary_sprintf("@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. @presentation 0 "
                                                     "@boxfadetime 0 @noedit 1 @toolbarid \"\""));
    if (!p)
        return;
    x->patcher = p;
    const double h = measure_height(x->description);
    atom r[4];
    // Replaces the 1000 by 1000 the patcher was made with; helpover_vis later reads this width and
    // height back to place the popup.
    atom_setfloat(r, 0);
    atom_setfloat(r + 1, 0);
    atom_setfloat(r + 2, 200);
    atom_setfloat(r + 3, h);
    object_attr_setvalueof(p, gensym("rect"), 4, r);
    rect_box(p, "@kivclass helpoverui @patching_rect %.2f %.2f %.2f %.2f", 0, 0, 200, h, "");
    const std::string font = pw::quoted(preferences_getsystemfontname()->name);
    // Starts 16 down because helpoverui_paint gives the top 16 to the arrow: with a height of 100
    // the markup is 84 high.
    x->markup = rect_box(p, "@kivclass markup @patching_rect %.2f %.2f %.2f %.2f @border 8", 0, 16, 200, h - 16,
                         " @fontname " + font + " @fontsize 11");
    if (x->markup) {
        bring_to_front(p, x->markup);
        const std::string text = helpover_markup(x->op ? x->op->name : "", x->description ? x->description : "");
        object_method(x->markup, gensym("prepend2"), text.c_str());
        // A click on the link comes back to the popup as "linkaction", which opens the
        // documentation.
        object_attr_setobj(x->markup, gensym("listener"), &x->ob);
        object_attr_setsym(x->markup, gensym("listenermessage"), gensym("linkaction"));
        for (auto [attr, value] : {std::pair{"textcolor", "1. 1. 1. 1."}, std::pair{"linkcolor", ".43 .82 1. 1."},
                                   std::pair{"linkunderline", "0"}, std::pair{"linkbold", "1"}})
            object_attr_setparse(x->markup, gensym(attr), value);
    }
    x->button = rect_box(p, "@kivclass arvo.button @patching_rect %.2f %.2f %.2f %.2f", 182, 20, 13, 13,
                         std::string(" @hint ") + pw::quoted(gensym_tr("Open Wom Documentation")->name) +
                             " @activebgcolor .62 .66 .74 1.");
    // Just a letter lying over the button; it is raised last, or the button would cover it.
    object* comment = rect_box(p, "@kivclass comment @patching_rect %.2f %.2f %.2f %.2f", 183, 18, 13, 13,
                               " @fontname \"Times New Roman Bold Italic\" @fontsize 10 @textcolor 1. 1. 1. 1. @text i");
    if (x->button) {
        bring_to_front(p, x->button);
        // Brings the button's "modified" notice to helpover_notify, where it counts as a click.
        object_attach_byptr_register(x, x->button, gensym("box"));
    }
    if (comment)
        bring_to_front(p, comment);
    // The popup must hear of the patcher's "free", since the patcher can go before the popup does.
    object_attach_byptr(x, p);
}

// The first atom of the operator's "module" entry, if it is a symbol; "common" when the
// information, the entry or a symbol in first place is missing.
symbol* module_of(symbol* name_space, symbol* op)
{
    t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(name_space, op);
    object* arr = nullptr;
    if (info && dictionary_getatomarray(info, gensym("module"), &arr) == 0 && arr) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
        if (ac > 0 && atom_gettype(av) == atomtype_symbol)
            return atom_getsym(av);
    }
    return gensym("common");
}

// Looks for a help patcher of the operator first and builds the bubble only when none is found or
// loaded. The result is therefore not always a popup of this class: a loaded help patcher is
// returned as it is, and never enters helpover_live.
void* helpover_new(object* ownerview, symbol* name_space, object* box, symbol* op, const char* description)
{
    if (!op)
        return nullptr;
    symbol* module = module_of(name_space, op);
    char file[2048];
    std::snprintf(file, sizeof file, "%s-%s.kivhelp", name_space ? name_space->name : "",
                  helpover_filename(op->name).c_str());
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) == 0) {
        atom args[9];
        // The nine arguments are the words "#1" to "#9": index 0 gives "#1".
        for (int i = 0; i < 9; ++i) {
            char word[4];
            std::snprintf(word, sizeof word, "#%d", i + 1);
            atom_setsym(args + i, gensym(word));
        }
        if (void* loaded = nameload(file, 9, args, 1))
            return loaded;
    }
    auto* x = static_cast<t_helpover*>(object_alloc(s_helpover_class));
    if (!x)
        return nullptr;
    // Numbers start at 1 and are not handed out again, so a late deferred free cannot hit a newer
    // popup, as it could with a reused address.
    static t_atom_long s_next_id = 0;
    x->id = ++s_next_id;
    helpover_live()[x->id] = x;
    x->helpname = gensym("");
    // Only an object that has a "helpname" method is asked; for others the name stays empty and
    // the documentation opens at the module's file alone.
    if (object* o = box ? jbox_get_object(box) : nullptr; o && zgetfn(o, gensym("helpname"))) {
        char buffer[256] = {};
        object_method(o, gensym("helpname"), buffer);
        buffer[sizeof buffer - 1] = 0;
        if (buffer[0])
            x->helpname = gensym(buffer);
    }
    x->ownerview = ownerview;
    x->box = box;
    x->op = op;
    x->name_space = name_space;
    x->module = module;
    x->description = description;
    // When the operator box is deleted, its "free" notice removes the popup too.
    if (box)
        object_attach_byptr_register(x, box, gensym("box"));
    make_patcher(x);
    return x;
}

// The entry goes first, so that frees still waiting find nothing. The popup detaches from the
// patcher before freeing it; otherwise the patcher's "free" notice would make helpover_notify free
// the popup again.
void helpover_free(t_helpover* x)
{
    helpover_live().erase(x->id);
    if (x->box)
        object_detach_byptr(x, x->box);
    if (x->button)
        object_detach_byptr(x, x->button);
    if (object* p = x->patcher) {
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
}

// The first call places the popup and makes its view; later ones only show that view. If no view
// could be made, the next call tries again from the start.
void helpover_vis(t_helpover* x)
{
    if (!x->patcher)
        return;
    if (!x->view) {
        // Centred under the operator box, in screen coordinates.
        t_rect box{}, rect{};
        if (x->box && x->ownerview)
            jbox_get_rect_for_view(x->box, x->ownerview, &box);
        object_attr_get_rect(x->patcher, gensym("rect"), &rect);
        t_atom_long sx = 0, sy = 0;
        // For a box at x 100, y 50, sized 60 by 20, and a popup 200 wide, the corner is at 100 +
        // 30 - 100 = 30 and 50 + 20 + 4 = 74 on the canvas, before conversion to the screen.
        if (x->ownerview)
            patcherview_canvas_to_screen(x->ownerview, box.x + box.width / 2 - rect.width / 2, box.y + box.height + 4,
                                         &sx, &sy);
        atom r[4];
        atom_setfloat(r, double(sx));
        atom_setfloat(r + 1, double(sy));
        atom_setfloat(r + 2, rect.width);
        atom_setfloat(r + 3, rect.height);
        object_attr_setvalueof(x->patcher, gensym("rect"), 4, r);
        x->view = popup_popover_new(x->patcher, x->ownerview, &x->ob, true, false);
        if (!x->view)
            return;
    }
    object_attr_setlong(x->view, gensym("visible"), 1);
}

t_atom_long helpover_isvisible(t_helpover* x)
{
    return x->view ? object_attr_getlong(x->view, gensym("visible")) : 0;
}

// A hidden popup is finished: it is freed and not kept for another showing.
void helpover_invis(t_helpover* x, object*)
{
    schedule_free(x);
}

void helpover_linkaction(t_helpover* x, symbol*, long, atom*)
{
    open_documentation(x);
}

// Frees the popup when its operator box or its patcher goes, and opens the documentation when the
// button is pressed.
void helpover_notify(t_helpover* x, symbol*, symbol* msg, void* sender, void*)
{
    // A null sender would equal a box, patcher or button that is not set.
    if (!sender)
        return;
    if (sender == x->box) {
        if (msg == gensym("free")) {
            // Cleared so that helpover_free does not detach from the box being freed.
            x->box = nullptr;
            object_free(x);
        }
    } else if (sender == x->patcher) {
        if (msg == gensym("free")) {
            object_detach_byptr(x, x->patcher);
            if (x->button)
                object_detach_byptr(x, x->button);
            // The boxes and the view go with the patcher. With these pointers cleared,
            // helpover_free neither detaches from them nor frees the patcher again.
            x->patcher = nullptr;
            x->button = nullptr;
            x->markup = nullptr;
            x->view = nullptr;
            object_free(x);
        }
    } else if (sender == x->button && msg == gensym("modified")) {
        open_documentation(x);
    }
}

// Makes the background box from a dictionary only; other arguments give null. The box is set up
// first, then takes its attributes, and is declared ready last.
void* helpoverui_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!d)
        return nullptr;
    auto* x = static_cast<t_jbox*>(object_alloc(s_helpoverui_class));
    if (!x)
        return nullptr;
    jbox_new(x, 558, argc, argv);
    x->b_firstin = &x->b_ob;
    attr_dictionary_process(x, d);
    jbox_ready(x);
    return x;
}

t_kiv_err helpoverui_notify(t_jbox* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(x, s, msg, sender, data);
}

// Draws the speech bubble: the body starts at y 16 and the arrow's tip touches the top edge in the
// middle. For a box 200 by 100 the body is 200 by 84 and the tip is at 100, 0, right under the
// operator's centre as helpover_vis places it.
void helpoverui_paint(t_jbox* x, object* view)
{
    kiv::controls::BoxPaintContext pc;
    if (!kiv::controls::box_paint_context(&x->b_ob, view, pc))
        return;
    t_jgraphics* g = pc.g;
    const t_rect r{0, 0, pc.width, pc.height};
    jgraphics_bubble(g, 0, 16, r.width, r.height - 16, 7, r.width / 2, 0, JGRAPHICS_BUBBLE_SIDE_TOP, 0.5, 16);
    // Grey from .42 at the top to .16 at the bottom, falling fastest past the middle.
    t_jpattern* fill = jgraphics_pattern_create_linear(0, 0, 0, r.height);
    for (auto [at, grey] : {std::pair{0., .42}, std::pair{.5, .36}, std::pair{.65, .26}, std::pair{1., .16}})
        jgraphics_pattern_add_color_stop_rgba(fill, at, grey, grey, grey, 1);
    jgraphics_set_source(g, fill);
    // Keeps the path, which the stroke below needs for the outline.
    jgraphics_fill_preserve(g);
    jgraphics_pattern_destroy(fill);
    jgraphics_set_source_rgba(g, .25, .25, .25, 1);
    jgraphics_stroke(g);
}

}  // namespace

// For tests: the number of live popups, and a popup's patcher.
size_t helpover_count()
{
    return helpover_live().size();
}

// The class check matters because helpover_new may have returned a loaded help patcher, which has
// no such field; null is the answer then.
object* helpover_patcher(object* popup)
{
    return popup && object_class(popup) == s_helpover_class ? reinterpret_cast<t_helpover*>(popup)->patcher
                                                              : nullptr;
}

}  // namespace kiv::app::docs

using namespace kiv::app::docs;

// Must run before a popup is made, since helpover_new allocates from the class stored here and
// make_patcher needs the "helpoverui" box. Each class is handled on its own: one that fails to
// register is freed, its pointer stays null, and the next call tries it again.
extern "C" void helpover_initclass(void)
{
    if (!s_helpover_class) {
        kivclass* c = class_new("helpover", as_method(&helpover_new), as_method(&helpover_free),
                                static_cast<t_atom_long>(sizeof(t_helpover)), nullptr, atomtype_cant, 0);
        if (c) {
            class_addmethod(c, as_method(&helpover_vis), "vis", atomtype_cant, 0);
            class_addmethod(c, as_method(&helpover_invis), "patcherview_invis", atomtype_cant, 0);
            class_addmethod(c, as_method(&helpover_isvisible), "isvisible", atomtype_cant, 0);
            class_addmethod(c, as_method(&helpover_linkaction), "linkaction", atomtype_gimme, 0);
            class_addmethod(c, as_method(&helpover_notify), "notify", atomtype_cant, 0);
            if (class_register(gensym("nobox"), c) == 0)
                s_helpover_class = c;
            else
                class_free(c);
        }
    }
    if (!s_helpoverui_class) {
        kivclass* c = class_new("helpoverui", as_method(&helpoverui_new), as_method(&jbox_free),
                                static_cast<t_atom_long>(sizeof(t_jbox)), nullptr, atomtype_gimme, 0);
        if (c) {
            // Marks the class as made from a dictionary, which helpoverui_new relies on.
            c->flags |= CLASS_FLAG_NEWDICTIONARY;
            jbox_initclass(c, 0);
            class_addmethod(c, as_method(&helpoverui_paint), "paint", atomtype_cant, 0);
            class_addmethod(c, as_method(&helpoverui_notify), "notify", atomtype_cant, 0);
            if (class_register(gensym("box"), c) == 0)
                s_helpoverui_class = c;
            else
                class_free(c);
        }
    }
}
