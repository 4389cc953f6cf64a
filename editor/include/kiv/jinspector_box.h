/* The inspector box: the attributes of its inspectees as the rows of a data view. Main thread
   only. */
#ifndef KIV_JINSPECTOR_BOX_H
#define KIV_JINSPECTOR_BOX_H

#include "kiv/jbox.h"
#include "kiv/jinspector.h"

KIV_BEGIN_C

struct _jdataview;
struct _dictionary;

typedef struct _jinspector {
    t_jbox box;
    double brgba[4];
    double frgba[4];
    double selectcolor[4];
    struct _jdataview* dv;
    t_jinspector_rows rows;      /* inspectees, the boxes' objects, editors, sections, view */
    double name_width, name_minwidth, name_maxwidth;
    double attrname_width, attrname_minwidth, attrname_maxwidth;
    double value_width, value_minwidth, value_maxwidth;
    double rowheight;
    char autosize;
    char boxtarget;
    char attrvisible;
    char cluelookupattr;
    char showsaveable;
    t_atom_long counter;         /* numbers "untitled_attr_%ld" */
    symbol* clueclass;
    char objtype;
    char modal;
    t_atom_long top_inset;
    t_atom_long bottom_inset;
    char savelasttab;
    char valuechange;
    object* controller;
    object* client;              /* told "inspectorchange" after each value set */
    t_atom_long popuptime;
    struct _dictionary* disclosure;
} t_jinspector;

/* Makes the classes "inspector", "attreditor" and "symobj" and the shared tables. 0, or -1. */
KIV_EXPORT t_kiv_err jinspector_initclass(void);
/* Shows the rows of a view (0 Basic, 1 common, 2 Recent, 3 All, 4 a category). */
KIV_EXPORT void jinspector_selectview(t_jinspector* x, t_atom_long index);
KIV_EXPORT void jinspector_selectcategory(t_jinspector* x, symbol* name);
/* The editor of an attribute, or null. */
KIV_EXPORT t_attreditor* jinspector_editor(t_jinspector* x, symbol* name);
/* The first data-view section holding the row, or null. */
KIV_EXPORT void* jinspector_sectionfromattreditor(t_jinspector* x, t_attreditor* e);
/* Sets a row's value as the value cell does; 0 when the box still exists afterwards. */
KIV_EXPORT t_kiv_err jinspector_value_setvalue(t_jinspector* x, t_attreditor* row, t_atom_long ac, atom* av);

KIV_END_C

#endif
