// A console search row: a strip of boxes in the console patcher reading "criterion is value",
// with a minus and a plus button; the rows together make the view box's filter lists.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"

namespace kiv::app {

struct t_kivwindowcontroller;

enum SearchrowBox {
    kCriterionScreen, kCriterionLabel, kIsLabel, kValueScreen, kValueLabel, kDeleteScreen, kMinusIcon,
    kInsertScreen, kPlusIcon, kSeparator, kBackground, kSearchrowBoxes
};
enum SearchCriterion { kClassCriterion = 1, kPatcherCriterion, kObjectCriterion, kDeviceCriterion };

struct t_searchrow {
    object ob;
    object* boxes[kSearchrowBoxes];
    long criterion;
    atom value;  // long -1 for "Any", a class symbol, or an object
    char followtab;
    t_kivwindowcontroller* controller;
};

t_searchrow* searchrow_new(t_kivwindowcontroller* ctl);
// Sends the controller "searchchanged", then shows the criterion and the value.
void searchrow_update(t_searchrow* row);
// Lays the row's boxes out as row index of a view width wide.
void searchrow_resized(t_searchrow* row, size_t index, double width);
bool searchrow_isany(const t_searchrow* row);
// The criteria a row offers (id, name).
std::vector<std::pair<long, std::string>> searchrow_criteria();
// The value menu's entries after "Any" (id 2 up) and the values they stand for.
std::vector<std::pair<std::string, atom>> searchrow_values(t_searchrow* row, object* tabpatcher);
// The value label's text.
std::string searchrow_valuetext(const t_searchrow* row);

}  // namespace kiv::app
