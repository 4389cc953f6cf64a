/* The patcher's error bar: errors the user must not miss, kept per patcher as records in
   order of arrival and shown across the top of the patcher window. One record per text. */
#ifndef KIV_JERRORBAR_H
#define KIV_JERRORBAR_H

#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _dictionary;

/* Lists the error on the patcher whose window shows p (p itself without one) and raises that
   window unless quiet. The owner, when given, hears "errordismissed" (param) when the record
   is cleared. Text already listed there changes nothing. */
KIV_EXPORT void jpatcher_error_obtrusive_owner_options(t_jpatcher* p, object* o, const char* message,
                                                       object* owner, t_atom_long param, const char* linktext,
                                                       const char* hyperlink, symbol* dontshowid, char quiet);
KIV_EXPORT void jpatcher_error_obtrusive_owner(t_jpatcher* p, object* o, const char* message, object* owner,
                                               t_atom_long param, const char* linktext, const char* hyperlink,
                                               symbol* dontshowid);

KIV_EXPORT t_atom_long jpatcher_obtrusiveerror_count(t_jpatcher* p);
/* 0, or -1 when there is no record at the index. Every out pointer may be null; the object
   (and the owner) are reported only while they are live objects, the owner and param only
   with the object out pointer. */
KIV_EXPORT t_kiv_err jpatcher_get_obtrusiveerror(t_jpatcher* p, t_atom_long index, object** o,
                                                 const char** message, object** owner, t_atom_long* param,
                                                 const char** linktext, const char** hyperlink,
                                                 symbol** dontshowid);
/* Tells the owner, drops the record and refreshes the bar. */
KIV_EXPORT void* jpatcher_clear_obtrusiveerror(t_jpatcher* p, t_atom_long index);
/* 0 when a record with the id was cleared, else -1. */
KIV_EXPORT t_kiv_err jpatcher_clear_obtrusiveerror_matching_dontshowid(t_jpatcher* p, symbol* dontshowid);
/* A link of a listed record beginning "kiv:" followed by a selector and at most one word is
   sent to the application object; anything else is left to the caller. */
KIV_EXPORT void jpatcher_obtrusiveerror_linkclicked(t_jpatcher* p, void* data, const char* linktext);

KIV_EXPORT t_atom_long jpatcher_match_msg_obstrusive_cb(struct _dictionary* record, const char* text);
KIV_EXPORT t_atom_long jpatcher_match_dontshowid_obstrusive_cb(struct _dictionary* record, symbol* id);

KIV_END_C

#endif
