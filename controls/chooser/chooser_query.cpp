// The chooser's file database side: the query text, the fill from the rows found, and the
// inspector menus of file kinds and collection names.
#include <cstring>
#include <vector>

#include "chooser/chooser_box.h"
#include "chooser/chooser_query_text.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/chooser.h"
#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/fileformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::controls::chooser {
namespace {

// Fills the item list from a file database and keeps two inspector menus current. The database is
// a table of functions set by chooser_set_file_database and shared by all choosers; while it is
// null, queries give nothing and the collections menu is left alone. database_fill builds the
// query text, runs it through run_query and appends the rows that pass its tests, while the
// refresh functions rewrite a menu when the number of names changes.
const t_chooser_file_database* s_database = nullptr;
t_atom_long s_filekind_count = 0;
t_atom_long s_collection_count = 0;

t_dictionary* run_query(const std::string& text)
{
    if (!s_database || !s_database->search)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    // On success the caller owns the dictionary and must free it; on failure it is freed here.
    if (s_database->search(text.c_str(), d) == 0 && dictionary_hasentry(d, gensym("sqlresult")))
        return d;
    object_free(d);
    return nullptr;
}

const char* row_string(t_dictionary* row, const char* key)
{
    const char* s = nullptr;
    return dictionary_getstring(row, gensym(key), &s) == 0 ? s : nullptr;
}

}  // namespace

t_atom_long database_fill(t_chooser* x)
{
    // A named collection takes precedence. Without one, filekind is dereferenced, so it must be
    // set.
    const bool by_collection = x->collection && *x->collection->name;
    const std::string query = by_collection ? file_query("collection", x->collection->name, x->factorycontent)
                                            : file_query("kind", x->filekind->name, x->factorycontent);
    // Emptied before the query runs, so a query that fails or is too long leaves an empty list and
    // returns 0.
    clear_items(x);
    schedule_update(x);
    t_dictionary* d = query.empty() ? nullptr : run_query(query);
    if (!d)
        return 0;
    t_atom_long count = 0;
    object* rows = nullptr;
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatomarray(d, gensym("sqlresult"), &rows) == 0 && rows &&
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(rows), &ac, &av) == 0) {
        for (long i = 0; i < ac; ++i) {
            if (atom_gettype(av + i) != atomtype_object)
                continue;
            auto* row = static_cast<t_dictionary*>(atom_getobj(av + i));
            // The class is checked before the object is read as a dictionary.
            if (!row || object_classname(row) != gensym("dictionary"))
                continue;
            const char* name = row_string(row, "_filename");
            const char* path = row_string(row, "_path");
            const char* typetext = row_string(row, "_type");
            // The path has to be present, though only the name goes into the item.
            if (!name || !path || !typetext)
                continue;
            if (name[0] == '.' && !x->showdotfiles)
                continue;
            t_fourcc type = 0;
            fileformat_cstrtofiletype(typetext, &type);
            if (!passes_filters(x, name, type))
                continue;
            append_item(x, name, 0);
            ++count;
        }
    }
    // The names have been copied into the items by now, so the result can go.
    object_free(d);
    schedule_update(x);
    return count;
}

void refresh_filekinds(kivclass* c)
{
    long n = 0;
    symbol** names = nullptr;
    if (filekind_getnames(&n, &names) != 0)
        n = 0;
    if (n != s_filekind_count && c) {
        s_filekind_count = n;
        // The extra slot holds a blank name: three kinds make four entries, the blank one first.
        std::vector<atom> values(static_cast<size_t>(n) + 1);
        atom_setsym(&values[0], gensym(""));
        for (long i = 0; i < n; ++i)
            atom_setsym(&values[static_cast<size_t>(i) + 1], names[i]);
        class_attr_attr_setvalueof(c, gensym("filekind"), gensym("enumvals"), static_cast<long>(values.size()),
                                   values.data());
    }
    if (names)
        sysmem_freeptr(names);
}

void refresh_collections(kivclass* c)
{
    if (!s_database || !s_database->collection_names || !c)
        return;
    long n = 0;
    symbol** names = nullptr;
    if (s_database->collection_names(1 | 4, 5, &n, &names) != 0 || n <= 0 || !names) {
        if (names)
            sysmem_freeptr(names);
        return;
    }
    if (n != s_collection_count) {
        s_collection_count = n;
        std::vector<symbol*> sorted(names, names + n);
        // The blank entry is added before the sort, so its place is decided along with the names.
        sorted.push_back(gensym(""));
        symbolarray_sort(static_cast<long>(sorted.size()), sorted.data());
        std::vector<atom> values(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            atom_setsym(&values[i], sorted[i]);
        class_attr_attr_setvalueof(c, gensym("collection"), gensym("enumvals"), static_cast<long>(values.size()),
                                   values.data());
    }
    sysmem_freeptr(names);
}

}  // namespace kiv::controls::chooser

void chooser_set_file_database(const t_chooser_file_database* db)
{
    // Only the pointer is kept, so the table must live as long as it is set; null turns the
    // database off.
    kiv::controls::chooser::s_database = db;
}
