/*
 * Draws an SVG file in a box, with colours swapped according to the mouse and a value. The box
 * holds the settings, the sets of colour pairs and a map from view to component; several setters
 * store a setting in the box and then hand it to the components in the map. Painting goes the
 * other way: the component asks the box for pairs with "getremap" and draws a recoloured copy.
 * Mouse events leave as notifications of the box, and a drag names the box as its source. The map
 * must hold live components, so a component leaves it when deleted.
 */
#include "interfaceboxes/svgcolor.h"

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jdrag.h"
#include "kiv/jstacking.h"
#include "kiv/jsvg_juce.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/toolbar_controls.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

namespace kiv::controls::interfaceboxes {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kBoxFlags = 67;
kivclass* s_class = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

t_svgcolor* box_of(object* b)
{
    return reinterpret_cast<t_svgcolor*>(b);
}

// Runs fn on the component of each view. fn must not delete a component: the destructor erases its
// map entry, which would break the running loop. After svgcolor_free has cleared the map pointer
// this does nothing.
template <typename Fn>
void each_component(t_svgcolor* x, Fn fn)
{
    if (!x->views)
        return;
    for (auto& [view, component] : *x->views)
        if (component)
            fn(*component);
}

void repaint_all(t_svgcolor* x)
{
    each_component(x, [](SvgButtonComponent& c) { c.repaint(); });
}

// Exact comparison with no tolerance, so sources of red 0.5 and 0.5001 make two separate pairs.
bool same(const t_jrgba& a, const t_jrgba& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A juce::Colour keeps eight bits a channel, so two sources that same() tells apart can still
// become one colour here.
juce::Colour colour_of(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Sets the target for a source colour, so that a source occurs once in a set. With sources red and
// blue, adding blue again rewrites slot 1, while adding green takes slot 2 and raises the count to
// 3. The set number is not checked here; callers must pass 0 to kRemapSets - 1.
void add_pair(t_svgcolor* x, int set, const t_jrgba& source, const t_jrgba& target)
{
    t_remapset& r = x->remaps[set];
    long slot = r.count;
    for (long i = 0; i < r.count; ++i)
        if (same(r.sources[i], source)) {
            slot = i;
            break;
        }
    if (slot == r.count) {
        // A full set drops a new source silently, but the target of a source it already has can
        // still be changed.
        if (r.count >= kRemapPairs)
            return;
        ++r.count;
    }
    r.sources[slot] = source;
    r.targets[slot] = target;
    repaint_all(x);
}

// The position of a name is its set number, so this order must agree with the kRemap constants
// that painting uses. The names also serve as message names and as arguments of "clear".
constexpr const char* kSetMessages[kRemapSets] = {"remap_global", "remap_mouseover", "remap_mousedown", "remap_on",
                                                   "remap_off"};

// One method behind all five set messages; the selector it was called with picks the set. Symbols
// are compared by address, which works because gensym gives one symbol per name.
void remap(t_svgcolor* x, symbol* s, long ac, atom* av)
{
    int set = -1;
    for (int i = 0; i < kRemapSets; ++i)
        if (s == sym(kSetMessages[i]))
            set = i;
    if (set < 0)
        return;
    // Counts the numeric atoms among the first eight, so seven numbers and a symbol are refused
    // just like seven numbers. Atoms after the eighth are ignored.
    long numbers = 0;
    for (long i = 0; av && i < ac && i < 8; ++i)
        numbers += atom_gettype(av + i) == atomtype_long || atom_gettype(av + i) == atomtype_float;
    if (numbers < 8) {
        object_error(&x->b.b_ob, "%s requires 8 arguments", s->name);
        return;
    }
    const t_jrgba source{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    const t_jrgba target{atom_getfloat(av + 4), atom_getfloat(av + 5), atom_getfloat(av + 6), atom_getfloat(av + 7)};
    add_pair(x, set, source, target);
}

void clear(t_svgcolor* x, symbol*, long ac, atom* av)
{
    // No argument empties all; anything but a set's name (a number too) empties none.
    symbol* name = sym("");
    if (ac >= 1 && av)
        name = atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    // Emptying resets the count alone; the colours stay in their slots, where set_first_target can
    // still pick up the first source.
    for (int i = 0; i < kRemapSets; ++i)
        if (name == sym("") || name == sym(kSetMessages[i]))
            x->remaps[i].count = 0;
    repaint_all(x);
}

// Copies a set into the caller's arrays, which need room for kRemapPairs colours as no size is
// passed. Null outputs are skipped. A set number out of range writes nothing, so the caller must
// start with its own count.
void getremap(t_svgcolor* x, long set, long* count, t_jrgba* sources, t_jrgba* targets)
{
    if (set < 0 || set >= kRemapSets)
        return;
    const t_remapset& r = x->remaps[set];
    if (count)
        *count = r.count;
    for (long i = 0; i < r.count; ++i) {
        if (sources)
            sources[i] = r.sources[i];
        if (targets)
            targets[i] = r.targets[i];
    }
}

// The four remap attributes replace the target of the set's first pair.
template <int Set>
t_kiv_err set_first_target(t_svgcolor* x, void*, long ac, atom* av)
{
    // Anything but exactly four atoms is ignored without an error.
    if (ac != 4 || !av)
        return 0;
    const t_jrgba target{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // The source comes from slot 0 whatever the count. On an empty set this therefore adds a first
    // pair, with a source of zeros in a new box or with the former first source after "clear".
    add_pair(x, Set, x->remaps[Set].sources[0], target);
    return 0;
}

// Reading one answers the target of the set's first pair (0 0 0 0 for an empty set).
template <int Set>
t_kiv_err get_first_target(t_svgcolor* x, void*, long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // An array of four atoms or more is filled in place; otherwise new memory is handed out
    // through av and is not freed here.
    if (!*av || *ac < 4) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * 4));
        if (!*av)
            return -1;
    }
    *ac = 4;
    const t_remapset& r = x->remaps[Set];
    const t_jrgba c = r.count > 0 ? r.targets[0] : t_jrgba{0, 0, 0, 0};
    atom_setfloat(*av, c.red);
    atom_setfloat(*av + 1, c.green);
    atom_setfloat(*av + 2, c.blue);
    atom_setfloat(*av + 3, c.alpha);
    return 0;
}

void int_in(t_svgcolor* x, t_atom_long v)
{
    // Kept in the box as well, so that a component made later starts with the same value.
    x->value = v;
    each_component(x, [v](SvgButtonComponent& c) {
        // The component keeps an int, so the comparison uses the narrowed number; an unchanged
        // component is not repainted.
        if (c.value != int(v)) {
            c.value = int(v);
            c.repaint();
        }
    });
    jbox_redraw(&x->b);
}

symbol* getname(t_svgcolor* x)
{
    return x->dataname;
}

void dictionary(t_svgcolor* x, symbol* name)
{
    if (!name)
        name = sym("");
    // The new dictionary is retained before the old one is released, so naming the current
    // dictionary again cannot drop its last reference. An unknown name leaves the old dictionary
    // and name in place.
    t_dictionary* d = dictobj_findregistered_retain(name);
    if (d) {
        if (x->dictionary)
            dictobj_release(x->dictionary);
        x->dictionary = d;
        x->dataname = name;
        x->dragrole = sym("patcherdictionary");
    } else if (name->name[0]) {
        object_error(&x->b.b_ob, "no dictionary named %s", name->name);
    }
}

void pulsate(t_svgcolor* x, t_atom_long on)
{
    const char flag = char(on != 0);
    // A repeated "on" must not reset the opacity in the middle of a pulse.
    if (flag == x->pulsate)
        return;
    x->pulsate = flag;
    // Both directions start from full opacity: switching on begins a fade from there, and
    // switching off must not leave the drawing half faded.
    each_component(x, [flag](SvgButtonComponent& c) {
        c.opacity = 1.0f;
        c.opacityStep = 0.05f;
        if (flag)
            c.startTimer(50);
        else
            c.stopTimer();
        c.repaint();
    });
}

void reload(t_svgcolor* x)
{
    each_component(x, [](SvgButtonComponent& c) { c.reload(); });
}

t_kiv_err set_filename(t_svgcolor* x, void*, long ac, atom* av)
{
    // A missing argument or null symbol becomes the empty name, with which setFilename loads no
    // drawing.
    x->filename = ac >= 1 && av && atom_getsym(av) ? atom_getsym(av) : sym("");
    each_component(x, [x](SvgButtonComponent& c) { c.setFilename(x->filename); });
    repaint_all(x);
    return 0;
}

t_kiv_err set_togglemode(t_svgcolor* x, void*, long ac, atom* av)
{
    // A call without an argument switches the mode off.
    x->togglemode = char(ac >= 1 && av && atom_getlong(av) != 0);
    each_component(x, [x](SvgButtonComponent& c) { c.toggleMode = x->togglemode != 0; });
    return 0;
}

t_kiv_err set_visible(t_svgcolor* x, void*, long ac, atom* av)
{
    x->visible = char(ac >= 1 && av && atom_getlong(av) != 0);
    each_component(x, [x](SvgButtonComponent& c) { c.setVisible(x->visible != 0); });
    return 0;
}

t_kiv_err set_drawcontentarea(t_svgcolor* x, void*, long ac, atom* av)
{
    x->drawcontentarea = char(ac >= 1 && av && atom_getlong(av) != 0);
    each_component(x, [x](SvgButtonComponent& c) {
        c.drawContentArea = x->drawcontentarea != 0;
        c.repaint();
    });
    return 0;
}

void newpatcherview(t_svgcolor* x, object* view)
{
    if (!view || !x->views)
        return;
    // The constructor loads the file at once, so the box's filename has to be known by now.
    auto* c = new SvgButtonComponent(&x->b.b_ob, view, x->filename);
    c->setVisible(true);
    object_method(view, sym("setcontainedcomponent"), x, c);
    (*x->views)[view] = c;
    c->toggleMode = x->togglemode != 0;
    // Brings the component up to the number the box received before this view existed.
    if (c->value != int(x->value)) {
        c->value = int(x->value);
        c->repaint();
    }
    // freesize is copied when the component is made: 0 keeps the drawing area square, another
    // value lets it fill the box.
    c->keepSquare = x->freesize == 0;
    c->repaint();
}

// A view holds its box's component only weakly: the component goes with the view's box component.
void freepatcherview(t_svgcolor* x, object* view)
{
    if (!x->views)
        return;
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    SvgButtonComponent* c = found->second;
    // Erased before the delete, so the component's destructor finds no entry for this view.
    x->views->erase(found);
    delete c;
}

t_kiv_err svgcolor_notify(t_svgcolor* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Stands in for both visibility messages: components come and go with "newpatcherview" and
// "freepatcherview", so the box need not follow the view it shows in.
void nothing(t_svgcolor*, object*) {}

void* svgcolor_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_class || !d)
        return nullptr;
    auto* x = static_cast<t_svgcolor*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // Made with new because class_new learns just the size of the box, so no constructor runs for
    // its members. It must exist before the attributes are read, as newpatcherview gives up
    // without it.
    x->views = new std::map<object*, SvgButtonComponent*>;
    x->filename = x->dataname = sym("");
    x->dragrole = sym("object");
    x->dataindex = 0;
    x->value = 0;
    // The defaults come before attr_dictionary_process, which would otherwise have its values
    // overwritten by them.
    x->togglemode = x->freesize = x->pulsate = x->drawcontentarea = 0;
    x->draggable = x->visible = 1;
    for (auto& r : x->remaps)
        r = t_remapset{};
    x->dictionary = nullptr;
    x->bordersize = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void svgcolor_free(t_svgcolor* x)
{
    each_component(x, [](SvgButtonComponent& c) { c.forgetBox(); });
    // Views drop their box components here, each deleting ours through freepatcherview.
    jbox_free(&x->b);
    // Components of views that never said so go with the box.
    std::map<object*, SvgButtonComponent*> left;
    // The map is emptied first, so a destructor that looks itself up there cannot erase entries
    // from under the loop.
    left.swap(*x->views);
    for (auto& [view, component] : left)
        delete component;
    delete x->views;
    x->views = nullptr;
    if (x->dictionary)
        dictobj_release(x->dictionary);
    x->dictionary = nullptr;
}

void add_attr(kivclass* c, const char* name, const char* type, long offset, method set = nullptr)
{
    class_addattr(c, attr_offset_new(name, sym(type), 0, nullptr, set, offset));
}

template <int Set>
void add_remap_attr(kivclass* c, const char* name)
{
    // The offset gives the attribute a place in the struct, but reading and writing go through the
    // two accessors, which work on the pairs in remaps.
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, as_method(&get_first_target<Set>),
                                           as_method(&set_first_target<Set>), 0, offsetof(t_svgcolor, remapstorage)));
}

}  // namespace

SvgButtonComponent::SvgButtonComponent(object* box, object* view, symbol* filename)
    : box_(box), view_(view), filename_(filename)
{
    // Clicking the button leaves the keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    setFilename(filename);
}

SvgButtonComponent::~SvgButtonComponent()
{
    stopTimer();
    // Erases the entry when it still points to this component, whoever deletes it; an entry that
    // holds another component for the view is left alone.
    if (t_svgcolor* x = box_ ? box_of(box_) : nullptr; x && x->views) {
        const auto found = x->views->find(view_);
        if (found != x->views->end() && found->second == this)
            x->views->erase(found);
    }
}

void SvgButtonComponent::setFilename(symbol* name)
{
    filename_ = name;
    std::shared_ptr<juce::Drawable> d;
    // An empty name or a failed load leaves d null, and paint then draws nothing.
    if (name && name->name[0])
        jsvg_load_drawable(name, &d);
    drawing_ = d;
    if (drawing_) {
        if (!remapper_)
            remapper_ = std::make_unique<graphics::DrawableRemapper>(drawing_.get());
        // The remapper gets a bare pointer, so drawing_ must keep the drawing alive for as long as
        // the remapper is used.
        remapper_->setDrawable(drawing_.get());
    }
    repaint();
}

void SvgButtonComponent::reload()
{
    if (!drawing_)
        return;
    // Other components keep the drawing they hold until they reload or go.
    jsvg_uncache_drawable(filename_);
    // Loaded after the cache entry is dropped, so the file is read afresh. A failed load leaves
    // neither drawing nor remapper.
    std::shared_ptr<juce::Drawable> d;
    jsvg_load_drawable(filename_, &d);
    drawing_ = d;
    remapper_ = drawing_ ? std::make_unique<graphics::DrawableRemapper>(drawing_.get()) : nullptr;
    repaint();
}

// Asks the box through its message. The count starts at 0, so a call that writes nothing reads as
// an empty set, and false lets getAndApplyRemaps try the next set.
bool SvgButtonComponent::fetchSet(int set, t_remapset& out)
{
    long count = 0;
    object_method(box_, sym("getremap"), reinterpret_cast<void*>(long(set)), &count, out.sources, out.targets);
    out.count = count;
    return count > 0;
}

// Applies the global set and then at most one state set. The order is mouse down, mouse over, on,
// off, and an empty set passes the turn on. With value 1, a hovering pointer and an empty
// mouse-over set, the "on" pairs are used.
void SvgButtonComponent::getAndApplyRemaps()
{
    if (!remapper_ || !box_)
        return;
    remapper_->clear();
    t_remapset global{};
    fetchSet(kRemapGlobal, global);
    for (long i = 0; i < global.count; ++i)
        remapper_->setMapColor(colour_of(global.sources[i]), colour_of(global.targets[i]));
    const bool down = isMouseButtonDown();
    const bool over = isMouseOver();
    t_remapset state{};
    bool got = false;
    if (down)
        got = fetchSet(kRemapMouseDown, state);
    if (!got || !down)
        if (over)
            got = fetchSet(kRemapMouseOver, state);
    // Also tried when the pointer has left the component during a press: a non-zero value then
    // replaces the mouse-down pairs with the "on" set.
    if (!got || !over)
        if (value != 0)
            got = fetchSet(kRemapOn, state);
    // The last resort whatever the value: a button that is on but has no "on" pairs takes the
    // "off" pairs.
    if (!got)
        got = fetchSet(kRemapOff, state);
    for (long i = 0; got && i < state.count; ++i)
        remapper_->setMapColor(colour_of(state.sources[i]), colour_of(state.targets[i]));
}

void SvgButtonComponent::paint(juce::Graphics& g)
{
    const float b = box_ ? float(box_of(box_)->bordersize) : 0.0f;
    float w = float(getWidth()) - 2 * b, h = float(getHeight()) - 2 * b;
    // The square sits at the top left of the area inside the border. A 60 by 40 component with
    // border 2 has 56 by 36 left, which becomes 36 by 36 at (2, 2).
    if (keepSquare)
        w = h = std::min(w, h);
    lastTarget = {b, b, w, h};
    if (!drawing_)
        return;
    juce::Rectangle<float> source = drawing_->getDrawableBounds();
    auto* composite = dynamic_cast<juce::DrawableComposite*>(drawing_.get());
    if (drawContentArea && composite)
        source = composite->getContentArea();
    // Done anew in each paint, because the choice of set depends on where the mouse is now.
    getAndApplyRemaps();
    // Recolouring works on a copy, since the drawing can be shared with other components that have
    // other pairs.
    auto copy = remapper_ ? remapper_->createRemappedCopy() : nullptr;
    if (!copy || source.isEmpty())
        return;
    // Keeps the proportions and centres: a 24 by 12 source in a 36 by 36 target is scaled by 1.5
    // to 36 by 18, with 9 free above and below.
    const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(source, lastTarget);
    if (drawContentArea && composite) {
        juce::Graphics::ScopedSaveState state(g);
        // Added before the clip, so that the clip can be given in the drawing's own coordinates.
        // The copy is then drawn without fit, which would otherwise apply twice.
        g.addTransform(fit);
        g.reduceClipRegion(source.getSmallestIntegerContainer());
        copy->draw(g, opacity);
    } else {
        copy->draw(g, opacity, fit);
    }
}

void SvgButtonComponent::timerCallback()
{
    // The step changes sign at the ends, so the opacity swings between about 0.5 and 1. With steps
    // of 0.05 every 50 ms, one way takes about ten ticks or half a second.
    opacity -= opacityStep;
    if (opacity <= 0.5f || opacity >= 1.0f)
        opacityStep = -opacityStep;
    repaint();
}

namespace {

// Calls the parent's handler directly, with the position converted to its coordinates, because the
// child covers it and the parent would otherwise not hear of the pointer.
void pass_on(juce::Component& c, const juce::MouseEvent& e, bool enter)
{
    juce::Component* parent = c.getParentComponent();
    if (!parent)
        return;
    const auto relative = e.getEventRelativeTo(parent);
    if (enter)
        parent->mouseEnter(relative);
    else
        parent->mouseExit(relative);
}

}  // namespace

void SvgButtonComponent::mouseEnter(const juce::MouseEvent& e)
{
    if (box_)
        object_notify(box_, sym("mouseenter"), nullptr);
    // The repaint is what makes the mouse-over colours appear, as paint reads the mouse state
    // itself.
    repaint();
    pass_on(*this, e, true);
}

void SvgButtonComponent::mouseExit(const juce::MouseEvent& e)
{
    repaint();
    if (box_)
        object_notify(box_, sym("mouseleave"), nullptr);
    pass_on(*this, e, false);
}

void SvgButtonComponent::mouseDown(const juce::MouseEvent&)
{
    repaint();
    if (box_)
        object_notify(box_, sym("mousedown"), nullptr);
}

void SvgButtonComponent::mouseUp(const juce::MouseEvent& e)
{
    // Flips the value of this component; the box's own value is not written here.
    if (toggleMode)
        value = value ? 0 : 1;
    repaint();
    // The notice is meant for clicks, so a press that turned into a drag ends without one.
    if (!e.mouseWasDraggedSinceMouseDown() && box_)
        object_notify(box_, sym("mouseup"), nullptr);
}

// Describes the box as the source of a drag. An empty answer, for a box that is gone or not
// draggable, makes mouseDrag give up.
juce::var SvgButtonComponent::getDragSourceDescription()
{
    if (!box_ || !box_of(box_)->draggable)
        return {};
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, box_, nullptr);
    return kiv::utf8_string(jdrag_tostring(drag));
}

void SvgButtonComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown())
        return;
    const juce::var description = getDragSourceDescription();
    if (description.toString().isEmpty())
        return;
    auto* dnd = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // mouseDrag is called again for each movement, so a drag already under way must not be started
    // twice.
    if (!dnd || dnd->isDragAndDropActive())
        return;
    // At least one pixel each way, since an image cannot have a zero size.
    juce::Image image(juce::Image::ARGB, std::max(1, getWidth()), std::max(1, getHeight()), true);
    {
        juce::Graphics g(image);
        // An opaque backdrop behind the drawing, which may have transparent parts; the whole
        // picture is then made slightly see-through.
        g.fillAll(juce::Colour(83, 88, 95));
        paintEntireComponent(g, false);
    }
    image.multiplyAllAlphas(0.9f);
    // Puts the picture where the component is: with the pointer at (10, 5) in the component, its
    // corner lies 10 to the left and 5 above the pointer.
    const juce::Point<int> offset(-e.x, -e.y);
    dnd->startDragging(description, this, juce::ScaledImage(image), true, &offset, &e.source);
}

juce::String SvgButtonComponent::getTooltip()
{
    // Takes the tip of the nearest ancestor that offers one, even if that tip is empty, because
    // this component covers it.
    for (juce::Component* p = getParentComponent(); p; p = p->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(p))
            return client->getTooltip();
    return {};
}

}  // namespace kiv::controls::interfaceboxes

using namespace kiv::controls::interfaceboxes;

void svgcolor_initclass()
{
    if (s_class)
        return;
    kivclass* c = class_new("svgcolor", as_method(&svgcolor_new), as_method(&svgcolor_free), sizeof(t_svgcolor),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kBoxFlags);
    class_addmethod(c, as_method(&svgcolor_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&nothing), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&nothing), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&freepatcherview), "freepatcherview", atomtype_cant, 0);
    // The five names share one method, which tells them apart by the selector.
    for (const char* name : kSetMessages)
        class_addmethod(c, as_method(&remap), name, atomtype_gimme, 0);
    class_addmethod(c, as_method(&clear), "clear", atomtype_gimme, 0);
    class_addmethod(c, as_method(&getremap), "getremap", atomtype_cant, 0);
    class_addmethod(c, as_method(&int_in), "int", atomtype_long, 0);
    class_addmethod(c, as_method(&getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&dictionary), "dictionary", atomtype_symbol, 0);
    class_addmethod(c, as_method(&pulsate), "pulsate", atomtype_long, 0);
    class_addmethod(c, as_method(&reload), "reload", 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
    add_attr(c, "filename", "symbol", offsetof(t_svgcolor, filename), as_method(&set_filename));
    class_attr_addattr_parse(c, "filename", "save", sym("long"), 0, "1");
    // Has no setter of its own: the dictionary is looked up by the "dictionary" message, not by
    // writing this name.
    add_attr(c, "dataname", "symbol", offsetof(t_svgcolor, dataname));
    class_attr_addattr_parse(c, "dataname", "save", sym("long"), 0, "1");
    add_attr(c, "dataindex", "long", offsetof(t_svgcolor, dataindex));
    class_attr_addattr_parse(c, "dataindex", "save", sym("long"), 0, "1");
    add_attr(c, "togglemode", "char", offsetof(t_svgcolor, togglemode), as_method(&set_togglemode));
    class_attr_addattr_parse(c, "togglemode", "save", sym("long"), 0, "1");
    add_attr(c, "dragrole", "symbol", offsetof(t_svgcolor, dragrole));
    add_attr(c, "draggable", "char", offsetof(t_svgcolor, draggable));
    class_attr_addattr_parse(c, "draggable", "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "draggable", "style", sym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "draggable", "label", sym("symbol"), 0, str_tr("Draggable"));
    add_attr(c, "freesize", "char", offsetof(t_svgcolor, freesize));
    add_attr(c, "visible", "char", offsetof(t_svgcolor, visible), as_method(&set_visible));
    add_attr(c, "bordersize", "long", offsetof(t_svgcolor, bordersize));
    add_attr(c, "drawcontentarea", "char", offsetof(t_svgcolor, drawcontentarea), as_method(&set_drawcontentarea));
    // Four of the five sets have an attribute; the global set is reached through "remap_global"
    // alone.
    add_remap_attr<kRemapOff>(c, "off_remap");
    add_remap_attr<kRemapMouseOver>(c, "mouseover_remap");
    add_remap_attr<kRemapMouseDown>(c, "mousedown_remap");
    add_remap_attr<kRemapOn>(c, "on_remap");
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Stored after registration has succeeded, so svgcolor_new refuses to make a box of a class
    // that is not registered.
    s_class = c;
}
