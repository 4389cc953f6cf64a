// Lessons: the lesson record read from a ".kivlesson" file, its status from the calendar, the
// topics table, the headmaster that announces status changes, and the opening of a lesson with
// its work patcher.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/systime.h"
#include "kiv/types.h"

struct t_lesson_step {
    double start;
    double stop;
    const char* description;
    const char* comment;
    long number;
    symbol* name;
};

struct t_lesson {
    object ob;
    long stepcount;
    long hasmovie;
    t_lesson_step* steps;
    const char* description;
    long estimatedtime;
    long level;
    long sequence;
    symbol* filename;
    short folder;
    symbol* coverimage;
    symbol* id;
    symbol* title;
    symbol* startpatcher;
    symbol* endpatcher;
    symbol* movie;
    object* workpatcher;
    object* workview;
    object* lessonwindow;
    symbol* webfolder;
    short webfolderpath;
    symbol* webintro;
    long minwidth;
    long maxwidth;
    char isnew;
    t_dictionary* dict;  // the texts of the record and its steps point into it
};

enum { LESSON_NOTSTARTED = 0, LESSON_STARTED = 1, LESSON_COMPLETED = 2, LESSON_INPROGRESS = 3 };

// Registers the classes, makes the headmaster and the topics table, reads the work area; later
// calls do nothing.
void lesson_initclass();
// The record class, the headmaster and the topics table alone (no display); later calls do nothing.
void lesson_recordclass_init();
// A time of a lesson file in milliseconds: a number, or "m:s:h" (missing fields 0); else 0.
double lesson_time(const atom* a);
// A new, empty lesson record.
t_lesson* lesson_new();
// Reads the file in the folder into a new lesson, shown when asked; null (after the error
// "lesson %s: can't open") when it does not read as a dictionary.
t_lesson* lesson_open(const char* name, short folder, long show);
void lesson_fromdictionary(t_lesson* x, t_dictionary* d);
void lesson_show(t_lesson* x);
long lesson_status(t_lesson* x, t_datetime* date, long* status);
void lesson_colorforstate(long status, t_jrgba* color);
const char* lesson_statusword(long status);
object* lesson_getheadmaster();
void lesson_gettopics(long* count, symbol*** topics);
long lesson_hastopic(t_lesson* x, symbol* topic);
// The default drawer width: trunc(0.38 × work-area width), at most 500.
long lesson_defaultdrawerwidth();
// The drawer width beside a work view with this much room, by the lesson's limits.
long lesson_drawerwidth(const t_lesson* x, long room, long defaultwidth);
// The "openlesson" method of the application object.
void kiv_openlesson(object* app, symbol* s, long argc, atom* argv);
// The main display's work area read at start-up.
const t_rect& lesson_startworkarea();
// 1 when the lesson's file has today's "completed_lesson" event in the calendar.
long lesson_completedtoday(t_lesson* x);
