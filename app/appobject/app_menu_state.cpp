// The application object's side of the menus: what a menu about to open refreshes, whether a
// command aimed at "kiv" is enabled and checked, and the enumerated menus it fills (colours,
// templates, the clippings of each domain).
#include "appobject/app_menu_state.h"
#include "appobject/clippings_filters.h"

#include <set>
#include <string>

#include "appobject/app_object_record.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/jm.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/msgstack.h"
#include "menus/jmenu.h"
#include "menus/jmenu_enumerate_path.h"
#include "menus/window_menus.h"
#include "packages/packages.h"
#include "prefs/preference_defaults.h"
#include "sched/scheduler.h"

namespace kiv::app {
namespace {

// The three paste-from context menus: their menu, their command, and whether the command's
// submenu was rebuilt since the last "dbupdated".
struct PasteFrom {
    const char* menu;
    const char* command;
    // Set when the menu opens and cleared by "dbupdated" or a reset. Opening the box menu twice
    // invalidates its command once; after "dbupdated" the next opening invalidates it again.
    bool uptodate;
};

PasteFrom s_pastefrom[] = {
    {"patchercontextmenu_box", "pastefrom_box", false},
    {"patchercontextmenu_dsp.wom", "pastefrom_dsp.wom", false},
    {"patchercontextmenu_zyt.wom", "pastefrom_zyt.wom", false},
};

// Owned here and lent out by templates_table. A new listing frees it through renew, so a caller
// has to fetch the pointer again each time and not keep it.
t_hashtab* s_templates = nullptr;
t_linklist* s_template_folders = nullptr;
t_jcommand* s_template_command = nullptr;
t_hashtab* s_clippings[3] = {nullptr, nullptr, nullptr};

void renew(t_hashtab*& table)
{
    if (table)
        object_free(table);
    table = hashtab_new(0);
}

void app_updatemenu(object* x, void* menu)
{
    auto* reference = menu ? reinterpret_cast<t_jmenuobj*>(jm_getreference(static_cast<t_jm*>(menu))) : nullptr;
    // A menu with no reference or no id skips only the paste-from check;
    // interface_setmenus_forwindow is still called for it.
    if (reference && reference->id)
        for (PasteFrom& p : s_pastefrom)
            if (reference->id == gensym(p.menu) && !p.uptodate) {
                p.uptodate = true;
                jmenu_command_invalidate(gensym(p.command), nullptr, x);
            }
    interface_setmenus_forwindow(interface_gettopwindow(), menu);
}

void app_refreshmenu(object*, symbol* command)
{
    jmenu_command_invalidate(command, nullptr, nullptr);
}

void app_dbupdated(object*)
{
    for (PasteFrom& p : s_pastefrom)
        p.uptodate = false;
}

void app_updateclippings(object* x)
{
    jmenu_command_invalidate(gensym("pastefrom"), nullptr, x);
}

bool scheduler_stopped()
{
    return sched::state().stop_count.load(std::memory_order_acquire) != 0;
}

t_atom_long app_updatecommand(object* x, symbol* name, t_atom_long*)
{
    if (!name)
        return -1;
    const std::string n = name->name;
    // These four are invalidated on each query. There is no return here: the name goes on to the
    // attribute lookup at the end.
    if (n == "openrecent" || n == "openrecentproject" || n == "subwindow" || n == "subwindow2")
        jmenu_command_invalidate(name, nullptr, nullptr);
    if (n == "tracestep" || n == "tracecontinue" || n == "traceabort")
        return msg_debug_canstep();
    if (n == "tracepause")
        return msg_debug_canpause();
    // Enabled only while the scheduler runs and "disableschedstop" is 0. "resume" is the reverse
    // of the scheduler half and ignores the preference.
    if (n == "stopscheduler")
        return preference_current_long("disableschedstop") != 0 ? 0 : !scheduler_stopped();
    if (n == "resume")
        return scheduler_stopped() ? 1 : 0;
    if (n == "reference") {
        auto* window = reinterpret_cast<t_kiv*>(x)->activewindow;
        if (!window)
            return 1;
        return reinterpret_cast<t_atom_long>(object_method(window, gensym("reference_enable"), name));
    }
    if (n == "newproj")
        return 1;
    // Any other name is tried as an attribute of the application object, and a long value becomes
    // the item's check mark. The atoms are freed outside the type test because a value of another
    // type also arrives in a block to be freed. Enabling is not decided here, hence the -1.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0 && ac >= 1 && av && atom_gettype(av) == atomtype_long)
        jmenu_command_setstate(name, static_cast<long>(atom_getlong(av)));
    if (av)
        sysmem_freeptr(av);
    return -1;
}

// ---- enumerated menus ----

void app_listcolors(object*, t_jmenuobj* menu, t_jcommand* command)
{
    for (int i = 0; i < 17; ++i)
        jmenu_addenum(menu, command, "");
}

void app_listfonts(object*, t_jmenuobj*, t_jcommand*) {}

short folder_of(t_linklist* list, t_atom_long i)
{
    // The folder lists hold path ids in place of pointers, so an id is cast back through intptr_t.
    // The items are therefore never objects to free, and the lists are released with
    // linklist_chuck.
    return static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(list, i)));
}

void app_listtemplates(object*, t_jmenuobj* menu, t_jcommand* command)
{
    if (s_template_folders)
        linklist_chuck(s_template_folders);
    s_template_folders = packages_createsubpathlist("templates", 1);
    const t_atom_long count = s_template_folders ? linklist_getsize(s_template_folders) : 0;
    if (count > 0) {
        t_hashtab* table = nullptr;
        // Only the "template" command renews and fills the table. Any other command lists the same
        // folders with no table, and a listing that finds no folders keeps the old one, so the
        // entries "template N" looks up stay as they were.
        if (command && command->message == gensym("template")) {
            renew(s_templates);
            table = s_templates;
        }
        for (t_atom_long i = 0; i < count; ++i) {
            const short folder = folder_of(s_template_folders, i);
            // 11 is 3 with the bit 8 added: the first folder starts the menu afresh and later ones
            // add to it. Three folders pass 3, 11, 11.
            jmenu_enumerate_path(menu, command, folder, i == 0 ? 3 : 11, nullptr, 0, table, nullptr);
            // A path already watched is left alone, so listing again does not stack up watches.
            if (command && !jcommand_iswatchingpath(command, folder))
                jcommand_watchpath(command, folder, nullptr);
        }
    }
    s_template_command = command;
}

short user_snippets()
{
    short user = 0;
    // 0 stands for no folder, whatever a failed call left in user.
    return path_getpath(path_userkivfolder(), "snippets", &user) == 0 ? user : 0;
}

// The folders of a clippings menu: the packages' "clippings" (the program's own included),
// then the user's own "snippets" folder and the packages' "snippets".
t_linklist* clippings_folders()
{
    t_linklist* all = packages_createsubpathlist("clippings", 1);
    t_linklist* snippets = packages_createsubpathlist("snippets", 0);
    if (!all)
        all = linklist_new();
    if (const short user = user_snippets())
        linklist_append(all, reinterpret_cast<void*>(static_cast<intptr_t>(user)));
    for (t_atom_long i = 0; snippets && i < linklist_getsize(snippets); ++i)
        linklist_append(all, linklist_getindex(snippets, i));
    if (snippets)
        linklist_chuck(snippets);
    return all;
}

// The menu title of a clippings folder: its parent's name ("User Snippets" for the user's
// own, "Q52" inside the program's resources folder); *parent is the parent's id.
std::string clippings_title(short folder, short* parent)
{
    char name[MAX_FILENAME_CHARS] = "";
    *parent = 0;
    path_getname(folder, name, parent);
    if (folder == user_snippets())
        return "User Snippets";
    const short support = path_getsupportpath();
    short up = *parent;
    // Climbs from the parent towards the root. For a folder inside x, with x inside the support
    // folder, the first pass sees x and moves up, and the second meets the support folder and
    // answers "Q52". A failed lookup, a folder that is its own parent, or 64 steps end the climb.
    for (int depth = 0; up && depth < 64; ++depth) {
        if (up == support)
            return "Q52";
        short next = 0;
        if (path_getname(up, name, &next) != 0 || next == up)
            break;
        up = next;
    }
    char parent_name[MAX_FILENAME_CHARS] = "";
    short ignored = 0;
    if (*parent)
        path_getname(*parent, parent_name, &ignored);
    return parent_name;
}

// Whether a start-up event is anywhere in the current chain of event contexts.
bool inside_startup()
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == EVENTCONTEXT_KIND_STARTUP)
            return true;
    return false;
}

void list_clippings(int domain, const char* domain_name, t_jmenu_filefilter filter, t_jmenuobj* menu,
                    t_jcommand* command)
{
    // Leaves before renew, so during start-up the table of an earlier listing stays in place.
    if (inside_startup())
        return;
    renew(s_clippings[domain]);
    t_linklist* folders = clippings_folders();
    // A submenu kept from an earlier listing is emptied before its first folder of this one
    // (folders with the same parent share it); later folders add to it.
    std::set<t_jmenuobj*> filled;
    for (t_atom_long i = 0; i < linklist_getsize(folders); ++i) {
        const short folder = folder_of(folders, i);
        short parent = 0;
        const std::string title = clippings_title(folder, &parent);
        // The parent id keeps two packages of the same name apart, and the domain name keeps the
        // three menus apart. Title "foo", domain "box" and parent 12 give
        // "enumeratepath_foo_box_12"; the "clippings" and "snippets" folders of one parent share
        // that id.
        const std::string id = "enumeratepath_" + title + "_" + domain_name + "_" + std::to_string(parent);
        t_jmenuobj* sub = jmenu_lookup(gensym(id.c_str()));
        const bool made = !sub;
        if (made)
            sub = jmenu_new(gensym(id.c_str()), gensym(title.c_str()), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0, 0, 0, nullptr);
        if (!sub)
            continue;
        // insert tells whether sub is new to this listing: one parent's "clippings" gets 3 and its
        // "snippets", coming later, gets 11.
        const long flags = filled.insert(sub).second ? 3 : 11;
        jmenu_enumerate_path(sub, command, folder, flags, filter, 0, s_clippings[domain], domain_name);
        if (made && menu)
            jmenu_addsubmenu(menu, sub, nullptr);
    }
    linklist_chuck(folders);
}

// Domain indexes the names, the filters and s_clippings alike, so the three orders must agree.
// Each domain needs a handler of its own because the method's arguments do not say which domain is
// meant.
template <int Domain>
void app_listclippings(object*, t_jmenuobj* menu, t_jcommand* command)
{
    static constexpr const char* names[] = {"box", "dsp.wom", "zyt.wom"};
    static constexpr t_jmenu_filefilter filters[] = {&clippings_filter_box, &clippings_filter_dsp,
                                                     &clippings_filter_zyt};
    list_clippings(Domain, names[Domain], filters[Domain], menu, command);
}

}  // namespace

t_hashtab* templates_table()
{
    return s_templates;
}

void menu_state_reset()
{
    for (PasteFrom& p : s_pastefrom)
        p.uptodate = false;
    for (t_hashtab*& t : s_clippings)
        if (t) {
            // Nulled after the release, so a second reset or a later renew does not free the same
            // table twice.
            object_free(t);
            t = nullptr;
        }
    if (s_templates) {
        object_free(s_templates);
        s_templates = nullptr;
    }
    if (s_template_folders) {
        linklist_chuck(s_template_folders);
        s_template_folders = nullptr;
    }
    s_template_command = nullptr;
}

void add_menu_state_messages(kivclass* c)
{
    // The handlers with atomtype_cant can take raw pointers such as menus and commands, which a
    // typed list of numbers and symbols does not describe. "updateclippings" alone is registered
    // without it.
    class_addmethod(c, app_method(&app_updatemenu), "updatemenu", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_refreshmenu), "refreshmenu", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_dbupdated), "dbupdated", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_updateclippings), "updateclippings", 0);
    class_addmethod(c, app_method(&app_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listcolors), "listcolors", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listfonts), "listfonts", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listtemplates), "listtemplates", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listclippings<0>), "listclippings_box", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listclippings<1>), "listclippings_dsp.wom", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_listclippings<2>), "listclippings_zyt.wom", atomtype_cant, 0);
}

}  // namespace kiv::app
