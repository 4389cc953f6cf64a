// The lesson window's arithmetic.
#include "lessons/lessonwindow_layout.h"

#include <cmath>
#include <cstdio>

namespace {

// Works out box rectangles, time text and step positions from the arguments alone.
// lessonwindow_layout stacks its rows downwards, so everything below the media box depends on the
// height chosen for it. No state is kept between calls, and results go to the caller's storage or
// the return value.
t_rect lwrect(double x, double y, double w, double h)
{
    return t_rect{x, y, w, h};
}

}  // namespace

void lessonwindow_layout(double w, double h, long hasmovie, double mw, double mh, t_lessonwindow_layout* out)
{
    if (!hasmovie || mw <= 0 || mh <= 0) {
        mw = 640;
        mh = 800;
        hasmovie = 0;
    }
    out->heading = lwrect(0, 0, w, 36);
    double f = mh * w / mw;
    double g = w;
    // At least 98 must remain below the media. With w 250, h 300 and a 640 × 480 movie, f is 187.5
    // and leaves 76.5, so f becomes 166 and the width 221, keeping the movie's proportions.
    if (h - (36 + f) < 98) {
        f = h - 134;
        if (hasmovie)
            g = f * mw / mh;
    }
    out->media = lwrect(0, 36, std::trunc(g), f);
    const double y = f + 36;
    out->counter = lwrect(0, y, w * 0.5, 24);
    out->time = lwrect(w * 0.5, y, w * 0.5, 24);
    const double y2 = y + 24;
    out->range = lwrect(100, y2 + 8, w - 200, 27);
    out->previous = lwrect(14.5, y2 + 11, 21, 21);
    out->next = lwrect(w - 85.5, y2 + 11, 21, 21);
    out->replay = lwrect(w - 35.5, y2 + 11, 21, 21);
    out->play = lwrect(50, y2, 42, 42);
    out->comment = lwrect(0, y2 + 50, w, h - (y2 + 50));
}

void lessonwindow_timetext(double position, double duration, char* out, size_t size)
{
    std::snprintf(out, size, "%.2d:%.2d / %.2d:%.2d", static_cast<int>(std::floor(position / 60000)),
                  static_cast<int>(std::fmod(position / 1000, 60)), static_cast<int>(std::floor(duration / 60000)),
                  static_cast<int>(std::fmod(duration / 1000, 60)));
}

double lessonwindow_fraction(double t, double duration)
{
    return duration > 0 ? t / duration : 0;
}

void lessonwindow_range(const t_lesson_step* step, double duration, double* lo, double* hi)
{
    *lo = lessonwindow_fraction(step->start, duration) * 200;
    *hi = lessonwindow_fraction(step->stop, duration) * 200;
}

long lessonwindow_previous(const t_lesson* x, long step, double position)
{
    if (step >= 0 && step < x->stepcount) {
        const t_lesson_step& s = x->steps[step];
        // For a step from 10000 to 20000, position 12501 stays on it and 12500 goes back.
        if (position > s.start + 0.25 * (s.stop - s.start))
            return step;
    }
    return step > 0 ? step - 1 : 0;
}
