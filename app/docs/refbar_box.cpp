// The "refbar" box: its sections built from a class's information or from a dictionary's
// categories, its filters, and the component of each view.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "docs/refbar.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kRefbarBoxFlags = 67;
// Stays null until refbar_initclass has registered the class in full, and refbar_new returns null
// while it is unset.
kivclass* s_refbar_class = nullptr;

// The key names both the dictionary category and the section, the label is translated for display,
// and the role becomes the kind of each record, which later decides its icon and what opening it
// does.
struct RefbarSectionKind {
    const char* key;
    const char* label;
    const char* role;  // null: none
};

// Table order is the order of the sections in the box. "options" has no category of its own:
// refbar_build_category reads it out of "attributes". For "seealsos" the null role does not mean
// records without a kind, since each group's name is used instead.
constexpr RefbarSectionKind kRefbarSections[] = {
    {"inlets", "Inlets", nullptr},          {"outlets", "Outlets", nullptr},
    {"objargs", "Arguments", "argument"},   {"methods", "Messages", "message"},
    {"attributes", "Attributes", "attribute"}, {"options", "Fixed Attributes", "option"},
    {"examples", "Examples", nullptr},      {"seealsos", "See Also", nullptr},
    {"tags", "Tags", nullptr},              {"constructors", "Constructors", nullptr},
};

// The section owns its records, so these go first, then the section itself. The table holds the
// same pointers without owning them and must be cleared in step, or a lookup by name would reach a
// deleted section. Both containers survive, ready to be filled again.
void refbar_drop_sections(t_refbar* x)
{
    for (RefSection* s : *x->sections) {
        refsection_free_items(s);
        delete s;
    }
    x->sections->clear();
    x->table->clear();
}

// Builds one record from a name, a role and the dictionary that documents it. Returns null when
// the object can't be made, and refbar_add_items then leaves that key out. The record belongs to
// the section it is put in and is freed with it.
t_objectinfo* refbar_record(t_refbar* x, symbol* name, symbol* role, t_dictionary* docs)
{
    auto* info = static_cast<t_objectinfo*>(object_new_list(gensym("nobox"), gensym("obc_objectinfo"), 0, nullptr));
    if (!info)
        return nullptr;
    info->name = name;
    info->classnamespace = x->classnamespace;
    info->kind = role;
    info->link = nullptr;
    // Must come after the fields are set: it looks the entry up by name and branches on kind. For
    // the kind "object" it also replaces the namespace just assigned, and for "url" it fills the
    // link.
    objectinfo_getdocinfo(info, docs);
    return info;
}

// One record per key of the dictionary but "OBJARG_NAME", or of the keys given.
void refbar_add_items(t_refbar* x, RefSection* s, t_dictionary* d, symbol* role, const std::vector<symbol*>* only)
{
    long n = 0;
    symbol** keys = nullptr;
    // With a list of keys given, d still supplies the documentation but its keys are not fetched,
    // so keys stays null and nothing is released at the end.
    if (!only)
        dictionary_getkeys_ordered(d, &n, &keys);
    const long count = only ? static_cast<long>(only->size()) : n;
    for (long i = 0; i < count; ++i) {
        symbol* key = only ? (*only)[static_cast<size_t>(i)] : keys[i];
        if (key == gensym("OBJARG_NAME"))
            continue;
        if (t_objectinfo* info = refbar_record(x, key, role, d))
            s->items.push_back(info);
    }
    if (keys)
        dictionary_freekeys(d, n, keys);
}

// Puts the section in two places: the vector, which owns it and gives the order, and the table,
// which finds it by name. It starts open, with "shows all" off. Rows appear only once
// refsections_filter has counted the marked records.
RefSection* refbar_new_section(t_refbar* x, symbol* name, symbol* label)
{
    auto* s = new RefSection{name, label, 0, {}};
    s->open = 1;
    s->showsall = 0;
    x->sections->push_back(s);
    (*x->table)[name] = s;
    return s;
}

// Returns null for a null dictionary, a missing key or a value that is not a dictionary, so
// callers can pass a result straight on and test only once. The result still belongs to its parent
// and must not be freed.
t_dictionary* refbar_subdictionary(t_dictionary* d, symbol* key)
{
    object* found = nullptr;
    if (!d || dictionary_getdictionary(d, key, &found) != 0 || !found)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(found);
}

// The section is made before the category is looked up, so a class without, say, "examples" still
// gets an empty section of that name. It stays out of sight because a section with no marked rows
// hides its header.
void refbar_build_category(t_refbar* x, t_dictionary* info, const RefbarSectionKind& kind, symbol* label)
{
    symbol* key = gensym(kind.key);
    symbol* name = key == gensym("options") ? gensym("attributes") : key;
    RefSection* s = refbar_new_section(x, name, label);
    t_dictionary* d = refbar_subdictionary(info, name);
    if (!d)
        return;
    symbol* role = kind.role ? gensym(kind.role) : nullptr;
    // This category is nested one level deeper: group name, then entries. The group name becomes
    // the kind of its records, so entries under a "tutorial" group are later opened as tutorials
    // by objectinfo_open.
    if (key == gensym("seealsos")) {
        long n = 0;
        symbol** groups = nullptr;
        dictionary_getkeys_ordered(d, &n, &groups);
        for (long i = 0; i < n; ++i)
            if (t_dictionary* group = refbar_subdictionary(d, groups[i]))
                refbar_add_items(x, s, group, groups[i], nullptr);
        if (groups)
            dictionary_freekeys(d, n, groups);
        return;
    }
    if (name != gensym("attributes")) {
        refbar_add_items(x, s, d, role, nullptr);
        return;
    }
    // "attributes" holds both: an entry's "option" (0 when missing) picks its section.
    const bool options = key == gensym("options");
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    // Keys are sorted out first and records made afterwards, so that refbar_add_items creates only
    // those that belong to this section.
    std::vector<symbol*> taken;
    for (long i = 0; i < n; ++i) {
        t_dictionary* entry = keys[i] == gensym("OBJARG_NAME") ? nullptr : refbar_subdictionary(d, keys[i]);
        if (!entry)
            continue;
        // Reset for each entry, so one without "option" counts as 0 and can't inherit the value of
        // the entry before it. With option 1, the "options" pass takes the key (true == true) and
        // the "attributes" pass leaves it (true == false), so no entry lands in both.
        t_atom_long option = 0;
        dictionary_getlong(entry, gensym("option"), &option);
        if ((option != 0) == options)
            taken.push_back(keys[i]);
    }
    if (keys)
        dictionary_freekeys(d, n, keys);
    refbar_add_items(x, s, d, role, &taken);
}

// Fills an empty box from the class named by objectname and classnamespace, so both must be set
// before the call. An unknown class leaves the box without sections.
void refbar_build(t_refbar* x)
{
    t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(x->classnamespace, x->objectname);
    if (!info)
        return;
    for (const RefbarSectionKind& kind : kRefbarSections) {
        // Only the label changes for this namespace. The section's name stays "attributes", so
        // lookups by name are unaffected.
        const bool dynamic = x->classnamespace == gensym("wusk") && std::strcmp(kind.key, "attributes") == 0;
        refbar_build_category(x, info, kind, gensym_tr(dynamic ? "Dynamic Attributes" : kind.label));
    }
}

// Stores the pattern in the given field, which must hold 64 bytes, and filters with the stored
// copy, so only the first 63 characters count. A null pattern becomes empty and marks every
// record. Marks are worked out afresh each time, so the two kinds of filter don't combine: the
// last call decides.
void refbar_filter(t_refbar* x, char* field, symbol* pattern, bool contains)
{
    std::snprintf(field, 64, "%s", pattern ? pattern->name : "");
    refsections_filter(*x->sections, field, contains, true);
    reflist_refresh(x);
}

void refbar_perform_filter_contains(t_refbar* x, symbol* pattern)
{
    refbar_filter(x, x->contains, pattern, true);
}

void refbar_perform_filter_startswith(t_refbar* x, symbol* pattern)
{
    refbar_filter(x, x->startswith, pattern, false);
}

// Replaces whatever the box showed with one section per key, each filled with records of kind
// "object". A null dictionary just empties the box. A key whose value is not a dictionary still
// gets its section, without rows. It runs no filter, so marking the new records is left to a later
// filter call.
void refbar_dictionary_categories(t_refbar* x, t_dictionary* d)
{
    refbar_drop_sections(x);
    if (!d)
        return;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        RefSection* s = refbar_new_section(x, keys[i], gensym_tr(keys[i]->name));
        if (t_dictionary* category = refbar_subdictionary(d, keys[i]))
            refbar_add_items(x, s, category, gensym("object"), nullptr);
    }
    if (keys)
        dictionary_freekeys(d, n, keys);
    for (RefSection* s : *x->sections)
        for (t_objectinfo* info : s->items)
            info->kind = gensym("object");
}

// Hands out section names in display order. Either output may be null. The array is allocated here
// and not kept, so the caller must free it. It is null when there are no sections or the
// allocation fails, while the count is still the number of sections, so test the pointer before
// reading names.
void refbar_getcategories(t_refbar* x, t_atom_long* count, symbol*** names)
{
    const auto n = static_cast<t_atom_long>(x->sections->size());
    if (count)
        *count = n;
    if (!names)
        return;
    *names = n ? reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(symbol*) * static_cast<size_t>(n))))
               : nullptr;
    for (t_atom_long i = 0; *names && i < n; ++i)
        (*names)[i] = (*x->sections)[static_cast<size_t>(i)]->name;
}

// Does nothing when the name is unknown or no view is current.
void refbar_scrolltocategory(t_refbar* x, symbol* name)
{
    const auto found = x->table->find(name);
    if (RefbarComponent* c = x->components->current(); c && found != x->table->end())
        c->list().scrollToSectionHeader(found->second);
}

t_kiv_err refbar_notify(t_refbar* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Registered for both visibility messages, so they are accepted without any effect on the box.
void refbar_nothing(t_refbar*, object*) {}

void refbar_newpatcherview(t_refbar* x, object* view)
{
    if (!view)
        return;
    reflist_newpatcherview<RefbarComponent>(x, view);
    // The empty pattern marks every record, which gives the sections rows to show. Marks live in
    // the box's records and not in the view, so a new view also resets a filter already in force.
    refbar_perform_filter_startswith(x, gensym(""));
}

// A view lets go of its component: the box forgets it, so no later message reaches it.
void refbar_freepatcherview(t_refbar* x, object* view)
{
    x->components->remove(view);
}

// Answers with two atoms, the section's name and then the item's, in the order
// selectedRowsChangedInSection writes them. If no room can be had it returns -1 and leaves the
// caller's count as it was.
t_kiv_err refbar_getselecteditem(t_refbar* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    long count = ac ? static_cast<long>(*ac) : 0;
    if (!ac || !av || atom_alloc_array(2, &count, av, &allocated) != 0 || !*av)
        return -1;
    *ac = 2;
    (*av)[0] = x->selecteditem[0];
    (*av)[1] = x->selecteditem[1];
    return 0;
}

// Always writes both atoms, filling missing ones with the empty symbol: one atom given sets the
// section and clears the item, none clears both. No half of an older selection is left behind.
t_kiv_err refbar_setselecteditem(t_refbar* x, void*, t_atom_long ac, atom* av)
{
    for (int i = 0; i < 2; ++i)
        atom_setsym(&x->selecteditem[i], ac > i && av ? atom_getsym(av + i) : gensym(""));
    return 0;
}

void* refbar_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_refbar_class || !d)
        return nullptr;
    auto* x = static_cast<t_refbar*>(object_alloc(s_refbar_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kRefbarBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new kiv::app::browser::ViewComponents<RefbarComponent>;
    x->contains[0] = x->startswith[0] = 0;
    x->selectedname = gensym("");
    x->fontname = gensym("");
    x->scrollpos = 0;
    x->objectname = gensym("");
    x->classnamespace = gensym("");
    x->sections = new RefSections;
    x->table = new std::map<symbol*, RefSection*>;
    atom_setsym(&x->selecteditem[0], gensym(""));
    atom_setsym(&x->selecteditem[1], gensym(""));
    // Every field has its default by now, because this step overwrites them with attributes from
    // the dictionary. Defaults set later would wipe what was saved.
    attr_dictionary_process(x, d);
    if (!x->classnamespace || !x->classnamespace->name[0])
        x->classnamespace = gensym("box");
    if (!x->objectname)
        x->objectname = gensym("");
    // Needs the final objectname and classnamespace, so it follows both the attributes and their
    // fallbacks.
    refbar_build(x);
    jbox_ready(&x->b);
    return x;
}

// The views' components go before the sections, since their list models read sections and records
// while they exist. The containers are deleted last, after refbar_drop_sections has used them to
// reach what they own.
void refbar_free(t_refbar* x)
{
    jbox_free(&x->b);
    delete x->components;
    x->components = nullptr;
    refbar_drop_sections(x);
    delete x->sections;
    delete x->table;
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" void refbar_initclass(void)
{
    if (s_refbar_class)
        return;
    for (const char* s : {"option", "options", "wom_dsp", "wusk", "wuskobject", "womobject"})
        gensym(s);
    kivclass* c = class_new("refbar", as_method(&refbar_new), as_method(&refbar_free), sizeof(t_refbar), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&refbar_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&refbar_dictionary_categories), "dictionary_categories", atomtype_cant, 0);
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&refbar_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&refbar_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&refbar_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&refbar_perform_filter_contains), "perform_filter_contains", atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&refbar_perform_filter_startswith), "perform_filter_startswith",
                    atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&refbar_getcategories), "getcategories", atomtype_cant, 0);
    class_addmethod(c, as_method(&refbar_scrolltocategory), "scrolltocategory", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
    using kiv::app::browser::browser_attr;
    browser_attr(c, "fontname", "symbol", offsetof(t_refbar, fontname));
    browser_attr(c, "selectedname", "symbol", offsetof(t_refbar, selectedname));
    // Uses accessors because its two atoms are padded or copied as a pair; the attributes around
    // it map straight to a field by offset.
    class_addattr(c, attribute_new("selecteditem", gensym("atom"), 0, as_method(&refbar_getselecteditem),
                                   as_method(&refbar_setselecteditem)));
    browser_attr(c, "scrollpos", "float64", offsetof(t_refbar, scrollpos));
    browser_attr(c, "objectname", "symbol", offsetof(t_refbar, objectname));
    browser_attr(c, "classnamespace", "symbol", offsetof(t_refbar, classnamespace));
    // On failure the class is freed and s_refbar_class stays null, so no box can be made from it
    // and a later call may try again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_refbar_class = c;
}
