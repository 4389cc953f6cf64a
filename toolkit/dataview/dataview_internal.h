// The data view's records and the helpers its files share.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/jdataview.h"
#include "kiv/jdataview_component.h"
#include "kiv/qelem.h"

// Rows in order, with each row's index.
struct RowMap {
    std::recursive_mutex lock;
    std::vector<void*> rows;
    std::unordered_map<void*, long> index;

    long size() const { return static_cast<long>(rows.size()); }
    long find(void* row) const;
    void insert(long at, void* row);
    // Removes the rows that the map holds; the others are skipped.
    void remove(void* const* gone, long count);
    void clear();
    void reindex(long from);
};

struct _jdataview_section {
    symbol* name;
    char open;
    char headervisible;
    RowMap rows;
    void* assoc;
    void* icon;
};

struct _jcolumn {
    object ob;
    symbol* name;
    t_jdataview* owner;
    long id;
    long width;
    long maxwidth;
    long minwidth;
    long autosize;
    symbol* label;
    symbol* customsort;
    char overridesort;
    symbol* custompaint;
    symbol* valuemsg;
    symbol* beginchangemsg;
    symbol* endchangemsg;
    symbol* rowcomponentmsg;
    symbol* custommenu_setmsg;
    symbol* custommenu_resultmsg;
    char sortable;
    char initiallysorted;
    long sortdirection;
    long component;
    char hideable;
    char hidden;
    char numeric;
    char draggable;
    char casesensitive;
    char showinfobutton;
    void* reference;
    double indentspacing;
    symbol* insertbefore;
    symbol* cluemsg;
    symbol* textcolormsg;
    symbol* textstylemsg;
    symbol* entermsg;
    symbol* exitmsg;
    symbol* movemsg;
    symbol* clickmsg;
};

namespace kiv::toolkit::dataview {

struct NavEntry {
    char text[32];
    void* row;
};

// What the object keeps in C++ containers.
struct State {
    std::vector<std::unique_ptr<DataViewComponentBase>> views;
    std::unordered_map<symbol*, t_jcolumn*> byname;
    std::unordered_map<long, t_jcolumn*> byid;
    std::vector<t_jcolumn*> columns;
    std::vector<std::unique_ptr<_jdataview_section>> sections;
    // Held to change the section list on the main thread, and shared by row look-ups from other
    // threads.
    std::shared_mutex sectionlock;
    std::unique_ptr<std::vector<NavEntry>> navcache;
};

}  // namespace kiv::toolkit::dataview

struct _jdataview {
    object ob;
    object* client;
    double rowheight;
    t_jrgba rowcolor1;
    t_jrgba rowcolor2;
    t_jrgba selectcolor;
    t_jrgba bordercolor;
    char bordercolorset;
    char canselectmultiple;
    char cancopy;
    char canpaste;
    void* inset;
    char autosizeright;
    char autosizebottom;
    char dragenabled;
    symbol* fontname;
    double fontsize;
    symbol* headercluemsg;
    char autosizerightcolumn;
    char customselectcolor;
    t_qelem* refresh;
    double headerheight;
    char drawgrid;
    long rowinsettop;
    long rowinsetbottom;
    long borderthickness;
    char keyfocusable;
    char enabledeletekey;
    char usegradient;
    char cellchanging;
    char showvscroll;
    char showhscroll;
    char scrollvisibilityset;
    char overridefocus;
    char usesystemfont;
    t_jcolumn* searchcolumn;
    t_jcolumn* returnkeycolumn;
    char usecharheight;
    char paintcellseparator;
    t_jcolumn* pendingsort;
    char headersolidcolor;
    t_jrgba headerbgcolor;
    t_jrgba headertextcolor;
    t_jrgba headerlinecolor;
    void* context;
    char drawheadertopline;
    char drawheaderbottomline;
    char showheadercaptions;
    char suspended;
    kiv::toolkit::dataview::State* state;
};

namespace kiv::toolkit::dataview {

using kiv::toolkit::DataViewComponentBase;

// Sends a notice to every component unless notices are suspended.
void notify(t_jdataview* dv, symbol* notice, void* data = nullptr);
void notify(t_jdataview* dv, const char* notice, void* data = nullptr);
// The first component, or null.
DataViewComponentBase* first_view(t_jdataview* dv);
// The component showing that patcher view; the first for a null view.
DataViewComponentBase* view_for(t_jdataview* dv, object* pv);

// True when the object answers the selector with a method of its own.
bool implements(void* x, symbol* s);
// Whether a cell can be asked about: client, column name and row present.
bool can_ask(t_jdataview* dv, symbol* colname, void* row);
// A message of the named column, when the column exists, it was set and client and row are present.
symbol* column_message(t_jdataview* dv, symbol* colname, void* row, symbol* _jcolumn::*which);

t_jdataview_section* first_section(t_jdataview* dv);
// The row's section and index; the first section and 0 for a row found nowhere.
long row_index(t_jdataview* dv, void* row, t_jdataview_section** section);
// The display line of a row of a section (-1 when the section is closed) and of a section's
// first line.
long section_line(t_jdataview* dv, t_jdataview_section* section);
long row_line(t_jdataview* dv, t_jdataview_section* section, long index);
long line_count(t_jdataview* dv);
// The display line of a row, -1 when its section is closed.
long line_of_row(t_jdataview* dv, void* row);

// Forgets a column that is going away wherever the data view and the sort remember it.
void forget_column(t_jdataview* dv, t_jcolumn* c);
void forget_sort_column(t_jcolumn* c);
void free_navcache(t_jdataview* dv);

// Plain reads and stores of a record's fields; nothing for a null record.
template <class R, class T>
void store(R* r, T R::*field, T value)
{
    if (r)
        r->*field = value;
}

template <class R, class T>
T read(R* r, T R::*field)
{
    return r ? r->*field : T{};
}

void columns_initclass();
t_jcolumn* column_new(t_jdataview* dv, symbol* name, symbol* before, bool hidden);
void columns_free(t_jdataview* dv);

}  // namespace kiv::toolkit::dataview
