/* MIDI input for parameter mapping: each channel message of an input port whose mapping is on
   is handed, as one event, to the handler the parameter layer installs. */
#ifndef KIV_MIDI_MAPPING_H
#define KIV_MIDI_MAPPING_H

#include "kiv/types.h"

KIV_BEGIN_C

/* One incoming MIDI event: type 0 note off, 1 note on, 2 poly pressure, 3 control change,
   4 program change, 5 channel pressure, 6 pitch bend; channel counted from 0 across ports;
   port index 0 for no port, 1 for "a". */
typedef struct _midi_eventnotification {
    char type;
    unsigned char data1;
    unsigned char data2;
    long channel;
    void* port;
    short portindex;
} t_midi_eventnotification;

typedef void (*t_midi_mapping_handler)(const t_midi_eventnotification* n);

/* Installs the handler (null: events are dropped). */
KIV_EXPORT void midi_set_mapping_handler(t_midi_mapping_handler fn);

KIV_END_C

#endif
