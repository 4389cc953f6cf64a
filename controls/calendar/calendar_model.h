// The messages the grid box sends its model (the calendar panel), as typed calls.
#pragma once

#include "kiv/jpopupmenu.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"

namespace kiv::controls::calendar {

inline long model_getdaystate(object* model, long year, long month, long day)
{
    long state = 0;
    if (model)
        object_method(model, gensym("getdaystate"), year, month, day, &state);
    return state;
}

inline t_jpopupmenu* model_calendarmenu(object* model, const t_datetime& date)
{
    t_jpopupmenu* menu = nullptr;
    if (model)
        object_method(model, gensym("calendarmenu"), &date, &menu);
    return menu;
}

inline void model_menuresult(object* model, long id)
{
    if (model)
        object_method(model, gensym("menuresult"), id);
}

}  // namespace kiv::controls::calendar
