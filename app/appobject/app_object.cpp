#include "appobject/app_object.h"
#include "appobject/app_boxcolors.h"
#include "appobject/app_devices.h"
#include "appobject/app_keycommands.h"

#include <atomic>
#include <mutex>

#include "kiv/class.h"
#include "kiv/atom.h"
#include "kiv/connections.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/jfontpanel.h"
#include "kiv/jdialog.h"
#include "kiv/jtheme.h"
#include "kiv/jloadbang.h"
#include "kiv/jboxlayer.h"
#include "kiv/jmagnifier.h"
#include "kiv/jpatcherview.h"
#include "kiv/keyevents.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "appobject/kivapplication.h"
#include "kiv/attr.h"
#include "kiv/post.h"
#include "messages/msg_debug_hooks.h"
#include "shell/run_loop.h"

namespace kiv::app {
namespace {

void magnifier_message(object*)
{
    magnifier_toggle();
}

kivclass* s_class = nullptr;
std::once_flag s_class_once;
std::atomic<object*> s_instance{nullptr};

symbol* sym_kiv()
{
    static symbol* const s = gensym("kiv");
    return s;
}

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void app_loadbangsuspend(object*)
{
    loadbang_suspend();
}

void app_loadbangresume(object*)
{
    loadbang_resume();
}

void app_startkivserver(object*, symbol*, long ac, atom* av)
{
    kivserver_startkivserver(ac, av);
}

void app_stopkivserver(object*)
{
    kivserver_stopkivserver();
}

// "midi SELECTOR ARGS": the MIDI port layer's message, forwarded to the object bound to "#SM".
void app_midi(object*, symbol*, long ac, atom* av)
{
    static symbol* const s_sm = gensym("#SM");
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    if (auto* sm = static_cast<object*>(s_sm->binding))
        object_method_typed(sm, atom_getsym(av), ac - 1, av + 1, nullptr);
}

// The header line of legacy patcher text ("kiv v2;"): accepted and ignored.
void app_ignore(object*) {}

// Asks every window to close (a patcher with unsaved changes asks the user first): false when
// one refused or the user cancelled.
bool windows_closed()
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jwind"));
    method closeall = c ? class_method(c, gensym("closeall")) : nullptr;
    return !closeall || reinterpret_cast<t_atom_long>(closeall(nullptr)) == 0;
}

// Ends the program's run through its shutdown and quit tasks: refused while the message
// debugger holds execution or when a window stays open, else the real quit of the
// "kivapplication" object (the loop's own quit when there is none).
void app_quit(object*)
{
    if (kiv::objects::g_msg_debug_intraceloop.load(std::memory_order_acquire)) {
        error("can't quit while the debugger holds execution");
        return;
    }
    if (!windows_closed())
        return;
    if (object* app = kivapplication_instance())
        object_method(app, gensym("quit"), reinterpret_cast<void*>(t_atom_long{1}));
    else
        request_quit();
}

// "deeplink domain segment": links are not handled yet; they are logged.
void app_deeplink(object*, symbol* domain, symbol* segment)
{
    kivlogger_log(nullptr, 2, "not handling the link %s/%s: links are not handled yet", domain ? domain->name : "",
                  segment ? segment->name : "");
}

// "loadtheme [file]": a theme of the application's "themes" folder (default "default.kivtheme").
void app_loadtheme(object*, symbol*, long ac, atom* av)
{
    symbol* file = ac > 0 && av ? atom_getsym(av) : nullptr;
    jcolor_theme_loadnamed(file && file->name[0] ? file->name : nullptr);
}

// "savetheme path": the current colours without the style colours, with the style defaults.
void app_savetheme(object*, symbol*, long ac, atom* av)
{
    symbol* where = ac > 0 && av ? atom_getsym(av) : nullptr;
    char name[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    if (!where || !where->name[0] || path_frompotentialpathname(where->name, &folder, name) != 0 || !name[0])
        return;
    jcolor_savetheme(name, folder, JCOLOR_THEME_STYLEDEFAULTS | JCOLOR_THEME_NOTHEMECOLORS);
}

// "setcolor id red green blue alpha": the on colour of a named colour.
void app_setcolor(object*, symbol*, long ac, atom* av)
{
    t_jrgba c{};
    if (ac >= 4 && av && atoms_to_jrgba(ac - 1, av + 1, &c) == 0)
        jcolor_setcolor(atom_getsym(av), &c, nullptr);
}

// Windows redraw with the current colours; nothing is drawn without them.
void app_refresh(object*) {}

// Test mode: most dialogs answer at once without showing.
void app_testing_dialogsuppress(object*, t_atom_long on)
{
    jdialog_settestmode(static_cast<long>(on));
}

void make_class()
{
    kivclass* c = class_new("kiv", nullptr, nullptr, sizeof(object), nullptr, 0);
    if (!c)
        return;
    // The font map and shortcuts.
    class_addmethod(c, as_method(&fontmap_add), "fontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, as_method(&fontmap_addgeneric), "genericfontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, as_method(&fontmap_addsave), "savefontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, as_method(&fontmap_addsavegeneric), "genericsavefontmap", atomtype_symbol,
                    atomtype_symbol, 0);
    class_addmethod(c, as_method(&shortcut_message), "shortcut", atomtype_gimme, 0);
    // Loadbang suspension, which nests.
    class_addmethod(c, as_method(&app_loadbangsuspend), "loadbangsuspend", 0);
    class_addmethod(c, as_method(&app_loadbangresume), "loadbangresume", 0);
    // The remote-object server: "startkivserver [port]" does nothing while a server runs.
    class_addmethod(c, as_method(&app_startkivserver), "startkivserver", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_stopkivserver), "stopkivserver", 0);
    // The MIDI port layer's settings, as its preference files write them.
    class_addmethod(c, as_method(&app_midi), "midi", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_quit), "quit", 0);
    class_addmethod(c, as_method(&app_deeplink), "deeplink", atomtype_symbol, atomtype_symbol, 0);
    // The deferred queue's and scheduler poll's interval (ms), and the redraws per second.
    class_addattr(c, attribute_new_long("eventinterval", gensym("long"), 0, 2));
    class_addattr(c, attribute_new_float("refreshrate", gensym("float64"), 0, 0.0));
    class_addmethod(c, as_method(&app_ignore), "v2", 0);
    // A file-name suffix and its file type (the patcher layer registers ".json" at start-up).
    class_addmethod(c, as_method(&fileformat_message), "fileformat", atomtype_gimme, 0);
    // Colour themes and named colours.
    class_addmethod(c, as_method(&app_loadtheme), "loadtheme", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_savetheme), "savetheme", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_setcolor), "setcolor", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_refresh), "refresh", 0);
    class_addmethod(c, as_method(&app_exportimage), "exportimage", atomtype_gimme, 0);
    // Shows or hides the magnifier.
    class_addmethod(c, as_method(&magnifier_message), "magnifier", 0);
    class_addmethod(c, as_method(&app_testing_dialogsuppress), "testing_dialogsuppress", atomtype_long_or_zero, 0);
    // The saved search path, as its preference file writes it.
    for (const char* selector : {"setsearchpath", "setsearchpath_nonrecursive"})
        class_addmethod(c, as_method(&path_setsearchpath), selector, atomtype_gimme, 0);
    // Device files: the version check of a device being loaded, and writing one.
    add_device_messages(c);
    // The sixteen box colours, as their preference file writes them.
    add_boxcolor_messages(c);
    // The key commands that start-up files define and the patcher view looks up.
    add_keycommand_messages(c);
    // The front window and the font panels' choices.
    fontpanel_appattributes_initclass(c);
    class_addattr(c, attribute_new_obj("activenonfloatingwindow", gensym("object"), 0, nullptr));
    // Toolkit settings of the patcher views.
    class_addmethod(c, as_method(&kiv_set_maxdeferredpaintrects), "setmaxdeferredpaintrects", atomtype_long, 0);
    class_addmethod(c, as_method(&kiv_set_enablefontfallback), "enablefontfallback", atomtype_long, 0);
    class_addmethod(c, as_method(&kiv_set_maxbuffertoimagesize), "maxbuffertoimagesize", atomtype_long, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}

}  // namespace

int app_object_init()
{
    if (s_instance.load(std::memory_order_acquire))
        return 0;
    std::call_once(s_class_once, make_class);
    if (!s_class)
        return -1;
    auto* x = static_cast<object*>(object_alloc(s_class));
    if (!x)
        return -1;
    object* expected = nullptr;
    if (!s_instance.compare_exchange_strong(expected, x, std::memory_order_acq_rel)) {
        object_free(x);
        return 0;
    }
    sym_kiv()->binding = x;
    return 0;
}

void app_object_free()
{
    object* x = s_instance.exchange(nullptr, std::memory_order_acq_rel);
    if (!x)
        return;
    if (sym_kiv()->binding == x)
        sym_kiv()->binding = nullptr;
    object_free(x);
    keycommands_clear();
}

object* app_object()
{
    return s_instance.load(std::memory_order_acquire);
}

}  // namespace kiv::app
