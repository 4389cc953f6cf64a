// The view object's fields and the functions its sources share.
#pragma once

#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/jtypes.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
class PatcherComponent;
class PatcherFrame;
}  // namespace kiv::patcherview

// What the current selection allows (filled by the editor component).
struct t_pvselinfo {
    t_atom_long boxCount;
    t_atom_long lineCount;
    t_atom_long hiddenBoxCount;
    t_atom_long hiddenLineCount;
    t_atom_long clickableBoxCount;
    t_atom_long userIgnoreClickCount;
    t_atom_long backgroundBoxCount;
    t_atom_long colouredBoxCount;
    t_atom_long reserved;
    t_atom_long infoBoxCount;
    t_atom_long fixWidthBoxCount;
    t_atom_long subpatcherBoxCount;
    t_atom_long presentationBoxCount;
    t_atom_long wiretapLineCount;
    t_atom_long wiretapFlag0Count;
    t_atom_long wiretapFlag1Count;
    t_atom_long wiretapFlagsLineCount;
    t_atom_long sameClass;
    t_atom_long editing;
    t_atom_long segmentedLineCount;
    t_atom_long disabledLineCount;
    t_atom_long signalLineCount;
    t_atom_long doubleClickBoxCount;
};

struct t_patcherview {
    object ob;
    void* obex;
    t_jpatcher* patcher;
    object* owner;
    object* holder;
    t_atom_long ownsholder;
    kiv::patcherview::PatcherComponent* component;
    kiv::patcherview::PatcherFrame* patcherframe;
    void* jgraphics;
    symbol* title;
    char visible;
    char locked;
    char autolockunselected;
    char operateselected;
    char unlockedinteraction;
    char presentation;
    char ismappingenabled;
    char enablehscroll;
    char enablevscroll;
    char skipnextactive;
    char listwindow;
    char inwindowexec;
    char grid;
    char gridsnap;
    char snaptoobjects;
    char toolbarvisible;
    char active;
    char closing;
    char showcpuusage;
    symbol* toolbarid;
    object* findmaster;
    t_qelem* findqelem;
    char findopen[2];
    t_atom_long findresultcount;
    atom* findresults;
    t_atom_long findsubpatchercount;
    atom* findsubpatcherresults;
    t_atom_long findindex;
    t_atom_long drawerwidth;
    double minimumviewspan[4];
    t_linklist* mouselisteners;
    object* drawercontroller;
    object* keydelegate;
    t_linklist* tempwindows;
    object* captionowner;
    char fitinwindow;
    char overridelockedcommandenable;
    t_sysqelem* commandupdate;
    t_atom_long selinfocontext;
    t_pvselinfo selinfo;
    char kivwindowrows;
    char kivwindowerror;
    char kivwindowwarning;
    object* mapping_ctx_box;
    char inhibitosboundsconstraints;
    // The save rectangle the window was shown for, while the window stands as the program
    // showed it (placed, or fitted to the screens): it is saved in place of the shown one.
    t_rect askedsaverect;
    t_rect shownsaverect;
    char keepaskedsaverect;
};

namespace kiv::patcherview {

// The class, once patcherview_initclass has run.
kivclass* view_class();

void* view_new(symbol* classname, t_atom_long argc, atom* argv);
void view_free(t_patcherview* x);
void view_init(t_patcherview* x);

// The attributes and their behaviour, in declared order.
void add_attributes(kivclass* c);
// The routing of the patcher's notifications and of the kernel's "notify".
void view_patchernotify(t_patcherview* x, symbol* s, t_atom_long argc, atom* argv);
void view_linenotify(t_patcherview* x, symbol* s, t_atom_long argc, atom* argv);
void view_boxnotify(t_patcherview* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err view_notify(t_patcherview* x, symbol* sendername, symbol* msg, void* sender, void* data);

// Stores 0 or 1 in the scroll flags and applies them to the component's viewport.
void apply_scroll_flags(t_patcherview* x);
// The view that the holder names in its "assoc", else the view itself.
t_patcherview* root_view(t_patcherview* x);
// The view's frame, else its root view's; null when neither has one.
PatcherFrame* frame_or_root_frame(t_patcherview* x);
// Notifies the view's clients "attr_modified" with the attribute of that name.
void touch(t_patcherview* x, const char* attribute);
// Makes the object the event-context pointer of its native window, when it has one.
void set_event_context_param(object* holder);
// Shows the view (bringing it to the front) or hides it.
void show_view(t_patcherview* x);
void hide_view(t_patcherview* x);
// The find bar's search run (queued through findqelem).
void find_run(t_patcherview* x);
// The routing flags of a command: 1 to the root view, 2 to the current tab view.
t_atom_long view_command_flags(symbol* s);
// A new object box at a canvas point, opened for editing with the text of argv[0] (view_insert.cpp).
object* view_inserttextobj_autocomplete(t_patcherview* x, t_atom_long argc, atom* argv, t_pt point,
                                        t_atom_long autocomplete);
// Makes the box of the box dictionary through the controller, to be edited next.
void view_doinsert(t_patcherview* x, struct _dictionary* box);
// The edit commands with their enablers, the command dispatch and the text-editing requests.
void add_edit_commands(kivclass* c);
// The number of views alive.
t_atom_long instance_count();
// Makes the view's drawer controller and its window frame.
void make_frame(t_patcherview* x);

}  // namespace kiv::patcherview
