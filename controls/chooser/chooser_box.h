// The chooser box's instance and the functions its source files share.
#pragma once

#include <string>
#include <vector>

#include "kiv/filetypelist.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/jgraphics.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/systhread.h"

namespace kiv::controls::chooser {

// One row: its text and the folder it was found in (0 for items that did not come from a folder).
struct Item {
    std::string text;
    short path = 0;
};

struct t_chooser {
    t_jbox box;
    void* outlets[6];  // index, item, double-click index, double-click item, preview, dump
    t_jdataview* dv;
    std::vector<Item>* items;  // guarded by lock
    t_qelem* updateqelem;      // rebuilds the data view's rows once for any number of changes
    t_systhread_mutex lock;
    t_atom_long value;
    double selecttime;
    double rowheight;  // of the row painted last
    char selecting;    // set while the box itself selects a row
    char focus;
    char measurepending;
    double margin_eff;
    // Appearance and behaviour
    t_jrgba bgcolor;
    t_jrgba stripecolor;
    t_jrgba textcolor;
    t_jrgba selectioncolor;
    char useselectioncolor;
    t_atom_long margin;
    t_atom_long headerheight;
    symbol* headerlabel;
    char preview;
    char enabledrag;
    char selectedclick;
    char multiselect;
    char keynavigate;
    // File sources
    char autopopulate;
    symbol* prefix;
    short prefixpath;
    t_atom_long prefix_mode;
    symbol* collection;
    symbol* filekind;
    t_atom_long depth;
    char showdotfiles;
    char factorycontent;
    symbol* filtertext;
    t_filetypelist types;
    // Preview player
    object* player;
    char playerkind;
    symbol* loadmsg;
    t_atom_long previewrow;
    char playing;
    double progress;
    t_clock* pollclock;
    t_qelem* pollqelem;
};

// Locks the item list for the scope.
class ItemLock {
public:
    explicit ItemLock(t_chooser* x) : x_(x) { systhread_mutex_lock(x_->lock); }
    ~ItemLock() { systhread_mutex_unlock(x_->lock); }
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;

private:
    t_chooser* x_;
};

// One attribute of the class: every one is saved with the box.
struct AttrSpec {
    const char* name;
    const char* type;  // "rgba": four doubles
    long offset;
    method get;
    method set;
    const char* label;
    const char* category;
    const char* style;  // null: none
    bool paints;
};
void add_attr(kivclass* c, const AttrSpec& a);

symbol* column_name();  // "list"
// Stores the first atom as 0 or 1; true when that changed the field.
bool store_flag(char& field, t_atom_long ac, const atom* av);
std::string atoms_text(long ac, const atom* av);

// Items and views (chooser_items.cpp)
void items_init(t_chooser* x);
void items_free(t_chooser* x);
void schedule_update(t_chooser* x);
void redraw_column(t_chooser* x);
void append_item(t_chooser* x, std::string text, short path);
void clear_items(t_chooser* x);
t_atom_long item_count(t_chooser* x);
void add_item_methods(kivclass* c);

// Selection and output (chooser_select.cpp)
bool doset(t_chooser* x, t_atom_long n);
void output(t_chooser* x, t_atom_long i, bool doubleclick);
void add_select_methods(kivclass* c);

// Rows: painting, cell questions, drags (chooser_rows.cpp)
void measure_font(t_chooser* x);
void add_row_methods(kivclass* c);
void chooserdrag_initclass();

// File sources (chooser_files.cpp)
void populate(t_chooser* x, bool announce);
std::string full_path(const t_chooser* x, const Item& item);
void output_form(const t_chooser* x, const Item* item, symbol** selector, atom* arg, short* argc);
void add_file_attributes(kivclass* c);
void files_init(t_chooser* x);
t_atom_long database_fill(t_chooser* x);
void refresh_filekinds(kivclass* c);
void refresh_collections(kivclass* c);
bool passes_filters(const t_chooser* x, const char* name, t_fourcc type);
kivclass* chooser_class();

// Preview player (chooser_preview.cpp)
void preview_init(t_chooser* x);
void preview_free(t_chooser* x);
void preview_notify(t_chooser* x, symbol* msg, void* sender);
void preview_click(t_chooser* x, t_atom_long row, double px, double py);
void draw_preview(t_chooser* x, t_jgraphics* g, const t_jrgba& colour, bool current, double xpos, double h);
void add_preview_methods(kivclass* c);

}  // namespace kiv::controls::chooser
