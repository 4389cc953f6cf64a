// Pass-through ports: the inlets and outlets a box's object takes from inlet and outlet boxes
// inside it, ordered left to right by the x of those boxes.
#include <algorithm>
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/inlet.h"
#include "kiv/outlet.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"

namespace kiv::patcher {
namespace {

using kiv::objects::t_inlet;

// The box a pass-through stands for: the owner of the outlet an inlet feeds, or of the inlet
// that feeds an outlet; null for any other port.
t_jbox* box_behind_inlet(const t_inlet* in)
{
    if (!kiv::objects::is_outlet(in->target))
        return nullptr;
    object* owner = static_cast<t_outlet*>(in->target)->owner;
    return jbox_isbox(owner) ? reinterpret_cast<t_jbox*>(owner) : nullptr;
}

t_jbox* box_behind_outlet(const t_outlet* out)
{
    if (!kiv::objects::is_inlet(out->chain))
        return nullptr;
    void* owner = static_cast<t_inlet*>(out->chain)->owner;
    return jbox_isbox(owner) ? static_cast<t_jbox*>(owner) : nullptr;
}

// Orders the pass-throughs among the places they hold; other ports keep theirs.
template <class Port, class Behind>
void order_by_x(std::vector<Port*>& ports, Behind behind)
{
    std::vector<size_t> places;
    std::vector<Port*> through;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (behind(ports[i])) {
            places.push_back(i);
            through.push_back(ports[i]);
        }
    }
    std::stable_sort(through.begin(), through.end(), [&](Port* a, Port* b) {
        return behind(a)->b_patching_rect.x < behind(b)->b_patching_rect.x;
    });
    for (size_t k = 0; k < places.size(); ++k)
        ports[places[k]] = through[k];
}

// The first record of an inlet list holds the owner's obex: it moves with the head.
void order_inlets(object* o)
{
    std::vector<t_inlet*> ports;
    for (void* r : proxy_inlets(o))
        ports.push_back(static_cast<t_inlet*>(r));
    if (ports.size() < 2)
        return;
    void* obex = ports.front()->obex;
    ports.front()->obex = nullptr;
    order_by_x(ports, box_behind_inlet);
    for (size_t i = 0; i < ports.size(); ++i)
        ports[i]->next = i + 1 < ports.size() ? ports[i + 1] : nullptr;
    ports.front()->obex = obex;
    o->inlets = ports.front();
}

void order_outlets(object* o)
{
    std::vector<t_outlet*> ports;
    for (auto out = static_cast<t_outlet*>(o->outlets); out; out = out->next)
        ports.push_back(out);
    if (ports.size() < 2)
        return;
    order_by_x(ports, box_behind_outlet);
    for (size_t i = 0; i < ports.size(); ++i)
        ports[i]->next = i + 1 < ports.size() ? ports[i + 1] : nullptr;
    o->outlets = ports.front();
}

bool holds_inlet(object* o, void* inlet)
{
    const std::vector<void*> ports = proxy_inlets(o);
    return std::find(ports.begin(), ports.end(), inlet) != ports.end();
}

bool holds_outlet(object* o, void* outlet)
{
    for (auto out = static_cast<t_outlet*>(o->outlets); out; out = out->next)
        if (out == outlet)
            return true;
    return false;
}

}  // namespace

t_jbox* passthrough_box(void* port)
{
    if (kiv::objects::is_inlet(port))
        return box_behind_inlet(static_cast<t_inlet*>(port));
    if (kiv::objects::is_outlet(port))
        return box_behind_outlet(static_cast<t_outlet*>(port));
    return nullptr;
}

}  // namespace kiv::patcher

extern "C" {

void jbox_inlet(t_jbox* b, void* inlet)
{
    object* o = jbox_getobject(b);
    if (!o || !inlet || !kiv::patcher::holds_inlet(o, inlet))
        return;
    jbox_dynlet_begin(b);
    kiv::patcher::order_inlets(o);
    jbox_dynlet_end(b);
}

void jbox_outlet(t_jbox* b, void* outlet)
{
    object* o = jbox_getobject(b);
    if (!o || !outlet || !kiv::patcher::holds_outlet(o, outlet))
        return;
    jbox_dynlet_begin(b);
    kiv::patcher::order_outlets(o);
    jbox_dynlet_end(b);
}

}
