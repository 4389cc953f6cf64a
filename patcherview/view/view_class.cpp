// The "patcherview" class: its attributes and methods, registered in declared order.
#include <initializer_list>
#include <utility>

#include "classes/method_call.h"
#include "groups/box_groups_internal.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/answerword.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/hashtab.h"
#include "kiv/jboxlayer.h"
#include "kiv/jassist.h"
#include "kiv/jpatcherview.h"
#include "kiv/jstyle_menu.h"
#include "kiv/obex.h"
#include "view/patcherview_internal.h"
#include "view/view_find.h"
#include "view/view_methods.h"
#include "view/view_toolbars.h"
#include "kiv/jbox_menus.h"
#include "menus/circle_menu.h"

namespace kiv::patcherview {

// Scrolls a view shown inside a box to the offset (view/view_services.cpp).
void view_updateoffset(t_patcherview* x, double* ox, double* oy);

namespace {

using kiv::objects::as_method;

// Null until patcherview_initclass has registered the class, and then set for good. It doubles as
// the mark that initialisation has been done.
kivclass* s_class = nullptr;
// Holds only the commands with special routing, keyed by symbol. It is made by add_command_flags
// and read by view_command_flags, which copes with its being null.
t_hashtab* s_commandflags = nullptr;

// Decides how add_methods registers a selector: priv without typed arguments, list with a symbol,
// a count and atoms, command through class_addcommand. The kind has to agree with the function's
// signature, since as_method hides it from the compiler.
enum class Kind { priv, list, command };

// One row of the selector table. Two rows may name the same function, as "vis" and "makefrontmost"
// do, and each is registered under its own name.
struct Method {
    const char* name;
    Kind kind;
    method fn;  // null: not answered yet
};

// Adapts the view's type to the object pointer that patcherview_commandupdate takes. The cast is
// sound because ob is the first member of t_patcherview, so both pointers hold the same address.
void commandupdate(t_patcherview* x)
{
    patcherview_commandupdate(reinterpret_cast<object*>(x));
}

// Short names for the table's second column; the switch in add_methods uses the full enumerators.
constexpr Kind P = Kind::priv;
constexpr Kind L = Kind::list;
constexpr Kind C = Kind::command;

// Every selector of the class, family by family, in declared order.
const Method kMethods[] = {
    // toolbar items
    {"gettoolbaritemcanvasboundsandbar", P, as_method(&view_gettoolbaritemcanvasboundsandbar)},
    {"gettoolbaritemscreenboundsandbar", P, as_method(&view_gettoolbaritemscreenboundsandbar)},
    {"gettoolbaritemcanvasbounds", P, as_method(&view_gettoolbaritemcanvasbounds)},
    {"gettoolbaritemscreenbounds", P, as_method(&view_gettoolbaritemscreenbounds)},
    // saving and closing
    {"gettypelist", P, nullptr},
    {"getdefext", P, nullptr},
    {"getdeftype", P, nullptr},
    {"rawsave", P, nullptr},
    {"saveto", P, nullptr},
    {"refcountoverride", P, as_method(&view_refcountoverride)},
    {"okclose", P, as_method(&view_okclose)},
    {"forbidclose", P, as_method(&view_forbidclose)},
    {"close_canceled", P, as_method(&view_close_canceled)},
    {"close", P, as_method(&view_close)},
    {"hidewindow", P, as_method(&view_hidewindow)},
    {"wclose", P, as_method(&view_wclose)},
    // showing and activating
    {"activate", P, as_method(&view_activate)},
    {"vis", P, as_method(&view_vis)},
    {"makevisible", P, as_method(&view_makevisible)},
    {"makefrontmost", P, as_method(&view_vis)},
    {"invis", P, as_method(&view_invis)},
    {"moveifoffdisplay", P, as_method(&view_moveifoffdisplay)},
    {"select", P, as_method(&view_select)},
    {"unfocusall", P, nullptr},
    {"recreate_vis", P, as_method(&view_recreate_vis)},
    {"recreate_invis", P, as_method(&view_recreate_invis)},
    // geometry
    {"screentocanvas", P, as_method(&view_screentocanvas)},
    {"canvastoscreen", P, as_method(&view_canvastoscreen)},
    {"quantizetozoom", P, as_method(&view_quantizetozoom)},
    {"getvisiblecanvasrect", P, as_method(&view_getvisiblecanvasrect)},
    {"scrollto", P, as_method(&view_scrollto)},
    {"scrollviewtoshow", P, as_method(&view_scrollviewtoshow)},
    {"scrollselectedobjectsintoview", P, as_method(&view_scrollselectedobjectsintoview)},
    {"resizenotify", P, as_method(&view_resizenotify)},
    {"visiblecanvasrectnotify", P, as_method(&view_visiblecanvasrectnotify)},
    {"refreshscrollbarmode", P, as_method(&view_refreshscrollbarmode)},
    {"dragactive", P, as_method(&view_dragactive)},
    {"getsaverect", P, as_method(&view_getsaverect)},
    // window messages
    {"savewindow", P, as_method(&view_savewindow)},
    {"window", P, as_method(&view_window)},
    {"fullscreen", P, as_method(&view_fullscreen)},
    {"topmost", P, as_method(&view_topmost)},
    {"extension", P, as_method(&view_extension)},
    {"getwind", P, as_method(&view_getwind)},
    {"ownerdrawsresizer", P, as_method(&view_ownerdrawsresizer)},
    {"getassoc", P, as_method(&view_getassoc)},
    {"seteventcontextparam", P, as_method(&view_seteventcontextparam)},
    {"getsyswind", P, as_method(&view_getsyswind)},
    // images
    {"getimage", P, as_method(&view_getimage)},
    {"getzoomedimage", P, as_method(&view_getzoomedimage)},
    {"getboximage", P, as_method(&view_getboximage)},
    // notifications
    {"patchernotify", L, as_method(&view_patchernotify)},
    {"linenotify", L, as_method(&view_linenotify)},
    {"boxnotify", L, as_method(&view_boxnotify)},
    {"notify", P, as_method(&view_notify)},
    // commands and their services
    {"saveboxprototype", P, nullptr},
    {"listprototypes", P, nullptr},
    {"listboxprototype", P, nullptr},
    {"applyboxprototype", P, nullptr},
    {"listtransforms", P, nullptr},
    {"listboxtransform", P, nullptr},
    {"listgeneralhelp", P, nullptr},
    {"listboxcontextitems", P, nullptr},
    {"boxcontextitems", P, nullptr},
    {"listparents", P, nullptr},
    {"insertboxtext", P, nullptr},
    {"reference", P, nullptr},
    {"reference_enable", P, nullptr},
    {"updatecommand", P, nullptr},
    {"commandupdate", P, as_method(&commandupdate)},
    {"begineditbox", L, nullptr},
    {"endeditbox", L, nullptr},
    {"seteditboxhighlightedregion", L, nullptr},
    {"seteditboxcaretposition", L, nullptr},
    {"command", L, nullptr},
    {"anything", L, nullptr},
    {"transform_object", C, nullptr},
    {"cut", C, nullptr},
    {"copy", C, nullptr},
    {"copycompressed", C, nullptr},
    {"copyattributes", C, nullptr},
    {"paste", C, nullptr},
    {"clr", C, nullptr},
    {"dup", C, nullptr},
    // toolbars, drawer, progress and look
    {"invalidatetoolbar", P, as_method(&view_invalidatetoolbar)},
    {"refreshtoolbars", P, as_method(&view_refreshtoolbars)},
    {"toolbarcommandvisible", P, as_method(&view_toolbarcommandvisible)},
    {"updatevisibletoolbarcommands", P, as_method(&view_updatevisibletoolbarcommands)},
    {"toolbarclick", P, as_method(&view_toolbarclick)},
    {"atbclick", P, as_method(&view_toolbarclick)},
    {"getdrawerwidth", P, as_method(&view_getdrawerwidth)},
    {"opendrawerwithpatcherview", P, nullptr},
    {"deactivatedrawerview", P, nullptr},
    {"enterdrawer", P, as_method(&view_enterdrawer)},
    {"tabmenu", P, as_method(&view_tabmenu)},
    {"tabmenu_result", P, as_method(&view_tabmenu_result)},
    {"popupmenu", P, as_method(&view_popupmenu)},
    {"updatelookandfeel", P, as_method(&view_updatelookandfeel)},
    {"addclickscreen", P, as_method(&view_addclickscreen)},
    {"removeclickscreen", P, as_method(&view_removeclickscreen)},
    {"disableui", P, as_method(&view_disableui)},
    {"devicestate", P, as_method(&view_devicestatechanged)},
    {"colors_changed", P, as_method(&view_colorschanged)},
    {"paintovericon", P, as_method(&view_paintovericon)},
    {"setprogress", P, as_method(&view_setprogress)},
    {"setprogresscolor", P, as_method(&view_setprogresscolor)},
    {"startprogress", P, as_method(&view_startprogress)},
    {"stopprogress", P, as_method(&view_stopprogress)},
    {"update_jpatcher_toolbars_unpinned_last_save_attr", P, as_method(&view_update_toolbars_unpinned_last_save)},
    {"processactive", P, as_method(&view_processactive)},
    {"addtempwindow", P, as_method(&view_addtempwindow)},
    {"removetempwindow", P, as_method(&view_removetempwindow)},
    {"showsidebarsearch", C, nullptr},
    {"setsearchbartext", P, as_method(&view_setsearchbartext)},
    // services to boxes and callers
    {"addmouselistener", P, as_method(&view_addmouselistener)},
    {"removemouselistener", P, as_method(&view_removemouselistener)},
    {"isboxshowing", P, as_method(&view_isboxshowing)},
    {"subpatcher", P, as_method(&view_subpatcher)},
    {"patchercomponent", P, as_method(&view_patchercomponent)},
    {"patchercontentcomponent", P, as_method(&view_patchercontentcomponent)},
    {"getholder", P, as_method(&view_getholder)},
    {"getcomponent", P, as_method(&view_getcomponent)},
    {"getframecomponent", P, as_method(&view_getframecomponent)},
    {"getframecomponent_nosearch", P, as_method(&view_getframecomponent_nosearch)},
    {"mappingoverlaycomponent", P, as_method(&view_mappingoverlaycomponent)},
    {"nativewindow", P, as_method(&view_nativewindow)},
    {"getdevicescalefactor", P, as_method(&view_getdevicescalefactor)},
    {"boxcomponent", P, as_method(&view_boxcomponent)},
    {"rootpatcherview", P, as_method(&view_rootpatcherview)},
    {"currenttabpatcherview", P, as_method(&view_currenttabpatcherview)},
    {"setcontainedcomponent", P, as_method(&view_setcontainedcomponent)},
    {"setcontainedcomponentnotransform", P, as_method(&view_setcontainedcomponentnotransform)},
    {"getcontainedcomponent", P, as_method(&view_getcontainedcomponent)},
    {"forgetcontainedcomponent", P, as_method(&view_forgetcontainedcomponent)},
    {"tinge", P, as_method(&view_tinge)},
    {"fadetinge", P, as_method(&view_fadetinge)},
    {"showtarget", P, as_method(&view_showtarget)},
    {"invalidateboxlayer", P, as_method(&patcherview_invalidateboxlayer)},
    {"removeboxlayer", P, as_method(&patcherview_removeboxlayer)},
    {"getboxlayer", P, as_method(&patcherview_getboxlayer)},
    {"getjgraphics", P, as_method(&patcherview_get_jgraphics)},
    {"invalidateallboxlayers", P, as_method(&patcherview_invalidateallboxlayers)},
    {"isinterestedinfiledrag", P, as_method(&view_isinterestedinfiledrag)},
    {"dragenter", P, as_method(&view_dragenter)},
    {"dragmove", P, as_method(&view_dragmove)},
    {"dragexit", P, as_method(&view_dragexit)},
    {"dropfiles", P, as_method(&view_dropfiles)},
    {"setchildcomponent", P, as_method(&view_setchildcomponent)},
    {"updateoffset", P, as_method(&view_updateoffset)},
    {"hasfocus", P, as_method(&view_hasfocus)},
    // find bar
    {"updatefind", P, as_method(&view_updatefind)},
    {"executefind", P, as_method(&view_executefind)},
    {"findnextclicked", P, as_method(&view_findnextclicked)},
    {"findprevclicked", P, as_method(&view_findprevclicked)},
    {"findselectallclicked", P, as_method(&view_findselectallclicked)},
    {"findtextchanged", P, as_method(&view_updatefind)},
    {"findreturnkeypressed", P, as_method(&view_findreturnkeypressed)},
    {"findresults1clicked", P, as_method(&view_findresults1clicked)},
    {"findresults2clicked", P, as_method(&view_findresults2clicked)},
    {"finddoneclicked", P, as_method(&view_finddoneclicked)},
    {"find_enableselectall", P, as_method(&view_find_enableselectall)},
    {"find_active", P, as_method(&view_find_active)},
    {"getfindtext", P, as_method(&view_getfindtext)},
    {"setfindtext", P, as_method(&view_setfindtext)},
    {"getfindflags", P, as_method(&view_getfindflags)},
    {"setfindflags", P, as_method(&view_setfindflags)},
    {"setfindresult1text", P, as_method(&view_setfindresult1text)},
    {"setfindresult2text", P, as_method(&view_setfindresult2text)},
    {"setfindenablement", P, as_method(&view_setfindenablement)},
    // mapping mode
    {"showmappings", C, nullptr},
    // console
    {"showtab", P, nullptr},
};

// Walks the table from top to bottom, so the order of its rows is the order of registration.
// Moving a row changes that order, and adding a selector normally takes one new row and no change
// here.
void add_methods(kivclass* c)
{
    for (const Method& m : kMethods) {
        // A row without a function keeps its place in the table but registers nothing. Without
        // this test the class would hold a method with a null address, and calling it would crash.
        if (!m.fn)
            continue;
        switch (m.kind) {
        case Kind::priv:
            // The function receives its C arguments just as the caller passed them, so nothing
            // checks their number or types. view_notify, for instance, takes two symbols and two
            // raw pointers, which could not be described as atoms.
            class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
            break;
        case Kind::list:
            // The function must have the form of view_patchernotify: the view, the message symbol,
            // a count and the atoms. A function of another form listed with this kind would
            // misread its arguments.
            class_addmethod(c, m.fn, m.name, atomtype_gimme, 0);
            break;
        case Kind::command:
            // Commands take their own registration call, with the name as its last argument
            // instead of its third.
            class_addcommand(c, m.fn, nullptr, nullptr, m.name);
            break;
        }
    }
    // The patcher sends its progress to every view as a typed float message.
    class_addtypedwrapper(c, as_method(&view_setprogress), "setprogress", atomtype_float, 0);
}

// The methods that answer through a pointer, by the word that holds it (the last one when
// there are several): an untyped call without it is refused.
void mark_answer_words(kivclass* c)
{
    // Each number is the place of the answer pointer among the argument words. "getwind" has its
    // pointer in word 1, "boxcomponent" in word 2 and "screentocanvas" its last one in word 4.
    // When a listed method gains or loses an argument before its pointer, its number here must
    // change too, or the check looks at the wrong word.
    const std::pair<const char*, t_atom_long> kAnswers[] = {
        {"getwind", 1},           {"getholder", 1},        {"rootpatcherview", 1},
        {"currenttabpatcherview", 1}, {"patchercomponent", 1}, {"patchercontentcomponent", 1},
        {"getcomponent", 1},      {"getframecomponent", 1}, {"getframecomponent_nosearch", 1},
        {"mappingoverlaycomponent", 1}, {"nativewindow", 1}, {"getdevicescalefactor", 1},
        {"boxcomponent", 2},      {"getcontainedcomponent", 2}, {"getsaverect", 1},
        {"getvisiblecanvasrect", 1}, {"quantizetozoom", 2}, {"screentocanvas", 4},
        {"canvastoscreen", 4},    {"updatecommand", 2},
    };
    // The mark is made by selector, not by function. A method listed under a second name would
    // need a row of its own.
    for (const auto& [name, word] : kAnswers)
        class_method_answersthrough(c, name, word);
}

// Commands whose routing differs from the others.
void add_command_flags()
{
    // Made once, since patcherview_initclass lets this run only on its first successful pass.
    // Nothing in this source frees it, so it lasts as long as the class does.
    s_commandflags = hashtab_new(0);
    // Both names get flag 1, the root view. A command that is left out needs no entry, because a
    // failed lookup already means 0.
    for (const char* name : {"showmappings", "showsidebarsearch"})
        hashtab_storelong(s_commandflags, gensym(name), 1);
}

}  // namespace

// Looks the command up by its symbol: "showmappings" gives 1, while "cut", which is not in the
// table, gives 0. A null symbol, or a call before the table exists, also gives 0.
t_atom_long view_command_flags(symbol* s)
{
    // Starts at 0 because the result of the lookup is not tested: when the name is missing, this
    // value is what the caller gets.
    t_atom_long flags = 0;
    if (s_commandflags && s)
        hashtab_lookuplong(s_commandflags, s, &flags);
    return flags;
}

// Answers null before patcherview_initclass has run and also during its first half. That is why
// the functions that fill the class are handed it as an argument and do not ask for it here.
kivclass* view_class()
{
    return s_class;
}

}  // namespace kiv::patcherview

// Builds the class, registers it, and then connects the classes and menus that work with it. The
// order matters: the class is filled before class_register makes it findable, and s_class is set
// only after that. It has C linkage, so it is called by its plain name.
extern "C" void patcherview_initclass(void)
{
    using namespace kiv::patcherview;
    // A second call returns here, so the class, the hooks and the menus are registered once. If
    // class_new failed, s_class is still null and a later call tries again from the start.
    if (s_class)
        return;
    // Each instance gets the full size of t_patcherview. The gimme type matches view_new, which
    // takes the class name, a count and atoms. Fields added to the struct are covered by sizeof
    // without any change here.
    kivclass* c = class_new("patcherview", as_method(&view_new), as_method(&view_free), sizeof(t_patcherview),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Tells the class where each instance keeps its obex pointer. The offset is computed from the
    // struct, so the field can move without breaking this.
    class_obexoffset_set(c, offsetof(t_patcherview, obex));
    add_attributes(c);
    add_methods(c);
    // Adds to the same class as the table does, so it too has to run before class_register.
    add_edit_commands(c);
    // Runs after both calls that add methods, because it refers to them by name and they should be
    // there to be marked.
    mark_answer_words(c);
    add_command_flags();
    // Box groups
    jboxgroup_initclass();
    // Follows jboxgroup_initclass, so the group class has been set up before its hooks go in. The
    // group methods then join the view class while it is still unregistered.
    install_group_hooks();
    add_group_view_methods(c);
    class_register(gensym("nobox"), c);
    // From here on view_class() answers the class. The calls above run while it still answers
    // null, so code that needs view_class() belongs below this line.
    s_class = c;
    jpatchline_register_gui();
    // Box menus and drops.
    kiv::patcherview::add_box_menu_view_methods(c);
    // The view methods for box menus are added just before the menus themselves, so they are on
    // the class by the time a menu can be registered.
    jbox_register_menus();
    // Port assistance of patchers and the placeholder box's painting.
    register_class_registration_hook("jpatcher", &jpatcher_register_assist);
    // The hook covers a "jpatcher" class registered later, and this direct call covers one that is
    // already there. Either order of initialisation therefore ends with the assistance installed.
    // When the class is not there yet, the lookup gives null and the call receives that null.
    jpatcher_register_assist(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    // The factory and library styles load once the style class exists.
    register_class_registration_hook("style", [](kivclass*) { boxstyle_register_editor(); });
    // The same pair of hook and direct call as for "jpatcher", but boxstyle_register_editor takes
    // no class and so cannot tell whether one exists. The lookup decides it here: if "style" is
    // already registered the styles load now, otherwise the hook loads them later.
    if (class_findbyname(gensym("nobox"), gensym("style")))
        boxstyle_register_editor();
    register_class_registration_hook("juibogus", &jbogus_register_editor);
    // Looked up under "box", not "nobox" as the two classes above are. With the wrong namespace
    // the lookup would miss a class that is already registered, and the painting would then depend
    // on the hook alone.
    jbogus_register_editor(class_findbyname(gensym("box"), gensym("juibogus")));
}
