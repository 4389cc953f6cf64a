// Accessors of cords and their watchpoints.
#include "access/jaccess_support.h"

extern "C" {

t_kiv_err jpatchline_get_startpoint(object* l, double* x, double* y)
{
    // One attribute holds both coordinates, so x and y come from a single read.
    return kiv::patcher::access::get_pair(l, "startpoint", x, y);
}

t_kiv_err jpatchline_get_endpoint(object* l, double* x, double* y)
{
    return kiv::patcher::access::get_pair(l, "endpoint", x, y);
}

// Of the cord attributes in this group, hidden, color, straightthresh, straightstart and
// straightend have setters. The boxes at the ends, their outlet and inlet numbers, the midpoint
// count and the pending flag can only be read here.
KIV_GET_LONG(jpatchline_get_nummidpoints, "nummidpoints")
KIV_GET_CHAR(jpatchline_get_pending, "pending")
KIV_CHAR_PAIR(jpatchline_get_hidden, jpatchline_set_hidden, "hidden")
// A cord's colour attribute is "patchlinecolor".
KIV_GET_COLOR(jpatchline_get_color, "patchlinecolor")
KIV_SET_COLOR(jpatchline_set_color, "patchlinecolor")
KIV_GET_OBJ(jpatchline_get_box1, "box1")
KIV_GET_LONG(jpatchline_get_outletnum, "outletnum")
KIV_GET_OBJ(jpatchline_get_box2, "box2")
KIV_GET_LONG(jpatchline_get_inletnum, "inletnum")
KIV_GET_DOUBLE(jpatchline_get_straightthresh, "straightthresh")
KIV_SET_DOUBLE(jpatchline_set_straightthresh, "straightthresh")
KIV_CHAR_PAIR(jpatchline_get_straightstart, jpatchline_set_straightstart, "straightstart")
KIV_CHAR_PAIR(jpatchline_get_straightend, jpatchline_set_straightend, "straightend")
KIV_GET_OBJ(jpatchline_get_nextline, "nextline")
KIV_GET_OBJ(jpatchline_get_wiretap, "wiretap")
KIV_GET_LONG(wiretap_get_id, "id")
KIV_GET_LONG(wiretap_get_flags, "flags")

t_kiv_err wiretap_set_flags(object* w, t_atom_long n)
{
    // The number is handed over whole, not merged here with the present flags. To add a bit, read
    // wiretap_get_flags first: 1 with bit 2 added is passed as 3.
    return object_attr_setlong(w, gensym("flags"), n);
}

}
