#pragma once
// Colours by index for older plug-ins and messages: sixteen box colours that the user may
// change (kept in "kivboxcolors.txt" in the Settings folder) and a fixed palette of 48, both
// with 16-bit channels.

#include "kiv/atom.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _rgbcolor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
} t_rgbcolor;

enum { BOXCOLOR_COUNT = 16, PALETTE_COUNT = 48 };

/* Starts from the factory colours, reads "kivboxcolors.txt" (messages to the application
   object) and gives the patcher layer the palette and the index lookup. */
void boxcolor_init(void);
/* Stores the colour of an index from 1 to 15 (others are ignored); writes the file when save
   is non-zero. */
void boxcolor_setcolor(t_atom_long index, const t_rgbcolor* rgb, t_atom_long save);
/* Writes the sixteen entries to the file, replacing it; nothing without a Settings folder. */
void boxcolor_saveprefs(void);

/* Palette entry 0 to 47 / box colour 0 to 15; an index outside leaves rgb untouched. The
   first argument is not used. box_getcolor posts a bug line on every call. */
KIV_EXPORT void palette_getcolor(void* x, t_atom_long index, t_rgbcolor* rgb);
KIV_EXPORT void box_getcolor(void* x, t_atom_long index, t_rgbcolor* rgb);
/* The first box colour equal to rgb in all three channels, or -1. */
KIV_EXPORT t_atom_long boxcolor_rgb2index(const t_rgbcolor* rgb);

/* The application object's messages. "boxcolor" index red green blue (0-255) save; */
void boxcolor_message(t_atom_long ac, atom* av);
/* "getboxcolor" index: the high bytes of the entry; -1 (out untouched) outside 0 to 15. */
t_kiv_err boxcolor_getbytes(t_atom_long index, t_atom_long out[3]);

KIV_END_C
