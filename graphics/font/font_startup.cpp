// Setting up the system's fonts for the toolkit.
#include "font/slanted_typeface.h"
#include "font/system_faces.h"
#include "kiv/jfont.h"

void jfont_init(void)
{
    kiv::graphics::init_system_fonts();
    kiv::graphics::install_typeface_resolver();
}
