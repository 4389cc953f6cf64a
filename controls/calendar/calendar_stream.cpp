// The "calendarstream" box and its list model: the store's events sorted into day ranges, each
// event under the first range that holds it.
#include "calendar/calendar_stream.h"

#include <set>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jelementtexts.h"
#include "kiv/jstacking.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/visible_view.h"

namespace kiv::controls::calendar {
namespace {

using kiv::objects::as_method;

// First inlet is the box; no box drawn; grows in both directions.
constexpr t_atom_ulong kStreamBoxFlags = 67;

// Stays null until the class is registered, and stream_new makes no box before then.
kivclass* s_stream_class = nullptr;
kivclass* s_model_class = nullptr;
// One height shared by all stream boxes: the "size" message sets it and stream_item_height hands
// it out.
double s_item_height = 24;

symbol* ssym(const char* s)
{
    return gensym(s);
}

// Builds the list model for one box. The references and the lists must be in place before
// model_update, which reads the first and fills the second.
void* model_new(t_calendarstream* box)
{
    auto* m = static_cast<t_calendarstream_datamodel*>(object_alloc(s_model_class));
    if (!m)
        return nullptr;
    m->store = static_cast<t_calendar*>(ssym("##calhack##")->binding);
    m->box = &box->b.b_ob;
    m->lists = new std::array<std::vector<EventPtr>, kCategories>;
    // The order gives each category its index and also its priority: model_update goes through it
    // from the start, and the first range to hold an event keeps it.
    static const char* const names[kCategories] = {"today",    "yesterday", "2daysago",   "3daysago",
                                                   "4daysago", "5daysago",  "6daysago",   "7daysago",
                                                   "last2weeks", "last30days", "morethan30days"};
    for (long i = 0; i < kCategories; ++i)
        m->refs[static_cast<size_t>(i)] = ssym(names[i]);
    // Attaching brings the store's notifications to model_notify; model_free undoes it.
    if (m->store)
        object_attach_byptr_register(m, m->store, ssym("nobox"));
    // Fills the lists with what the store already holds, since "modified" comes only with a later
    // save.
    model_update(m);
    return m;
}

void model_free(t_calendarstream_datamodel* m)
{
    if (m->store)
        object_detach_byptr(m, m->store);
    delete m->lists;
    m->lists = nullptr;
}

// The lists are rebuilt before the box is told to refresh, because the refresh regenerates the
// tree that shows them. Messages from other senders are ignored.
t_kiv_err model_notify(t_calendarstream_datamodel* m, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == ssym("modified") && sender == m->store) {
        model_update(m);
        object_method(m->box, ssym("refresh"));
    }
    return 0;
}

long model_getnumcategories(t_calendarstream_datamodel*)
{
    return kCategories;
}

symbol* model_getcategoryreference(t_calendarstream_datamodel* m, long index)
{
    return index >= 0 && index < kCategories ? m->refs[static_cast<size_t>(index)] : nullptr;
}

long model_getnumitemsforcategory(t_calendarstream_datamodel* m, symbol* ref)
{
    return items_in_category(m, ref);
}

// Leaves its outputs untouched, so the model describes no drag.
void model_getdragdescription(t_calendarstream_datamodel*, symbol*, long, symbol**, symbol**) {}

void model_categoryitemdoubleclicked(t_calendarstream_datamodel* m, symbol* ref, long index)
{
    category_item_doubleclicked(m, ref, index);
}

// Answers "categoryitemclicked": a single click does nothing, and a double click opens the event.
void model_nothing(t_calendarstream_datamodel*) {}

// ---- the box ----

void stream_newpatcherview(t_calendarstream* x, object* view)
{
    if (!view)
        return;
    // Each view gets its own component, built on the box's one model. The box owns it through the
    // views map.
    auto* component = new CalendarStreamComponent(x->model);
    component->setVisible(true);
    // When the same view asks again, its earlier component is deleted before the map entry is
    // replaced. If x->last pointed to it, the assignment below moves it to the new one.
    if (auto found = x->views->find(view); found != x->views->end())
        delete found->second;
    (*x->views)[view] = component;
    x->last = component;
    object_method(view, ssym("setcontainedcomponent"), x, component);
}

// The view holds its component only weakly: the box deletes the one of a view that goes.
void stream_freepatcherview(t_calendarstream* x, object* view)
{
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    // Cleared before the delete, or the next "size" or "refresh" would reach a component that is
    // gone.
    if (x->last == found->second)
        x->last = nullptr;
    delete found->second;
    x->views->erase(found);
}

void stream_vis(t_calendarstream* x, object* view)
{
    box_follow_visible_view(x, x->visibleview, view);
}

void stream_invis(t_calendarstream* x, object* view)
{
    box_unfollow_view(x, x->visibleview, view);
}

// A new height changes the layout but not the items, so the tree is only told that it has changed.
// Compare stream_refresh, which builds the items anew.
void stream_size(t_calendarstream* x, double h)
{
    s_item_height = h;
    if (x->last)
        x->last->root().treeHasChanged();
    jbox_redraw(&x->b);
}

void stream_refresh(t_calendarstream* x)
{
    if (x->last)
        x->last->regenerateTree();
    jbox_redraw(&x->b);
}

void stream_getname(t_calendarstream* x, symbol** out)
{
    if (out)
        *out = x->name;
}

// A null name is stored as the empty symbol, so stream_getname hands out a symbol in either case.
void stream_setname(t_calendarstream* x, symbol* s)
{
    x->name = s ? s : ssym("");
}

t_kiv_err stream_notify(t_calendarstream* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // A view that is going away must be forgotten here, or stream_free would later detach from a
    // freed object. The message still goes on to the box's own handler.
    if (msg == ssym("free") && sender == x->visibleview)
        x->visibleview = nullptr;
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Needs a dictionary and an existing store, and returns null without them. The class name is
// checked because model_new casts the same binding to t_calendar.
void* stream_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    object* store = static_cast<object*>(ssym("##calhack##")->binding);
    if (!s_stream_class || !d || !store || !object_classname_compare(store, ssym("calendar")))
        return nullptr;
    auto* x = static_cast<t_calendarstream*>(object_alloc(s_stream_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kStreamBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->views = new std::map<object*, CalendarStreamComponent*>;
    x->last = nullptr;
    x->visibleview = nullptr;
    x->calendar = store;
    // Made before jbox_ready, since each view's component is built from x->model.
    x->model = static_cast<t_calendarstream_datamodel*>(model_new(x));
    attr_dictionary_process(x, d);
    x->dragrole = ssym("");
    x->name = ssym("");
    jbox_ready(&x->b);
    return x;
}

// Takes things apart in order of use: first the attachment to the view, then the box, then the
// components, and last the model they were built on.
void stream_free(t_calendarstream* x)
{
    if (x->visibleview)
        object_detach_byptr(x, x->visibleview);
    jbox_free(&x->b);
    std::map<object*, CalendarStreamComponent*> left;
    // The map is emptied before the components are deleted, so a stream_freepatcherview call that
    // arrives meanwhile finds no entry and cannot delete one twice.
    left.swap(*x->views);
    for (auto& [view, component] : left)
        delete component;
    delete x->views;
    x->views = nullptr;
    if (x->model)
        object_free(x->model);
    x->model = nullptr;
}

}  // namespace

double stream_item_height()
{
    return s_item_height;
}

// A reference that is not among the categories gives 0, the index of "today", so the result can be
// used as an index without a further test.
long category_index(const t_calendarstream_datamodel* m, symbol* ref)
{
    for (long i = 0; i < kCategories; ++i)
        if (m->refs[static_cast<size_t>(i)] == ref)
            return i;
    return 0;
}

long items_in_category(const t_calendarstream_datamodel* m, symbol* ref)
{
    return static_cast<long>((*m->lists)[static_cast<size_t>(category_index(m, ref))].size());
}

// An index outside the list gives null, which category_item_doubleclicked tests before opening.
// The result shares the event, so it stays valid if the lists are rebuilt meanwhile.
EventPtr item_in_category(const t_calendarstream_datamodel* m, symbol* ref, long index)
{
    const auto& list = (*m->lists)[static_cast<size_t>(category_index(m, ref))];
    return index >= 0 && index < static_cast<long>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

// Looks the reference up in the "datenames" strings and falls back to its own text, so an
// untranslated "yesterday" is shown as it stands. A null reference gives an empty header.
std::string category_header_name(symbol* ref)
{
    const char* text = nullptr;
    if (ref && localize_lookupstring(ssym("datenames"), ref, &text) == 0 && text)
        return text;
    return ref ? ref->name : "";
}

void category_item_doubleclicked(const t_calendarstream_datamodel* m, symbol* ref, long index)
{
    if (EventPtr e = item_in_category(m, ref, index))
        open_event(*e);
}

// Rebuilds the lists from the store; without a store the counts are 0 and the lists end up empty.
void model_update(t_calendarstream_datamodel* m)
{
    // Holds the times of the events already placed, across all categories. An event from seven
    // days ago is in both "7daysago" and "last2weeks"; the first takes it, and the second insert
    // fails, so it is not listed twice.
    std::set<int64_t> seen;
    for (long i = 0; i < kCategories; ++i) {
        auto& list = (*m->lists)[static_cast<size_t>(i)];
        list.clear();
        symbol* range = m->refs[static_cast<size_t>(i)];
        const long count = numitemsinrange(m->store, range);
        for (long j = 0; j < count; ++j) {
            // The count and the fetch each read the clock, so the range can move at midnight
            // between them; the null test covers an index that no longer exists.
            EventPtr e = nthiteminrange(m->store, range, j);
            if (e && seen.insert(e->time).second)
                list.push_back(std::move(e));
        }
    }
}

}  // namespace kiv::controls::calendar


// Each class has its own guard, so after a failed box registration a later call makes the box
// class again but keeps the model class.
void calendarstream_initclass()
{
    using namespace kiv::controls::calendar;
    if (!s_model_class) {
        kivclass* c = class_new("calendarstream_datamodel", as_method(&model_new), as_method(&model_free),
                                sizeof(t_calendarstream_datamodel), nullptr, atomtype_cant, 0);
        // The names are the messages that callers send to the model; "notify" is the one that
        // receives the store's "modified".
        const struct {
            method m;
            const char* name;
        } methods[] = {
            {as_method(&model_notify), "notify"},
            {as_method(&model_getnumcategories), "getnumcategories"},
            {as_method(&model_getcategoryreference), "getcategoryreference"},
            {as_method(&model_getnumitemsforcategory), "getnumitemsforcategory"},
            {as_method(&model_getdragdescription), "getdragdescription"},
            {as_method(&model_categoryitemdoubleclicked), "categoryitemdoubleclicked"},
            {as_method(&model_nothing), "categoryitemclicked"},
        };
        for (const auto& m : methods)
            class_addmethod(c, m.m, m.name, atomtype_cant, 0);
        class_register(ssym("nobox"), c);
        s_model_class = c;
    }
    if (s_stream_class)
        return;
    kivclass* c = class_new("calendarstream", as_method(&stream_new), as_method(&stream_free),
                            sizeof(t_calendarstream), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Has the box created from a dictionary, which stream_new fetches from its arguments and
    // cannot do without.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    // The type must agree with the function's parameters: "size" takes one float and "refresh"
    // takes nothing, while the cant entries are called directly with C arguments.
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&stream_newpatcherview), "newpatcherview", atomtype_cant},
        {as_method(&stream_freepatcherview), "freepatcherview", atomtype_cant},
        {as_method(&stream_vis), "patcherview_vis", atomtype_cant},
        {as_method(&stream_invis), "patcherview_invis", atomtype_cant},
        {as_method(&stream_size), "size", atomtype_float},
        {as_method(&stream_refresh), "refresh", 0},
        {as_method(&stream_getname), "getname", atomtype_cant},
        {as_method(&stream_setname), "setname", atomtype_cant},
        {as_method(&stream_notify), "notify", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    class_addattr(c, attr_offset_new("dragrole", ssym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_calendarstream, dragrole)));
    class_addattr(c, attr_offset_new("calendar", ssym("object"), 0, nullptr, nullptr,
                                     offsetof(t_calendarstream, calendar)));
    class_attr_addattr_parse(c, "patching_rect", "default", ssym("float64"), 0, "0. 0. 200. 200.");
    // On failure the class is freed and s_stream_class stays null, so stream_new refuses to make
    // boxes from it.
    if (class_register(ssym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_stream_class = c;
}
