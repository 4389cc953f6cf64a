// The web view: no web engine is built in. The "jweb" box loads with its size and cords, says
// once that it is not supported and draws a grey panel saying so; the engine hooks answer at once.
#pragma once

#include "kiv/jgraphics.h"
#include "kiv/types.h"

KIV_BEGIN_C

void cweb_initclass(void);
KIV_EXPORT void cweb_getproxyurlfromfile(const char* path);
KIV_EXPORT void cweb_setremotedebuggingport(long port);
KIV_EXPORT long cweb_getremotedebuggingport(void);

KIV_END_C

namespace kiv::controls {

// The box's drawing for a size of w by h.
void cweb_draw(t_jgraphics* g, double w, double h);

}  // namespace kiv::controls
