/* Socket and pipe connections ("tcpconnection", "namedpipeconnection", "namedpipewrapper" in
   the "nobox" namespace, used through object_method) and the remote-object server and client. */
#pragma once

#include "kiv/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest header line and largest content a peer may send; longer ones are refused. */
#define KIVREMOTE_MAX_LINE 65536
#define KIVREMOTE_MAX_CONTENT (64L * 1024 * 1024)

/* A trace line of the connection layer (only while IPC tracing is on). */
KIV_EXPORT void kivremote_cpost(long indent, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* Switches IPC tracing on or off (off at start). */
KIV_EXPORT void kivremote_settrace(long on);
KIV_EXPORT long kivremote_gettrace(void);
/* 1 when the named-pipe connection's pipe is open. */
KIV_EXPORT long namedpipeconnection_isconnected(void* x);
/* The path of a local socket name: in the per-user socket folder with wantsprefix, else the
   name itself. Writes at most size - 1 bytes; 0, or -1 when it does not fit. */
KIV_EXPORT t_kiv_err kivconnection_socketpath(const char* name, long wantsprefix, char* out, long size);

/* The set-up of the classes: once; kivremote_prepare also stores the command line and mode. */
KIV_EXPORT void kivremote_init(void);
KIV_EXPORT void kivremote_prepare(const char* commandline, long mode);

/* The message layer. The caller frees argv and content with sysmem_freeptr. */
KIV_EXPORT t_kiv_err kivremote_sendmessage(void* connection, symbol* s, long argc, atom* argv, t_atom_long flags,
                                           t_atom_long contentlength, const char* content);
KIV_EXPORT t_kiv_err kivremote_readmessage(void* connection, symbol** s, long* argc, atom** argv, t_atom_long* flags,
                                           t_atom_long* contentlength, char** content);

/* The server of this process. */
KIV_EXPORT void* kivserver_new(void);
KIV_EXPORT void* kivserver_instance(void);
KIV_EXPORT symbol* kivserver_getremoteurl(void);
KIV_EXPORT t_kiv_err kivserver_getcontent(t_atom_long* contentlength, char** content);
/* What the application object's "startkivserver" and "stopkivserver" do: make (once) and
   start the server with an optional port atom, or free it. */
KIV_EXPORT t_kiv_err kivserver_startkivserver(long argc, atom* argv);
KIV_EXPORT void kivserver_stopkivserver(void);
/* Serves queued requests on the main thread (nested: only those without flag bit 0). */
KIV_EXPORT void kivserver_serviceconnections(long nested);

/* Client calls. */
KIV_EXPORT void* remoteobject_new(const char* url);
KIV_EXPORT void* remote_object_new_typed(const char* url, symbol* name_space, symbol* classname, long argc, atom* argv,
                                         t_atom_long contentlength, const char* content);
KIV_EXPORT void* remote_object_new_typed_flags(const char* url, symbol* name_space, symbol* classname, long argc,
                                               atom* argv, t_atom_long flags, t_atom_long contentlength,
                                               const char* content);
KIV_EXPORT void* remote_object_get(const char* url, symbol* name, t_atom_long contentlength, const char* content);
KIV_EXPORT void* remote_object_get_flags(const char* url, symbol* name, t_atom_long flags, t_atom_long contentlength,
                                         const char* content);
KIV_EXPORT t_kiv_err remote_object_method_typed(void* proxy, symbol* s, long argc, atom* argv, atom* rv,
                                                t_atom_long contentlength, const char* content);
KIV_EXPORT t_kiv_err remote_object_method_typed_flags(void* proxy, symbol* s, long argc, atom* argv, atom* rv,
                                                      t_atom_long flags, t_atom_long contentlength,
                                                      const char* content);
KIV_EXPORT t_kiv_err remote_object_attr_setvalueof(void* proxy, symbol* attr, long argc, atom* argv,
                                                   t_atom_long contentlength, const char* content);
KIV_EXPORT t_kiv_err remote_object_attr_setvalueof_flags(void* proxy, symbol* attr, long argc, atom* argv,
                                                         t_atom_long flags, t_atom_long contentlength,
                                                         const char* content);
KIV_EXPORT t_kiv_err remote_object_attr_getvalueof(void* proxy, symbol* attr, long* argc, atom** argv,
                                                   t_atom_long contentlength, const char* content);
KIV_EXPORT t_kiv_err remote_object_attr_getvalueof_flags(void* proxy, symbol* attr, long* argc, atom** argv,
                                                         t_atom_long flags, t_atom_long contentlength,
                                                         const char* content);

#ifdef __cplusplus
}
#endif
