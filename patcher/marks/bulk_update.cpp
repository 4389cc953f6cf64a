// Cord upkeep when boxes move: at once for one box, or postponed to the end of a bulk update
// so that each cord is worked on once however many of its boxes moved.
#include "box/jbox_internal.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
void update_cord(t_jpatchline* l, bool destination_moved)
{
    static symbol* s_straighten = gensym("straighten");
    jpatchline_updateinletnum(l, 0);
    jpatchline_updateoutletnum(l, 0);
    if (destination_moved && l->outlet && l->box1) {
        jbox_sort_outlet(l->box1, l->outlet);
        jpatchline_patchlineupdate(l, 2);
    }
    if (zgetfn(&l->ob, s_straighten))
        object_method_typed(l, s_straighten, 0, nullptr, nullptr);
    l->cachedpath = nullptr;
    l->cachedstrokedpath = nullptr;
    line_notify(l->patcher, l, "linechanged");
}

void update_cords_of(t_jpatcher* p, t_jbox* b)
{
    each_cord(p, [b](t_jpatchline* l) {
        if (l->box1 == b || l->box2 == b)
            update_cord(l, l->box2 == b);
    });
}

}  // namespace kiv::patcher

extern "C" {

void jpatcher_beginbulkupdate(t_jpatcher* p)
{
    if (!p)
        return;
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    p->bulkupdate = 1;
}

void jpatcher_finishbulkupdate(t_jpatcher* p)
{
    if (!p)
        return;
    kiv::patcher::each_cord(p, [p](t_jpatchline* l) {
        const bool to = l->box2 && jpatcher_box_checktemp(p, l->box2);
        if (to || (l->box1 && jpatcher_box_checktemp(p, l->box1)))
            kiv::patcher::update_cord(l, to);
    });
    jpatcher_box_poptemp(p);
    p->bulkupdate = 0;
}

}
