// The query record of a search and the conditions written from its terms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "browser/search_terms.h"
#include "database/db.h"
#include "kiv/dictionary.h"

namespace kiv::app::search {

struct QueryInfo {
    TermList* terms = nullptr;
    std::string select;
    std::string where;
    std::string order;
    bool explicit_scope = false;
    std::uint32_t limit = 0;
    int depth = 0;  // nesting of saved searches inside saved searches
    // Saved searches expanded so far by the whole search, shared with its sub-queries.
    std::shared_ptr<int> expansions = std::make_shared<int>(0);

    // select + where, then " ORDER BY ... " and " LIMIT ... " when set.
    std::string querystring() const;
    // Hands order, limit and the explicit-scope flag to the enclosing record.
    void passto(QueryInfo& other);
};

// The text prepared for a LIKE pattern inside single quotes: "%", "_" and "\" escaped with a
// backslash, single quotes doubled.
std::string escape_forlike(const std::string& text);
// " ESCAPE '\' " when the escaped text holds a backslash, else a blank.
const char* escape_clause(const std::string& escaped);
// The text with its single quotes doubled.
std::string sql_quoted(const std::string& text);
// The date word as "YYYY-MM-DD"; false when it is no date.
bool fixdate(std::string& word);
// The conditions of the record's terms, then the factory exclusion unless the scope is
// explicit: 0 when a condition was written, else -1.
int parse(QueryInfo& query, const std::string& inherited_key);
// The same without the factory exclusion.
int parse_do(QueryInfo& query, const std::string& inherited_key);
// " OR _status IS 'project:NAME'" for each open project.
std::string project_status();
// The exclusion of factory content.
std::string factory_query();
// The path of the folder as the file database keeps it; empty when it has none.
std::string database_path(short path);
// The complete statement of a search text (empty for no term or no condition), its normalised
// text, and its elements added to the dictionary.
std::string search_statement(const char* text, std::string* optimized, t_dictionary* elements);
// The result's rows under "sqlresult": an array owning one dictionary of strings per row.
void db_result_to_dictionary(t_db_result* result, t_dictionary* d);
// The collection term's condition (none: empty), handing a saved search's order and limit to
// the query.
std::string collection_condition(const std::string& word, QueryInfo& query);
// The recent files as an SQL value list (may be empty).
std::string recentfiles_to_string();

}  // namespace kiv::app::search
