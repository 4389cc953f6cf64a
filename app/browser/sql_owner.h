// The owners whose results are SQL over the file database: the packages' clippings (Trov,
// Sollux, Kiv for Arvo), the plug-ins and the Wom patcher files. One class each, sharing their
// methods; what differs is a row of the table in sql_owner_table.cpp.
#pragma once

#include <initializer_list>
#include <string>

#include "browser/categoryowner.h"

namespace kiv::browser {

enum class SqlOwnerFlavor { trov, sollux, kivforarvo, plugin, womdsp, womzyt };

struct SqlOwnerSpec {
    const char* classname;
    const char* category;
    const char* label;
    const char* description;
    const char* omnistring;
    const char* prefix;
    const char* kind;
    long rowheight;
    long detailsheight;
    char multiselect;
    const char* searchcolumn;
    const char* basequery;       // null: no base pass
    const char* categoryclause;  // a format filled with the category name; null: none
    const char* categorylike;    // the same with an escape clause after each LIKE; null: none
    int categoryrepeats;         // how many times the clause names the category
    const char* query;           // a format: search clause, then category clause (when there is one)
    SqlOwnerFlavor flavor;
};

// The texts one class hands out; each call overwrites its own.
struct SqlOwnerBuffers {
    char sql[8192];
    char details[4096];
    char display[2048];
    char path[2048];
};

struct t_sqlowner {
    t_categoryowner base;
    const SqlOwnerSpec* spec;
    SqlOwnerBuffers* buffers;
    t_hashtab* categories;  // name -> name (plug-ins: type description -> type), not owned
    symbol** categoryarray; // sorted, at "finalize" 1
    long categorycount;
    char finalized;
};

// The spec of a class by category key, or null.
const SqlOwnerSpec* sqlowner_spec(symbol* category);
SqlOwnerBuffers* sqlowner_buffers(const SqlOwnerSpec* spec);
// Registers the class of the spec.
void sqlowner_initclass(const char* category);

// The format with each "%s" replaced by the next argument and "%%" by "%".
std::string sqlowner_fill(const char* format, std::initializer_list<std::string> args);
// The text with its single quotes doubled.
std::string sqlowner_quoted(const std::string& text);
// The text with each backslash, "%" and "_" behind a backslash, for a LIKE with an escape clause.
std::string sqlowner_likeescaped(const std::string& text);
// A row's value, "" for a missing column or a null value.
const char* sqlowner_column(char** row, long columns, long index);

// The per-flavour parts of the methods.
void sqlowner_baserow(t_sqlowner* x, long columns, char** row);
void sqlowner_filterrow(t_sqlowner* x, long columns, char** row, char** displayname, char* skip,
                        t_dictionary** metadata, symbol** kind);
void sqlowner_details(t_sqlowner* x, t_dictionary* entry, std::string& out);

}  // namespace kiv::browser
