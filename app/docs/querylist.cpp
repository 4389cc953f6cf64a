// The "querylist" box: thirteen categories every query list shares, filled by the file browser's
// query kinds, with the same filters as the reference sidebar.
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "classes/method_call.h"
#include "docs/refbar.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jdrag.h"
#include "kiv/jstacking.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;
using kiv::toolkit::Section;

// Shows object-info records in collapsible sections inside a patcher box. The sections are built
// once, when the first box is made, by asking a "querykind" object for each category's names, and
// are then shared by the boxes. A new patcher view gets its own QueryListComponent, whose
// QueryListModel reads those sections for text, icons and painting. Rows exist only for marked
// records, so a filter must run before a list shows anything. The marks sit on the shared records,
// while the pattern text is kept per box.
constexpr t_atom_ulong kQueryListBoxFlags = 67;
kivclass* s_querylist_class = nullptr;

// The order here is the order of the sections and of the names querylist_getcategories returns.
// querylist_fill compares two of these names literally, so renaming them changes the kinds it
// assigns.
constexpr const char* kQueryListNames[] = {
    "objects",         "abstractions",      "dsp code generator", "vexlin code generator", "vexlin abstractions",
    "zuk abstractions", "poly abstractions", "pfft abstractions",  "clippings",             "patchers",
    "arvo",            "midi",              "audio"};

RefSections* s_querylist_sections = nullptr;

// The list box handles sections as opaque handles; here they are the addresses of RefSection
// records.
RefSection* querylist_section_of(Section s)
{
    return static_cast<RefSection*>(s);
}

// A category's names and class names, asked of a query kind made with its name, when the query
// kind can be made and answers "get".
void querylist_fill(RefSection* s)
{
    // Without the query kind class the section simply stays empty.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("querykind"));
    if (!c || !c->constructor)
        return;
    atom a;
    atom_setsym(&a, s->name);
    auto* kind = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("querykind"), 1, &a));
    if (!kind)
        return;
    // Preset so that a kind which does not answer "get" leaves the loop below with nothing to do.
    long count = 0;
    symbol** names = nullptr;
    symbol** classes = nullptr;
    if (zgetfn(kind, gensym("get")))
        object_method(kind, gensym("get"), &count, &names, &classes);
    for (long i = 0; names && i < count; ++i) {
        auto* info = static_cast<t_objectinfo*>(object_new_list(gensym("nobox"), gensym("obc_objectinfo"), 0, nullptr));
        if (!info)
            continue;
        info->name = names[i];
        // The pfft and poly categories override the reported class, which getSectionItem later
        // relies on to pick the patcher icon. Elsewhere the reported class is used, or "object"
        // when there is none: a name in "midi" with a null class becomes an "object".
        info->kind = s->name == gensym("pfft abstractions")   ? gensym("pfft_patcher")
                     : s->name == gensym("poly abstractions") ? gensym("poly_patcher")
                     : classes && classes[i]                   ? classes[i]
                                                               : gensym("object");
        s->items.push_back(info);
    }
    // Both arrays came from "get" and are released here; the records hold the symbols, not the
    // arrays.
    sysmem_freeptr(names);
    sysmem_freeptr(classes);
    object_free(kind);
}

void querylist_init()
{
    if (s_querylist_sections)
        return;
    s_querylist_sections = new RefSections;
    for (const char* name : kQueryListNames) {
        auto* s = new RefSection{gensym(name), gensym(name), 0, {}};
        // Replaces the record's default of open, so the sections start closed.
        s->open = 0;
        s->showsall = 0;
        querylist_fill(s);
        s_querylist_sections->push_back(s);
    }
}

// Keeps the pattern in the box and marks the shared records with it. The field must be one of the
// box's 64-byte buffers: a longer pattern is cut to 63 bytes, and the cut text is what gets
// matched. A null pattern counts as empty. The two filters do not combine; the last one run
// decides the marks.
void querylist_filter(t_querylist* x, char* field, symbol* pattern, bool contains)
{
    std::snprintf(field, 64, "%s", pattern ? pattern->name : "");
    refsections_filter(querylist_categories(), field, contains, false);
    reflist_refresh(x);
}

void querylist_perform_filter_contains(t_querylist* x, symbol* pattern)
{
    querylist_filter(x, x->contains, pattern, true);
}

void querylist_perform_filter_startswith(t_querylist* x, symbol* pattern)
{
    querylist_filter(x, x->startswith, pattern, false);
}

// Either pointer may be null. The array is newly allocated and handed to the caller; if that
// allocation fails, the count is still 13 but the names are null.
void querylist_getcategories(t_querylist*, t_atom_long* count, symbol*** names)
{
    constexpr auto n = static_cast<t_atom_long>(std::size(kQueryListNames));
    if (count)
        *count = n;
    if (!names)
        return;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(symbol*) * std::size(kQueryListNames))));
    for (t_atom_long i = 0; *names && i < n; ++i)
        (*names)[i] = gensym(kQueryListNames[i]);
}

void querylist_scrolltocategory(t_querylist* x, symbol* name)
{
    QueryListComponent* c = x->components->current();
    // Symbols are unique, so comparing addresses compares names. An unknown name, or a box without
    // a current view, scrolls nothing.
    for (RefSection* s : querylist_categories())
        if (c && s->name == name)
            c->list().scrollToSectionHeader(s);
}

t_kiv_err querylist_notify(t_querylist* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void querylist_nothing(t_querylist*, object*) {}

void querylist_newpatcherview(t_querylist* x, object* view)
{
    if (!view)
        return;
    reflist_newpatcherview<QueryListComponent>(x, view);
    // The empty pattern marks all records, so the new view starts with the full list. It also
    // clears the box's starts-with text.
    querylist_perform_filter_startswith(x, gensym(""));
}

void querylist_freepatcherview(t_querylist* x, object* view)
{
    x->components->remove(view);
}

void* querylist_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_querylist_class || !d)
        return nullptr;
    // Done before the box exists, so the shared sections are ready by the time a view asks for
    // them.
    querylist_init();
    auto* x = static_cast<t_querylist*>(object_alloc(s_querylist_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kQueryListBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new kiv::app::browser::ViewComponents<QueryListComponent>;
    // The defaults are set before the dictionary is processed, so that saved attribute values
    // replace them and not the reverse.
    x->contains[0] = x->startswith[0] = 0;
    x->selectedname = gensym("");
    x->fontname = gensym("");
    x->scrollpos = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// Frees the box and its components but leaves the shared sections alone, as other query lists use
// them.
void querylist_free(t_querylist* x)
{
    jbox_free(&x->b);
    delete x->components;
    x->components = nullptr;
}

}  // namespace

const RefSections& querylist_categories()
{
    // An empty list stands in before the first box is made, so callers can loop without a null
    // check.
    static const RefSections none;
    return s_querylist_sections ? *s_querylist_sections : none;
}

juce::String QueryListModel::getSectionHeaderName(Section s)
{
    return querylist_section_of(s) ? kiv::utf8_string(querylist_section_of(s)->name->name) : juce::String();
}

void QueryListModel::getSectionItem(Section s, int row, juce::Image& icon, juce::Image* secondIcon, juce::String& text,
                                    juce::String& detail)
{
    icon = {};
    if (secondIcon)
        *secondIcon = {};
    text = detail = {};
    t_objectinfo* info = refsection_marked_item(querylist_section_of(s), row);
    if (!info)
        return;
    text = kiv::utf8_string(info->name->name);
    // The digest is looked up when a row is first needed and kept in the record, which spares
    // filling the list from reading reference pages. A class without a digest is looked up again
    // next time.
    if (!info->digest)
        if (t_dictionary* classinfo = object_refpage_get_class_info_fromclassname(info->name)) {
            symbol* digest = nullptr;
            if (dictionary_getsym(classinfo, gensym("digest"), &digest) == 0 && digest)
                info->digest = digest;
            info->description = classinfo;
        }
    if (info->digest)
        detail = kiv::utf8_string(info->digest->name);
    // Both patcher kinds share the plain patcher icon.
    const bool patcher = info->kind == gensym("pfft_patcher") || info->kind == gensym("poly_patcher");
    icon = refsection_kind_icon(patcher ? gensym("patcher") : info->kind);
}

void QueryListModel::sectionItemClicked(Section s, int row, const juce::MouseEvent&)
{
    // Treats a click like a selection change, so it sets selectedname even on a row already
    // selected.
    selectedRowsChangedInSection(s, row);
}

void QueryListModel::sectionItemDoubleClicked(Section s, int row, const juce::MouseEvent&)
{
    t_objectinfo* info = refsection_marked_item(querylist_section_of(s), row);
    if (!info)
        return;
    // A double-click is announced as a drag: the record becomes the drag's source, and whatever is
    // attached to the box receives "fakedrag" with it.
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, &info->ob, nullptr);
    object_notify(box_, gensym("fakedrag"), drag);
}

void QueryListModel::selectedRowsChangedInSection(Section s, int row)
{
    // A row without a marked record leaves the attribute as it was.
    if (t_objectinfo* info = refsection_marked_item(querylist_section_of(s), row))
        object_attr_setsym(box_, gensym("selectedname"), info->name);
}

bool QueryListModel::paintSectionRowItem(Section s, int row, juce::Graphics& g, int width, int height, bool selected)
{
    QueryListComponent* c = box_->components->current();
    return paintItemRow(c ? &c->list() : nullptr, s, row, g, width, height, selected);
}

bool QueryListModel::paintSectionHeader(Section s, juce::Graphics& g, int width, int height, bool highlighted)
{
    QueryListComponent* c = box_->components->current();
    kiv::app::KivLookAndFeel* look = lookOf(c ? &c->list() : nullptr);
    RefSection* r = querylist_section_of(s);
    // False tells the caller that nothing was painted.
    if (!look || !r)
        return false;
    // The count is of marked records, so it follows the filter: "midi (3)" when three of them
    // pass.
    const juce::String label = getSectionHeaderName(s) + " (" + juce::String(r->marked) + ")";
    const juce::String more = sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
    look->paintSectionHeader(g, width, height, highlighted, label, true, isSectionOpen(s), getSectionHeaderFont(s), more,
                             true);
    return true;
}

}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" void querylist_initclass(void)
{
    if (s_querylist_class)
        return;
    kivclass* c = class_new("querylist", as_method(&querylist_new), as_method(&querylist_free), sizeof(t_querylist),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Makes the constructor receive a dictionary, without which querylist_new returns null.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&querylist_notify), "notify", atomtype_cant, 0);
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&querylist_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&querylist_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&querylist_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&querylist_perform_filter_contains), "perform_filter_contains",
                    atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&querylist_perform_filter_startswith), "perform_filter_startswith",
                    atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&querylist_getcategories), "getcategories", atomtype_cant, 0);
    class_addmethod(c, as_method(&querylist_scrolltocategory), "scrolltocategory", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
    using kiv::app::browser::browser_attr;
    // These tie attributes to struct fields by offset, so a field's type must keep matching the
    // type named here.
    browser_attr(c, "fontname", "symbol", offsetof(t_querylist, fontname));
    browser_attr(c, "selectedname", "symbol", offsetof(t_querylist, selectedname));
    browser_attr(c, "scrollpos", "float64", offsetof(t_querylist, scrollpos));
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so querylist_new refuses to make a box until registration has succeeded, and a
    // failed call can be repeated.
    s_querylist_class = c;
}
