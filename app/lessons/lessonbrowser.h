// The lesson browser: a sidebar object that shows the lesson library as three level rows of
// status cells with hover bubbles, a topic menu and the lesson list.
#pragma once

#include <vector>

#include "kiv/object.h"
#include "kiv/types.h"
#include "lessons/lesson.h"

class LessonBubble;

struct t_lessonbrowser {
    object ob;
    std::vector<t_lesson*>* filtered;
    object* patcher;
    object* view;
    t_rect viewrect;
    object* header[3];
    std::vector<t_lesson*>* level[3];
    object* cellbar[3];
    object* topicslabel;
    object* topicsmenu;
    object* lessonlist;
    object* ownerview;
    symbol* selectedtopic;
    LessonBubble* bubble;
    long cellcount[3];  // the cells each bar was last given
};

// Registers "lessonbrowser" and "lessonlist"; later calls do nothing.
void lessonbrowser_initclass();
t_lessonbrowser* lessonbrowser_make();
// The boxes of a sidebar patcher the browser drives (any may be null): level headers, cell
// bars, the topics label and menu, and the lesson list.
struct t_lessonbrowser_boxes {
    object* header[3];
    object* cellbar[3];
    object* topicslabel;
    object* topicsmenu;
    object* lessonlist;
};
void lessonbrowser_setpatcher(t_lessonbrowser* x, object* patcher, const t_lessonbrowser_boxes& boxes);
void lessonbrowser_filter(t_lessonbrowser* x);
void lessonbrowser_updatelevel(t_lessonbrowser* x, int n);
long lessonbrowser_topics(t_lessonbrowser* x);
void lessonbrowser_resized(t_lessonbrowser* x);
// Every browser lets go of the library's lessons (its lists and its bubble) before a rescan.
void lessonbrowser_forgetlessons();
// The bubble of a lesson under a cell of a bar; deletes the open one first.
void lessonbrowser_bubble(t_lessonbrowser* x, t_lesson* lesson, object* cellbar, long index, object* view);
void lessonbrowser_deletebubble(t_lessonbrowser* x);
