// The objects owner's class: packages and their tags from the base pass, the tabs, the results
// query that follows the tree and the operators option, details, and help and reference pages.
#include "browser/objects_owner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/class_owner.h"
#include "browser/sql_owner.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jdocs.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"

namespace kiv::browser {
namespace {

// Lists the object classes stored in the _things table, grouped by package and tag. In a base
// pass, pass 0 collects package names into a shared list and each later pass reads one package's
// tags. Finalize with a nonzero flag turns them into sorted names and a "tabs" dictionary, which
// fills the tree, and finalize 0 drops both so that a new pass can run. After that the query
// method reads the tree's selected item and builds the SQL for the results. SQL and details texts
// handed out point into the owner's state, so each stays valid only until that string is next
// written.
constexpr const char* kObjectsOwnerClass = "objects_categoryowner";
// The outer spaces let the clause be joined straight onto the SQL text around it. The inner
// parentheses keep the OR from loosening the conditions joined with AND.
constexpr const char* kObjectsKindClause = " ( _kind = 'object' AND ( _type IS NULL OR _type = 'iLaX' ) ) ";

// The package list of the current base pass.
std::vector<symbol*>& objectsowner_packagelist()
{
    // One list serves every owner in the process. Its order gives pass numbers their meaning:
    // basequery reads entry pass - 1, and baseresult copies the list into the packages in the same
    // order.
    static std::vector<symbol*> list;
    return list;
}

std::string objectsowner_lower(const char* s)
{
    std::string out(s ? s : "");
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for bytes above 127.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void objectsowner_freetabs(t_objectsowner* x)
{
    if (x->tabs)
        object_free(x->tabs);
    // Clearing the pointer lets finalize and free both call this without freeing the dictionary
    // twice.
    x->tabs = nullptr;
}

void* objectsowner_new(symbol*, symbol*)
{
    // The class must have been registered by objects_categoryowner_initclass first; otherwise the
    // result is null.
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kObjectsOwnerClass));
    auto* x = c ? static_cast<t_objectsowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->base, "Objects", "objects", "kind:object factory:true", "", "object", 22, 60, 0);
    x->rolename = gensym("object");
    // "All" with an empty tag is the starting selection, so the first filling of the tree selects
    // the "All" item.
    x->selpackage = gensym_tr("All");
    x->seltag = gensym("");
    // The memory from object_alloc is only cast, with no constructor run here, so the vectors and
    // strings live in a separate object made with new.
    x->state = new ObjectsOwnerState;
    return x;
}

void objectsowner_free(t_objectsowner* x)
{
    // The boxes are detached and deleted while the owner's fields are still whole; the state goes
    // last.
    objectsowner_close(x);
    objectsowner_freetabs(x);
    delete x->state;
    x->state = nullptr;
}

void objectsowner_createpreviewcomponent(t_objectsowner*, object*, void** component)
{
    if (component)
        *component = nullptr;
}

void objectsowner_makedetails(t_objectsowner* x, t_dictionary* entry, char** text, char* flag)
{
    if (flag)
        *flag = 0;
    // Without a place for the text the call stops here, and lastclass keeps its earlier value.
    if (!text)
        return;
    std::string& out = x->state->details;
    out.clear();
    symbol* name = nullptr;
    if (entry && dictionary_getsym(entry, gensym("filename"), &name) == 0 && name && *name->name) {
        // Help and reference pages open for this class. An entry without a file name leaves the
        // previous class in place, although the details text becomes empty.
        x->lastclass = name;
        t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), name);
        std::string digest;
        const char* d = nullptr;
        symbol* ds = nullptr;
        // The digest may be stored as a string or as a symbol, so both forms are tried. With
        // neither, the text ends after the dash.
        if (info && dictionary_getstring(info, gensym("digest"), &d) == 0 && d)
            digest = d;
        else if (info && dictionary_getsym(info, gensym("digest"), &ds) == 0 && ds)
            digest = ds->name;
        out = "<b>" + classowner_escaped(name->name) + "</b> - " + digest;
    }
    *text = out.data();
}

void objectsowner_filtertab(t_objectsowner* x, t_dictionary** tabs)
{
    if (!tabs)
        return;
    *tabs = nullptr;
    // The caller gets a dictionary of its own, filled from x->tabs, because finalize frees and
    // rebuilds x->tabs.
    if (x->tabs) {
        *tabs = dictionary_new();
        if (*tabs)
            dictionary_copyunique(*tabs, x->tabs);
    }
    // Before finalize has built the tabs, or after finalize 0 has dropped them, a tab dictionary
    // made from no names is returned instead.
    if (!*tabs)
        *tabs = categoryowner_tabdictionary(0, nullptr);
}

void objectsowner_ouc_dictionary(t_objectsowner* x, t_atom_long tab, t_atom_long sub, t_dictionary** query)
{
    if (!query)
        return;
    std::vector<ObjectsPackage>& packages = x->state->packages;
    // Tab 0 is "All" and packages count from 1, so tab 3 reads packages[2]. A negative or too
    // large tab is treated as "All".
    if (tab <= 0 || tab > static_cast<t_atom_long>(packages.size())) {
        *query = dictionary_sprintf("@category %s", mayquote(const_cast<char*>(str_tr("All"))));
        return;
    }
    const ObjectsPackage& p = packages[static_cast<size_t>(tab - 1)];
    // Sub 0 is the package's own "All" entry, so sub 2 reads sorted[1]. Values out of range also
    // give "All".
    symbol* tag = sub > 0 && sub <= static_cast<t_atom_long>(p.sorted.size()) ? p.sorted[static_cast<size_t>(sub - 1)]
                                                                               : gensym_tr("All");
    // Each name is cut to 2,047 characters.
    char name[2048];
    char sub_name[2048];
    std::snprintf(name, sizeof name, "%s", p.name->name);
    std::snprintf(sub_name, sizeof sub_name, "%s", tag->name);
    *query = dictionary_new();
    if (*query) {
        dictionary_appendsym(*query, gensym("category"), gensym(name));
        dictionary_appendsym(*query, gensym("subcategory"), gensym(sub_name));
    }
}

void objectsowner_submenucount(t_objectsowner* x, t_atom_long tab, t_atom_long* count)
{
    if (!count)
        return;
    // The count leaves out the "All" entry that finalize puts before the tags: a package with
    // three tags reports 3, though its "subcategories" list holds 4 items. Tab 0 and unknown tabs
    // report 0.
    const std::vector<ObjectsPackage>& packages = x->state->packages;
    *count = tab >= 1 && tab <= static_cast<t_atom_long>(packages.size())
                 ? static_cast<t_atom_long>(packages[static_cast<size_t>(tab - 1)].sorted.size())
                 : 0;
}

void objectsowner_help(t_objectsowner* x, symbol*, t_atom_long, atom*)
{
    // Nothing opens until makedetails has been given an entry with a file name.
    if (x->lastclass)
        classname_openhelp(x->lastclass->name);
}

void objectsowner_ref(t_objectsowner* x, symbol*, t_atom_long, atom*)
{
    if (x->lastclass)
        classname_openrefpage(x->lastclass->name);
}

void objectsowner_basequery(t_objectsowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    const std::vector<symbol*>& list = objectsowner_packagelist();
    // With three packages in the list, passes 0 to 3 get SQL and pass 4 leaves *sql null. After
    // finalize 1, every pass gets null until finalize 0 reopens the base pass.
    if (x->finalized || pass < 0 || pass > static_cast<t_atom_long>(list.size()))
        return;
    // Grouping by the lowercased name folds package names that differ only in case into one row.
    // The other passes each fetch the tags of a single package, taken from the list by position.
    if (pass == 0)
        x->state->sql = std::string("SELECT DISTINCT _package FROM _things WHERE _status = '' AND ") +
                        kObjectsKindClause + " GROUP BY LOWER(_package)";
    else
        x->state->sql = std::string("SELECT _tags FROM _things WHERE _status = '' AND ") + kObjectsKindClause +
                        " AND _package = '" + sqlowner_quoted(list[static_cast<size_t>(pass - 1)]->name) + "'";
    *sql = x->state->sql.data();
}

void objectsowner_baseresult(t_objectsowner* x, t_atom_long pass, t_atom_long, t_atom_long columns, char** row)
{
    if (!row || columns < 1)
        return;
    std::vector<symbol*>& list = objectsowner_packagelist();
    if (pass == 0) {
        const char* name = row[0];
        // Unnamed packages and "testpackage" never enter the list, so they get neither a tag pass
        // nor a tab.
        if (!name || !*name || std::strcmp(name, "testpackage") == 0)
            return;
        // The first spelling wins: after "Foo" is stored, "foo" is ignored.
        const std::string lower = objectsowner_lower(name);
        for (symbol* s : list)
            if (objectsowner_lower(s->name) == lower)
                return;
        list.push_back(gensym(name));
        return;
    }
    std::vector<ObjectsPackage>& packages = x->state->packages;
    // The first row of a tag pass creates all packages at once, in list order, so packages[pass -
    // 1] is the package that basequery asked about. This comes before the check for null tags, so
    // a row without tags still creates them.
    if (packages.empty())
        for (symbol* s : list)
            packages.push_back(ObjectsPackage{s, {}, {}});
    if (pass > static_cast<t_atom_long>(packages.size()) || !row[0])
        return;
    // Tags gather in the package's map, so a tag repeated over many rows is kept once.
    objectsowner_addtags(packages[static_cast<size_t>(pass - 1)], row[0]);
}

void objectsowner_finalize(t_objectsowner* x, t_atom_long flag)
{
    std::vector<ObjectsPackage>& packages = x->state->packages;
    // Flag 0 forgets the packages and tabs and lets basequery answer again. The remembered
    // selection stays, so a refilled tree can select the same item.
    if (!flag) {
        packages.clear();
        objectsowner_freetabs(x);
        x->finalized = 0;
        return;
    }
    // A repeated finalize 1 keeps the tabs already built.
    if (x->finalized)
        return;
    objectsowner_freetabs(x);
    t_dictionary* d = dictionary_new();
    t_atomarray* tabs = atomarray_new(0, nullptr);
    // With this flag the array owns the tab dictionaries appended to it below, so they go when the
    // array is freed.
    atomarray_flags(tabs, ATOMARRAY_FLAG_OWNS_OBJECTS);
    auto add = [tabs](symbol* label, t_atomarray* subcategories) {
        t_dictionary* tab = dictionary_new();
        dictionary_appendsym(tab, gensym("label"), label);
        if (subcategories)
            dictionary_appendatomarray(tab, gensym("subcategories"), reinterpret_cast<object*>(subcategories));
        atom a;
        atom_setobj(&a, tab);
        atomarray_appendatom(tabs, &a);
    };
    // "All" has to come first: ouc_dictionary and submenucount take tab 0 as "All" and tab i + 1
    // as packages[i].
    add(gensym_tr("All"), nullptr);
    for (ObjectsPackage& p : packages) {
        p.sorted.clear();
        // A std::map iterates in key order, which sorts the names by byte value, so "FX" comes
        // before "Filter" because 'X' is less than 'i'.
        for (const auto& [display, tag] : p.tags)
            p.sorted.push_back(gensym(display.c_str()));
        t_atomarray* subs = atomarray_new(0, nullptr);
        atom a;
        // The leading "All" shifts the tags by one, which is why ouc_dictionary reads sorted[sub -
        // 1].
        atom_setsym(&a, gensym_tr("All"));
        atomarray_appendatom(subs, &a);
        for (symbol* s : p.sorted) {
            atom_setsym(&a, s);
            atomarray_appendatom(subs, &a);
        }
        add(p.name, subs);
    }
    dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<object*>(tabs));
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    x->tabs = d;
    // Emptying the shared list lets the next base pass collect its names afresh. The packages
    // themselves stay, since tab lookups still need them.
    objectsowner_packagelist().clear();
    x->finalized = 1;
}

void objectsowner_query(t_objectsowner* x, symbol* search, t_dictionary*, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    char clause[4096];
    categoryowner_searchclause(search, "_name", 1, clause, sizeof clause);
    // A search text that yields no clause leaves *sql null instead of listing every object. An
    // empty search goes on without a name condition.
    if (search && *search->name && !clause[0])
        return;
    std::string package;
    std::string tag;
    // With no tree yet, or nothing selected, the query covers all packages and the remembered
    // selection is left unchanged.
    object* item = x->tree ? static_cast<object*>(object_method(x->tree, gensym("getselected"))) : nullptr;
    symbol* name = item ? static_cast<symbol*>(object_method(item, gensym("getname"))) : nullptr;
    if (item && name) {
        // Symbols are unique per text, so comparing pointers is enough. The tree shows the
        // translated label, so the translated symbol is the one to compare with.
        if (name == gensym_tr("All")) {
            x->selpackage = gensym_tr("All");
            // The tree filling passes x->tabs as the associated object of top-level items and null
            // for tags, so a non-null result marks a package.
            x->seltag = gensym("");
        } else if (object_method(item, gensym("getassoc"))) {
            package = "AND _package='" + sqlowner_quoted(name->name) + "'";
            x->selpackage = name;
            x->seltag = gensym("");
        } else {
            // A tag item's package is the name of its parent in the tree. Without a parent only
            // the tag condition applies.
            object* parent = static_cast<object*>(object_method(item, gensym("getparent")));
            symbol* pname = parent ? static_cast<symbol*>(object_method(parent, gensym("getname"))) : nullptr;
            if (pname) {
                package = "AND _package='" + sqlowner_quoted(pname->name) + "'";
                x->selpackage = pname;
            }
            // The item's name is matched literally: its LIKE wildcards are escaped.
            const std::string t = sqlowner_quoted(sqlowner_likeescaped(name->name));
            // The name must stand at the start of the tags text or directly after a comma:
            // "Filter" finds "Filter,Delay" and "Delay,Filter" but not "Delay,MyFilter". The
            // ESCAPE clause is needed for the backslashes added to wildcards to be read as
            // escapes.
            tag = "AND (_tags LIKE '" + t + "%' ESCAPE '\\' OR _tags LIKE '%," + t + "%' ESCAPE '\\')";
            x->seltag = name;
        }
    }
    // With the option off, rows are left out when a tag at the start or after a comma begins with
    // "Operator" or "Math".
    const char* operators = x->operators ? ""
                                         : "AND (_tags NOT LIKE 'Operator%' AND _tags NOT LIKE '%,Operator%' AND "
                                           "_tags NOT LIKE 'Math%' AND _tags NOT LIKE '%,Math%')";
    // Unused conditions are empty strings and leave only spaces. The string is shared with
    // basequery, so a call to either method replaces the text the other returned.
    x->state->sql = std::string("SELECT DISTINCT _name FROM _things WHERE ") + kObjectsKindClause +
                    " AND _status = '' " + package + " " + clause + " " + tag + " " + operators + " ORDER BY _name";
    *sql = x->state->sql.data();
}

void objectsowner_filter(t_objectsowner*, t_atom_long, t_atom_long columns, char** row, t_dictionary*,
                         char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    // All five output places are required; if one is missing, none is written. The display name
    // points into the caller's row and is not copied.
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    *skip = 0;
    *metadata = nullptr;
    *displayname = columns > 0 ? row[0] : nullptr;
    *kind = gensym("object");
}

void objectsowner_animationended(t_objectsowner* x, object*)
{
    if (x->tree)
        object_method(x->tree, gensym("ensureselecteditemisvisible"));
}

}  // namespace

}  // namespace kiv::browser

extern "C" {

void kiv_exportobjects(object*, symbol*) {}

void objects_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    // A second call finds the class and returns, so methods and attributes are not added twice.
    if (class_getifloaded(gensym("nobox"), gensym(kObjectsOwnerClass)))
        return;
    kivclass* c = class_new(kObjectsOwnerClass, classowner_method(&objectsowner_new),
                            classowner_method(&objectsowner_free), sizeof(t_objectsowner), nullptr, 0);
    if (!c)
        return;
    // Methods added through this helper take native pointers and numbers, so their signatures must
    // agree with what the sender passes. Only "help" and "ref" below take a symbol, a count and
    // atoms.
    auto cant = [c](method m, const char* name) { class_addmethod(c, m, name, atomtype_cant, 0); };
    cant(classowner_method(&objectsowner_createpreviewcomponent), "createpreviewcomponent");
    cant(classowner_method(&objectsowner_makedetails), "makedetails");
    cant(classowner_method(&objectsowner_filtertab), "filtertab");
    cant(classowner_method(&objectsowner_filtertab_layout), "filtertab_layout");
    cant(classowner_method(&objectsowner_ouc_dictionary), "ouc_dictionary");
    cant(classowner_method(&objectsowner_submenucount), "submenucount");
    class_addmethod(c, classowner_method(&objectsowner_help), "help", atomtype_gimme, 0);
    class_addmethod(c, classowner_method(&objectsowner_ref), "ref", atomtype_gimme, 0);
    cant(classowner_method(&objectsowner_basequery), "basequery");
    cant(classowner_method(&objectsowner_baseresult), "baseresult");
    cant(classowner_method(&objectsowner_finalize), "finalize");
    cant(classowner_method(&objectsowner_option_layout), "option_layout");
    cant(classowner_method(&objectsowner_notify), "notify");
    cant(classowner_method(&objectsowner_close), "close");
    cant(classowner_method(&objectsowner_animationended), "animationended");
    cant(classowner_method(&objectsowner_query), "query");
    cant(classowner_method(&objectsowner_filter), "filter");
    categoryowner_addattributes(c, CATEGORYOWNER_NO_PREFIX);
    // The attribute reads and writes the struct field at this offset, so the type named here must
    // match the field: a symbol pointer here, a char for "operators" below.
    class_addattr(c, attr_offset_new("rolename", gensym("symbol"), attrflag_nouserset, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_objectsowner, rolename))));
    class_addattr(c, attr_offset_new("operators", gensym("char"), attrflag_nouserset, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_objectsowner, operators))));
    // Registration comes last, when all methods and attributes are in place.
    categoryowner_register(c, "browser_objects", &objectsowner_new);
}

}  // extern "C"
