// The Wom DSP and Wom Vexlin operator owners: the classes of "dsp.wom" or "zyt.wom" but
// "newobj", grouped by the operator dictionary that the family binds to the namespace symbol
// (category -> dictionary whose keys are that category's operators).
#include <cstring>
#include <string>
#include <vector>

#include "browser/class_owner.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::browser {
namespace {

// Lists the operators of two namespaces, one browser category for each row of a spec table. The
// filtertab method reads category names from the operator dictionary, and ouc_dictionary turns a
// tab number back into one of those names. Finalize stores all class names of the namespace; the
// results method then takes either one category's operators or that whole list and keeps the names
// that pass the search. Tab names and details text are held per class, not per owner, so owners of
// the same class share them.
struct OperatorOwnerSpec {
    const char* classname;
    const char* category;
    const char* name_space;
    const char* shortname;  // in the error line
    const char* description;
};

// The order counts: the two init functions pick their rows by index, and each row's position also
// selects its entry in s_operator_owner_state.
constexpr OperatorOwnerSpec kOperatorOwnerSpecs[] = {
    {"womop_dsp_categoryowner", "browsewomop_dsp", "dsp.wom", "womop_dsp", "Wom DSP Operators"},
    {"womop_zyt_categoryowner", "browsewomop_zyt", "zyt.wom", "womop_zyt", "Wom Vexlin Operators"},
};

// What one class keeps: its tab names (at most 99 besides "All"), rewritten by every
// "filtertab", and its details text.
struct OperatorOwnerClassState {
    std::vector<symbol*> tabs;
    std::string details;
};
// Sized from the spec table, so a new row there gets its own state.
OperatorOwnerClassState s_operator_owner_state[std::size(kOperatorOwnerSpecs)];

// The spec pointer must point into kOperatorOwnerSpecs and never to a copy, since opowner_state
// works out an index from it. The operator list is held by pointer because object_alloc runs no
// C++ constructor here.
struct t_operatorowner {
    t_classowner common;
    const OperatorOwnerSpec* spec;
    std::vector<symbol*>* operators;
};

OperatorOwnerClassState& opowner_state(t_operatorowner* x)
{
    // Subtracting the table's start gives the row number, so an owner of the second spec uses
    // state entry 1.
    return s_operator_owner_state[x->spec - kOperatorOwnerSpecs];
}

t_dictionary* opowner_dictionary(t_operatorowner* x, bool report)
{
    // The dictionary is looked up on each call and not cached, so one bound later, or bound anew,
    // is found.
    t_dictionary* d = classowner_bound_dictionary(x->common.name_space);
    if (!d && report)
        object_error(nullptr, "%s can't get operator dictionary", x->spec->shortname);
    return d;
}

void* opowner_new(symbol* category, symbol*)
{
    if (!category)
        return nullptr;
    for (const OperatorOwnerSpec& spec : kOperatorOwnerSpecs) {
        // The category name alone picks the row: "browsewomop_zyt" gives an owner for "zyt.wom".
        // An unknown name falls out of the loop and returns null.
        if (std::strcmp(spec.category, category->name) != 0)
            continue;
        kivclass* c = class_getifloaded(gensym("nobox"), gensym(spec.classname));
        auto* x = c ? static_cast<t_operatorowner*>(object_alloc(c)) : nullptr;
        if (!x)
            return nullptr;
        categoryowner_setattributes(&x->common.base, "Operators", spec.description, "", "", "", 20, 40, 0);
        // The loop variable is a reference into the static table, so its address stays valid for
        // the owner's whole life.
        x->spec = &spec;
        x->common.name_space = gensym(spec.name_space);
        // Category and search start as the empty symbol, not null.
        x->common.category = gensym("");
        x->common.search = gensym("");
        x->common.results = new std::vector<symbol*>;
        x->operators = new std::vector<symbol*>;
        return x;
    }
    return nullptr;
}

void opowner_free(t_operatorowner* x)
{
    delete x->common.results;
    delete x->operators;
    x->common.results = nullptr;
    x->operators = nullptr;
}

void opowner_filtertab(t_operatorowner* x, t_dictionary** tabs)
{
    if (!tabs)
        return;
    std::vector<symbol*>& names = opowner_state(x).tabs;
    // Clearing before the lookup means that a missing dictionary leaves no stale names behind.
    names.clear();
    if (t_dictionary* d = opowner_dictionary(x, true)) {
        long count = 0;
        symbol** keys = nullptr;
        if (dictionary_getkeys_ordered(d, &count, &keys) == 0 && keys) {
            for (long i = 0; i < count && names.size() < CATEGORYOWNER_MAXCATEGORIES; ++i)
                names.push_back(keys[i]);
            // Only the key array is released here; the names vector holds its own copies of the
            // symbol pointers.
            dictionary_freekeys(d, count, keys);
        }
    }
    *tabs = categoryowner_tabdictionary(static_cast<long>(names.size()), names.data());
}

void opowner_ouc_dictionary(t_operatorowner* x, t_atom_long tab, t_atom_long, t_dictionary** query)
{
    if (!query)
        return;
    const std::vector<symbol*>& names = opowner_state(x).tabs;
    // Tab 0 and tabs past the end pass null in place of a name. With names {a, b, c}, tab 2 gives
    // b.
    const bool named = tab > 0 && static_cast<size_t>(tab - 1) < names.size();
    *query = categoryowner_categorydictionary(named ? names[static_cast<size_t>(tab - 1)] : nullptr);
}

void opowner_finalize(t_operatorowner* x, t_atom_long flag)
{
    // Flag 0 is ignored, so the stored class names stay until the next finalize with a nonzero
    // flag replaces them.
    if (!flag)
        return;
    *x->operators = classowner_classnames(x->common.name_space);
    x->common.finalized = 1;
}

void opowner_results(t_operatorowner* x, t_atom_long* rows, t_atom_long* columns)
{
    // Results and counts are emptied first, so every early return below leaves a consistent empty
    // answer.
    x->common.results->clear();
    if (rows)
        *rows = 0;
    if (columns)
        *columns = 0;
    t_dictionary* d = opowner_dictionary(x, true);
    if (!d)
        return;
    std::vector<symbol*> candidates;
    // A category found in the dictionary limits the candidates to its own keys. Any other
    // category, such as the empty one an owner starts with, falls back to all class names from
    // finalize.
    if (dictionary_hasentry(d, x->common.category)) {
        t_dictionary* members = nullptr;
        // An entry that exists but holds no dictionary gives no results; it does not fall back to
        // the full list.
        if (dictionary_getdictionary(d, x->common.category, reinterpret_cast<object**>(&members)) != 0 || !members)
            return;
        long count = 0;
        symbol** keys = nullptr;
        if (dictionary_getkeys_ordered(members, &count, &keys) == 0 && keys) {
            // The symbols are copied before the key array is freed on the next line.
            candidates.assign(keys, keys + count);
            dictionary_freekeys(members, count, keys);
        }
    } else {
        candidates = *x->operators;
    }
    *x->common.results = classowner_passing(candidates, x->common.search);
    // The row count is taken after the search has been applied, and each row has one column, the
    // class name.
    if (rows)
        *rows = static_cast<t_atom_long>(x->common.results->size());
    if (columns)
        *columns = 1;
}

void opowner_filter(t_operatorowner*, t_atom_long, t_atom_long columns, char** row, t_dictionary*,
                    char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    // One buffer serves all owners and is overwritten by every call, so a display name lasts only
    // until the next one is asked for.
    static char s_operator_display[512];
    if (skip)
        *skip = 0;
    const std::string name = row && columns > 0 && row[0] ? row[0] : "";
    const size_t dot = name.rfind('.');
    // The last dot and what follows it are dropped: "a.b.c" is shown as "a.b", and a name without
    // a dot is unchanged. The cut to 511 characters leaves room for the terminating zero.
    const std::string shown = (dot == std::string::npos ? name : name.substr(0, dot)).substr(0, 511);
    std::memcpy(s_operator_display, shown.c_str(), shown.size() + 1);
    if (displayname)
        *displayname = s_operator_display;
    if (kind)
        *kind = gensym("object");
    // A new, empty dictionary is made for each row, and no reference to it is kept here.
    if (metadata)
        *metadata = dictionary_new();
}

void opowner_makedetails(t_operatorowner* x, t_dictionary* entry, char** text, char* flag)
{
    std::string& details = opowner_state(x).details;
    symbol* name = nullptr;
    // An entry without a file name empties the text, so details of an earlier operator do not
    // linger.
    details = entry && dictionary_getsym(entry, gensym("filename"), &name) == 0 && name
                  ? std::string("<b>") + name->name + "</b><br />"
                  : std::string();
    // The text belongs to the class state and lasts until makedetails next runs for any owner of
    // this class.
    if (text)
        *text = const_cast<char*>(details.c_str());
    if (flag)
        *flag = 0;
}

void opowner_initclass(const OperatorOwnerSpec& spec)
{
    // The braces fill the argument by position, so the order here must follow that type's
    // declaration. The size given is that of the whole t_operatorowner, including the fields after
    // the common part.
    classowner_initclass({spec.classname, spec.category, &opowner_new, classowner_method(&opowner_free),
                          sizeof(t_operatorowner), classowner_method(&opowner_results),
                          classowner_method(&opowner_filtertab), classowner_method(&opowner_ouc_dictionary),
                          classowner_method(&opowner_finalize), classowner_method(&opowner_makedetails),
                          classowner_method(&opowner_filter)});
}

}  // namespace
}  // namespace kiv::browser

extern "C" {

void womop_dsp_categoryowner_initclass(void)
{
    kiv::browser::opowner_initclass(kiv::browser::kOperatorOwnerSpecs[0]);
}

void womop_zyt_categoryowner_initclass(void)
{
    kiv::browser::opowner_initclass(kiv::browser::kOperatorOwnerSpecs[1]);
}

}  // extern "C"
