/* Dialogs: a two-button question answered through a callback, text questions, an editor
   window over a box, the folder panel and a name-and-password dialog. All run on the main
   thread; all but the asynchronous ones block in a modal loop. While the test mode is on, the
   suppressible ones answer at once without showing anything. */
#ifndef KIV_JDIALOG_H
#define KIV_JDIALOG_H

#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The process-wide test mode ("testing_dialogsuppress" of the application object). */
void jdialog_settestmode(long on);
long jdialog_gettestmode(void);

/* Called with (context, 1) for the first button, (context, 0) for the second or Escape. */
typedef void (*t_jdialog_2button_callback)(void* context, long result);

/* Shows the alert and answers 0 at once; *dialog (when given) receives the alert component. */
KIV_EXPORT long jdialog_show2button_async(void* context, const char* title, const char* message,
                                          const char* button1, const char* button2,
                                          t_jdialog_2button_callback callback, void** dialog);
/* Cancels every modal component of the application. */
KIV_EXPORT void jdialog_cancel_async(void);

/* 1 confirmed (*text, when given, a new kernel block), 0 cancelled. Test mode: 0. */
KIV_EXPORT long jdialog_showtext(const char* message, const char* text, long flags, char** textout);
/* The same with a check box labelled togglelabel; *toggle gives its initial and final state. */
KIV_EXPORT long jdialog_showtext_withtoggle(const char* message, const char* text, const char* togglelabel,
                                            long flags, char** textout, char* toggle);
/* 0 confirmed (*textout a new kernel block), -1 otherwise; -1 without a view showing the box. */
KIV_EXPORT long jdialog_boxeditorwindow(object* box, object* view, const char* label, const char* text,
                                        long flags, char** textout);
/* 0 chosen (*path the folder's id), 1 cancelled. Test mode: -1. */
KIV_EXPORT long jdialog_choosefolder(short* path, short defaultpath);

/* The open panel for files of the list's types (any file for an empty list): 0 chosen (name,
   *path, *chosen the list entry the file matches), 1 cancelled. Test mode: -1. The message is
   not used; the title is the panel's. */
KIV_EXPORT long jdialog_getfile_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                             const t_filetypelist* list, short defaultpath, const char* message,
                                             const char* title);
/* The save panel for the list's formats; name is the result and proposed the default name (they
   may be one buffer). 0 saved (name, *path, *chosen), -1 cancelled. Test mode: -1. */
KIV_EXPORT long jdialog_savefile_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                              const t_filetypelist* list, short defaultpath, const char* proposed,
                                              const char* prompt, const char* message, long autoextension);

/* The open panel for several items: several files for no types, else files when a type other
   than 'fold' is listed and folders when 'fold' is, one at a time. 0 chosen (*list a read-only
   list of t_filepanel_item blocks it owns), 1 cancelled. Shown in test mode too. */
KIV_EXPORT long jdialog_open_dialog_multi(t_linklist** list, short defaultpath, const t_fourcc* types, short count);

/* The open-file panel for files of the types (any file for none). 0 chosen: name (at least
   MAX_PATH_CHARS bytes) the file's name, *path its folder, *type (when given) its type; 1
   cancelled. Test mode: 1. */
KIV_EXPORT long jdialog_openfile(char* name, short* path, t_fourcc* type, const t_fourcc* types, short ntypes);

/* Buffers of at least 512 bytes: in, the initial name and password; out, at most 511 bytes
   each (whole characters) and a zero. True when confirmed; nothing is written otherwise. */
KIV_EXPORT long jdialog_getnameandpasswordandremember(char* name, char* password, char* remember);
KIV_EXPORT long jdialog_getnameandpassword(char* name, char* password);

/* Called with 1 as a file panel (open, save or folder) comes up and with 0 as it goes; null for
   none. */
void jdialog_setfilepanelhook(void (*hook)(long up));

KIV_END_C

#endif
