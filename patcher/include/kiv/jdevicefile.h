/* Device files: a patcher packaged for the host sequencer's devices, stored as tagged blocks
   (4-byte tag in file order, 4-byte little-endian length, the data). 'reda' holds the kind,
   'anno' the browser text (zero byte counted), 'ptch' the patcher text or a collective whose
   first entry is that text. Also the device attributes a device patcher defines for itself
   and the queries that tell whether a patcher belongs to a device. */
#ifndef KIV_JDEVICEFILE_H
#define KIV_JDEVICEFILE_H

#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/sysfile.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Device kind codes: the four kind bytes read big-endian. */
enum {
    AQVD_KIND_AUDIO = 0x61616161,      /* "aaaa" */
    AQVD_KIND_MIDI = 0x6D6D6D6D,       /* "mmmm" */
    AQVD_KIND_INSTRUMENT = 0x69696969, /* "iiii" */
    AQVD_KIND_NOTEGEN = 0x6E616767,    /* "nagg" */
    AQVD_KIND_NOTETRANS = 0x6E617474   /* "natt" */
};

/* The next block (with *tag non-zero: the next block of that tag, skipping the others).
   0 with *tag, *length and a new handle (null for length 0) that the caller frees; -1 on a
   short read or a length beyond the end of the file, with the outputs cleared. */
KIV_EXPORT t_kiv_err loader_loadaqvd_nextblock_oftype(t_filehandle fh, t_fourcc* tag, t_uint32* length,
                                                      t_handle* data);
/* Reads the kind block and, after it, the patcher block of the file. 0 with the patcher data
   (null when the block is empty), -1 when either is missing or broken. When a device load is
   open and the kind is known, "aqvdtype" goes into its information dictionary. */
KIV_EXPORT t_kiv_err loader_loadaqvd_tohandle(const char* name, short path, t_handle* data);
/* Reads the blocks up to the patcher block, those before it taking at most the limit in bytes
   (headers included). 0 with the kind of the 'reda' block, the 'anno' block's bytes (null when
   none) and the patcher block (null when empty), new handles the caller frees; -1 with the
   outputs cleared when the file is broken, has no kind or patcher block, or passes the limit. */
KIV_EXPORT t_kiv_err aqvd_readdevice(t_filehandle fh, t_uint32 leadinglimit, t_fourcc* kind, t_handle* note,
                                     t_handle* patcher);
/* The device patcher from the patcher block's bytes (JSON text, or a collective holding it);
   the prototype table may be null. Null when the data cannot be read or the program refuses
   the version. */
KIV_EXPORT void* lowload_jpatcher_fromaqvd_data(symbol* name, const char* data, t_atom_long length,
                                                t_hashtab* proto);
/* The loader's road for a file of type 'aqvd': the device patcher, or null. */
KIV_EXPORT void* lowload_aqvd(const char* name, short path);
/* Called by the patcher constructor for the top patcher of a device load: the device mark and
   the device file's name. */
void jpatcher_device_constructed(struct _jpatcher* x);

/* The kind code of a kind name ("audio"/"a", "midi"/"m", "instrument"/"i",
   "notealgorithm_generator", "notealgorithm_transformation"; any other name is audio). */
KIV_EXPORT t_fourcc aqvd_kindcode(symbol* kindname);
/* Writes the blocks into a new handle: 'reda', 'anno' when the browser text is not empty,
   'ptch' with the patcher bytes. Null with an error when a block would not fit a 32-bit
   length. */
KIV_EXPORT t_handle aqvd_makeblocks(t_fourcc kind, symbol* browsertext, const char* patcher, t_atom_long length);
/* Rewrites the written patcher file name in path as the device file of the same name with the
   suffix ".aqvd". 0, or -1 with the reason posted (nothing is written for an empty file). */
KIV_EXPORT t_kiv_err aqvd_makefile(symbol* kindname, const char* name, short path, symbol* browsertext);

/* Device attributes ("latency", "is_mpe", "minimum_arvo_version", "minimum_kiv_version",
   "platform_compatibility"), held in the patcher's private entry "##jqvattrs##". */
KIV_EXPORT void jpatcher_defineattributes(void* definer, struct _jpatcher* x, struct _dictionary* d);
KIV_EXPORT void jpatcher_saveattributes(void* definer, struct _jpatcher* x, struct _dictionary* d);
/* Accessors of those attributes, selected by the attribute's name: 0, or -1 when the record,
   an argument or the name is missing (-4 when no atom could be allocated). */
KIV_EXPORT t_kiv_err jpatcher_kivforarvo_attribute_getter(struct _jpatcher* x, void* attr, t_atom_long* ac,
                                                          atom** av);
KIV_EXPORT t_kiv_err jpatcher_kivforarvo_attribute_setter(struct _jpatcher* x, void* attr, t_atom_long ac,
                                                          atom* av);

/* Device queries. */
KIV_EXPORT t_atom_long jpatcher_holdsaqvd(struct _jpatcher* x);
KIV_EXPORT void jpatcher_get_plugdevice(struct _jpatcher* x, object** device);
KIV_EXPORT t_atom_long jpatcher_is_in_arvo(struct _jpatcher* x);
KIV_EXPORT t_atom_long jpatcher_is_in_kivtilde(struct _jpatcher* x);
/* The patcher that holds the parameter hub: the outermost patcher carrying the same plug
   device as the nearest one that carries any (the top patcher when none does). */
KIV_EXPORT struct _jpatcher* jpatcher_get_hubholder(struct _jpatcher* x);
KIV_EXPORT void jpatcher_embedproject(struct _jpatcher* x, object* project);
KIV_EXPORT object* jpatcher_getproject(struct _jpatcher* x);
KIV_EXPORT void jpatcher_showproject(struct _jpatcher* x);
/* Lets the device's collective unfreeze into the top patcher's project. */
KIV_EXPORT void jpatcher_unfreeze(struct _jpatcher* x);

KIV_END_C

#endif
