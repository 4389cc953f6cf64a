// The "patcherview" class: its attributes and methods, registered in declared order.
#include <initializer_list>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/hashtab.h"
#include "kiv/jboxlayer.h"
#include "kiv/obex.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::as_method;

kivclass* s_class = nullptr;
t_hashtab* s_commandflags = nullptr;

enum class Kind { priv, list, command };

struct Method {
    const char* name;
    Kind kind;
    method fn;  // null: not answered yet
};

void commandupdate(t_patcherview* x)
{
    patcherview_commandupdate(reinterpret_cast<object*>(x));
}

constexpr Kind P = Kind::priv;
constexpr Kind L = Kind::list;
constexpr Kind C = Kind::command;

// Every selector of the class, family by family, in declared order.
const Method kMethods[] = {
    // toolbar items
    {"gettoolbaritemcanvasboundsandbar", P, nullptr},
    {"gettoolbaritemscreenboundsandbar", P, nullptr},
    {"gettoolbaritemcanvasbounds", P, nullptr},
    {"gettoolbaritemscreenbounds", P, nullptr},
    // saving and closing
    {"gettypelist", P, nullptr},
    {"getdefext", P, nullptr},
    {"getdeftype", P, nullptr},
    {"rawsave", P, nullptr},
    {"saveto", P, nullptr},
    {"refcountoverride", P, nullptr},
    {"okclose", P, nullptr},
    {"forbidclose", P, nullptr},
    {"close_canceled", P, nullptr},
    {"close", P, nullptr},
    {"hidewindow", P, nullptr},
    {"wclose", P, nullptr},
    // showing and activating
    {"activate", P, nullptr},
    {"vis", P, nullptr},
    {"makevisible", P, nullptr},
    {"makefrontmost", P, nullptr},
    {"invis", P, nullptr},
    {"moveifoffdisplay", P, nullptr},
    {"select", P, nullptr},
    {"unfocusall", P, nullptr},
    {"recreate_vis", P, nullptr},
    {"recreate_invis", P, nullptr},
    // geometry
    {"screentocanvas", P, nullptr},
    {"canvastoscreen", P, nullptr},
    {"quantizetozoom", P, nullptr},
    {"getvisiblecanvasrect", P, nullptr},
    {"scrollto", P, nullptr},
    {"scrollviewtoshow", P, nullptr},
    {"scrollselectedobjectsintoview", P, nullptr},
    {"resizenotify", P, nullptr},
    {"visiblecanvasrectnotify", P, nullptr},
    {"refreshscrollbarmode", P, nullptr},
    {"dragactive", P, nullptr},
    {"getsaverect", P, nullptr},
    // window messages
    {"savewindow", P, nullptr},
    {"window", P, nullptr},
    {"fullscreen", P, nullptr},
    {"topmost", P, nullptr},
    {"extension", P, nullptr},
    {"getwind", P, nullptr},
    {"ownerdrawsresizer", P, nullptr},
    {"getassoc", P, nullptr},
    {"seteventcontextparam", P, nullptr},
    {"getsyswind", P, nullptr},
    // images
    {"getimage", P, nullptr},
    {"getzoomedimage", P, nullptr},
    {"getboximage", P, nullptr},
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
    {"listboxgeneralhelp", P, nullptr},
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
    {"invalidatetoolbar", P, nullptr},
    {"refreshtoolbars", P, nullptr},
    {"toolbarcommandvisible", P, nullptr},
    {"updatevisibletoolbarcommands", P, nullptr},
    {"toolbarclick", P, nullptr},
    {"atbclick", P, nullptr},
    {"getdrawerwidth", P, nullptr},
    {"opendrawerwithpatcherview", P, nullptr},
    {"deactivatedrawerview", P, nullptr},
    {"tabmenu", P, nullptr},
    {"tabmenu_result", P, nullptr},
    {"popupmenu", P, nullptr},
    {"updatelookandfeel", P, nullptr},
    {"addclickscreen", P, nullptr},
    {"removeclickscreen", P, nullptr},
    {"disableui", P, nullptr},
    {"devicestate", P, nullptr},
    {"colors_changed", P, nullptr},
    {"paintovericon", P, nullptr},
    {"setprogress", P, nullptr},
    {"setprogresscolor", P, nullptr},
    {"startprogress", P, nullptr},
    {"stopprogress", P, nullptr},
    {"update_jpatcher_toolbars_unpinned_last_save_attr", P, nullptr},
    {"processactive", P, nullptr},
    {"addtempwindow", P, nullptr},
    {"removetempwindow", P, nullptr},
    {"showsidebarsearch", C, nullptr},
    // services to boxes and callers
    {"addmouselistener", P, nullptr},
    {"removemouselistener", P, nullptr},
    {"isboxshowing", P, nullptr},
    {"subpatcher", P, nullptr},
    {"patchercomponent", P, nullptr},
    {"patchercontentcomponent", P, nullptr},
    {"getholder", P, nullptr},
    {"getcomponent", P, nullptr},
    {"getframecomponent", P, nullptr},
    {"getframecomponent_nosearch", P, nullptr},
    {"mappingoverlaycomponent", P, nullptr},
    {"nativewindow", P, nullptr},
    {"getdevicescalefactor", P, nullptr},
    {"boxcomponent", P, nullptr},
    {"rootpatcherview", P, nullptr},
    {"currenttabpatcherview", P, nullptr},
    {"setcontainedcomponent", P, nullptr},
    {"setcontainedcomponentnotransform", P, nullptr},
    {"getcontainedcomponent", P, nullptr},
    {"forgetcontainedcomponent", P, nullptr},
    {"tinge", P, nullptr},
    {"fadetinge", P, nullptr},
    {"showtarget", P, nullptr},
    {"invalidateboxlayer", P, as_method(&patcherview_invalidateboxlayer)},
    {"removeboxlayer", P, as_method(&patcherview_removeboxlayer)},
    {"getboxlayer", P, as_method(&patcherview_getboxlayer)},
    {"getjgraphics", P, as_method(&patcherview_getjgraphics_method)},
    {"invalidateallboxlayers", P, as_method(&patcherview_invalidateallboxlayers)},
    {"isinterestedinfiledrag", P, nullptr},
    {"dragenter", P, nullptr},
    {"dragmove", P, nullptr},
    {"dragexit", P, nullptr},
    {"dropfiles", P, nullptr},
    {"setchildcomponent", P, nullptr},
    {"updateoffset", P, nullptr},
    {"hasfocus", P, nullptr},
    // find bar
    {"updatefind", P, nullptr},
    {"executefind", P, nullptr},
    {"findnextclicked", P, nullptr},
    {"findprevclicked", P, nullptr},
    {"findselectallclicked", P, nullptr},
    {"findtextchanged", P, nullptr},
    {"findreturnkeypressed", P, nullptr},
    {"findresults1clicked", P, nullptr},
    {"findresults2clicked", P, nullptr},
    {"finddoneclicked", P, nullptr},
    {"find_enableselectall", P, nullptr},
    {"find_active", P, nullptr},
    {"getfindtext", P, nullptr},
    {"setfindtext", P, nullptr},
    {"getfindflags", P, nullptr},
    {"setfindflags", P, nullptr},
    {"setfindresult1text", P, nullptr},
    {"setfindresult2text", P, nullptr},
    {"setfindenablement", P, nullptr},
    // mapping mode
    {"showmappings", C, nullptr},
    {"enablemidimapping", C, nullptr},
    {"enablekeymapping", C, nullptr},
    {"midimap", C, nullptr},
    {"keymap", C, nullptr},
    {"enableformapping", C, nullptr},
    {"deletemapping", C, nullptr},
    {"mappingenabled", P, nullptr},
    {"getlearningfocusbox", P, nullptr},
    {"setlearningfocusbox", P, nullptr},
    {"repaintlearningfocusbox", P, nullptr},
    // console
    {"showtab", P, nullptr},
};

void add_methods(kivclass* c)
{
    for (const Method& m : kMethods) {
        if (!m.fn)
            continue;
        switch (m.kind) {
        case Kind::priv:
            class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
            break;
        case Kind::list:
            class_addmethod(c, m.fn, m.name, atomtype_gimme, 0);
            break;
        case Kind::command:
            class_addcommand(c, m.fn, nullptr, nullptr, m.name);
            break;
        }
    }
}

// Commands whose routing differs from the others.
void add_command_flags()
{
    s_commandflags = hashtab_new(0);
    for (const char* name : {"showmappings", "showsidebarsearch"})
        hashtab_storelong(s_commandflags, gensym(name), 1);
}

}  // namespace

kivclass* view_class()
{
    return s_class;
}

}  // namespace kiv::patcherview

extern "C" void patcherview_initclass(void)
{
    using namespace kiv::patcherview;
    if (s_class)
        return;
    kivclass* c = class_new("patcherview", as_method(&view_new), as_method(&view_free), sizeof(t_patcherview),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_patcherview, obex));
    add_attributes(c);
    add_methods(c);
    add_command_flags();
    class_register(gensym("nobox"), c);
    s_class = c;
}
