/* Functions of earlier plug-in interfaces whose service no longer exists. They stay so that
   old externals still load: each forwards to its current equivalent, does nothing, or reports
   that it is no longer supported. And the queries about the host sequencer and its device
   types. */
#ifndef KIV_JRETIRED_H
#define KIV_JRETIRED_H

#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/jtypes.h"
#include "kiv/sched.h"

KIV_BEGIN_C

/* Pictures and movies: a "<name>: unsupported in this version" bug report each. */
KIV_EXPORT long qtimage_open(const char* name, short path, void** image, void* extra);
KIV_EXPORT long qtimage_getrect(const char* name, short path, void* rect, void* extra);
KIV_EXPORT void* qti_extra_new(void);
KIV_EXPORT void qti_extra_free(void* extra);
KIV_EXPORT long qti_extra_matrix_get(void* extra, void* matrix);
KIV_EXPORT long qti_extra_matrix_set(void* extra, void* matrix);
KIV_EXPORT long qti_extra_pixelformat_get(void* extra, long* format);
KIV_EXPORT long qti_extra_pixelformat_set(void* extra, long format);
KIV_EXPORT long qti_extra_rect_get(void* extra, void* rect);
KIV_EXPORT long qti_extra_rect_set(void* extra, void* rect);
KIV_EXPORT long qti_extra_scalemode_get(void* extra, long* mode);
KIV_EXPORT long qti_extra_scalemode_set(void* extra, long mode);
KIV_EXPORT long qti_extra_time_get(void* extra, double* time);
KIV_EXPORT long qti_extra_time_set(void* extra, double time);
KIV_EXPORT long qti_extra_flags_get(void* extra, long* flags);
KIV_EXPORT long qti_extra_flags_set(void* extra, long flags);
KIV_EXPORT long handle2tempfile(t_handle h, char* name, short* path);

/* Reported with a text of their own. */
KIV_EXPORT void plug_setloopfun(void* fn);
KIV_EXPORT void CopyFromGWorld(void* world, void* bits);
KIV_EXPORT void GWorldFromPict(void* pict, void** world);
KIV_EXPORT void drawstr(const char* text);
KIV_EXPORT short textpreferences_default(void);
KIV_EXPORT void post_displayrecent(void);
KIV_EXPORT void assist_string(short id, long msg, long arg, short firstin, short firstout, char* dst, ...);
KIV_EXPORT void* ed_new(object* owner);
KIV_EXPORT void ed_settext(void* editor, t_handle text, long length);
KIV_EXPORT void ed_vis(void* editor);
KIV_EXPORT long inisr_set(long flag);
KIV_EXPORT long isr_set(long flag);

/* Silent. */
KIV_EXPORT short rescopy(t_fourcc type, short id);
KIV_EXPORT void notify_free(object* x);
KIV_EXPORT void inspector_open(object* x, void* p, void* b);
KIV_EXPORT long clock_getextfmt(void);
KIV_EXPORT long lockout_set(long flag);
KIV_EXPORT void sched_suspend(void);
KIV_EXPORT void sched_resume(void);
KIV_EXPORT void post_getpos(short* row, short* column);
KIV_EXPORT void plug_init(void* plug);
KIV_EXPORT void plug_free(void* plug);
KIV_EXPORT void errorcount_set(long count);
KIV_EXPORT long errorcount_get(void);
KIV_EXPORT void finder_addclass(const char* category, const char* classname);
KIV_EXPORT void helpstring(const char* text);

/* Forwarders. growhandle: 0, or -1 when the handle cannot take the size. */
KIV_EXPORT short growhandle(t_handle h, long size);
KIV_EXPORT t_handle newhandle(long size);
KIV_EXPORT void disposhandle(t_handle h);
KIV_EXPORT void clock_xdelay(t_clock* c, long delay);
KIV_EXPORT void clock_xset(t_clock* c, long time);
KIV_EXPORT void clock_xunset(t_clock* c);
/* The serial number that loadbang compares (one more with every pass of the queues). */
KIV_EXPORT long serialno(void);

/* The host sequencer's major version: the first number (at most two digits) of the text that
   a host component leaves in the binding of "##ArvoVersionString##". 0, or -1 when nothing is
   bound there or the text starts with no number. */
KIV_EXPORT long arvo_major_version(long* major);
/* Device types whose patchers process in the host's audio: "aaaa", "mmmm", "iiii". */
KIV_EXPORT long is_processing_aqvd_type(t_fourcc code);
/* Device type 1 to 5 ("aaaa", "mmmm", "iiii", "nagg", "natt"); 0 for any other index. */
KIV_EXPORT t_fourcc aqvdtype_to_fourcharcode(long index);

KIV_END_C

#endif
