/* Snapshots: the snapshot dictionary, its readers and writers and ".kivsnap" files; the
   snapshot list of an owner object; the snapshots of patchers. */
#ifndef KIV_SNAPSHOTS_H
#define KIV_SNAPSHOTS_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;
struct binbuf;

typedef struct _snapshotreader t_snapshotreader;
typedef struct _snapshotwriter t_snapshotwriter;
typedef struct _snapshotlist t_snapshotlist;

/* ---- readers (freed with object_free) ---- */

KIV_EXPORT t_snapshotreader* snapshotreader_new(void);
/* A reader over a copy of the dictionary; null when it is no snapshot. */
KIV_EXPORT t_snapshotreader* snapshotreader_from_dictionary(struct _dictionary* d);
/* A reader of the file; null when it cannot be read or is no snapshot. */
KIV_EXPORT t_snapshotreader* snapshotreader_from_filename(const char* filename, short path);
/* A reader of the file named (searched, ".kivsnap" tried for a name without a dot) or chosen
   in the open dialog, with a file reference added; with ensure, a missing file is written
   into the snapshots folder first. */
KIV_EXPORT t_snapshotreader* snapshotreader_from_userpath(symbol* path, char ensure);
/* A reader of the file the reader's file reference names; null without a folder. */
KIV_EXPORT t_snapshotreader* snapshotreader_from_fileref(t_snapshotreader* x);
/* Takes the dictionary (owned by the reader from now on); 0, or -1 when it is no snapshot. */
KIV_EXPORT t_kiv_err snapshotreader_parse(t_snapshotreader* x, struct _dictionary* d);
KIV_EXPORT t_atom_long snapshotreader_fitstype(t_snapshotreader* x, t_atom_long count, symbol** types,
                                               char lists_allowed);
KIV_EXPORT t_atom_long snapshotreader_haspayload(t_snapshotreader* x);
KIV_EXPORT t_atom_long snapshotreader_haslist(t_snapshotreader* x);
/* New copies owned by the caller (read from the referenced file when the dictionary holds
   none); null in *out when there is none. 0 or -1. */
KIV_EXPORT t_kiv_err snapshotreader_getpayload(t_snapshotreader* x, struct _dictionary** out);
KIV_EXPORT t_kiv_err snapshotreader_getlist(t_snapshotreader* x, struct _dictionary** out);
KIV_EXPORT struct _dictionary* snapshotreader_getsnapshot(t_snapshotreader* x);
KIV_EXPORT symbol* snapshotreader_getname(t_snapshotreader* x);
KIV_EXPORT symbol* snapshotreader_getorigin(t_snapshotreader* x);
KIV_EXPORT symbol* snapshotreader_gettype(t_snapshotreader* x);
KIV_EXPORT t_atom_long snapshotreader_getversion(t_snapshotreader* x);
KIV_EXPORT symbol* snapshotreader_getfileid(t_snapshotreader* x);

/* ---- writers (freed with object_free) ---- */

/* Null without type or subtype text. */
KIV_EXPORT t_snapshotwriter* snapshotwriter_new(symbol* name, symbol* origin, const char* type, const char* subtype,
                                                char embed, char takeover);
KIV_EXPORT t_snapshotwriter* snapshotwriter_fromsnapshot(struct _dictionary* snapshot);
KIV_EXPORT void snapshotwriter_addpayload(t_snapshotwriter* x, struct _dictionary* payload);
KIV_EXPORT void snapshotwriter_addlist(t_snapshotwriter* x, struct _dictionary* list);
KIV_EXPORT void snapshotwriter_copyfileref(t_snapshotwriter* x, struct _dictionary* snapshot);
/* A file name without a dot gets ".kivsnap". */
KIV_EXPORT void snapshotwriter_addfileref(t_snapshotwriter* x, symbol* filename, symbol* folder, t_atom_long pos);
KIV_EXPORT void snapshotwriter_setembed(t_snapshotwriter* x, char embed);
KIV_EXPORT void snapshotwriter_setorigin(t_snapshotwriter* x, symbol* origin);
KIV_EXPORT void snapshotwriter_resetfilename(t_snapshotwriter* x);
KIV_EXPORT symbol* snapshotwriter_getfilename(t_snapshotwriter* x);
KIV_EXPORT symbol* snapshotwriter_getfolder(t_snapshotwriter* x);
KIV_EXPORT void snapshotwriter_createdict(t_snapshotwriter* x, char with_fileref);
/* A copy of the dictionary built with its file reference. 0. */
KIV_EXPORT t_kiv_err snapshotwriter_buildtodictionary(t_snapshotwriter* x, struct _dictionary** out);
/* The writer's own dictionary built with its file reference; the writer forgets it. */
KIV_EXPORT struct _dictionary* snapshotwriter_extractdictionary(t_snapshotwriter* x);
/* Writes the snapshot's file (a new name in the snapshots folder when none is set): 0; -1
   when the target cannot be made; the write's error when the file could not be written
   (posted; the writer then embeds its payload). */
KIV_EXPORT t_kiv_err snapshotwriter_writefilesnapshot(t_snapshotwriter* x);
/* Writes the file at that place: 0, or the error of writing. */
KIV_EXPORT t_kiv_err snapshotwriter_saveto(t_snapshotwriter* x, const char* filename, short path);

/* ---- snapshot dictionaries ---- */

KIV_EXPORT symbol* snapshot_getname(struct _dictionary* s);
KIV_EXPORT symbol* snapshot_getorigin(struct _dictionary* s);
KIV_EXPORT symbol* snapshot_gettype(struct _dictionary* s);
KIV_EXPORT symbol* snapshot_getsubtype(struct _dictionary* s);
KIV_EXPORT void snapshot_setname(struct _dictionary* s, symbol* name);
KIV_EXPORT char snapshot_getembed(struct _dictionary* s);
/* Mode 0 embed, 1 to file, 2 reload the payload from the file. */
KIV_EXPORT void snapshot_setembed(struct _dictionary* s, t_atom_long mode);
KIV_EXPORT symbol* snapshot_getfileid(struct _dictionary* s);
KIV_EXPORT void snapshot_getfilepathandname(struct _dictionary* s, symbol** folder, symbol** filename);
KIV_EXPORT t_kiv_err snapshot_getfilenameandvol(struct _dictionary* s, symbol** filename, short* path);
KIV_EXPORT t_atom_long snapshot_fileexists(struct _dictionary* s);
KIV_EXPORT void snapshot_deletefile(struct _dictionary* s);
KIV_EXPORT void snapshot_ensurefilesnapshot(struct _dictionary* s, symbol** filename, symbol** folder);
KIV_EXPORT void snapshot_append_fileref(struct _dictionary* d, symbol* name, symbol* filename, symbol* folder,
                                        symbol* origin, t_atom_long pos);
/* 32 lower-case hex digits of the MD5 of the file's full name, the origin and the position. */
KIV_EXPORT symbol* snapshot_createfileid(const char* filename, short path, symbol* origin, t_atom_long pos);
KIV_EXPORT symbol* snapshot_snapshotfolder(void);
KIV_EXPORT symbol* snapshot_newname(t_snapshotwriter* x);
KIV_EXPORT t_kiv_err snapshot_userpathtofilename(symbol* path, symbol* name, char* filename, short* outpath);

/* ---- snapshot lists ---- */

KIV_EXPORT t_snapshotlist* snapshotlist_setup(object* owner, symbol* name, symbol* origin, t_atom_long typecount,
                                              symbol** types, struct _dictionary* saved, char autosave);
KIV_EXPORT void snapshotlist_free(t_snapshotlist* x);
KIV_EXPORT t_atom_long snapshotlist_will_restore(t_snapshotlist* x);
KIV_EXPORT t_atom_long snapshotlist_initial_restore(t_snapshotlist* x);
KIV_EXPORT t_kiv_err snapshotlist_momentary_snapshot(t_snapshotlist* x, struct _dictionary** out);
KIV_EXPORT void snapshotlist_devalidate_snapshot(t_snapshotlist* x);
KIV_EXPORT void snapshotlist_appendtodictionary(t_snapshotlist* x, struct _dictionary* d);
KIV_EXPORT t_kiv_err snapshotlist_getvalueof(t_snapshotlist* x, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err snapshotlist_setvalueof(t_snapshotlist* x, t_atom_long ac, atom* av);
KIV_EXPORT void snapshotlist_forceupdatefilesnapshots(t_snapshotlist* x);
KIV_EXPORT void snapshotlist_fileusage(t_snapshotlist* x, struct binbuf* collector);
KIV_EXPORT void snapshotlist_deleteallsnapshots(t_snapshotlist* x);
KIV_EXPORT void snapshotlist_rewriteorigin(t_snapshotlist* x, symbol* origin);
KIV_EXPORT t_kiv_err snapshotlist_applysnapshot(object* owner, struct _dictionary* d);
KIV_EXPORT t_kiv_err snapshotlist_readfrom_userpath(t_snapshotlist* x, symbol* path, t_atom_long* index, char ensure);

/* ---- patcher snapshots ---- */

/* Installs the patcher's snapshot hooks (parameter start-up). */
void patcher_snapshots_init(void);
KIV_EXPORT t_snapshotlist* jpatcher_get_snapshotlist(object* patcher);
/* Sends "backtodefault" to the patcher's hub; the hub's answer, null without a hub. */
void* jpatcher_backtodefault(object* patcher);
/* Adds "backtodefault" to the patcher class (a registration hook of "jpatcher"). */
void jpatcher_register_snapshotlist(struct kivclass* c);

KIV_END_C

#endif
