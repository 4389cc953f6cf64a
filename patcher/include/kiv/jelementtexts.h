/* Texts of interface elements (transaction names, date names, menu labels ...) looked up by
   a class symbol and a key symbol, read from "kivelements.json" in the "interfaces" folder.
   A text that is not found is the key itself. */
#ifndef KIV_JELEMENTTEXTS_H
#define KIV_JELEMENTTEXTS_H

#include "kiv/export.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _dictionary;

/* Reads "kivelements.json" from the "interfaces" folder when there is one; 0. */
KIV_EXPORT t_kiv_err localize_init(void);
/* Reads the file's "kivelements" array, one dictionary per class; the read error or 0. */
KIV_EXPORT t_kiv_err localize_interface_fromjsonfile(const char* name, short path);
/* One class: "class" and its "elements" ({"id", "label"} dictionaries); replaces an earlier
   list of that class. An element without "label" has no text. 0, or -1 without "class". */
KIV_EXPORT t_kiv_err localize_class_fromdictionary(struct _dictionary* d);
/* 0 with the text of the class's key, or -1 with the key's own text ("" for a null key). */
KIV_EXPORT t_kiv_err localize_lookupstring(symbol* classname, symbol* key, const char** result);

KIV_END_C

#endif
