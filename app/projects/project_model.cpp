// The category model of the class "project": what the project view asks of it (categories,
// items, texts, flags and menus) and the clicks, drops and menu choices it hands back.
// Categories are the category name symbols.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jdrag.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_model.h"
#include "projects/project_window.h"
#include "projects/project_organize.h"

using kiv::objects::as_method;

namespace {

// Supplies the project view with categories and items and carries out what the user does there.
// Items are addressed by category and name and looked up again on each call, so a message about an
// item that has gone does nothing. Drops and deletions change the project and then set its update
// element. Around a rebuild of the view, the selection is stored in x->cachedselection and
// restored afterwards; while it is set, selecting an item doesn't clear the marks.
// project_class_addmodel binds the functions to the messages.
void* model_answer(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// A null project or a category without a dictionary gives an empty list, so callers can loop
// without checking.
std::vector<std::pair<symbol*, t_dataspec*>> model_items(t_project* x, symbol* category)
{
    t_dictionary* inner = x ? project_category_dictionary(x, category) : nullptr;
    return inner ? project_category_entries(inner) : std::vector<std::pair<symbol*, t_dataspec*>>{};
}

// Any null argument gives null, which lets callers pass on a selection that may be empty.
t_dataspec* model_item(t_project* x, symbol* category, symbol* name)
{
    return x && category && name ? project_spec_from_cat_item_impl(x, category, name, 0) : nullptr;
}

// A new array of symbol atoms with the names; -1 when there are none.
long names_out(const std::vector<symbol*>& names, long* count, atom** out)
{
    if (count)
        *count = long(names.size());
    if (out)
        *out = nullptr;
    if (names.empty())
        return -1;
    // The array comes from sysmem_newptrclear and passes to the caller, who has to free it.
    // Nothing is allocated for an empty list.
    if (out) {
        *out = reinterpret_cast<atom*>(sysmem_newptrclear(long(sizeof(atom) * names.size())));
        for (size_t i = 0; i < names.size(); ++i)
            atom_setsym(*out + i, names[i]);
    }
    return 0;
}

void* m_getnumcategories(t_project*)
{
    long count = 0;
    project_categories(&count);
    return model_answer(count);
}

void* m_getcategoryreference(t_project*, t_atom_long index)
{
    long count = 0;
    symbol* const* cats = project_categories(&count);
    // An index outside the list gives null. The categories don't depend on the project, so a view
    // can walk them from 0 to the count.
    return index >= 0 && index < count ? cats[index] : nullptr;
}

void* m_getnumitemsforcategory(t_project* x, symbol* category)
{
    return model_answer(t_atom_long(model_items(x, category).size()));
}

void* m_getitemsforcategory(t_project* x, symbol* category, long* count, atom** out)
{
    std::vector<symbol*> names;
    for (const auto& e : model_items(x, category))
        names.push_back(e.first);
    return model_answer(names_out(names, count, out));
}

void* m_getexplicititemsforcategory(t_project* x, symbol* category, long* count, atom** out)
{
    const auto items = model_items(x, category);
    std::vector<symbol*> names;
    for (const auto& e : items)
        if (e.second->isexplicit)
            names.push_back(e.first);
    // Minus one is answered only when the category has no items at all. With three items, none of
    // them explicit, the count is 0 and the array null, but the answer is 0.
    if (items.empty())
        return model_answer(names_out(names, count, out));
    names_out(names, count, out);
    return model_answer(0);
}

// The return value is null in either case. An unknown item leaves the out values untouched, so
// callers should clear them first.
void* m_getitemincategory(t_project* x, symbol* category, symbol* name, symbol** outname, symbol** outkind,
                          long* flags)
{
    t_dataspec* item = model_item(x, category, name);
    if (!item)
        return nullptr;
    if (outname)
        *outname = item->name;
    if (outkind)
        *outkind = item->kind ? item->kind : gensym("file");
    if (flags)
        *flags = project_item_flags(item);
    return nullptr;
}

void* m_getcategoryheadername(t_project*, symbol* category, symbol** out)
{
    std::string text = category ? category->name : "";
    // Upper case for the first character and lower case for the rest: "patchers" and "PATCHERS"
    // both give "Patchers". It works byte by byte.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char(i ? std::tolower(static_cast<unsigned char>(text[i])) : std::toupper(static_cast<unsigned char>(text[i])));
    if (out)
        *out = gensym(text.c_str());
    return nullptr;
}

void* m_getcategoryheadericon(t_project*, symbol*, symbol** out)
{
    if (out)
        *out = gensym("");
    return nullptr;
}

void* m_nothing(t_project*)
{
    return nullptr;
}

void* m_categoryitemdoubleclicked(t_project* x, symbol* category, symbol* name)
{
    if (t_dataspec* item = model_item(x, category, name))
        project_open_dataspec_vis(x, item, 1);
    return nullptr;
}

void* m_categoryitemselected(t_project* x, symbol* category, symbol* name)
{
    // Marks are kept while a rebuild has a selection stored, so an item selected again during it
    // doesn't wipe the marks set by m_linkaction. An ordinary selection clears them.
    if (!x->cachedselection)
        project_iterate_specs(x, &project_itfn_clearmarks, nullptr);
    // The item is null when nothing matches, and the details are then set for no item.
    project_setdetails(x, model_item(x, category, name), nullptr);
    return nullptr;
}

void* m_getitempathname(t_project* x, symbol* category, symbol* name, symbol** out)
{
    t_dataspec* item = model_item(x, category, name);
    if (!item || !out)
        return nullptr;
    *out = gensym(project_item_pathtext(x, item).c_str());
    return nullptr;
}

void* m_getdragdescription(t_project* x, symbol* category, symbol* name, symbol** outname, symbol** outkind)
{
    t_dataspec* item = model_item(x, category, name);
    // Only items added explicitly can be dragged; the others answer 0 and leave the out values
    // alone.
    if (!item || !item->isexplicit)
        return model_answer(0);
    if (outname)
        *outname = item->name;
    if (outkind)
        *outkind = item->kind;
    return model_answer(1);
}

// A path that leads to a folder succeeds with file empty, and m_dropfiles tells folders from files
// by that. Both results are cleared first, so a failed call leaves no old values behind.
bool resolve_drop(const atom* a, char* file, short* folder)
{
    symbol* s = atom_getsym(a);
    file[0] = '\0';
    *folder = 0;
    return s && s->name[0] && path_frompathname(s->name, folder, file) == 0;
}

void* m_candropfiles(t_project*, symbol* category, symbol* first, long count, atom* names)
{
    // Without a category only the first name is looked at, and it merely has to be non-empty; the
    // files themselves are sorted out on the drop.
    if (!category)
        return model_answer(first && first->name[0] ? 1 : 0);
    for (long i = 0; i < count; ++i) {
        char file[MAX_PATH_CHARS];
        short folder = 0;
        if (!resolve_drop(names + i, file, &folder))
            return model_answer(0);
        symbol* kind = nullptr;
        // An unknown file's kind is "file", which "other" takes.
        filekind_getname(file, folder, &kind);
        // One file of the wrong kind refuses the whole drop: with two patchers and a sound over a
        // category for patchers, the answer is 0.
        if (!kind || !kind->name[0] || !project_find_cat(category, kind))
            return model_answer(0);
    }
    return model_answer(1);
}

void* m_dropfiles(t_project* x, symbol* category, symbol* before, long count, atom* names)
{
    long added = 0;
    for (long i = 0; i < count; ++i) {
        char file[MAX_PATH_CHARS];
        short folder = 0;
        // An entry that can't be resolved is passed over and the others are still added.
        if (!resolve_drop(names + i, file, &folder))
            continue;
        if (!file[0]) {
            // For "addfolder" a null answer means success.
            if (object_method(x, gensym("addfolder"), model_answer(folder)) == nullptr)
                added = 1;
        } else if (project_add_file(x, file, folder, category ? before : nullptr, nullptr)) {
            added = 1;
        }
    }
    // One update serves the whole drop. The answer is a flag, so five added files also give 1.
    if (added)
        qelem_set(x->update);
    return model_answer(added);
}

bool from_own_view(t_project* x, t_jdrag* drag)
{
    object* o = drag ? jdrag_getobject(drag, 0) : nullptr;
    // The viewbox test keeps a project without a view from matching anything.
    return o && x->viewbox && o == x->viewbox;
}

bool category_accepts_drag(symbol* category, t_jdrag* drag)
{
    // A category is defined in one of two ways. If it lists accepted kinds, the drag has to match
    // one of them. If that list is empty, everything is accepted except the kinds on its excluded
    // list.
    const std::vector<symbol*> kinds = project_category_kinds(category, false);
    if (!kinds.empty()) {
        for (symbol* k : kinds)
            if (jdrag_matchdragrole(drag, k, 1))
                return true;
        return false;
    }
    for (symbol* k : project_category_kinds(category, true))
        if (jdrag_matchdragrole(drag, k, 1))
            return false;
    return true;
}

// Categories are tried in their fixed order and the first match wins, so that order decides where
// a drop outside any category goes.
symbol* first_accepting(t_jdrag* drag)
{
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i)
        if (category_accepts_drag(cats[i], drag))
            return cats[i];
    return nullptr;
}

void* m_item_acceptsdrag(t_project* x, symbol* category, symbol*, t_jdrag* drag)
{
    if (!drag)
        return model_answer(0);
    // With a sortmode other than 0, drags that began in this project's own view are refused; drags
    // from elsewhere are still judged by category.
    if (x->sortmode != 0 && from_own_view(x, drag))
        return model_answer(0);
    if (!category)
        return model_answer(first_accepting(drag) ? 1 : 0);
    return model_answer(category_accepts_drag(category, drag) ? 1 : 0);
}

void* m_item_dragdrop(t_project* x, symbol* category, symbol* target, t_jdrag* drag)
{
    if (!drag)
        return model_answer(0);
    object* source = jdrag_getobject(drag, 0);
    // Only the first string of the first dragged item is used, so one drop handles one name.
    symbol* dragged = gensym(jdrag_getitemstring(drag, 0, 0, 0));
    // Fills in category for the rest of the function when the drop landed outside any category.
    if (!category && !(category = first_accepting(drag)))
        return model_answer(0);
    symbol* role = source ? object_attr_getsym(source, gensym("dragrole")) : nullptr;
    return model_answer(project_model_drop(x, category, target, dragged, role, from_own_view(x, drag)));
}

void* m_getcontextualmenu(t_project* x, symbol* category, symbol* name, long* count, symbol*** out)
{
    // The item may be null here, for a click that isn't on an item; project_item_menu then chooses
    // the texts.
    const std::vector<std::string> texts = project_item_menu(x, model_item(x, category, name));
    if (count)
        *count = long(texts.size());
    if (out) {
        *out = reinterpret_cast<symbol**>(sysmem_newptrclear(long(sizeof(symbol*) * (texts.size() + 1))));
        for (size_t i = 0; i < texts.size(); ++i)
            (*out)[i] = gensym(texts[i].c_str());
    }
    return nullptr;
}

// The index counts the texts in the order m_getcontextualmenu returned them, so both sides have to
// agree on the same menu.
void* m_contextualmenuresult(t_project* x, symbol* category, symbol* name, t_atom_long index)
{
    if (t_dataspec* item = model_item(x, category, name))
        project_item_menuresult(x, item, category, index);
    return nullptr;
}

void* m_deleteitem(t_project* x, symbol* category, symbol* name)
{
    t_dataspec* item = model_item(x, category, name);
    if (!item || !item->isexplicit)
        return nullptr;
    // An item stays when its open document is its own patcher and that document names this project
    // as its project.
    if (item->document && object_attr_getobj(item->document, gensym("project")) == reinterpret_cast<object*>(x) &&
        item->document == item->patcher)
        return nullptr;
    project_delete_dataspec(x, item, 0);
    qelem_set(x->update);
    return nullptr;
}

void* m_regenerate_cacheselection(t_project* x, symbol* category, symbol* name)
{
    // Stores the record's address, not its name, and null when nothing was selected. Every call
    // should be followed by the restore message, which clears it.
    x->cachedselection = model_item(x, category, name);
    return nullptr;
}

void* m_regenerate_restoreselection(t_project* x)
{
    t_dataspec* item = x->cachedselection;
    if (item && x->viewbox) {
        // The remembered record may have gone with the rebuild: only a listed one is selected.
        symbol* category = project_category_forkind(item->kind ? item->kind : gensym("file"));
        for (const auto& e : model_items(x, category))
            if (e.second == item)
                object_method(x->viewbox, gensym("restoreselection"), category, e.first);
    }
    // Cleared after the view has restored its selection; from then on m_categoryitemselected
    // clears the marks again.
    x->cachedselection = nullptr;
    return nullptr;
}

void* m_linkaction(t_project* x, symbol* link)
{
    if (link != gensym("showparents") || !x->viewbox)
        return nullptr;
    symbol* category = nullptr;
    symbol* name = nullptr;
    // The view fills in both symbols. If it leaves them null, model_item finds nothing and the
    // link has no effect.
    object_method(x->viewbox, gensym("getselection"), &category, &name);
    t_dataspec* item = model_item(x, category, name);
    if (!item || !item->parents)
        return nullptr;
    // The marks are set before the update is requested, so the refresh finds them in place.
    project_mark_parents(x, item);
    qelem_set(x->update);
    return nullptr;
}

}  // namespace

void project_class_addmodel(kivclass* c)
{
    struct Row {
        const char* name;
        method fn;
    };
    const Row rows[] = {
        {"getnumcategories", as_method(&m_getnumcategories)},
        {"getcategoryreference", as_method(&m_getcategoryreference)},
        {"getnumitemsforcategory", as_method(&m_getnumitemsforcategory)},
        {"getitemsforcategory", as_method(&m_getitemsforcategory)},
        {"getexplicititemsforcategory", as_method(&m_getexplicititemsforcategory)},
        {"getimplicititemsforcategoryitem", as_method(&project_model_implicititems)},
        {"getitemincategory", as_method(&m_getitemincategory)},
        {"getcategoryheadername", as_method(&m_getcategoryheadername)},
        {"getcategoryheadericon", as_method(&m_getcategoryheadericon)},
        {"categoryitemclicked", as_method(&m_nothing)},
        {"categoryitemdoubleclicked", as_method(&m_categoryitemdoubleclicked)},
        {"categoryitemselected", as_method(&m_categoryitemselected)},
        {"headeritemclicked", as_method(&m_nothing)},
        {"headeritemselected", as_method(&m_nothing)},
        {"getitempathname", as_method(&m_getitempathname)},
        {"getdragdescription", as_method(&m_getdragdescription)},
        {"candropfiles", as_method(&m_candropfiles)},
        {"dropfiles", as_method(&m_dropfiles)},
        {"item_acceptsdrag", as_method(&m_item_acceptsdrag)},
        {"item_dragdrop", as_method(&m_item_dragdrop)},
        {"getcontextualmenu", as_method(&m_getcontextualmenu)},
        {"contextualmenuresult", as_method(&m_contextualmenuresult)},
        {"deleteitem", as_method(&m_deleteitem)},
        {"regenerate_cacheselection", as_method(&m_regenerate_cacheselection)},
        {"regenerate_restoreselection", as_method(&m_regenerate_restoreselection)},
        {"linkaction", as_method(&m_linkaction)},
    };
    // Senders pass plain C arguments under these names, so a function's parameters must match what
    // the view sends.
    for (const Row& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
}
