// Opening a lesson: the "openlesson" message, the calendar event and the work patcher.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/calendar.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jconvert.h"
#include "kiv/jnameload.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/attr.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "kiv/translate.h"
#include "lessons/lesson.h"
#include "lessons/lessonwindow.h"

namespace {

// Opens a lesson on request: a message naming a lesson file is resolved to a folder and passed to
// lesson_open, while lesson_show brings up the lesson itself. Showing records a calendar event
// unless today's completion is already there, announces the status change, then loads the start
// patcher and fits its window beside the lesson's sidebar. The record's workpatcher field ties the
// calls together: once it is set, showing the lesson again only brings that patcher forward.
symbol* showsym(const char* s)
{
    return gensym(s);
}

std::string lesson_pathname(const t_lesson* x)
{
    char path[MAX_PATH_CHARS] = "";
    if (path_topathname(x->folder, x->filename->name, path) != 0)
        return {};
    return path;
}

// The calendar's own clock wins when one is set, so that "today" here agrees with the calendar.
int64_t lesson_now()
{
    const auto& now = kiv::controls::calendar::services().now;
    return now ? now() : systime_seconds();
}

void make_workpatcher(t_lesson* x)
{
    char name[512] = "";
    std::snprintf(name, sizeof name, "%s", x->startpatcher->name);
    // Must have room for the ten placeholder values that are passed on to the patcher as its
    // arguments.
    atom args[10];
    lesson_placeholders(args);
    auto* p = static_cast<object*>(nameload(name, 10, args, 0));
    if (!p)
        return;
    object_attr_setsym(p, showsym("lesson"), x->filename);
    object_method(p, showsym("filename"), "", 0);
    char title[512] = "";
    std::snprintf(title, sizeof title, "%s %s", str_tr("lesson"), x->title->name);
    object_attr_setsym(p, showsym("name"), gensym(title));
    // Cleared after the title and the other attributes are set, so that this preparation does not
    // leave the patcher marked as changed.
    jpatcher_set_dirty(p, 0);
    jpatcher_set_locked(p, 0);  // the runtime keeps every patcher locked
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    // The default window leaves 64 units of the display free each way: 1920 by 1080 gives 1856 by
    // 1016.
    t_rect def{0, 0, area.width - 64, area.height - 64};
    object_attr_set_rect(p, showsym("defrect"), &def);
    object_method(p, showsym("includetoolbaritem"), showsym("audiomute"));
    object_method(p, showsym("vis"));
    // Asked for only after "vis", which shows the patcher; without a view there is no lesson
    // window and no drawer.
    if (object* view = jpatcher_get_firstview(p)) {
        t_lessonwindow* window = lessonwindow_new(x, view);
        x->lessonwindow = window ? &window->ob : nullptr;
        t_rect r{};
        object_attr_get_rect(view, showsym("rect"), &r);
        const long room = static_cast<long>(lesson_startworkarea().width - r.width);
        long width = lesson_drawerwidth(x, room, lesson_defaultdrawerwidth());
        // With a work area 1920 wide and a view of 1400, room is 520. A minimum width of 600 does
        // not fit, so the view shrinks to 1320; it is not made narrower than 100.
        if (x->minwidth != 0 && x->minwidth > room) {
            // Narrowed so that a sidebar of the minimum width fits on the display.
            r.width = std::max(100.0, lesson_startworkarea().width - x->minwidth);
            object_attr_set_rect(view, showsym("rect"), &r);
        }
        object_attr_setlong(view, showsym("drawerwidth"), width);
        if (window && window->view)
            object_method(view, showsym("opendrawerwithpatcherview"), window->view);
        x->workview = view;
    }
    // Registered once: the lesson window has registered it already, and a second name would tell
    // the first name's clients that it is gone.
    object_attach_byptr_register(x, p, showsym("nobox"));
    // Set last: when the start patcher fails to load, the field stays null and the next
    // lesson_show tries again.
    x->workpatcher = p;
}

}  // namespace

// Looks at the one event the calendar search returns for the lesson's file name and compares
// calendar days, not elapsed hours. A completion at 23:50 no longer counts at 00:10.
long lesson_completedtoday(t_lesson* x)
{
    symbol* kind = nullptr;
    t_datetime newest{};
    calendar_search(x->filename->name, showsym("lesson"), 0, &newest, &kind);
    if (kind != showsym("completed_lesson"))
        return 0;
    t_datetime today{};
    systime_secondstodate(lesson_now(), &today);
    return newest.year == today.year && newest.month == today.month && newest.day == today.day;
}

void lesson_show(t_lesson* x)
{
    if (x->workpatcher) {
        object_method(x->workpatcher, showsym("vis"));
        return;
    }
    // Today's completion is kept: a plain event would replace it.
    if (!lesson_completedtoday(x)) {
        const std::string path = lesson_pathname(x);
        calendar_addevent(path.c_str(), x->title->name, showsym("lesson"), showsym("lesson"));
    }
    // Carries the lesson as data, where a rescan sends null. Event and message go out before the
    // patcher is loaded, so they stand even if loading fails.
    object_notify(lesson_getheadmaster(), showsym("lesson_status_changed"), x);
    make_workpatcher(x);
}

void kiv_openlesson(object*, symbol*, long argc, atom* argv)
{
    if (argc < 1 || atom_gettype(argv) != atomtype_symbol)
        return;
    // Copied because the search takes a writable buffer, while the symbol's text is shared.
    char name[MAX_FILENAME_CHARS] = "";
    std::snprintf(name, sizeof name, "%s", atom_getsym(argv)->name);
    short folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &folder, &type, nullptr, 0) != 0)
        return;
    lesson_open(name, folder, 1);
}
