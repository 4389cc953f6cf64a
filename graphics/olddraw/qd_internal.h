// The pen-and-rectangle drawing state.
#pragma once

#include "kiv/object.h"
#include "kiv/qd.h"

// State shared by the qd calls: pen, colours, the borrowed context and the open recording, where
// zero means none.
enum QdRecording : short { qd_recording_none = 0, qd_recording_poly = 1, qd_recording_region = 2 };

struct _qd {
    object ob;
    double pen_x;
    double pen_y;
    t_jgraphics* context;  // not owned
    t_jrgba fore;
    t_jrgba back;
    double pen_width;
    double pen_height;
    short recording;
};
