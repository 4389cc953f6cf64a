/* Patcher templates: patcher files in the "templates" folders whose patcher attributes are
   copied onto a patcher, saved from a patcher, and chosen per patcher kind as the default.
   The folders are the ones the Templates menu's enumeration last set. Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* The template folders, in order (the enumeration of the Templates menu sets them). */
void templates_setfolders(const short* folders, long count);
/* The file name (".kivpat" added unless the name holds it) and the first folder holding it;
   0, or -1 when none does. filename holds MAX_FILENAME_CHARS. */
t_kiv_err templates_find(symbol* name, char* filename, short* path);
/* Applies the template's patcher attributes; nothing when it cannot be found or read. */
void templates_applyattributes(t_jpatcher* p, symbol* name);
/* Applies the "patcher" entry of a patcher file's dictionary. */
void templates_applyattributesfrompatcherdictionary(t_jpatcher* p, t_dictionary* d);
/* Applies one entry of a patcher dictionary (key, value in d). */
void templates_applyattribute_cb(t_jpatcher* p, t_dictionary* d, symbol* key);
/* Saves the patcher as a template in the user's "Templates" folder; with makedefault, the
   template becomes the default of the patcher's kind. The name is one file name. */
void templates_savepatcher(t_jpatcher* p, symbol* name, long makedefault);
/* "<none>" then the sorted names of the templates, in a new array the caller frees with
   sysmem_freeptr; count 0 and no array without templates. */
void templates_getfilenames(long* count, symbol*** names);
/* The default template name of a patcher kind (the empty symbol for none). */
symbol* templates_getdefault(symbol* kind);
/* No template patcher is loaded: always null. */
t_jpatcher* templates_loaddefault(symbol* kind);
t_jpatcher* templates_load(symbol* name);
t_jpatcher* templates_load_quiet(symbol* name);
/* Forgets the folders and the default names. */
void templates_free(void);

KIV_END_C
