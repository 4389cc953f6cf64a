/* The inspector's rows: attribute editors, their ordering and reference text, the cell
   components of the value column, the views that choose the rows shown, and the recent
   attribute lists. Main thread only. */
#ifndef KIV_JINSPECTOR_H
#define KIV_JINSPECTOR_H

#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"

KIV_BEGIN_C

struct _dictionary;

/* The editor table and view state an inspector box shares with its rows. */
typedef struct _jinspector_rows {
    t_hashtab* editors;          /* attribute name -> attreditor (owned) */
    t_objectlist* inspectees;
    t_objectlist* objects;       /* the boxes' own objects, or null */
    t_hashtab* sections;         /* category -> t_jinspector_section (owned) */
    symbol* viewname;
    symbol* filtertext;          /* the empty symbol: no filter */
    object* controller;          /* answers "getcommontabname", "getcommontabfiltermethod", "viewnameforindex" */
    char showsaveable;
} t_jinspector_rows;

typedef struct _jinspector_section {
    void* section;               /* data-view section or null */
    t_atom_long marked;
    t_atom_long popupitem;
} t_jinspector_section;

typedef struct _attreditor {
    object ob;
    void* attr;
    t_jinspector_rows* inspector;
    t_objectlist* list;
    symbol* name;
    symbol* dragrole;
    atom* revert;
    t_atom_long revertcount;
    symbol* filetype;
    char hasprototype;
    char shown;
    char objattr;
    char common;
    char basic;
} t_attreditor;

/* The data view's sort record, kept for the row ordering. */
typedef struct _jinspector_sortrecord {
    symbol* column;
    char direction;              /* 1 ascending */
} t_jinspector_sortrecord;

KIV_EXPORT t_kiv_err attreditor_initclass(void);
/* Makes an editor and stores it in the table under the name (replacing any entry). */
KIV_EXPORT t_attreditor* attreditor_new(t_jinspector_rows* insp, t_objectlist* list, symbol* name, char shown,
                                        char objattr);
KIV_EXPORT void attreditor_free(t_attreditor* x);
KIV_EXPORT object* attreditor_firstobject(t_attreditor* x);
/* The attribute's label, or its name when the label is missing or empty. */
KIV_EXPORT symbol* attreditor_label(t_attreditor* x);
KIV_EXPORT t_atom_long attreditor_changed(t_attreditor* x);
/* Non-zero when a goes before b. */
KIV_EXPORT t_atom_long attreditor_sort(t_attreditor* a, t_attreditor* b);
KIV_EXPORT void jinspector_setsortrecord(const t_jinspector_sortrecord* record);
/* 0 with a description, else -1 (the description is then the "no description" text). */
KIV_EXPORT t_kiv_err attreditor_cluefromobjref(t_attreditor* x, symbol** title, symbol** description,
                                               symbol** digest);
/* Class reference information: the class's "attributes" dictionary and the fallback entry of
   an attribute; installed by the reference system. */
typedef struct _attreditor_reference {
    struct _dictionary* (*classinfo)(symbol* classname, symbol* name_space);
    struct _dictionary* (*fallback)(symbol* attrname);
} t_attreditor_reference;
KIV_EXPORT void attreditor_setreference(const t_attreditor_reference* ref);
/* A message box "<name> $1" in the patcher, connected to the box when one is given. */
KIV_EXPORT void attreditor_makeobject(t_attreditor* x, object* patcher, object* box);

/* Value cell component of a row: kind and option bits for the data view. */
KIV_EXPORT void jinspector_value_rowcomponent(t_attreditor* row, t_atom_long* kind, t_atom_ulong* options);
/* File types of a file row: count, a new block of types (sysmem_freeptr), flag. */
KIV_EXPORT void jinspector_cellfiletypes(t_attreditor* row, t_atom_long* count, t_fourcc** types, char* flag);
/* Cell text of a column for the row; a new block (sysmem_freeptr). */
KIV_EXPORT char* jinspector_celltext(t_attreditor* row, symbol* column);
/* Theme colour name of the row's text ("inspector_disabled_text", "iceice", "kivwindow_posttext"). */
KIV_EXPORT symbol* jinspector_name_textcolorname(t_attreditor* row);
/* Text style of a name cell: 2 for an attribute not saved, else the style passed in. */
KIV_EXPORT t_atom_long jinspector_name_textstyle(t_attreditor* row, t_atom_long style);

/* Rows and views */
KIV_EXPORT void jinspector_rows_init(t_jinspector_rows* x, t_objectlist* inspectees);
KIV_EXPORT void jinspector_rows_free(t_jinspector_rows* x);
/* Makes the editors of the inspectees (and of the boxes' objects); sections and basic marks. */
KIV_EXPORT void jinspector_initialize(t_jinspector_rows* x);
KIV_EXPORT void jinspector_analyzeattributes(t_jinspector_rows* x);
KIV_EXPORT symbol* jinspector_category(t_attreditor* e);
/* Non-zero when category a goes before b. */
KIV_EXPORT t_atom_long jinspector_category_before(symbol* a, symbol* b);
/* Title of a category's section: without a leading "#", or the file name part of an ".svg". */
KIV_EXPORT symbol* jinspector_section_title(symbol* category, t_atom_long* isicon);
KIV_EXPORT t_atom_long jinspector_textfilter(t_jinspector_rows* x, t_attreditor* e);
/* View filters by index: 0 Basic, 1 common (the controller's), 2 Recent, 3 All, 4 category. */
typedef t_atom_long (*t_jinspector_filter)(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_basic(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_common(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_color(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_recent(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_all(t_jinspector_rows* x, t_attreditor* e);
KIV_EXPORT t_atom_long jinspector_filter_category(t_jinspector_rows* x, t_attreditor* e);
/* Sets the view name and each editor's shown flag; the rows shown, in row order, grouped by
   category in category order, are passed to the add function (null: none). */
typedef void (*t_jinspector_addrow)(void* arg, symbol* category, t_attreditor* e);
KIV_EXPORT void jinspector_selectview_rows(t_jinspector_rows* x, t_atom_long index, t_jinspector_addrow add,
                                           void* arg);

/* Recent attributes */
KIV_EXPORT void jinspector_recent_init(void);
KIV_EXPORT void jinspector_recent_clear(void);
KIV_EXPORT void jinspector_addrecent(object* o, symbol* name, t_atom_long boxattr);
KIV_EXPORT t_atom_long jinspector_isrecent(symbol* classname, symbol* name, t_atom_long boxattr);
/* The names newest first: the box-attribute list with a null class. A new block or null. */
KIV_EXPORT void jinspector_recentnames(symbol* classname, t_atom_long* count, symbol*** names);
/* 2 saves "inspector_recent.kivpref" in the folder, 1 loads it; other codes are ignored. */
KIV_EXPORT void jinspector_preferences(t_atom_long code, short folder);

KIV_END_C

#endif
