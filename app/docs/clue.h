/* The clue window: a small floating window with a bold headline and a line of text explaining
   what the mouse is over, fed from the clue table or with free text. Main thread only. */
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Class set-up: the clue table, the two preferences, the colours and the quit task. Runs on the
   first show or the first table lookup. */
void jclue_initclass(void);
/* Shows the window, made on the first show, with the last clue. */
void jclue_show(void);
/* Writes a clue; a negative user flag keeps the current kind. */
void jclue_writetext(long user, const char* headline, const char* text);
/* The table's clue of the class and id, as a system clue, when both its texts are found. */
void jclue_writemessage(const char* classname, const char* id);
/* Empty texts, keeping the kind. */
void jclue_clear(void);
/* The quit task: frees the window. */
void jclue_shutdown(void*);
/* The window ("jclue"), or null while it has not been made. */
object* jclue_getinstance(void);
/* Its patcher, or null. */
object* jclue_getpatcher(void);
/* The last clue written: headline, text and user flag. */
void jclue_getlast(const char** headline, const char** text, long* user);
/* Whether the window opens at start-up (the "cluewindow_startup" preference). */
char jclue_startupflag(void);
/* Installs the table lookups of the patcher layer and the hover feedback of the views. */
void jclue_install(void);
/* Forgets the window, the table and the last clue (the end of a run, and tests). */
void jclue_reset(void);

KIV_END_C
