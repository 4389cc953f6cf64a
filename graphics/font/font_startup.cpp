// Setting up the system's fonts for the toolkit.
#include "font/slanted_typeface.h"
#include "kiv/jfont.h"

// The system's fonts are set up for the toolkit when it first looks at its font list.
void jfont_init(void)
{
    kiv::graphics::install_typeface_resolver();
}
