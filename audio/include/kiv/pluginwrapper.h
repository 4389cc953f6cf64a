/* The plug-in host wrapper class "jpluginwrapper" (nobox), through which the outside audio engine
   hosts audio plug-ins, and the records it exchanges with the engine. */
#ifndef KIV_PLUGINWRAPPER_H
#define KIV_PLUGINWRAPPER_H

#include <stdint.h>

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers the class; the shared format manager (deleted by a quit task) and the preset-format
   table are made on the first lookup of a format. Called once at start-up. */
KIV_EXPORT void jpluginwrapper_initclass(void);

/* One item of the MIDI queues between the engine and a wrapper (8 bytes). */
typedef struct _pluginmidiitem {
    unsigned char bytes[3]; /* status, first data byte, second data byte */
    unsigned char zero;
    int32_t offset; /* sample offset within the block */
} t_pluginmidiitem;

/* The engine's time record, as far as the wrapper reads it: the owner answers "timeupdate" with a
   pointer to one. Only the named fields are read. */
typedef struct _plugintimerecord {
    char unread0[24];
    double position;          /* 24: quarter notes */
    int32_t numerator;        /* 32 */
    char unread1[4];
    t_atom_long denominator;  /* 40: low 32 bits used */
    char unread2[8];
    t_atom_long beat;         /* 56: within the bar, from 1 */
    char unread3[8];
    double fraction;          /* 72: of the current beat */
    char unread4[8];
    t_atom_long running;      /* 88: not 0 while the transport runs */
    t_atom_ulong validity;    /* 96: PLUGINTIME_* bits */
    char unread5[16];
    double tempo;             /* 120: beats per minute */
} t_plugintimerecord;

enum {
    PLUGINTIME_POSITION = 2,
    PLUGINTIME_TIMESIG = 4,
    PLUGINTIME_TEMPO = 8,
    PLUGINTIME_TRANSPORT = 16
};

KIV_END_C

#endif
