// The search-language text of a chooser's file database query.
#pragma once

#include <string>

namespace kiv::controls::chooser {

// "field:value", with " factory:true" when asked. A value holding a blank, a quote, a backslash
// or a colon is quoted, a quote or backslash inside escaped with a backslash, so no value can end
// its quotes or add a field. Empty when the text would not fit the query's 2,048 characters.
std::string file_query(const char* field, const char* value, bool factory);

}  // namespace kiv::controls::chooser
