/* The data view: a table object (nobox class "jdataview") with columns ("jcolumn"), sections of
   rows and display settings. It asks a client object for everything it shows and sends every
   change as a notice to the components of the patcher views that show it. Rows are the
   client's opaque pointers; the data view only orders them. */
#ifndef KIV_JDATAVIEW_H
#define KIV_JDATAVIEW_H

#include "kiv/dictionary.h"
#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/types.h"

/* Gives client code a C interface for building a table and keeping it in step with the patcher
   views that show it. A caller creates the object, attaches a client, then adds columns, sections
   and rows, best between the two init_nonotify calls so that views hear one "init" at the end.
   Cell calls name a cell by column name and row pointer, while cell notices carry a column id, a
   section and an index within it; the row2id, id2row, colname2id and id2column calls translate
   between the two forms. Class set-up has to run before the first object is made. */
KIV_BEGIN_C

typedef struct _jdataview t_jdataview;
/* Columns, like the data view and its sections, are incomplete types here: callers hold pointers
   only and go through the accessors, so the layouts can change without touching client code. */
typedef struct _jcolumn t_jcolumn;
/* A section handle is passed together with its data view in the calls below, so code that stores
   one needs to keep the matching data view pointer as well. */
typedef struct _jdataview_section t_jdataview_section;

/* The cell of a cell notice. */
typedef struct _celldesc {
    /* Means nothing without the section field: every section with enough rows has its own index 2.
       Pass both to jdataview_id2row to get the client's pointer back. */
    t_atom_long row;               /* index in its section's row map */
    /* An id, not a position, so it goes to jdataview_id2column and not to jdataview_getnthcolumn.
       Test for -1 before looking it up, since that value stands for no single column. */
    t_atom_long column;            /* column id, -1 for the whole row */
    /* Completes the row index above; comparing two descriptors by row alone would confuse rows of
       different sections. */
    t_jdataview_section* section;
    /* Read it only for the two notices named here; for other notices the enabled flag has no
       bearing on the cell. */
    t_atom_long value;             /* the enabled flag of "rowenabled" and "cellenabled" */
} t_celldesc;

/* Class set-up (once at start-up) */
KIV_EXPORT void jdataview_initclass(void);

/* The object */
KIV_EXPORT void* jdataview_new(void);
/* Ends what jdataview_new began. The rows are the client's own pointers, so whatever they point to
   remains the client's to release. */
KIV_EXPORT void jdataview_free(t_jdataview* dv);
/* Set this before relying on cell exchanges: without a client they give -1, except
   "getcelleditable", which gives 1. */
KIV_EXPORT void jdataview_setclient(t_jdataview* dv, object* client);
KIV_EXPORT object* jdataview_getclient(t_jdataview* dv);
/* Opens a stretch in which changes send no notices, meant for filling the table in bulk. It needs
   its matching end call, because that call lifts the suspension and sends the "init" from which
   views learn of the new contents. */
KIV_EXPORT void jdataview_init_nonotify_begin(t_jdataview* dv);
/* Ends the suspension and sends "init". */
KIV_EXPORT void jdataview_init_nonotify_end(t_jdataview* dv);

/* Views */
KIV_EXPORT void jdataview_patchervis(t_jdataview* dv, object* pv, object* box);
/* Counterpart of jdataview_patchervis. The view alone identifies what to drop, so the box given
   there isn't needed again. */
KIV_EXPORT void jdataview_patcherinvis(t_jdataview* dv, object* pv);
KIV_EXPORT void* jdataview_obscuring(t_jdataview* dv, object* pv);
/* Limited to one view, where the settings below send their notices to the components of the views
   showing the table. */
KIV_EXPORT void jdataview_repaintforview(t_jdataview* dv, object* pv);

/* Settings that notify (even when unchanged) */
KIV_EXPORT void jdataview_setheight(t_jdataview* dv, t_atom_long height);
/* Whole units, unlike the column header height below, which is a double; storing that one in an
   integer would lose its fraction. */
KIV_EXPORT t_atom_long jdataview_getheight(t_jdataview* dv);
KIV_EXPORT void jdataview_setcolumnheaderheight(t_jdataview* dv, double height);
KIV_EXPORT double jdataview_getcolumnheaderheight(t_jdataview* dv);
KIV_EXPORT void jdataview_setrowcolor1(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_setrowcolor2(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_setselectcolor(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_getselectcolor(t_jdataview* dv, t_jrgba* c);
/* The flag is a char, so a wider integer is narrowed on the way in: on the usual 8-bit char, 256
   arrives as 0 and reads as off. Pass a comparison such as (n != 0) when the value comes from a
   count or a mask. The same holds for the other char flags in this header. */
KIV_EXPORT void jdataview_setcanselectmultiple(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getcanselectmultiple(t_jdataview* dv);
KIV_EXPORT void jdataview_setcancopy(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getcancopy(t_jdataview* dv);
KIV_EXPORT void jdataview_setcanpaste(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getcanpaste(t_jdataview* dv);
KIV_EXPORT void jdataview_setborderthickness(t_jdataview* dv, t_atom_long thickness);
KIV_EXPORT t_atom_long jdataview_getborderthickness(t_jdataview* dv);
/* Also changes what the getter reports: it answers 0 and leaves the caller's colour alone until a
   border colour has been set, so callers should check its result before using the colour. */
KIV_EXPORT void jdataview_setbordercolor(t_jdataview* dv, t_jrgba* c);
/* 0 (nothing copied) while no border colour was set, else 1. */
KIV_EXPORT t_atom_long jdataview_getbordercolor(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_setkeyfocusable(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getkeyfocusable(t_jdataview* dv);
KIV_EXPORT void jdataview_setfontname(t_jdataview* dv, symbol* name);
KIV_EXPORT symbol* jdataview_getfontname(t_jdataview* dv);
/* Takes a fractional size and notifies even if the size is the same, so calling it repeatedly with
   one value still costs the views a notice each time. */
KIV_EXPORT void jdataview_setfontsize(t_jdataview* dv, double size);
KIV_EXPORT double jdataview_getfontsize(t_jdataview* dv);

/* Settings without a notice */
KIV_EXPORT void jdataview_setusegradient(t_jdataview* dv, char way);
/* Reads a setting whose setter sends no notice. After changing one of this group while the table
   is on screen, ask for a redraw, for example with jdataview_repaintforview. */
KIV_EXPORT char jdataview_getusegradient(t_jdataview* dv);
KIV_EXPORT void jdataview_setautosizeright(t_jdataview* dv, char way);
KIV_EXPORT void jdataview_setautosizebottom(t_jdataview* dv, char way);
KIV_EXPORT void jdataview_setautosizerightcolumn(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getautosizerightcolumn(t_jdataview* dv);
KIV_EXPORT void jdataview_setdragenabled(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getdragenabled(t_jdataview* dv);
/* A switch separate from the colour itself, which is given through jdataview_setselectcolor. That
   call notifies and this one doesn't, so setting the switch first and the colour second lets the
   notice follow both changes. */
KIV_EXPORT void jdataview_setcustomselectcolor(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getcustomselectcolor(t_jdataview* dv);
KIV_EXPORT void jdataview_setpaintcellseparator(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getpaintcellseparator(t_jdataview* dv);
KIV_EXPORT void jdataview_setdrawgrid(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getdrawgrid(t_jdataview* dv);
KIV_EXPORT void jdataview_setusesystemfont(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getusesystemfont(t_jdataview* dv);
KIV_EXPORT void jdataview_setusecharheightfont(t_jdataview* dv, char way);
KIV_EXPORT void jdataview_setoverridefocus(t_jdataview* dv, char way);
KIV_EXPORT void jdataview_setshowcolumnheadercaptions(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getshowcolumnheadercaptions(t_jdataview* dv);
KIV_EXPORT void jdataview_setheadersolidcolor(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getheadersolidcolor(t_jdataview* dv);
KIV_EXPORT void jdataview_setdrawheadertopline(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getdrawheadertopline(t_jdataview* dv);
KIV_EXPORT void jdataview_setdrawheaderbottomline(t_jdataview* dv, char way);
KIV_EXPORT char jdataview_getdrawheaderbottomline(t_jdataview* dv);
KIV_EXPORT void jdataview_setheadertextcolor(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_getheadertextcolor(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_getheaderbgcolor(t_jdataview* dv, t_jrgba* c);
KIV_EXPORT void jdataview_setcolumnheadercluemsg(t_jdataview* dv, symbol* msg);
/* Takes the column pointer, not its name as most cell calls do; use jdataview_getnamedcolumn to
   get from one to the other. */
KIV_EXPORT void jdataview_setreturnkeycolumn(t_jdataview* dv, t_jcolumn* col);
KIV_EXPORT t_jcolumn* jdataview_getreturnkeycolumn(t_jdataview* dv);
KIV_EXPORT void jdataview_setcontext(t_jdataview* dv, void* context);
/* Hands back an untyped pointer, so the code that set it and the code that reads it have to agree
   on the type; the compiler can't check the cast. */
KIV_EXPORT void* jdataview_getcontext(t_jdataview* dv);
KIV_EXPORT void* jdataview_getinset(t_jdataview* dv);
KIV_EXPORT char jdataview_getenabledeletekey(t_jdataview* dv);
KIV_EXPORT void jdataview_setrowinset(t_jdataview* dv, t_atom_long top, t_atom_long bottom);
/* Writes the two insets through separate pointers, in the same top, bottom order as the setter
   takes them by value. */
KIV_EXPORT void jdataview_getrowinset(t_jdataview* dv, t_atom_long* top, t_atom_long* bottom);

/* Scroll bars of the views */
KIV_EXPORT void jdataview_setscrollvisible(t_jdataview* dv, t_atom_long vertical, t_atom_long horizontal);
/* The first view's range; 0, or -1 without a view or bar. */
KIV_EXPORT t_atom_long jdataview_gethorizscrollvalues(t_jdataview* dv, double* min, double* max, double* start,
                                                      double* size);
/* Follows the horizontal call: check for 0 before reading the four outputs, since -1 means there
   was no view or bar to take a range from. */
KIV_EXPORT t_atom_long jdataview_getvertscrollvalues(t_jdataview* dv, double* min, double* max, double* start,
                                                     double* size);
/* Only start and size can be given; the min and max that the getter reports aren't among the
   arguments. */
KIV_EXPORT void jdataview_sethorizscrollvalues(t_jdataview* dv, double start, double size);
KIV_EXPORT void jdataview_setvertscrollvalues(t_jdataview* dv, double start, double size);

/* Container sizing */
KIV_EXPORT t_atom_long jdataview_containersize(t_jdataview* dv, object* box, double* width, double* height,
                                               double maxwidth, double maxheight);
/* Takes no data view, only the box. Width and height are pointers, so the proposed size can be
   adjusted in place, while the two maxima come by value and stay as the caller gave them. */
KIV_EXPORT t_atom_long jdataview_containersizechange(object* box, double* width, double* height, char right,
                                                     char bottom, double maxwidth, double maxheight);

/* Client exchanges */
KIV_EXPORT void jdataview_focusgained(t_jdataview* dv, object* pv);
/* Carries the view as well as the table because several views can show one data view, and focus
   belongs to one of them. */
KIV_EXPORT void jdataview_focuslost(t_jdataview* dv, object* pv);
KIV_EXPORT void jdataview_entermodalstate(t_jdataview* dv, char flag);
KIV_EXPORT void* jdataview_setfontmenurow(t_jdataview* dv, void* row);
KIV_EXPORT void* jdataview_getdragreceiver(t_jdataview* dv);
KIV_EXPORT t_atom_long jdataview_getpaintoverchildren(t_jdataview* dv);
KIV_EXPORT void jdataview_paintoverchildren(t_jdataview* dv, object* pv);
/* Has two outputs, a symbol and a text pointer, and no result to tell whether they were filled;
   set both to null before the call. */
KIV_EXPORT void jdataview_getcolumnheaderclue(t_jdataview* dv, t_jcolumn* col, symbol** name, char** text);

/* Columns */
KIV_EXPORT t_jcolumn* jdataview_addcolumn(t_jdataview* dv, symbol* name, symbol* before);
/* Takes the same arguments as jdataview_addcolumn; both give the position by naming another
   column, so the caller needs no index. */
KIV_EXPORT t_jcolumn* jdataview_addcolumn_hidden(t_jdataview* dv, symbol* name, symbol* before);
/* Takes the column pointer; jdataview_colname_delete does the same job from a name. Don't keep
   using col, or a pointer saved from it such as the return key column, after the call. */
KIV_EXPORT void jdataview_deletecolumn(t_jdataview* dv, t_jcolumn* col);
KIV_EXPORT void jdataview_colname_delete(t_jdataview* dv, symbol* name);
/* Here the place is a numeric index, whereas the add calls name the column to insert before. */
KIV_EXPORT void jdataview_movecolumn(t_jdataview* dv, t_jcolumn* col, t_atom_long index);
KIV_EXPORT t_jcolumn* jdataview_getnamedcolumn(t_jdataview* dv, symbol* name);
/* Use this for the column field of a cell notice. Ids and positions are separate numberings with
   the same C type, so mixing them up compiles without a warning. */
KIV_EXPORT t_jcolumn* jdataview_id2column(t_jdataview* dv, t_atom_long id);
KIV_EXPORT symbol* jdataview_id2colname(t_jdataview* dv, t_atom_long id);
/* The reverse of jdataview_id2colname; together they link the names used by cell calls with the
   ids used by cell notices. */
KIV_EXPORT t_atom_long jdataview_colname2id(t_jdataview* dv, symbol* name);
KIV_EXPORT t_atom_long jdataview_getnumcolumns(t_jdataview* dv);
KIV_EXPORT t_jcolumn* jdataview_getnthcolumn(t_jdataview* dv, t_atom_long index);
/* Returns a position, so the result isn't fit for jdataview_id2column. */
KIV_EXPORT t_atom_long jdataview_column2visibleindex(t_jdataview* dv, t_jcolumn* col);
KIV_EXPORT void jdataview_colname_setvisible(t_jdataview* dv, symbol* name, t_atom_long visible);
KIV_EXPORT t_atom_long jdataview_colname_getvisible(t_jdataview* dv, symbol* name);
/* Hands the dictionary back through a pointer to a pointer; the restore call takes that same
   dictionary as a plain pointer. */
KIV_EXPORT void jdataview_savecolumnwidths(t_jdataview* dv, t_dictionary** d);
KIV_EXPORT void jdataview_restorecolumnwidths(t_jdataview* dv, t_dictionary* d);

/* Column accessors */
KIV_EXPORT symbol* jcolumn_getname(t_jcolumn* c);
KIV_EXPORT t_atom_long jcolumn_getid(t_jcolumn* c);
/* Width, minimum and maximum are three separate settings in whole units; keep minimum <= width <=
   maximum when changing more than one of them. */
KIV_EXPORT void jcolumn_setwidth(t_jcolumn* c, t_atom_long width);
KIV_EXPORT t_atom_long jcolumn_getwidth(t_jcolumn* c);
KIV_EXPORT void jcolumn_setmaxwidth(t_jcolumn* c, t_atom_long width);
KIV_EXPORT t_atom_long jcolumn_getmaxwidth(t_jcolumn* c);
KIV_EXPORT void jcolumn_setminwidth(t_jcolumn* c, t_atom_long width);
KIV_EXPORT t_atom_long jcolumn_getminwidth(t_jcolumn* c);
KIV_EXPORT void jcolumn_setautosize(t_jcolumn* c, t_atom_long way);
KIV_EXPORT t_atom_long jcolumn_getautosize(t_jcolumn* c);
KIV_EXPORT void jcolumn_setlabel(t_jcolumn* c, symbol* label);
KIV_EXPORT symbol* jcolumn_getlabel(t_jcolumn* c);
KIV_EXPORT void jcolumn_setcustomsort(t_jcolumn* c, symbol* msg);
KIV_EXPORT void jcolumn_setoverridesort(t_jcolumn* c, char way);
/* The symbol names a message and not a function: jdataview_clientpaintcell calls it directly on
   the client, so the client must have a method of that name with matching arguments. */
KIV_EXPORT void jcolumn_setcustompaint(t_jcolumn* c, symbol* msg);
KIV_EXPORT symbol* jcolumn_getcustompaint(t_jcolumn* c);
/* Takes three message names at once: one for the value itself and one for each end of a change, in
   the order value, begin, end. All are symbols, so swapped arguments compile without complaint. */
KIV_EXPORT void jcolumn_setvaluemsg(t_jcolumn* c, symbol* msg, symbol* beginmsg, symbol* endmsg);
KIV_EXPORT void jcolumn_setrowcomponentmsg(t_jcolumn* c, symbol* msg);
KIV_EXPORT symbol* jcolumn_getrowcomponentmsg(t_jcolumn* c);
KIV_EXPORT symbol* jcolumn_getcustommenu_setmsg(t_jcolumn* c);
KIV_EXPORT void jcolumn_setsortable(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getsortable(t_jcolumn* c);
KIV_EXPORT void jcolumn_setinitiallysorted(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getinitiallysorted(t_jcolumn* c);
KIV_EXPORT t_atom_long jcolumn_getsortdirection(t_jcolumn* c);
KIV_EXPORT t_atom_long jcolumn_getcomponent(t_jcolumn* c);
/* Expects a message symbol, although the neighbouring setters take an on/off char. */
KIV_EXPORT void jcolumn_setcheckbox(t_jcolumn* c, symbol* msg);
KIV_EXPORT void jcolumn_sethideable(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_gethideable(t_jcolumn* c);
KIV_EXPORT void jcolumn_setvisible(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getvisible(t_jcolumn* c);
KIV_EXPORT void jcolumn_setnumeric(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getnumeric(t_jcolumn* c);
KIV_EXPORT void jcolumn_setdraggable(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getdraggable(t_jcolumn* c);
KIV_EXPORT void jcolumn_setshowinfobutton(t_jcolumn* c, char way);
KIV_EXPORT char jcolumn_getshowinfobutton(t_jcolumn* c);
KIV_EXPORT void jcolumn_setreference(t_jcolumn* c, void* ref);
KIV_EXPORT void* jcolumn_getreference(t_jcolumn* c);
/* The factor for jdataview_getcellindent: with a spacing of 12.0, a cell at level 3 is indented by
   3 * 12.0 = 36.0. A spacing of 0 gives 0 at every level. */
KIV_EXPORT void jcolumn_setindentspacing(t_jcolumn* c, double spacing);
KIV_EXPORT symbol* jcolumn_getinsertbefore(t_jcolumn* c);
/* Like the other setters ending in "msg", stores the name of a message, so a different client can
   be attached without changing the columns as long as it answers the same names. */
KIV_EXPORT void jcolumn_setcellcluemsg(t_jcolumn* c, symbol* msg);
KIV_EXPORT void jcolumn_setcelltextcolormsg(t_jcolumn* c, symbol* msg);
KIV_EXPORT void jcolumn_setcelltextstylemsg(t_jcolumn* c, symbol* msg);
KIV_EXPORT void jcolumn_setcellclickmsg(t_jcolumn* c, symbol* msg);
KIV_EXPORT symbol* jcolumn_getcellclickmsg(t_jcolumn* c);
/* Sends any notice with the column as data. */
KIV_EXPORT void jcolumn_update(t_jcolumn* c, symbol* notice);

/* Sections */
KIV_EXPORT t_jdataview_section* jdataview_newsection(t_jdataview* dv, const char* name, void* assoc, void* icon,
                                                     char open, char headervisible);
KIV_EXPORT t_atom_long jdataview_numsections(t_jdataview* dv);
KIV_EXPORT t_jdataview_section* jdataview_getnthsection(t_jdataview* dv, t_atom_long index);
KIV_EXPORT symbol* jdataview_section_getname(t_jdataview* dv, t_jdataview_section* s);
KIV_EXPORT void* jdataview_section_geticon(t_jdataview* dv, t_jdataview_section* s);
KIV_EXPORT char jdataview_section_isopen(t_jdataview* dv, t_jdataview_section* s);
KIV_EXPORT char jdataview_section_headervisible(t_jdataview* dv, t_jdataview_section* s);
KIV_EXPORT void jdataview_section_setheadervisible(t_jdataview* dv, t_jdataview_section* s, char way);
/* Counts one section only; jdataview_getnumrows takes no section. Use this count to bound the
   indexes given to jdataview_id2row. */
KIV_EXPORT t_atom_long jdataview_section_getnumrows(t_jdataview* dv, t_jdataview_section* s);
KIV_EXPORT void jdataview_section_setopen(t_jdataview* dv, t_jdataview_section* s, char way);
/* Writes a pointer to the state, which jdataview_setsectionopenness accepts as it stands. The
   state carries no section handles in its type, so read and restore it against the same
   arrangement of sections. */
KIV_EXPORT void jdataview_getsectionopenness(t_jdataview* dv, char** state);
KIV_EXPORT void jdataview_setsectionopenness(t_jdataview* dv, char* state);
/* Lacks the KIV_EXPORT mark its neighbours have, so it is for code inside the library and not for
   clients. */
void jdataview_deletesections(t_jdataview* dv, char all);

/* Rows */
KIV_EXPORT void jdataview_addrowtosection(t_jdataview* dv, t_jdataview_section* s, void* row);
/* Names no section, unlike jdataview_addrowtosection; use that one when the table has several
   sections and the place matters. */
KIV_EXPORT void jdataview_addrow(t_jdataview* dv, void* row);
/* The length comes from count, not from a closing null. A selection array holding r1, r2, r3 and
   null has four slots but must be passed with a count of 3. */
KIV_EXPORT void jdataview_addrowstosection(t_jdataview* dv, t_jdataview_section* s, t_atom_long count, void** rows);
KIV_EXPORT void jdataview_addrows(t_jdataview* dv, t_atom_long count, void** rows);
KIV_EXPORT void jdataview_insertrow(t_jdataview* dv, t_atom_long index, void* row);
/* Removes the pointer from the section's order only. The data behind it is the client's, which
   should free it after this call and not before, so that no view asks about a dead row. */
KIV_EXPORT void jdataview_deleterowfromsection(t_jdataview* dv, t_jdataview_section* s, void* row);
KIV_EXPORT void jdataview_deleterow(t_jdataview* dv, void* row);
KIV_EXPORT void jdataview_deleterowsfromsection(t_jdataview* dv, t_jdataview_section* s, t_atom_long count,
                                                void** rows);
/* Needs an explicit count too, so pair an array from jdataview_getselectedrows with the number of
   entries before its null. */
KIV_EXPORT void jdataview_deleterows(t_jdataview* dv, t_atom_long count, void** rows);
KIV_EXPORT void jdataview_deleteselectedrows(t_jdataview* dv);
KIV_EXPORT void jdataview_deleteselectedrowsforview(t_jdataview* dv, object* pv);
/* Drops the rows from the table, not the client's data behind them; the client still has to
   release that itself. */
KIV_EXPORT void jdataview_clear(t_jdataview* dv);
KIV_EXPORT t_atom_long jdataview_getnumrows(t_jdataview* dv);
/* Gives two answers that belong together: the index as the result and its section through the
   pointer. Either one alone doesn't find the row again; jdataview_id2row takes both. */
KIV_EXPORT t_atom_long jdataview_row2id(t_jdataview* dv, void* row, t_jdataview_section** section);
KIV_EXPORT void* jdataview_id2row(t_jdataview* dv, t_jdataview_section* s, t_atom_long index);
/* Returns the array without a length, where the section variant below also writes a count. */
KIV_EXPORT void** jdataview_getallrows(t_jdataview* dv);
KIV_EXPORT void** jdataview_section_getallrows(t_jdataview* dv, t_jdataview_section* s, t_atom_long* count);
KIV_EXPORT void* jdataview_getrowobject(t_jdataview* dv, void* p);

/* Selection (arrays are null-terminated kernel blocks the caller frees) */
KIV_EXPORT void** jdataview_getselectedrows(t_jdataview* dv);
/* Selection is asked for by view here, so two views of one table can give different rows. Walk the
   result up to its null and then free it, even when only the first row was wanted. */
KIV_EXPORT void** jdataview_getselectedrowsforview(t_jdataview* dv, object* pv);
KIV_EXPORT t_atom_long jdataview_selectedrowcount(t_jdataview* dv);
KIV_EXPORT t_atom_long jdataview_selectedrowcountforview(t_jdataview* dv, object* pv);
KIV_EXPORT t_atom_long jdataview_has_selection(t_jdataview* dv);
KIV_EXPORT void jdataview_selectnone(t_jdataview* dv);
/* With deselectothers at 0 the row is added to what is already selected; nonzero makes it replace
   the selection. */
KIV_EXPORT void jdataview_selectrow(t_jdataview* dv, void* row, char deselectothers);
KIV_EXPORT void jdataview_selectcell(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT void jdataview_selectcellinview(t_jdataview* dv, object* pv, symbol* colname, void* row);
KIV_EXPORT void jdataview_selected(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT void jdataview_unselected(t_jdataview* dv);
KIV_EXPORT void jdataview_selectedrow(t_jdataview* dv, void* row);
KIV_EXPORT void jdataview_doubleclick(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT void jdataview_contextualclick(t_jdataview* dv, symbol* colname, void* row);
/* No count is passed, so the end of rows must be marked in the array itself; the null-terminated
   blocks from jdataview_getselectedrows have that form. This differs from the add and delete
   calls, which take a count. */
KIV_EXPORT void jdataview_applytorows(t_jdataview* dv, symbol* msg, char percell, void** rows);
KIV_EXPORT void jdataview_applytoselectedrows(t_jdataview* dv, symbol* msg, char percell);
/* Finds the end of rows without a count as well, so the array has to be null-terminated. The
   joined text comes back through the last pointer. */
KIV_EXPORT void jdataview_gettextinrows(t_jdataview* dv, void** rows, const char* separator, char** text);

/* Sorting */
KIV_EXPORT void jdataview_sortcolumn(t_jdataview* dv, symbol* colname, t_atom_long fwd);
KIV_EXPORT void jdataview_sort(t_jdataview* dv, symbol* colname, t_atom_long fwd);
/* Takes neither a column nor a direction, so it depends on the sort already chosen. Use it after
   cell values have changed, when the order may no longer fit them. */
KIV_EXPORT void jdataview_resort(t_jdataview* dv);
/* Returns a number although the sort calls take a column name, so the result can't be passed
   straight back to them. */
KIV_EXPORT t_atom_long jdataview_getsortcolumn(t_jdataview* dv);

/* Search and scrolling */
KIV_EXPORT void jdataview_setsearchcolumn(t_jdataview* dv, t_jcolumn* col);
/* The found row, or null. An empty text ends the typing sequence. */
KIV_EXPORT void* jdataview_keynavigate(t_jdataview* dv, const char* text);
/* Needs only the row; jdataview_forcecellvisible also takes a column name, for tables that scroll
   sideways. */
KIV_EXPORT void jdataview_showrow(t_jdataview* dv, void* row);
KIV_EXPORT void jdataview_forcecellvisible(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT void jdataview_scrolltotop(t_jdataview* dv);
KIV_EXPORT void jdataview_scrolltosection(t_jdataview* dv, t_jdataview_section* s);

/* Cells: client exchanges (-1, or 1 for "getcelleditable", without client, column or row) */
KIV_EXPORT t_atom_long jdataview_getcelltext(t_jdataview* dv, symbol* colname, void* row, char* text,
                                             t_atom_long maxlen);
/* Lets the caller learn the length before choosing the buffer whose size it passes to
   jdataview_getcelltext as maxlen. Compare the result with -1 first, or length may be used without
   having been written. */
KIV_EXPORT t_atom_long jdataview_getcelltextlength(t_jdataview* dv, symbol* colname, void* row, t_atom_long* length);
/* The caller supplies the array: argv is a plain atom pointer, so values are written into its
   storage, and argc is a pointer so that the number can come back. */
KIV_EXPORT t_atom_long jdataview_getcellvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long* argc,
                                              atom* argv);
/* The odd one out among these calls: with no client, column or row it gives 1, so the cell counts
   as editable. For the others -1 is a failure, and as -1 is also true in C, a bare if (result)
   would mistake it for a yes. */
KIV_EXPORT t_atom_long jdataview_getcelleditable(t_jdataview* dv, symbol* colname, void* row);
/* Has no result to tell whether a colour was supplied, so put the default colour in before
   calling. */
KIV_EXPORT void jdataview_getcelltextcolor(t_jdataview* dv, symbol* colname, void* row, t_jrgba* color);
/* The caller passes isodd because an opaque row pointer says nothing about where the row stands in
   the table. */
KIV_EXPORT void jdataview_getrowcolor(t_jdataview* dv, void* row, t_atom_long isodd, t_jrgba* color);
/* Here argc is a value, not a pointer as in the getter, since the atoms travel only towards the
   client. */
KIV_EXPORT void jdataview_setcellvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long argc, atom* argv);
/* Opens a change that jdataview_endcellchange closes, with any number of jdataview_setcellvalue
   calls between them. Use the same column name and row in both, so that the client can match the
   two ends. */
KIV_EXPORT void jdataview_begincellchange(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT void jdataview_endcellchange(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT t_atom_long jdataview_getcellcomponent(t_jdataview* dv, symbol* colname, void* row, void* a, void* b);
KIV_EXPORT void jdataview_cellenter(t_jdataview* dv, symbol* colname, void* row, double x, double y);
KIV_EXPORT void jdataview_cellexit(t_jdataview* dv, symbol* colname, void* row, double x, double y);
KIV_EXPORT void jdataview_cellmove(t_jdataview* dv, symbol* colname, void* row, double x, double y);
KIV_EXPORT void jdataview_cellclick(t_jdataview* dv, symbol* colname, void* row, double x, double y);
KIV_EXPORT void jdataview_editcell(t_jdataview* dv, symbol* colname, void* row);
/* Addresses the whole row, so its "rowenabled" notice has -1 as the column and the flag in the
   value field of the descriptor. */
KIV_EXPORT void jdataview_enablerow(t_jdataview* dv, void* row, t_atom_long enabled);
/* Uses the same value field as the row form, but a real column id takes the place of -1. */
KIV_EXPORT void jdataview_enablecell(t_jdataview* dv, symbol* colname, void* row, t_atom_long enabled);
KIV_EXPORT void jdataview_iscelltextselected(t_jdataview* dv, char* flag);
/* Nonzero while a cell of the data view is being edited. */
KIV_EXPORT t_atom_long jdataview_iscellediting(t_jdataview* dv);
/* Cut, copy and paste name no cell, so they depend on the state of the table at the time of the
   call. */
KIV_EXPORT void jdataview_cellcut(t_jdataview* dv);
KIV_EXPORT void jdataview_cellcopy(t_jdataview* dv);
KIV_EXPORT void jdataview_cellpaste(t_jdataview* dv);

/* Has the same shape as jdataview_getcellvalue: the caller supplies the atoms and argc brings back
   their number. */
KIV_EXPORT t_atom_long jdataview_getcelldefaultvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long* argc,
                                                     atom* argv);
KIV_EXPORT t_atom_long jdataview_getcellunitsyms(t_jdataview* dv, symbol* colname, void* row, void* a, void* b);
KIV_EXPORT t_atom_long jdataview_getcellmenu(t_jdataview* dv, symbol* colname, void* row, void* a, void* b, void* c,
                                             void* d);
/* The size argument bounds the text buffer, so pass the real size of the array and not that of a
   pointer to it. */
KIV_EXPORT t_atom_long jdataview_getcelltooltip(t_jdataview* dv, symbol* colname, void* row, void* out, char* text,
                                                t_atom_long size);
KIV_EXPORT t_atom_long jdataview_getcellicon(t_jdataview* dv, symbol* colname, void* row, void* out);
KIV_EXPORT t_atom_long jdataview_getcellfiletypes(t_jdataview* dv, symbol* colname, void* row, void* a, void* b,
                                                  void* c);
KIV_EXPORT void* jdataview_getcellfilterval(t_jdataview* dv, symbol* colname, void* row);
KIV_EXPORT t_atom_long jdataview_getcelldescription(t_jdataview* dv, symbol* colname, void* row, void* out);
/* Whether the client answers "getcellcolor". */
KIV_EXPORT t_atom_long jdataview_colorbycell(t_jdataview* dv);
/* Ask jdataview_colorbycell first: it tells whether the client answers this message at all, which
   saves a fruitless exchange for each cell. */
KIV_EXPORT t_atom_long jdataview_getcellcolor(t_jdataview* dv, symbol* colname, void* row, void* a, void* b);
/* The indent level times the column's indent spacing; 0 while the spacing is 0. */
KIV_EXPORT double jdataview_getcellindent(t_jdataview* dv, symbol* colname, void* row);
/* Gives style and font through separate pointers with no result, so set both to their defaults
   beforehand. */
KIV_EXPORT void jdataview_getcelltextstyle(t_jdataview* dv, symbol* colname, void* row, t_atom_long* style,
                                           symbol** font);
/* The column's custom paint message, called directly on the client. */
KIV_EXPORT void jdataview_clientpaintcell(t_jdataview* dv, symbol* msg, object* pv, symbol* colname, void* row,
                                          t_atom_long selected, t_atom_long rowindex, double width, double height);
KIV_EXPORT void jdataview_getcolumnmenuforcell(t_jdataview* dv, symbol* colname, void* row, void* a, void* b,
                                               void* c);
/* The second half of the menu exchange: jdataview_getcolumnmenuforcell obtains the menu, and this
   call reports the chosen item for the same column and row. */
KIV_EXPORT void jdataview_cellcolumnmenuresult(t_jdataview* dv, symbol* colname, void* row, void* item);
KIV_EXPORT void jdataview_getcellclue(t_jdataview* dv, symbol* colname, void* row, char** text);
KIV_EXPORT void jdataview_updatefontpanelforclient(t_jdataview* dv, t_atom_long show);

/* Redrawing */
KIV_EXPORT void jdataview_redrawcell(t_jdataview* dv, symbol* colname, void* row);
/* May be called from any thread: the notice reaches the components on the main thread. */
KIV_EXPORT void jdataview_redrawrow(t_jdataview* dv, void* row);
/* The any-thread promise above is made for jdataview_redrawrow; keep this call on the main thread. */
KIV_EXPORT void jdataview_redrawcolumn(t_jdataview* dv, symbol* colname);

KIV_END_C

#endif
