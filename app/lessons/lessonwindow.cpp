// The lesson window's class: its patcher and boxes, its view, its notifications and commands.
#include "lessons/lessonwindow.h"

#include <cstdio>
#include <string>

#include "appobject/attribute_patcher.h"
#include "classes/method_call.h"
#include "docs/popup_patcher.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictformat.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jconvert.h"
#include "menus/jmenu.h"
#include "kiv/jnameload.h"
#include "kiv/jnewobject.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace {

using kiv::objects::as_method;

// Creates, drives and tears down the window object of one lesson. lw_new attaches to the work
// patcher, builds a patcher whose boxes start off screen at -100, makes a view, starts the clock
// and lays the boxes out last. After that lw_tick keeps the clock running and sets the qelem,
// whose lw_qfn polls and checks for a step's end, while lw_notify turns mouse messages of the
// attached boxes into step commands. When the work patcher is freed, the window frees itself. The
// class pointer here stays null until registration succeeds, so lessonwindow_initclass can be
// called repeatedly.
kivclass* s_lessonwindow_class = nullptr;

symbol* lwsym(const char* s)
{
    return gensym(s);
}

object* lw_box(t_lessonwindow* x, const std::string& text)
{
    // The description is passed as an argument of "%s", so a percent sign in a file or font name
    // is not read as a format.
    return static_cast<object*>(newobject_sprintf(x->patcher, "%s", text.c_str()));
}

// A text box: the outside "comment" when it is loaded, else the program's own stand-in (which
// takes no font name).
object* lw_text(t_lessonwindow* x, double size, const char* rest)
{
    const char* cls = colorpopup_componentclass("comment");
    char text[512];
    // Both conditions test the same class name, so the description gets either "@fontname" with a
    // quoted name or neither. The whole description has to fit in 511 characters.
    std::snprintf(text, sizeof text, "@kivclass %s @patching_rect -100 -100 1 1 @fontsize %g%s%s @text \"\"%s", cls,
                  size, std::string(cls) == "comment" ? " @fontname " : "",
                  std::string(cls) == "comment" ? lesson_quoted(systemfontname()).c_str() : "", rest);
    return lw_box(x, text);
}

object* lw_icon(t_lessonwindow* x, const char* file, const char* hint)
{
    return lw_box(x, std::string("@kivclass svgcolor @draggable 0 @filename ") + file +
                         " @patching_rect -100 -100 1 1 @hint " + lesson_quoted(hint));
}

// Attaching is what brings a box's mouse messages to lw_notify. A lesson without a movie has no
// scrubber, play or replay box, hence the null test.
void lw_attach(t_lessonwindow* x, object* box)
{
    if (box)
        object_attach_byptr_register(x, box, lwsym("box"));
}

void make_boxes(t_lessonwindow* x)
{
    x->heading = lw_text(x, 14, "");
    x->counter = lw_text(x, 12, "");
    x->comment = lw_text(x, 12, "");
    jcolor_linkcolor(x->heading, lwsym("kivwindow_posttext"), lwsym("textcolor"));
    jcolor_linkcolor(x->counter, lwsym("kivwindow_posttext"), lwsym("textcolor"));
    jcolor_linkcolor(x->comment, lwsym("toolbar_enabled_off"), lwsym("textcolor"));
    t_lesson* l = x->lesson;
    if (l->hasmovie) {
        x->scrubber = lw_box(x, "@kivclass scrubber @patching_rect -100 -100 10 10");
        if (kiv::app::docs::outside_class_loaded("rslider")) {
            t_jrgba c{0, 0, 0, 1}, off{};
            jcolor_getcolor(lwsym("lesson_range"), &c, &off);
            char text[512];
            std::snprintf(text, sizeof text,
                          "@kivclass rslider @bgcolor 0 0 0 0 @color %.2f %.2f %.2f %.2f @patching_rect -100 -100 1 1 "
                          "@ignoreclick 1 @min 0 @size 200 @hint \"Scrub Video\"",
                          c.red, c.green, c.blue, c.alpha);
            x->range = lw_box(x, text);
        }
        x->previous = lw_icon(x, "rewind.svg", "Previous Step");
        x->next = lw_icon(x, "ffwd.svg", "Next Step");
        x->play = lw_icon(x, "roundplay.svg", "Play / Pause");
        x->replay = lw_icon(x, "replay.svg", "Replay");
        if (kiv::app::docs::outside_class_loaded("imovie"))
            x->media = lw_box(x, "@kivclass imovie @patching_rect -100 -100 10 10 @name " + lesson_quoted(l->movie->name) +
                                     " @border 0 @autofit 1");
        else
            error("lesson %s: no movie player (box class imovie): the movie is not shown", l->filename->name);
        x->time = lw_text(x, 12, " @textcolor 1 1 1 1 @textjustification 2");
    } else {
        x->previous = lw_icon(x, "backarrow.svg", "Previous Step");
        x->next = lw_icon(x, "fwdarrow.svg", "Next Step");
        x->media = lw_box(x, "@kivclass jweb @patching_rect -100 -100 10 10");
        if (l->webintro != lwsym(""))
            lessonwindow_loadurl(x, l->webintro);
    }
    for (object* b : {x->scrubber, x->previous, x->next, x->play, x->replay})
        lw_attach(x, b);
}

void lw_settext(object* box, symbol* text)
{
    if (!box)
        return;
    atom a;
    // The text travels as one symbol, so its blanks do not split it into several atoms.
    atom_setsym(&a, text);
    object_method_typed(box, lwsym("set"), 1, &a, nullptr);
}

void lw_start(t_lessonwindow* x)
{
    clock_delay(x->clock, 0);
    x->duration = 100;
    if (x->lesson->hasmovie && x->media) {
        double d = 0;
        object_method(x->media, lwsym("getdurationms"), &d);
        x->duration = d;
    }
    x->shownplay = 255;
    x->showntime = -1;
    t_lesson* l = x->lesson;
    // A last step with stop -1 runs to the end: for a duration of 90000 its stop becomes 89999.
    // The duration must be known by now, and the result is written into the lesson itself, so it
    // outlives this window.
    if (l->stepcount > 0 && l->steps[l->stepcount - 1].stop == -1)
        l->steps[l->stepcount - 1].stop = x->duration - 1;
    if (l->hasmovie && x->media) {
        char playing = 0;
        double fraction = 0, unused = 0;
        object_method(x->media, lwsym("getplaystate"), &playing, &fraction, &unused);
        x->playing = playing;
        // The player reports a fraction of the movie: 0.25 of 80000 ms gives position 20000.
        x->position = fraction * x->duration;
    }
    lessonwindow_updateplaystate(x);
    lessonwindow_updatetime(x);
}

void lw_deferred_update(t_lessonwindow* x, symbol*, short, atom*)
{
    lessonwindow_updateforstep(x);
}

void lw_initcontent(t_lessonwindow* x)
{
    lw_settext(x->heading, gensym(x->lesson->description));
    lessonwindow_remap(x->replay, "remap_off", true, "patcherbrowser_results_textcolor");
    lessonwindow_remap(x->play, "remap_off", true, "lesson_button_background");
    x->step = 0;
    // Deferred rather than called here, because lw_new has yet to place the boxes with
    // lessonwindow_resized.
    defer_low(x, as_method(&lw_deferred_update), nullptr, 0, nullptr);
}

// Re-arms the clock for the next 100 ms and leaves the work to lw_qfn, so no polling happens
// inside the clock callback.
void lw_tick(t_lessonwindow* x)
{
    clock_delay(x->clock, 100);
    qelem_set(x->qelem);
}

void lw_qfn(void* arg)
{
    auto* x = static_cast<t_lessonwindow*>(arg);
    lessonwindow_poll(x);
    lessonwindow_checkautostop(x);
}

void lw_makepatcherview(t_lessonwindow* x, t_atom_long flag)
{
    // An earlier view is detached and forgotten before it is freed, so lw_notify gets no "free"
    // message from it and x->view never points at a dying object.
    if (x->view) {
        object_detach_byptr(x, x->view);
        object* old = x->view;
        x->view = nullptr;
        object_free(old);
    }
    atom args[2];
    atom_setobj(args, x->patcher);
    atom_setsym(args + 1, lwsym(""));
    // A nonzero flag passes the empty symbol as a second argument; with 0 the patcher goes alone.
    // lw_new uses 1 beside a work patcher and 0 for a window of its own.
    x->view = static_cast<object*>(object_new_typed(lwsym("nobox"), lwsym("patcherview"), flag ? 2 : 1, args));
    if (!x->view)
        return;
    object_attach_byptr_register(x, x->view, lwsym("nobox"));
    object_attr_setobj(x->view, lwsym("owner"), &x->ob);
    if (x->workpatcher)
        object_obex_storeflags(x->workpatcher, lwsym("##lessonview##"), x->view, HASHTAB_FLAG_REFERENCE);
}

symbol* lw_attrname(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, lwsym("getname"))) : nullptr;
}

// Clears both pointers after detaching, so when lw_free calls this again after the "free" branch
// of lw_notify, there is nothing left to do.
void lw_forgetwork(t_lessonwindow* x)
{
    if (x->ownerview)
        object_detach_byptr(x, x->ownerview);
    if (x->workpatcher)
        object_detach_byptr(x, x->workpatcher);
    x->workpatcher = nullptr;
    x->ownerview = nullptr;
}

t_kiv_err lw_notify(t_lessonwindow* x, symbol*, symbol* msg, void* sender, void* data)
{
    // A null sender would match the box pointers that a lesson without a movie leaves null, and so
    // set off their commands.
    if (!sender)
        return 0;
    if (msg == lwsym("free")) {
        if (sender == x->workpatcher) {
            if (x->view)
                object_detach_byptr(x, x->view);
            // The lesson's pointers are cleared before the headmaster is told, so whoever reacts
            // to the message finds no link to the dying patcher or this window.
            t_lesson* l = x->lesson;
            l->workpatcher = nullptr;
            l->workview = nullptr;
            l->lessonwindow = nullptr;
            object_notify(lesson_getheadmaster(), lwsym("lesson_status_changed"), l);
            // Must come before object_free: with ownerview null, lw_free does not touch the view
            // of a patcher that is going away.
            lw_forgetwork(x);
            // x is gone after this call; nothing below may read it on this path.
            object_free(x);
        } else if (sender == x->popup) {
            object_detach_byptr(x, x->popup);
            // The popup was freed by someone else; forgetting it keeps lw_free from freeing it a
            // second time.
            x->popup = nullptr;
        } else if (sender == x->view) {
            x->view = nullptr;
        }
        return 0;
    }
    if (msg == lwsym("attr_modified")) {
        symbol* name = lw_attrname(data);
        if (sender == x->view && (name == lwsym("rect") || name == lwsym("visible")))
            lessonwindow_resized(x);
        return 0;
    }
    // The scrubber reports press, drag and release, and all three are passed on. The buttons act
    // on release, which the next test ensures by dropping other messages.
    if (sender == x->scrubber && (msg == lwsym("mousedown") || msg == lwsym("mousedrag") || msg == lwsym("mouseup")))
        lessonwindow_scrub(x, msg);
    else if (msg != lwsym("mouseup"))
        return 0;
    else if (sender == x->previous)
        lessonwindow_previousstep(x);
    else if (sender == x->play)
        lessonwindow_playpause(x);
    else if (sender == x->next)
        lessonwindow_nextstep(x, false);
    else if (sender == x->replay)
        lessonwindow_replay(x, true);
    return 0;
}

void* lw_updatecommand(t_lessonwindow* x, symbol* command, long* checked)
{
    if (checked)
        *checked = 0;
    object_commandenabled(x, command);
    return reinterpret_cast<void*>(t_atom_long(1));
}

void lw_caption(t_lessonwindow*, symbol* command, t_atom_long state, const char** out)
{
    // For other commands out is left as the caller set it.
    if (command == lwsym("lessonbrowser") && out)
        *out = str_tr(state ? "Hide Lesson" : "Show Lesson");
}

void* cmd_autostop(t_lessonwindow* x, symbol*, void*, void*, void*)
{
    x->autostop = !x->autostop;
    return nullptr;
}

t_atom_long en_autostop(t_lessonwindow* x, symbol*)
{
    // Besides answering that the command is available, this brings the menu item's state in line
    // with the window's autostop flag.
    jmenu_command_setstate(lwsym("autostop"), x->autostop ? 1 : 0);
    return 1;
}

void* cmd_nothing(t_lessonwindow*, symbol*, void*, void*, void*)
{
    return nullptr;
}

t_atom_long en_never(t_lessonwindow*, symbol*)
{
    return 0;
}

// Loads the lesson's end patcher, and does nothing without one; en_showanswer disables the command
// by the same test. The name is copied into a buffer that holds up to 511 characters.
void* cmd_showanswer(t_lessonwindow* x, symbol*, void*, void*, void*)
{
    if (!x->lesson->endpatcher)
        return nullptr;
    atom args[10];
    lesson_placeholders(args);
    char name[512] = "";
    std::snprintf(name, sizeof name, "%s", x->lesson->endpatcher->name);
    return nameload_unique(name, 10, args, 1, 1);
}

t_atom_long en_showanswer(t_lessonwindow* x, symbol*)
{
    return x->lesson->endpatcher != nullptr;
}

void* lw_new(t_lesson* lesson, object* ownerview)
{
    // Fields not set below, such as popup, must start out null, because lw_free and lw_notify test
    // them.
    auto* x = static_cast<t_lessonwindow*>(object_alloc(s_lessonwindow_class));
    if (!x)
        return nullptr;
    x->lesson = lesson;
    x->autostop = 1;
    x->clock = clock_new(x, as_method(&lw_tick));
    x->qelem = qelem_new(x, &lw_qfn);
    x->waiting = 1;
    x->viewrect = t_rect{600, 100, 250, 600};
    x->ownerview = ownerview;
    x->workpatcher = ownerview ? static_cast<object*>(object_attr_getobj(ownerview, lwsym("patcher"))) : nullptr;
    // This attachment delivers the work patcher's "free" message, on which the window's own end
    // depends. Without an owner view there is no work patcher, and the window lives by itself.
    if (x->workpatcher)
        object_attach_byptr_register(x, x->workpatcher, lwsym("nobox"));
    t_jrgba bg{0.94, 0.94, 0.93, 1}, off{};
    jcolor_getcolor(lwsym("browser_background"), &bg, &off);
    x->patcher = kiv::app::patcher_from_dictionary(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title Lesson @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid lessonwindow",
        x->viewrect.x, x->viewrect.y, x->viewrect.width, x->viewrect.height, bg.red, bg.green, bg.blue, bg.alpha));
    if (!x->patcher) {
        // Ends in lw_free, which copes with the missing patcher and releases the clock, the qelem
        // and the attachment made above.
        object_free(x);
        return nullptr;
    }
    object_attr_setlong(x->patcher, lwsym("locked"), 1);
    object_attr_setlong(x->patcher, lwsym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, lwsym("enablevscroll"), 0);
    make_boxes(x);
    if (ownerview) {
        lw_makepatcherview(x, 1);
        // Makes this window the one asked for captions, which lw_caption answers.
        object_attr_setobj(ownerview, lwsym("captionowner"), &x->ob);
    } else {
        lw_makepatcherview(x, 0);
        object_method(x->patcher, lwsym("vis"));
    }
    // Needs the boxes from make_boxes: it asks media for the duration and play state.
    lw_start(x);
    lw_initcontent(x);
    lessonwindow_resized(x);
    return x;
}

// Cuts every link to this window before its memory goes: first the popup, boxes and view, then the
// work patcher, the timers and finally the patcher.
void lw_free(t_lessonwindow* x)
{
    if (x->popup) {
        object_detach_byptr(x, x->popup);
        object* popup = x->popup;
        x->popup = nullptr;
        object_free(popup);
    }
    for (object* b : {x->scrubber, x->previous, x->next, x->play, x->replay})
        if (b)
            object_detach_byptr(x, b);
    if (x->view) {
        object_detach_byptr(x, x->view);
        object_attr_setobj(x->view, lwsym("owner"), nullptr);
    }
    // The caption owner is reset when it is still this window, so one set later by another window
    // survives. This has to precede lw_forgetwork, which clears ownerview.
    if (x->ownerview && object_attr_getobj(x->ownerview, lwsym("captionowner")) == &x->ob)
        object_attr_setobj(x->ownerview, lwsym("captionowner"), nullptr);
    lw_forgetwork(x);
    // The timers stop before the patcher is freed, since a late poll would use boxes that no
    // longer exist.
    if (x->clock) {
        clock_unset(x->clock);
        object_free(x->clock);
    }
    if (x->qelem)
        qelem_free(x->qelem);
    x->clock = nullptr;
    x->qelem = nullptr;
    if (object* p = x->patcher) {
        // Both fields are null before the patcher goes, so code that runs during its release finds
        // neither.
        x->patcher = nullptr;
        x->view = nullptr;
        object_free(p);
    }
    // The lesson may already point to a newer window, and that link is kept.
    if (x->lesson && x->lesson->lessonwindow == &x->ob)
        x->lesson->lessonwindow = nullptr;
}

}  // namespace

void lessonwindow_initclass()
{
    if (s_lessonwindow_class)
        return;
    lesson_recordclass_init();
    kivclass* c = class_new("lessonwindow", as_method(&lw_new), as_method(&lw_free),
                            static_cast<t_atom_long>(sizeof(t_lessonwindow)), nullptr, atomtype_cant, 0);
    class_addmethod(c, as_method(&lw_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&lw_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&lw_makepatcherview), "makepatcherview", atomtype_long, 0);
    class_addmethod(c, as_method(&lw_caption), "caption", atomtype_cant, 0);
    class_addcommand(c, as_method(&cmd_autostop), as_method(&en_autostop), nullptr, "autostop");
    class_addcommand(c, as_method(&cmd_nothing), as_method(&en_never), nullptr, "lesson_related");
    class_addcommand(c, as_method(&cmd_showanswer), as_method(&en_showanswer), nullptr, "showanswer");
    // This attribute and the next read the struct at a fixed offset, so both fields must remain
    // object pointers.
    class_addattr(c, attr_offset_new("view", lwsym("object"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_lessonwindow, view))));
    class_addattr(c, attr_offset_new("ownerpatcherview", lwsym("object"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_lessonwindow, ownerview))));
    // On failure the class pointer stays null, the scrubber and popup classes are not set up, and
    // a later call tries again.
    if (class_register(lwsym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_lessonwindow_class = c;
    scrubber_initclass();
    lessondesc_initclass();
}

// Registers the class on first use. The two pointers reach lw_new as untyped arguments, so their
// order and types must match its parameters.
t_lessonwindow* lessonwindow_new(t_lesson* lesson, object* ownerview)
{
    lessonwindow_initclass();
    return static_cast<t_lessonwindow*>(
        object_new(lwsym("nobox"), lwsym("lessonwindow"), lesson, ownerview));
}

// Returns a plain word unchanged and wraps the rest, with a backslash before each quote or
// backslash: a"b becomes "a\"b". Null counts as empty and gives a pair of quotes.
std::string lesson_quoted(const char* s)
{
    const std::string text = s ? s : "";
    if (!text.empty() && text.find_first_of(" \t;,\"\\") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void lesson_placeholders(atom args[10])
{
    for (int i = 0; i < 10; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "#%d", i);
        atom_setsym(args + i, gensym(text));
    }
}

void lessonwindow_remap(object* button, const char* message, bool from_black, const char* colour)
{
    // The play and replay buttons are null in a lesson without a movie, and lw_initcontent passes
    // them regardless.
    if (!button)
        return;
    t_jrgba c{0, 0, 0, 1}, off{};
    jcolor_getcolor(lwsym(colour), &c, &off);
    const double v = from_black ? 0 : 1;
    atom a[8];
    // First the colour to replace, opaque black or white, then the theme colour, each as red,
    // green, blue and alpha.
    const double values[8] = {v, v, v, 1, c.red, c.green, c.blue, c.alpha};
    for (int i = 0; i < 8; ++i)
        atom_setfloat(a + i, values[i]);
    object_method_typed(button, lwsym(message), 8, a, nullptr);
}

void lessonwindow_closeworkpatcher(t_lessonwindow* x)
{
    if (!x->workpatcher)
        return;
    // Closes the patcher as if unchanged, so edits not saved before this call are lost.
    object_attr_setlong(x->workpatcher, lwsym("dirty"), 0);
    // If closing frees the patcher, lw_notify frees x as well; callers should not rely on x
    // afterwards.
    object_method(x->workpatcher, lwsym("wclose"));
}

void lessonwindow_saveworkpatcher(t_lessonwindow* x)
{
    if (x->ownerview)
        object_method(x->ownerview, lwsym("windsaveas"));
}
