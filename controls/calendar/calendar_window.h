// The calendar panel of a patcher view: its boxes and the events of its last day menu.
#pragma once

#include <map>

#include "calendar/calendar_store.h"

namespace kiv::controls::calendar {

struct t_calendarwindow {
    object ob;
    object* ownerview;
    object* patcher;
    object* view;
    object* grid;
    object* stream;
    object* gridscreen;
    object* streamscreen;
    object* gridlabel;
    object* streamlabel;
    object* gridicon;
    object* listicon;
    std::map<long, EventPtr>* menutable;  // ids of the last day menu
    char closing;
};

// The open panel of the view, or null.
t_calendarwindow* panel_of(object* view);

}  // namespace kiv::controls::calendar
