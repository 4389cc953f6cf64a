// The Watchpoints window: the controller "tapcontroller" and its table box "tapviewer", whose
// rows are the watchpoints in id order.
#include "console/watchpoints_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jed.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jpatcherview.h"
#include "prefs/preferences.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "kiv/wiretap.h"
#include "paramswindow/window_patcher.h"
#include "tablewindows/table_window.h"

namespace kiv::app::watchpoints {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
namespace tw = kiv::app::tablewindow;

// Shows the kernel's watchpoints in a single table window whose rows are the watchpoint objects
// themselves. tapcontroller_show registers the classes if needed, then makes the controller, its
// patcher and its table box on demand. The kernel reports list changes to tap_fill_rows and
// changes of one watchpoint to tap_changed, which may run on another thread and so just queues a
// redraw. Edits go the other way: choosing a menu item writes the cord's "wiretap_info" attribute
// or calls the kernel. Closing the view saves the column widths, and freeing the patcher frees the
// controller.
struct t_tapviewer {
    t_jbox box;
    object* owner;
    // Made by tap_make_dataview and possibly null; code that fills or redraws the table checks it
    // first.
    t_jdataview* dv;
    double brgba[4];
    double frgba[4];
    double frgba2[4];
    double rowheight;
};

// Lives as long as its patcher: tapcontroller_notify frees it when the patcher goes. It owns the
// redraw element and the widths dictionary, while the viewer is a box inside the patcher and is
// null if that box could not be made.
struct t_tapcontroller {
    object ob;
    object* patcher;
    t_tapviewer* viewer;
    t_qelem* redraw;  // set from any thread when a watchpoint changed
    t_dictionary* widths;  // the saved column widths, or null
};

kivclass* s_tapviewer_class = nullptr;
kivclass* s_tapcontroller_class = nullptr;
// The one controller, or null while there is no window. It is written under the lock below, in
// tapcontroller_show and tapcontroller_free.
t_tapcontroller* s_tapcontroller = nullptr;
// Guards s_tapcontroller's redraw element against the watchpoints' threads.
std::mutex s_tapcontroller_lock;
// Left, top, width and height for the next window. The preference sets it, and a patcher being
// freed leaves its last rectangle here.
double s_tap_defrect[4] = {300, 100, 380, 400};
constexpr int kTapMenuCell = 5;
// The position in this list is the action index that wiretap_action_index and wiretap_action_flags
// convert from and to flags, so the order must match theirs. Cell text and menu both use it.
const char* const kTapActions[] = {"none", "watch", "break", "break/watch", "print"};

// Holds because tap_fill_rows adds each watchpoint's own pointer as its row.
object* tap_of(void* row)
{
    return static_cast<object*>(row);
}

// Starts over from an empty table rather than comparing lists. Rows are bare pointers, so this
// must run whenever a watchpoint comes or goes; the kernel calls it then. Without a window it does
// nothing, and tapcontroller_show fills the table later.
void tap_fill_rows()
{
    t_tapviewer* x = s_tapcontroller ? s_tapcontroller->viewer : nullptr;
    if (!x || !x->dv)
        return;
    jdataview_clear(x->dv);
    for (t_atom_long i = 0, n = wiretap_count(); i < n; ++i)
        jdataview_addrow(x->dv, wiretap_nth(i));
}

// Every row drawn again (main thread).
void tap_redraw_rows()
{
    t_tapviewer* x = s_tapcontroller ? s_tapcontroller->viewer : nullptr;
    if (!x || !x->dv)
        return;
    for (t_atom_long i = 0, n = wiretap_count(); i < n; ++i)
        jdataview_redrawrow(x->dv, wiretap_nth(i));
}

// Runs from the queue element. It ignores its argument and goes by s_tapcontroller, which may be
// null by then.
void tap_redraw_later(void*)
{
    tap_redraw_rows();
}

// A watchpoint recorded a message or took new flags, on whichever thread did it.
void tap_changed(object*)
{
    // tapcontroller_free clears the pointer under this same lock before it frees the element, so
    // the element cannot disappear between the test and qelem_set. Drawing itself is left to the
    // queue.
    std::lock_guard<std::mutex> guard(s_tapcontroller_lock);
    if (s_tapcontroller && s_tapcontroller->redraw)
        qelem_set(s_tapcontroller->redraw);
}

struct TapDotColour {
    double r, g, b;
};

// The order of the tests decides: watch with print is blue, any other watch is orange, break
// without watch is red, and the rest pale. Watch with break therefore comes out orange, and
// tap_number_paint adds the red centre.
TapDotColour tap_dot_colour(t_atom_long flags)
{
    const bool watch = flags & WIRETAP_WATCH, brk = flags & WIRETAP_BREAK, print = flags & WIRETAP_PRINT;
    if (watch && print)
        return {95 / 255., 173 / 255., 210 / 255.};
    if (watch)
        return {235 / 255., 161 / 255., 88 / 255.};
    if (brk)
        return {221 / 255., 70 / 255., 82 / 255.};
    return {204 / 255., 219 / 255., 204 / 255.};
}

// The number cell: a dot coloured by the flags with the id on it.
void tap_number_paint(t_tapviewer*, object* pv, symbol*, object* tap, t_atom_long, t_atom_long, double width,
                      double height)
{
    auto* g = static_cast<t_jgraphics*>(pv ? patcherview_get_jgraphics(pv) : nullptr);
    if (!g || !tap)
        return;
    const t_atom_long flags = object_attr_getlong(tap, gensym("flags"));
    const double cx = width / 2, cy = height / 2;
    const TapDotColour c = tap_dot_colour(flags);
    jgraphics_set_source_rgba(g, c.r, c.g, c.b, 1);
    // A disc 16 across, centred in the cell.
    jgraphics_ellipse(g, cx - 8, cy - 8, 16, 16);
    jgraphics_fill(g);
    // Tests for exactly these two flags. A red disc 9 across goes on the orange one, fainter while
    // tracing is off, so the rows need a redraw when tracing is switched, which watchpoints_redraw
    // sees to.
    if (flags == (WIRETAP_WATCH | WIRETAP_BREAK)) {
        const TapDotColour b = tap_dot_colour(WIRETAP_BREAK);
        jgraphics_set_source_rgba(g, b.r, b.g, b.b, wiretap_tracing() ? 1 : 0.68);
        jgraphics_ellipse(g, cx - 4.5, cy - 4.5, 9, 9);
        jgraphics_fill(g);
    }
    symbol* fontname = preferences_getsystemfontname();
    // Without a system font name the font is asked for by an empty name. If font or layout cannot
    // be made, the dot is still drawn without its number.
    t_jfont* font = jfont_create(fontname ? fontname->name : "", JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_BOLD, 11.5);
    t_jtextlayout* layout = font ? jtextlayout_create() : nullptr;
    if (layout) {
        const std::string id = std::to_string(object_attr_getlong(tap, gensym("id")));
        jtextlayout_set(layout, id.c_str(), font, cx - 4, cy - 7, 20, 20,
                        static_cast<t_jgraphics_text_justification>(9), static_cast<t_jgraphics_textlayout_flags>(1));
        // Black on the pale dot of a watchpoint without flags, white on the coloured ones.
        t_jrgba ink = flags == 0 ? t_jrgba{0, 0, 0, 1} : t_jrgba{1, 1, 1, 1};
        jtextlayout_settextcolor(layout, &ink);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
    }
    // Freed after the layout, which was set up with this font.
    if (font)
        jfont_destroy(font);
}

// Passed to table_box_new, which has it build the table for a new box. A row height of zero or
// less becomes 18.
void tap_make_dataview(t_tapviewer* x)
{
    x->dv = pw::table_box_dataview(reinterpret_cast<object*>(x), x->rowheight > 0 ? x->rowheight : 18);
    if (!x->dv)
        return;
    tw::use_box_font(x->dv, reinterpret_cast<object*>(x));
    tw::show_header_clues(x->dv);
    struct Column {
        const char* name;
        const char* label;
        t_atom_long width, least, most;
        bool hideable;
    };
    // The array order is the column order. The number column has equal least and most widths, so
    // it stays 22 wide, and like the value column it cannot be hidden.
    for (const Column& c : {Column{"number", "", 22, 22, 22, false}, Column{"action", "Action", 50, 40, 100, true},
                            Column{"classname", "Sender", 75, 50, 150, true},
                            Column{"patchername", "Patcher", 75, 50, 150, true},
                            Column{"value", "Value", 75, 50, 250, false}, Column{"count", "Count", 60, 30, 100, true},
                            Column{"history", "History", 100, 30, 350, true}}) {
        t_jcolumn* col = tw::add_column(x->dv, c.name, c.label, c.width, c.least, c.most, c.hideable);
        if (!col)
            continue;
        const std::string name = c.name;
        if (name == "number" || name == "action") {
            // The message names are built from the column name: "action" asks for
            // "action_rowcomponent" and is set through "action_setvalue". wiretap_initclass
            // registers methods under these names, so renaming a column means renaming them there
            // too.
            jcolumn_setrowcomponentmsg(col, gensym((name + "_rowcomponent").c_str()));
            jcolumn_setvaluemsg(col, gensym((name + "_setvalue").c_str()), nullptr, nullptr);
        }
        if (name == "number")
            jcolumn_setcustompaint(col, gensym("number_paint"));
    }
}

void* tapviewer_new(symbol*, t_atom_long argc, atom* argv)
{
    return pw::table_box_new<t_tapviewer>(s_tapviewer_class, argc, argv, &tap_make_dataview);
}

void tapviewer_free(t_tapviewer* x)
{
    pw::table_box_free(x);
}

// atom_gettext allocates the text, since it gets a null pointer and size 0; it is copied and freed
// here. No atoms or a failed conversion give an empty string.
std::string atoms_text(t_atom_long ac, atom* av)
{
    long size = 0;
    char* text = nullptr;
    if (ac <= 0 || !av || atom_gettext(static_cast<long>(ac), av, &size, &text, 0) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// Takes over a text the kernel allocated: it is copied, then freed, so the caller must not use the
// pointer again. Null gives an empty string.
std::string owned_text(char* text)
{
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

// Reads each cell afresh from the watchpoint and stores nothing, so redrawing a row is enough to
// show its new state. An unknown column gives empty text.
void tap_getcelltext(t_tapviewer*, symbol* column, void* row, char* text, t_atom_long maxlen)
{
    object* tap = tap_of(row);
    if (!tap)
        return;
    std::string s;
    if (column == gensym("number")) {
        s = std::to_string(object_attr_getlong(tap, gensym("id")));
    } else if (column == gensym("action")) {
        s = str_tr(kTapActions[wiretap_action_index(object_attr_getlong(tap, gensym("flags")))]);
    } else if (column == gensym("classname")) {
        s = wiretap_sourceclass(tap)->name;
    } else if (column == gensym("patchername")) {
        // A watchpoint may have no patcher, and the patcher no title; both show as empty.
        symbol* title = wiretap_patcher(tap) ? jpatcher_get_title(wiretap_patcher(tap)) : nullptr;
        s = title ? title->name : "";
    } else if (column == gensym("value")) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        // The attribute's atoms are allocated for the caller, so they are freed once the text is
        // made.
        object_attr_getvalueof(tap, gensym("lastmessage"), &ac, &av);
        s = atoms_text(ac, av);
        sysmem_freeptr(av);
    } else if (column == gensym("count")) {
        s = std::to_string(wiretap_messagecount(tap));
    } else if (column == gensym("history")) {
        s = owned_text(wiretap_recenttext(tap));
    }
    tw::copy_cell_text(s.c_str(), text, maxlen);
}

// The action cell's menu shows the item of the watchpoint's flags.
void tap_getcellvalue(t_tapviewer*, symbol* column, void* row, t_atom_long* argc, atom* argv)
{
    object* tap = tap_of(row);
    // On entry argc is the room in argv, on return the number of atoms written. Columns other than
    // the action have no value of their own and report 0.
    if (!argc || !argv || *argc < 1 || !tap || column != gensym("action")) {
        if (argc)
            *argc = 0;
        return;
    }
    atom_setlong(argv, wiretap_action_index(object_attr_getlong(tap, gensym("flags"))));
    *argc = 1;
}

void tap_getcellmenu(t_tapviewer*, symbol* column, void* row, t_atom_long* count, atom* items, char** enabled,
                     t_atom_long* current)
{
    // The count comes in as the room in items and goes out as the number written. It is zeroed at
    // once, so an early return reports an empty menu.
    const t_atom_long room = count ? *count : 0;
    if (count)
        *count = 0;
    if (enabled)
        *enabled = nullptr;
    object* tap = tap_of(row);
    if (!tap || !count || !items)
        return;
    std::vector<std::string> texts;
    std::vector<char> on;
    if (column == gensym("action")) {
        for (const char* a : kTapActions) {
            texts.emplace_back(str_tr(a));
            on.push_back(1);
        }
        if (current)
            *current = wiretap_action_index(object_attr_getlong(tap, gensym("flags")));
    } else if (column == gensym("number")) {
        const char history = wiretap_historycount(tap) > 0 ? 1 : 0;
        // The positions are the numbers tap_number_setvalue switches on, with "-" taking number 3,
        // so an item added here needs the same change there.
        texts = {str_tr("Remove Watchpoint"), str_tr("Show in Patcher"), str_tr("Reset Count"), "-",
                 str_tr(wiretap_historyrecording(tap) ? "Disable History" : "Enable History"),
                 str_tr("Clear History"), str_tr("Open History in Text Window")};
        // The separator is disabled, and the two last items are enabled just when some history is
        // recorded.
        on = {1, 1, 1, 0, 1, history, history};
        // These items are commands, not states, so none is marked as current.
        if (current)
            *current = -1;
    }
    // A menu longer than the caller's room is cut at its end: with room for 4, the number menu
    // stops at the separator.
    const t_atom_long n = std::min<t_atom_long>(room, static_cast<t_atom_long>(texts.size()));
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(items + i, gensym(texts[static_cast<size_t>(i)].c_str()));
    // The array goes to the caller, who has to free it. If it cannot be allocated the pointer
    // stays null, and the items are still returned.
    if (enabled && n > 0) {
        *enabled = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
        for (t_atom_long i = 0; *enabled && i < n; ++i)
            (*enabled)[i] = on[static_cast<size_t>(i)];
    }
    *count = n;
}

// Serves both menu columns, which differ in their options alone.
void tap_menu_rowcomponent(t_tapviewer*, symbol* column, void*, int* kind, t_atom_ulong* options, symbol**)
{
    if (kind)
        *kind = kTapMenuCell;
    if (options)
        *options = column == gensym("number") ? 13 : 9;
}

// The cord's watchpoint becomes (id, flags), (0, 0) removing it, as an undoable step of the
// patcher's editing when it has a controller.
void tap_set_cord(object* cord, object* patcher, t_atom_long id, t_atom_long flags, const char* undo)
{
    if (!cord)
        return;
    atom pair[2];
    atom_setlong(pair, id);
    atom_setlong(pair + 1, flags);
    auto* c = patcher ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(patcher)) : nullptr;
    // Without a controller there is no undo history, so the attribute is set directly.
    if (!c) {
        object_attr_setvalueof(cord, gensym("wiretap_info"), 2, pair);
        return;
    }
    atom target;
    atom_setobj(&target, cord);
    jpatchercontroller_begintransaction_localized(c, gensym(undo));
    // Id and flags are set as one value inside one transaction, so a single undo restores both.
    jpatchercontroller_setattr(c, 1, &target, gensym("wiretap_info"), -1, 2, pair);
    jpatchercontroller_endtransaction(c);
}

// The cord is the receiver of the deferred call, and the patcher, which may be null, comes in the
// atom.
void tap_remove_later(object* cord, symbol*, short ac, atom* av)
{
    tap_set_cord(cord, ac > 0 ? static_cast<object*>(atom_getobj(av)) : nullptr, 0, 0, "Remove Watchpoint");
}

void tap_action_setvalue(t_tapviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    object* tap = tap_of(row);
    if (!tap || argc < 1 || !argv)
        return;
    const t_atom_long flags = wiretap_action_flags(atom_getlong(argv));
    // Choosing the action already set would otherwise leave an undo step that changes nothing. The
    // watchpoint's own id is passed on, so this modifies it and does not remove it.
    if (flags != object_attr_getlong(tap, gensym("flags")))
        tap_set_cord(wiretap_cord(tap), wiretap_patcher(tap), object_attr_getlong(tap, gensym("id")), flags,
                     "Modify Watchpoint");
    // Done even when nothing changed, so that the cell shows the watchpoint's real flags and not
    // the menu's choice.
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

// Carries out an item of the number cell's menu; the cases are the positions in the list
// tap_getcellmenu builds. Number 3, the separator, falls to the default.
void tap_number_setvalue(t_tapviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    object* tap = tap_of(row);
    if (!tap || argc < 1 || !argv)
        return;
    switch (atom_getlong(argv)) {
    case 0:
        if (object* cord = wiretap_cord(tap)) {
            atom patcher;
            atom_setobj(&patcher, wiretap_patcher(tap));
            // Removal changes the list, and with it the table whose cell is being handled, so it
            // waits until this call is over. The method returns without redrawing a row that is
            // about to go.
            defer_low(cord, as_method(&tap_remove_later), nullptr, 1, &patcher);
        }
        return;
    case 1:
        if (object* p = wiretap_patcher(tap))
            object_method(p, gensym("vis"));
        break;
    case 2:
        wiretap_resetcount(tap);
        break;
    case 4:
        wiretap_sethistoryrecording(tap, wiretap_historyrecording(tap) ? 0 : 1);
        break;
    case 5:
        wiretap_clearhistory(tap);
        break;
    case 6:
        wiretap_history_open(tap);
        break;
    default:
        break;
    }
    // Resetting the count or clearing the history changes other cells of the row as well, so the
    // whole row is drawn again.
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

void tap_columnclue(t_tapviewer*, t_jcolumn* column, void*, symbol** name, char** text, char* ismessage)
{
    tw::header_clue("tapwindow", column, name, text, ismessage);
}

// The row is the object itself, as tap_fill_rows added it, so no lookup is needed.
void* tap_getrowobject(t_tapviewer*, symbol*, void* row)
{
    return row;
}

// Answers the table's selection messages, which need no action here.
void tap_nothing(t_tapviewer*) {}

// Makes the controller without a window; tapcontroller_show publishes it in s_tapcontroller and
// builds the patcher.
void* tapcontroller_new()
{
    auto* x = static_cast<t_tapcontroller*>(object_alloc(s_tapcontroller_class));
    if (x)
        x->redraw = qelem_new(x, &tap_redraw_later);
    return x;
}

void tapcontroller_free(t_tapcontroller* x)
{
    {
        // Must come before the redraw element is freed, because another thread may be in
        // tap_changed. The lock is held just for the pointer; once it is null no new redraw can be
        // queued.
        std::lock_guard<std::mutex> guard(s_tapcontroller_lock);
        if (x == s_tapcontroller)
            s_tapcontroller = nullptr;
    }
    if (x->redraw)
        qelem_free(x->redraw);
    x->redraw = nullptr;
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    tw::free_window(x);
}

// Waits for the patcher's own "free". The window's rectangle is kept first for the next opening,
// then the controller is detached from the dying patcher before object_free leads to free_window.
// After that x is gone, so nothing may use it.
t_kiv_err tapcontroller_notify(t_tapcontroller* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == gensym("free") && sender == x->patcher) {
        pw::view_rect(jpatcher_get_firstview(x->patcher), s_tap_defrect);
        tw::forget_window(x);
        object_free(x);
    }
    return 0;
}

constexpr const char* kTapWidthsFile = "tapwindow.kivpref";

// When the window's view closes its column widths are kept, and written to the settings.
void tapcontroller_invis(t_tapcontroller* x, object*)
{
    if (!x->viewer || !x->viewer->dv)
        return;
    // A new dictionary, which replaces the one held in widths and then belongs to the controller.
    // If none comes back, the earlier widths stay.
    t_dictionary* d = nullptr;
    jdataview_savecolumnwidths(x->viewer->dv, &d);
    if (!d)
        return;
    preferences_writedictionary(d, kTapWidthsFile);
    if (x->widths)
        object_free(x->widths);
    x->widths = d;
}

// "tapwindow_rect": the window's rectangle while it has a view, else the one it opens at.
t_kiv_err tap_rect_get(object*, void*, long* ac, atom** av)
{
    // Starts with the opening rectangle, so those numbers remain when there is no window or view
    // to ask.
    double r[4] = {s_tap_defrect[0], s_tap_defrect[1], s_tap_defrect[2], s_tap_defrect[3]};
    if (s_tapcontroller && s_tapcontroller->patcher)
        if (object* view = jpatcher_get_firstview(s_tapcontroller->patcher))
            object_attr_getdouble_array(view, gensym("rect"), 4, r);
    char alloc = 0;
    if (!ac || !av || atom_alloc_array(4, ac, av, &alloc) != 0)
        return -1;
    *ac = 4;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, r[i]);
    return 0;
}

// Affects the next window and does not move an open one. Fewer than four atoms are refused with
// nothing changed.
t_kiv_err tap_rect_set(object*, void*, long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; ++i)
        s_tap_defrect[i] = atom_getfloat(av + i);
    return 0;
}

void make_window(t_tapcontroller* x)
{
    // The file is read just when no widths are held. A failed read leaves null, and the columns
    // keep their standard widths.
    if (!x->widths && preferences_readdictionary(kTapWidthsFile, &x->widths) != 0)
        x->widths = nullptr;
    x->patcher = pw::make_window_patcher(s_tap_defrect, str_tr("Watchpoints"), "\"\"");
    if (!x->patcher)
        return;
    // Connects the controller to the patcher, whose "free" must reach tapcontroller_notify.
    tw::attach_window(&x->ob, x->patcher);
    object* box = tw::new_table_box(x->patcher, "tapviewer", s_tap_defrect[2], s_tap_defrect[3]);
    x->viewer = tw::table_box_of<t_tapviewer>(box, "tapviewer");
    // The patcher stays even so and the window can open without a table; the functions that use
    // the viewer test for null.
    if (!x->viewer) {
        object_error(nullptr, "could not make tapviewer");
        return;
    }
    x->viewer->owner = &x->ob;
}

}  // namespace
}  // namespace kiv::app::watchpoints

using namespace kiv::app::watchpoints;

extern "C" {

// Tests the controller class, which is set only after both classes were made, so a failed attempt
// is repeated at the next call and a finished one returns at once.
KIV_EXPORT t_kiv_err wiretap_initclass(void)
{
    if (s_tapcontroller_class)
        return 0;
    kivclass* v = tw::new_table_box_class<t_tapviewer>("tapviewer", as_method(&tapviewer_new),
                                                      as_method(&tapviewer_free), "0.95 0.95 0.95 1.", "18");
    if (!v)
        return -1;
    // Registers each method as untyped, since they take raw pointers and not atoms.
    auto add = [v](auto fn, const char* name) { class_addmethod(v, as_method(fn), name, atomtype_cant, 0); };
    add(&tap_getcelltext, "getcelltext");
    add(&tap_getcellmenu, "getcellmenu");
    add(&tap_getcellvalue, "getcellvalue");
    add(&tap_menu_rowcomponent, "number_rowcomponent");
    add(&tap_menu_rowcomponent, "action_rowcomponent");
    add(&tap_number_setvalue, "number_setvalue");
    add(&tap_action_setvalue, "action_setvalue");
    add(&tap_getrowobject, "getrowobject");
    add(&tap_columnclue, "columnclue");
    add(&tap_number_paint, "number_paint");
    add(&tap_nothing, "selected");
    add(&tap_nothing, "unselected");
    s_tapviewer_class = tw::register_table_box_class(v);
    kivclass* c = class_new("tapcontroller", as_method(&tapcontroller_new), as_method(&tapcontroller_free),
                            sizeof(t_tapcontroller), nullptr, 0);
    if (!s_tapviewer_class || !c)
        return -1;
    class_addmethod(c, as_method(&tapcontroller_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&tapcontroller_invis), "patcherview_invis", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_tapcontroller_class = c;
    preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0,
                       as_method(&tap_rect_get), as_method(&tap_rect_set), 0);
    // The kernel may call these before any window exists; both then find s_tapcontroller null and
    // do nothing.
    wiretap_setlistchanged(&tap_fill_rows);
    wiretap_setchanged(&tap_changed);
    // Stores a function's address where an object pointer normally sits. Whoever reads this
    // binding must cast it back and call it, not send it messages.
    gensym("tapcontroller_show")->binding = reinterpret_cast<object*>(&tapcontroller_show);
    return 0;
}

// Opens the window or brings back the existing one. Each step tests what is already there, so a
// call after a partial failure goes on from that point.
KIV_EXPORT void tapcontroller_show(void)
{
    if (wiretap_initclass() != 0)
        return;
    if (!s_tapcontroller) {
        auto* made = static_cast<t_tapcontroller*>(object_new(gensym("nobox"), gensym("tapcontroller")));
        // The controller is made before the lock is taken and then published under it, so other
        // threads are held up just for the assignment.
        std::lock_guard<std::mutex> guard(s_tapcontroller_lock);
        s_tapcontroller = made;
    }
    t_tapcontroller* x = s_tapcontroller;
    if (!x)
        return;
    if (!x->patcher)
        make_window(x);
    if (!x->patcher)
        return;
    // Done only while the window has no view, so that calling this with the window open does not
    // undo column widths changed since.
    if (x->widths && x->viewer && x->viewer->dv && !jpatcher_get_firstview(x->patcher))
        jdataview_restorecolumnwidths(x->viewer->dv, x->widths);
    object_method(x->patcher, gensym("vis"));
    // There may be no view until "vis" has made one, so the owner is set after it.
    if (object* view = jpatcher_get_firstview(x->patcher))
        object_attr_setobj(view, gensym("owner"), &x->ob);
    // The list may have changed while there was no table to fill, so it is read afresh at each
    // showing.
    tap_fill_rows();
}

KIV_EXPORT void tapcontroller_redrawrows(void)
{
    tap_redraw_rows();
}

// Null until the window has been made, and again after it is freed.
KIV_EXPORT object* tapcontroller_viewer(void)
{
    return s_tapcontroller && s_tapcontroller->viewer ? reinterpret_cast<object*>(s_tapcontroller->viewer) : nullptr;
}

// Makes a new text window holding a copy of the history at this moment; later messages do not
// appear in it. An empty history opens nothing and gives null.
KIV_EXPORT object* wiretap_history_open(object* tap)
{
    const std::string text = owned_text(wiretap_historytext(tap));
    if (text.empty())
        return nullptr;
    object* ed = jed_new(nullptr, 0);
    if (!ed)
        return nullptr;
    jed_settextwithlength(ed, text.c_str(), 0, gensym("utf-8"));
    const char* format = "%s (%s)";
    const char* title = str_tr("Wiretap History");
    const char* source = wiretap_sourceclass(tap)->name;
    // The format adds a space, two brackets and the final zero, so 4 would do. "Wiretap History"
    // with "metro" needs 15 + 5 + 4 = 24 and gets 28. A longer format needs a larger number here.
    std::vector<char> buf(std::strlen(title) + std::strlen(source) + 8);
    std::snprintf(buf.data(), buf.size(), format, title, source);
    object_attr_setsym(ed, gensym("title"), gensym(buf.data()));
    return ed;
}

}  // extern "C"
