// Which rows an inspector has, which are basic, their categories and the rows each view shows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "inspector/inspector_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jattrtools.h"
#include "kiv/jbox.h"
#include "kiv/linklist.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::inspector {
namespace {

// Decides which attribute rows an inspector has and which of them a view shows.
// jinspector_initialize makes the row editors from the inspected objects, adds a marker per
// category and has jinspector_analyzeattributes settle the basic flags. jinspector_selectview_rows
// then runs each row through the view's filter and the text filter, and passes the shown ones to a
// callback by category. Work that depends on row order goes through editors_in_row_order. Call
// jinspector_rows_init first and jinspector_rows_free last.
symbol* sym(const char* s)
{
    return gensym(s);
}

// Runs fn on a temporary list holding just the first object, and gives 0 if there is none or the
// list can't be made. The list only refers to the object, so disposing of it leaves the inspectee
// alive.
template <typename F>
t_atom_long with_first(t_objectlist* list, F&& fn)
{
    object* first = objectlist_getfirst(list);
    if (!first)
        return 0;
    t_linklist* l = linklist_new();
    if (!l)
        return 0;
    linklist_flags(l, LINKLIST_FLAG_REFERENCE);
    linklist_append(l, first);
    const t_atom_long r = fn(l);
    linklist_chuck(l);
    return r;
}

// Looks at no more than 511 characters. The unsigned char cast is needed because toupper is
// undefined for negative values, which a plain char above 127 can become.
std::string upper(const char* s)
{
    std::string out(s, std::min<size_t>(std::strlen(s), 511));
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

t_jinspector_section* section_of(t_jinspector_rows* x, symbol* category)
{
    void* found = nullptr;
    if (x->sections && hashtab_lookup(x->sections, category, &found) == 0)
        return static_cast<t_jinspector_section*>(found);
    return nullptr;
}

// Does nothing when the category already has a marker, so it can be called for every row. Markers
// are plain cleared memory, not objects, which is why the table gets the memory flag.
void make_section_marker(t_jinspector_rows* x, symbol* category)
{
    if (!x->sections || section_of(x, category))
        return;
    auto* marker = reinterpret_cast<t_jinspector_section*>(sysmem_newptrclear(sizeof(t_jinspector_section)));
    if (marker)
        hashtab_store(x->sections, category, marker);
}

void make_editors(t_jinspector_rows* x, t_objectlist* list, t_atom_long count, symbol** names, char objattr)
{
    for (t_atom_long i = 0; i < count; ++i)
        attreditor_new(x, list, names[i], 1, objattr);
}

t_atom_long in_list(symbol* name, const char* const* names, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (name == sym(names[i]))
            return 1;
    return 0;
}

// Index 1 lets the controller supply its own filter and falls back to jinspector_filter_common.
// Indexes outside 0 to 3 use the category filter, which reads x->viewname.
t_jinspector_filter filter_for(t_jinspector_rows* x, t_atom_long index)
{
    switch (index) {
    case 0:
        return &jinspector_filter_basic;
    case 1: {
        auto f = x->controller ? reinterpret_cast<t_jinspector_filter>(
                                     object_method(x->controller, sym("getcommontabfiltermethod")))
                               : nullptr;
        return f ? f : &jinspector_filter_common;
    }
    case 2:
        return &jinspector_filter_recent;
    case 3:
        return &jinspector_filter_all;
    default:
        return &jinspector_filter_category;
    }
}

// For index 1 the controller is asked for its common tab name first and then, as for indexes from
// 4 up, for viewnameforindex. The result is never null, so callers can compare and store it
// directly.
symbol* view_name(t_jinspector_rows* x, t_atom_long index)
{
    switch (index) {
    case 0:
        return sym("Basic");
    case 2:
        return sym("Recent");
    case 3:
        return sym("All");
    default:
        break;
    }
    symbol* name = nullptr;
    if (x->controller && index == 1)
        name = static_cast<symbol*>(object_method(x->controller, sym("getcommontabname")));
    if (x->controller && (!name || name == sym("")))
        name = static_cast<symbol*>(
            object_method(x->controller, sym("viewnameforindex"), reinterpret_cast<void*>(index)));
    return name ? name : sym("");
}

}  // namespace

t_atom_long list_isparam(t_objectlist* list, symbol* name)
{
    return with_first(list, [&](t_linklist* l) { return objectlist_attr_isparam(l, name); });
}

t_atom_long list_purgeable(t_objectlist* list, symbol* name)
{
    return with_first(list, [&](t_linklist* l) { return objectlist_params_purgeable(l, name); });
}

// Returns a sorted snapshot, so callers can loop over the rows in a steady order. The pointers are
// borrowed from x->editors and are good only while the editors live. Without an editors table the
// vector is empty.
std::vector<t_attreditor*> editors_in_row_order(t_jinspector_rows* x)
{
    std::vector<t_attreditor*> out;
    if (!x || !x->editors)
        return out;
    t_linklist* l = linklist_new();
    if (!l)
        return out;
    linklist_flags(l, LINKLIST_FLAG_DATA);
    hashtab_funall(
        x->editors,
        [](void* item, void* arg) -> t_atom_long {
            linklist_append(static_cast<t_linklist*>(arg), static_cast<t_hashtab_entry*>(item)->value);
            return 0;
        },
        l);
    linklist_sort(l, [](void* a, void* b) -> t_atom_long {
        return attreditor_sort(static_cast<t_attreditor*>(a), static_cast<t_attreditor*>(b));
    });
    for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i)
        out.push_back(static_cast<t_attreditor*>(linklist_getindex(l, i)));
    linklist_chuck(l);
    return out;
}

}  // namespace kiv::editor::inspector

using namespace kiv::editor::inspector;

extern "C" {

// The inspectees list is borrowed: jinspector_rows_free doesn't release it. Whatever *x held is
// overwritten without being freed.
void jinspector_rows_init(t_jinspector_rows* x, t_objectlist* inspectees)
{
    *x = t_jinspector_rows{};
    x->editors = hashtab_new(0);
    x->inspectees = inspectees;
    x->viewname = sym("");
    x->filtertext = sym("");
}

void jinspector_rows_free(t_jinspector_rows* x)
{
    if (!x)
        return;
    // Editors go before the objects list, which some of them were made with. The pointers are
    // nulled below so that a second call does nothing.
    if (x->editors)
        object_free(x->editors);
    if (x->sections)
        object_free(x->sections);
    if (x->objects)
        object_free(x->objects);
    x->editors = nullptr;
    x->sections = nullptr;
    x->objects = nullptr;
}

void jinspector_initialize(t_jinspector_rows* x)
{
    if (!x || !x->inspectees || objectlist_count(x->inspectees) == 0)
        return;
    object* first = objectlist_getfirst(x->inspectees);
    bool made_objects = false;
    // For boxes without b_noinspectfirstin, rows are also made for the attributes shared by the
    // objects derived from those boxes, unless that list is the same as the inspectees.
    if (class_is_box(object_class(first)) && !reinterpret_cast<t_jbox*>(first)->b_noinspectfirstin) {
        t_objectlist* objects = objectlist_fromboxobjectlist(x->inspectees);
        if (objects && !objectlist_same(objects, x->inspectees)) {
            t_atom_long count = 0;
            symbol** names = nullptr;
            if (objectlist_getcommonobjattributes(objects, &count, &names) == 0 && count > 0) {
                make_editors(x, objects, count, names, 1);
                made_objects = true;
            }
            sysmem_freeptr(names);
        }
        // The list is kept only when editors were made with it, since they go on using it;
        // otherwise it is freed here.
        if (made_objects)
            x->objects = objects;
        else if (objects)
            object_free(objects);
    }
    t_atom_long count = 0;
    symbol** names = nullptr;
    objectlist_getcommonboxattributes(x->inspectees, &count, &names);
    make_editors(x, x->inspectees, count, names, 0);
    sysmem_freeptr(names);
    if (count <= 0)
        return;
    x->sections = hashtab_new(0);
    if (x->sections)
        hashtab_flags(x->sections, HASHTAB_FLAG_MEMORY);
    for (t_attreditor* e : editors_in_row_order(x))
        make_section_marker(x, jinspector_category(e));
    jinspector_analyzeattributes(x);
}

// Fills up a Basic view that has few rows. With three or more basic rows nothing changes.
// Otherwise up to 5 - basic rows that aren't common are marked, in row order: with no basic rows
// and seven such rows, the first five are marked. With only two such rows both are marked, and the
// named common attributes join them where present.
void jinspector_analyzeattributes(t_jinspector_rows* x)
{
    const std::vector<t_attreditor*> rows = editors_in_row_order(x);
    t_atom_long exclusive = 0;
    t_atom_long basic = 0;
    for (t_attreditor* e : rows) {
        exclusive += e->common ? 0 : 1;
        basic += e->basic ? 1 : 0;
    }
    if (basic > 2)
        return;
    t_atom_long allowance = 5 - basic;
    for (t_attreditor* e : rows) {
        if (allowance <= 0)
            break;
        if (!e->common) {
            e->basic = 1;
            --allowance;
        }
    }
    if (exclusive > 2)
        return;
    static const char* const common_names[] = {"hidden", "varname", "annotation", "color"};
    for (t_attreditor* e : rows)
        if (e->common && in_list(e->name, common_names, std::size(common_names)))
            e->basic = 1;
}

// The attribute's own category wins, then the class name if the row's objects share one.
symbol* jinspector_category(t_attreditor* e)
{
    object* first = attreditor_firstobject(e);
    symbol* category = object_attr_attr_getsym(first, e->name, sym("category"));
    if (category)
        return category;
    if (e->list && (e->list->count == 1 || objectlist_sameclass(e->list)))
        return object_classname(first);
    return sym("Uncategorized");
}

// Names starting with '#' sort after the others, and the mark is left out of the comparison:
// "Zoom" comes before "#Alpha", and "#Alpha" before "#Beta". Equal names give 0, as the strict
// ordering of std::stable_sort needs.
t_atom_long jinspector_category_before(symbol* a, symbol* b)
{
    const bool ha = a->name[0] == '#';
    const bool hb = b->name[0] == '#';
    if (ha != hb)
        return hb ? 1 : 0;
    return std::strcmp(a->name + (ha ? 1 : 0), b->name + (hb ? 1 : 0)) < 0 ? 1 : 0;
}

// "color.svg" becomes "color" with isicon 1, and "#Layout" becomes "Layout" with isicon 0. isicon
// may be null.
symbol* jinspector_section_title(symbol* category, t_atom_long* isicon)
{
    const char* name = category->name;
    const size_t len = std::strlen(name);
    if (isicon)
        *isicon = 0;
    if (std::strstr(name, ".svg") && len >= 4) {
        if (isicon)
            *isicon = 1;
        return gensym(std::string(name, len - 4).c_str());
    }
    return gensym(name[0] == '#' ? name + 1 : name);
}

// An exact match in name or label returns early and saves building upper-case copies. After that
// case is ignored, so "FONT" finds "fontsize".
t_atom_long jinspector_textfilter(t_jinspector_rows* x, t_attreditor* e)
{
    symbol* filter = x->filtertext;
    if (!filter || filter == sym(""))
        return 1;
    symbol* label = attreditor_label(e);
    if (std::strstr(e->name->name, filter->name) || std::strstr(label->name, filter->name))
        return 1;
    const std::string f = upper(filter->name);
    return (upper(e->name->name).find(f) != std::string::npos || upper(label->name).find(f) != std::string::npos)
               ? 1
               : 0;
}

t_atom_long jinspector_filter_basic(t_jinspector_rows*, t_attreditor* e)
{
    return e->basic ? 1 : 0;
}

t_atom_long jinspector_filter_common(t_jinspector_rows*, t_attreditor* e)
{
    static const char* const excluded[] = {"ignoreclick", "varname", "hint", "annotation"};
    return (e->common && !in_list(e->name, excluded, std::size(excluded))) ? 1 : 0;
}

t_atom_long jinspector_filter_color(t_jinspector_rows*, t_attreditor* e)
{
    return object_attr_geteditortype(attreditor_firstobject(e), e->name) == sym("rgba") ? 1 : 0;
}

// Common rows are looked up in the shared box list, others in the list of their first object's
// class. patching_rect is left out even if it was recorded.
t_atom_long jinspector_filter_recent(t_jinspector_rows*, t_attreditor* e)
{
    if (e->name == sym("patching_rect"))
        return 0;
    object* first = attreditor_firstobject(e);
    if (e->common)
        return jinspector_isrecent(nullptr, e->name, 1);
    return first ? jinspector_isrecent(object_classname(first), e->name, 0) : 0;
}

t_atom_long jinspector_filter_all(t_jinspector_rows*, t_attreditor* e)
{
    return list_purgeable(e->list, e->name) ? 0 : 1;
}

// Purgeable attributes are dropped first. Then "Color" selects by editor type instead of category,
// "All" takes what remains, and a class name also takes rows whose objects are all of that class.
t_atom_long jinspector_filter_category(t_jinspector_rows* x, t_attreditor* e)
{
    if (list_purgeable(e->list, e->name))
        return 0;
    if (x->viewname == sym("Color"))
        return jinspector_filter_color(x, e);
    return (jinspector_category(e) == x->viewname || x->viewname == sym("All") ||
            (objectlist_sameclass(e->list) && objectlist_classname(e->list) == x->viewname))
               ? 1
               : 0;
}

void jinspector_selectview_rows(t_jinspector_rows* x, t_atom_long index, t_jinspector_addrow add, void* arg)
{
    if (!x)
        return;
    // Set before filtering, because jinspector_filter_category reads it.
    x->viewname = view_name(x, index);
    t_jinspector_filter filter = filter_for(x, index);
    const std::vector<t_attreditor*> rows = editors_in_row_order(x);
    std::vector<symbol*> categories;
    for (t_attreditor* e : rows) {
        e->shown = (filter(x, e) && jinspector_textfilter(x, e)) ? 1 : 0;
        if (!e->shown)
            continue;
        symbol* category = jinspector_category(e);
        if (std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(category);
    }
    if (x->sections) {
        // Old section pointers belong to the previous fill. They must be cleared before the add
        // calls below, through which add_shown_row stores new ones.
        hashtab_funall(
            x->sections,
            [](void* item, void*) -> t_atom_long {
                auto* marker = static_cast<t_jinspector_section*>(static_cast<t_hashtab_entry*>(item)->value);
                marker->marked = 0;
                marker->section = nullptr;
                return 0;
            },
            nullptr);
        for (symbol* c : categories) {
            make_section_marker(x, c);
            if (t_jinspector_section* marker = section_of(x, c))
                marker->marked = 1;
        }
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [](symbol* a, symbol* b) { return jinspector_category_before(a, b) != 0; });
    if (add) {
        // One pass over the rows per category keeps its rows together and in row order: a1, b1, a2
        // are added as a1, a2, b1.
        for (symbol* c : categories)
            for (t_attreditor* e : rows)
                if (e->shown && jinspector_category(e) == c)
                    add(arg, c, e);
    }
    // For other indexes the caller remembers the tab, as jinspector_selectcategory does.
    if (index < 4)
        remember_tab(x, x->viewname);
}

}  // extern "C"
