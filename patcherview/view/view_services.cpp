// What a view gives boxes, cords, windows and other callers: the drawing context of the box
// being painted, box layers and contained components, the view's components and native
// window, the selection, mouse listeners, file drags and the selection summary of an event.
#include <algorithm>
#include <cstring>

#include "classes/method_call.h"
#include "boxview/box_component.h"
#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "kiv/juce_bridges.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/patcherview_internal.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::method_as;

// Answers requests from outside about a view and guards them against missing parts. Queries
// through an out pointer write null when there is nothing to give, and those about a box go
// through box_component. Pointer events travel from JUCE through a PatcherviewMouseListener, which
// converts the position and calls the listener object's method; the view's list keeps these
// adapters until they are removed. File drags go to the owner. Atoms from outside become boxes or
// cords through boxes_of and lines_of before they touch the selection.
object* as_object(void* o)
{
    return static_cast<object*>(o);
}

// A pointer that is not null may still refer to an object that is no longer valid, hence the
// second test.
bool alive(object* o)
{
    return o && !object_isnogood(o);
}

// Sends a listener object the pointer events over a view, in canvas coordinates.
class PatcherviewMouseListener : public juce::MouseListener {
public:
    // Only stores the pointers; view_addmouselistener does the registration with the component.
    PatcherviewMouseListener(t_patcherview* v, object* l) : view(v), listener(l) {}
    // Unregisters itself, since JUCE would otherwise go on calling a deleted listener. The view
    // must therefore still exist when the adapter is deleted.
    ~PatcherviewMouseListener() override
    {
        if (view && view->component)
            view->component->removeMouseListener(this);
    }

    void mouseMove(const juce::MouseEvent& e) override { send("mousemove", e); }
    void mouseEnter(const juce::MouseEvent& e) override { send("mouseenter", e); }
    void mouseExit(const juce::MouseEvent& e) override { send("mouseleave", e); }
    void mouseDown(const juce::MouseEvent& e) override { send("mousedown", e); }
    void mouseDrag(const juce::MouseEvent& e) override { send("mousedrag", e); }
    void mouseUp(const juce::MouseEvent& e) override { send("mouseup", e); }
    void mouseDoubleClick(const juce::MouseEvent& e) override { send("mousedoubleclick", e); }
    // Has its own path instead of send, because the wheel message carries two further arguments,
    // the horizontal and vertical deltas.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (!listener)
            return;
        t_pt pt{};
        t_atom_long modifiers = 0;
        getMouseCoordinatesAndModifiers(e, pt, modifiers);
        // The function type must match the listener's method exactly: the point goes by value and
        // the deltas as doubles. Without such a method the event is dropped.
        if (auto [m, target] = direct("mousewheel"); m)
            method_as<void (*)(void*, t_patcherview*, t_pt, t_atom_long, double, double)>(m)(
                target, view, pt, modifiers, double(wheel.deltaX), double(wheel.deltaY));
    }

    // The event may come from a child component, so its position is first made relative to the
    // patcher component, then to the canvas, and finally freed of the zoom. Each step relies on
    // the one before. Needs a view with a component.
    void getMouseCoordinatesAndModifiers(const juce::MouseEvent& e, t_pt& pt, t_atom_long& modifiers) const
    {
        PatcherComponent* c = view->component;
        const auto relative = e.getEventRelativeTo(c);
        const auto onCanvas = c->getCanvas().getLocalPoint(c, relative.position);
        const auto p = c->getZoomController()->pixelToCanvas(onCanvas.x, onCanvas.y);
        pt = {p.x, p.y};
        modifiers = kiv::toolkit::event_modifiers(e);
    }

    t_patcherview* view;
    object* listener;

private:
    // The method and the object to call it on are looked up together, as the target need not be
    // the listener itself. Without a method both are null.
    std::pair<method, void*> direct(const char* selector) const
    {
        symbol* s = gensym(selector);
        method m = object_method_direct_getmethod(listener, s);
        return {m, m ? object_method_direct_getobject(listener, s) : nullptr};
    }

    void send(const char* selector, const juce::MouseEvent& e)
    {
        // The component can be gone while the adapter still exists, and the coordinates cannot be
        // worked out without it.
        if (!listener || !view->component)
            return;
        t_pt pt{};
        t_atom_long modifiers = 0;
        getMouseCoordinatesAndModifiers(e, pt, modifiers);
        if (auto [m, target] = direct(selector); m)
            method_as<void (*)(void*, t_patcherview*, t_pt, t_atom_long)>(m)(target, view, pt, modifiers);
    }
};

// Accepts null for the view and the box, which lets the box services below pass their arguments on
// unchecked.
juce::Component* box_component(t_patcherview* x, object* box)
{
    return x && box && x->component ? x->component->getBoxComponent(box) : nullptr;
}

// Hands objects out as atoms in the way of an attribute getter: memory is allocated if the caller
// passes none, and the caller then frees it.
t_kiv_err answer_objects(t_atom_long* ac, atom** av, const std::vector<object*>& objects)
{
    if (!ac || !av)
        return -1;
    // An empty list is a success with count 0; nothing is allocated and *av stays as it was.
    if (objects.empty()) {
        *ac = 0;
        return 0;
    }
    char allocated = 0;
    if (atom_alloc_array(static_cast<t_atom_long>(objects.size()), ac, av, &allocated) != 0 || !*av)
        return -1;
    *ac = static_cast<t_atom_long>(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        atom_setobj(*av + i, objects[i]);
    return 0;
}

t_kiv_err empty_answer(t_atom_long* ac, t_kiv_err err)
{
    // The count is zeroed even with an error, so a caller that reads only the count finds no
    // atoms.
    if (ac)
        *ac = 0;
    return err;
}

}  // namespace

// Atoms that name no box of the view's patcher are left out, so the result can be shorter than ac.
// Order and repeats are kept. A null av or a view without a patcher gives an empty list.
std::vector<object*> boxes_of(t_patcherview* x, t_atom_long ac, const atom* av)
{
    std::vector<object*> boxes;
    for (t_atom_long i = 0; i < ac && av && x->patcher; ++i)
        if (t_jbox* b = jpatcher_boxfromatom(x->patcher, av + i))
            boxes.push_back(as_object(b));
    return boxes;
}

// Only the patcher's own cords leave the selection when they are freed.
std::vector<object*> lines_of(t_patcherview* x, t_atom_long ac, const atom* av)
{
    std::vector<object*> lines;
    if (!x->patcher)
        return lines;
    auto* po = as_object(x->patcher);
    for (t_atom_long i = 0; i < ac && av; ++i) {
        if (atom_gettype(av + i) != atomtype_object)
            continue;
        auto* wanted = static_cast<object*>(atom_getobj(av + i));
        // The wanted pointer is only compared with the patcher's cords and not followed, so an
        // atom for a cord already freed simply finds no match.
        for (object* l = jpatcher_get_firstline(po); l && wanted; l = jpatchline_get_nextline(l))
            if (l == wanted) {
                lines.push_back(l);
                break;
            }
    }
    return lines;
}

namespace {

// The owner's drag method of that name, called with the owner, the view, the point and the
// items; 0 without it.
t_atom_long owner_drag(t_patcherview* x, const char* selector, t_pt* pt, t_atom_long argc, atom* argv)
{
    // Also covers an owner that is no longer good; the answer 0 reads as no interest in the drag.
    if (!x || !alive(x->owner))
        return 0;
    method m = zgetfn(x->owner, gensym(selector));
    if (!m)
        return 0;
    // The point is passed by pointer here, unlike in the mouse messages, and the method's
    // pointer-sized result is read as a number.
    return reinterpret_cast<t_atom_long>(method_as<void* (*)(object*, t_patcherview*, t_pt*, t_atom_long, atom*)>(m)(
        x->owner, x, pt, argc, argv));
}

}  // namespace

// Adding the same listener twice makes two adapters, and it then gets each event twice until it
// has been removed twice.
t_atom_long view_addmouselistener(t_patcherview* x, object* listener)
{
    if (!x || !listener || !x->component)
        return -1;
    auto* l = new PatcherviewMouseListener(x, listener);
    // The true argument asks JUCE for events of nested children too, so boxes lying on the canvas
    // do not hide the pointer from the listener.
    x->component->addMouseListener(l, true);
    if (!x->mouselisteners)
        x->mouselisteners = linklist_new();
    // The list holds the adapter, not the listener, which is why removal has to search by the
    // listener field.
    linklist_append(x->mouselisteners, l);
    return 0;
}

t_atom_long view_removemouselistener(t_patcherview* x, object* listener)
{
    if (!x || !listener || !x->mouselisteners)
        return -1;
    for (t_atom_long i = 0, n = linklist_getsize(x->mouselisteners); i < n; ++i) {
        auto* l = static_cast<PatcherviewMouseListener*>(linklist_getindex(x->mouselisteners, i));
        if (l && l->listener == listener) {
            // Chucking takes the entry out without freeing its data, so the delete that follows is
            // the only one. Returning at once also means that the shifted indices do not matter.
            linklist_chuckindex(x->mouselisteners, i);
            delete l;
            return 0;
        }
    }
    return -1;
}

void delete_mouse_listener(void* listener)
{
    // The class is local to this file, so code that holds the adapters as void* needs this
    // function to run the right destructor.
    delete static_cast<PatcherviewMouseListener*>(listener);
}

t_atom_long view_isboxshowing(t_patcherview* x, object* box)
{
    // isShowing is stricter than visible: the parents have to be visible too and the whole must be
    // in a window.
    juce::Component* c = box_component(x, box);
    return c && c->isShowing() ? 1 : 0;
}

void* view_subpatcher(t_patcherview* x, t_atom_long index, void*)
{
    // A view has one subpatcher, at index 0; null at index 1 ends a caller's enumeration.
    return x && index == 0 ? x->patcher : nullptr;
}

void view_patchercomponent(t_patcherview* x, void** out)
{
    if (out)
        *out = x ? x->component : nullptr;
}

void view_patchercontentcomponent(t_patcherview* x, void** out)
{
    if (out)
        *out = x && x->component ? &x->component->getCanvas() : nullptr;
}

void view_getholder(t_patcherview* x, object** out)
{
    if (out)
        *out = x ? x->holder : nullptr;
}

void view_getcomponent(t_patcherview* x, void** out)
{
    if (!out || !x)
        return;
    // An owner with its own "getcomponent" decides alone, and whatever it writes to out stands.
    // Otherwise the frame comes before the bare patcher component, since the frame is the outer
    // one.
    if (alive(x->owner))
        if (method m = zgetfn(x->owner, gensym("getcomponent"))) {
            method_as<void* (*)(object*, void**)>(m)(x->owner, out);
            return;
        }
    *out = x->patcherframe ? static_cast<juce::Component*>(x->patcherframe) : x->component;
}

void view_getframecomponent(t_patcherview* x, void** out)
{
    // Falls back to the root view's frame, whereas the nosearch variant below answers only the
    // view's own.
    if (out)
        *out = x ? frame_or_root_frame(x) : nullptr;
}

void view_getframecomponent_nosearch(t_patcherview* x, void** out)
{
    if (out)
        *out = x ? x->patcherframe : nullptr;
}

void view_mappingoverlaycomponent(t_patcherview* x, void** out)
{
    if (out)
        *out = x && x->component ? mapping_overlay(*x->component) : nullptr;
}

void view_nativewindow(t_patcherview* x, void** out)
{
    if (!out)
        return;
    *out = nullptr;
    if (!x)
        return;
    // The holder's window is preferred, but a null answer from it falls through to the JUCE peer.
    if (x->holder && zgetfn(x->holder, gensym("getsyswind")))
        if (void* w = object_method(x->holder, gensym("getsyswind"))) {
            *out = w;
            return;
        }
    // There is no peer while the component is not in a window on the desktop; out then keeps its
    // null.
    if (auto* peer = x->component ? x->component->getPeer() : nullptr)
        *out = peer->getNativeHandle();
}

// Tries the peer's scale first, then that of the display under the component's centre, and
// otherwise leaves 1, so the caller can multiply by the result without a test.
void view_getdevicescalefactor(t_patcherview* x, double* out)
{
    if (!out)
        return;
    *out = 1;
    if (!x || !x->component)
        return;
    if (auto* peer = x->component->getPeer()) {
        *out = peer->getPlatformScaleFactor();
        return;
    }
    const auto centre = x->component->getScreenBounds().getCentre();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(centre))
        *out = display->scale;
}

void view_boxcomponent(t_patcherview* x, object* box, void** out)
{
    if (out)
        *out = box_component(x, box);
}

void view_rootpatcherview(t_patcherview* x, t_patcherview** out)
{
    if (out)
        *out = x ? root_view(x) : nullptr;
}

// Without tabs the current tab's view is the root view.
void view_currenttabpatcherview(t_patcherview* x, t_patcherview** out)
{
    if (out)
        *out = x ? root_view(x) : nullptr;
}

// The last argument is the only difference from view_setcontainedcomponentnotransform, which
// passes false.
void view_setcontainedcomponent(t_patcherview* x, object* box, void* component)
{
    if (BoxComponent* b = as_box_component(box_component(x, box)))
        b->setContainedComponent(static_cast<juce::Component*>(component), true);
}

void view_updateoffset(t_patcherview* x, double* ox, double* oy)
{
    if (x && x->component && ox && oy)
        x->component->updateOffset(*ox, *oy);
}

void view_setcontainedcomponentnotransform(t_patcherview* x, object* box, void* component)
{
    if (BoxComponent* b = as_box_component(box_component(x, box)))
        b->setContainedComponent(static_cast<juce::Component*>(component), false);
}

void view_getcontainedcomponent(t_patcherview* x, object* box, void** out)
{
    if (!out)
        return;
    BoxComponent* b = as_box_component(box_component(x, box));
    *out = b ? b->getContainedComponent() : nullptr;
}

void view_startprogress(t_patcherview* x, object* box, double* progress)
{
    // The pointer itself is handed on, not the number behind it.
    if (BoxComponent* b = as_box_component(box_component(x, box)))
        b->startProgress(progress);
}

void view_stopprogress(t_patcherview* x, object* box)
{
    if (BoxComponent* b = as_box_component(box_component(x, box)))
        b->stopProgress();
}

void view_forgetcontainedcomponent(t_patcherview* x, object* box)
{
    if (BoxComponent* b = as_box_component(box_component(x, box)))
        b->forgetContainedComponent();
}

t_atom_long view_isinterestedinfiledrag(t_patcherview* x, t_pt* pt, t_atom_long argc, atom* argv)
{
    if (!x || !alive(x->owner))
        return 0;
    // An explicit answer from the owner comes first. An owner that only has "dropfiles" counts as
    // interested whatever the items are.
    if (zgetfn(x->owner, gensym("isinterestedinfiledrag")))
        return owner_drag(x, "isinterestedinfiledrag", pt, argc, argv);
    return zgetfn(x->owner, gensym("dropfiles")) ? 1 : 0;
}

t_atom_long view_dragenter(t_patcherview* x, t_pt* pt, t_atom_long argc, atom* argv)
{
    return owner_drag(x, "dragenter", pt, argc, argv);
}

t_atom_long view_dragmove(t_patcherview* x, t_pt* pt, t_atom_long argc, atom* argv)
{
    return owner_drag(x, "dragmove", pt, argc, argv);
}

t_atom_long view_dragexit(t_patcherview* x, t_pt* pt, t_atom_long argc, atom* argv)
{
    return owner_drag(x, "dragexit", pt, argc, argv);
}

t_atom_long view_dropfiles(t_patcherview* x, t_pt* pt, t_atom_long argc, atom* argv)
{
    return owner_drag(x, "dropfiles", pt, argc, argv);
}

void view_setchildcomponent(t_patcherview* x, void* component)
{
    // The index -1 puts the child in front of its siblings. JUCE takes no ownership, so the caller
    // still has to delete the component.
    if (x && x->component && component)
        x->component->addAndMakeVisible(static_cast<juce::Component*>(component), -1);
}

t_atom_long view_hasfocus(t_patcherview* x)
{
    // The true argument counts focus in a child too, such as a text editor inside a box.
    return x && x->component && x->component->hasKeyboardFocus(true) ? 1 : 0;
}

t_kiv_err view_get_selectedboxes(t_patcherview* x, void* attr, t_atom_long* ac, atom** av)
{
    static symbol* s_fonttarget = gensym("fonttarget");
    // The getter can serve several attributes, so it asks the attribute for its name to tell them
    // apart.
    symbol* name = attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
    // An owner with an attribute of the same name overrides the view's own selection.
    if (name && alive(x->owner) && object_attr_get(x->owner, name))
        return object_attr_getvalueof(x->owner, name, ac, av);
    if (x->ismappingenabled)
        return empty_answer(ac, -1);
    std::vector<object*> boxes = x->component ? x->component->getSelectedBoxes() : std::vector<object*>();
    // With nothing selected, "fonttarget" means the patcher itself; other names give an empty
    // list.
    if (boxes.empty() && name == s_fonttarget && x->patcher)
        boxes.push_back(as_object(x->patcher));
    return answer_objects(ac, av, boxes);
}

t_kiv_err view_set_selectedboxes(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    // Replaces the whole selection, so an empty list clears it. To extend it there is
    // patcherview_addboxestoselection.
    if (x->component)
        x->component->setSelectedBoxes(boxes_of(x, ac, av));
    return 0;
}

t_kiv_err view_get_selectedlines(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    // While mapping is enabled the answer is an error with count 0, which differs from the
    // successful empty answer for no selection.
    if (x->ismappingenabled)
        return empty_answer(ac, -1);
    return answer_objects(ac, av, x->component ? x->component->getSelectedLines() : std::vector<object*>());
}

t_kiv_err view_set_selectedlines(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (x->component)
        x->component->setSelectedLines(lines_of(x, ac, av));
    return 0;
}

// The box whose text is being edited in the view's outermost editor; none when none is.
t_kiv_err view_get_editbox(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    BoxComponent* editing = x->component ? x->component->getCurrentEditBox() : nullptr;
    if (!editing)
        return empty_answer(ac, 0);
    return answer_objects(ac, av, {editing->getObject()});
}

// Counts the selection at most once per event and keeps the result in the view. The reference
// points into the view, so a later call can change what it shows.
const t_pvselinfo& view_selinfo(t_patcherview* x)
{
    const t_eventcontext* ec = eventcontext_get();
    const t_atom_long id = ec ? ec->id : 0;
    // Id 0 stands for no event and never matches, so outside an event the counts are taken anew on
    // each call. Within one event they stay as first taken.
    if (id != 0 && id == x->selinfocontext)
        return x->selinfo;
    x->selinfo = t_pvselinfo{};
    // The id is stored before the component test, so the zeroed counts of a view without a
    // component are kept for the event as well.
    x->selinfocontext = id;
    if (!x->component)
        return x->selinfo;
    for (object* b : x->component->getSelectedBoxes()) {
        ++x->selinfo.boxCount;
        // Hidden boxes are counted in both fields: three selected boxes of which one is hidden
        // give 3 and 1.
        if (jbox_get_hidden(b))
            ++x->selinfo.hiddenBoxCount;
    }
    for (object* l : x->component->getSelectedLines()) {
        ++x->selinfo.lineCount;
        if (jpatchline_get_hidden(l))
            ++x->selinfo.hiddenLineCount;
    }
    return x->selinfo;
}

}  // namespace kiv::patcherview

extern "C" {

void* patcherview_get_jgraphics(object* view)
{
    return view ? reinterpret_cast<t_patcherview*>(view)->jgraphics : nullptr;
}

t_kiv_err patcherview_set_jgraphics(object* view, void* g)
{
    if (!view)
        return -1;
    // Keeps only the pointer; whoever sets it has to reset it before the context goes away.
    reinterpret_cast<t_patcherview*>(view)->jgraphics = g;
    return 0;
}

object* patcherview_findpatcherview(t_atom_long x, t_atom_long y)
{
    using kiv::patcherview::PatcherComponent;
    // Takes screen coordinates and finds the innermost component there, usually something inside a
    // patcher and not the patcher component itself.
    auto* c = juce::Desktop::getInstance().findComponentAt({static_cast<int>(x), static_cast<int>(y)});
    // Climbing from the inside out gives the nearest view, so a point over a view nested in a box
    // finds the nested one.
    for (; c; c = c->getParentComponent())
        if (auto* pc = dynamic_cast<PatcherComponent*>(c))
            return reinterpret_cast<object*>(pc->getPatcherView());
    return nullptr;
}

object* patcherview_getmixerpatcherowner(object* view)
{
    auto* x = reinterpret_cast<t_patcherview*>(view);
    if (!x || !x->patcher)
        return nullptr;
    t_jpatcher* top = jpatcher_get_toppatcher(x->patcher);
    void* owner = nullptr;
    // The owner is stored with the top patcher, so a view on any subpatcher finds the same one. It
    // stays null if nothing is stored.
    if (top)
        object_obex_lookup(top, gensym("##mixerpatcherowner##"), &owner);
    return static_cast<object*>(owner);
}

t_atom_long patcherview_isboxselected(object* view, object* box)
{
    auto* x = reinterpret_cast<t_patcherview*>(view);
    if (!x || !box || !x->component)
        return 0;
    const auto boxes = x->component->getSelectedBoxes();
    return std::find(boxes.begin(), boxes.end(), box) != boxes.end() ? 1 : 0;
}

// Forms the union and sets it in one call. With A and B selected, asking for B, C and C gives A,
// B, C, because each box is checked against the growing list.
void patcherview_addboxestoselection(object* view, t_atom_long count, atom* boxes)
{
    auto* x = reinterpret_cast<t_patcherview*>(view);
    if (!x || !x->component || count <= 0)
        return;
    auto selected = x->component->getSelectedBoxes();
    for (object* b : kiv::patcherview::boxes_of(x, count, boxes))
        if (std::find(selected.begin(), selected.end(), b) == selected.end())
            selected.push_back(b);
    x->component->setSelectedBoxes(selected);
}

void patcherview_addlinestoselection(object* view, t_atom_long count, atom* lines)
{
    auto* x = reinterpret_cast<t_patcherview*>(view);
    if (!x || !x->component || count <= 0)
        return;
    auto selected = x->component->getSelectedLines();
    // lines_of drops cords of other patchers before the merge, which otherwise works as for boxes.
    for (object* l : kiv::patcherview::lines_of(x, count, lines))
        if (std::find(selected.begin(), selected.end(), l) == selected.end())
            selected.push_back(l);
    x->component->setSelectedLines(selected);
}

void patcherview_deselectall(object* view)
{
    auto* x = reinterpret_cast<t_patcherview*>(view);
    if (!x || !x->component)
        return;
    // Boxes and cords are two separate selections, so both have to be emptied.
    x->component->setSelectedBoxes({});
    x->component->setSelectedLines({});
}

}
