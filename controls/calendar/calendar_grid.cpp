// The "calendargrid" box: the month tables, the cells' states, painting, the day menus and the
// month buttons.
#include "calendar/calendar_grid.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>

#include "calendar/calendar_model.h"
#include "calendar/calendar_store.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcolor.h"
#include "kiv/jstyle.h"
#include "kiv/jfont.h"
#include "kiv/jnotify.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::controls::calendar {
namespace {

using kiv::objects::as_method;

// First inlet is the box; no box drawn; grows in both directions.
constexpr t_atom_ulong kGridBoxFlags = 67;
// The font attributes.
constexpr long kGridClassFlags = 0x40000;
// The room kept for the title, centred in the header. The month buttons are placed from this fixed
// width, so they stay put whatever the length of the month's name.
constexpr double kTitleWidth = 105;
// The previous button stops at January of this year.
constexpr long kFirstYear = 2009;

// Set by calendargrid_initclass once registration has succeeded; while it is null,
// calendargrid_new makes no box.
kivclass* s_grid_class = nullptr;

t_jrgba grid_theme(const char* name)
{
    t_jrgba on{0, 0, 0, 1}, off{};
    jcolor_getcolor(gensym(name), &on, &off);
    return on;
}

void fill(t_jgraphics* g, const t_jrgba& c, double x, double y, double w, double h)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle_fill_fast(g, x, y, w, h);
}

void triangle(t_jgraphics* g, const t_jrgba& c, t_pt a, t_pt b, t_pt d)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_move_to(g, a.x, a.y);
    jgraphics_line_to(g, b.x, b.y);
    jgraphics_line_to(g, d.x, d.y);
    jgraphics_close_path(g);
    jgraphics_fill(g);
}

// year and month must be given; day may be null. The time comes from calendar_now, so the grid's
// idea of today follows that function.
void today(long* year, long* month, long* day)
{
    t_datetime dt{};
    systime_secondstodate(calendar_now(), &dt);
    *year = dt.year;
    *month = dt.month;
    if (day)
        *day = dt.day;
}

// Takes months 1 to 12, so 3 reads names[2], "March"; other numbers give an empty text instead of
// reading outside the table.
const char* month_name(long month)
{
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? str_tr(names[month - 1]) : "";
}

// Draws the text centred on one line in the rectangle; answers its height.
double draw_text(t_jgraphics* g, t_jfont* font, const char* text, const t_rect& r, t_jrgba colour)
{
    t_jtextlayout* layout = jtextlayout_create();
    if (!layout)
        return 0;
    jtextlayout_set(layout, text, font, r.x, r.y, r.width, r.height, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                    JGRAPHICS_TEXTLAYOUT_NOWRAP);
    jtextlayout_settextcolor(layout, &colour);
    jtextlayout_draw(layout, g);
    double th = 0;
    // The measured height goes back to the caller, as calendargrid_paint sizes the month buttons
    // by the title's; the layout must live until this is done.
    jtextlayout_measuretext(layout, 0, -1, 1, nullptr, &th, nullptr);
    jtextlayout_destroy(layout);
    return th;
}

// Stores the buttons' rectangles as it paints them, and grid_click_buttons tests against those
// same rectangles, so a click is judged by what was last drawn.
void draw_month_buttons(t_calendargrid* x, t_jgraphics* g, double w, double ch, double th)
{
    place_month_buttons(x, w, ch, th);
    const t_jrgba on = grid_theme("toolbar_enabled_off"), off = grid_theme("toolbar_disabled_active");
    const t_rect& p = x->previous.rect;
    triangle(g, x->previous.enabled ? on : off, {p.x, p.y + p.height / 2}, {p.x + 6, p.y}, {p.x + 6, p.y + p.height});
    const t_rect& n = x->next.rect;
    triangle(g, x->next.enabled ? on : off, {n.x, n.y}, {n.x + 6, n.y + n.height / 2}, {n.x, n.y + n.height});
}

void draw_cell(t_calendargrid* x, t_jgraphics* g, long i, double cw, double ch, t_jfont* regular, t_jfont* bold)
{
    const GridCell cell = grid_cell(x, i);
    // Row 0 is the header, hence the + 1: cell 10 lies in column 3 (10 % 7) of row 2 (10 / 7 + 1).
    const double px = static_cast<double>(i % 7) * cw, py = static_cast<double>(i / 7 + 1) * ch;
    const t_jrgba text = grid_theme(cell.inmonth ? "kivwindow_posttext" : "toolbar_disabled_active");
    // The cell whose menu is open takes the selection colour whatever its state; otherwise state 2
    // has a colour of its own and the other non-zero states share one.
    const t_jrgba shade = i == x->highlighted ? grid_theme("inspector_selectedrow")
                          : cell.state == 2   ? grid_theme("calendar_success")
                                              : grid_theme("calendar_activity");
    if (cell.state != 0) {
        fill(g, shade, px + 0.5, py + 0.5, cw - 1, cw - 1);
        triangle(g, grid_theme("toolbar_enabled_off"), {px + 0.4 * cw, py + 0.75 * cw}, {px + 0.6 * cw, py + 0.75 * cw},
                 {px + 0.5 * cw, py + 0.85 * cw});
    }
    char number[32];
    std::snprintf(number, sizeof number, "%ld", cell.day);
    draw_text(g, cell.state != 0 ? bold : regular, number, {px, py, cw, cw}, text);
    if (cell.today) {
        const t_jrgba ring = grid_theme("toolbar_enabled_off");
        jgraphics_set_source_jrgba(g, &ring);
        jgraphics_set_line_width(g, 2);
        jgraphics_rectangle(g, px + 1, py + 1, cw - 2, cw - 2);
        jgraphics_stroke(g);
    }
}

void calendargrid_paint(t_calendargrid* x, object* view)
{
    t_rect r{};
    auto* g = view ? static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics"))) : nullptr;
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0)
        return;
    // Seven columns for the weekdays, and seven rows: the header and six weeks.
    const double w = r.width, h = r.height, cw = w / 7, ch = h / 7;
    fill(g, grid_theme("browser_background"), 0, 0, w, h);
    const t_jrgba lines = grid_theme("toolbar_enabled_off");
    jgraphics_set_source_jrgba(g, &lines);
    jgraphics_set_line_width(g, 1);
    // The upright lines start below the header; the right and bottom edges (k = 7) get no line.
    for (int k = 0; k <= 6; ++k) {
        jgraphics_move_to(g, k * cw, ch);
        jgraphics_line_to(g, k * cw, h);
        jgraphics_move_to(g, 0, k * ch);
        jgraphics_line_to(g, w, k * ch);
    }
    jgraphics_stroke(g);
    // Comes after the grid lines, since it paints over the one along the top edge.
    fill(g, grid_theme("inspector_header_background"), 0, 0, w, ch);
    fill(g, grid_theme("inspector_headerline"), 0, 0, w, 1);
    const char* fontname = x->b.b_fontname ? x->b.b_fontname->name : "";
    t_jfont* regular = jfont_create(fontname, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    t_jfont* bold = jfont_create(fontname, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, 12);
    t_jfont* title = jfont_create(fontname, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 14);
    char header[128];
    std::snprintf(header, sizeof header, "%s %ld", month_name(x->month), static_cast<long>(x->year));
    const double th = draw_text(g, title, header, {0, 0, w, ch}, grid_theme("kivwindow_posttext"));
    draw_month_buttons(x, g, w, ch, th);
    // Six weeks hold any month: at most 6 leading cells and 31 days make 37 of the 42.
    for (long i = 0; i < 42; ++i)
        draw_cell(x, g, i, cw, ch, regular, bold);
    jfont_destroy(regular);
    jfont_destroy(bold);
    jfont_destroy(title);
}

// The grids alive now, each with the number it was made with: a day menu runs the event loop,
// and the panel (with its grid) may be freed before the menu or the file chosen returns.
std::map<const t_calendargrid*, unsigned long>& live_grids()
{
    // Made on the heap and kept for the life of the process, so a grid freed during exit can still
    // take itself out of it.
    static auto* live = new std::map<const t_calendargrid*, unsigned long>;
    return *live;
}

// The address alone is not enough: a new grid may be given the memory of a freed one, and its
// different number tells them apart. x is looked up here but not read through.
bool grid_alive(const t_calendargrid* x, unsigned long serial)
{
    const auto found = live_grids().find(x);
    return found != live_grids().end() && found->second == serial;
}

void calendargrid_mousedown(t_calendargrid* x, object* view, t_pt pt, long)
{
    t_rect r{};
    if (!view || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0 || r.width <= 0 || r.height <= 0)
        return;
    const double cw = r.width / 7, ch = r.height / 7;
    // In a box of 200 by 200 a cell is about 28.6 px each way, so a press at (70, 100) is column
    // 2, row 3, and cell 2 + 21 - 7 = 16.
    const long row = static_cast<long>(pt.y / ch), column = static_cast<long>(pt.x / cw);
    // Row 0 is the header; its buttons act when the mouse is released, in calendargrid_mouseup.
    if (row < 1 || row > 6 || column < 0 || column > 6)
        return;
    const long i = column + 7 * row - 7;
    const GridCell cell = grid_cell(x, i);
    // A menu opens just for days of the shown month that have a state, the same ones draw_cell
    // shades.
    if (!cell.inmonth || cell.state == 0 || !x->model)
        return;
    t_datetime date{};
    date.year = static_cast<t_int32>(x->year);
    date.month = static_cast<t_int32>(x->month);
    date.day = static_cast<t_int32>(cell.day);
    t_jpopupmenu* menu = model_calendarmenu(x->model, date);
    if (!menu)
        return;
    t_atom_long sx = 0, sy = 0;
    // The box's corner is turned into screen coordinates and the cell's offset added, so that the
    // menu opens below the pressed cell.
    patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
    const t_rect screen{static_cast<double>(sx) + column * cw, static_cast<double>(sy) + row * ch, cw, ch};
    // Set before the menu runs, so that the cell can be repainted as selected while the menu is
    // open.
    x->highlighted = i;
    jbox_redraw(&x->b);
    const auto known = live_grids().find(x);
    // Must be read before the menu opens, as x may be gone afterwards. Numbers start at 1, so 0
    // matches no grid.
    const unsigned long serial = known != live_grids().end() ? known->second : 0;
    const int chosen = jpopupmenu_popup_belowrect(menu, -1, screen);
    // The menu belongs to this call and is destroyed whether or not the grid outlived it.
    jpopupmenu_destroy(menu);
    if (chosen && grid_alive(x, serial) && x->model)
        model_menuresult(x->model, chosen);
    // Asked a second time because acting on the choice may free the grid too; nothing below may
    // touch x without it.
    if (!grid_alive(x, serial))
        return;
    x->highlighted = -1;
    // No redraw is asked for here: the flag makes the next mouse release ask for it, which wipes
    // the highlight.
    x->menushown = 1;
}

void calendargrid_mouseup(t_calendargrid* x, object*, t_pt pt, long)
{
    if (grid_click_buttons(x, pt)) {
        jbox_redraw(&x->b);
    } else if (x->menushown) {
        x->menushown = 0;
        jbox_redraw(&x->b);
    }
}

t_kiv_err calendargrid_notify(t_calendargrid*, symbol*, symbol*, void*, void*)
{
    return 0;
}

void* calendargrid_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_grid_class || !d)
        return nullptr;
    auto* x = static_cast<t_calendargrid*>(object_alloc(s_grid_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kGridBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    long year = 0, month = 0;
    today(&year, &month, nullptr);
    // The month of creation is both the one shown first and the bound place_month_buttons sets for
    // the next button.
    x->year = x->newestyear = year;
    x->month = x->newestmonth = month;
    // leading_cells reads 2 as weeks that begin on Monday, and other values as weeks that begin on
    // Sunday.
    x->firstweekday = static_cast<char>(sysdateformat_getfirstweekday());
    x->highlighted = -1;
    x->menushown = 0;
    x->previous = x->next = MonthButton{};
    x->model = nullptr;
    // The theme's colours go in before the attributes are processed, so that values in the
    // dictionary replace them.
    x->color = grid_theme("calendar_activity");
    x->elementcolor = grid_theme("calendar_success");
    x->bgcolor = grid_theme("browser_background");
    attr_dictionary_process(x, d);
    // The panel hands its model over after creation; a file's value (a dictionary freed with the
    // file's) would be left dangling.
    x->model = nullptr;
    // Counts up for the life of the process, so two grids do not share a number even when they
    // share an address.
    static unsigned long made = 0;
    live_grids()[x] = ++made;
    jbox_ready(&x->b);
    return x;
}

void calendargrid_free(t_calendargrid* x)
{
    // Taken out first, so that grid_alive answers false from the moment the freeing starts.
    live_grids().erase(x);
    jbox_free(&x->b);
}

// Adds a colour attribute stored at the offset as four doubles, so the field there must be a
// t_jrgba; the label is translated when the class is made.
void add_colour(kivclass* c, const char* name, long offset, const char* label)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           as_method(&jgraphics_attr_setrgba), 0, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_setstyle(c, name);
}

}  // namespace

// Counts the cells before the 1st. March 2024 begins on a Friday (5): weeks from Sunday leave 5
// cells, weeks from Monday 4. A Sunday (0) leaves 6 in weeks from Monday.
long leading_cells(const t_calendargrid* x)
{
    long first = 0;
    calendargrid_firstdayofmonth(x->year, x->month, &first, nullptr, nullptr);
    if (x->firstweekday != 2)
        return first;
    return first == 0 ? 6 : first - 1;
}

// Works out the date and state of cell i, 0 to 41, for both painting and presses, so the two agree
// on which day a cell is. In March 2024 with weeks from Sunday, lead is 5, before 29 and days 31:
// cell 0 is 25 February, cell 5 is 1 March and cell 36 is 1 April.
GridCell grid_cell(const t_calendargrid* x, long i)
{
    long before = 0, days = 0;
    calendargrid_firstdayofmonth(x->year, x->month, nullptr, &before, &days);
    const long lead = leading_cells(x);
    long year = x->year, month = x->month;
    GridCell cell{0, 0, false, false};
    if (i < lead) {
        cell.day = before - lead + 1 + i;
        month -= 1;
    } else if (i < lead + days) {
        cell.day = i - lead + 1;
        cell.inmonth = true;
    } else {
        cell.day = i - lead - days + 1;
        month += 1;
    }
    // January's leading cells belong to December of the year before, and December's trailing ones
    // to January of the next; the comparison with today needs the right year.
    if (month < 1)
        month = 12, year -= 1;
    else if (month > 12)
        month = 1, year += 1;
    long ty = 0, tm = 0, td = 0;
    today(&ty, &tm, &td);
    cell.today = ty == year && tm == month && td == cell.day;
    // Days of the neighbouring months keep state 0, so they are neither shaded nor open a menu,
    // though one of them can still be ringed as today.
    if (cell.inmonth && x->model)
        cell.state = model_getdaystate(x->model, year, month, cell.day);
    return cell;
}

void place_month_buttons(t_calendargrid* x, double w, double ch, double th)
{
    // The left edge of the title's room and the top of its text. For w = 200, ox is 47.5, which
    // puts the previous button at 25.5 and the next one at 166.5.
    const double ox = w / 2 - kTitleWidth / 2, oy = (ch - th) / 2;
    x->previous.rect = t_rect{ox - 22, oy + 3, 6, th - 6};
    x->previous.enabled = x->month >= 1 && x->year >= kFirstYear && !(x->year == kFirstYear && x->month == 1);
    x->next.rect = t_rect{ox + kTitleWidth + 14, oy + 3, 6, th - 6};
    // With March 2024 as the newest month, the button works in December 2023 and February 2024 and
    // is off in March.
    x->next.enabled = x->year < x->newestyear || (x->year <= x->newestyear && x->month < x->newestmonth);
}

// Steps the shown month and answers whether it did; the caller must redraw, which also refreshes
// the enabled flags this relies on.
bool grid_click_buttons(t_calendargrid* x, t_pt p)
{
    const auto inside = [&](const MonthButton& b) {
        // A margin of 4 px on each side makes the 6 px triangle a target 14 px wide: one at 25.5
        // takes x from 21.5 up to, but not including, 35.5.
        return b.enabled && p.x >= b.rect.x - 4 && p.x < b.rect.x + b.rect.width + 4 && p.y >= b.rect.y - 4 &&
               p.y < b.rect.y + b.rect.height + 4;
    };
    if (inside(x->previous)) {
        // Stepping back from January 2024 gives month 0, which becomes December 2023.
        if (--x->month < 1)
            x->month = 12, --x->year;
        return true;
    }
    if (inside(x->next)) {
        if (++x->month > 12)
            x->month = 1, ++x->year;
        return true;
    }
    return false;
}

}  // namespace kiv::controls::calendar


// Gives the weekday of the 1st (0 for Sunday), the length of the month before and the length of
// the month itself; a caller passes null for what it does not need. month must be 1 to 12.
void calendargrid_firstdayofmonth(long year, long month, long* firstweekday, long* daysbefore, long* days)
{
    using namespace kiv::controls::calendar;
    using namespace std::chrono;
    const year_month ym{std::chrono::year{static_cast<int>(year)}, std::chrono::month{static_cast<unsigned>(month)}};
    const auto length = [](year_month m) { return static_cast<long>(static_cast<unsigned>((m / last).day())); };
    if (firstweekday)
        *firstweekday = static_cast<long>(weekday{sys_days{ym / 1}}.c_encoding());
    // Taking a month from a year_month carries into the year, so January needs no case of its own.
    if (daysbefore)
        *daysbefore = length(ym - months{1});
    if (days)
        *days = length(ym);
}

void calendargrid_initclass()
{
    using namespace kiv::controls::calendar;
    if (s_grid_class)
        return;
    kivclass* c = class_new("calendargrid", as_method(&calendargrid_new), as_method(&calendargrid_free),
                            sizeof(t_calendargrid), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // calendargrid_new reads its arguments as a dictionary and makes nothing without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kGridClassFlags);
    class_addmethod(c, as_method(&calendargrid_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&calendargrid_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&calendargrid_mouseup), "mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&calendargrid_notify), "notify", atomtype_cant, 0);
    add_colour(c, "color", offsetof(t_calendargrid, color), "Event 1 Color");
    add_colour(c, "elementcolor", offsetof(t_calendargrid, elementcolor), "Event 2 Color");
    add_colour(c, "bgcolor", offsetof(t_calendargrid, bgcolor), "Background Color");
    // Lets the model be set by attribute; calendargrid_new clears what a dictionary put there, so
    // it has to be set after creation.
    class_addattr(c, attr_offset_new("model", gensym("object"), 0, nullptr, nullptr, offsetof(t_calendargrid, model)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    // On failure the class is freed and s_grid_class stays null, so a later call tries again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_grid_class = c;
}
