/* The RGBA image buffer "sketch_image" (namespace "nobox"): one 8-bit image, made empty, from an
   image file, another image or a named matrix, with messages that read and write its pixels.
   Other objects ask it for its surface with "getsurface" or "get_image_surface". */
#ifndef KIV_SKETCH_IMAGE_H
#define KIV_SKETCH_IMAGE_H

#include "kiv/export.h"

KIV_BEGIN_C

typedef struct _sketch_image t_sketch_image;

/* Makes and registers the class (start-up); later calls do nothing. */
void sketch_image_init(void);

KIV_END_C

#endif
