// The fill code's place in the style getter and setter, and the drawing layer's reader of fill
// attributes.
#include "fills/fills_internal.h"
#include "kiv/jgraphics_attrfill.h"
#include "kiv/jstyle.h"

extern "C" void fill_init(void)
{
    t_style_hooks hooks = *style_hooks();
    hooks.fill_getvalueof = &object_style_fill_getvalueof;
    hooks.fill_setvalueof = &object_style_fill_setvalueof;
    style_sethooks(&hooks);
    jgraphics_attr_setfill_sethook(&object_attr_getfillspec);
}
