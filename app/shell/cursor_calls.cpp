/*
 * Answers the plug-in cursor calls: a shape request is only reported as unsupported, while a
 * packed point is split into two coordinates before the pointer moves.
 */
#include "shell/cursor_calls.h"

#include <cstdint>

#include "kiv/jbridges.h"
#include "kiv/post.h"

void wind_setcursor(short cursor)
{
    static const char* const kNames[] = {"arrowcursor",  "waitcursor",     "editcursor",     "handcursor",
                                         "crosscursor",  "pencilcursor",   "blankcursor",    "fourgrowcursor",
                                         "twogrowcursor", "diaggrowcursor"};
    if (cursor >= 1 && cursor <= 10)
        bug("%s: not supported", kNames[cursor - 1]);
}

kiv::app::ScreenPoint kiv::app::cursor_point(long point)
{
    // Narrowing to 32 bits drops any higher bits of a 64-bit long; 0x0064FFF6 then gives x 100 and
    // y -10.
    const auto bits = static_cast<std::uint32_t>(point);
    return {static_cast<std::int16_t>(bits >> 16), static_cast<std::int16_t>(bits & 0xffff)};
}

void movecursor(long point)
{
    const kiv::app::ScreenPoint p = kiv::app::cursor_point(point);
    jmouse_setposition_global(p.x, p.y);
}
