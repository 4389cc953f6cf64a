// The patcher's notifications about itself, its cords and its boxes, routed by name.
#include <string_view>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jboxgeometry.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

// Dispatches notices about the patcher, its cords and its boxes through three tables keyed by
// name. Each entry point unpacks the atoms into a Notice, finds the row and runs it once; an
// unknown name does nothing. A row leads either to a method of the view's component or to a
// function here that adds steps, such as telling the view's clients. The cord and box entry points
// make sure that there is a component first, so their actions use it unchecked, while the
// patcher's actions test for it themselves.
struct Notice {
    t_patcherview* view;
    symbol* name;
    object* about;
};

using Action = void (*)(const Notice&);

// Compares text, not pointers, since the tables hold plain strings. The first match wins, and null
// means that the name has no row.
template <typename Row>
const Row* find_row(const Row* rows, size_t n, symbol* name)
{
    for (size_t i = 0; i < n; ++i)
        if (name->name == std::string_view(rows[i].name))
            return rows + i;
    return nullptr;
}

// ---- patcher ----

void repaint_canvas(const Notice& n)
{
    // Patcher notices can arrive while the view has no component.
    if (n.view->component)
        n.view->component->repaint();
}

void repaint_and_touch_bgcolor(const Notice& n)
{
    repaint_canvas(n);
    // The touch goes to the root view, so that listeners to its "bgcolor" hear of a change
    // announced through this view.
    touch(root_view(n.view), "bgcolor");
}

void title_changed(const Notice& n)
{
    touch(n.view, "title");
    object_method(n.view->patcher, gensym("notifykivworkspacechange"));
}

// The window reads the patcher's dirtiness through the view.
void dirty_changed(const Notice& n)
{
    touch(n.view, "dirty");
}

void free_view(const Notice& n)
{
    // Nothing may use n.view after this call; view_patchernotify returns without touching it
    // again.
    object_free(n.view);
}

void show(const Notice& n)
{
    view_vis(n.view);
}

void hide(const Notice& n)
{
    view_invis(n.view);
}

void bglocked(const Notice& n)
{
    if (n.view->component)
        n.view->component->patchernotify_bglocked();
}

void animator_begin(const Notice& n)
{
    // Stays set until animator_end, so the two notices have to come as a pair.
    if (n.view->component)
        n.view->component->patcherAnimating = true;
}

void animator_end(const Notice& n)
{
    if (!n.view->component)
        return;
    // The flag goes down before the update is queued, so the update belongs to the time after the
    // animation.
    n.view->component->patcherAnimating = false;
    if (n.view->component->boundsUpdatePending)
        n.view->component->queueBoundsUpdate();
}

void imbed(const Notice& n)
{
    // The holder hears of it first; the title notices follow, as for an ordinary title change.
    if (n.view->holder)
        object_method(n.view->holder, gensym("imbed"));
    title_changed(n);
}

// The patcher's attribute of the same name, through the view's setter.
void copy_patcher_attribute(const Notice& n)
{
    // Zero and null ask the getter to allocate the atoms, which makes this function their owner.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(n.view->patcher, n.name, &ac, &av) == 0) {
        // Setting by name runs the view's own setter with its side effects. The atoms are freed
        // only afterwards, because the setter reads them.
        object_attr_setvalueof(n.view, n.name, ac, av);
        sysmem_freeptr(av);
    }
}

void copy_scroll_attribute(const Notice& n)
{
    copy_patcher_attribute(n);
    // The value has to be copied first, so that the queued update works with the new scroll
    // setting.
    if (n.view->component)
        n.view->component->queueBoundsUpdate();
}

void obtrusive_error(const Notice& n)
{
    // Only the view's own frame is meant here, without the detour to the root view's frame.
    if (n.view->patcherframe)
        n.view->patcherframe->updateObtrusiveErrors();
}

void tabs_changed(const Notice& n)
{
    if (n.view->patcherframe)
        n.view->patcherframe->updateTabs();
}

void refresh(const Notice& n)
{
    if (n.view->component)
        n.view->component->sendLookAndFeelChange();
}

// Keeps names in the tables that are known but ask for no work, which sets them apart from
// forgotten ones.
void nothing(const Notice&) {}

struct PatcherRow {
    const char* name;
    Action action;
};

// Every row needs an action, because view_patchernotify calls it without a test.
const PatcherRow kPatcherRows[] = {
    {"redraw", repaint_canvas},
    {"bgcolor", repaint_and_touch_bgcolor},
    {"locked_bgcolor", repaint_and_touch_bgcolor},
    {"snaptogrid", repaint_canvas},
    {"title", title_changed},
    {"filepath", nothing},
    {"rect", nothing},
    {"free", free_view},
    {"vis", show},
    {"invis", hide},
    {"bglocked", bglocked},
    {"jpatcheranimator_begin", animator_begin},
    {"jpatcheranimator_end", animator_end},
    {"imbed", imbed},
    {"toolbarvisible", copy_patcher_attribute},
    {"toolbarid", copy_patcher_attribute},
    {"enablehscroll", copy_scroll_attribute},
    {"enablevscroll", copy_scroll_attribute},
    {"obtrusiveerror", obtrusive_error},
    {"tabschanged", tabs_changed},
    {"refresh", refresh},
    {"dirty", dirty_changed},
};

// ---- cords ----

using LineHandler = void (PatcherComponent::*)(object*);

// Exactly one of handler and action is set in each row; run_row falls back to action when handler
// is null.
struct LineRow {
    const char* name;
    LineHandler handler;  // null: the row's own action
    Action action;
};

void repaint_line(const Notice& n)
{
    // A cord may have no component, in which case there is nothing to repaint.
    if (juce::Component* c = n.view->component->getLineComponent(n.about))
        c->repaint();
}

void tell_clients(const Notice& n)
{
    // Passes the notice on under its own name with the cord as data, so clients of the view need
    // not attach to each cord.
    object_notify(n.view, n.name, n.about);
}

// The names must stay distinct, since a second row of the same name would not be reached.
const LineRow kLineRows[] = {
    {"linechanged", &PatcherComponent::linenotify_linechanged, nullptr},
    {"hidden", &PatcherComponent::linenotify_hidden, nullptr},
    {"newobject", &PatcherComponent::linenotify_newobject, nullptr},
    {"free", &PatcherComponent::linenotify_free, nullptr},
    {"addwiretap", &PatcherComponent::linenotify_addwiretap, nullptr},
    {"removewiretap", &PatcherComponent::linenotify_removewiretap, nullptr},
    {"pulsate", &PatcherComponent::linenotify_pulsate, nullptr},
    {"watchpoint_gotmessage", &PatcherComponent::linenotify_watchpoint_gotmessage, nullptr},
    {"color", nullptr, repaint_line},
    {"lineconnected", nullptr, tell_clients},
    {"linedisconnected", nullptr, tell_clients},
};

// ---- boxes ----

using BoxHandler = void (PatcherComponent::*)(object*);

// The box shows a patcher view inside itself.
bool displays_contained_view(object* box)
{
    static symbol* s_display = gensym("displaycontainingview");
    // The method's presence is tested before it is called, so a box without it counts as showing
    // no view.
    return zgetfn(box, s_display) && object_method(box, s_display);
}

// Asks only whether the box has the method, not what it answers. visibility_changed needs this,
// since a box that has just stopped showing its view would answer no.
bool can_display_contained_view(object* box)
{
    return zgetfn(box, gensym("displaycontainingview")) != nullptr;
}

void lay_out(t_patcherview* x)
{
    // Uses the component unchecked; the callers are box actions, for which view_boxnotify has
    // tested it.
    x->component->resized();
    x->component->updateVisibilityOfContent(false);
}

void patching_rect(const Notice& n)
{
    // The box view follows its rectangle (and queues the canvas update).
    n.view->component->boxnotify_presentation_rect(n.about);
    // Sent in the box's name to the box's own clients, with the view as data, after the component
    // has followed the new rectangle.
    object_notify(n.about, gensym("moved_or_resized"), n.view);
}

void presentation_rect(const Notice& n)
{
    n.view->component->boxnotify_presentation_rect(n.about);
    object_notify(n.about, gensym("moved_or_resized"), n.view);
}

// The component takes up the box before the view's clients are told, so a client that asks for the
// box's component in its handler comes after that step.
void box_new(const Notice& n)
{
    n.view->component->boxnotify_newobject(n.about);
    object_notify(n.view, gensym("boxnotify_newobject"), n.about);
    if (displays_contained_view(n.about))
        lay_out(n.view);
    // The find work is queued and not done here, so adding many boxes at once does not repeat it
    // for each.
    qelem_set(n.view->findqelem);
    patcherview_commandupdate(reinterpret_cast<object*>(n.view));
}

void box_free(const Notice& n)
{
    n.view->component->boxnotify_free(n.about);
    // The view must not keep pointing at a box that is going away.
    if (n.view->mapping_ctx_box == n.about)
        n.view->mapping_ctx_box = nullptr;
    // Comes last among the steps that use the box, when the component has already dealt with its
    // removal.
    object_notify(n.view, gensym("boxnotify_freeobject"), n.about);
    qelem_set(n.view->findqelem);
}

// Takes the same component step as zorder, but queues a bounds update instead of telling the
// view's clients.
void background(const Notice& n)
{
    n.view->component->boxnotify_zorder(n.about);
    n.view->component->queueBoundsUpdate();
}

void zorder(const Notice& n)
{
    n.view->component->boxnotify_zorder(n.about);
    object_notify(n.view, gensym("boxnotify_zorder"), n.about);
}

void free_contained_view(const Notice& n)
{
    if (!displays_contained_view(n.about))
        return;
    // The box is asked to free its inner view first; only then does this view forget the component
    // that belonged to it.
    object_method(n.about, gensym("freepatcherview"), n.view);
    object_method(n.view, gensym("forgetcontainedcomponent"), n.about);
}

void rebuild_contained_view(const Notice& n)
{
    if (displays_contained_view(n.about))
        object_method(n.about, gensym("internalnewpatcherview"), n.view);
}

// Rebuilds the box's component by treating the box as freed and then as new. The component's
// methods are called directly and not through box_free and box_new, so the view's clients see no
// box come or go.
void visibility_changed(const Notice& n)
{
    if (!can_display_contained_view(n.about))
        return;
    PatcherComponent* c = n.view->component;
    // A copy, taken before the removal, so that whatever the removal takes out of the selection
    // can be put back once the box has a component again.
    const auto selected = c->getSelectedBoxes();
    c->boxnotify_free(n.about);
    c->boxnotify_newobject(n.about);
    c->setSelectedBoxes(selected);
    lay_out(n.view);
}

void outline(const Notice& n)
{
    jbox_redraw(reinterpret_cast<t_jbox*>(n.about));
}

struct BoxRow {
    const char* name;
    BoxHandler handler;  // null: the row's own action
    Action action;
};

// The rows with an action need more than one step or none at all; the others go straight to the
// component. To add a notice, fill just one of the two columns.
const BoxRow kBoxRows[] = {
    {"patching_rect", nullptr, patching_rect},
    {"presentation_rect", nullptr, presentation_rect},
    {"newobject", nullptr, box_new},
    {"free", nullptr, box_free},
    {"background", nullptr, background},
    {"zorder", nullptr, zorder},
    {"freecontainedview", nullptr, free_contained_view},
    {"rebuildcontainedview", nullptr, rebuild_contained_view},
    {"viewvisibilitychanged", nullptr, visibility_changed},
    {"outline", nullptr, outline},
    {"hidden", &PatcherComponent::boxnotify_hidden, nullptr},
    {"canhilite", &PatcherComponent::boxnotify_canhilite, nullptr},
    {"ignoreclick", &PatcherComponent::boxnotify_ignoreclick, nullptr},
    {"redraw", &PatcherComponent::boxnotify_redraw, nullptr},
    {"redrawcontents", &PatcherComponent::boxnotify_redrawcontents, nullptr},
    {"color", &PatcherComponent::boxnotify_color, nullptr},
    {"textmargins", &PatcherComponent::boxnotify_textmargins, nullptr},
    {"grabfocus", &PatcherComponent::boxnotify_grabfocus, nullptr},
    {"inletoutlet", &PatcherComponent::boxnotify_inletoutlet, nullptr},
    {"presentation", &PatcherComponent::boxnotify_presentation, nullptr},
    {"opaque", &PatcherComponent::boxnotify_opaque, nullptr},
    {"useimagebuffer", &PatcherComponent::boxnotify_useimagebuffer, nullptr},
    {"annotation", &PatcherComponent::boxnotify_annotation, nullptr},
    {"textchanged", &PatcherComponent::boxnotify_textchanged, nullptr},
    {"textcolor", &PatcherComponent::boxnotify_textcolor, nullptr},
    {"readonly", &PatcherComponent::boxnotify_readonly, nullptr},
    {"wordwrap", &PatcherComponent::boxnotify_wordwrap, nullptr},
    {"useellipsis", &PatcherComponent::boxnotify_useellipsis, nullptr},
    {"autoscroll", &PatcherComponent::boxnotify_autoscroll, nullptr},
    {"wantsreturn", &PatcherComponent::boxnotify_wantsreturn, nullptr},
    {"wantstab", &PatcherComponent::boxnotify_wantstab, nullptr},
    {"editonclick", &PatcherComponent::boxnotify_editonclick, nullptr},
    {"varname_set", nullptr, nothing},
    {"varname_unset", nullptr, nothing},
    {"showcaption", nullptr, nothing},
    {"hidecaption", nullptr, nothing},
};

// The name from the first atom and the object from the second; false when they do not fit.
bool read_notice(t_patcherview* x, t_atom_long argc, atom* argv, t_atom_long needed, Notice& n)
{
    // The patcher's notices need one atom, those about cords and boxes two. The type test makes
    // sure that the first atom really holds a symbol.
    if (argc < needed || !argv || atom_gettype(argv) != atomtype_symbol)
        return false;
    // The second atom is read only if argc covers it; otherwise about is null.
    n = {x, atom_getsym(argv), argc > 1 ? static_cast<object*>(atom_getobj(argv + 1)) : nullptr};
    return n.name != nullptr;
}

template <typename Row>
void run_row(const Row* row, const Notice& n)
{
    // Member pointers are called on the component, so it must exist whenever a row has a handler.
    if (row->handler)
        (n.view->component->*(row->handler))(n.about);
    else
        row->action(n);
}

}  // namespace

// Does not ask for a component, since "free", "vis" and the attribute rows have work to do without
// one.
void view_patchernotify(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    Notice n;
    if (!read_notice(x, argc, argv, 1, n))
        return;
    if (const PatcherRow* row = find_row(kPatcherRows, std::size(kPatcherRows), n.name))
        row->action(n);
}

void view_linenotify(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    Notice n;
    // The component is tested once here on behalf of all the cord rows.
    if (!x->component || !read_notice(x, argc, argv, 2, n))
        return;
    if (const LineRow* row = find_row(kLineRows, std::size(kLineRows), n.name))
        run_row(row, n);
}

void view_boxnotify(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    Notice n;
    // Unlike the cord route this one also turns away a null object, because the box actions send
    // messages to it directly.
    if (!x->component || !read_notice(x, argc, argv, 2, n) || !n.about)
        return;
    if (const BoxRow* row = find_row(kBoxRows, std::size(kBoxRows), n.name))
        run_row(row, n);
}

}  // namespace kiv::patcherview
