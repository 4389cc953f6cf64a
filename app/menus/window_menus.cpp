// Command states for the front window, and the Window menu's list of windows.
#include "menus/window_menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jm.h"
#include "kiv/jwind_list.h"
#include "kiv/symbol.h"
#include "shell/key_state.h"

namespace {

// Sets the states of the menu commands for the window in front, and lists the open windows in the
// Window menu. interface_setmenus_forwindow falls back to interface_setmenus_default when there is
// no window or it is not a "jwind", and does nothing else while s_editmenuoverride is set.
// interface_listwindows has the "jwind" class call add_window for its windows, sorts the shared
// list, and stores each window's pointer in its menu item. interface_selectwindow_fromcmd reads
// that pointer back and must check it first, since the window may be gone by then.
bool s_editmenuoverride = false;

struct WindowItem {
    object* window;
    std::string title;
};

// Rebuilt by each listing.
std::vector<WindowItem>& window_list()
{
    static std::vector<WindowItem> items;
    return items;
}

object* application()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

object* app_window(const char* attribute)
{
    object* app = application();
    return app != nullptr ? static_cast<object*>(object_attr_getobj(app, gensym(attribute))) : nullptr;
}

bool answers(object* x, const char* message)
{
    // Lets callers skip a message the object has no method for; a null object answers nothing.
    return x != nullptr && zgetfn(x, gensym(message)) != nullptr;
}

object* bound(const char* name)
{
    return static_cast<object*>(gensym(name)->binding);
}

std::string title_of(object* window)
{
    symbol* title = window != nullptr ? object_attr_getsym(window, gensym("title")) : nullptr;
    // An empty title counts as a missing one, so the menu never gets a blank row.
    return title != nullptr && title->name[0] != '\0' ? title->name : "<untitled>";
}

t_atom_long add_window(object*, void*, t_jwind* w)
{
    auto* window = reinterpret_cast<object*>(w);
    if (object_attr_getlong(window, gensym("listwindow")) != 0 && object_attr_getlong(window, gensym("visible")) != 0)
        window_list().push_back({window, title_of(window)});
    return 0;
}

// The "jwind" class's iterate method over every window object.
void iterate_windows()
{
    using iterate_fn = t_atom_long (*)(object*, void*, t_jwind*);
    using iterate_method = void* (*)(void*, iterate_fn, void*);
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jwind"));
    // The method is looked up on the class and called without an object; if the class or the
    // method is missing, the list just stays empty.
    method m = c != nullptr ? class_method(c, gensym("iterate")) : nullptr;
    if (m != nullptr)
        reinterpret_cast<iterate_method>(reinterpret_cast<void*>(m))(nullptr, &add_window, nullptr);
}

// A window held by an item may have closed since the listing.
bool still_open(object* window)
{
    // Compares pointers only and never reads the window, so a pointer to a closed window does no
    // harm here.
    for (long i = 0, n = jwind_getcount(); i < n; ++i)
        if (reinterpret_cast<object*>(jwind_getat(i)) == window)
            return window != nullptr;
    return false;
}

void tell_menubar(const t_jmenuitem* item)
{
    object* menubar = bound("menubar");
    if (item == nullptr || menubar == nullptr)
        return;
    atom a;
    atom_setlong(&a, item->position);
    object_method_typed(menubar, gensym("windowmenuindex"), 1, &a, nullptr);
}

}  // namespace

object* interface_gettopwindow(void)
{
    return app_window("activewindow");
}

object* interface_gettopnonfloatingwindow(void)
{
    return app_window("activenonfloatingwindow");
}

void interface_editmenuoverride_enable(long flag)
{
    s_editmenuoverride = flag != 0;
}

void interface_setmenus_default(void)
{
    jmenu_command_enableall_fortarget(gensym("owner"), 0);
    jmenu_command_enableall_fortarget(gensym("window"), 0);
    // Comes after the two calls that disable by target, so that these six commands end up enabled
    // whatever their target is.
    if (s_editmenuoverride)
        for (const char* name : {"cut", "copy", "paste", "undo", "redo", "selectall"})
            jmenu_command_enable(gensym(name), 1);
}

void interface_setmenus_forwindow(object* window, void* menu)
{
    if (s_editmenuoverride) {
        interface_setmenus_default();
        return;
    }
    // A target window set in the menu module takes the place of the one passed in, even when that
    // is null.
    if (object* target = jmenu_gettargetwind())
        window = target;
    t_jmenuobj* reference = nullptr;
    if (menu != nullptr) {
        reference = reinterpret_cast<t_jmenuobj*>(jm_getreference(static_cast<t_jm*>(menu)));
        // A platform menu without a menu object behind it returns before any command state is
        // touched. Below, reference is null only when no menu was given.
        if (reference == nullptr)
            return;
    }
    object* assoc = nullptr;
    if (window != nullptr) {
        if (object_classname(window) == gensym("jwind"))
            jmenu_command_enableall_fortarget(gensym("window"), 1);
        else
            interface_setmenus_default();
        if (answers(window, "getassoc"))
            assoc = static_cast<object*>(object_method(window, gensym("getassoc")));
        // An object bound to "closetarget" that answers "enableclose" decides about "close" before
        // the window does. Otherwise the window's "canclose" decides, and a window that does not
        // answer it gets "close" disabled.
        object* closetarget = bound("closetarget");
        if (answers(closetarget, "enableclose"))
            jmenu_command_enable(gensym("close"), object_method(closetarget, gensym("enableclose")) != nullptr);
        else
            jmenu_command_enable(gensym("close"), answers(window, "canclose") &&
                                                      object_method(window, gensym("canclose")) != nullptr);
        // Selecting the window that is already on top would change nothing, so the command is off
        // for it.
        jmenu_command_enable(gensym("selectwindow"), window != reinterpret_cast<object*>(jwind_gettopwindow()));
    } else {
        interface_setmenus_default();
    }
    if (reference != nullptr) {
        // assoc is still null here when the window does not answer "getassoc" or there is no
        // window.
        if (answers(reinterpret_cast<object*>(reference), "update"))
            jmenu_update(reference, assoc);
        if (reference->id == gensym("windowmenu") || reference->id == gensym("windowsubmenu"))
            jmenu_command_invalidate(gensym("window"), nullptr, nullptr);
    }
    jmenu_command_setstate(gensym("showmatrixprobe"), bound("__zyt_matrix_probe_receive") != nullptr);
}

void interface_listwindows(t_jmenuobj* menu, t_jcommand* cmd)
{
    auto& items = window_list();
    // add_window only appends, so without this the windows of the last listing would appear again.
    items.clear();
    jmenu_clearenums(menu, cmd);
    iterate_windows();
    // Titles are compared by bytes, so "Zebra" comes before "apple". Only the first 511 bytes
    // count, and windows with equal titles keep the order of the iteration.
    std::stable_sort(items.begin(), items.end(), [](const WindowItem& a, const WindowItem& b) {
        return std::strncmp(a.title.c_str(), b.title.c_str(), 511) < 0;
    });
    for (const WindowItem& w : items) {
        t_jmenuitem* item = nullptr;
        jmenu_addenum2(menu, cmd, w.title.c_str(), &item);
        // The item holds the bare pointer and does not keep the window alive, hence the still_open
        // test when it is chosen.
        if (item != nullptr)
            item->value = reinterpret_cast<t_ptr_int>(w.window);
    }
}

void interface_selectwindow_fromcmd(t_atom_long cmdid)
{
    t_jmenuitem* item = jmenuitem_fromid(cmdid);
    auto* held = item != nullptr ? reinterpret_cast<object*>(item->value) : nullptr;
    // still_open has to come first, because answers reads the object.
    if (still_open(held) && answers(held, "getwind"))
        if (auto* window = static_cast<object*>(object_method(held, gensym("getwind")))) {
            if (OptionKeyDown())
                object_method(window, gensym("movetomainscreen"));
            object_method(window, gensym("bringtofront"));
        }
    // Told even when the window has closed and nothing was brought to the front; tell_menubar
    // itself ignores a null item.
    tell_menubar(item);
}

void interface_menubar_process(t_atom_long cmdid)
{
    tell_menubar(jmenuitem_fromid(cmdid));
}
