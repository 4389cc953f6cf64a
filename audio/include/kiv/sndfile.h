/* Sound files: the class "jsoundfile" (nobox), through which the outside audio engine reads
   sound files, and the file information it gives. */
#ifndef KIV_SNDFILE_H
#define KIV_SNDFILE_H

#include <stddef.h>
#include <stdint.h>

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The caller's description of a headerless file ("openraw"). */
typedef struct _jsoundfile_rwraw_data {
    double samplerate;
    uint32_t channelcount;
    symbol* sampletype;         /* "int8", "int16", "int24", "int32"; anything else 32-bit float */
    char littleendian;
    uint64_t length;            /* frame-count limit, 0 for none */
    int64_t headeroffset;       /* bytes before the first sample */
    float* samples;
} t_jsoundfile_rwraw_data;

/* What sndfile_info gives; the unnamed fields are 0 or left as they were. */
typedef struct _sndfileinfo {
    int32_t samplerate;
    int64_t datasize;   /* length × frame size */
    int64_t samplesize; /* bytes per sample */
    uint32_t filetype;
    uint32_t reserved1; /* 0 */
    uint32_t reserved2; /* left alone */
    char name[128];     /* cut to 127 characters */
    uint32_t reserved3; /* 0 */
    int32_t channels;
    int64_t length;     /* frames */
    int64_t reserved4;  /* 0 */
    int64_t reserved5;  /* 0 */
    int64_t framesize;  /* channels × sample size */
    int64_t reserved6;  /* 0 */
} t_sndfileinfo;

/* Registers "jsoundfile" in "nobox"; its shared formats are set up by the first object made. */
KIV_EXPORT void jsoundfile_initclass(void);

/* Fills info from the file (path 0 also takes a full path as the name); a type of 0 is looked
   up first. 0, the lookup's code, or -1 when the file does not open: info is then untouched. */
KIV_EXPORT int sndfile_info(const char* name, short path, long type, t_sndfileinfo* info);
/* Writes nothing: -1. */
KIV_EXPORT int sndfile_writeheader(void);

KIV_END_C

#endif
