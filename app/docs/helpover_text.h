// The texts of the operator hover help: operator file names, the popup's height, the markup
// shown, and the documentation file of a module.
#pragma once

#include <string>

namespace kiv::app::docs {

// "plus" for "+", "lte" for "<=" and so on; other operators keep their name.
std::string helpover_filename(const std::string& op);
// The popup's height for a description of the given line count and line height.
double helpover_height(long lines, double lineheight);
// The description's text without its markup: text nodes joined by one space, runs of white
// space made one, "TEXT_HERE" left out, cut to the description's length. A description that
// does not read as markup is answered unchanged.
std::string helpover_strip(const std::string& description);
// The markup text: the operator as a link to the documentation, then the stripped description.
std::string helpover_markup(const std::string& op, const std::string& description);
// The operator overview of a family module.
const char* helpover_docfile(const char* module);

}  // namespace kiv::app::docs
