/* The search sidebar: the "Search" pane of a patcher window's sidebar. Its patcher holds a
   hidden web view ("jweb") showing the local search page and a "searchhandler" box that turns
   the page's requests into actions; the page's results come from one search server per run (a
   "ulvex.script" box running the server script), whose reported port reaches every sidebar.
   Main thread only. */
#pragma once

#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _sidebarsearch {
    object ob;
    object* patcher;
    object* view;
    object* webview; /* the web view's box */
    object* handler; /* the handler object */
    object* server;
} t_sidebarsearch;

typedef struct _sidebarsearchserver {
    object ob;
    object* patcher;
    object* script; /* the script object, or null when it could not be made */
    t_atom_long port;
    t_atom_long status;
} t_sidebarsearchserver;

/* What the page's requests do; every entry may be replaced (tests put back what they change). */
typedef struct _searchhandler_actions {
    void (*showdoc)(symbol* name);                             /* "opendoc" */
    t_kiv_err (*openrefpage)(const char* classname);           /* "openref" */
    t_kiv_err (*openhelp)(symbol* name_space, symbol* name);   /* "openhelp" */
    t_kiv_err (*openrefpage_ex)(symbol* name_space, symbol* name); /* "openwomref" */
    void (*openfile)(const char* name);                        /* "openfile" */
    void (*launchbrowser)(symbol* url);                        /* "openurl", http and https only */
    void (*showpackage)(symbol* name);                         /* "showpackage" */
} t_searchhandler_actions;

KIV_EXPORT t_searchhandler_actions* searchhandler_actions(void);

/* Makes a search sidebar and answers its view (null when none could be made). */
KIV_EXPORT object* sidebarsearch_create_and_make_view(void);
/* The shared search server, made when missing (null when it cannot be made). */
KIV_EXPORT t_sidebarsearchserver* sidebarsearchserver_get(void);
/* Starts the shared server's script unless it is running. */
KIV_EXPORT void sidebarsearchserver_start(void);
/* Makes the sidebar's Search pane come from sidebarsearch_create_and_make_view. */
void sidebarsearch_install(void);

KIV_END_C
