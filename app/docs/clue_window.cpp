// The clue window "jclue": its one instance, the last clue, the saved rectangle and start-up
// flag, and the colours that tell system clues from user text.
#include "docs/clue.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "appobject/app_object.h"
#include "assist/clue_text.h"
#include "classes/method_call.h"
#include "docs/clue_comment.h"
#include "docs/clue_table.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/core.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/folders.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdocs.h"
#include "kiv/jnotify.h"
#include "kiv/jnewobject.h"
#include "kiv/jrgba.h"
#include "kiv/methodforms.h"
#include "kiv/objectnew.h"
#include "kiv/param_owner.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

constexpr double kHeadHeight = 18;
constexpr double kMinimumSize = 50;

// One open clue window. It owns the patcher; the two boxes live in that patcher and the view is
// only watched, so neither is freed here.
struct t_jclue {
    object ob;
    object* patcher;
    object* text;
    object* headline;
    object* view;
    // Set once the patcher has been sent "imbed", so that repeated calls of jclue_show send it a
    // single time per window.
    char embedded;
    // Set while the view is attached; it falls back to 0 when the view is freed, which lets the
    // next jclue_show attach to a new one.
    char listening;
    char usertext;
};

// What outlives the window: the last clue, its kind and the rectangle stay here when the window
// closes, and the next jclue_show builds from them.
struct ClueState {
    bool setup = false;
    kivclass* cls = nullptr;
    t_jclue* instance = nullptr;
    std::string head;
    std::string text;
    long user = 0;
    // Left, top, width and height: at first 140 wide and 300 high at 200, 200.
    double rect[4] = {200, 200, 140, 300};
    char startup = 0;
    t_jrgba system{250 / 255.0, 1, 206 / 255.0, 1};
    t_jrgba usercolour{1, 227 / 255.0, 167 / 255.0, 1};
    t_jrgba textcolour{0, 0, 0, 1};
};

ClueState& state()
{
    static ClueState s;
    return s;
}

// Bit 0x10 of the target flags turns the clue window off: showing and writing then do nothing.
bool no_clue_window()
{
    return (kiv_target_flags_get() & 0x10) != 0;
}

symbol* system_font()
{
    symbol* s = preferences_getsystemfontname();
    return s && s->name[0] ? s : gensym("DejaVu Sans");
}

void set_rect(object* box, double x, double y, double w, double h)
{
    t_rect r{x, y, w, std::max(0.0, h)};
    if (box)
        jbox_set_rect(box, &r);
}

// Fits the boxes to the view's present size; without a view there is nothing to measure and they
// keep their sizes. In a view 140 wide the headline becomes 140 by 18 and the text starts at y 20,
// which is 18 plus a gap of 2.
void layout(t_jclue* x)
{
    t_rect v{};
    if (!x->view || patcherview_get_rect(x->view, &v) != 0)
        return;
    set_rect(x->headline, 0, 0, v.width, kHeadHeight);
    // Preset to the headline's place, so that the text still starts at y 20 when there is no
    // headline box.
    t_rect h{0, 0, v.width, kHeadHeight};
    if (x->headline)
        jbox_get_rect_for_view(x->headline, x->view, &h);
    set_rect(x->text, h.x, h.y + h.height + 2, h.width, v.height);
}

// The patcher is made locked, so the locked background is set along with the plain one.
void set_background(t_jclue* x)
{
    const t_jrgba& c = state().user ? state().usercolour : state().system;
    atom a[4];
    jrgba_to_atoms(&c, a);
    object_attr_setvalueof(x->patcher, gensym("bgcolor"), 4, a);
    object_attr_setvalueof(x->patcher, gensym("locked_bgcolor"), 4, a);
}

// Puts the stored clue into the window. The caller must have checked that the patcher exists. The
// two notices tell whoever watches the "headline" and "text" attributes that their values changed,
// since the boxes are written directly and not through the attributes.
void show_last(t_jclue* x)
{
    set_background(x);
    x->usertext = static_cast<char>(state().user != 0);
    clue_comment_settext(x->headline, state().head.c_str());
    clue_comment_settext(x->text, state().text.c_str());
    object_notify(x, gensym("attr_modified"), class_attr_get(state().cls, gensym("headline")));
    object_notify(x, gensym("attr_modified"), class_attr_get(state().cls, gensym("text")));
    layout(x);
}

object* make_box(object* patcher, const char* format, double x, double y, double w, double h, bool bold)
{
    // The font name may hold blanks: it is set as a symbol once the box is made.
    char text[512];
    std::snprintf(text, sizeof text,
                  "@kivclass %s @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 12.76 %s"
                  "@bgcolor 1. 1. 1. 0.",
                  format, x, y, w, h, "_", bold ? "@fontface 1 " : "");
    // The finished text goes in as an argument of "%s", so a percent sign in it is not read as a
    // format.
    auto* box = static_cast<object*>(newobject_sprintf(patcher, "%s", text));
    if (!box)
        return nullptr;
    object_attr_setsym(box, gensym("fontname"), system_font());
    atom c[4];
    jrgba_to_atoms(&state().textcolour, c);
    object_attr_setvalueof(box, gensym("textcolor"), 4, c);
    return box;
}

// Lets go of the view and the patcher before freeing the patcher. Were the clue still attached,
// the patcher's "free" notice would reach jclue_notify, which frees the clue a second time.
void jclue_free(t_jclue* x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object* p = x->patcher;
        x->patcher = nullptr;
        object_free(p);
    }
    // The next jclue_show then makes a new window, and jclue_getinstance answers null.
    if (state().instance == x)
        state().instance = nullptr;
}

// Builds the patcher and its two boxes at the saved rectangle. The window is not shown here, and
// there is no view to listen to yet: jclue_show does both afterwards.
void* jclue_new()
{
    ClueState& s = state();
    auto* x = static_cast<t_jclue*>(object_alloc(s.cls));
    if (!x)
        return nullptr;
    t_dictionary* d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"",
        s.rect[0], s.rect[1], s.rect[2], s.rect[3], str_tr("Clue"), s.system.red, s.system.green, s.system.blue,
        s.system.alpha);
    atom a;
    atom_setobj(&a, d);
    x->patcher = d ? static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a)) : nullptr;
    if (d)
        object_free(d);
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    object_attr_setlong(x->patcher, gensym("locked"), 1);
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    // Through this the patcher's "free" notice reaches jclue_notify when the window goes away by
    // itself.
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    object_method_parse(x->patcher, gensym("window"), "flags float", nullptr);
    object_method_parse(x->patcher, gensym("window"), "exec", nullptr);
    object_method(x->patcher, gensym("noedit"));
    const char* cls = clue_comment_class();
    const double w = s.rect[2];
    const double h = s.rect[3];
    // First sizes from the saved rectangle; layout replaces them once the view is known.
    x->headline = make_box(x->patcher, cls, 0, 0, w, kHeadHeight, true);
    x->text = make_box(x->patcher, cls, 0, 20, w, h - kHeadHeight, false);
    return x;
}

// Deferred by jclue_show. When no view is found, "listening" stays 0 and the next jclue_show tries
// again. Attaching brings the view's "rect", "visible" and "free" notices to jclue_notify.
void listen_to_view(t_jclue* x, symbol*, short, atom*)
{
    if (!x->patcher || x->listening)
        return;
    x->view = jpatcher_get_firstview(x->patcher);
    if (!x->view)
        return;
    object_attach_byptr_register(x, x->view, gensym("nobox"));
    x->listening = 1;
    layout(x);
}

symbol* attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
}

// Follows the patcher and its view. A freed patcher takes the clue object with it; a freed view is
// only forgotten. A changed "rect" lays the boxes out again, and a changed "visible" keeps the
// start-up flag and the saved rectangle up to date.
t_kiv_err jclue_notify(t_jclue* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == gensym("free") && sender == x->patcher) {
        // The patcher frees its views after this notice: they must not ask a freed owner.
        if (object* view = jpatcher_get_firstview(x->patcher); view && object_attr_getobj(view, gensym("owner")) == &x->ob)
            object_attr_setobj(view, gensym("owner"), nullptr);
        if (x->view)
            object_detach_byptr(x, x->view);
        object_detach_byptr(x, x->patcher);
        // Cleared before object_free, because jclue_free would otherwise detach from and free a
        // patcher that is already being freed.
        x->patcher = nullptr;
        x->view = nullptr;
        x->headline = nullptr;
        x->text = nullptr;
        object_free(x);
    } else if (msg == gensym("free") && sender == x->view) {
        x->view = nullptr;
        x->listening = 0;
    } else if (msg == gensym("attr_modified") && sender == x->view) {
        symbol* name = attr_name(data);
        if (name == gensym("rect")) {
            layout(x);
        } else if (name == gensym("visible")) {
            if (object_attr_getlong(x->view, gensym("visible"))) {
                state().startup = 1;
            } else {
                // Hiding is the moment the window's place is saved, for the next window and for
                // the preference.
                t_rect r{};
                if (patcherview_get_rect(x->view, &r) == 0) {
                    state().rect[0] = r.x;
                    state().rect[1] = r.y;
                    state().rect[2] = r.width;
                    state().rect[3] = r.height;
                }
                // Hiding during quit leaves the flag as it was, so a window open at quit still
                // counts as open for the next start; one closed earlier clears it.
                object* app = kiv::app::app_object();
                if (!app || !object_attr_getchar(app, gensym("quitting")))
                    state().startup = 0;
            }
        }
    }
    return 0;
}

// Both boxes got their font by name when made, so they must be given the new system font here.
void jclue_updatelookandfeel(t_jclue* x)
{
    for (object* box : {x->headline, x->text})
        if (box)
            object_attr_setsym(box, gensym("fontname"), system_font());
}

// Every command stays as the front window has it.
t_atom_long jclue_updatecommand(t_jclue*, symbol*, void*)
{
    return 1;
}

// The box's text as the one atom of an attribute's value.
t_kiv_err answer_text(object* box, t_atom_long* ac, atom** av)
{
    if (!*av)
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
    *ac = 1;
    atom_setsym(*av, clue_comment_gettext(box));
    return 0;
}

t_kiv_err get_headline(t_jclue* x, void*, t_atom_long* ac, atom** av)
{
    return answer_text(x->headline, ac, av);
}

t_kiv_err get_text(t_jclue* x, void*, t_atom_long* ac, atom** av)
{
    return answer_text(x->text, ac, av);
}

// Makes "headline" and "text" read-only as attributes; the text changes through jclue_writetext,
// which also keeps the stored clue in step.
t_kiv_err refuse(t_jclue*, void*, t_atom_long, atom*)
{
    return -1;
}

// Answers the open window's present rectangle, or the saved one when there is no view. A missing
// array, or one with room for fewer than four atoms, is replaced by a new one.
t_kiv_err get_rect(object*, void*, t_atom_long* ac, atom** av)
{
    double r[4] = {state().rect[0], state().rect[1], state().rect[2], state().rect[3]};
    t_jclue* x = state().instance;
    t_rect v{};
    if (x && x->view && patcherview_get_rect(x->view, &v) == 0) {
        r[0] = v.x;
        r[1] = v.y;
        r[2] = v.width;
        r[3] = v.height;
    }
    if (!*av || *ac < 4)
        *av = reinterpret_cast<atom*>(sysmem_newptr(4 * sizeof(atom)));
    *ac = 4;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, r[i]);
    return 0;
}

// Takes effect with the next window made; an open one is not moved. Width and height are raised to
// at least 50: 200 200 10 300 is kept as 200 200 50 300. Fewer than four atoms are refused and
// change nothing.
t_kiv_err set_rect_preference(object*, void*, t_atom_long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; ++i)
        state().rect[i] = atom_getfloat(av + i);
    state().rect[2] = std::max(state().rect[2], kMinimumSize);
    state().rect[3] = std::max(state().rect[3], kMinimumSize);
    return 0;
}

// A colour that is not defined leaves the built-in one in place.
void read_colour(const char* name, t_jrgba& into)
{
    t_jrgba c{};
    if (jcolor_getcolor(gensym(name), &c, nullptr) == 0)
        into = c;
}

// Keeps the class from an earlier setup if it is still the one registered under "jclue", as after
// jclue_reset. The class pointer is stored only after registration succeeded; while it is null,
// jclue_show does nothing.
void register_class()
{
    ClueState& s = state();
    if (s.cls && class_getifloaded(gensym("nobox"), gensym("jclue")) == s.cls)
        return;
    kivclass* c = class_new("jclue", as_method(&jclue_new), as_method(&jclue_free),
                            static_cast<t_atom_long>(sizeof(t_jclue)), nullptr, atomtype_none, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&jclue_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jclue_updatelookandfeel), "updatelookandfeel", atomtype_cant, 0);
    class_addmethod(c, as_method(&jclue_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addattr(c, attribute_new("headline", gensym("symbol"), 0, as_method(&get_headline), as_method(&refuse)));
    class_addattr(c, attribute_new("text", gensym("symbol"), 0, as_method(&get_text), as_method(&refuse)));
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s.cls = c;
}

// Serves both the documentation hook and jclue_writemessage. The setup call makes sure the table
// has been read before the first search. The answers are the names of symbols: callers may read
// them, but must not write to or free them. When nothing is found, the outputs stay untouched.
t_kiv_err table_lookup(const char* classname, const char* id, char** head, char** text)
{
    jclue_initclass();
    const ClueEntry* entry = clue_table_find(classname, id);
    if (!entry)
        return -1;
    *head = const_cast<char*>(entry->head->name);
    *text = const_cast<char*>(entry->text->name);
    return 0;
}

void sink_write(long user, const char* headline, const char* text)
{
    jclue_writetext(user, headline, text);
}

void sink_clear()
{
    jclue_clear();
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

// Does its work once, until jclue_reset. The flag is raised first, so a call that comes back here
// during setup returns at once. A clue written before the setup is dropped by it.
void jclue_initclass(void)
{
    ClueState& s = state();
    if (s.setup)
        return;
    s.setup = true;
    const bool none = no_clue_window();
    if (!none) {
        register_class();
        s.head.clear();
        s.text.clear();
        short interfaces = 0;
        if (path_sysnameinpath("interfaces", &interfaces) == 0)
            clue_table_read(interfaces);
        preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0,
                           as_method(&get_rect), as_method(&set_rect_preference), 1);
        preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &s.startup, nullptr, 1);
        read_colour("clue_system_background", s.system);
        read_colour("clue_user_background", s.usercolour);
        read_colour("clue_text", s.textcolour);
    }
    quittask_install(&jclue_shutdown, nullptr);
}

// Makes the window when there is none, shows it, and fills it with the last clue. Calling it again
// for an open window repeats the showing but creates nothing new.
void jclue_show(void)
{
    jclue_initclass();
    ClueState& s = state();
    if (no_clue_window() || !s.cls)
        return;
    if (!s.instance)
        s.instance = static_cast<t_jclue*>(jclue_new());
    t_jclue* x = s.instance;
    if (!x)
        return;
    object* app = kiv::app::app_object();
    // Asked before the window is shown, since showing may change which window is active; that
    // window is brought back to the front below, unless it is the clue window itself.
    object* active = app ? static_cast<object*>(object_attr_getobj(app, gensym("activewindow"))) : nullptr;
    object_method(x->patcher, gensym("vis"));
    if (!x->embedded) {
        jpatcher_patchernotify(reinterpret_cast<t_jpatcher*>(x->patcher), gensym("imbed"));
        x->embedded = 1;
    }
    if (active && active != x->patcher)
        object_method(active, gensym("bringtofront"));
    // The owner set here is the clue object, so jclue_notify has to clear it before the clue is
    // freed.
    if (object* view = jpatcher_get_firstview(x->patcher)) {
        object_attr_setobj(view, gensym("owner"), &x->ob);
        object_attr_setlong(view, gensym("listwindow"), 0);
    }
    if (!x->listening)
        defer_low(x, as_method(&listen_to_view), nullptr, 0, nullptr);
    jclue_writetext(s.user, s.head.c_str(), s.text.c_str());
    s.startup = 1;
}

// Stores the clue even when no window is open, so that the next jclue_show can display it. Null
// texts count as empty.
void jclue_writetext(long user, const char* headline, const char* text)
{
    if (no_clue_window())
        return;
    ClueState& s = state();
    // Compares addresses, not contents: jclue_show passes the stored strings back in, and those
    // need no copying onto themselves.
    if (headline != s.head.c_str())
        s.head = headline ? headline : "";
    if (text != s.text.c_str())
        s.text = text ? text : "";
    // A negative value keeps the present kind, so jclue_clear empties the text without changing
    // the background colour.
    if (user >= 0)
        s.user = user;
    if (s.instance && s.instance->patcher)
        show_last(s.instance);
}

// An unknown class or id leaves the present clue standing. Found texts are written with user 0 and
// get the system colour.
void jclue_writemessage(const char* classname, const char* id)
{
    char* head = nullptr;
    char* text = nullptr;
    if (table_lookup(classname, id, &head, &text) == 0 && head && text)
        jclue_writetext(0, head, text);
}

void jclue_clear(void)
{
    if (no_clue_window()) {
        object_parameter_arvoinfo_clear();
        return;
    }
    jclue_writetext(-1, "", "");
}

// Runs at quit and from jclue_reset. The rectangle and the start-up flag stay as they are, for the
// view is detached before it goes and sends no notice here.
void jclue_shutdown(void*)
{
    if (t_jclue* x = state().instance)
        object_free(x);
    state().instance = nullptr;
}

object* jclue_getinstance(void)
{
    return state().instance ? &state().instance->ob : nullptr;
}

object* jclue_getpatcher(void)
{
    return state().instance ? state().instance->patcher : nullptr;
}

// Each output may be null when it is not wanted. The strings belong to the stored state and hold
// only until the next write or reset.
void jclue_getlast(const char** headline, const char** text, long* user)
{
    if (headline)
        *headline = state().head.c_str();
    if (text)
        *text = state().text.c_str();
    if (user)
        *user = state().user;
}

char jclue_startupflag(void)
{
    return state().startup;
}

void jclue_install(void)
{
    // Starts from the hooks already set and changes one, so that the others, such as the help
    // opener, are kept.
    t_jdocs_hooks hooks = jdocs_sethooks(nullptr);
    hooks.getmessage = &table_lookup;
    jdocs_sethooks(&hooks);
    kiv::patcherview::set_clue_sink({&sink_write, &sink_clear});
}

// Frees the window first, while the state still knows it. The class pointer is carried over
// because the class stays registered; everything else returns to its defaults, and the next
// jclue_initclass reads the table again.
void jclue_reset(void)
{
    jclue_shutdown(nullptr);
    ClueState& s = state();
    kivclass* cls = s.cls;
    s = ClueState{};
    s.cls = cls;
    clue_table_clear();
}

}  // extern "C"
