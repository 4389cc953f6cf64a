// The lesson window's arithmetic: the placement of its boxes for a view size, the time text, the
// movie fractions and the step that "previous" goes to. A duration or movie size of 0 counts
// as an empty movie: fractions are 0 and the layout takes the size of a lesson without movie.
#pragma once

#include <cstddef>

#include "kiv/jtypes.h"
#include "lessons/lesson.h"

struct t_lessonwindow_layout {
    t_rect heading, media, counter, time, range, previous, next, replay, play, comment;
};

// The boxes' rectangles in a view of w × h for a movie of mw × mh (a lesson without movie: 640 × 800).
void lessonwindow_layout(double w, double h, long hasmovie, double mw, double mh, t_lessonwindow_layout* out);
// "mm:ss / mm:ss" of the position and duration in milliseconds.
void lessonwindow_timetext(double position, double duration, char* out, size_t size);
// t / duration, or 0 without a duration.
double lessonwindow_fraction(double t, double duration);
// The step's span in units of 1/200 of the duration (0 0 without a duration).
void lessonwindow_range(const t_lesson_step* step, double duration, double* lo, double* hi);
// The step "previous" goes to: the same while the position is past the step's first quarter,
// else the one before (never before 0).
long lessonwindow_previous(const t_lesson* x, long step, double position);
