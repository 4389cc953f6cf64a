// The lesson library: every lesson of the packages' "lessons" folders in library order, their
// cover images, and the ids of the lessons the user has seen. Main thread only.
#pragma once

#include <vector>

#include "kiv/jgraphics.h"
#include "lessons/lesson.h"

// a before b: lessons with sequence -1 lead by title ignoring case; the others follow by sequence.
bool lessonlibrary_before(const t_lesson* a, const t_lesson* b);
// Scans the folders once; later calls do nothing until a rescan.
void lessonlibrary_ensure();
// The library in library order (empty before the first scan).
const std::vector<t_lesson*>& lessonlibrary_lessons();
// The lesson's cover image, or null.
t_jsurface* lessonlibrary_cover(const t_lesson* x);
// Adds a read lesson: its cover image, its "new" mark, its place in library order.
void lessonlibrary_add(t_lesson* x);
// Marks every library lesson with an id as known and writes the simple preferences.
void lessonlibrary_saveknown(void* unused);
// The rescan, now: lessons whose work patcher is open keep their records; the others are freed
// after the browsers let go of them. Then "lesson_status_changed" with null data.
void lessonlibrary_harvest();
// Frees the library and its images (at quit).
void lessonlibrary_cleanup(void* unused);
// Asks for a rescan on the main thread, once the library has been scanned.
void lessonbrowser_harvestlessons();
