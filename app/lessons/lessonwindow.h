// The lesson window: the sidebar of a lesson's work patcher with the lesson's heading, its movie
// (or web page), the transport buttons, the step counter, the time and the step's comment. It
// polls the movie every 100 ms, follows the steps, pauses at each step's end when asked, shows the
// step popups and records the lesson's completion.
#pragma once

#include <string>

#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/types.h"
#include "lessons/lesson.h"
#include "lessons/lessondesc.h"

struct t_lessonwindow {
    object ob;
    t_lesson* lesson;
    object* patcher;
    object* view;
    t_rect viewrect;
    object* heading;
    object* range;
    object* scrubber;
    object* previous;
    object* next;
    object* play;
    object* replay;
    object* media;
    object* counter;
    object* comment;
    object* time;
    long step;
    char autostop;
    double position;
    double duration;
    char playing;
    unsigned char shownplay;
    double showntime;
    char resumeafterscrub;
    char completed;
    char waiting;
    object* workpatcher;
    object* ownerview;
    t_clock* clock;
    t_qelem* qelem;
    object* popup;
};

// Registers "lessonwindow", the "scrubber" box class and the step popup's classes; later calls
// do nothing.
void lessonwindow_initclass();
// A lesson window for the lesson beside the work patcher's view (null: a window of its own).
t_lessonwindow* lessonwindow_new(t_lesson* lesson, object* ownerview);

// The steps (lessonwindow_steps.cpp).
void lessonwindow_poll(t_lessonwindow* x);
void lessonwindow_checkautostop(t_lessonwindow* x);
void lessonwindow_updateforstep(t_lessonwindow* x);
void lessonwindow_updateplaystate(t_lessonwindow* x);
void lessonwindow_updatetime(t_lessonwindow* x);
void lessonwindow_startstep(t_lessonwindow* x, bool play);
void lessonwindow_locate(t_lessonwindow* x, double t);
void lessonwindow_previousstep(t_lessonwindow* x);
void lessonwindow_nextstep(t_lessonwindow* x, bool play);
void lessonwindow_playpause(t_lessonwindow* x);
void lessonwindow_replay(t_lessonwindow* x, bool play);
void lessonwindow_scrub(t_lessonwindow* x, symbol* msg);
void lessonwindow_loadurl(t_lessonwindow* x, symbol* page);
void lessonwindow_replaylessonvideo(t_lessonwindow* x);
void lessonwindow_closeworkpatcher(t_lessonwindow* x);
void lessonwindow_saveworkpatcher(t_lessonwindow* x);
// Recolours a button: its black (from_black) or white parts drawn in the theme colour.
void lessonwindow_remap(object* button, const char* message, bool from_black, const char* colour);
// A word of attribute text, quoted when it is empty or holds blanks, quotes or separators.
std::string lesson_quoted(const char* text);
// The placeholders #0 to #9, so that loading a patcher substitutes no argument.
void lesson_placeholders(atom args[10]);
// Places the boxes for the view's size.
void lessonwindow_resized(t_lessonwindow* x);

// The "scrubber" box class and its value (lessonwindow_scrubber.cpp).
void scrubber_initclass();
double scrubber_value(object* box);
