// Lesson statuses, their words and colours, the drawer widths and the reading of lesson files.
#include "lessons/lesson.h"

#include <algorithm>

#include "kiv/atom.h"
#include "kiv/calendar.h"
#include "kiv/jbridges.h"
#include "kiv/jcolor.h"
#include "kiv/json.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace {

// Both are filled by lesson_initclass(); until then the area is empty and the default width 0.
t_rect s_lesson_workarea{};
long s_lesson_drawerdefault = 0;

symbol* lstatus_sym(const char* s)
{
    return gensym(s);
}

}  // namespace

void lesson_initclass()
{
    lesson_recordclass_init();
    jmonitor_getdisplayrect(1, 0, &s_lesson_workarea);
    // The cast drops the fraction before the limit applies: a width of 1200 gives 456, and 1440
    // gives 547, cut to 500.
    s_lesson_drawerdefault = std::min(static_cast<long>(0.38 * s_lesson_workarea.width), 500L);
}

t_lesson* lesson_open(const char* name, short folder, long show)
{
    t_dictionary* d = nullptr;
    if (!name || dictionary_read(name, folder, &d) != 0 || !d) {
        error("lesson %s: can't open", name ? name : "");
        return nullptr;
    }
    t_lesson* x = lesson_new();
    x->filename = lstatus_sym(name);
    x->folder = folder;
    // From here the lesson owns the dictionary, and lesson_free() frees it.
    x->dict = d;
    lesson_fromdictionary(x, d);
    if (show)
        lesson_show(x);
    return x;
}

long lesson_status(t_lesson* x, t_datetime* date, long* status)
{
    // An open work patcher outranks anything in the calendar. The date is left untouched here,
    // while a lesson not started clears it; only a calendar event makes the result 1.
    if (x->workpatcher) {
        *status = LESSON_INPROGRESS;
        return 0;
    }
    // Goes in as the wanted kind and is read back after the search: null means that no event was
    // found.
    symbol* kind = lstatus_sym("completed_lesson");
    t_datetime found{};
    calendar_search(x->filename->name, lstatus_sym("lesson"), 2, &found, &kind);
    if (!kind) {
        *status = LESSON_NOTSTARTED;
        if (date)
            *date = t_datetime{};
        return 0;
    }
    *status = kind == lstatus_sym("completed_lesson") ? LESSON_COMPLETED : LESSON_STARTED;
    if (date)
        *date = found;
    return 1;
}

const char* lesson_statusword(long status)
{
    // The order follows the LESSON_ constants, as in lesson_colorforstate(); a status outside them
    // gives an empty word there and the "lesson_todo" colour here.
    static const char* const words[] = {"Not Started", "Started", "Completed", "In Progress"};
    return status >= 0 && status <= 3 ? str_tr(words[status]) : "";
}

void lesson_colorforstate(long status, t_jrgba* color)
{
    static const char* const names[] = {"lesson_todo", "lesson_step_circle", "calendar_success", "lesson_inprogress"};
    jcolor_getcolor(lstatus_sym(status >= 0 && status <= 3 ? names[status] : "lesson_todo"), color, nullptr);
}




long lesson_defaultdrawerwidth()
{
    return s_lesson_drawerdefault;
}

// A limit of 0 means none. With room 300 and default 350, a minwidth of 400 gives 400, and a
// maxwidth of 250 gives 250 whatever the minimum says.
long lesson_drawerwidth(const t_lesson* x, long room, long defaultwidth)
{
    const long candidate = x->minwidth != 0 && x->minwidth > room ? x->minwidth : defaultwidth;
    return x->maxwidth != 0 && x->maxwidth < room ? x->maxwidth : candidate;
}

// The work area of start-up, for the drawer's room.
const t_rect& lesson_startworkarea()
{
    return s_lesson_workarea;
}
