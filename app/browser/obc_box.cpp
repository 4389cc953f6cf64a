// The "obc" box: its attributes, the component of each view, and the filter, disclosure,
// scrolling and count messages.
#include <cstddef>

#include "browser/browser.h"
#include "browser/obc.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/jstacking.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Defines the box class that shows objects grouped by category, and answers its messages. A filter
// message runs the search, turns the result into sections with owned rows, and refreshes the
// current view's list. The box owns the sections, while each patcher view gets its own list
// component that reads them through a model. Open states pass from the old sections to the new
// ones, and also through a table shared by the lists, which is saved before the sections are
// replaced and read back afterwards. Messages that need a list do nothing, or return 0, when no
// component is current.
constexpr t_atom_ulong kObcBoxFlags = 67;
// Set only once registration has succeeded; until then obc_new refuses to make boxes.
kivclass* s_obc_class = nullptr;

// The rows are raw pointers, so they are freed before the section that holds them. The vector
// itself stays usable and empty.
void free_categories(std::vector<ObcCategory*>& categories)
{
    for (ObcCategory* c : categories) {
        for (t_objectinfo* info : c->rows)
            object_free(info);
        delete c;
    }
    categories.clear();
}

// Comparing pointers is enough because gensym gives one symbol for each text.
ObcCategory* category_named(t_obc* x, symbol* name)
{
    for (ObcCategory* c : *x->categories)
        if (c->name == name)
            return c;
    return nullptr;
}

// A missing digest is left unset, and the model looks it up when the row is drawn. Null means that
// the row object could not be made, and the filter then leaves that row out.
t_objectinfo* make_row(t_dictionary* entry)
{
    auto* info = static_cast<t_objectinfo*>(object_new_list(gensym("nobox"), gensym("obc_objectinfo"), 0, nullptr));
    if (!info)
        return nullptr;
    info->kind = gensym("object");
    symbol* s = nullptr;
    if (dictionary_getsym(entry, gensym("name"), &s) == 0 && s)
        info->name = s;
    s = nullptr;
    if (dictionary_getsym(entry, gensym("digest"), &s) == 0 && s)
        info->digest = s;
    info->description = entry;
    return info;
}

t_kiv_err obc_notify(t_obc* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void obc_nothing(t_obc*, object*) {}

void obc_newpatcherview(t_obc* x, object* view)
{
    if (!view)
        return;
    auto* c = new ObjectsByCategoryComponent(x);
    c->setVisible(true);
    x->components->add(view, c);
    // The message passes its arguments untyped, so the pointer is converted to the base class
    // here, while the compiler still knows both types.
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component*>(c));
}

// The current list saves its open states as it goes.
void obc_freepatcherview(t_obc* x, object* view)
{
    x->components->remove(view, [](ObjectsByCategoryComponent& c) { c.saveOpenness(); });
}

// Either output may be null. The caller takes over the array but not the symbols in it. With no
// categories, or when allocation fails, the names come back null, though the count is still set.
void obc_getcategories(t_obc* x, t_atom_long* count, symbol*** names)
{
    const auto n = static_cast<t_atom_long>(x->categories->size());
    if (count)
        *count = n;
    if (!names)
        return;
    *names = nullptr;
    if (n == 0)
        return;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(symbol*)) * static_cast<t_ptr_uint>(n)));
    if (!*names)
        return;
    for (t_atom_long i = 0; i < n; ++i)
        (*names)[i] = (*x->categories)[static_cast<size_t>(i)]->name;
}

void obc_scrolltocategory(t_obc* x, symbol* name)
{
    ObcCategory* c = category_named(x, name);
    if (ObjectsByCategoryComponent* list = x->components->current(); c && list)
        list->list().scrollToSectionHeader(c);
}

void obc_getname(t_obc* x, symbol** out)
{
    if (out)
        *out = x->selectedname;
}

void obc_performfilter(t_obc* x, t_objdata_filter filter, void* data, t_atom_long flags, t_atom_long count,
                       object** sources)
{
    ObjectsByCategoryComponent* c = x->components->current();
    // A fresh component has not yet been through a filter, so it has no states of its own to put
    // into the shared table.
    if (c && !c->isFresh())
        c->saveOpenness();
    t_hashtab* result = objdata_performfilter(filter, data, flags, count, sources);
    std::vector<ObcCategory*> old;
    // The swap empties the box's list at once, so a null result leaves no sections, while the old
    // ones stay readable for the copy below.
    old.swap(*x->categories);
    if (result) {
        t_linklist* names = objdata_categorynames(result);
        for (t_atom_long i = 0; i < linklist_getsize(names); ++i) {
            auto* name = static_cast<symbol*>(linklist_getindex(names, i));
            // A category that was not in the previous result starts open and showing all its rows,
            // from the defaults in ObcCategory.
            auto* section = new ObcCategory{name, {}};
            for (ObcCategory* before : old)
                if (before->name == name) {
                    section->open = before->open;
                    section->showsall = before->showsall;
                }
            void* list = nullptr;
            // A name without a list still becomes a section; the model hides its header because it
            // has no rows.
            if (hashtab_lookup(result, name, &list) == 0 && list) {
                auto* entries = static_cast<t_linklist*>(list);
                for (t_atom_long e = 0; e < linklist_getsize(entries); ++e)
                    if (t_objectinfo* row = make_row(static_cast<t_dictionary*>(linklist_getindex(entries, e))))
                        section->rows.push_back(row);
            }
            x->categories->push_back(section);
        }
        linklist_chuck(names);  // its symbols are not objects
    }
    // Must follow the loop, which reads the open states out of the old sections.
    free_categories(old);
    objdata_freefilterresult(result);
    if (c) {
        c->list().updateContent();
        c->setFresh(false);
        // Covers categories that skipped a filter. If "math" is closed, drops out of one result
        // and returns in the next, the old sections lack it and it starts open; the table still
        // says closed, so it closes here. Whether it shows all rows is not in the table, so that
        // returns to the default.
        c->restoreOpenness();
        // Restored sections change the rows the list shows.
        c->list().updateContent();
        c->list().repaint();
    }
}

// A null or empty name opens every section. A known name opens that section and closes the others,
// and an unknown one changes nothing.
void obc_disclosecategory(t_obc* x, symbol* name)
{
    ObjectsByCategoryComponent* c = x->components->current();
    if (!c)
        return;
    kiv::toolkit::HierarchicalListBox& list = c->list();
    if (!name || name == gensym("")) {
        for (ObcCategory* section : *x->categories)
            list.setHeaderOpen(section, true);
        return;
    }
    ObcCategory* chosen = category_named(x, name);
    if (!chosen)
        return;
    for (ObcCategory* section : *x->categories)
        list.setHeaderOpen(section, section == chosen);
    // Scrolls last, since opening and closing sections moves the headers.
    list.scrollToSectionHeader(chosen);
}

t_atom_long obc_count(t_obc* x)
{
    ObjectsByCategoryComponent* c = x->components->current();
    if (!c)
        return 0;
    kiv::toolkit::HierarchicalListBox& list = c->list();
    // Takes one list row per section as its header: 30 list rows with 4 sections count as 26
    // objects.
    return list.getNumRows() - static_cast<t_atom_long>(x->categories->size());
}

void* obc_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_obc_class || !d)
        return nullptr;
    auto* x = static_cast<t_obc*>(object_alloc(s_obc_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kObcBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new ViewComponents<ObjectsByCategoryComponent>;
    // These defaults come before the dictionary is processed, so that saved attributes replace
    // them and not the reverse.
    x->selectedname = gensym("");
    x->fontname = gensym("");
    x->dragrole = gensym("object");
    x->scrollpos = 0;
    x->categories = new std::vector<ObcCategory*>;
    attr_dictionary_process(x, d);
    // Called last, when the fields and attributes are in place.
    jbox_ready(&x->b);
    return x;
}

void obc_free(t_obc* x)
{
    jbox_free(&x->b);
    // The components go before the categories because their models read the sections through the
    // box.
    delete x->components;
    x->components = nullptr;
    free_categories(*x->categories);
    delete x->categories;
    x->categories = nullptr;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" void obc_initclass(void)
{
    // A repeated call does nothing once the class is registered.
    if (s_obc_class)
        return;
    kivclass* c = class_new("obc", as_method(&obc_new), as_method(&obc_free), sizeof(t_obc), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&obc_notify), "notify", atomtype_cant, 0);
    // These two messages are accepted and ignored.
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&obc_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_getcategories), "getcategories", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_scrolltocategory), "scrolltocategory", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_performfilter), "performfilter", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_disclosecategory), "disclosecategory", atomtype_cant, 0);
    class_addmethod(c, as_method(&obc_count), "count", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
    browser_attr(c, "fontname", "symbol", offsetof(t_obc, fontname));
    browser_attr(c, "selectedname", "symbol", offsetof(t_obc, selectedname));
    browser_attr(c, "dragrole", "symbol", offsetof(t_obc, dragrole));
    browser_attr(c, "scrollpos", "float64", offsetof(t_obc, scrollpos));
    if (class_register(gensym("box"), c) != 0) {
        // The static pointer is still null here, so a later call can try to register again.
        class_free(c);
        return;
    }
    s_obc_class = c;
}
