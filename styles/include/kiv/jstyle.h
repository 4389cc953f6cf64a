#pragma once
// Style attributes and named styles. A style attribute reads, in order: the object's own value,
// its named style and that style's parents, its patcher's own value, the patcher's style, and
// the global style. Styles live in per-patcher tables, the library table and the factory tables.

#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* Own-value flag of the inheritance state: set means the object holds its own value. */
enum { INHERITAB_FLAG_OWN = 1 };

/* ---- style attributes ---- */

/* Makes the class attribute a style attribute (adds "style"/"parentstyle" when missing). */
symbol* class_attr_setstyle(struct kivclass* c, const char* name);
void class_addstyleattr(struct kivclass* c);
/* While inherited, the class attribute `name` shows the style attribute `stylename`. */
void class_attr_stylemap(struct kivclass* c, const char* name, const char* stylename);
/* An attribute that reads and writes `target`. */
void class_attr_style_alias(struct kivclass* c, const char* target, const char* aliasname, t_atom_long legacy);
void style_override_custom_accessor(struct kivclass* c, const char* name, const char* which);

void object_style_init(void* x);
t_atom_long object_hasstyle(void* x);
/* 1 when the attribute is inherited, else 0. */
KIV_EXPORT t_atom_long object_attr_getinherited(void* x, symbol* name);
KIV_EXPORT void object_attr_setinherited(void* x, symbol* name, t_atom_long inherited, t_atom_long notify);
t_atom_long object_attr_isstyleattr(void* x, symbol* name);
t_atom_long attribute_isstyleattr(void* attr);
KIV_EXPORT symbol* object_attr_attrname_forstylemap(void* x, symbol* stylename);
KIV_EXPORT symbol* object_attr_stylemapname(void* x, symbol* name);
void object_attr_style_process(void* x, t_dictionary* d);
void object_updateinherited_forstyle(void* x);

t_kiv_err object_style_getter(void* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err object_style_setter(void* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err object_attr_invoke_setter(void* x, void* attr, t_atom_long ac, atom* av, t_atom_long usedefault);

/* Where fills and dynamic colours take part in the style setter and getter; an empty entry
   selects the built-in behaviour (fills kept as dictionaries in the inheritance state, no
   dynamic colours). */
typedef struct _style_hooks {
    /* Non-zero when the dynamic-colour code takes the value. */
    t_atom_long (*dynamiccolor_setsym_setup)(void* x, void* attr, t_atom_long ac, atom* av);
    /* The object's fill for the attribute as one dictionary atom; -1 when it has none. */
    t_kiv_err (*fill_getvalueof)(void* x, symbol* name, t_atom_long* ac, atom** av);
    /* Stores a fill value as the object's own. */
    void (*fill_setvalueof)(void* x, symbol* name, t_atom_long ac, atom* av);
    /* Non-zero when the attribute follows its default dynamic colour. */
    t_atom_long (*dynamiccolor_equalsdefault)(void* x, symbol* name);
} t_style_hooks;

const t_style_hooks* style_hooks(void);
/* Replaces the hooks (null: none); the previous table is returned. */
t_style_hooks style_sethooks(const t_style_hooks* hooks);

void inheritab_setflag(void* x, symbol* name, t_atom_long bits, t_atom_long set, t_atom_long notify);
t_atom_long inheritab_getflags(void* x, symbol* name);

/* ---- styles ---- */

typedef struct _style t_style;

/* Class, tables and the global style; idempotent. Runs after the patcher layer's set-up. */
void style_initclass(void);
t_style* style_new(symbol* name);
void style_free(t_style* s);
symbol* style_getname(t_style* s);
symbol* style_getparentname(t_style* s);
t_atom_long style_getmulti(t_style* s);
t_style* style_getglobal(void);

/* context: null, a patcher, a box or a style. */
t_style* style_lookup(void* context, symbol* name);
symbol* style_hash(void* context, symbol* name);
t_jpatcher* style_context(void* x);
struct _hashtab* style_gethashtab(t_jpatcher* p, t_atom_long create);
/* Sorted names; *names is a new block the caller frees when *count is non-zero. */
t_kiv_err style_getnames(void* context, t_atom_long* count, symbol*** names);
t_kiv_err style_getfactorynames(t_atom_long* count, symbol*** names);
/* Stores into the factory table (second: the unlisted one). */
void style_storefactory(symbol* name, t_style* s, t_atom_long second);
void style_store(t_jpatcher* p, symbol* name, t_style* s);
t_kiv_err style_remove(t_jpatcher* p, symbol* name, t_atom_long deletefile);

t_kiv_err style_getvalueof(t_style* s, symbol* name, symbol* origname, symbol* classname, t_atom_long* ac,
                           atom** av, void* obj);
t_kiv_err style_setvalueof(t_style* s, symbol* name, symbol* classname, t_atom_long ac, atom* av);
t_kiv_err style_setdefaultvalue(symbol* name, t_atom_long ac, atom* av);
void style_resetdefault(void);

void style_appendtodictionary(t_style* s, t_dictionary* d);
t_style* style_fromdictionary(t_dictionary* d);
void style_copy(void* context, t_style* src, t_style* dst);
void style_mergetopatcher(t_jpatcher* p, t_dictionary* d, t_atom_long* conflict);
t_atom_long style_equal(t_style* a, t_style* b);
void style_applydifferences(t_jpatcher* p, void* obj, symbol* stylename, t_dictionary* d);
void style_removeunused(t_jpatcher* p, t_atom_long usemark);
void jpatcher_prepastestyles(t_jpatcher* p);
/* The patcher's own styles under "styles" ("name", then the saved form); nothing when it has none. */
void jpatcher_boxstyles_appendtodictionary(t_jpatcher* p, t_dictionary* d);
/* Only the styles the boxes (object atoms) use, with the styles they are based on. */
void jpatcher_relevant_boxstyles_appendtodictionary(t_jpatcher* p, t_atom_long count, atom* boxes, t_dictionary* d);
/* Merges the dictionary's "styles" into the patcher; sets *conflict when one differs from a
   style of that name already found. */
void jpatcher_definestylesfromdictionary(t_jpatcher* p, t_dictionary* d, t_atom_long* conflict);
/* A box made from d whose style d defines otherwise than the patcher finds it takes the
   differences as its own values. */
void jpatcher_applystyleconflicts(t_jpatcher* p, t_dictionary* d, object* box);
void jpatcher_postpastestyles(t_jpatcher* p);

/* Log dumps of a style or an object's style values; a box's named style ("dumpstyle"). */
void style_dump(void* x);
void box_dumpstyle(void* x);

/* Path ids of the preferences "styles" folder and of the user's library folder; 0 for none. */
short style_prefslibrarypath(void);
short style_getlibrarypath(void);
/* Moves the style files of the shared product folder's old "Packages/Kiv/styles" into dest,
   then removes that folder (kept when a file could not be moved) and an emptied "Kiv". */
void style_fixup(short dest);
/* The file name "<name>.kivstyle", or an empty string when the name cannot be a bare file name. */
t_kiv_err style_filename(symbol* name, char* out, long size);

KIV_END_C
