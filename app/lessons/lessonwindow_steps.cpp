// The lesson window following the steps: polling the movie, the counter, popups and buttons of
// the current step, autostop, the transport buttons and the scrubber, and the box layout.
#include <cmath>
#include <cstdio>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/calendar.h"
#include "kiv/jaccess.h"
#include "kiv/fileref.h"
#include "kiv/jconvert.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "lessons/lessonwindow.h"
#include "lessons/lessonwindow_layout.h"

namespace {

// Equal strings yield the same symbol pointer, which is what lets message names be compared with
// == in lessonwindow_scrub.
symbol* stsym(const char* s)
{
    return gensym(s);
}

// A null box is skipped here, so callers can pass controls that were not created without testing
// them first.
void st_set(object* box, symbol* s, atom* a, long n)
{
    if (box)
        object_method_typed(box, s, n, a, nullptr);
}

void st_settext(object* box, const char* text)
{
    atom a;
    atom_setsym(&a, gensym(text));
    st_set(box, stsym("set"), &a, 1);
}

// The movie takes its position as a fraction of the duration, while the lesson data and
// x->position hold times; st_getplaystate converts the other way.
void st_pos(t_lessonwindow* x, double t)
{
    atom a;
    atom_setfloat(&a, lessonwindow_fraction(t, x->duration));
    st_set(x->media, stsym("pos"), &a, 1);
}

bool st_movie(const t_lessonwindow* x)
{
    return x->lesson->hasmovie && x->media;
}

// Null when x->step lies outside 0 to stepcount - 1, which includes a lesson without steps.
// Callers have to test the result before reading start, stop or name.
const t_lesson_step* st_current(const t_lessonwindow* x)
{
    const t_lesson* l = x->lesson;
    return x->step >= 0 && x->step < l->stepcount ? l->steps + x->step : nullptr;
}

// The flag is inverted: an enabled button gets ignoreclick 0, a disabled one 1. The colour is
// changed along with it so that the look and the behaviour agree.
void st_enable(object* button, bool enabled)
{
    if (!button)
        return;
    object_attr_setlong(button, stsym("ignoreclick"), enabled ? 0 : 1);
    lessonwindow_remap(button, "remap_off", true,
                       enabled ? "patcherbrowser_results_textcolor" : "patcherbrowser_results_lightrowbg");
}

// Falls back to the bare file name when the folder cannot be turned into a full path, so the
// calendar entry still names the lesson.
std::string st_pathname(const t_lesson* l)
{
    char path[MAX_PATH_CHARS] = "";
    if (path_topathname(l->folder, l->filename->name, path) != 0)
        return l->filename->name;
    return path;
}

// The popup's own "step" attribute tells what is on show, so this can be called on each update and
// rebuilds the popup when the wanted number differs. The numbers are -1 for the start prompt, step
// + 1 for a step and 1000 for the end of the lesson.
void st_popup(t_lessonwindow* x)
{
    const t_lesson* l = x->lesson;
    // Without a popup p is -100, which matches none of the wanted numbers, so one gets created.
    const long p = x->popup ? object_attr_getlong(x->popup, stsym("step")) : -100;
    long wanted = 0;
    const char* text = "";
    if (x->waiting && x->step == 0) {
        wanted = -1;
    } else {
        wanted = x->step + 1;
        if (const t_lesson_step* s = st_current(x))
            text = s->description;
    }
    // Tested last because it overrides the step's own popup: on the last step, with less than 100
    // left to play, the end popup replaces the description. With a duration of 60000 that begins
    // just after 59900.
    if (x->step == l->stepcount - 1 && x->position > x->duration - 100) {
        wanted = 1000;
        text = "";
    }
    if (wanted == p || !l->hasmovie)
        return;
    t_rect def{};
    if (x->workpatcher)
        object_attr_get_rect(x->workpatcher, stsym("defrect"), &def);
    t_atom_long drawer = 0;
    if (x->ownerview)
        object_method(x->ownerview, stsym("getdrawerwidth"), &drawer);
    // A sidebar still opening answers 0: the width it opens to.
    if (drawer <= 0 && x->ownerview)
        drawer = object_attr_getlong(x->ownerview, stsym("drawerwidth"));
    const long offset = static_cast<long>(std::trunc(def.width - double(drawer)));
    // The old popup is detached and the field cleared before it is freed, so nothing that runs
    // during the free can reach it through x->popup.
    if (x->popup) {
        object* old = x->popup;
        object_detach_byptr(x, old);
        x->popup = nullptr;
        object_free(old);
    }
    x->popup = static_cast<object*>(object_new(stsym("nobox"), stsym("lessondesc"), x->ownerview, x, wanted,
                                               gensym(text), offset));
    if (x->popup)
        object_attach_byptr_register(x, x->popup, stsym("nobox"));
}

// Counts the lesson as completed on arrival at the last step, not at that step's end: with 5 steps
// it fires once step is 4. The completed flag keeps later updates of the same step from adding a
// second calendar event and notification.
void st_completion(t_lessonwindow* x)
{
    t_lesson* l = x->lesson;
    const long step = x->waiting && x->step == 0 ? 0 : x->step;
    if (step + 1 != l->stepcount || x->completed)
        return;
    calendar_addevent(st_pathname(l).c_str(), l->title->name, stsym("lesson"), stsym("completed_lesson"));
    object_notify(lesson_getheadmaster(), stsym("lesson_status_changed"), l);
    x->completed = 1;
}

// The play button gets the cue colour when a click is what moves the lesson on: the movie is
// stopped, it stands exactly at the first step's start or at or past the current step's stop, and
// a further step follows. On the last step the normal colour stays.
void st_updateplaycolour(t_lessonwindow* x)
{
    const t_lesson* l = x->lesson;
    const t_lesson_step* s = st_current(x);
    const bool atstart = x->step == 0 && l->stepcount > 0 && x->position == l->steps[0].start;
    const bool atstop = s && x->position >= s->stop;
    const bool cue = (atstart || atstop) && x->step < l->stepcount - 1 && !x->playing;
    lessonwindow_remap(x->play, "remap_off", false, cue ? "lesson_play" : "patcherbrowser_results_textcolor");
    if (x->play)
        object_method(x->play, stsym("pulsate"), reinterpret_cast<void*>(t_atom_long(x->waiting)));
}

void st_getplaystate(t_lessonwindow* x)
{
    // Lessons without a movie have no clock, so they report stopped at 0 and the time tests
    // elsewhere work on defined values.
    if (!st_movie(x)) {
        x->playing = 0;
        x->position = 0;
        return;
    }
    char playing = 0;
    double fraction = 0, unused = 0;
    object_method(x->media, stsym("getplaystate"), &playing, &fraction, &unused);
    x->playing = playing;
    // A fraction of 0.25 with a duration of 60000 becomes position 15000, the same scale as the
    // steps' start and stop.
    x->position = fraction * x->duration;
}

// The first step holding t: made current at t, the movie moved there.
bool st_findstep(t_lessonwindow* x, double t)
{
    const t_lesson* l = x->lesson;
    // Ranges include their start and exclude their stop: with steps 0-1000 and 1000-2500, t = 1000
    // selects the second. A time that no step holds changes nothing and returns false.
    for (long i = 0; i < l->stepcount; ++i)
        if (l->steps[i].start <= t && t < l->steps[i].stop) {
            x->step = i;
            x->position = t;
            st_pos(x, t);
            return true;
        }
    return false;
}

}  // namespace

// State is read first, then shown. Both update calls return at once when the value equals the one
// last shown, so polling an idle movie does not touch the controls.
void lessonwindow_poll(t_lessonwindow* x)
{
    st_getplaystate(x);
    lessonwindow_updateplaystate(x);
    lessonwindow_updatetime(x);
}

// Acts while playing, once the position reaches the step's stop or comes within 100 of the movie's
// end. With autostop the movie is paused there; without it the step holding the present position
// becomes current and play goes on.
void lessonwindow_checkautostop(t_lessonwindow* x)
{
    const t_lesson_step* s = st_current(x);
    if (!x->playing || !s || !(x->position >= s->stop || x->position > x->duration - 100))
        return;
    if (x->autostop && st_movie(x))
        object_method(x->media, stsym("pause"));
    else if (st_findstep(x, x->position))
        lessonwindow_updateforstep(x);
    // The state is read again because the pause or the seek above may have changed it, and the
    // popup, colour and buttons below depend on it.
    st_getplaystate(x);
    lessonwindow_updateplaystate(x);
    lessonwindow_updatetime(x);
    lessonwindow_updateforstep(x);
}

// Brings all the step's controls in line with x->step, x->waiting and x->position, so callers set
// those fields first. It does not move the movie; lessonwindow_startstep or st_pos does that.
void lessonwindow_updateforstep(t_lessonwindow* x)
{
    const t_lesson* l = x->lesson;
    char text[256];
    if (x->waiting)
        std::snprintf(text, sizeof text, str_tr("Click the %s Buton to Start the Lesson"), "\u25B6");
    else
        std::snprintf(text, sizeof text, str_tr("Step %ld / %ld"), x->step + 1, l->stepcount);
    st_settext(x->counter, text);
    st_popup(x);
    st_completion(x);
    const t_lesson_step* s = st_current(x);
    st_settext(x->comment, x->waiting || !s ? "" : s->comment);
    // On the first step the previous button still works once the position has passed the start,
    // because going back then means restarting that step.
    st_enable(x->previous, x->step > 0 || (s && x->position > s->start));
    // While waiting, the first step itself still counts as something to move on to, so the limit
    // is one higher. In a lesson of one step the next button is enabled while waiting (0 < 1) and
    // disabled after (0 < 0).
    const long limit = x->waiting ? l->stepcount : l->stepcount - 1;
    st_enable(x->next, x->step < limit);
    if (x->range && s) {
        double lo = 0, hi = 0;
        lessonwindow_range(s, x->duration, &lo, &hi);
        atom a[2];
        atom_setfloat(a, lo);
        atom_setfloat(a + 1, hi);
        st_set(x->range, stsym("list"), a, 2);
    }
    lessonwindow_updateplaystate(x);
    lessonwindow_updatetime(x);
}

void lessonwindow_updateplaystate(t_lessonwindow* x)
{
    if (static_cast<unsigned char>(x->playing) == x->shownplay)
        return;
    if (x->play)
        object_attr_setsym(x->play, stsym("filename"), stsym(x->playing ? "roundpause.svg" : "roundplay.svg"));
    if (x->ownerview)
        object_method(x->ownerview, stsym("audiomute"), reinterpret_cast<void*>(t_atom_long(x->playing)));
    x->shownplay = static_cast<unsigned char>(x->playing);
    if (x->play)
        st_updateplaycolour(x);
}

// showntime holds the position last drawn; the text and the scrubber are refreshed when the
// position differs from it.
void lessonwindow_updatetime(t_lessonwindow* x)
{
    if (x->position == x->showntime)
        return;
    char text[64];
    lessonwindow_timetext(x->position, x->duration, text, sizeof text);
    st_settext(x->time, text);
    if (x->scrubber) {
        atom a;
        atom_setfloat(&a, lessonwindow_fraction(x->position, x->duration));
        st_set(x->scrubber, stsym("set"), &a, 1);
    }
    x->showntime = x->position;
}

// When no step holds t, neither the movie nor the controls change.
void lessonwindow_locate(t_lessonwindow* x, double t)
{
    if (st_findstep(x, t))
        lessonwindow_updateforstep(x);
}

// A lesson without a movie loads the page named by the step, and play has no effect. With a movie
// the seek comes before the resume, so playback begins at the step's start.
void lessonwindow_startstep(t_lessonwindow* x, bool play)
{
    const t_lesson_step* s = st_current(x);
    if (!s)
        return;
    if (!x->lesson->hasmovie) {
        lessonwindow_loadurl(x, s->name);
        return;
    }
    st_pos(x, s->start);
    if (play && x->media)
        object_method(x->media, stsym("resume"));
}

void lessonwindow_previousstep(t_lessonwindow* x)
{
    const long to = lessonwindow_previous(x->lesson, x->step, x->position);
    const t_lesson_step* s = st_current(x);
    // Late means more than a quarter into the step: for a step from 1000 to 5000, beyond 2000. On
    // the first step a click before that point does nothing, as there is no earlier step.
    const bool late = s && x->position > s->start + 0.25 * (s->stop - s->start);
    if (x->step == 0 && !late)
        return;
    // The target was worked out from the old step and position; s has to be fetched again after
    // this assignment.
    x->step = to;
    lessonwindow_updateforstep(x);
    if (!(s = st_current(x)))
        return;
    if (!x->lesson->hasmovie)
        lessonwindow_loadurl(x, s->name);
    else
        st_pos(x, s->start);
}

void lessonwindow_nextstep(t_lessonwindow* x, bool play)
{
    // In a lesson of pages the first click ends the waiting and shows step 0 instead of skipping
    // it. On the last step the index stays put and that step is started again.
    if (x->waiting && !x->lesson->hasmovie)
        x->waiting = 0;
    else if (x->step < x->lesson->stepcount - 1)
        ++x->step;
    lessonwindow_updateforstep(x);
    lessonwindow_startstep(x, play);
}

void lessonwindow_playpause(t_lessonwindow* x)
{
    x->waiting = 0;
    const t_lesson_step* s = st_current(x);
    // At the end of a step a plain resume would meet lessonwindow_checkautostop again at the same
    // stop, so play moves to the next step, or restarts the last one.
    if (s && x->position >= s->stop) {
        if (x->step < x->lesson->stepcount - 1)
            ++x->step;
        lessonwindow_updateforstep(x);
        lessonwindow_startstep(x, true);
        return;
    }
    // The flag is switched before the movie is told, so the button changes at once; the next poll
    // replaces it with what the movie reports.
    x->playing = !x->playing;
    if (x->media) {
        if (x->lesson->hasmovie)
            object_method(x->media, stsym(x->playing ? "resume" : "pause"));
        else if (s)
            lessonwindow_loadurl(x, s->name);
    }
    lessonwindow_updateforstep(x);
}

void lessonwindow_replay(t_lessonwindow* x, bool play)
{
    if (x->step >= x->lesson->stepcount)
        return;
    lessonwindow_updateforstep(x);
    lessonwindow_startstep(x, play);
}

void lessonwindow_replaylessonvideo(t_lessonwindow* x)
{
    lessonwindow_locate(x, 0);
    lessonwindow_startstep(x, true);
}

void lessonwindow_scrub(t_lessonwindow* x, symbol* msg)
{
    const double v = scrubber_value(x->scrubber);
    const bool movie = x->lesson->hasmovie && x->media;
    if (msg == stsym("mousedown")) {
        // Remembered on mouse down, because the pause that follows makes later polls report a
        // stopped movie. The mouse up resumes only if the movie was playing before the drag.
        x->resumeafterscrub = x->playing;
        if (movie)
            object_method(x->media, stsym("pause"));
    }
    // Done for each scrubber message, so the step and its texts follow the drag. A value of 0.25
    // with a duration of 80000 locates 20000.
    lessonwindow_locate(x, x->duration * v);
    if (msg == stsym("mouseup") && x->resumeafterscrub && movie)
        object_method(x->media, stsym("resume"));
}

void lessonwindow_loadurl(t_lessonwindow* x, symbol* page)
{
    if (!x->media || !page || page == stsym(""))
        return;
    atom a;
    // A name beginning with "http", and so "https" too, goes to the view as an address; other
    // names are files in the lesson's web folder.
    if (std::string(page->name).rfind("http", 0) == 0) {
        atom_setsym(&a, page);
        st_set(x->media, stsym("url"), &a, 1);
        return;
    }
    t_lesson* l = x->lesson;
    // The folder is looked up once and kept in the lesson; 0 stands for not yet resolved, so a
    // failed lookup is tried again on the next page.
    if (!l->webfolderpath) {
        short id = 0;
        if (l->webfolder == stsym("") || path_getpath(l->folder, l->webfolder->name, &id) != 0 || !id)
            return;
        l->webfolderpath = id;
    }
    char full[MAX_PATH_CHARS] = "";
    if (path_topathname(l->webfolderpath, page->name, full) != 0)
        return;
    atom_setsym(&a, gensym(full));
    st_set(x->media, stsym("readfile"), &a, 1);
}

void lessonwindow_resized(t_lessonwindow* x)
{
    if (x->view)
        patcherview_get_rect(x->view, &x->viewrect);
    const double w = x->viewrect.width, h = x->viewrect.height;
    // These dimensions hold for lessons without a movie and for movies that do not give both a
    // width and a height.
    double mw = 640, mh = 800;
    if (x->lesson->hasmovie && x->media) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(x->media, stsym("moviedim"), &ac, &av) == 0 && ac >= 2) {
            mw = atom_getfloat(av);
            mh = atom_getfloat(av + 1);
        }
        // The attribute call allocates the atom array and leaves it to the caller, so it is freed
        // even when fewer than two values came back.
        if (av)
            sysmem_freeptr(av);
    }
    t_lessonwindow_layout r{};
    lessonwindow_layout(w, h, x->lesson->hasmovie, mw, mh, &r);
    const auto place = [](object* box, const t_rect& at) {
        if (box)
            object_attr_set_xywh(box, stsym("patching_rect"), at.x, at.y, at.width, at.height);
    };
    place(x->heading, r.heading);
    place(x->media, r.media);
    place(x->counter, r.counter);
    place(x->time, r.time);
    place(x->range, r.range);
    // The scrubber lies exactly over the range display, so a step's marked stretch and the play
    // position share one scale.
    place(x->scrubber, r.range);
    place(x->previous, r.previous);
    place(x->next, r.next);
    place(x->replay, r.replay);
    place(x->play, r.play);
    place(x->comment, r.comment);
}
