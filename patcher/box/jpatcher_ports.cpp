// The patcher's messages about the ports of its boxes: "freelinesconnectedto" (the cords of
// one port, and the port itself) and "assist" for the ports the patcher takes from its inlet
// and outlet boxes.
#include "box/jbox_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/inlet.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "marks/marks_internal.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"

namespace kiv::patcher {
namespace {

constexpr long kAssistInlet = 1;
constexpr long kAssistOutlet = 2;

// The position of the port in the box, or -1.
t_atom_long port_index(t_jbox* b, void* port, bool outlet)
{
    const t_atom_long n = outlet ? jbox_numoutlets(b) : jbox_numinlets(b);
    for (t_atom_long i = 0; i < n; ++i)
        if ((outlet ? jbox_getoutlet(b, i) : jbox_getinlet(b, i)) == port)
            return i;
    return -1;
}

bool attached(const t_jpatchline* l, t_jbox* b, void* port, bool outlet, t_atom_long index)
{
    if (outlet)
        return l->box1 == b && (l->outlet == port || (index >= 0 && l->outletnum == index));
    return l->box2 == b && (l->inlet == port || (index >= 0 && l->inletnum == index));
}

// The box is still one of the patcher's, and neither is on its way out.
bool standing(t_jpatcher* p, t_jbox* b)
{
    return p && !p->freeing && p->takenout != b && p->boxes && linklist_objptr2index(p->boxes, b) >= 0;
}

// "freelinesconnectedto" (box, flag, port): frees the cords of the box attached to the port;
// with the flag, also the port, and the box's ports are rebuilt.
void jpatcher_freelinesconnectedto(t_jpatcher* p, t_jbox* b, void* flag, void* port)
{
    if (!p || !b || !port)
        return;
    const bool outlet = kiv::objects::is_outlet(port);
    if (!outlet && !kiv::objects::is_inlet(port))
        return;
    const bool in_place = standing(p, b);
    if (in_place) {
        const t_atom_long index = port_index(b, port, outlet);
        each_cord(p, [&](t_jpatchline* l) {
            if (attached(l, b, port, outlet, index))
                object_free(l);
        });
    }
    if (!flag)
        return;
    if (outlet)
        outlet_delete(port);
    else
        inlet_delete(port);
    if (in_place) {
        jbox_dynlet_update(b);
        jbox_redraw(b);
    }
}

// "assist" for the patcher's own ports: the text of the inlet or outlet box behind the port.
void jpatcher_assist(t_jpatcher* p, void*, long kind, long index, char* text)
{
    if (!text)
        return;
    text[0] = 0;
    void* port = nullptr;
    if (kind == kAssistInlet) {
        const std::vector<void*> inlets = proxy_inlets(p);
        if (index >= 0 && static_cast<size_t>(index) < inlets.size())
            port = inlets[static_cast<size_t>(index)];
    } else if (kind == kAssistOutlet) {
        port = outlet_nth(p, index);
    }
    t_jbox* behind = passthrough_box(port);
    static symbol* const s_assist = gensym("assist");
    if (behind && zgetfn(reinterpret_cast<object*>(behind), s_assist))
        object_method(behind, s_assist, p, reinterpret_cast<void*>(kind), reinterpret_cast<void*>(index), text);
}

}  // namespace

void add_port_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_freelinesconnectedto), "freelinesconnectedto", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_assist), "assist", atomtype_cant, 0);
}

}  // namespace kiv::patcher
