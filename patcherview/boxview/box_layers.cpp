// The "boxlayer" class, the box view's table of layers, the view's layer services and the
// jbox_ layer functions that box classes paint with.
#include <cmath>

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxlayer.h"
#include "kiv/jpatcherview.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Keeps parts of a box's drawing as images, so that a repaint can copy them instead of drawing
// them again. A box class calls jbox_start_layer, draws and calls jbox_end_layer if it got a
// context, and then calls jbox_paint_layer in either case. These functions reach the layer by
// messages to the view, and the patcherview_ services find the box view, which holds one table of
// layers by name. Invalidating only marks a layer; the image is replaced at the next
// jbox_start_layer.
struct t_boxlayer {
    object ob;
    symbol* name;
    double width;   // canvas units, as last drawn
    double height;
    double zoom;
    double imagezoom;  // the zoom, at most 4
    double scale;      // the device scale the image was made for
    t_jsurface* surface;
    t_jgraphics* g;
    t_atom_long invalid;
};

kivclass* s_layerclass = nullptr;

void* boxlayer_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<t_boxlayer*>(object_alloc(s_layerclass));
    if (!x)
        return nullptr;
    x->name = argc > 0 ? atom_getsym(argv) : gensym("");
    // A new layer starts invalid, so the first jbox_start_layer goes on to make an image.
    x->invalid = 1;
    return x;
}

void boxlayer_free(t_boxlayer* x)
{
    if (x->g)
        jgraphics_destroy(x->g);
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
}

void boxlayer_invalidate(t_boxlayer* x)
{
    x->invalid = 1;
}

t_jsurface* boxlayer_getsurface(t_boxlayer* x)
{
    return x->surface;
}

// Checks the class name before the cast, so null or an object of another class gives null.
t_boxlayer* as_layer(void* o)
{
    return o && object_classname(o) == gensym("boxlayer") ? static_cast<t_boxlayer*>(o) : nullptr;
}

BoxComponent* box_component_of(object* view, object* box)
{
    auto* v = reinterpret_cast<t_patcherview*>(view);
    if (!v || !box || !v->component)
        return nullptr;
    return as_box_component(v->component->getBoxComponent(box));
}

// The view is asked with "getboxlayer", and patcherview_getboxlayer creates a layer that does not
// exist yet. Callers therefore have to test the surface or the context too, not just the layer.
t_boxlayer* layer_of(object* box, object* view, symbol* name)
{
    if (!box || !view || !name)
        return nullptr;
    return as_layer(object_method(view, gensym("getboxlayer"), box, name));
}

// Sends the message to the view, or to every view of the box's patcher.
t_kiv_err to_views(object* box, object* view, symbol* msg, symbol* name)
{
    auto send = [&](object* v) -> t_kiv_err {
        void* r = name ? object_method(v, msg, box, name) : object_method(v, msg, box);
        return static_cast<t_kiv_err>(reinterpret_cast<intptr_t>(r));
    };
    if (view)
        return send(view);
    object* patcher = box ? jbox_get_patcher(box) : nullptr;
    t_kiv_err last = KIV_ERR_GENERIC;
    for (object* v = patcher ? jpatcher_get_firstview(patcher) : nullptr; v; v = patcherview_get_nextview(v))
        last = send(v);
    return last;
}

double device_scale(object* view)
{
    double scale = 1;
    if (object_getmethod(view, gensym("getdevicescalefactor")))
        object_method(view, gensym("getdevicescalefactor"), &scale);
    // A scale that is zero, negative, infinite or not a number would spoil the pixel sizes
    // computed from it, so 1 stands in for it.
    return scale > 0 && std::isfinite(scale) ? scale : 1;
}

}  // namespace

// ---- the box view's table ----

object* BoxComponent::getLayer(symbol* name, bool create)
{
    // A look-up makes no table: a box view that never had a layer keeps none.
    if (!layers) {
        if (!create)
            return nullptr;
        layers = hashtab_new(0);
    }
    if (!layers || !name)
        return nullptr;
    object* layer = nullptr;
    if (hashtab_lookup(layers, name, reinterpret_cast<void**>(&layer)) == 0 && layer)
        return layer;
    if (!create)
        return nullptr;
    atom a;
    atom_setsym(&a, name);
    // The layer is stored only if it could be made, so a failed creation is tried again at the
    // next call.
    layer = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("boxlayer"), 1, &a));
    if (layer)
        hashtab_store(layers, name, layer);
    return layer;
}

// Gives -1 when the box view has no table yet, else the result of the table's delete.
t_atom_long BoxComponent::removeLayer(symbol* name)
{
    if (!layers)
        return -1;
    return hashtab_delete(layers, name);
}

t_atom_long BoxComponent::invalidateLayer(symbol* name)
{
    // Looks up without creating: a name that was never drawn gives -1 and leaves no empty layer
    // behind.
    object* layer = getLayer(name, false);
    if (!layer)
        return -1;
    object_method(layer, gensym("invalidate"));
    return 0;
}

void BoxComponent::invalidateAllLayers()
{
    if (!layers)
        return;
    t_atom_long count = 0;
    symbol** keys = nullptr;
    if (hashtab_getkeys(layers, &count, &keys) != 0)
        return;
    for (t_atom_long i = 0; i < count; ++i)
        invalidateLayer(keys[i]);
    // The array of keys belongs to the caller of hashtab_getkeys, so it is freed here once the
    // loop is done.
    sysmem_freeptr(keys);
}

void BoxComponent::invalidateFrame()
{
    t_patcherview* v = getView();
    // The view's layer service acts on the box view its component holds for the box: with none,
    // or this one while it has no layers, there is nothing to invalidate.
    if (v && (!v->component || v->component == patcherComponent)) {
        const juce::Component* held = v->component ? v->component->getBoxComponent(box) : nullptr;
        if (!held || (held == this && !layers))
            return;
    }
    static symbol* const s_frame = gensym("#framelayer");
    static symbol* const s_background = gensym("#bglayer");
    // Without a view this pointer is null, and jbox_invalidate_layer then goes to the views of the
    // box's patcher in turn.
    object* view = reinterpret_cast<object*>(v);
    jbox_invalidate_layer(box, view, s_frame);
    jbox_invalidate_layer(box, view, s_background);
}

}  // namespace kiv::patcherview

using kiv::patcherview::box_component_of;

extern "C" {

void boxlayer_initclass(void)
{
    using namespace kiv::patcherview;
    using kiv::objects::as_method;
    // Repeated calls do nothing. s_layerclass is set at the very end, after the class is
    // registered in "nobox", the name space getLayer creates its layers from.
    if (s_layerclass)
        return;
    kivclass* c = class_new("boxlayer", as_method(&boxlayer_new), as_method(&boxlayer_free), sizeof(t_boxlayer),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&boxlayer_invalidate), "invalidate", 0);
    class_addmethod(c, as_method(&boxlayer_getsurface), "getsurface", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    for (const char* s : {"invalidateboxlayer", "invalidateallboxlayers", "removeboxlayer", "getboxlayer"})
        gensym(s);
    s_layerclass = c;
}

object* patcherview_getboxlayer(object* view, object* box, symbol* name)
{
    auto* b = box_component_of(view, box);
    // Creates on demand, unlike the invalidate service below, because this is the path by which a
    // layer is first drawn.
    return b ? b->getLayer(name, true) : nullptr;
}

t_kiv_err patcherview_invalidateboxlayer(object* view, object* box, symbol* name)
{
    auto* b = box_component_of(view, box);
    return b ? b->invalidateLayer(name) : -1;
}

t_kiv_err patcherview_removeboxlayer(object* view, object* box, symbol* name)
{
    auto* b = box_component_of(view, box);
    return b ? b->removeLayer(name) : -1;
}

t_kiv_err patcherview_invalidateallboxlayers(object* view, object* box)
{
    auto* b = box_component_of(view, box);
    if (!b)
        return -1;
    b->invalidateAllLayers();
    return 0;
}

// A null name means all layers of the box.
t_kiv_err jbox_invalidate_layer(object* box, object* view, symbol* name)
{
    using kiv::patcherview::to_views;
    static symbol* const s_one = gensym("invalidateboxlayer");
    static symbol* const s_all = gensym("invalidateallboxlayers");
    return name ? to_views(box, view, s_one, name) : to_views(box, view, s_all, nullptr);
}

t_kiv_err jbox_remove_layer(object* box, object* view, symbol* name)
{
    return kiv::patcherview::to_views(box, view, gensym("removeboxlayer"), name);
}

// Returns a context to draw with, or null when there is nothing to draw: the cached image is still
// good, or no image could be made. A caller that gets null skips its drawing and jbox_end_layer
// but still calls jbox_paint_layer.
t_jgraphics* jbox_start_layer(object* box, object* view, symbol* name, double width, double height)
{
    using namespace kiv::patcherview;
    t_boxlayer* x = layer_of(box, view, name);
    if (!x)
        return nullptr;
    const double scale = device_scale(view);
    // A width or height of 0 stands for the box's own size in this view; each is filled in
    // separately.
    if (width == 0 || height == 0) {
        t_rect r{};
        jbox_get_rect_for_view(box, view, &r);
        if (width == 0)
            width = r.width;
        if (height == 0)
            height = r.height;
    }
    x->zoom = object_attr_getfloat(view, gensym("zoomfactor"));
    // Written as a negated test so that not-a-number is caught along with zero and negative zooms.
    if (!(x->zoom > 0))
        x->zoom = 1;
    x->imagezoom = std::min(x->zoom, BoxComponent::kMaxBufferedZoom);
    // The image is sized in device pixels, fractions cut off: 100 by 20 units at zoom 2 on a
    // device scale of 2 give 400 by 80. Above zoom 4 the image stops growing and is enlarged when
    // painted.
    const int pw = static_cast<int>(width * x->imagezoom * scale);
    const int ph = static_cast<int>(height * x->imagezoom * scale);
    // Comparing pixel sizes makes a change of zoom, device scale or box size redraw the layer
    // without anyone invalidating it.
    if (!x->invalid && x->surface && jgraphics_image_surface_get_width(x->surface) == pw &&
        jgraphics_image_surface_get_height(x->surface) == ph)
        return nullptr;
    // Marked invalid before the old context and image go, so that an early return below leaves a
    // layer the next call will try again.
    x->invalid = 1;
    if (x->g)
        jgraphics_destroy(x->g);
    x->g = nullptr;
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
    if (pw <= 0 || ph <= 0)
        return nullptr;
    x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, pw, ph);
    if (!x->surface)
        return nullptr;
    x->width = width;
    x->height = height;
    x->scale = scale;
    // Cleared before the caller draws, so an invalidation that arrives during the drawing survives
    // and leads to a redraw next time.
    x->invalid = 0;
    x->g = jgraphics_create_zoomed(x->surface, x->imagezoom * scale);
    return x->g;
}

t_kiv_err jbox_end_layer(object* box, object* view, symbol* name)
{
    using namespace kiv::patcherview;
    t_boxlayer* x = layer_of(box, view, name);
    if (!x || !x->g)
        return -1;
    // Only the drawing context ends here; the surface stays as the cached image.
    jgraphics_destroy(x->g);
    x->g = nullptr;
    return 0;
}

t_kiv_err jbox_paint_layer(object* box, object* view, symbol* name, double x, double y)
{
    using namespace kiv::patcherview;
    t_boxlayer* l = layer_of(box, view, name);
    auto* g = static_cast<t_jgraphics*>(patcherview_get_jgraphics(view));
    if (!l || !l->surface || !g)
        return -1;
    // Converts canvas units to image pixels for the source rectangle: at image zoom 2 and device
    // scale 2, k is 4, and 400 pixels are drawn into 100 units.
    const double k = l->imagezoom * l->scale;
    jgraphics_image_surface_draw(g, l->surface, t_rect{0, 0, l->width * k, l->height * k},
                                 t_rect{x, y, l->width, l->height});
    return 0;
}

}  // extern "C"
