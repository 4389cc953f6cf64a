/* The MIDI port layer as drivers and the scheduler see it: port records, the head of a driver
   object, the received-packet records, and the functions exported to driver plug-ins. The
   layer itself (the "nobox" object bound to "#SM") lives in the objects layer and installs
   its packet source in the scheduler when it is made. */
#ifndef KIV_SYSMIDI_H
#define KIV_SYSMIDI_H

#include "kiv/sched.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* One port. The scheduler's view (parse state and channel offset) comes first, so the port
   pointer the scheduler hands to the input hooks is the record itself. Kernel memory; the
   layer frees it. */
typedef struct _midiportinfo {
    t_midiin_port in;      /* parse state; in.channel_offset is the port's channel offset */
    symbol* name;          /* unique within its direction */
    object* driver;        /* the driver that owns the port */
    void* driverdata;      /* given by the driver at creation */
    t_atom_long id;        /* unique in the layer; 0 means no port */
    short abbrev;          /* 0 none, 1..26 = "a".."z" */
    char enabled;
    char created;          /* made by a create message at run time */
    char saved;            /* written to the preference file */
    char deleted;          /* on its way out: skipped by lookups by index */
    void* data1;           /* word the driver may set after creation */
    char driverflags;
    char mapping;          /* feeds the parameter MIDI mapping */
} t_midiportinfo;

/* createport flags */
#define SYSMIDI_PORT_ENABLED 1
#define SYSMIDI_PORT_CREATED 2
#define SYSMIDI_PORT_SAVED 4
#define SYSMIDI_PORT_UNLISTED 8

/* A driver's send function: (driver, port, count 1..3, byte 1, byte 2, byte 3). */
typedef void (*t_sysmidi_sendfn)(object* driver, t_midiportinfo* port, long count, long b1, long b2,
                                 long b3);

/* The head of every driver object: its "mididriverinfo" method fills these. */
typedef struct _sysmididriver {
    object ob;
    symbol* name;
    char valid;
    t_sysmidi_sendfn send;
} t_sysmididriver;

/* A received packet's header: the input port, flags (bit 7: stamp with the scheduler time
   when read), the data length and the time in scheduler milliseconds. */
typedef struct _midi_packet_header {
    t_midiportinfo* port;
    t_atom_long flags;
    t_atom_long length;
    double time;
} midi_packet_header;

/* Data of up to 16 bytes lands in `bytes` and `block` is null; longer data lands in a new
   memory block the receiver frees with sysmem_freeptr. */
typedef struct _midi_packet_buffer {
    unsigned char bytes[16];
    unsigned char* block;
} midi_packet_buffer;

#define SYSMIDI_STAMP_NOW 0x80

/* What the scheduler asks of the MIDI layer; installed once the layer exists. */
typedef struct _sysmidi_source {
    long (*usingdriver)(void);
    long (*haspacket)(void);
    long (*rcvpacket)(midi_packet_header* header, midi_packet_buffer* buffer);
    void (*stop)(void);
} t_sysmidi_source;

/* Installs (or, with null, removes) the scheduler's MIDI packet source. */
KIV_EXPORT void sched_set_midi_source(const t_sysmidi_source* source);

/* ---- exported to driver plug-ins (defined by the port layer) ---- */
KIV_EXPORT t_midiportinfo* sysmidi_createport(t_atom_long id, void* driverdata, symbol* name, object* driver,
                                              long isinput, long flags);
KIV_EXPORT t_atom_long sysmidi_uniqueid(void);
KIV_EXPORT void sysmidi_enqbigpacket(t_midiportinfo* port, const unsigned char* data, t_atom_long length,
                                     long stampnow, double time);
KIV_EXPORT void sysmidi_deletemarked(long isinput);
KIV_EXPORT object* sysmidi_getinstance(void);
KIV_EXPORT t_midiportinfo* sysmidi_idtoport(t_atom_long id, long isinput);
KIV_EXPORT t_midiportinfo* sysmidi_nametoport(symbol* name, long isinput);
KIV_EXPORT t_midiportinfo* sysmidi_data1toport(void* data1, long isinput);
KIV_EXPORT symbol* sysmidi_indextoname(long index, long isinput);
KIV_EXPORT void sysmidi_iterate(void (*fn)(t_midiportinfo* port, void* arg), void* arg, long isinput);
KIV_EXPORT long sysmidi_numinports(void);
KIV_EXPORT long sysmidi_numoutports(void);

KIV_END_C

#endif
