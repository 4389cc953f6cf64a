// The string operations and pieces of the special searches.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/types.h"

namespace kiv::app::search {

// The parts between separators, empty parts dropped; an empty separator gives the whole text.
std::vector<std::string> split(const std::string& text, const std::string& separator);
// Without one leading and one trailing quote (single or double).
std::string unquote(std::string text);
// Without blanks at either end.
std::string trim(const std::string& text);
// The names as an SQL value list: each in single quotes with its quotes doubled, joined by ",".
std::string quote_filelist(const std::vector<std::string>& names);
// The file names of the full path names that resolve, as an SQL value list.
std::string recent_names_to_sql(const std::vector<std::string>& fullpaths);
// The names (as stored, in order) whose lower-case form begins with the word or holds a blank
// followed by it; every name for an empty word.
std::vector<symbol*> searchcollectionnames(const std::vector<symbol*>& names, const std::string& word);
// Stores the matching collection names of every source under "sqlresult".
void autocomplete_collections(const std::string& typed, t_dictionary* d);
// The search text of a completion (earlier elements, then the typed word) and the typed word.
std::string autocomplete_search_text(const std::string& text, std::string* typed);

// The object of the day among the objects with a snippet: each row drawn at most once, in an
// order fixed by today's date; the query's result code.
t_kiv_err ootd_draw(t_dictionary* d, bool (*has_snippet)(const char* name));

}  // namespace kiv::app::search
