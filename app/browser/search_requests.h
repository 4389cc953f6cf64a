/* The search page's requests to the search sidebar's handler, read from a list message: the
   first three atoms as symbols (the empty symbol where missing) give the command and its two
   arguments. Only web addresses (http, https) are taken for "openurl". */
#pragma once

#include "kiv/atom.h"

KIV_BEGIN_C

typedef enum {
    SEARCHREQUEST_NONE = 0,
    SEARCHREQUEST_OPENDOC,
    SEARCHREQUEST_OPENREF,
    SEARCHREQUEST_OPENHELP,
    SEARCHREQUEST_OPENWOMREF, /* arg: the class namespace, arg2: the class */
    SEARCHREQUEST_OPENFILE,
    SEARCHREQUEST_OPENURL,
    SEARCHREQUEST_SHOWPACKAGE,
    SEARCHREQUEST_REFUSED /* an "openurl" whose address is no web address */
} t_searchrequest_action;

typedef struct _searchrequest {
    t_searchrequest_action action;
    symbol* arg;  /* never null */
    symbol* arg2; /* never null */
} t_searchrequest;

KIV_EXPORT t_searchrequest searchrequest_read(long ac, atom* av);
/* 1 for a text beginning "http://" or "https://" (any case), else 0. */
KIV_EXPORT long searchrequest_isweb(const char* text);

KIV_END_C
