/* The chooser box: a scrolling list of text items that sends the chosen item's index and text.
   Items come from messages, the items attribute, a dictionary, a folder, a file collection or
   a file kind; a media player on the preview outlet plays the rows' files. */
#ifndef KIV_CHOOSER_H
#define KIV_CHOOSER_H

#include "kiv/dictionary.h"
#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Makes the classes "chooser" (box) and "chooserdrag" (nobox); idempotent. */
void chooser_initclass(void);

/* The file database as the chooser asks it. search runs a query ("kind:audio", "collection:x",
   " factory:true" appended) into the dictionary and stores the rows under "sqlresult" (row
   dictionaries with "_filename", "_path", "_type"), leaving it out when nothing is found.
   collection_names gives a new array (sysmem_freeptr) of the collection names of the sources
   (1 user folder, 2 factory content, 4 packages); -1 when there are none. */
typedef struct _chooser_file_database {
    t_kiv_err (*search)(const char* query, t_dictionary* result);
    t_atom_long (*collection_names)(long sources, long flags, long* count, symbol*** names);
} t_chooser_file_database;

/* Installs the database (null: none, every query finds nothing); the caller keeps it alive. */
void chooser_set_file_database(const t_chooser_file_database* db);

KIV_END_C

#endif
