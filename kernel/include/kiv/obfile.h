/* The byte-order file object "obfile" ("nobox"): one open file read and written by message.
   Made with object_new("nobox", "obfile", [file name], [access], [type ...]); the file is
   opened at once when it can be. Attributes: "filename", "foldername" (read only),
   "position", "eof", "isopen" (read only), "access" (read, write or readwrite),
   "byteorder" (native, big or little), "linebreak" (native, dos, mac or unix), "filetype"
   and "typelist".

   Messages: "open" (0 or -1) and "close"; then, each taking atoms and answering one atom
   (object_method_typed): "writebytes", "writechars", "writestring", "writeint16",
   "writeint32", "writefloat32", "writefloat64" and "writeline" answer the count of bytes or
   values written; "readbytes", "readchars", "readint16", "readint32", "readfloat32" and
   "readfloat64" (count) answer a new atom array; "readstring" (count) and "readline"
   (optional maximum, 512 without one) answer a symbol; "readtext" (optional text flags)
   answers a new string object. Arrays and strings answered belong to the caller. A read
   that finds nothing answers no atom; counts never reach past the end of the file. */
#ifndef KIV_OBFILE_H
#define KIV_OBFILE_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Makes and registers the class (once); 0, or -1 when it cannot be made. */
KIV_EXPORT t_kiv_err obfile_init(void);

KIV_END_C

#endif
