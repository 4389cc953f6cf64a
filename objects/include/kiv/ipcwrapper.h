/* The message connection ("ipcwrapper") and HTTP request ("jurl") classes, both in "nobox".

   ipcwrapper: object_new("nobox", "ipcwrapper", owner, port) connects to the TCP port on the
   loopback host. Methods: "connect"; "sendmessage" (zero-terminated text: sent with its zero,
   reconnecting first when down; dropped when that fails); "disconnect". Each message received
   reaches the owner's "handlemessage" (ipcwrapper, bytes, byte count) on the main thread;
   the bytes are valid only during the call. A peer announcing a message longer than 16 MiB,
   or framing it otherwise, is disconnected.

   jurl: object_new("nobox", "jurl"). Method "dictionary" (request dictionary, char** out or
   null): keys "url" (http or https), "params" (dictionary), "postdata", "postdatamimetype",
   "timeout" (ms), "receiver" (object), "receiver_method" (default "response"). Without a
   receiver the request runs at once and *out gets the body in a new kernel block (null when
   empty). With one it runs on a thread, and the receiver's method is called on the main
   thread with (jurl, body text, hash table of the response headers, HTTP status or 0 when no
   whole response came). A transfer that fails, or whose body is shorter than announced, gives
   no body and status 0. A "postdatamimetype" with CR or LF is refused. Results reach the main
   thread through the toolkit's message loop.

   ipc_work_pending: the requests and connections under way, and their results not yet
   delivered; the program's loop runs on while there are any. */
#ifndef KIV_IPCWRAPPER_H
#define KIV_IPCWRAPPER_H

#include "kiv/types.h"

KIV_BEGIN_C

void ipcwrapper_initclass(void);
void jurl_initclass(void);
long ipc_work_pending(void);

KIV_END_C

#endif
