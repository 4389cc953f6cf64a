/* The MIDI file object (class "jmidifile" in "nobox"): reads Standard MIDI Files into one
   time-ordered list of events with times in seconds, shifts, scales and extends that list (also
   byte by byte from an incoming MIDI stream), and writes Standard MIDI Files at 960 ticks per
   quarter note. Made with object_new("nobox", "jmidifile"); its methods are called directly,
   found by name with object_getmethod. One object is used by one thread at a time. */
#ifndef KIV_MIDIFILE_H
#define KIV_MIDIFILE_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _jmidifile t_jmidifile;

/* One event: its time in ms, its byte count and its bytes (valid until the events change). */
typedef struct _midifile_event {
    double time;
    t_atom_long size;
    unsigned char* data;
} t_midifile_event;

/* One byte of an incoming stream and its time in ms. */
typedef struct _midifile_byte {
    double time;
    unsigned char byte;
} t_midifile_byte;

/* Makes the class (kernel start-up; later calls do nothing). */
KIV_EXPORT void jmidifile_initclass(void);

/* "read": the file name (a path name when path is 0) in the folder path. Every track is merged
   into one sequence (times in seconds) that replaces the events; a file of two or more tracks is
   kept for writing. 0; -1 (nothing changed) when the file is missing or no MIDI file. */
KIV_EXPORT t_kiv_err jmidifile_read(t_jmidifile* x, const char* name, short path);
/* "write": format 0 writes the events as one track; another format writes the tracks of the
   kept file and the recorded events (one track per channel). The new file replaces the old one
   only once written whole. 0 or -1. */
KIV_EXPORT t_kiv_err jmidifile_write(t_jmidifile* x, const char* name, short path, t_atom_long format);
/* "getfirsttempoevent": *tempo receives the first tempo in beats per minute (0 when none); 0
   when one is known, else -1. */
KIV_EXPORT t_kiv_err jmidifile_getfirsttempoevent(t_jmidifile* x, double* tempo);
/* "getnumevents". */
KIV_EXPORT t_atom_long jmidifile_getnumevents(t_jmidifile* x);
/* "getevent": the event at the index; -1 without a record or an event there. */
KIV_EXPORT t_kiv_err jmidifile_geteventatindex(t_jmidifile* x, t_atom_long index, t_midifile_event* e);
/* "delayevents": moves every event by ms; -1 for 0, without events, or when the first event
   would move before 0. */
KIV_EXPORT t_kiv_err jmidifile_delayevents(t_jmidifile* x, double ms);
/* "scaleevents": multiplies every event time by the factor. */
KIV_EXPORT void jmidifile_scaleevents(t_jmidifile* x, double factor);
/* "setinitialdelay": moves the events so that the first lies at ms; -1 for ms < 0 or without
   events. */
KIV_EXPORT t_kiv_err jmidifile_setinitialdelay(t_jmidifile* x, double ms);
/* "clear": drops the events, the recorded events and the kept file. */
KIV_EXPORT void jmidifile_clear(t_jmidifile* x);
/* "addbyte": adds one byte of a MIDI stream; a completed message joins the events and the
   recorded events. The number of bytes the completed message used, else 0. */
KIV_EXPORT t_atom_long jmidifile_addbyte(t_jmidifile* x, const t_midifile_byte* b);
/* "includemeta": with a non-zero flag "read" keeps meta events and finds the first tempo. */
KIV_EXPORT void jmidifile_includemeta(t_jmidifile* x, t_atom_long flag);

KIV_END_C

#endif
