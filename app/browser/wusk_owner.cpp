// The Wusk object owner: the classes of the "wusk" namespace but "newobj", in the categories of
// the reference dictionary bound to "##wusk_refdict##" (object name -> {"category": name}),
// with the one-line digests of the dictionary bound to "wusk".
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browser/class_owner.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::browser {
namespace {

// Feeds an object browser with the class names of the "wusk" name space, grouped by category.
// wusk_finalize takes the names, looks them up in the reference dictionary and builds a category
// map and a sorted category array. The two tab callbacks read that array, while wusk_results picks
// candidates from the map or from the full list and narrows them with the search symbol. The row
// and detail callbacks hand out pointers to static buffers, so a later call overwrites the text of
// an earlier one. The function at the end registers these callbacks as one class.
constexpr const char* kWuskOwnerClass = "wusk_categoryowner";

// The containers are held by pointer because the object's memory comes from object_alloc, which
// runs no constructor of this struct; wusk_free has to delete them.
struct t_wuskowner {
    t_classowner common;
    std::vector<symbol*>* objects;
    // category -> its objects (null before the first "finalize" 1 and after "finalize" 0)
    std::map<symbol*, std::vector<symbol*>>* categories;
    // The map's keys sorted by name; tab n stands for element n - 1.
    std::vector<symbol*>* categoryarray;
};

std::string s_wusk_details;
char s_wusk_display[512];

// Compares the spelling byte by byte, so "Zeta" sorts before "alpha".
bool wusk_byname(symbol* a, symbol* b)
{
    return std::strcmp(a->name, b->name) < 0;
}

void* wusk_new(symbol*, symbol*)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kWuskOwnerClass));
    auto* x = c ? static_cast<t_wuskowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->common.base, "Objects", "Wusk Objects", "", "", "", 20, 40, 0);
    x->common.name_space = gensym("wusk");
    // With an empty category wusk_results starts from the full object list.
    x->common.category = gensym("");
    x->common.search = gensym("");
    x->common.results = new std::vector<symbol*>;
    x->objects = new std::vector<symbol*>;
    x->categoryarray = new std::vector<symbol*>;
    return x;
}

void wusk_free(t_wuskowner* x)
{
    delete x->common.results;
    delete x->objects;
    delete x->categories;
    delete x->categoryarray;
    x->common.results = nullptr;
    x->objects = nullptr;
    x->categories = nullptr;
    x->categoryarray = nullptr;
}

void wusk_finalize(t_wuskowner* x, t_atom_long flag)
{
    // A zero flag empties the two vectors but keeps them allocated, since the other callbacks
    // dereference them without a test. The map goes back to null, which wusk_results does test.
    // With finalized at 0 the next nonzero flag builds everything again.
    if (!flag) {
        x->objects->clear();
        x->categoryarray->clear();
        delete x->categories;
        x->categories = nullptr;
        x->common.finalized = 0;
        return;
    }
    if (x->common.finalized)
        return;
    *x->objects = classowner_classnames(x->common.name_space);
    delete x->categories;
    x->categories = new std::map<symbol*, std::vector<symbol*>>;
    if (t_dictionary* ref = classowner_bound_dictionary(gensym("##wusk_refdict##"))) {
        for (symbol* name : *x->objects) {
            t_dictionary* entry = nullptr;
            symbol* category = nullptr;
            // An object without an entry, or with a missing or empty category, gets no tab but
            // stays in the object list and so still appears under "All".
            if (dictionary_getdictionary(ref, name, reinterpret_cast<object**>(&entry)) != 0 || !entry ||
                dictionary_getsym(entry, gensym("category"), &category) != 0 || !category || !*category->name)
                continue;
            (*x->categories)[category].push_back(name);
        }
    }
    x->categoryarray->clear();
    for (const auto& [category, members] : *x->categories)
        x->categoryarray->push_back(category);
    // The map is ordered by symbol pointers, not by text, so its keys need sorting before they
    // serve as tabs.
    std::sort(x->categoryarray->begin(), x->categoryarray->end(), wusk_byname);
    x->common.finalized = 1;
}

void wusk_filtertab(t_wuskowner* x, t_dictionary** tabs)
{
    if (tabs)
        *tabs = categoryowner_tabdictionary(static_cast<long>(x->categoryarray->size()), x->categoryarray->data());
}

void wusk_ouc_dictionary(t_wuskowner* x, t_atom_long tab, t_atom_long, t_dictionary** query)
{
    if (!query)
        return;
    // With three categories, tabs 1 to 3 pick elements 0 to 2; tab 0, a negative tab or tab 4
    // falls back to "All".
    const bool named = tab > 0 && static_cast<size_t>(tab - 1) < x->categoryarray->size();
    *query = categoryowner_categorydictionary(named ? (*x->categoryarray)[static_cast<size_t>(tab - 1)]
                                                    : gensym_tr("All"));
}

void wusk_results(t_wuskowner* x, t_atom_long* rows, t_atom_long* columns)
{
    x->common.results->clear();
    if (rows)
        *rows = 0;
    if (columns)
        *columns = 0;
    symbol* category = x->common.category;
    std::vector<symbol*> candidates = *x->objects;
    // Symbols are compared by pointer, against the same translated "All" that wusk_ouc_dictionary
    // puts in its query. A category absent from the map gives no rows, whereas an empty one or
    // "All" gives the full list. The members are copied before sorting, so the map keeps its own
    // order.
    if (x->categories && category && *category->name && category != gensym_tr("All")) {
        const auto found = x->categories->find(category);
        candidates = found == x->categories->end() ? std::vector<symbol*>() : found->second;
        std::sort(candidates.begin(), candidates.end(), wusk_byname);
    }
    *x->common.results = classowner_passing(candidates, x->common.search);
    if (rows)
        *rows = static_cast<t_atom_long>(x->common.results->size());
    if (columns)
        *columns = 1;
}

void wusk_filter(t_wuskowner*, t_atom_long, t_atom_long columns, char** row, t_dictionary*, char** displayname,
                 char* skip, t_dictionary** metadata, symbol** kind)
{
    if (skip)
        *skip = 0;
    // Cut to 511 bytes so that the name and its terminator fit the 512-byte buffer. A null row, no
    // columns or a null cell gives an empty name.
    const std::string name = std::string(row && columns > 0 && row[0] ? row[0] : "").substr(0, 511);
    std::memcpy(s_wusk_display, name.c_str(), name.size() + 1);
    if (displayname)
        *displayname = s_wusk_display;
    if (kind)
        *kind = gensym("object");
    if (metadata)
        *metadata = dictionary_new();
}

void wusk_makedetails(t_wuskowner*, t_dictionary* entry, char** text, char* flag)
{
    symbol* name = nullptr;
    if (!entry || dictionary_getsym(entry, gensym("filename"), &name) != 0 || !name)
        s_wusk_details.clear();
    else {
        // Starts as the empty symbol, so an object without an entry in the "wusk" dictionary still
        // gets its name followed by a dash.
        symbol* digest = gensym("");
        t_dictionary* info = nullptr;
        if (t_dictionary* wusk = classowner_bound_dictionary(gensym("wusk")))
            if (dictionary_getdictionary(wusk, name, reinterpret_cast<object**>(&info)) == 0 && info)
                dictionary_getdefsym(info, gensym("digest"), &digest, gensym(""));
        s_wusk_details = "<b>" + classowner_escaped(name->name) + "</b> - " + digest->name;
    }
    if (text)
        *text = const_cast<char*>(s_wusk_details.c_str());
    if (flag)
        *flag = 0;
}

}  // namespace
}  // namespace kiv::browser

extern "C" void wusk_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    // The list is positional, so a callback has to stay in its place here to be called for its own
    // job.
    classowner_initclass({kWuskOwnerClass, "browsewusk", &wusk_new, classowner_method(&wusk_free),
                          sizeof(t_wuskowner), classowner_method(&wusk_results), classowner_method(&wusk_filtertab),
                          classowner_method(&wusk_ouc_dictionary), classowner_method(&wusk_finalize),
                          classowner_method(&wusk_makedetails), classowner_method(&wusk_filter)});
}
