// The application object's settings messages: the scheduler's timer, slop and throttles, the
// event interval and redraw rate, overdrive and its lock, the cursor, system queries and the
// messages that run only on a system or in a runtime, the default patcher size, patching and
// dialog flags, and the graphics and video engines. A "get" message replies to the object bound
// to its receiver symbol, and to nothing when the symbol has no binding.
#include "appobject/app_settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "appobject/app_object_record.h"
#include "window/kiv_look_and_feel.h"
#include "window/kiv_top_level_window.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jbridges.h"
#include "kiv/jgraphics.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"

namespace kiv::app {
namespace {

// State shared by all the messages below. Each field is atomic by itself, but no lock ties two
// fields together, so a reader may see one updated before the other. The starting values are
// repeated in app_settings_reset; change both together.
struct Settings {
    std::atomic<double> refreshrate{30.0};
    std::atomic<bool> cursor_hidden{false};
    std::atomic<bool> no_status_item{false};
    std::atomic<short> patcher_width{600};
    std::atomic<short> patcher_height{400};
    std::atomic<bool> sortpatcherdict{true};
    std::atomic<bool> db_enable{false};
    std::atomic<bool> buffer_cords{false};
    std::atomic<t_atom_long> scrollbar_width{10};
    // Null means that no choice was made, which app_getpbs reports as "production".
    std::atomic<symbol*> pbs{nullptr};
    // The number of overdrive locks still held, from 0 to 255.
    std::atomic<unsigned char> overdrive_locks{0};
    // Overdrive's state just before the first lock, put back when the count returns to 0. It has
    // no meaning while the count is 0.
    std::atomic<unsigned char> overdrive_remembered{0};
    // Set by an accepted "interval" and by app_setoptionsdirty, and cleared by app_settings_reset.
    std::atomic<bool> options_dirty{false};
};

// Built at the first call, so it doesn't depend on the order in which static objects are
// initialised.
Settings& settings()
{
    static Settings s;
    return s;
}

// Sends the receiver's bound object the selector with the atoms.
void reply(symbol* receiver, const char* selector, long ac, atom* av)
{
    // app_getflag and app_getengine pass null when their argument is not a symbol, so a null
    // receiver has to be accepted here.
    if (!receiver || !receiver->binding)
        return;
    object_method_typed(static_cast<object*>(receiver->binding), gensym(selector), ac, av, nullptr);
}

void reply_long(symbol* receiver, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    reply(receiver, "int", 1, &a);
}

void reply_float(symbol* receiver, double value)
{
    atom a;
    atom_setfloat(&a, value);
    reply(receiver, "float", 1, &a);
}

// ---- scheduler and timer ----

void app_set(object*, double ms)
{
    systimer_settime(ms);
}

void app_interval(object*, double ms)
{
    // Values from 1 to 20 are accepted, both ends included. Others are dropped, not clamped: 25
    // leaves the old interval in place and doesn't mark the options dirty.
    if (ms < 1.0 || ms > 20.0)
        return;
    systimer_setinterval(ms);
    settings().options_dirty = true;
}

void app_sendinterval(object*, symbol* receiver)
{
    reply_float(receiver, g_timer_increment);
}

void app_setslop(object*, double slop)
{
    // Besides refusing a slop under 1, this keeps a message from passing -1, the value app_getslop
    // uses to read the setting.
    if (slop >= 1.0)
        sched_setslop(slop, nullptr);
}

void app_getslop(object*, symbol* receiver)
{
    reply_float(receiver, sched_setslop(-1, nullptr));
}

long read_sysqelem_throttle()
{
    // Unlike the two scheduler throttles, whose reading is the return value, this one is read
    // through the pointer argument; -1 asks for the value without setting one.
    long old = 0;
    sysqelem_setthrottle(-1, &old);
    return old;
}

void app_setpollthrottle(object*, t_atom_long v)
{
    // Zero and negative values are ignored here and in the next two setters, so the -1 that the
    // getters use for reading can't arrive as a setting.
    if (v > 0)
        sched_setpollthrottle(static_cast<long>(v), nullptr);
}

void app_setqueuethrottle(object*, t_atom_long v)
{
    if (v > 0)
        sched_setqueuethrottle(static_cast<long>(v), nullptr);
}

void app_setsysqelemthrottle(object*, t_atom_long v)
{
    if (v > 0)
        sysqelem_setthrottle(static_cast<long>(v), nullptr);
}

void app_getpollthrottle(object*, symbol* receiver)
{
    reply_long(receiver, sched_setpollthrottle(-1, nullptr));
}

void app_getqueuethrottle(object*, symbol* receiver)
{
    reply_long(receiver, sched_setqueuethrottle(-1, nullptr));
}

void app_getsysqelemthrottle(object*, symbol* receiver)
{
    reply_long(receiver, read_sysqelem_throttle());
}

void app_seteventinterval(object* x, t_atom_long v)
{
    // A negative interval is stored as 0, not ignored as the throttles do. The value lives in the
    // object's attribute, not in Settings.
    object_attr_setlong(x, gensym("eventinterval"), v > 0 ? v : 0);
}

void app_geteventinterval(object* x, symbol* receiver)
{
    reply_long(receiver, object_attr_getlong(x, gensym("eventinterval")));
}

// Overdrive has no copy in Settings. "preempt" and the lock functions all go through this
// attribute, so each sees what the others did.
void set_overdrive(object* x, bool on)
{
    object_attr_setlong(x, gensym("overdrive"), on ? 1 : 0);
}

bool overdrive(object* x)
{
    return object_attr_getlong(x, gensym("overdrive")) != 0;
}

// Doesn't look at the lock count. A change made while locks are held takes effect at once, but the
// last unlock overwrites it with the remembered state.
void app_preempt(object* x, t_atom_long v)
{
    set_overdrive(x, v != 0);
}

void app_checkpreempt(object* x, symbol* receiver)
{
    reply_long(receiver, overdrive(x) ? 1 : 0);
}

void app_refreshrate(object* x, double rate)
{
    if (rate == 0.0)
        return;
    // The settings copy is written first, so "getrefreshrate" already answers with the new rate
    // while the attribute is being set and touched.
    settings().refreshrate = rate;
    object_attr_setfloat(x, gensym("refreshrate"), rate);
    object_attr_touch(x, gensym("refreshrate"));
}

// Answers with the last rate the "refreshrate" message stored, or 30 if there was none since the
// start or a reset; the attribute is not consulted.
void app_getrefreshrate(object*, symbol* receiver)
{
    reply_float(receiver, settings().refreshrate.load());
}

// ---- cursor and menu bar ----

void cursor_visible(object*, symbol* s, long, atom*)
{
    // Symbols are unique for each name, so comparing pointers is enough. Any symbol other than
    // "hidecursor" means show.
    const bool hide = s == gensym("hidecursor");
    Settings& st = settings();
    // A repeated hide or show stops here, before the look and feel or the mouse is touched.
    if (hide == st.cursor_hidden.load())
        return;
    st.cursor_hidden = hide;
    KivLookAndFeel::setCursorHidden(hide);
    // Asks for the message manager without creating one. When there is none, the desktop is left
    // alone, but the hidden state has already been recorded in both places above.
    if (!juce::MessageManager::getInstanceWithoutCreating())
        return;
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (hide)
        mouse.hideCursor();
    else
        mouse.revealCursor();
}

void app_hidecursor(object* x)
{
    // The work is handed to defer together with the selector, which is how cursor_visible tells
    // hiding from showing.
    defer(x, app_method(&cursor_visible), gensym("hidecursor"), 0, nullptr);
}

void app_showcursor(object* x)
{
    defer(x, app_method(&cursor_visible), gensym("showcursor"), 0, nullptr);
}

// Coordinates are narrowed to short here, while app_pupdate narrows to int, so the two agree just
// for values from -32768 to 32767.
void app_movecursor(object*, t_atom_long x, t_atom_long y)
{
    jmouse_setposition_global(static_cast<short>(x), static_cast<short>(y));
}

void app_pupdate(object*, t_atom_long x, t_atom_long y)
{
    jmouse_setposition_global(static_cast<int>(x), static_cast<int>(y));
}

// Handles both menu bar messages; the symbol passed through defer picks the direction, as with the
// cursor.
void menubar_shown(object*, symbol* s, long, atom*)
{
    KivTopLevelWindow::setMenuBarsHidden(s == gensym("hidemenubar"));
}

void app_hidemenubar(object* x)
{
    defer(x, app_method(&menubar_shown), gensym("hidemenubar"), 0, nullptr);
}

void app_showmenubar(object* x)
{
    defer(x, app_method(&menubar_shown), gensym("showmenubar"), 0, nullptr);
}

void app_kivinwmenu(object*, t_atom_long v)
{
    settings().no_status_item = v == 0;
}

// ---- system queries and conditional messages ----

void forward(object* x, long ac, atom* av)
{
    object_method_typed(x, atom_getsym(av + 1), ac - 2, av + 2, nullptr);
}

// Another system name, or a second atom that isn't a symbol, drops the whole message without a
// reply.
void app_system(object* x, symbol*, long ac, atom* av)
{
    if (ac >= 2 && av && atom_gettype(av) == atomtype_symbol && atom_getsym(av) == gensym("macintosh") &&
        atom_gettype(av + 1) == atomtype_symbol)
        forward(x, ac, av);
}

// The application counts as a runtime, in line with the 1 that "getruntime" replies. A message
// starting with "runtime 1" is therefore carried out and one starting with "runtime 0" is dropped.
void app_runtime(object* x, symbol*, long ac, atom* av)
{
    if (ac >= 2 && av && atom_gettype(av) == atomtype_long && atom_getlong(av) != 0 &&
        atom_gettype(av + 1) == atomtype_symbol)
        forward(x, ac, av);
}

void app_getsystem(object*, symbol* receiver)
{
    reply(receiver, "macintosh", 0, nullptr);
}

void app_getarch(object*, symbol* receiver)
{
    reply(receiver, "x64", 0, nullptr);
}

void app_getruntime(object*, symbol* receiver)
{
    reply_long(receiver, 1);
}

void app_getversion(object*, symbol* receiver)
{
    // Keeps the low 16 bits as an unsigned number, so the reply lies between 0 and 65535.
    reply_long(receiver, static_cast<unsigned short>(kivversion()));
}

t_atom_long app_appsupport_path(object*)
{
    return path_appsupport_kivfolder();
}

void app_sendattr(object* x, symbol* name, symbol* receiver)
{
    t_atom_long ac = 0;
    // A null pointer and a zero count ask the attribute call to allocate the atoms. They then
    // belong to this function, which frees them below even when the receiver has no binding.
    atom* av = nullptr;
    if (!name || object_attr_getvalueof(x, name, &ac, &av) != 0)
        return;
    // The attribute's own name is the selector of the reply, not "int" or "float", so the receiver
    // can tell which attribute arrived.
    if (ac >= 1 && receiver && receiver->binding)
        object_method_typed(static_cast<object*>(receiver->binding), name, static_cast<long>(ac), av, nullptr);
    if (av)
        sysmem_freeptr(av);
}

void app_usecontext(object*, t_atom_long v)
{
    utils_usecontext(v != 0 ? 1 : 0);
}

// ---- patching and dialog options ----

void store_size(std::atomic<short>& into, t_atom_long v)
{
    // The low 16 bits are read as a signed number and must be above 100: 101 is stored and 100 is
    // ignored. So is 65636, whose low bits are 100, and 40000, which turns negative. A refused
    // size keeps the old one.
    const auto low = static_cast<short>(v & 0xffff);
    if (low > 100)
        into = low;
}

void app_setdefaultpatcherwidth(object*, t_atom_long v)
{
    store_size(settings().patcher_width, v);
}

void app_setdefaultpatcherheight(object*, t_atom_long v)
{
    store_size(settings().patcher_height, v);
}

void app_getdefaultpatcherwidth(object*, symbol* receiver)
{
    reply_long(receiver, settings().patcher_width.load());
}

void app_getdefaultpatcherheight(object*, symbol* receiver)
{
    reply_long(receiver, settings().patcher_height.load());
}

// One handler serves several messages, told apart by the selector. A message without an argument
// counts as off.
void app_flag(object* x, symbol* s, long ac, atom* av)
{
    const bool on = ac >= 1 && av && atom_getlong(av) != 0;
    Settings& st = settings();
    const char* n = s->name;
    if (!std::strcmp(n, "autoboxedit")) {
        // The patching preference is the one flag the patcher view's typing reads.
        object_attr_setlong(x, gensym("autoboxedit_patching"), on ? 1 : 0);
    } else if (!std::strcmp(n, "useslowbutcompletesearching")) {
        // Passed on to the file search and not kept in Settings, so app_settings_reset doesn't
        // change it.
        locatefile_setslowbutcomplete(on ? 1 : 0);
    } else if (!std::strcmp(n, "sortpatcherdictonsave")) {
        st.sortpatcherdict = on;
    } else if (!std::strcmp(n, "db.enable")) {
        st.db_enable = on;
    } else if (!std::strcmp(n, "buffercordstoimage")) {
        // exchange hands back the old value, so the notice is posted on a real change in either
        // direction and not when the same value is sent twice.
        if (st.buffer_cords.exchange(on) != on)
            post("buffer cords to image set, reload patcher to take effect");
    }
}

void app_getflag(object* x, symbol* s, long ac, atom* av)
{
    symbol* receiver = ac >= 1 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    const char* n = s->name;
    // Stays 0 for a selector that matches no branch, so the receiver still gets an answer.
    t_atom_long value = 0;
    // Both names read the one attribute that "autoboxedit" sets, so the reply matches what
    // app_flag stored.
    if (!std::strcmp(n, "getautoboxedit") || !std::strcmp(n, "getautoboxedit_patching"))
        value = object_attr_getlong(x, gensym("autoboxedit_patching")) != 0;
    else if (!std::strcmp(n, "getselecttextonclick_patching"))
        value = object_attr_getlong(x, gensym("selecttextonclick_patching")) != 0;
    else if (!std::strcmp(n, "getenablepathcache"))
        value = locatefile_getenablepathcache();
    reply_long(receiver, value);
}

void app_getimportfontscale(object*, symbol* receiver)
{
    reply_float(receiver, 1.0);
}

void app_setdefaultscrollbarwidth(object*, t_atom_long v)
{
    settings().scrollbar_width = v;
}

void app_setscrollmultiplier(object*, double v)
{
    jgraphics_setscrollmultiplier(v);
}

void app_setpbs(object*, symbol* s)
{
    // Any name other than "development" is stored as "production", so these two are the only
    // values beside null.
    settings().pbs = gensym(s == gensym("development") ? "development" : "production");
}

symbol* app_getpbs(object*)
{
    symbol* s = settings().pbs.load();
    return s ? s : gensym("production");
}

// ---- graphics and video engines ----

void install_engine(object* x, const char* attribute, long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    // The second atom is an optional system name. Without it the engine is added; with it,
    // anything but "mac" ends the call.
    if (ac >= 2 && (atom_gettype(av + 1) != atomtype_symbol || atom_getsym(av + 1) != gensym("mac")))
        return;
    symbol* name = atom_getsym(av);
    long count = 0;
    atom* values = nullptr;
    if (object_attr_attr_getvalueof(x, gensym(attribute), gensym("enumvals"), &count, &values) != 0)
        return;
    // Copying lets the returned array be freed at once, before the several returns below, and
    // gives a list that can grow.
    std::vector<atom> list(values, values + count);
    if (values)
        sysmem_freeptr(values);
    // Comparing 31 entries is enough: a list of up to 31 is checked whole, and one of 32 is turned
    // away below whether or not the name is in it.
    for (size_t i = 0; i < list.size() && i < 31; ++i)
        if (atom_gettype(&list[i]) == atomtype_symbol && atom_getsym(&list[i]) == name)
            return;
    // At most 32 names: a full list takes no more.
    if (list.size() >= 32)
        return;
    atom added;
    atom_setsym(&added, name);
    list.push_back(added);
    object_attr_attr_setvalueof(x, gensym(attribute), gensym("enumvals"), static_cast<long>(list.size()), list.data());
}

void app_installvideoengine(object* x, symbol*, long ac, atom* av)
{
    install_engine(x, "videoengine", ac, av);
}

void app_installglengine(object* x, symbol*, long ac, atom* av)
{
    install_engine(x, "gfxengine", ac, av);
}

void app_glengine(object* x, symbol* s)
{
    // "gl3" is accepted as another name for "glcore"; other names go to the attribute unchanged.
    object_attr_setsym(x, gensym("gfxengine"), s == gensym("gl3") ? gensym("glcore") : s);
}

void app_defaultglcontext(object* x, symbol* s)
{
    object_attr_setsym(x, gensym("defaultglcontext"), s);
}

void app_getengine(object* x, symbol* s, long ac, atom* av)
{
    symbol* receiver = ac >= 1 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    // An attribute without a symbol gives null, and then no reply is sent.
    symbol* value = object_attr_getsym(x, gensym(s == gensym("getgfxengine") ? "gfxengine" : "glengine"));
    if (value)
        reply(receiver, value->name, 0, nullptr);
}

}  // namespace

// Takes one lock and sets overdrive. The first lock follows v, so 0 turns overdrive off. A further
// lock can turn it on or keep it, but not turn it off: after a first lock with 1, a second with 0
// leaves it on. Each lock needs its own app_unlockoverdrive.
void app_lockoverdrive(object* x, t_atom_long v)
{
    Settings& st = settings();
    // Loading and storing the count are separate steps, so locks and unlocks must come one at a
    // time.
    const unsigned char locks = st.overdrive_locks.load();
    // Has to happen before set_overdrive below, which would otherwise replace the state to be
    // remembered. Nested locks skip it and so keep the outermost state.
    if (locks == 0)
        st.overdrive_remembered = overdrive(x) ? 1 : 0;
    const bool on = v != 0 || (locks != 0 && overdrive(x));
    // The count saturates rather than wrapping back to "unlocked".
    if (locks < 255)
        st.overdrive_locks = static_cast<unsigned char>(locks + 1);
    set_overdrive(x, on);
}

// Releases one lock. The last release puts back the remembered state and ignores v. While locks
// remain, a v of 0 turns overdrive on and any other v flips it. Starting from off, two locks with
// 1 turn it on, the first unlock with 1 turns it off, and the second restores the remembered off.
void app_unlockoverdrive(object* x, t_atom_long v)
{
    Settings& st = settings();
    const unsigned char locks = st.overdrive_locks.load();
    // An unlock without a lock leaves the count at 0.
    if (locks == 0)
        return;
    st.overdrive_locks = static_cast<unsigned char>(locks - 1);
    if (locks - 1 == 0)
        set_overdrive(x, st.overdrive_remembered.load() != 0);
    else
        set_overdrive(x, v == 0 || !overdrive(x));
}

// Puts back the starting values of Settings. Attributes on the application object are not touched:
// held locks are forgotten without restoring overdrive, and the refreshrate attribute keeps its
// value.
void app_settings_reset()
{
    Settings& st = settings();
    st.refreshrate = 30.0;
    st.cursor_hidden = false;
    // The look and feel is told separately, as in cursor_visible, so that its state agrees with
    // the flag just cleared.
    KivLookAndFeel::setCursorHidden(false);
    st.no_status_item = false;
    st.patcher_width = 600;
    st.patcher_height = 400;
    st.sortpatcherdict = true;
    st.db_enable = false;
    st.buffer_cords = false;
    st.scrollbar_width = 10;
    st.pbs = nullptr;
    st.overdrive_locks = 0;
    st.overdrive_remembered = 0;
    st.options_dirty = false;
}

void app_setoptionsdirty()
{
    settings().options_dirty = true;
}

bool app_optionsdirty()
{
    return settings().options_dirty.load();
}

// Gives C++ callers the same number that "getdefaultpatcherwidth" sends: 600, or the last accepted
// size above 100.
short app_defaultpatcherwidth()
{
    return settings().patcher_width.load();
}

short app_defaultpatcherheight()
{
    return settings().patcher_height.load();
}

bool app_sortpatcherdictonsave()
{
    return settings().sortpatcherdict.load();
}

// app_method casts away each function's signature, so the compiler can't check the argument types
// listed here. When a handler's parameters change, its list must change with them.
void add_settings_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_set), "set", atomtype_float, 0);
    class_addmethod(c, app_method(&app_interval), "interval", atomtype_float, 0);
    class_addmethod(c, app_method(&app_sendinterval), "sendinterval", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setslop), "setslop", atomtype_float, 0);
    class_addmethod(c, app_method(&app_getslop), "getslop", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setpollthrottle), "setpollthrottle", atomtype_long, 0);
    class_addmethod(c, app_method(&app_setqueuethrottle), "setqueuethrottle", atomtype_long, 0);
    class_addmethod(c, app_method(&app_setsysqelemthrottle), "setsysqelemthrottle", atomtype_long, 0);
    class_addmethod(c, app_method(&app_getpollthrottle), "getpollthrottle", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getqueuethrottle), "getqueuethrottle", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getsysqelemthrottle), "getsysqelemthrottle", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_seteventinterval), "seteventinterval", atomtype_long, 0);
    class_addmethod(c, app_method(&app_geteventinterval), "geteventinterval", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_preempt), "preempt", atomtype_long, 0);
    // These two are registered atomtype_cant, and C++ code can also call the same functions by
    // name.
    class_addmethod(c, app_method(&app_lockoverdrive), "lockoverdrive", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_unlockoverdrive), "unlockoverdrive", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_checkpreempt), "checkpreempt", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_refreshrate), "refreshrate", atomtype_float, 0);
    class_addmethod(c, app_method(&app_getrefreshrate), "getrefreshrate", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_hidecursor), "hidecursor", 0);
    class_addmethod(c, app_method(&app_showcursor), "showcursor", 0);
    class_addmethod(c, app_method(&app_movecursor), "movecursor", atomtype_long_or_zero, atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_pupdate), "pupdate", atomtype_long, atomtype_long, 0);
    class_addmethod(c, app_method(&app_kivinwmenu), "kivinwmenu", atomtype_long, 0);
    class_addmethod(c, app_method(&app_hidemenubar), "hidemenubar", 0);
    class_addmethod(c, app_method(&app_showmenubar), "showmenubar", 0);
    class_addmethod(c, app_method(&app_system), "system", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_runtime), "runtime", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_getsystem), "getsystem", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getarch), "getarch", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getruntime), "getruntime", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getversion), "getversion", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_appsupport_path), "appsupport_path", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_sendattr), "sendattr", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_usecontext), "usecontext", atomtype_long, 0);
    class_addmethod(c, app_method(&app_setdefaultpatcherwidth), "setdefaultpatcherwidth", atomtype_long, 0);
    class_addmethod(c, app_method(&app_setdefaultpatcherheight), "setdefaultpatcherheight", atomtype_long, 0);
    class_addmethod(c, app_method(&app_getdefaultpatcherwidth), "getdefaultpatcherwidth", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_getdefaultpatcherheight), "getdefaultpatcherheight", atomtype_symbol, 0);
    // "autoboxedit_patching", "selecttextonclick_patching" and "gfxengine" are preference
    // attributes, which answer messages of their names; the file dialogs keep "setdlgtofilepath".
    for (const char* name : {"autoboxedit", "useslowbutcompletesearching", "sortpatcherdictonsave", "db.enable",
                             "buffercordstoimage"})
        class_addmethod(c, app_method(&app_flag), name, atomtype_gimme, 0);
    // Each name in this list and the one above needs a branch in its handler. Without one, a
    // setter does nothing and a getter replies 0.
    for (const char* name : {"getautoboxedit", "getautoboxedit_patching", "getselecttextonclick_patching",
                             "getenablepathcache"})
        class_addmethod(c, app_method(&app_getflag), name, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_getimportfontscale), "getimportfontscale", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setdefaultscrollbarwidth), "setdefaultscrollbarwidth", atomtype_long, 0);
    class_addmethod(c, app_method(&app_setscrollmultiplier), "setscrollmultiplier", atomtype_float, 0);
    class_addmethod(c, app_method(&app_setpbs), "setpbs", atomtype_symbol, 0);
    // Returns the symbol to its caller and sends no reply, so it has no receiver argument.
    class_addmethod(c, app_method(&app_getpbs), "getpbs", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_installvideoengine), "installvideoengine", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_installglengine), "installglengine", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_glengine), "glengine", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_defaultglcontext), "defaultglcontext", atomtype_symbol, 0);
    // Registered as gimme because the handler needs the selector to know which of the two
    // attributes to read.
    for (const char* name : {"getgfxengine", "getglengine"})
        class_addmethod(c, app_method(&app_getengine), name, atomtype_gimme, 0);
}

}  // namespace kiv::app
