/* Sound file information. */
#ifndef KIV_SNDFILE_H
#define KIV_SNDFILE_H

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _sndfile_info {
    double samplerate;
    t_atom_long length; /* sample frames */
    long bits;
    long channels;
} t_sndfile_info;

/* The format of the file name in the folder path (0: name is a full system path): 0, or -1
   when the file cannot be found or read as sound. The type is not used. */
KIV_EXPORT t_kiv_err sndfile_info(const char* name, short path, t_fourcc type, t_sndfile_info* info);

KIV_END_C

#endif
