/* The asynchronous file thread: read, write, length and close requests on file handles,
   and calls of object methods, carried out one at a time on one kernel thread. */
#ifndef KIV_ASYNCFILE_H
#define KIV_ASYNCFILE_H

#include "kiv/sysfile.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* An asynchronous file: the handle (null once closed), the creator's value, the permission. */
typedef struct _asyncfile {
    t_filehandle fh;
    t_int32 value;
    t_int32 permission;
} t_asyncfile;

struct _asyncfile_params;
typedef void (*t_asyncfile_callback)(struct _asyncfile_params* p);

/* Request kinds. */
enum {
    ASYNCFILE_READ = 1,
    ASYNCFILE_WRITE = 2,
    ASYNCFILE_CLOSE = 3,
    ASYNCFILE_GETEOF = 4,
    ASYNCFILE_SETEOF = 5,
    ASYNCFILE_OBJECT_METHOD = 6,
    ASYNCFILE_QUIT = 116
};

/* Request flags: the requester waits until the request is done. */
enum { ASYNCFILE_FLAG_WAIT = 1 };

/* One request, owned by the requester until it is done (thirteen 64-bit words). */
typedef struct _asyncfile_params {
    t_asyncfile* file;
    t_int32 kind;
    t_int32 flags;
    t_ptr_int count;     /* bytes wanted */
    t_ptr_int actual;    /* bytes handled */
    void* buffer;
    t_ptr_int position;  /* file position; the length for length requests */
    t_asyncfile_callback callback; /* called on the thread when the request is done */
    void* reserved;
    t_ptr_int result;    /* 0, -1, -39 or the system's error */
    void* user1;         /* the requester's own */
    void* user2;
    void* object;        /* kind 6: the object ... */
    symbol* method;      /* ... and the selector of the method called with the parameters */
} t_asyncfile_params;

/* Opens (permission 2 or 3: creates) the file in the path, or makes a file without a handle
   when the name is null (-1). The asynchronous file is handed out in both cases and freed
   by asyncfile_close; -1 with *out null when it cannot be allocated. The first call starts
   the thread and installs the quit task that stops it. */
KIV_EXPORT t_kiv_err asyncfile_create(const char* name, short path, long permission, t_uint32 type,
                                      t_asyncfile** out, long value);
/* Queues the parameters as they are; waits when flag ASYNCFILE_FLAG_WAIT is set. -1 for
   null, a full ring, or after quit (except a quit request). */
KIV_EXPORT t_kiv_err asyncfile_makerequest(t_asyncfile_params* p);
/* Set the kind to read, write or method call and queue. */
KIV_EXPORT t_kiv_err asyncfile_read(t_asyncfile_params* p);
KIV_EXPORT t_kiv_err asyncfile_write(t_asyncfile_params* p);
KIV_EXPORT t_kiv_err asyncfile_object_method(t_asyncfile_params* p);
/* Waiting length requests; -1 (and, for geteof, a length of all ones) when not queued. */
KIV_EXPORT t_kiv_err asyncfile_seteof(t_asyncfile* f, t_ptr_uint length);
KIV_EXPORT t_kiv_err asyncfile_geteof(t_asyncfile* f, t_ptr_uint* length);
/* Closes the handle on the thread (when it has one and a request can be queued), then
   frees the asynchronous file. 0. */
KIV_EXPORT t_kiv_err asyncfile_close(t_asyncfile* f);

KIV_EXPORT t_asyncfile_params* asyncfile_params_new(void);
KIV_EXPORT void asyncfile_params_default(t_asyncfile_params* p);
KIV_EXPORT void asyncfile_params_free(t_asyncfile_params* p);
/* The first returns its argument; the second does nothing. */
KIV_EXPORT t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn);
KIV_EXPORT void asyncfile_callback_free(t_asyncfile_callback fn);

/* The quit task: ends the thread after the requests queued before it; later requests
   other than quit requests are refused. */
void asyncfile_terminate(void* unused);

KIV_END_C

#endif
