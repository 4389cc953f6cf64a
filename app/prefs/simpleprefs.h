/* The simple preferences: one shared dictionary of small interface settings, written to
   "kivsimplepreferences.json" in the Settings folder once per burst of stored entries. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The shared dictionary; null before simpleprefs_init. */
KIV_EXPORT t_dictionary* simpleprefs_dictionary(void);
/* Reads the file (an empty dictionary when nothing could be read) and makes the watcher. */
void simpleprefs_init(void);
/* A watcher: a queue element that writes the file, attached to the dictionary's table. */
object* simpleprefs_watcher_new(void);
/* Writes the dictionary to the file now. */
void simpleprefs_watcher_qfn(void* unused);
/* At quit: writes a write still queued, then lets the dictionary and the watcher go. */
void simpleprefs_shutdown(void);

KIV_END_C

#define SIMPLEPREFS_FILENAME "kivsimplepreferences.json"
