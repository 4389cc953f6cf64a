/* The browser model: between a browser view and the category owners. A query request
   {"category", "text", "classnamespace", "extra"} makes the category's owner give SQL (run on the
   file database) or rows of its own; the owner filters and describes each row, and the model
   publishes {"results": [row dictionaries]} to the objects attached to it with "results". Each
   row dictionary holds "filename" and "kind" (symbols), "displayname" and, when the owner gave
   one, "metadata". The model also drives an owner's base queries. Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The most field values of a row that reach an owner. */
#define BROWSERMODEL_MAXFIELDS 100

typedef struct _browsermodel {
    object ob;
    t_dictionary* query;   /* the last query request, a copy (owned) */
    t_dictionary* results; /* the last results (owned) */
    symbol* name;          /* the name it is registered under in "nobox" */
} t_browsermodel;

/* Registers "browsermodel" in "nobox" ("query" and "basequery"); once. */
void browsermodel_initclass(void);
/* A new model, registered in "nobox" under a unique name; null before browsermodel_initclass. */
t_browsermodel* browsermodel_new(void);
void browsermodel_free(t_browsermodel* x);
/* Keeps a copy of the request in place of the last one, then browsermodel_results. */
void browsermodel_query(t_browsermodel* x, t_dictionary* request);
/* Builds the results of the stored query and tells the attached objects "results" with them
   (the previous results when no owner was found). */
void browsermodel_results(t_browsermodel* x);
/* Builds the results of the category's owner and makes them the model's; 0, or -1 (nothing
   changed) when no owner is had. */
t_kiv_err browsermodel_createresults(t_browsermodel* x, symbol* category, symbol* name_space, symbol* text,
                                     t_dictionary* extra);
/* "finalize" 0, the owner's base queries 0, 1, 2 ... with their records, "finalize" 1. */
void browsermodel_basequery(t_browsermodel* x, symbol* category, symbol* name_space);
/* The last results (the model's; null before the first). */
t_dictionary* browsermodel_getresults(t_browsermodel* x);

KIV_END_C
