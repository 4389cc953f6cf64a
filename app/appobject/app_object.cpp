/*
 * Builds the "kiv" class once and keeps its single instance, the object that application-wide
 * messages reach through the symbol "kiv". app_object_init makes the class, allocates the object,
 * publishes it in an atomic pointer and then sets the symbol bindings; app_object_free takes the
 * object back, clearing the pointer first so that app_object gives null from then on. The class is
 * assembled in a fixed order: a first block of methods under a sticky "undocumented" mark, the
 * exceptions, the later methods, the attributes, and registration last. The handlers unpack
 * message arguments and pass them on to the theme, path, font and scheduler code.
 */
#include "appobject/app_object.h"
#include "console/kivwindowcontroller.h"
#include "appobject/app_boxcolors.h"
#include "appobject/app_window_menus.h"
#include "shell/relaunch.h"
#include "appobject/app_devices.h"
#include "appobject/app_preferences_window.h"
#include "appobject/app_definitions.h"
#include "filedialogs/dialog_messages.h"
#include "appobject/app_keycommands.h"
#include "appobject/app_menu_commands.h"
#include "appobject/app_menu_state.h"
#include "appobject/app_supportinfo.h"
#include "appobject/app_settings.h"
#include "appobject/app_files.h"
#include "lessons/lesson.h"
#include "tours/tourguide.h"
#include "appobject/app_docs.h"
#include "appobject/app_diagnostics.h"
#include "appobject/app_object_record.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <cstddef>
#include <mutex>

#include "kiv/class.h"
#include "kiv/atom.h"
#include "kiv/connections.h"
#include "kiv/fileformat.h"
#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorwell.h"
#include "kiv/jfontpanel.h"
#include "kiv/jdialog.h"
#include "kiv/jtheme.h"
#include "files/pathlist_internal.h"
#include "kiv/linklist.h"
#include "packages/packages.h"
#include "filedialogs/file_dialogs.h"
#include "kiv/folders.h"
#include "kiv/text.h"
#include "kiv/jwind_list.h"
#include "kiv/qelem.h"
#include "kiv/jloadbang.h"
#include "kiv/jboxlayer.h"
#include "kiv/jmagnifier.h"
#include "kiv/jpatcherview.h"
#include "kiv/keyevents.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "appobject/kivapplication.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jrgba.h"
#include "kiv/nametab.h"
#include "kiv/pathcache.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/sysmidi_layer.h"
#include "messages/msg_debug_hooks.h"
#include "objects/app_interfaces_ui.h"
#include "shell/run_loop.h"

namespace kiv::app {
namespace {

// Set only once the class has registered. make_class runs a single time, so if it fails this stays
// null and every later app_object_init returns -1.
kivclass* s_class = nullptr;
std::once_flag s_class_once;
// Null before app_object_init and after app_object_free. It changes only through atomic exchanges,
// so one caller installs the object and one caller takes it down.
std::atomic<object*> s_instance{nullptr};

symbol* sym_kiv()
{
    // Looked up on first use and then kept, so this symbol is not requested during static
    // initialisation.
    static symbol* const s = gensym("kiv");
    return s;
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
    // The first atom becomes the selector and the rest its arguments: "midi foo 1 2" sends foo
    // with 1 and 2, as ac - 1 is 2. A message with no leading symbol, or with nothing bound to
    // "#SM", is dropped silently.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    if (auto* sm = static_cast<object*>(s_sm->binding))
        object_method_typed(sm, atom_getsym(av), ac - 1, av + 1, nullptr);
}

// Quits and starts the program again; 0, or -1 when it cannot be restarted.
void* app_relaunchkiv(object*)
{
    // The result travels in the pointer-sized return value of the method; it is a number, not an
    // address, and must not be dereferenced.
    return reinterpret_cast<void*>(cocoa_utils_relaunchkiv());
}

// Sends every window "refresh", from the last down to the first.
void refresh_windows(object*, symbol*, long, atom*)
{
    for (long i = jwind_getcount() - 1; i >= 0; --i)
        if (t_jwind* w = jwind_getat(i))
            object_method(reinterpret_cast<object*>(w), gensym("refresh"));
}

// "refresh": every window refreshes, on the main thread.
void app_refresh(object* x)
{
    defer(x, app_method(&refresh_windows), nullptr, 0, nullptr);
}

// The "themes" folder of an interfaces folder, or 0.
short themes_folder_of(short interfaces)
{
    char dir[MAX_PATH_CHARS];
    // 0 going in gives 0 coming out, so callers can pass on a failed lookup and test just the
    // result. The folder is turned into path text so that "themes" can be appended.
    if (!interfaces || path_toabsolutesystempath(interfaces, "", dir) != 0)
        return 0;
    return kiv::files::path_folder_from_name((std::string(dir) + "/themes").c_str());
}

// The theme from the first package whose "interfaces/themes" folder holds it.
void load_package_theme(const char* name)
{
    t_linklist* folders = packages_createsubpathlist("interfaces", 0);
    if (!folders)
        return;
    for (t_atom_long i = 0; i < linklist_getsize(folders); ++i) {
        const auto interfaces = static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(folders, i)));
        const short themes = themes_folder_of(interfaces);
        // A package is passed over when it has no themes folder, lacks the file or fails to load
        // it, so an unreadable file in one package does not hide a good one in the next. The loop
        // ends with break and not return, because the list still has to be released.
        if (themes && path_exists(themes, name) && jcolor_loadtheme(name, themes, JCOLOR_THEME_STYLEDEFAULTS) == 0)
            break;
    }
    linklist_chuck(folders);
}

// "loadtheme [file]": a theme of the application's "themes" folder (default "default.kivtheme"),
// then every window refreshes whether it loaded or not.
void app_loadtheme(object* x, symbol*, long ac, atom* av)
{
    // An argument that is missing, empty or not a symbol means the default name, so "loadtheme 5"
    // loads the default.
    symbol* file = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    const char* name = file && file->name[0] ? file->name : "default.kivtheme";
    // The application's own themes come first. Packages are searched only when that load fails, so
    // a package cannot replace a theme that loads from there.
    if (jcolor_theme_loadnamed(name) != 0)
        load_package_theme(name);
    app_refresh(x);
}

// "savetheme path": the current colours without the style colours, with the style defaults.
void app_savetheme(object*, symbol*, long ac, atom* av)
{
    symbol* where = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    char name[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    if (where && where->name[0]) {
        // An argument that does not resolve to a folder and a file name is taken whole as a file
        // name with folder 0, and is then sent to the themes folder below. strncpy_zero cuts it to
        // the buffer.
        if (path_frompotentialpathname(where->name, &folder, name) != 0 || !name[0]) {
            strncpy_zero(name, where->name, sizeof(name));
            folder = 0;
        }
    } else {
        constexpr t_fourcc kThemeType = 0x71764354;  // 'qvCT'
        t_fourcc type = kThemeType;
        t_fourcc types[] = {kThemeType};
        strncpy_zero(name, "default.kivtheme", sizeof(name));
        // name goes in as the suggestion and comes back as the choice. A nonzero result means no
        // place was chosen, and nothing is written.
        if (saveasdialog_extended(name, &folder, &type, types, 1) != 0)
            return;
    }
    // 0 means no folder was settled on: "savetheme foo.kivtheme", when it resolves to no path,
    // goes to the "themes" folder of "interfaces". When that is not found either, folder stays 0
    // and is passed on as it is.
    if (folder == 0) {
        short interfaces = 0;
        if (path_sysnameinpath("interfaces", &interfaces) == 0)
            folder = themes_folder_of(interfaces);
    }
    jcolor_savetheme(name, folder, JCOLOR_THEME_STYLEDEFAULTS | JCOLOR_THEME_NOTHEMECOLORS);
}

// "setcolor id red green blue alpha": the on colour of a named colour.
void app_setcolor(object*, symbol*, long ac, atom* av)
{
    t_jrgba c{};
    // Exactly five atoms are needed, so that ac - 1 is the four components: "setcolor foo 1. 0. 0.
    // 1." gives foo an opaque red. Any other count, a first atom that is not a symbol or a failed
    // conversion leaves the colours alone.
    if (ac == 5 && av && atom_gettype(av) == atomtype_symbol && atoms_to_jrgba(ac - 1, av + 1, &c) == 0)
        jcolor_setcolor(atom_getsym(av), &c, nullptr);
}

// Test mode: most dialogs answer at once without showing.
void app_testing_dialogsuppress(object*, t_atom_long on)
{
    jdialog_settestmode(static_cast<long>(on));
}

// The messages that only older patches and files send: accepted and ignored.
void app_ignore(object*) {}

void app_ignore_list(object*, symbol*, long, atom*) {}

// Database messages of older versions: the file database has no engine.
void kiv_warnolddbfunction(object*, symbol*, long, atom*) {}

// The colour files of the interfaces and save folders: their count, their names through names
// (a new block, for the caller to free) when it is given.
t_atom_long app_listcolorfiles(object*, symbol*** names)
{
    return coloreditor_listcolorfiles(names);
}

void app_setcontext(object* x, t_atom_long n)
{
    utils_setcontext(x, static_cast<long>(n));
}

void app_fontinfo(object*, t_atom_long number, symbol* name)
{
    fontinfo_add(nullptr, static_cast<short>(number), name);
}

void app_fontinfomake(object*, symbol*)
{
    fontinfo_makefile();
}

void app_fontinfomakecode(object*, symbol*)
{
    fontinfo_makecode();
}

void app_oblist(object*, symbol* category, symbol* classname, symbol*)
{
    finder_symaddclass(category, classname);
}

void app_sendapppath(object*, symbol* receiver)
{
    path_sendapppath(receiver);
}

void app_definesniffer(object* x, symbol* s, long ac, atom* av)
{
    fileformat_definesniffer(x, s, ac, av);
}

t_kiv_err app_setactivewindow(t_kiv* x, void*, t_atom_long ac, atom* av)
{
    // An empty value clears the field. The pointer is borrowed: nothing here keeps the window
    // alive, so the attribute has to be set again when that window goes away. app_updatecommand
    // reads it to decide whether "reference" is enabled.
    x->activewindow = ac > 0 && av ? static_cast<object*>(atom_getobj(av)) : nullptr;
    return 0;
}

// Sets the method attribute "undocumented" of a selector (a method object of the class).
void set_undocumented(kivclass* c, const char* selector, const char* value)
{
    // Before the class registers, its method objects live in its extra table "methods".
    auto* methods = static_cast<t_hashtab*>(class_extra_lookup(c, gensym("methods")));
    // The method object must exist already, so this has to follow the class_addmethod for the
    // selector. An unknown selector changes nothing and reports nothing.
    void* mo = nullptr;
    if (!methods || hashtab_lookup(methods, gensym(selector), &mo) != 0 || !mo)
        return;
    if (void* attr = attribute_new_parse("undocumented", gensym("long"), 0, value))
        object_addattr(mo, attr);
}

// "kivwindow" (the menu command): shows the console window.
void app_kivwindow(t_kiv*, symbol*, long, atom*)
{
    kiv::app::kivwindowcontroller_showstandalone_frominterface();
}

void add_ignored(kivclass* c, std::initializer_list<const char*> selectors, long type)
{
    for (const char* selector : selectors) {
        // A type list ends at its first 0, so type 0 stands for a message without arguments.
        if (type == 0)
            class_addmethod(c, app_method(&app_ignore), selector, 0);
        else
            class_addmethod(c, app_method(&app_ignore), selector, type, 0);
    }
}

// The first block of class methods, each "undocumented" unless marked documented after it.
void add_first_block(kivclass* c)
{
    // Has to run between class_sticky and class_sticky_clear in make_class: nothing here sets
    // "undocumented" itself, and the messages added by the helper calls below get the mark the
    // same way.
    add_ignored(c, {"v2", "start", "enabledspstatus"}, 0);
    for (const char* selector : {"kiv", "zyt", "dsp"})
        class_addmethod(c, app_method(&app_ignore_list), selector, atomtype_gimme, 0);
    add_ignored(c, {"int", "write", "granularity", "modifiers", "portenforce", "setfloatkivwindow"}, atomtype_long);
    add_ignored(c, {"stop"}, atomtype_long_or_zero);
    // "quit" defers to "quitnow", which quits through the window interface: refused while the
    // message debugger holds execution or when a window stays open.
    add_quit_messages(c);
    class_addmethod(c, app_method(&app_kivwindow), "kivwindow", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_relaunchkiv), "relaunchkiv", 0);
    // Functions of other modules are registered directly here, with no wrapper in between, so
    // their parameters have to fit the types listed with them.
    class_addmethod(c, app_method(&sched_takedump), "takedump", 0);
    class_addmethod(c, app_method(&dictionary_postinstances), "dict:instances", 0);
    class_addmethod(c, app_method(&path_dumppathcache), "dumppathcache", 0);
    class_addmethod(c, app_method(&filekind_dump), "dumpkinds", 0);
    class_addmethod(c, app_method(&app_listcolorfiles), "listcolorfiles", atomtype_cant, 0);
    // The sixteen box colours, as their preference file writes them.
    add_boxcolor_messages(c);
    add_window_menu_messages(c);
    // Windows redraw with the current colours; nothing is drawn without them.
    class_addmethod(c, app_method(&app_refresh), "refresh", 0);
    class_addmethod(c, app_method(&app_setcontext), "setcontext", atomtype_long, 0);
    class_addmethod(c, app_method(&app_sendapppath), "sendapppath", atomtype_symbol, 0);
    class_addmethod(c, app_method(&sysmidi_listinfo), "midilist", 0);
    // A file-name suffix and its file type (the patcher layer registers ".json" at start-up).
    class_addmethod(c, app_method(&fileformat_message), "fileformat", atomtype_gimme, 0);
    // The MIDI port layer's settings, as its preference files write them.
    class_addmethod(c, app_method(&app_midi), "midi", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_setoption), "setoption", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_ignore), "setkivwindowsize", atomtype_long, atomtype_long, atomtype_long,
                    atomtype_long, 0);
    class_addmethod(c, app_method(&app_ignore), "setfinderwindowsize", atomtype_long, atomtype_long, atomtype_long,
                    atomtype_long, 0);
    class_addmethod(c, app_method(&app_ignore), "setcollwindowsize", atomtype_long, atomtype_long, atomtype_long,
                    atomtype_long, 0);
    // The saved search path, as its preference file writes it.
    for (const char* selector : {"setsearchpath", "setsearchpath_nonrecursive"})
        class_addmethod(c, app_method(&path_setsearchpath), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&path_sethelppath), "sethelppath", atomtype_gimme, 0);
    class_addmethod(c, app_method(&path_setactionpath), "setactionpath", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_definesniffer), "definesniffer", atomtype_gimme, 0);
    // The font map.
    class_addmethod(c, app_method(&fontmap_add), "fontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&fontmap_addgeneric), "genericfontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&fontmap_addsave), "savefontmap", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&fontmap_addsavegeneric), "genericsavefontmap", atomtype_symbol, atomtype_symbol,
                    0);
    class_addmethod(c, app_method(&app_fontinfo), "fontinfo", atomtype_long, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_fontinfomake), "fontinfomake", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_fontinfomakecode), "fontinfomakecode", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_oblist), "oblist", atomtype_symbol, atomtype_symbol,
                    atomtype_symbol_or_empty, 0);
    class_addmethod(c, app_method(&finder_test), "findertest", 0);
    class_addmethod(c, app_method(&sched_printthreads), "printthreads", 0);
    class_addmethod(c, app_method(&sched_printqueue), "printqueue", 0);
    add_ignored(c, {"setencrypt"}, atomtype_symbol);
    class_addmethod(c, app_method(&kiv_set_maxbuffertoimagesize), "maxbuffertoimagesize", atomtype_long, 0);
    class_addmethod(c, app_method(&app_exportimage), "exportimage", atomtype_gimme, 0);
    class_addmethod(c, app_method(&shortcut_message), "shortcut", atomtype_gimme, 0);
    add_ignored(c, {"getfloatkivwindow", "updatepath"}, atomtype_symbol);
    class_addmethod(c, app_method(&within_freeobject), "within_freeobject", atomtype_cant, 0);
    add_ignored(c, {"importfontscale"}, atomtype_float);
    add_ignored(c, {"enablepathcache"}, atomtype_long);
    for (const char* selector : {"newfilebrowser", "packagebrowser", "showdebugger", "showmatrixprobe",
                                 "showwiretaps", "showwatchpoints"})
        class_addmethod(c, app_method(&app_ignore_list), selector, atomtype_gimme, 0);
    for (const char* selector : {"db.filter", "db.flushorphans", "db.object_addinternal", "db.addvirtual",
                                 "db.object_typed", "db.addobjectmetadata", "db.addmetadata", "db.updatemetadata",
                                 "db.exportmetadata", "db.importmetadata", "db.log", "db.dump", "db.search"})
        class_addmethod(c, app_method(&kiv_warnolddbfunction), selector, atomtype_gimme, 0);
    // The remote-object server: "startkivserver [port]" does nothing while a server runs.
    class_addmethod(c, app_method(&app_startkivserver), "startkivserver", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_stopkivserver), "stopkivserver", 0);
    // Device files: the version check of a device being loaded, and writing one.
    add_device_messages(c);
    add_preferences_window_messages(c);
    // The dialog folders and the save dialog's start folder.
    add_dialog_messages(c);
    // Loadbang suspension, which nests.
    class_addmethod(c, app_method(&app_loadbangsuspend), "loadbangsuspend", 0);
    class_addmethod(c, app_method(&app_loadbangresume), "loadbangresume", 0);
}

// Spelled exactly as registered in add_first_block: a name that is not found is skipped without a
// message, and the method meant keeps its mark.
constexpr const char* kDocumented[] = {"quit", "refresh", "dumppathcache", "sendapppath", "fileformat", "midi",
                                       "enablepathcache"};

// The later class methods; those of the list get "undocumented" 1.
void add_later_methods(kivclass* c)
{
    // These are added after the sticky mark is cleared, so a method from here stays unmarked
    // unless the list at the end names it; "purgemididevices", for one, is not named.
    class_addmethod(c, app_method(&app_testing_dialogsuppress), "testing_dialogsuppress", atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&sysmidi_purge_missing), "purgemididevices", 0);
    // Colour themes and named colours.
    class_addmethod(c, app_method(&app_setcolor), "setcolor", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_savetheme), "savetheme", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_loadtheme), "loadtheme", atomtype_gimme, 0);
    // Toolkit settings of the patcher views.
    class_addmethod(c, app_method(&kiv_set_maxdeferredpaintrects), "setmaxdeferredpaintrects", atomtype_long, 0);
    class_addmethod(c, app_method(&kiv_set_enablefontfallback), "enablefontfallback", atomtype_long, 0);
    add_targetflag_queries(c);
    for (const char* selector : {"testing_dialogsuppress", "setcolor", "savetheme", "loadtheme",
                                 "setmaxdeferredpaintrects", "enablefontfallback"})
        set_undocumented(c, selector, "1");
}

void add_attribute(kivclass* c, const char* name, const char* type, long flags, size_t offset)
{
    // No getter or setter is passed, so values are read and written straight at the offset. type
    // therefore has to describe the size and kind of the field in t_kiv; a wider type would reach
    // into the neighbouring fields.
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, nullptr, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1");
}

void add_attributes(kivclass* c)
{
    constexpr long nouserset = attrflag_nouserset;
    // Built by hand because add_attribute passes no setter, and so "invisible" has to be added
    // separately. The same goes for "fontpanelfontcolor", which is also an array of four.
    class_addattr(c, attr_offset_new("activewindow", gensym("object"), nouserset, nullptr,
                                     app_method(&app_setactivewindow), offsetof(t_kiv, activewindow)));
    class_attr_addattr_parse(c, "activewindow", "invisible", gensym("long"), 0, "1");
    add_attribute(c, "activenonfloatingwindow", "object", nouserset, offsetof(t_kiv, activenonfloatingwindow));
    add_attribute(c, "eventinterval", "long", 0, offsetof(t_kiv, eventinterval));
    add_attribute(c, "fontpanelfontname", "symbol", nouserset, offsetof(t_kiv, fontpanelfontname));
    class_attr_addattr_parse(c, "fontpanelfontname", "default", gensym("symbol"), 0, "Arial");
    add_attribute(c, "fontpanelfontsize", "float64", nouserset, offsetof(t_kiv, fontpanelfontsize));
    class_attr_addattr_parse(c, "fontpanelfontsize", "default", gensym("symbol"), 0, "12");
    add_attribute(c, "mixerlatency", "float64", 0, offsetof(t_kiv, mixerlatency));
    add_attribute(c, "mixerramptime", "float64", 0, offsetof(t_kiv, mixerramptime));
    class_addattr(c, attr_offset_array_new("fontpanelfontcolor", gensym("float64"), 4, nouserset, nullptr,
                                           app_method(&jgraphics_attr_setrgba), 0,
                                           offsetof(t_kiv, fontpanelfontcolor)));
    class_attr_addattr_parse(c, "fontpanelfontcolor", "paint", gensym("long"), 0, "1");
    // Red, green, blue and alpha in that order: opaque black.
    class_attr_addattr_parse(c, "fontpanelfontcolor", "default", gensym("symbol"), 0, "0. 0. 0. 1.");
    class_attr_addattr_parse(c, "fontpanelfontcolor", "invisible", gensym("long"), 0, "1");
    add_attribute(c, "fontpanelfontface", "char", nouserset, offsetof(t_kiv, fontpanelfontface));
    class_attr_addattr_parse(c, "fontpanelfontface", "default", gensym("symbol"), 0, "0");
    add_attribute(c, "mixerparallel", "char", 0, offsetof(t_kiv, mixerparallel));
    add_attribute(c, "mixerasyncmode", "char", 0, offsetof(t_kiv, mixerasyncmode));
    add_attribute(c, "mixergbitmode", "char", 0, offsetof(t_kiv, mixergbitmode));
    add_attribute(c, "openkivzip", "char", 0, offsetof(t_kiv, openkivzip));
    add_attribute(c, "scrollbarmode", "char", 0, offsetof(t_kiv, scrollbarmode));
    add_attribute(c, "arrowkeysscrollpatcher", "char", 0, offsetof(t_kiv, arrowkeysscrollpatcher));
    add_attribute(c, "nativefontpanel", "char", 0, offsetof(t_kiv, nativefontpanel));
    add_attribute(c, "quitting", "char", nouserset, offsetof(t_kiv, quitting));
    class_attr_addattr_parse(c, "quitting", "default", gensym("symbol"), 0, "0");
    add_attribute(c, "isruntime", "char", 0, offsetof(t_kiv, isruntime));
    add_attribute(c, "islib", "char", 0, offsetof(t_kiv, islib));
    add_attribute(c, "kivurlproxy", "symbol", 0, offsetof(t_kiv, kivurlproxy));
    for (const char* name : {"disablevirtualmidisources", "disablevirtualmididestinations"}) {
        add_attribute(c, name, "char", 0, name[14] == 's' ? offsetof(t_kiv, disablevirtualmidisources)
                                                          : offsetof(t_kiv, disablevirtualmididestinations));
        class_attr_addattr_parse(c, name, "documented", gensym("long"), 0, "1");
    }
}

void* kiv_new()
{
    auto* x = static_cast<t_kiv*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->eventinterval = 2;
    // The symbol fields set here start with a real symbol and not null, so a reader can use their
    // name without a null test.
    x->fontpanelfontname = gensym("");
    x->mixerlatency = 30.0;
    x->mixerramptime = 10.0;
    x->openkivzip = 1;
    x->scrollbarmode = 2;
    x->isruntime = 1;
    x->kivurlproxy = gensym("");
    x->pbs = gensym("production");
    return x;
}

void make_class()
{
    register_kiv_class_hooks();
    kivclass* c = class_new("kiv", app_method(&kiv_new), nullptr, sizeof(t_kiv), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    // One attribute object serves the whole first block: while it is sticky, each method added to
    // the class is given "undocumented" 1.
    void* undocumented = attribute_new_parse("undocumented", gensym("long"), 0, "1");
    class_sticky(c, gensym("sticky_method"), gensym("undocumented"), undocumented);
    add_first_block(c);
    // Comes after the first block, because the method objects must exist, and before registration,
    // because set_undocumented finds them in the table used until then.
    for (const char* selector : kDocumented)
        set_undocumented(c, selector, "0");
    // Cleared before the attribute is freed, so the class is not left holding a freed attribute
    // when the next method is added.
    class_sticky_clear(c, gensym("sticky_method"), gensym("undocumented"));
    if (undocumented)
        freeobject(undocumented);
    add_later_methods(c);
    add_definition_messages(c);
    add_settings_messages(c);
    add_file_messages(c);
    class_addmethod(c, app_method(&kiv_openlesson), "openlesson", atomtype_gimme, 0);
    class_addmethod(c, app_method(&kiv_showtour), "showtour", atomtype_symbol, 0);
    for (const char* selector : {"startuptour", "forcestartuptour"})
        class_addmethod(c, app_method(&kiv_startuptour), selector, atomtype_gimme, 0);
    add_doc_messages(c);
    add_diagnostic_messages(c);
    add_attributes(c);
    // Runs just before class_register, while the class can still take more methods and attributes.
    run_class_registration(c);
    // On failure the unfinished class is freed and s_class stays null, which is how
    // app_object_init learns of it, since this function returns nothing.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
    vexlindummy_initclass();
    // Function pointers stored as bindings, to be found by name: whoever fetches one has to cast
    // it back to the function's exact type before the call. The functions last as long as the
    // program, so app_object_free leaves these bindings in place.
    gensym("name+password")->binding = reinterpret_cast<void*>(&jdialog_getnameandpassword);
    gensym("name+password+remember")->binding = reinterpret_cast<void*>(&jdialog_getnameandpasswordandremember);
}

}  // namespace

void app_method_setundocumented(kivclass* c, const char* selector, const char* value)
{
    // Opens the local set_undocumented to other sources, under the same rule: the selector is
    // already added and the class is not yet registered.
    set_undocumented(c, selector, value);
}

int app_object_init()
{
    if (s_instance.load(std::memory_order_acquire))
        return 0;
    // Callers arriving together wait here until make_class has finished, so s_class is settled
    // when it is read below.
    std::call_once(s_class_once, make_class);
    if (!s_class)
        return -1;
    auto* x = static_cast<object*>(kiv_new());
    if (!x)
        return -1;
    object* expected = nullptr;
    // Two threads can both get this far with an object each. The first to store wins; the other
    // finds the pointer no longer null, frees its own object and still returns 0, because an
    // application object exists.
    if (!s_instance.compare_exchange_strong(expected, x, std::memory_order_acq_rel)) {
        object_free(x);
        return 0;
    }
    sym_kiv()->binding = x;
    object_register(gensym("nobox"), symbol_unique(), x);
    // The patcher views read the snap-to-grid state through this binding.
    gensym("g_kiv_snaptogrid")->binding = snaptogrid_state();
    vexlindummy_bind();
    return 0;
}

void app_object_free()
{
    // Swapping in null hands the object to one caller; a second call gets null and returns.
    // app_object gives null from here on, while the parts below are still being taken down.
    object* x = s_instance.exchange(nullptr, std::memory_order_acq_rel);
    if (!x)
        return;
    vexlindummy_unbind();
    // Takes the object as its argument, so it has to come before object_free. The resets after it
    // put the menu and settings state back for a later start.
    app_files_free(x);
    app_docs_free();
    app_settings_reset();
    menu_commands_reset();
    menu_state_reset();
    // Cleared only while it still points at this state; a binding that something else has put
    // there since is left alone. "kiv" is treated the same way, and before the object is freed, so
    // that a message by name cannot reach a dead object.
    if (gensym("g_kiv_snaptogrid")->binding == snaptogrid_state())
        gensym("g_kiv_snaptogrid")->binding = nullptr;
    if (sym_kiv()->binding == x)
        sym_kiv()->binding = nullptr;
    // The class stays registered, so a later app_object_init makes a new object from the same
    // s_class.
    object_free(x);
    keycommands_clear();
}

kivclass* app_object_class()
{
    return s_class;
}

object* app_object()
{
    // The acquire load pairs with the store in app_object_init, so a thread that sees the pointer
    // also sees the fields kiv_new filled in. The symbol bindings are made after that store and
    // may not be there yet.
    return s_instance.load(std::memory_order_acquire);
}

}  // namespace kiv::app
