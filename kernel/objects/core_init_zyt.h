// The bridge to the video family: functions it publishes through the object bound to
// "vexlin", bound by obex_zyt_init. Callers call obex_zyt_init first and use a function
// only when it returned 1.
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

struct ZytBridge {
    method object_getmethod;
    method object_findregistered;
    method obex_zytob_get;
    method method_is_attr;
    method method_is_undocumented;
    method method_is_groupreference;
    method obex_attrlist_get;
    method mop_ioproc_tosym;
    method classex_get;
    method defer_method;
    method usurp_method;
};

// The functions bound so far (all null before the first successful obex_zyt_init).
const ZytBridge& zyt_bridge();

}  // namespace kiv::objects
