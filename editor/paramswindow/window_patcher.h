// The pieces both parameter windows are made of.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"

namespace kiv::editor::paramswindow {

// The dictionary "@name value..." text makes; null when it does not parse.
t_dictionary* attributes_from_text(const std::string& text);
// A word of attribute text, quoted when it holds blanks or special characters.
std::string quoted(const char* text);
// Keeps the attribute at the theme colour, when the object has such a colour attribute.
void link_theme(object* o, const char* attr, const char* colour);
// A box made in the patcher from "@name value..." text; null when it cannot be made.
object* new_box(object* patcher, const std::string& text);
// A locked patcher window without menus at the rectangle, with the title and toolbar.
object* make_window_patcher(const double rect[4], const char* title, const char* toolbarid);
// The view's rectangle, when it has a size.
bool view_rect(object* view, double rect[4]);

}  // namespace kiv::editor::paramswindow
