// The six project categories and the file kinds each holds, in their fixed order.
#include <array>
#include <set>
#include <vector>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "projects/project_class_internal.h"

namespace {

// Keeps one heap-allocated table that maps file kinds to category symbols, built once by the init
// function and dropped by the free function. Lookups compare symbol pointers, so a kind has to
// come from gensym to match. Row order matters: callers see it in the names array, the kind lookup
// walks it, and the last row doubles as the fallback. While no table exists, the queries answer
// null or an empty list.
struct Category {
    symbol* name = nullptr;
    // Ordered by symbol address, not by spelling, so the order of kinds inside a row carries no
    // meaning.
    std::set<symbol*> kinds;
};

constexpr long kCount = 6;

struct Table {
    std::array<Category, kCount> rows;
    // Repeats the row names as one contiguous array for project_categories to hand out; that
    // pointer is valid only until the table is freed.
    std::array<symbol*, kCount> names{};
};

Table* s_table = nullptr;

void fill(Category& c, const char* name, std::initializer_list<const char*> kinds)
{
    c.name = gensym(name);
    for (const char* k : kinds)
        c.kinds.insert(gensym(k));
}

}  // namespace

void project_categories_init(void)
{
    if (s_table)
        return;
    s_table = new (std::nothrow) Table;
    if (!s_table) {
        cpost("could not initialize project catrefs. probably fatal.\n");
        return;
    }
    auto& r = s_table->rows;
    fill(r[0], "patchers", {"patcher", "helpfile", "clipping", "wuskpat", "snippetfile", "kivforarvo"});
    fill(r[1], "media", {"audiofile", "moviefile", "imagefile", "vectorimagefile", "material", "model"});
    fill(r[2], "code", {"javascript", "shader", "pass", "java", "lua", "womzyt", "womdsp"});
    fill(r[3], "data", {"textfile", "xmlfile", "json", "kivsnapshot", "kivdatafile", "vexlindatafile"});
    fill(r[4], "externals", {"object"});
    fill(r[5], "other", {});
    for (long i = 0; i < kCount; ++i)
        s_table->names[size_t(i)] = r[size_t(i)].name;
}

void project_categories_free(void)
{
    delete s_table;
    s_table = nullptr;
}

symbol* const* project_categories(long* count)
{
    if (count)
        *count = s_table ? kCount : 0;
    return s_table ? s_table->names.data() : nullptr;
}

// The first row listing the kind wins; a kind no row lists is "other", the row whose exclusion
// set is every listed kind.
symbol* project_category_forkind(symbol* kind)
{
    if (!s_table)
        return nullptr;
    // Stops before the last row, whose set is empty: "json" matches row 3 and gives "data", an
    // unlisted kind runs through and gets "other".
    for (long i = 0; i < kCount - 1; ++i)
        if (s_table->rows[size_t(i)].kinds.count(kind))
            return s_table->rows[size_t(i)].name;
    return s_table->rows[kCount - 1].name;
}

std::vector<symbol*> project_category_kinds(symbol* category, bool excluded)
{
    std::vector<symbol*> out;
    if (!s_table)
        return out;
    for (long i = 0; i < kCount; ++i) {
        const Category& row = s_table->rows[size_t(i)];
        // With excluded set, only "other" passes, and the five other rows add 6 + 6 + 7 + 6 + 1 =
        // 26 kinds; "media" gives none. Without it, "media" gives its own 6.
        if (excluded ? row.name != category && category == s_table->rows[kCount - 1].name : row.name == category)
            out.insert(out.end(), row.kinds.begin(), row.kinds.end());
    }
    return out;
}
