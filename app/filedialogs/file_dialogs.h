/* The file-dialog layer: open, save-as and folder dialogs with one-shot settings, and the
   dialog folders remembered per key across runs in "kivdialogpaths.txt". Main thread only. */
#ifndef KIV_APP_FILE_DIALOGS_H
#define KIV_APP_FILE_DIALOGS_H

#include "kiv/filetypelist.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The key of the next dialog only ('otxt', 'pspj', ...; 0 none). */
KIV_EXPORT void dialog_setkey(t_fourcc key);
KIV_EXPORT void opendialog_pathset(short path);
/* Taken when force is nonzero or the "setdlgtofilepath" setting is on. */
KIV_EXPORT void saveasdialog_pathset(short path, short force);
/* Each keeps a copy of the text and answers it. */
KIV_EXPORT const char* open_promptset(const char* text);
KIV_EXPORT const char* open_messageset(const char* text);
KIV_EXPORT const char* saveas_promptset(const char* text);
KIV_EXPORT const char* saveas_messageset(const char* text);
KIV_EXPORT void saveas_autoextension(short flag);
KIV_EXPORT void saveas_setselectedtype(t_fourcc type);

/* 0 when chosen (name at least MAX_FILENAME_CHARS bytes), nonzero otherwise. */
KIV_EXPORT short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* types, short count);
KIV_EXPORT short open_dialog_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                          const t_filetypelist* list);
short open_dialog_impl(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list);
/* name is the default name and the result; format (may be null) in: nonzero for the binary
   form; out: 2 binary, 0 text. */
KIV_EXPORT short saveas_dialog(char* name, short* path, short* format);
KIV_EXPORT short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* types, short count);
KIV_EXPORT short saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                                    const t_filetypelist* list);
short saveasdialog_extended_impl(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list);
KIV_EXPORT short getfolder(short* path);
/* The open top-level document of that file brought to the front, or loaded; null for none. */
KIV_EXPORT void* onecopy_fileload(const char* name, short path);

/* Start-up and quit: the dialog folders read from and written to the Settings folder. */
void fileutils_init(void);
void fileutils_saveprefs(void);
/* The "setdialogpath" message: the key's folder, from its full path. */
void fileutils_setdialogpath(symbol* key, symbol* path);
/* The "setdlgtofilepath" setting (1 at start). */
char fileutils_getsetdlgtofilepath(void);
void fileutils_setsetdlgtofilepath(char on);

KIV_END_C

#endif
