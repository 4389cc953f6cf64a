// The view's drawer width and sidebar tabs, its overlays (disable and freeze screens), the
// frame's click screen, temporary windows and the find bar's search run.
#include <cmath>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jdesktopui.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "overlays/overlays.h"
#include "view/patcherview_internal.h"
#include "view/view_geometry.h"
#include "view/view_methods.h"
#include "view/view_toolbars.h"

namespace kiv::patcherview {
namespace {

// The window object: the holder's "getwind" answer, else the view.
object* window_object(View* x)
{
    static symbol* s_getwind = gensym("getwind");
    if (x->holder && zgetfn(x->holder, s_getwind))
        return static_cast<object*>(object_method(x->holder, s_getwind));
    return reinterpret_cast<object*>(x);
}

// False only when the window object has a "hasgrow" attribute that is off.
bool has_grow(object* wind)
{
    static symbol* s_hasgrow = gensym("hasgrow");
    return !object_attr_get(wind, s_hasgrow) || object_attr_getchar(wind, s_hasgrow) != 0;
}

}  // namespace

t_atom_long view_getdrawerwidth(View* x, t_atom_long* width)
{
    const t_atom_long w = x->patcherframe ? x->patcherframe->getOpenDrawerWidth() : 0;
    if (width)
        *width = w;
    return w;
}

t_kiv_err view_get_drawerwidth(View* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (!ac || !av || atom_alloc_array(1, ac, av, &allocated) != 0 || !*av)
        return -1;
    *ac = 1;
    t_atom_long width = x->drawerwidth;
    if (!has_grow(window_object(x)) && x->component) {
        const auto view = x->component->getScreenBounds();
        t_rect display{};
        jmonitor_getdisplayrect_forpoint(1, t_pt{double(view.getRight()), double(view.getY())}, &display);
        width = static_cast<t_atom_long>(display.x + display.width - (view.getRight() + 40));
    }
    atom_setlong(*av, width);
    return 0;
}

void view_enterdrawer(View* x, object* host)
{
    if (!host || object_class(host) != view_class() || host == reinterpret_cast<object*>(x))
        return;
    auto* h = reinterpret_cast<View*>(host);
    if (!x->patcherframe)
        make_frame(x);
    if (!x->ownsholder && h->holder) {
        x->holder = h->holder;
        // The holder goes with the host view: let go of it then (see view_notify).
        object_attach_byptr(x, host);
    }
}

t_atom_long view_sidebartab_enable(View* x, symbol* command, symbol* tabname, t_atom_long needselection,
                                   t_atom_long* shown, t_atom_long setstate, t_atom_long windowonly)
{
    auto check = [command, setstate](t_atom_long state) {
        if (setstate && command && neighbours().menu_command_setstate)
            neighbours().menu_command_setstate(command, state);
    };
    View* root = root_view(x);
    PatcherFrame* f = root ? root->patcherframe : nullptr;
    object* wind = window_object(x);
    if (!f || !wind || !has_grow(wind))
        return 0;
    symbol* openTab = nullptr;
    if (f->getOpenDrawerWidth() > 0 && root->drawercontroller)
        openTab = object_attr_getsym(root->drawercontroller, gensym("activeviewname"));
    const t_atom_long state = needselection ? view_selinfo(x).boxCount : 1;
    if (windowonly) {
        if (!x->patcher || x->patcher->noedit || !x->holder)
            return 0;
        if (object_classname(x->holder) != gensym("jwind"))
            return 0;
    }
    if (!openTab || openTab != tabname) {
        check(0);
        return state;
    }
    check(state);
    if (shown)
        *shown = 1;
    return 1;
}

void view_updatelookandfeel(View* x)
{
    if (x->owner)
        object_method(x->owner, gensym("updatelookandfeel"));
}

t_atom_long view_disableui(View* x, t_atom_long flag)
{
    if (x->component)
        show_disable_screen(*x->component, flag != 0);
    return 0;
}

void view_devicestatechanged(View* x, t_atom_long kind, t_atom_long state)
{
    if (kind == 2 && x->component)
        show_freeze_screen(*x->component, state != 0);
}

void view_addclickscreen(View* x, object* owner, t_atom_long top, t_atom_long left, t_atom_long bottom,
                         t_atom_long right)
{
    if (x->patcherframe)
        x->patcherframe->addClickScreen(owner, juce::BorderSize<int>(int(top), int(left), int(bottom), int(right)));
}

void view_removeclickscreen(View* x)
{
    if (x->patcherframe)
        x->patcherframe->removeClickScreen();
}

void view_addtempwindow(View* x, object* window)
{
    if (!x->tempwindows)
        x->tempwindows = linklist_new();
    if (x->tempwindows)
        linklist_append(x->tempwindows, window);
}

void view_removetempwindow(View* x, object* window)
{
    if (x->tempwindows)
        linklist_chuckobject(x->tempwindows, window);
}

void view_processactive(View* x, t_atom_long flag)
{
    if (!x->tempwindows)
        return;
    symbol* s = gensym(flag ? "vis" : "invis");
    for (t_atom_long i = 0, n = linklist_getsize(x->tempwindows); i < n; ++i)
        object_method(linklist_getindex(x->tempwindows, i), s, x);
}

t_atom_long view_setsearchbartext(View* x, symbol* text)
{
    static symbol* s_item = gensym("sidebarsearchbar");
    PatcherFrame* f = frame_or_root_frame(x);
    object* bar = f ? f->getToolbarItemObject(s_item) : nullptr;
    if (!bar || object_classname(bar) != gensym("toolbarsearchbar"))
        return 0;
    object_method(bar, gensym("setsearchtext"), text ? text->name : "");
    return 1;
}

void view_tabmenu(View* x, char*, void* menu, void** result)
{
    if (auto popup = neighbours().tabmenu_popup)
        popup(reinterpret_cast<object*>(x), menu, result);
}

void view_tabmenu_result(View* x, char*, void*, t_atom_long choice)
{
    if (auto apply = neighbours().tabmenu_result)
        apply(reinterpret_cast<object*>(x), choice);
}

void view_popupmenu(View* x, void* menu, t_atom_long left, t_atom_long top)
{
    object* wind = window_object(x);
    if (auto popup = neighbours().menu_popup; popup && wind && menu)
        popup(menu, wind, left, top);
}

// Searches the patcher for the find bar's text and shows how many boxes matched.
void find_run(View* x)
{
    if (x->locked || !x->patcher)
        return;
    View* root = root_view(x);
    PatcherFrame* f = root ? root->patcherframe : nullptr;
    const juce::String text = f ? f->getFindText() : juce::String();
    const t_atom_long flags = f ? f->getFindFlags() : 0;
    sysmem_freeptr(x->findresults);
    sysmem_freeptr(x->findsubpatcherresults);
    x->findresults = x->findsubpatcherresults = nullptr;
    x->findresultcount = x->findsubpatchercount = 0;
    jpatcher_find(x->patcher, text.toRawUTF8(), flags, &x->findresultcount, &x->findresults,
                  &x->findsubpatchercount, &x->findsubpatcherresults);
    if (!f)
        return;
    // The subpatcher results come as pairs: patcher id, match count.
    const t_atom_long subpatchers = x->findsubpatchercount / 2;
    const t_atom_long matches = x->findresultcount;
    const juce::String first = juce::String::formatted("%ld %s", static_cast<long>(matches),
                                                       matches == 1 ? "match" : "matches");
    juce::String second;
    if (subpatchers == 1)
        second = juce::String::formatted("(%lld in a subpatcher)",
                                         static_cast<long long>(atom_getlong(x->findsubpatcherresults + 1)));
    else if (subpatchers > 1)
        second = juce::String::formatted("(%ld subpatchers have matches)", static_cast<long>(subpatchers));
    f->setFindResults(matches + subpatchers > 0, first, second);
}

}  // namespace kiv::patcherview

extern "C" t_atom_long patcherview_sidebartab_enable(object* view, symbol* command, symbol* tabname,
                                                     t_atom_long needselection, t_atom_long* shown,
                                                     t_atom_long setstate, t_atom_long windowonly)
{
    if (!view || object_classname(view) != gensym("patcherview"))
        return 0;
    return kiv::patcherview::view_sidebartab_enable(reinterpret_cast<t_patcherview*>(view), command, tabname,
                                                    needselection, shown, setstate, windowonly);
}
