// The popup's host colour palettes, made from the host sequencer's colour table. A colour the
// interface colour table knows as "arvo_<name>" (set by a host theme) wins over the default.
#include <string>

#include "colour/colorpopup_internal.h"
#include "kiv/jcolor.h"
#include "kiv/param_colors.h"

namespace kiv::controls::colour {

long host_color_count()
{
    return arvo_default_color_count();
}

t_jrgba host_color_rgba(long index)
{
    t_jrgba c{0, 0, 0, 0};
    if (index < 0 || index >= host_color_count())
        return c;
    t_jrgba off{};
    if (jcolor_getcolor(gensym((std::string("arvo_") + arvo_default_color_string(index)).c_str()), &c, &off) == 0)
        return c;
    return *arvo_default_color_rgba(&c, index);
}

}  // namespace kiv::controls::colour
