// The console window controller's commands and their enablers, saving the console's text, the
// inspector and the other methods its menus, toolbars and window ask for.
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "console/eventviewer_component.h"
#include "console/eventviewer_model.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/fileops.h"
#include "kiv/jfontpanel.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "kiv/viewanswers.h"
#include "menus/jmenu.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;

constexpr t_fourcc kText = 0x54455854;  // 'TEXT'

// Null entries are dropped and a missing viewerbox gives an empty list, so a caller that has
// tested empty() can use front() without a null check.
std::vector<Postrow*> selected(t_kivwindowcontroller* x)
{
    std::vector<Postrow*> rows;
    for (Postrow* r : x->viewerbox ? kivviewerbox_makeselectedarray(x->viewerbox) : std::vector<Postrow*>{})
        if (r)
            rows.push_back(r);
    return rows;
}

object* box_of(object* o)
{
    void* box = nullptr;
    object_obex_lookup(o, gensym("#B"), &box);
    return static_cast<object*>(box);
}

void* result(bool done)
{
    return reinterpret_cast<void*>(t_atom_long(done ? 1 : 0));
}

void* cmd_copy(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    const std::string text = kivwindow_gettext(selected(x));
    if (!text.empty())
        systemclip_puttext_open(text.c_str(), text.size());
    return result(x->viewerbox != nullptr);
}

void* cmd_clr(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    if (x->viewerbox && x->viewerbox->data)
        kivwindow_delete(x->viewerbox->data, selected(x));
    return result(x->viewerbox != nullptr);
}

void* cmd_cut(t_kivwindowcontroller* x, symbol* s, void* a, void* b, void* c)
{
    // The copy has to come first: it reads the selected rows, which cmd_clr then hands to
    // kivwindow_delete. The answer is that of cmd_clr.
    cmd_copy(x, s, a, b, c);
    return cmd_clr(x, s, a, b, c);
}

t_atom_long en_selection(t_kivwindowcontroller* x, symbol*)
{
    return !selected(x).empty();
}

t_atom_long en_always(t_kivwindowcontroller*, symbol*)
{
    return 1;
}

void* cmd_selectall(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    EventViewerComponent* c = x->viewerbox ? kivviewerbox_component(x->viewerbox, nullptr) : nullptr;
    // The last index is inclusive, so 5 rows select 0 to 4. With no rows the range would be 0 to
    // -1, hence the test.
    if (c && c->list().getNumRows() > 0)
        c->list().selectRangeOfRows(0, c->list().getNumRows() - 1);
    return result(c != nullptr);
}

// Reaches the window by way of the patcher's first view. When the patcher, the view or the window
// is missing, nothing is sent, and the save commands still answer 1.
void window_command(t_kivwindowcontroller* x, const char* command)
{
    object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    if (object* window = view ? patcherview_get_window(view) : nullptr)
        object_method(window, gensym(command));
}

void* cmd_windsaveas(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    window_command(x, "saveas");
    return result(true);
}

void* cmd_windsave(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    window_command(x, "save");
    return result(true);
}

void* cmd_showonlyerrors(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    x->showonlyerrors = !x->showonlyerrors;
    if (x->viewerbox) {
        object_method(x->viewerbox, gensym("showonlyerrors"), reinterpret_cast<void*>(t_atom_long(x->showonlyerrors)));
        kivviewerbox_refresh(x->viewerbox);
    }
    // The shared setting follows the standalone controller alone; a toggle in another controller
    // changes that controller and its viewer and leaves the setting as it is.
    if (x == kivwindowcontroller_standalone())
        s_kivwindowcontroller_showonlyerrors = x->showonlyerrors;
    return result(x->viewerbox != nullptr);
}

// An enabler is also where the menu item's state is set: it passes the current flag on and then
// answers 1, so the command stays enabled whether the flag is on or off.
t_atom_long en_showonlyerrors(t_kivwindowcontroller* x, symbol* s)
{
    jmenu_command_setstate(s, x->showonlyerrors);
    return 1;
}

object* referent_of_selected(t_kivwindowcontroller* x)
{
    const std::vector<Postrow*> rows = selected(x);
    return rows.empty() ? nullptr : referent_of(rows.front());
}

void* cmd_reveal(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    if (x->viewerbox)
        kivviewerbox_reveal(x->viewerbox);
    return result(x->viewerbox != nullptr);
}

t_atom_long en_reveal(t_kivwindowcontroller* x, symbol*)
{
    // Exactly one row must be selected, so two rows disable the command even if both have live
    // referents. The && also turns the pointer into 0 or 1.
    return selected(x).size() == 1 && referent_of_selected(x);
}

// The active window's command target and its root view.
void active_target(object*& target, object*& root)
{
    // Both start as null and root is asked of target, so a non-null root implies a non-null
    // target. With no active target the two are equal, both null, which the comparisons in
    // cmd_dialog have to allow for.
    target = root = nullptr;
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    object* window = app ? static_cast<object*>(object_attr_getobj(app, gensym("activewindow"))) : nullptr;
    target = window ? static_cast<object*>(object_attr_getobj(window, gensym("commandtarget"))) : nullptr;
    if (target)
        root = static_cast<object*>(object_method(target, gensym("rootpatcherview")));
}

// The first selected row decides. If it has a live referent, that object is inspected directly
// when the target is the root view (or both are null); otherwise its box goes to the root's
// inspector, if there is a root. A row without a referent gives 0. With no row selected, the
// root's inspector is called without arguments if there is a root and the target differs from it;
// otherwise the answer is -1.
void* cmd_dialog(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    object *target = nullptr, *root = nullptr;
    active_target(target, root);
    const std::vector<Postrow*> rows = selected(x);
    if (!rows.empty()) {
        object* referent = referent_of(rows.front());
        if (!referent)
            return result(false);
        if (target == root) {
            object_inspect(1, &referent);
        } else if (root) {
            atom a;
            atom_setobj(&a, box_of(referent));
            atom rv;
            object_method_typed(root, gensym("inspector"), 1, &a, &rv);
        }
        return result(true);
    }
    if (target == root || !root)
        return reinterpret_cast<void*>(t_atom_long(-1));
    atom rv;
    object_method_typed(root, gensym("inspector"), 0, nullptr, &rv);
    return result(true);
}

t_atom_long en_dialog(t_kivwindowcontroller* x, symbol*)
{
    object *target = nullptr, *root = nullptr;
    active_target(target, root);
    return kivwindowcontroller_dialogenabled(x, target, root);
}

void* cmd_kivclearall(t_kivwindowcontroller*, symbol*, void*, void*, void*)
{
    // The data cleared is that of kivwindow_global, whichever controller got the command.
    if (auto* data = reinterpret_cast<t_kivwindow*>(kivwindow_global()))
        kivwindow_clear(data);
    return result(true);
}

void* cmd_closesidebar(t_kivwindowcontroller*, symbol*, void*, void*, void*)
{
    object *target = nullptr, *root = nullptr;
    active_target(target, root);
    if (root)
        object_method(root, gensym("closesidebar"));
    return result(true);
}

void* cmd_sidebarpatcher(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    x->sidebarpatcher = !x->sidebarpatcher;
    object* tab = nullptr;
    if (x->rootpatcherview)
        object_method(x->rootpatcherview, gensym("currenttabpatcherview"), &tab);
    object* patcher = tab ? static_cast<object*>(object_attr_getobj(tab, gensym("patcher"))) : nullptr;
    if (patcher && x->viewerbox) {
        // The filter gets the patcher of the tab that is current now, or null when the flag is
        // off. The model has to apply it with updateData before the viewer is refreshed.
        x->viewerbox->model->filter().sidebarpatcher = x->sidebarpatcher ? patcher : nullptr;
        x->viewerbox->model->updateData();
        kivviewerbox_refresh(x->viewerbox);
    }
    return result(true);
}

t_atom_long en_sidebarpatcher(t_kivwindowcontroller* x, symbol* s)
{
    jmenu_command_setstate(s, x->sidebarpatcher);
    return 1;
}

// Serves table entries that exist for their enabler: class_addcommand gets an action and an
// enabler together, and titleenabler does its work in en_title.
void* cmd_nothing(t_kivwindowcontroller*, symbol*, void*, void*, void*)
{
    return nullptr;
}

t_atom_long en_title(t_kivwindowcontroller* x, symbol* s)
{
    const bool focus = x->patcherview && object_method(x->patcherview, gensym("hasfocus"));
    jmenu_command_setstate(s, focus);
    return 1;
}

void* cmd_addsearchrow(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    return kivwindowcontroller_addsearchrow(x);
}

void* cmd_now(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    x->now = !x->now;
    if (x->now && x->viewerbox)
        object_method(x->viewerbox, gensym("scrolltoend"));
    return result(true);
}

t_atom_long en_now(t_kivwindowcontroller* x, symbol* s)
{
    jmenu_command_setstate(s, x->now);
    return 1;
}

void* cmd_showtimestamps(t_kivwindowcontroller* x, symbol*, void*, void*, void*)
{
    x->showtimestamps = !x->showtimestamps;
    // The lines are rebuilt when the model's setting differs from the flag, so a model that
    // already agrees costs no rebuild. The setting has to change before rebuildLines, and the
    // refresh comes last to show the new lines.
    if (x->viewerbox && x->viewerbox->model->getShowTimes() != bool(x->showtimestamps)) {
        x->viewerbox->model->setShowTimes(x->showtimestamps);
        x->viewerbox->model->rebuildLines();
        kivviewerbox_refresh(x->viewerbox);
    }
    if (x == kivwindowcontroller_standalone())
        s_kivwindowcontroller_showtimestamps = x->showtimestamps;
    return result(true);
}

t_atom_long en_showtimestamps(t_kivwindowcontroller* x, symbol* s)
{
    jmenu_command_setstate(s, x->showtimestamps);
    return 1;
}

t_atom_long updatecommand(t_kivwindowcontroller* x, symbol* command, t_atom_long* out)
{
    if (out)
        *out = 1;
    return object_commandenabled(x, command);
}

t_atom_long caninspect(t_kivwindowcontroller*)
{
    return 1;
}

// Answers a list of one type. The block comes from sysmem_newptr and is not freed here, so it
// passes to the caller. Both out pointers are checked before anything is allocated, and a failed
// allocation leaves the count untouched.
t_kiv_err gettypelist(t_kivwindowcontroller*, t_atom_long* count, t_fourcc** types)
{
    if (!count || !types)
        return -1;
    *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(sizeof(t_fourcc)));
    if (!*types)
        return -1;
    **types = kText;
    *count = 1;
    return 0;
}

t_kiv_err getdefext(t_kivwindowcontroller*, char* ext)
{
    if (!ext)
        return -1;
    // This writes 5 bytes, the final zero included, so the caller's buffer must have room for
    // them.
    std::strcpy(ext, ".txt");
    return 0;
}

t_kiv_err getdeftype(t_kivwindowcontroller*, t_fourcc* type)
{
    if (!type)
        return -1;
    *type = kText;
    return 0;
}

void refreshcommands(t_kivwindowcontroller* x)
{
    object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    if (view)
        object_method(view, gensym("commandupdate"));
}

void performsearch(t_kivwindowcontroller* x, const char* text)
{
    if (!x->viewerbox)
        return;
    x->viewerbox->model->setTextFilter(text ? text : "");
    kivviewerbox_refresh(x->viewerbox);
}

void fontinfochanged(t_kivwindowcontroller* x)
{
    symbol* name = nullptr;
    double size = 0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    // name and size start as null and 0, so a panel that fills in nothing cannot overwrite the
    // shared font. The shared font follows the standalone controller; other controllers change
    // just their own viewer.
    if (x == kivwindowcontroller_standalone() && name && size > 0) {
        s_kivwindowcontroller_fontname = name;
        s_kivwindowcontroller_fontsize = size;
    }
    if (x->viewerbox)
        kivviewerbox_setfont(x->viewerbox, name, size);
}

t_kiv_err saveto(t_kivwindowcontroller* x, const char* name, short path)
{
    return kivwindowcontroller_saveto(x, name, path);
}

// Answers one box at most: that of the first selected row whose live referent has one. If row 1
// has no referent and rows 2 and 3 have boxes, the answer is the box of row 2 and row 3 is not
// looked at. With no box at all the count is 0 and the result -1.
t_kiv_err selectedboxes_get(t_kivwindowcontroller* x, void*, long* ac, atom** av)
{
    for (Postrow* row : selected(x)) {
        object* referent = referent_of(row);
        object* box = referent ? box_of(referent) : nullptr;
        if (!box)
            continue;
        char alloc = 0;
        if (!ac || !av || atom_alloc(ac, av, &alloc) != 0)
            return -1;
        *ac = 1;
        atom_setobj(*av, box);
        return 0;
    }
    if (ac)
        *ac = 0;
    return -1;
}

void searchchanged(t_kivwindowcontroller* x)
{
    kivwindowcontroller_searchchanged(x);
}

t_searchrow* insertsearchrow(t_kivwindowcontroller* x, t_searchrow* row)
{
    return kivwindowcontroller_insertsearchrow(x, row);
}

t_kiv_err deletesearchrow(t_kivwindowcontroller* x, t_searchrow* row)
{
    return kivwindowcontroller_deletesearchrow(x, row);
}

}  // namespace

// A target other than the root enables the command whatever is selected; a target that is the root
// needs exactly one selected row with a live referent, so 2 rows give false.
bool kivwindowcontroller_dialogenabled(t_kivwindowcontroller* x, object* target, object* root)
{
    if (!target)
        return false;
    if (target != root)
        return true;
    const std::vector<Postrow*> rows = selected(x);
    return rows.size() == 1 && referent_of(rows.front());
}

t_kiv_err kivwindowcontroller_saveto(t_kivwindowcontroller* x, const char* name, short path)
{
    std::vector<Postrow*> rows;
    // Takes the rows of the model, not the selection. Without a viewer the list stays empty, and
    // an empty text ends the method before a file is created.
    if (x->viewerbox)
        rows = x->viewerbox->model->rows();
    const std::string text = kivwindow_gettext(rows);
    if (text.empty() || !name)
        return 0;
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, path, kText, &fh) != 0 || !fh)
        return 0;
    t_ptr_int count = t_ptr_int(text.size());
    sysfile_write(fh, &count, text.data());
    // Cuts the file at the new length: 300 bytes written over an old 500-byte file would otherwise
    // leave 200 old bytes at the end.
    sysfile_seteof(fh, t_ptr_uint(text.size()));
    sysfile_close(fh);
    return 0;
}

void kivwindowcontroller_addcommands(kivclass* c)
{
    struct Command {
        const char* name;
        method action;
        method enabler;
    };
    // as_method gives functions of different signatures one type, so the compiler cannot check a
    // row: an action must take the controller, the symbol and three pointers, an enabler the
    // controller and the symbol.
    const Command commands[] = {
        {"cut", as_method(&cmd_cut), as_method(&en_selection)},
        {"copy", as_method(&cmd_copy), as_method(&en_selection)},
        {"clr", as_method(&cmd_clr), as_method(&en_selection)},
        {"selectall", as_method(&cmd_selectall), as_method(&en_always)},
        {"windsaveas", as_method(&cmd_windsaveas), as_method(&en_always)},
        {"windsave", as_method(&cmd_windsave), as_method(&en_always)},
        {"showonlyerrors", as_method(&cmd_showonlyerrors), as_method(&en_showonlyerrors)},
        {"reveal", as_method(&cmd_reveal), as_method(&en_reveal)},
        {"dialog", as_method(&cmd_dialog), as_method(&en_dialog)},
        {"kivclearall", as_method(&cmd_kivclearall), as_method(&en_always)},
        {"closesidebar", as_method(&cmd_closesidebar), as_method(&en_always)},
        {"sidebarpatcherkivwindow", as_method(&cmd_sidebarpatcher), as_method(&en_sidebarpatcher)},
        {"sidebarsearchbarenabler", as_method(&cmd_nothing), as_method(&en_always)},
        {"titleenabler", as_method(&cmd_nothing), as_method(&en_title)},
        {"addsearchrow", as_method(&cmd_addsearchrow), as_method(&en_always)},
        {"now", as_method(&cmd_now), as_method(&en_now)},
        {"showtimestamps", as_method(&cmd_showtimestamps), as_method(&en_showtimestamps)},
    };
    for (const Command& k : commands)
        class_addcommand(c, k.action, k.enabler, nullptr, k.name);
    // These are registered as atomtype_cant because they take native C arguments such as pointers
    // and shorts, which a typed message of atoms cannot supply.
    struct {
        method fn;
        const char* name;
    } const cant[] = {
        {as_method(&updatecommand), "updatecommand"}, {as_method(&saveto), "saveto"},
        {as_method(&caninspect), "caninspect"},       {as_method(&gettypelist), "gettypelist"},
        {as_method(&getdefext), "getdefext"},         {as_method(&getdeftype), "getdeftype"},
        {as_method(&refreshcommands), "refreshcommands"}, {as_method(&performsearch), "performsearch"},
        {as_method(&fontinfochanged), "fontinfochanged"}, {as_method(&searchchanged), "searchchanged"},
        {as_method(&insertsearchrow), "insertsearchrow"}, {as_method(&deletesearchrow), "deletesearchrow"},
    };
    for (const auto& m : cant)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
    class_addattr(c, attribute_new("selectedboxes", gensym("object"), attrflag_nouserset,
                                   as_method(&selectedboxes_get), nullptr));
}

}  // namespace kiv::app
