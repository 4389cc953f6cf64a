// The six SQL owners' values, base queries, category clauses and query formats.
#include <cstring>
#include <iterator>

#include "browser/sql_owner.h"
#include "kiv/symbol.h"

namespace kiv::browser {
namespace {

using SqlF = SqlOwnerFlavor;

// Holds the fixed data behind the SQL owners and the helpers that turn its formats into SQL. A
// category key selects a row, and the row's position selects the text buffers its class writes to.
// In clause and query formats "%s" is a slot and "%%" a literal percent sign, while base queries
// are used as they stand and take single signs. The SELECT lists must agree with the column
// numbers used where the rows are read.
const SqlOwnerSpec kSqlOwnerSpecs[] = {
    {"kivforarvo_categoryowner", "browsekivforarvo", "Kiv for Arvo", "kivforarvo", "package:Kiv for Arvo", "",
     "patcher", 20, 60, 1, "_name",
     "SELECT _kind, _path, _tags FROM _things WHERE _status = '' AND  _package = 'Kiv for Arvo' AND _kind IN "
     "('clipping', 'object')",
     "AND ((_kind = 'clipping' AND (_path LIKE '%s%%' OR _path LIKE '%%%s%%')) OR (_kind = 'object' AND (_tags "
     "LIKE '%%,%s%%' OR _tags LIKE '%%%s,%%' OR _tags LIKE '%s')))",
     "AND ((_kind = 'clipping' AND (_path LIKE '%s%%' ESCAPE '\\' OR _path LIKE '%%%s%%' ESCAPE '\\')) OR (_kind = "
     "'object' AND (_tags LIKE '%%,%s%%' ESCAPE '\\' OR _tags LIKE '%%%s,%%' ESCAPE '\\' OR _tags LIKE '%s' ESCAPE "
     "'\\')))",
     5,
     "SELECT _name, _kind, _text FROM _things WHERE _status = '' AND _kind IN ('clipping', 'object') AND _package "
     "= 'Kiv for Arvo' %s %s ORDER BY _name",
     SqlF::kivforarvo},
    {"sollux_categoryowner", "browsesollux", "Sollux", "sollux", "package:sollux", "", "patcher", 20, 60, 1,
     "_filename", "SELECT _path FROM _things WHERE _status = '' AND  _kind IS 'clipping' AND _package = 'sollux'",
     "AND (_path LIKE '%s%%' OR _path LIKE '%%%s%%')",
     "AND (_path LIKE '%s%%' ESCAPE '\\' OR _path LIKE '%%%s%%' ESCAPE '\\')", 2,
     "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'sollux' %s "
     "%s ORDER BY _filename",
     SqlF::sollux},
    {"trov_categoryowner", "browsetrov", "Trov", "Trov files", "package:trov", ".jy", "patcher", 20, 60, 1,
     "_filename",
     "SELECT _path FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'Trov' AND _filename "
     "LIKE 'jy.%'",
     "AND (_path LIKE '%s%%' OR _path LIKE '%%%s%%')",
     "AND (_path LIKE '%s%%' ESCAPE '\\' OR _path LIKE '%%%s%%' ESCAPE '\\')", 2,
     "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'Trov' %s %s "
     "ORDER BY _filename ASC",
     SqlF::trov},
    {"plugin_categoryowner", "browser_plugin", "Plug-ins", "Plug-in files", "kind:audioplugin", "", "", 20, 40, 0,
     "_filename",
     "SELECT _filename, _kind, _type, _typedesc FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
     "'kivforarvo') AND _status = '' ",
     "AND _typedesc IS '%s'", nullptr, 1,
     "SELECT _name, _path, _kind, _typedesc, _filename FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
     "'kivforarvo') %s %s AND _status = '' ORDER BY _name",
     SqlF::plugin},
    {"womdsp_categoryowner", "browsewomdsp", "Wom DSP", "Wom DSP files", "kind:womdsp", "", "", 20, 40, 0,
     "_filename", nullptr, nullptr, nullptr, 0,
     "SELECT _filename FROM _things WHERE _kind IS 'womdsp' %s AND _status = '' ORDER BY _filename", SqlF::womdsp},
    {"womzyt_categoryowner", "browsewomzyt", "Wom Vexlin", "Wom Vexlin files", "kind:womzyt", "", "", 20, 40, 0,
     "_filename", nullptr, nullptr, nullptr, 0,
     "SELECT _filename FROM _things WHERE _kind IS 'womzyt' %s AND _status = '' ORDER BY _filename", SqlF::womzyt},
};

// One set for each spec, in the same order, so classes do not overwrite each other's texts.
SqlOwnerBuffers s_sqlowner_buffers[std::size(kSqlOwnerSpecs)];

}  // namespace

// The pointer returned lies inside the table, so it stays valid for the whole run. A null or
// unknown category gives null.
const SqlOwnerSpec* sqlowner_spec(symbol* category)
{
    for (const SqlOwnerSpec& spec : kSqlOwnerSpecs)
        if (category && std::strcmp(spec.category, category->name) == 0)
            return &spec;
    return nullptr;
}

SqlOwnerBuffers* sqlowner_buffers(const SqlOwnerSpec* spec)
{
    // The pointer difference is the row number, so the spec must be one returned by sqlowner_spec;
    // a copy of it would give a meaningless index.
    return &s_sqlowner_buffers[spec - kSqlOwnerSpecs];
}

// Walks the format once and does not scan inserted arguments again, so a percent sign inside a
// name or search clause stays as it is. In '%%%s%%' with "Bass" the first pair gives a sign, then
// comes the slot, then the last pair, which makes '%Bass%'.
std::string sqlowner_fill(const char* format, std::initializer_list<std::string> args)
{
    std::string out;
    auto next = args.begin();
    for (const char* p = format; p && *p; ++p) {
        // Both characters are consumed, or the second sign of "%%s" would be taken for the start
        // of a slot.
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's') {
            // A slot with no argument left becomes empty, and surplus arguments are ignored, which
            // is why a caller may pass five names to a clause with one or two slots.
            if (next != args.end())
                out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Callers build strings from the result and compare it directly, so it must not be null.
const char* sqlowner_column(char** row, long columns, long index)
{
    return row && index >= 0 && index < columns && row[index] ? row[index] : "";
}

}  // namespace kiv::browser

extern "C" {

// The key has to match the category field of a table row; with an unmatched one sqlowner_initclass
// returns without registering anything.
void kivforarvo_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browsekivforarvo");
}

void sollux_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browsesollux");
}

void trov_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browsetrov");
}

void plugin_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browser_plugin");
}

void womdsp_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browsewomdsp");
}

void womzyt_categoryowner_initclass(void)
{
    kiv::browser::sqlowner_initclass("browsewomzyt");
}

}  // extern "C"
