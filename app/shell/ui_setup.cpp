#include "shell/ui_setup.h"

#include "alerts/alerts.h"
#include "browser/browser.h"
#include "browser/browsermodel.h"
#include "browser/categoryowner.h"
#include "browser/photogrid.h"
#include "appobject/app_keycommands.h"
#include "appobject/kivworkspace.h"
#include "appobject/userhistory.h"
#include "browser/patcherbrowser.h"
#include "browser/sidebarsearch.h"
#include "browser/unibrowser.h"
#include "browser/unibrowser_search.h"
#include "collections/collection.h"
#include "collections/collection_chooser.h"
#include "collections/objectcollection.h"
#include "projects/projectsave.h"
#include "projects/projectview.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/watchpoints_window.h"
#include "dependencies/dependencylist.h"
#include "devicewindow/arvowind.h"
#include "docs/clue.h"
#include "docs/helpover.h"
#include "lessons/lesson.h"
#include "lessons/lessonbrowser.h"
#include "lessons/lessonwindow.h"
#include "tours/tourguide.h"
#include "docs/objdata.h"
#include "docs/palettepopup.h"
#include "docs/refbar.h"
#include "docs/refbarwindow.h"
#include "docs/refpage.h"
#include "drawer/drawer_controller.h"
#include "drawer/drawer_install.h"
#include "frame/save_by_name.h"
#include "menus/jmenubar.h"
#include "menus/window_menus.h"
#include "extras/extras.h"
#include "menus/view_edit_commands.h"
#include "packages/packages.h"
#include "shell/jglbox.h"
#include "tabs/patcher_tabs.h"
#include "textwindows/text_windows.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_caption.h"
#include "window/window_setup.h"
#include "kiv/audiodevices.h"
#include "kiv/pluginwrapper.h"
#include "kiv/calendar.h"
#include "kiv/caption.h"
#include "kiv/chooser.h"
#include "kiv/close_button.h"
#include "kiv/codebox.h"
#include "kiv/collective.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/dictview.h"
#include "kiv/dragdata.h"
#include "kiv/fileref.h"
#include "kiv/draglist.h"
#include "playlist/playlist_setup.h"
#include "kiv/path.h"
#include "kiv/jaccess.h"
#include "kiv/jbpatcher.h"
#include "kiv/jboxlayer.h"
#include "kiv/jboxview.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorcell.h"
#include "kiv/jcolorpanel.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jcolorwell.h"
#include "kiv/jdatatree.h"
#include "kiv/jdataview.h"
#include "kiv/jdialog.h"
#include "kiv/jdrag.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jed.h"
#include "kiv/jinspector_box.h"
#include "kiv/jm.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jweb.h"
#include "kiv/devboxes.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpopupholder.h"
#include "kiv/jpreset.h"
#include "kiv/jstyle.h"
#include "kiv/jwind.h"
#include "kiv/keycommand.h"
#include "kiv/markup.h"
#include "kiv/mgraphics.h"
#include "kiv/patcherview_dataview.h"
#include "kiv/post.h"
#include "kiv/processfront.h"
#include "kiv/qd.h"
#include "kiv/small_boxes.h"
#include "kiv/sndfile.h"
#include "kiv/snapshotlistview.h"
#include "kiv/snapshotwindow.h"
#include "kiv/strutil.h"
#include "kiv/systemclip.h"
#include "kiv/systimer.h"
#include "kiv/toolbar_controls.h"

namespace kiv::app {
namespace {

// Logged at trace level.
constexpr long kUiSetupTrace = 0;

bool s_ui_setup_done = false;

// A step whose classes this program does not have, or that another layer's start makes.
void ui_step_elsewhere() {}

// The interface colours, which the look and feel and every later class read, then the toolkit
// with the program's look and feel and document windows.
void ui_step_initjuce()
{
    style_initclass();
    jcolor_initclass();
    jcolorlistener_initclass();
    dynamiccolor_init();
    install_window_services();
    // Subpatchers shown on tabs of their parent's window.
    if (install_patcher_tabs() != 0)
        kivlogger_log(nullptr, 4, "the patcher tab class could not be made");
    patcherview_initjuce();
}

// The window object, with the menu object of its menu bar, whose choices and shortcuts run
// menu commands for the front window; while a file panel is up the menus enable only the edit
// commands, and key commands run only where the application enables them.
void ui_step_jwind()
{
    jwind_initclass();
    jm_initclass();
    jmenubar_installshell();
    jdialog_setfilepanelhook(&interface_editmenuoverride_enable);
    keycommand_setenabler(&interface_keycommand_enabled);
    install_view_edit_commands();
}

// The patcher controller with the object box, inlet and outlet views and the undo manager it
// edits with; the recovery workspace with the undo logs of edited patchers.
void ui_step_controller()
{
    if (kiv_editor_init() != 0)
        kivlogger_log(nullptr, 4, "the object box class could not be made");
    install_workspace();
}

// Drops of sound files read their channel count.
void ui_step_soundfile()
{
    // The sound-file class the engine reads files with.
    jsoundfile_initclass();
    jpatcher_drop_set_soundchannels([](const char* name, long* channels) -> t_kiv_err {
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        if (path_frompathname(name, &path, file) != 0)
            return -1;
        // Only the channel count is wanted, so the file's type need not be registered.
        constexpr long kUntypedSound = 0x3F3F3F3F;  // '????'
        t_sndfileinfo info{};
        if (sndfile_info(file, path, kUntypedSound, &info) != 0)
            return -1;
        *channels = info.channels;
        return 0;
    });
}

// The console data (made at the kernel's start; nothing when it exists), its view box, whose
// colours follow the interface colours, and the window controller with the sidebar's panel.
void ui_step_kivwindow()
{
    kivwindow_initclass();
    kivviewerbox_initclass();
    kivwindowcontroller_initclass();
    drawercontroller_services()->consoleview = [](object*) { return kivwindowcontroller_drawer(); };
    sidebarsearch_install();
}

// The dependency lists a patcher keeps of the files it needs, and their records.
void ui_step_dependencylist()
{
    if (dependencylist_initclass() != 0)
        kivlogger_log(nullptr, 4, "the dependency list class could not be made");
}

void ui_step_dependency()
{
    if (dependency_initclass() != 0)
        kivlogger_log(nullptr, 4, "the dependency class could not be made");
}

// The file collections with their manager, whose names the chooser's menu lists.
void ui_step_collection()
{
    collection_initclass();
    kiv::app::install_chooser_collections(true);
}

void ui_step_jbpatcher()
{
    if (jbpatcher_initclass() != 0)
        kivlogger_log(nullptr, 4, "the bpatcher class could not be made");
}

// The table object, each patcher view that shows a data view getting its table.
void ui_step_dataview()
{
    jdataview_initclass();
    kiv::patcherview::install_dataview_host();
}

void ui_step_datatree()
{
    jdatatree_initclass();
    jdtquery_initclass();
}

// The program's own drags, drags from other applications read as file names, URLs and
// colours only, and the program brought to the front at a drop.
void ui_step_jdrag()
{
    jdrag_initclass();
    kiv::toolkit::install_external_drag_reader();
    kiv::toolkit::install_process_activation();
}

void ui_step_snapshotwindow()
{
    snapshotlistview_initclass();
    snapshotwindow_initclass();
}

// The text editor object behind text windows, and the code boxes.
void ui_step_jed()
{
    codebox_initclass();
    jed_initclass();
    install_text_windows();
}

// The object-info record of object lists, and the object categories.
void ui_step_objdata()
{
    objectinfo_initclass();
    objdata_init();
}

// The dictionary view box; the dict box's editor asks its questions in the program's alert.
void ui_step_dictionaryview()
{
    dictionaryview_initclass();
    install_dict_alerts();
}

// The drag list makes the playlist (and photo grid) views for its owner's patcher views.
void ui_step_draglist()
{
    draglist_initclass();
    kiv::app::playlist::install_views();
}

// Lessons: their records, the headmaster and the topics table.
void ui_step_lessons()
{
    lesson_initclass();
}

// The lesson browser, its list box and the lesson library.
void ui_step_lessonbrowser()
{
    lessonbrowser_initclass();
}

// The clue window takes the views' hover feedback and answers the clue table's lookups; help
// requests reach the documentation entry points.
void ui_step_helpover()
{
    jclue_install();
    refpage_install_openers();
    helpover_initclass();
}

// The active controls of patcher toolbars; a patcher's "toolbarid" reads the flags of the
// interface's toolbar of that name.
void ui_step_toolbarcontrols()
{
    toolbarcontrols_initclass();
    jpatcher_settoolbarflagslookup([](symbol* id, t_atom_long* flags) -> t_kiv_err {
        t_jtoolbar* toolbar = jtoolbar_lookup(id);
        if (!toolbar)
            return -1;
        *flags = toolbar->flags;
        return 0;
    });
}

void ui_step_colorpopup()
{
    colorpopup_initclass();
    // Data views show colour cells as swatches that open the colour popup.
    kiv::toolkit::set_colour_cell_maker(&kiv::controls::colour::make_colour_table_cell);
}

// The caption object, whose bubbles are toolbar captions.
void ui_step_caption()
{
    caption_initclass();
    kiv::controls::set_caption_maker(&make_toolbar_caption);
}

// Class names typed into object boxes are remembered and rank the completion's suggestions.
void ui_step_jnewobj()
{
    install_userhistory();
}

template <auto F>
void ui_ignoring_result()
{
    (void)F();
}

constexpr UiSetupStep kUiSetupSteps[] = {
    {"jboxview_init", ui_ignoring_result<&jboxview_init>},
    {"jpatcher_syms_init", ui_step_elsewhere},  // the kernel's common symbols
    {"mgraphics_initclass", ui_ignoring_result<&mgraphics_initclass>},
    {"jgraphics_init", ui_step_elsewhere},
    {"patcherview_initjuce", ui_step_initjuce},
    {"patcherview_initclass", ui_ignoring_result<&patcherview_initclass>},
    {"jwind_initclass", ui_step_jwind},
    {"jpatchline_initclass", ui_step_elsewhere},  // the patcher layer's
    {"jpatchercontroller_initclass", ui_step_controller},
    {"undomanager_initclass", ui_step_elsewhere},  // with the controller
    {"jsoundfile_initclass", ui_step_soundfile},
    {"localize_init", ui_step_elsewhere},  // the patcher layer's
    {"jnewobj_initclass", ui_step_jnewobj},
    {"textfield_initclass", ui_step_elsewhere},
    {"jinlet_initclass", ui_step_elsewhere},   // with the controller
    {"joutlet_initclass", ui_step_elsewhere},  // with the controller
    {"clipboard_initclass", ui_ignoring_result<&clipboard_initclass>},
    {"kivwindow_initclass", ui_step_kivwindow},
    {"cweb_initclass", ui_ignoring_result<&cweb_initclass>},
    {"jglbox_initclass", jglbox_initclass},
    {"qd_initclass", ui_ignoring_result<&qd_initclass>},
    {"jbpatcher_initclass", ui_step_jbpatcher},
    {"jpopupholder_initclass", ui_ignoring_result<&jpopupholder_initclass>},
    {"jgraphics_tester_initclass", ui_ignoring_result<&jgraphics_tester_initclass>},
    {"jdatatest_initclass", ui_ignoring_result<&jdatatest_initclass>},
    {"indexmap_initclass", ui_step_elsewhere},
    {"jdataview_initclass", ui_step_dataview},
    {"jdatatree_initclass", ui_step_datatree},
    {"jinspector_initclass", ui_ignoring_result<&jinspector_initclass>},
    {"jdrag_initclass", ui_step_jdrag},
    {"wiretap_initclass", ui_ignoring_result<&wiretap_initclass>},
    {"unibrowser_initclass", unibrowser_initclass},
    {"unibrowser_search_initclass", unibrowser_search_initclass},
    {"unibrowser_communicator_initclass", unibrowser_communicator_initclass},
    {"refbarwindow_initclass", ui_ignoring_result<&refbarwindow_initclass>},
    {"snapshotwindow_initclass", ui_step_snapshotwindow},
    {"jed_initclass", ui_step_jed},
    {"drawercontroller_initclass", install_drawer},
    {"jpreset_initclass", ui_ignoring_result<&jpreset_initclass>},
    {"boxlayer_initclass", ui_ignoring_result<&boxlayer_initclass>},
    {"arvowind_initclass", ui_ignoring_result<&arvowind_initclass>},
    {"dependencylist_initclass", ui_step_dependencylist},
    {"dependency_initclass", ui_step_dependency},
    {"objdata_init", ui_step_objdata},
    {"querykind_initclass", ui_ignoring_result<&querykind_initclass>},
    {"querylist_initclass", querylist_initclass},
    {"refbar_initclass", refbar_initclass},
    {"obc_initclass", obc_initclass},
    {"parameter_map_init", ui_step_elsewhere},  // with the patcher layer's parameters
    {"projectview_initclass", ui_ignoring_result<&projectview_initclass>},
    {"jpluginwrapper_initclass", ui_ignoring_result<&jpluginwrapper_initclass>},
    {"jaudiowrapper_initclass", ui_ignoring_result<&jaudiowrapper_initclass>},
    {"jipcwrapper_initclass", ui_step_elsewhere},
    {"colorpanel_initclass", ui_ignoring_result<&colorpanel_initclass>},
    {"markup_initclass", ui_ignoring_result<&markup_initclass>},
    {"dictionaryview_initclass", ui_step_dictionaryview},
    {"helpover_initclass", ui_step_helpover},
    {"draglist_initclass", ui_step_draglist},
    {"toolbarmeterslider_initclass", ui_step_toolbarcontrols},
    {"toolbarwuskstatus_initclass", ui_step_elsewhere},
    {"toolbarsearchbar_initclass", ui_step_elsewhere},
    {"toolbartitle_initclass", ui_step_elsewhere},
    {"viewzoommenu_initclass", ui_step_elsewhere},
    {"patcherbrowser_initclass", patcherbrowser_initclass},
    {"toolbartransport_initclass", ui_step_elsewhere},
    {"toolbarcalendar_initclass", ui_step_elsewhere},
    {"browsermodel_initclass", browsermodel_initclass},
    {"results_initclass", results_initclass},
    {"browsercategories_initclass", browsercategories_initclass},
    {"playcircle_initclass", playcircle_initclass},
    {"photogrid2_initclass", ui_ignoring_result<&photogrid2_initclass>},
    {"colorwell_initclass", ui_ignoring_result<&colorwell_initclass>},
    {"favoritesave_initclass", install_favoritesave_services},
    {"projectsave_initclass", ui_ignoring_result<&projectsave_initclass>},
    {"svgcolor_initclass", ui_ignoring_result<&svgcolor_initclass>},
    {"palettepopup_initclass", palettepopup_initclass},
    {"collection_initclass", ui_step_collection},
    {"lesson_initclass", ui_step_lessons},
    {"lessonwindow_initclass", lessonwindow_initclass},
    {"lessonbrowser_initclass", ui_step_lessonbrowser},
    {"closebutton_initclass", ui_ignoring_result<&closebutton_initclass>},
    {"calendargrid_initclass", ui_ignoring_result<&calendargrid_initclass>},
    {"calendar_init", ui_ignoring_result<&calendar_init>},
    {"calendarstream_initclass", ui_ignoring_result<&calendarstream_initclass>},
    {"coloreditor_initclass", ui_ignoring_result<&coloreditor_initclass>},
    {"colorpopup_initclass", ui_step_colorpopup},
    {"objectsearch_initclass", objectsearch_initclass},
    {"objectcollection_initclass", objectcollection_initclass},  // read back from the simple preferences
    {"caption_initclass", ui_step_caption},
    {"rectbar_initclass", ui_ignoring_result<&rectbar_initclass>},
    {"toolbarautosavesnapshot_initclass", ui_step_elsewhere},
    {"toolbarsnapshotmenu_initclass", ui_ignoring_result<&toolbarsnapshotmenu_initclass>},
    {"toolbaraudiopower_initclass", ui_step_elsewhere},
    {"jpatcher_registerfileformats", ui_step_elsewhere},  // with the patcher layer
    {"jboxgroup_initclass", ui_step_elsewhere},           // with the patcher view class
    {"tourguide_initclass", tourguide_initclass},
    {"jmidifile_initclass", ui_step_elsewhere},  // the kernel's
    {"chooser_initclass", ui_ignoring_result<&chooser_initclass>},
};

}  // namespace

const UiSetupStep* ui_setup_steps(size_t* count)
{
    *count = std::size(kUiSetupSteps);
    return kUiSetupSteps;
}

void jpatcher_api_init()
{
    if (s_ui_setup_done)
        return;
    s_ui_setup_done = true;
    for (const UiSetupStep& step : kUiSetupSteps) {
        kivlogger_log(nullptr, kUiSetupTrace, "-> %s(%s)", step.name, "");
        const double began = systimer_gettime();
        step.run();
        kivlogger_log(nullptr, kUiSetupTrace, "<- %s(%s): %0.3f\n", step.name, "", systimer_gettime() - began);
    }
}

void jpatcher_api_reset()
{
    s_ui_setup_done = false;
}

void mark_standalone_version(bool standalone)
{
    if (standalone)
        kivversion_set(static_cast<short>(static_cast<unsigned short>(kivversion()) + 0x4000));
}

void get_kivversion()
{
    mark_standalone_version(single_check() != 0);
}

// Only the program's own folders: the search path holds package folders, whose start-up
// files run, when the package is enabled, through startup_load_from_packages.
void startup_load(const char* foldername)
{
    if (!foldername || !*foldername)
        return;
    for (short base : {path_getsupportpath(), path_getapppath()}) {
        short path = 0;
        if (base && path_getpath(base, foldername, &path) == 0 && path) {
            startup_doload(path);
            return;
        }
    }
}

}  // namespace kiv::app

extern "C" short patcher_boxname(object*, object* box, symbol** name)
{
    if (!box || !name)
        return -1;
    *name = jbox_get_varname(box);
    return 0;
}
