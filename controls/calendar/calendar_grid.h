// The "calendargrid" box: one month as a header with month buttons and six rows of seven days.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jrgba.h"

namespace kiv::controls::calendar {

struct MonthButton {
    t_rect rect;
    char enabled;
};

struct t_calendargrid {
    t_jbox b;
    t_jrgba color;
    t_jrgba elementcolor;
    t_jrgba bgcolor;
    t_atom_long year;  // shown month
    t_atom_long month;
    t_atom_long newestyear;  // the grid goes no further
    t_atom_long newestmonth;
    char firstweekday;  // 2 Monday, else Sunday
    long highlighted;   // cell whose menu is open, -1
    char menushown;
    MonthButton previous;  // computed by the last paint
    MonthButton next;
    object* model;
};

struct GridCell {
    long day;
    long state;  // 0 none, 1 events, 2 a completed lesson
    bool today;
    bool inmonth;
};

// Cells before the 1st of the shown month.
long leading_cells(const t_calendargrid* x);
GridCell grid_cell(const t_calendargrid* x, long i);
// The buttons as the paint places them for a header of the width, cell height and text height.
void place_month_buttons(t_calendargrid* x, double w, double ch, double th);
// Steps the shown month as a click at the point does; true when it stepped.
bool grid_click_buttons(t_calendargrid* x, t_pt p);

}  // namespace kiv::controls::calendar
