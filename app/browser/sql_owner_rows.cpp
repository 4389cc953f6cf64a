// What the six SQL owners do with rows: the categories of base-pass rows, each result's display
// name, kind and metadata, and the details of a result.
#include <algorithm>
#include <cstring>
#include <string>

#include "browser/sql_owner.h"
#include "database/kivdb.h"
#include "docs/refpage.h"
#include "kiv/fileformat.h"
#include "kiv/markup.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::browser {
namespace {

using SqlF = SqlOwnerFlavor;

// Tags that name the package itself rather than a category.
constexpr const char* kSqlOwnerPackageTags[] = {"Arvo", "MC", "Kiv", "Zuk", "K4A"};

// Gathers one category under its name, which becomes a tab when the owner is finalized. Empty
// names are ignored, and a name already present keeps its first value, so many rows of one folder
// or tag add a single entry.
void sqlowner_addcategory(t_sqlowner* x, symbol* name, symbol* value)
{
    void* prior = nullptr;
    if (!name || !*name->name || hashtab_lookup(x->categories, name, &prior) == 0)
        return;
    // A tab list holds "All" and at most 99 categories; later ones are left out.
    if (hashtab_getsize(x->categories) >= CATEGORYOWNER_MAXCATEGORIES)
        return;
    hashtab_storeflags(x->categories, name, value, HASHTAB_FLAG_DATA);
}

// The category is the last component of the path: "sollux/clippings/Filters" gives "Filters". A
// path without a slash, or ending in one, adds nothing.
void sqlowner_addfolder(t_sqlowner* x, const char* path)
{
    if (const char* slash = std::strrchr(path, '/'))
        sqlowner_addcategory(x, gensym(slash + 1), gensym(slash + 1));
}

// One tag text can add several categories: "Filter,Arvo,Delay" adds Filter and Delay, while Arvo
// is dropped as a package tag.
void sqlowner_addtags(t_sqlowner* x, const char* text)
{
    t_kivdb_tags* tags = kivdb_tags_new();
    if (!tags)
        return;
    kivdb_tags_fromstring(tags, text, ',');
    long count = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(tags->tags, &count, &keys) == 0 && keys) {
        for (long i = 0; i < count; ++i) {
            symbol* value = nullptr;
            if (dictionary_getsym(tags->tags, keys[i], &value) != 0 || !value || !*value->name)
                continue;
            bool package = false;
            for (const char* own : kSqlOwnerPackageTags)
                package = package || std::strcmp(value->name, own) == 0;
            if (!package)
                sqlowner_addcategory(x, value, value);
        }
        // The keys are given back before the tag set goes, because releasing them still needs its
        // dictionary.
        dictionary_freekeys(tags->tags, count, keys);
    }
    kivdb_tags_free(tags);
}

// The text cut at the first occurrence of the mark (at the last one with last).
std::string sqlowner_cut(const std::string& text, const char* mark, bool last = false)
{
    // A missing mark leaves the text whole.
    const size_t at = last ? text.rfind(mark) : text.find(mark);
    return at == std::string::npos ? text : text.substr(0, at);
}

// A name over 2047 bytes is cut to fit, not refused as a query would be. The next name overwrites
// the buffer.
char* sqlowner_display(t_sqlowner* x, const std::string& name)
{
    const size_t n = std::min(name.size(), sizeof x->buffers->display - 1);
    std::memcpy(x->buffers->display, name.data(), n);
    x->buffers->display[n] = 0;
    return x->buffers->display;
}

// The dictionary is handed out through the filter's metadata argument; the owner keeps no
// reference to it.
t_dictionary* sqlowner_described(const char* text)
{
    t_dictionary* d = dictionary_new();
    categoryowner_append_description(text, d);
    return d;
}

// The plug-in's full path: its folder, "/", and its name under a plug-in root, else its file name.
char* sqlowner_pluginpath(t_sqlowner* x, const char* name, const char* path, const char* filename)
{
    std::string full = path;
    // Under one of these three roots the plug-in's name is appended: "Q52_AU:/" and "Echo" give
    // "Q52_AU:/Echo". Elsewhere the file name is used, so "/plug" and "Echo.vst3" give
    // "/plug/Echo.vst3", with the slash added only where it is missing.
    const bool root = full == "Q52_VST:/" || full == "Q52_VST3:/" || full == "Q52_AU:/";
    if (full.empty() || full.back() != '/')
        full += '/';
    full += root ? name : filename;
    // The limit of 2047 leaves one byte of the path buffer for the terminating zero.
    const size_t n = std::min<size_t>(full.size(), 2047);
    std::memcpy(x->buffers->path, full.data(), n);
    x->buffers->path[n] = 0;
    return x->buffers->path;
}

// A value may be held as a string or as a symbol, so both are tried. A null dictionary reads as
// empty, which lets sqlowner_details ask for fields of absent metadata.
std::string sqlowner_text(t_dictionary* d, const char* key)
{
    if (!d)
        return "";
    const char* text = nullptr;
    if (dictionary_getstring(d, gensym(key), &text) == 0 && text)
        return text;
    symbol* s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s)
        return s->name;
    return "";
}

std::string sqlowner_escaped(const std::string& text)
{
    char* out = nullptr;
    if (markup_escapedtext_util(text.c_str(), &out) != 0 || !out)
        return text;
    // The escaped text was allocated by the call, so it is copied before it is released.
    std::string result = out;
    sysmem_freeptr(out);
    return result;
}

std::string sqlowner_stripped(const std::string& name)
{
    // The suffix is stripped in place, which needs a writable copy; a name over 2047 bytes is cut.
    char text[2048];
    const size_t n = std::min(name.size(), sizeof text - 1);
    std::memcpy(text, name.data(), n);
    text[n] = 0;
    const t_fourcc json = 0x4a534f4e;  // 'JSON'
    fileformat_stripsuffix(text, &json, 1);
    return text;
}

}  // namespace

// The column numbers follow the SELECT list of each base query; for Kiv for Arvo that is _kind,
// _path, _tags. A change to a list in the table needs the same change here.
void sqlowner_baserow(t_sqlowner* x, long columns, char** row)
{
    switch (x->spec->flavor) {
    case SqlF::trov:
    case SqlF::sollux:
        sqlowner_addfolder(x, sqlowner_column(row, columns, 0));
        break;
    case SqlF::kivforarvo:
        // Clippings are grouped by their folder, objects by their tags.
        if (std::strcmp(sqlowner_column(row, columns, 0), "clipping") == 0)
            sqlowner_addfolder(x, sqlowner_column(row, columns, 1));
        else
            sqlowner_addtags(x, sqlowner_column(row, columns, 2));
        break;
    case SqlF::plugin:
        // The type description is the key because the tabs and the category clause use it; the
        // type is only the stored value.
        sqlowner_addcategory(x, gensym(sqlowner_column(row, columns, 3)), gensym(sqlowner_column(row, columns, 2)));
        break;
    // These two have no base query, so sqlowner_baseresult does not pass their rows on.
    case SqlF::womdsp:
    case SqlF::womzyt:
        break;
    }
}

// Here the column numbers follow the results query, whose SELECT list differs from that of the
// base query. A skipped row returns before any name, kind or metadata is set.
void sqlowner_filterrow(t_sqlowner* x, long columns, char** row, char** displayname, char* skip,
                        t_dictionary** metadata, symbol** kind)
{
    const std::string first = sqlowner_column(row, columns, 0);
    switch (x->spec->flavor) {
    case SqlF::trov:
        // Finding "jy." also proves that the name has at least three characters, so substr(3)
        // stays in range: "jy.delay.kivpat" becomes "delay".
        if (first.find("jy.") == std::string::npos) {
            *skip = 1;
            return;
        }
        *displayname = sqlowner_display(x, sqlowner_cut(first.substr(3), ".kivpat"));
        *kind = gensym("clipping");
        *metadata = sqlowner_described(sqlowner_column(row, columns, 1));
        break;
    case SqlF::sollux:
        *displayname = sqlowner_display(x, sqlowner_cut(first, ".kivpat"));
        *kind = gensym("clipping");
        *metadata = sqlowner_described(sqlowner_column(row, columns, 1));
        break;
    case SqlF::kivforarvo:
        *displayname = sqlowner_display(x, sqlowner_cut(first, ".kivpat"));
        *kind = gensym(sqlowner_column(row, columns, 1));
        *metadata = sqlowner_described(sqlowner_column(row, columns, 2));
        break;
    case SqlF::plugin:
        *displayname = sqlowner_display(x, first);
        *kind = gensym(sqlowner_column(row, columns, 2));
        *metadata = dictionary_new();
        if (*metadata)
            dictionary_appendsym(*metadata, gensym("category"), gensym(sqlowner_column(row, columns, 3)));
        // The caller finds the full path in the first column instead of the name. It points into
        // the shared path buffer and lasts until the next plug-in row.
        if (columns > 0)
            row[0] = sqlowner_pluginpath(x, first.c_str(), sqlowner_column(row, columns, 1),
                                         sqlowner_column(row, columns, 4));
        break;
    // The cut is at the last dot, so "a.b.womdsp" is shown as "a.b".
    case SqlF::womdsp:
    case SqlF::womzyt:
        *displayname = sqlowner_display(x, sqlowner_cut(first, ".", true));
        *kind = gensym(x->spec->flavor == SqlF::womdsp ? "womdsp" : "womzyt");
        *metadata = dictionary_new();
        break;
    }
}

void sqlowner_details(t_sqlowner* x, t_dictionary* entry, std::string& out)
{
    const std::string name = sqlowner_text(entry, "filename");
    t_dictionary* metadata = nullptr;
    // Without metadata the pointer stays null, which the lookups below accept.
    dictionary_getdictionary(entry, gensym("metadata"), reinterpret_cast<object**>(&metadata));
    const std::string description = sqlowner_text(metadata, "description");
    // An empty string still counts as a description; only a missing entry or one of another type
    // leads to the fallback.
    const bool described = metadata && dictionary_entryisstring(metadata, gensym("description"));
    switch (x->spec->flavor) {
    case SqlF::trov:
        out = described ? description : "<b>" + name + "</b><br />";
        break;
    case SqlF::sollux:
    case SqlF::kivforarvo: {
        out = "<b>" + sqlowner_stripped(name) + "</b>";
        // Sollux results are all clippings, as its query selects nothing else. For Kiv for Arvo
        // the entry's kind decides between the stored description and the reference digest.
        const bool clipping = x->spec->flavor == SqlF::sollux || sqlowner_text(entry, "kind") == "clipping";
        if (clipping) {
            if (described)
                out += " - " + description;
        } else {
            // An object's name is looked up as a class name under "box"; with no digest found, the
            // bold name stands alone.
            const std::string digest =
                sqlowner_text(object_refpage_get_class_info_fromclassname_ex(gensym("box"), gensym(name.c_str())),
                              "digest");
            if (!digest.empty())
                out += " - " + digest;
        }
        break;
    }
    case SqlF::plugin:
        // Both values are plain text placed into markup, so characters such as "&" have to be
        // escaped first.
        out = "<b>" + sqlowner_escaped(sqlowner_text(entry, "displayname")) + "</b><br />" +
              sqlowner_escaped(sqlowner_text(metadata, "category"));
        break;
    case SqlF::womdsp:
    case SqlF::womzyt:
        out = "<b>" + name + "</b><br />";
        break;
    }
}

}  // namespace kiv::browser
