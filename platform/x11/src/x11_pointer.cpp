/*
 * Queries the pointer against the default root window and keeps only the mask; a null display also
 * gives 0.
 */
#include "kiv/x11_pointer.h"

extern "C" unsigned int kiv_x11_pointer_mask(Display* display)
{
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    if (!display ||
        !XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
        return 0;
    return mask;
}
