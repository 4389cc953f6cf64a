// The table box of the Mappings window (box class "parameter_map_windata"): a data view of the
// window's rows; its client answers the cells and passes edits to the mapping layer.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jdataview.h"

KIV_BEGIN_C

typedef struct _parameter_map_windata {
    t_jbox box;
    object* owner;  // the window controller
    t_jdataview* dv;
    double selectcolor[4];
    double brgba[4];
    double frgba[4];
    double rowheight;
    char applying;  // an edit is being applied; edits arriving meanwhile are ignored
} t_parameter_map_windata;

KIV_EXPORT t_kiv_err parameter_map_windata_initclass(void);

KIV_END_C
