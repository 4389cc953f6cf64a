// The browser's category owners, registered in the browser's order.
#include "browser/categoryowner.h"

// Calls the class set-up functions of the category owners one after another. The sequence matters:
// a category key new to categoryowner_register goes to the end of its list, so moving a call moves
// that key in categoryowner_registeredkeys.
extern "C" void browsercategories_initclass(void)
{
    objects_categoryowner_initclass();
    audio_categoryowner_initclass();
    video_categoryowner_initclass();
    image_categoryowner_initclass();
    snippet_categoryowner_initclass();
    kivforarvo_categoryowner_initclass();
    sollux_categoryowner_initclass();
    trov_categoryowner_initclass();
    collections_categoryowner_initclass();
    plugin_categoryowner_initclass();
    womdsp_categoryowner_initclass();
    womzyt_categoryowner_initclass();
    womop_dsp_categoryowner_initclass();
    womop_zyt_categoryowner_initclass();
    wusk_categoryowner_initclass();
}
