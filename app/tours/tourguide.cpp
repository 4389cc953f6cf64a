// The "tourguide" class: its window, the moves between stops, loading and unloading a stop, the
// tour buttons' selectors and the notifications of the window, its view and the stop's boxes.
#include "tours/tourguide.h"

#include <cstddef>
#include <cstring>

#include "appobject/attribute_patcher.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jpatcher.h"
#include "kiv/methodforms.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"
#include "shell/startup_state.h"
#include "tours/tour_loading.h"

using kiv::objects::as_method;

namespace {

kivclass* s_tourguide_class = nullptr;

symbol* gsym(const char* s)
{
    return gensym(s);
}

void free_table(t_hashtab*& t)
{
    if (t)
        object_free(t);
    t = nullptr;
}

// The defaults and the empty stop table are in place before tourguide_read runs, so nothing it
// sets is overwritten afterwards.
void* tourguide_new(symbol* name)
{
    auto* x = static_cast<t_tourguide*>(object_alloc(s_tourguide_class));
    if (!x)
        return nullptr;
    x->tourname = name ? name : gsym("");
    x->width = 800;
    x->height = 600;
    x->title = gensym_tr("Welcome");
    x->locked = 1;
    x->overlaycolor = t_jrgba{0, 0, 0, 0.4};
    x->bgcolor = t_jrgba{0.33, 0.33, 0.31, 1};
    x->stopsbyid = hashtab_new(0);
    hashtab_flags(x->stopsbyid, HASHTAB_FLAG_DATA);
    tourguide_read(x);
    return x;
}

void tourguide_free(t_tourguide* x)
{
    // Set before the stop is unloaded: the holder's animateInvisible reads it and hides at once
    // instead of starting a slide for a guide that is going.
    x->freeing = 1;
    kiv::app::tours::unload_stop(x);
    if (object* p = x->tourpatcher) {
        // Cleared and detached before the free, so the patcher's "free" notification does not come
        // back into a guide that is being freed. When that notification is what brought us here,
        // the pointer is already null and the block is skipped.
        x->tourpatcher = nullptr;
        object_detach_byptr(x, p);
        if (x->tourview)
            object_detach_byptr(x, x->tourview);
        x->tourview = nullptr;
        object_free(p);
    }
    free_table(x->stopsbyid);
    if (x->stops)
        sysmem_freeptr(x->stops);
    x->stops = nullptr;
    x->stopcount = 0;
}

void make_tourpatcher(t_tourguide* x)
{
    t_dictionary* d = dictionary_sprintf("@defrect 0. 0. %ld %ld @presentation 0", x->width, x->height);
    if (!d)
        return;
    object* p = kiv::app::patcher_from_dictionary(d);
    if (!p)
        return;
    // The title goes in as a symbol, never through the parser.
    object_attr_setsym(p, gsym("title"), x->title);
    object_attr_setlong(p, gsym("locked"), x->locked);
    // The flags are set first and applied by "exec", both before "vis" shows the window.
    object_method_parse(p, gsym("window"), "flags nogrow", nullptr);
    object_method_parse(p, gsym("window"), "exec", nullptr);
    object_attach_byptr_register(x, p, gsym("nobox"));
    x->tourpatcher = p;
    object_method(p, gsym("vis"));
    // Without a view tourview stays null; the code that uses it tests for that.
    if (object* view = jpatcher_get_firstview(p)) {
        x->tourview = view;
        object_attr_setobj(view, gsym("owner"), x);
        object_attach_byptr(x, view);
    }
}

// Opens the window on the first call. A later one keeps the window and goes back to the first
// stop; a guide with no stops does nothing.
void tourguide_bang(t_tourguide* x)
{
    if (x->stopcount <= 0)
        return;
    if (!x->tourpatcher)
        make_tourpatcher(x);
    if (!x->tourpatcher)
        return;
    tourguide_gotostop(x, x->stops[0].id);
    // Reached only with a window, so a startup tour that could not open one stays switched on for
    // the next start.
    preferences_setlong("startuptour", 0);
}

// A test aid for tour authors: the tester patcher shown as an opaque stop.
void tourguide_dblclick(t_tourguide* x)
{
    if (!x->tourview)
        return;
    kiv::app::tours::unload_stop(x);
    kiv::app::tours::load_stop(x, gsym("tourtester.kivpat"), gsym(""), 0, 0);
}

bool in_table(t_hashtab* t, symbol* s)
{
    void* v = nullptr;
    return t && s && hashtab_lookup(t, s, &v) == 0;
}

// Returns null in both cases; the answer lies in handled. 1 with a null result keeps the command
// disabled because a tour button or a mask stands for it, and 0 passes the question on.
void* tourguide_updatecommand(t_tourguide* x, symbol* command, t_atom_long* handled)
{
    const bool disabled = in_table(x->buttoncommands, command) || in_table(x->maskedcommands, command);
    if (!disabled) {
        // Not the guide's to decide: the view's own enabler answers.
        if (handled)
            *handled = 0;
        return nullptr;
    }
    if (handled)
        *handled = 1;
    return nullptr;
}

void deferred_selector(t_tourguide* x, symbol* s, short, atom*)
{
    tourguide_doselector(x, s);
}

void deferred_updatemasks(t_tourguide* x, symbol*, short, atom*)
{
    kiv::app::tours::update_masks(x);
}

// A stop's cord reports go to every listener of the stop, with the cord's two boxes.
void tell_listeners(t_tourguide* x, symbol* msg, object* line)
{
    object* b1 = line ? jpatchline_get_box1(line) : nullptr;
    object* b2 = line ? jpatchline_get_box2(line) : nullptr;
    if (!b1 || !b2 || !x->listeners)
        return;
    for (t_atom_long i = 0; i < linklist_getsize(x->listeners); ++i)
        if (auto* l = static_cast<object*>(linklist_getindex(x->listeners, i)))
            object_method(l, msg, b1, b2);
}

t_kiv_err tourguide_notify(t_tourguide* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == gsym("tour_mouseup")) {
        // Put off until the button's mouse handler has returned: the selector may unload the stop,
        // and with it the button that is sending this.
        if (auto* id = static_cast<symbol*>(data))
            defer_low(x, as_method(&deferred_selector), id, 0, nullptr);
    } else if (msg == gsym("tourmask_mousedown")) {
        auto* command = static_cast<symbol*>(data);
        // This is how a masked command still works: updatecommand holds it disabled, while a press
        // on its mask sends it to the view directly.
        if (command && command->name[0] && x->tourview)
            object_method(x->tourview, command);
    } else if (msg == gsym("free")) {
        if (sender == x->tourpatcher) {
            // The patcher frees its view after this: the view must not name a guide that is gone.
            if (x->tourview)
                object_attr_setobj(x->tourview, gsym("owner"), nullptr);
            // Cleared before object_free below, so that tourguide_free does not free a patcher
            // that is already going.
            x->tourpatcher = nullptr;
            x->tourview = nullptr;
            // A guide in a box belongs to its box: it only lets go of the stop, and a later
            // "bang" opens the tour again.
            void* box = nullptr;
            if (object_obex_lookup(x, gsym("#B"), &box) == 0 && box)
                kiv::app::tours::unload_stop(x);
            else
                object_free(x);
        } else if (sender == x->tourview) {
            // The view went alone: the patcher stays, and later calls skip what needs a view.
            x->tourview = nullptr;
        }
    } else if (msg == gsym("attr_modified") && sender && sender == x->tourview) {
        symbol* name = data ? static_cast<symbol*>(object_method(data, gsym("getname"))) : nullptr;
        if (name == gsym("rect")) {
            // Measured later from the queue, not in the middle of the view's own change.
            defer_low(x, as_method(&deferred_updatemasks), nullptr, 0, nullptr);
        } else if (name == gsym("locked") && x->contentpatcher) {
            // The stop's content follows the lock state of the window around it.
            jpatcher_set_locked(x->contentpatcher, patcherview_get_locked(x->tourview));
        }
    } else if ((msg == gsym("lineconnected") || msg == gsym("linedisconnected")) && sender &&
               sender == x->holderview) {
        tell_listeners(x, msg, static_cast<object*>(data));
    }
    return 0;
}

}  // namespace

// Moves to a stop by its id. An unknown id posts an error and leaves the present stop as it is,
// since this is tested before anything is unloaded.
void tourguide_gotostop(t_tourguide* x, symbol* id)
{
    t_tourstop* stop = tourguide_stop(x, id);
    if (!stop) {
        error("no tour stop %s", id ? id->name : "");
        return;
    }
    const long index = static_cast<long>(stop - x->stops);
    // Old index minus new: from 1 to 3 gives -2, a move forwards, and going to the same stop gives
    // 0. It has to be set before the stops are exchanged, because the holders read it to choose
    // the side of their slide.
    x->direction = x->previous - index;
    x->previous = x->current = index;
    const auto locked = static_cast<char>(stop->locked != 0);
    if (x->tourpatcher) {
        jpatcher_set_locked(x->tourpatcher, locked);
        reinterpret_cast<t_jpatcher*>(x->tourpatcher)->noedit = locked;
    }
    kiv::app::tours::unload_stop(x);
    kiv::app::tours::load_stop(x, stop->patcher, stop->subpatcher, stop->transparent, stop->lockedit);
    // Done after the load, as the content patcher is a new one; it is null when the file could not
    // be loaded.
    if (x->contentpatcher)
        jpatcher_set_locked(x->contentpatcher, locked);
    if (x->tourview)
        patcherview_set_locked(x->tourview, locked);
}

// Fixed words are tested first, then the "pv_" prefix, and whatever is left is taken as a stop id.
// A stop whose id is "next" or begins with "pv_" therefore cannot be reached from a button.
void tourguide_doselector(t_tourguide* x, symbol* s)
{
    if (!s)
        return;
    if (s == gsym("prev")) {
        if (x->current > 0)
            tourguide_gotostop(x, x->stops[x->current - 1].id);
    } else if (s == gsym("next")) {
        // With 3 stops this moves on from index 0 or 1 and does nothing at 2, as "prev" does
        // nothing at 0.
        if (x->current < x->stopcount - 1)
            tourguide_gotostop(x, x->stops[x->current + 1].id);
    } else if (s == gsym("end")) {
        // The view lets go of the guide first. A guide outside a box is gone once the patcher is
        // freed, so nothing may touch x after that.
        if (x->tourview)
            object_attr_setobj(x->tourview, gsym("owner"), nullptr);
        if (object* p = x->tourpatcher)
            object_free(p);  // its "free" notification frees the guide
    } else if (s == gsym("unlock") || s == gsym("lock")) {
        if (x->tourview)
            patcherview_set_locked(x->tourview, s == gsym("lock"));
    } else if (s == gsym("presentation") || s == gsym("patching")) {
        if (x->tourview)
            patcherview_set_presentation(x->tourview, s == gsym("presentation"));
    } else if (s == gsym("meta_lessons")) {
        if (object* v = kiv::app::tours::new_default_view())
            object_method(v, gsym("lessonbrowser"));
    } else if (s == gsym("meta_docs")) {
        if (auto* app = static_cast<object*>(gsym("kiv")->binding))
            object_method(app, gsym("showunibrowser"));
    } else if (std::strncmp(s->name, "pv_", 3) == 0) {
        // "pv_save" sends "save" to the tour view.
        if (x->tourview)
            object_method(x->tourview, gensym(s->name + 3));
    } else {
        tourguide_gotostop(x, s);
    }
}

// Nobody keeps the new guide: while its window is open it lives on, and the window's "free"
// notification frees it.
void kiv_showtour(object*, symbol* name)
{
    auto* guide = static_cast<object*>(object_new(gsym("box"), gsym("tourguide"), name));
    if (!guide)
        return;
    object_method(guide, gsym("bang"));
    // A guide that opened no window has nothing to end it: it goes now.
    if (!reinterpret_cast<t_tourguide*>(guide)->tourpatcher)
        object_free(guide);
}

void kiv_startuptour(object* app, symbol* s, long, atom*)
{
    // "forcestartuptour" passes over both tests. Otherwise the preference must be on, which
    // tourguide_bang turns off after a first showing, and kiv_getarvostartup must give 0.
    if (s == gsym("forcestartuptour") || (preferences_getlong("startuptour") && !kiv_getarvostartup()))
        kiv_showtour(app, gsym("kiv_startuptour.kivtour"));
}

void tourguide_initclass()
{
    // Asks the registry as well as the static, so a second call does nothing while the class is
    // still registered under its name.
    if (s_tourguide_class && class_getifloaded(gsym("box"), gsym("tourguide")) == s_tourguide_class)
        return;
    kivclass* c = class_new("tourguide", as_method(&tourguide_new), as_method(&tourguide_free), sizeof(t_tourguide),
                            nullptr, atomtype_symbol, 0);
    class_addmethod(c, as_method(&tourguide_dblclick), "dblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&tourguide_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&tourguide_bang), "bang", 0);
    class_addmethod(c, as_method(&tourguide_updatecommand), "updatecommand", atomtype_cant, 0);
    class_register(gsym("box"), c);
    s_tourguide_class = c;
    // Registered together with the guide, so the mask and button classes exist before a guide
    // loads a stop that contains them.
    tourholder_initclass();
    tourmask_initclass();
    tourbutton_initclass();
    tourboxes_initclass();
}
