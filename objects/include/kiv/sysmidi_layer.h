/* The MIDI port layer's functions for the rest of the program (the driver interface is in
   the kernel's kiv/sysmidi.h). */
#ifndef KIV_SYSMIDI_LAYER_H
#define KIV_SYSMIDI_LAYER_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* Makes the layer's object once, binds it to "#SM", installs the scheduler's packet source
   and registers its freeing at quit. */
KIV_EXPORT void sysmidi_createinstance(void);
/* Loads the drivers of the "mididrivers" folders (the application's, then the user's). */
KIV_EXPORT void sysmidi_initdrivers(void);
/* Loads the drivers of one folder (path id); the number added. */
long sysmidi_trydriverfolder(short path);
/* Adds a driver object: its "setup", its preference file. */
KIV_EXPORT void sysmidi_adddriver(object* driver);
KIV_EXPORT long sysmidi_hasdriver(void);
/* Writes every driver's preference file, then sends "stop" to every driver. */
KIV_EXPORT void sysmidi_layer_stop(void);
KIV_EXPORT void sysmidi_sendbytes(t_midiportinfo* port, long count, long b1, long b2, long b3);
KIV_EXPORT void sysmidi_openports(object* context);
KIV_EXPORT void sysmidi_updateobjects(t_midiportinfo* port, long isinput);
/* Clears the port of every queued packet of the port, so none reaches the objects. */
void sysmidi_forgetport(t_midiportinfo* port);

KIV_EXPORT t_midiportinfo* sysmidi_nametoport_flags(symbol* name, long isinput, long partial);
KIV_EXPORT t_midiportinfo* sysmidi_abbrevtoport(long abbrev, long isinput);
KIV_EXPORT t_midiportinfo* sysmidi_offsettoport(long offset, long isinput);
KIV_EXPORT t_midiportinfo* sysmidi_indextoport(long index, long isinput);
KIV_EXPORT long sysmidi_porttoindex(t_midiportinfo* port, long isinput);
KIV_EXPORT long sysmidi_idtooffset(t_atom_long id, long isinput);
KIV_EXPORT long sysmidi_getindexedports(long isinput, t_midiportinfo*** out);
KIV_EXPORT long sysmidi_inchans(void);
KIV_EXPORT long sysmidi_outchans(void);
KIV_EXPORT t_atom_long sysmidi_parseport(symbol* s, long isinput, short* abbrev, short* found);
KIV_EXPORT void sysmidi_purge_missing(void);
KIV_EXPORT long sysmidi_has_outgoing_mapping(void);
KIV_EXPORT void sysmidi_domappingenable(t_midiportinfo* port, long on, long isinput);
KIV_EXPORT void sysmidi_doportenable(t_midiportinfo* port, long on);
KIV_EXPORT void sysmidi_listinfo(void);

/* The MIDI object classes and the scheduler's MIDI input hooks. */
KIV_EXPORT void kiv_internals_midi_init(void);

KIV_END_C

#endif
