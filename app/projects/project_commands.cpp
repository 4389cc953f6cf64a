// The commands a project answers as the target of a window's toolbar or menu, with their
// enablers, and "updatecommand". A handler's first argument, when given, is the caller's
// result atom.
#include <cstdio>

#include "filepreferences/filepreferences.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/filepanels.h"
#include "kiv/jdialog.h"
#include "kiv/jed.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/translate.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/watched_object.h"
#include "classes/method_call.h"
#include "menus/jmenu.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_model.h"
#include "projects/project_newfile.h"
#include "projects/project_organize.h"
#include "projects/project_window.h"
#include "projects/projectsave.h"

using kiv::objects::as_method;

namespace {

// Implements the commands a project answers and registers them on its class. The enablers answer 1
// or 0 from the project's current state, and the handlers mostly pass the work on to the
// consolidation, file and window functions. A command that arrives as a message goes through
// cmd_message, which hands the caller's result atom on to the handler. That atom may be null, so
// handlers write to it through a helper that checks. The command "addtemplatepatcher" differs,
// since its message function does the work itself.
void set_result(void* a, t_atom_long v)
{
    if (a)
        atom_setlong(static_cast<atom*>(a), v);
}

t_atom_long en_always(t_project*, symbol*)
{
    return 1;
}

t_atom_long en_has_path(t_project* x, symbol*)
{
    return project_has_realfolder(x, true) ? 1 : 0;
}

t_atom_long en_not_device(t_project* x, symbol*)
{
    return project_is_device(x) ? 0 : 1;
}

t_atom_long en_exportaqvd(t_project* x, symbol*)
{
    t_project_toplevelcount count{0, nullptr};
    project_iterate_specs(x, &project_itfn_counttoplevel, &count);
    // Exactly one top-level item is needed: with none or with two the command is disabled.
    if (count.count != 1 || !count.only)
        return 0;
    char name[MAX_PATH_CHARS];
    short vol = 0;
    // The one item must also be found on disk, in a folder other than PROJECT_NO_FOLDER.
    return project_locate_dataspec(x, count.only, name, &vol, nullptr) == 0 && vol != PROJECT_NO_FOLDER ? 1 : 0;
}

void* cmd_showprojectfolder(t_project* x, symbol*, void*, void*, void*)
{
    const short folder = project_getprojectfolder_impl(x, 1);
    if (!folder)
        return nullptr;
    // The workspace object exists only to carry this one message and is freed straight after it.
    if (object* ws = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("workspace"), 0, nullptr))) {
        object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(t_atom_long(folder)), nullptr);
        freeobject(ws);
    }
    return nullptr;
}

void* cmd_consolidate(t_project* x, symbol*, void*, void*, void*)
{
    // Three commands share this call and differ only in the two numbers: consolidate passes 1 and
    // 0, archive 1 and 1, deconsolidate 0 and 0.
    project_consolidate(x, 1, 0);
    return nullptr;
}

void* cmd_archive(t_project* x, symbol*, void*, void*, void*)
{
    project_consolidate(x, 1, 1);
    return nullptr;
}

void* cmd_deconsolidate(t_project* x, symbol*, void*, void*, void*)
{
    project_consolidate(x, 0, 0);
    return nullptr;
}

// Nothing is built from a project: say so rather than report a success.
void* cmd_savecoll(t_project* x, symbol*, void* a, void*, void*)
{
    set_result(a, 0);
    object_error(reinterpret_cast<object*>(x), "Building a collective from project %s is not supported.",
                 x->name ? x->name->name : "");
    return nullptr;
}

void* cmd_exportaqvd(t_project* x, symbol*, void* a, void*, void*)
{
    project_do_exportaqvd(x);
    set_result(a, 1);
    return nullptr;
}

void* cmd_projectviewmode(t_project* x, symbol*, void*, void*, void*)
{
    // Flips between 0 and 1; the value is also the check mark state that m_updatecommand reports.
    // Without a viewbox the new mode is simply kept.
    x->viewmode = x->viewmode ? 0 : 1;
    if (x->viewbox)
        object_method(x->viewbox, gensym("refresh"));
    return nullptr;
}

void* cmd_showitemdetails(t_project* x, symbol*, void*, void*, void*)
{
    x->detailsvisible = x->detailsvisible ? 0 : 1;
    // Goes through project_resized, where the view mode toggle only sends the viewbox a refresh.
    project_resized(x);
    return nullptr;
}

void* cmd_showprojectinspector(t_project* x, symbol*, void*, void*, void*)
{
    atom a;
    // The project travels to the inspector as its single creation argument.
    atom_setobj(&a, x);
    object_new_typed(gensym("nobox"), gensym("singleinspector"), 1, &a);
    return nullptr;
}

void* cmd_projectsearchpaths(t_project* x, symbol*, void*, void*, void*)
{
    // The window is made once and reused; later calls skip to the title and show it again. The
    // project owns it, and project_free_method frees it.
    if (!x->searchwindow) {
        atom a;
        atom_setobj(&a, x);
        x->searchwindow = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("filepreferences"), 1, &a));
        if (!x->searchwindow)
            return nullptr;
        object_attr_setlong(x->searchwindow, gensym("showincludeincollective"), 1);
        // Attaches the project to the window; project_free_method undoes this before it frees the
        // window.
        object_attach_byptr_register(x, x->searchwindow, gensym("nobox"));
    }
    // Set on every call, so a reused window gets its title again as well.
    atom title;
    atom_setsym(&title, gensym_tr("Project Search Paths"));
    object_attr_setvalueof(x->searchwindow, gensym("title"), 1, &title);
    filepreferences_doshow(x->searchwindow);
    return nullptr;
}

void* cmd_showopenactions(t_project* x, symbol*, void*, void*, void*)
{
    const short folder = project_getprojectfolder_impl(x, 1);
    char full[MAX_PATH_CHARS] = "";
    // A project without a real folder has no place for the file, so nothing is created or opened.
    if (!project_has_realfolder(x, true) || path_toabsolutesystempath(folder, "openactions.txt", full) != 0)
        return nullptr;
    // Creates an empty file so that the editor has one to open. The existence test protects the
    // user's text, because mode "w" would cut an existing file to zero length.
    if (!path_exists(folder, "openactions.txt"))
        if (std::FILE* f = std::fopen(full, "w"))
            std::fclose(f);
    jed_openfile("openactions.txt", folder);
    return nullptr;
}

void* cmd_addexistingfile(t_project* x, symbol*, void*, void*, void*)
{
    t_linklist* chosen = nullptr;
    // The project may go while the panel waits (its window closed).
    const kiv::toolkit::WatchedObject alive(&x->ob);
    // alive is asked only after the panel has returned, and from then on x may be used only if it
    // still answers. A list that was already handed over is freed on this path too.
    if (jdialog_open_dialog_multi(&chosen, 0, nullptr, 0) != 0 || !chosen || !alive.get()) {
        if (chosen)
            object_free(chosen);
        return nullptr;
    }
    for (t_atom_long i = 0, n = linklist_getsize(chosen); i < n; ++i) {
        auto* item = static_cast<t_filepanel_item*>(linklist_getindex(chosen, i));
        // Entries without a folder id or a file name are skipped, and the rest are still added.
        if (item && item->path && item->name[0])
            project_add_file(x, item->name, item->path, nullptr, nullptr);
    }
    object_free(chosen);
    // One update for the whole batch, after the loop, rather than one for each file.
    qelem_set(x->update);
    return nullptr;
}

void* cmd_addnewfile(t_project* x, symbol*, void*, void*, void*)
{
    project_do_add_newfile(x, nullptr, nullptr);
    return nullptr;
}

// The template's name comes as the message's first argument.
void* cmd_addtemplatepatcher(t_project* x, symbol*, long ac, atom* av)
{
    // A message without a symbol as its first argument is ignored, since there is no template to
    // look for.
    if (ac >= 1 && av && atom_gettype(av) == atomtype_symbol)
        project_add_templatepatcher(x, atom_getsym(av));
    return nullptr;
}

void* cmd_reloadproject(t_project* x, symbol*, void*, void*, void*)
{
    project_reload_later(x);
    return nullptr;
}

// The toolbar's search field hands its text as characters.
void* m_performsearch(t_project* x, const char* text)
{
    // Null text becomes an empty symbol, so gensym is never given null. Without a viewbox the text
    // is dropped.
    if (x->viewbox)
        object_attr_setsym(x->viewbox, gensym("filtertext"), gensym(text ? text : ""));
    return nullptr;
}

// The duplication itself runs through the Duplicate Project bar of the project window.
void* cmd_dupeproject(t_project* x, symbol* command, void* a, void*, void*)
{
    // The 1 says only that the command was taken; at this point nothing has been duplicated yet.
    set_result(a, 1);
    // The command symbol may be null, and the bar is then shown under "dupeproject".
    projectsave_show(x, command ? command : gensym("dupeproject"));
    return nullptr;
}

// Fills the handler slot for commands that do no work there: "sidebarsearchbarenabler" matters
// only for its enabler, and "addtemplatepatcher" acts through its message.
void* cmd_nothing(t_project*, symbol*, void*, void*, void*)
{
    return nullptr;
}

// A command sent as a message (a menu's or toolbar's choice): the handler runs with the
// caller's result atom, not with the message's arguments.
void* cmd_message(t_project* x, symbol* s, long, atom*, atom* result)
{
    // The message's own name serves as the command name, because project_class_addcommands
    // registers this function under the name of each command in its table.
    return object_handlecommand(x, s, result, nullptr, nullptr);
}

// Marks the command handled and answers whether it is enabled; the two view toggles show
// their state as the command's check mark.
void* m_updatecommand(t_project* x, symbol* command, long* handled)
{
    // Set before the enabled test, so a disabled command still counts as handled and the caller
    // can tell it from an unknown one.
    if (handled)
        *handled = 1;
    // With viewmode 1, "projectviewmode" gets state 1; commands other than these two keep whatever
    // state they have.
    if (command == gensym("projectviewmode") || command == gensym("showitemdetails"))
        jmenu_command_setstate(command, command == gensym("projectviewmode") ? x->viewmode : x->detailsvisible);
    return reinterpret_cast<void*>(object_commandenabled(x, command));
}

void* m_exportaqvd_internal(t_project* x)
{
    // Hands the export's own return value to the caller, widened to t_atom_long before it is
    // carried as a pointer.
    return reinterpret_cast<void*>(t_atom_long(project_do_exportaqvd(x)));
}

void* m_exportaqvdenable_internal(t_project* x)
{
    // Gives the same answer as the command's enabler; the symbol can be null because en_exportaqvd
    // ignores it.
    return reinterpret_cast<void*>(en_exportaqvd(x, nullptr));
}

}  // namespace

void project_class_addcommands(kivclass* c)
{
    // To add a command, add a row to the table below. The handler takes the project, the command
    // symbol and three pointers, the enabler the project and the symbol. as_method turns both into
    // the same type, so the compiler will not catch a wrong signature here.
    struct Row {
        const char* name;
        method handler;
        method enabler;
    };
    const method always = as_method(&en_always);
    const method haspath = as_method(&en_has_path);
    const Row rows[] = {
        {"showprojectfolder", as_method(&cmd_showprojectfolder), haspath},
        {"showprojectinspector", as_method(&cmd_showprojectinspector), always},
        {"projectsearchpaths", as_method(&cmd_projectsearchpaths), always},
        {"showopenactions", as_method(&cmd_showopenactions), haspath},
        {"addexistingfile", as_method(&cmd_addexistingfile), always},
        {"consolidate", as_method(&cmd_consolidate), haspath},
        {"archive", as_method(&cmd_archive), haspath},
        {"deconsolidate", as_method(&cmd_deconsolidate), haspath},
        {"savecoll", as_method(&cmd_savecoll), always},
        {"dupeproject", as_method(&cmd_dupeproject), as_method(&en_not_device)},
        {"exportaqvd", as_method(&cmd_exportaqvd), as_method(&en_exportaqvd)},
        {"projectviewmode", as_method(&cmd_projectviewmode), always},
        {"showitemdetails", as_method(&cmd_showitemdetails), always},
        {"sidebarsearchbarenabler", as_method(&cmd_nothing), always},
        {"addnewfile", as_method(&cmd_addnewfile), always},
        {"reloadproject", as_method(&cmd_reloadproject), always},
    };
    for (const Row& r : rows)
        class_addcommand(c, r.handler, r.enabler, as_method(&cmd_message), r.name);
    // Its message hands over its arguments.
    class_addcommand(c, as_method(&cmd_nothing), always, as_method(&cmd_addtemplatepatcher), "addtemplatepatcher");
    // These four are called with plain C arguments, so a caller has to pass exactly what each
    // signature lists, such as the long pointer of "updatecommand" or the characters of
    // "performsearch".
    class_addmethod(c, as_method(&m_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&m_exportaqvd_internal), "exportaqvd_internal", atomtype_cant, 0);
    class_addmethod(c, as_method(&m_performsearch), "performsearch", atomtype_cant, 0);
    class_addmethod(c, as_method(&m_exportaqvdenable_internal), "exportaqvdenable_internal", atomtype_cant, 0);
}
