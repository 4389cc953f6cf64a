/* The cursor calls of the plug-in interface. Main thread. */
#ifndef KIV_CURSOR_CALLS_H
#define KIV_CURSOR_CALLS_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Cursors 1 to 10 are not supported and say so; other numbers do nothing. */
KIV_EXPORT void wind_setcursor(short cursor);
/* Moves the pointer to the global screen point held in the upper (x) and lower (y) 16 bits,
   both signed. */
KIV_EXPORT void movecursor(long point);

KIV_END_C

#ifdef __cplusplus
namespace kiv::app {
struct ScreenPoint {
    int x;
    int y;
};
/* The point movecursor moves to. */
ScreenPoint cursor_point(long point);
}  // namespace kiv::app
#endif

#endif
