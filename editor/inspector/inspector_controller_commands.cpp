// The patcher inspector controller's commands and their enablers.
#include <cstdio>

#include "classes/method_call.h"
#include "inspector/inspector_controller_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jstyle.h"
#include "kiv/jinspector_box.h"
#include "kiv/jstylefill.h"
#include "kiv/object.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/objectlist.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/jclassdefaults.h"
#include "kiv/obex.h"
#include "objects/obex_internal.h"

namespace kiv::editor::inspector {
namespace {

// Commands arrive with an untyped pointer, so the cast is unchecked: x must be the Controller the
// command was sent to.
Controller* self(void* x)
{
    return static_cast<Controller*>(x);
}

// Sets the check mark of a command's menu items, unless menu updates are off.
void checkmark(symbol* command, bool on)
{
    // The menu hooks are looked up on each call, and a hook that is not set makes the call a
    // no-op, so enablers may call this without checking whether a menu exists.
    t_jinspector_menus* m = jinspector_menus();
    if (m->setstate && !m->updates_off)
        m->setstate(command, on ? 1 : 0);
}

// The text counterpart of checkmark, with the same two conditions: the hook must be set and menu
// updates must not be off.
void menutext(symbol* command, const char* text)
{
    t_jinspector_menus* m = jinspector_menus();
    if (m->settext && !m->updates_off)
        m->settext(command, text);
}

// The command's items read "<verb> Attribute".
void attribute_menutext(symbol* command, const char* verb)
{
    // The pattern and the verb are translated separately and then joined, so the translated
    // pattern must keep its single %s. With no translation in effect, "Copy" gives "Copy
    // Attribute". Longer results are cut to fit the 256 bytes.
    char text[256];
    std::snprintf(text, sizeof text, gensym_tr("%s Attribute")->name, gensym_tr(verb)->name);
    menutext(command, text);
}

// The selection is looked up afresh each time. Callers compare a new result with a row they
// already hold to learn whether that row is still the selected one.
t_attreditor* row_of(Controller* x)
{
    return selected_row(x->insp);
}

// One frozen object is enough, so a row of three objects with one frozen counts as frozen. A null
// row gives false, which lets enablers pass row_of's result straight in.
bool any_frozen(t_attreditor* row)
{
    for (t_atom_long i = 0; row && i < objectlist_count(row->list); ++i)
        if (object_attr_frozen(row->list->members[i], row->name))
            return true;
    return false;
}

// Freezing captures each object's present value as the one it keeps, on its own copy of the
// attribute (other objects of the class are untouched).
void set_frozen(t_attreditor* row, bool on)
{
    // Unlike any_frozen this reads row at once, so callers must have checked it for null.
    for (t_atom_long i = 0; i < objectlist_count(row->list); ++i)
        object_attr_freeze(row->list->members[i], row->name, on ? 1 : 0);
}

// Does nothing while there is no inspector or no data view. The row itself must still be valid,
// which callers establish first when a value change may have rebuilt the inspector.
void redraw_row(Controller* x, t_attreditor* row)
{
    if (x->insp && x->insp->dv)
        jdataview_redrawrow(x->insp->dv, row);
}

// A true result also means that insp and its data view exist, because flag stays 0 otherwise.
// cmd_copy relies on this when it uses the view directly.
bool text_selected(Controller* x)
{
    char flag = 0;
    if (x->insp && x->insp->dv)
        jdataview_iscelltextselected(x->insp->dv, &flag);
    return flag != 0;
}

// The clipboard's data types: text (1) and copied attributes (16).
constexpr t_atom_long kClipText = 1;
// The types are bits tested with &, so a clipboard holding both kinds reports 17 (1 + 16) and
// passes either test.
constexpr t_atom_long kClipAttributes = 16;

// The caller owns the returned object and must free it. It may be null.
object* new_clipboard()
{
    return static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
}

// The clipboard's data types, read once.
t_atom_long clipboard_types(object* clip)
{
    // The method's result is a pointer-sized value that carries the bit set as an integer. A null
    // clip gives 0, meaning no types.
    return clip ? reinterpret_cast<t_atom_long>(object_method(clip, gensym("datatypes"))) : 0;
}

// Pasting text needs a cell that is open for editing, which is a different test from
// text_selected, used by cut and copy.
bool cell_edited(Controller* x)
{
    return x->insp && x->insp->dv && jdataview_iscellediting(x->insp->dv);
}

// Puts the row's attribute, as its first object holds it, on the clipboard as
// {"attributes": {name: value}}; a fill goes in as its entries under the attribute's name.
void copy_attribute(t_attreditor* row)
{
    object* first = attreditor_firstobject(row);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // On success av is a block this function has to free, as it does once the value has been
    // appended to the dictionary.
    if (!first || object_attr_getvalueof_ext(first, row->name, &ac, &av) != 0 || !av)
        return;
    t_dictionary* attributes = dictionary_new();
    // Only a value of exactly one object atom can be a fill dictionary. Lists and plain numbers or
    // symbols leave single null and are appended as atoms.
    object* single = ac == 1 && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    if (single && object_classname_compare(single, gensym("dictionary")))
        fill_appendtodictionary(reinterpret_cast<t_dictionary*>(single), row->name, attributes);
    else
        dictionary_appendatoms(attributes, row->name, ac, av);
    sysmem_freeptr(av);
    t_dictionary* top = dictionary_new();
    // From here attributes hangs inside top, so only top is freed at the end and attributes gets
    // no free of its own.
    dictionary_appenddictionary(top, gensym("attributes"), reinterpret_cast<object*>(attributes));
    if (object* clip = new_clipboard()) {
        object_method(clip, gensym("fromdictionary"), top);
        object_free(clip);
    }
    object_free(top);
}

// The named default of an object's attribute, or false.
bool named_default(object* o, symbol* name, t_atom_long& ac, atom*& av, bool& owned)
{
    // The count comes back as a long and is copied into ac only on success, so a failed call
    // leaves ac and owned as the caller set them.
    long n = 0;
    char allocated = 0;
    if (defaults_attr_getvalueof(o, name, &n, &av, &allocated) != 0 || !av)
        return false;
    ac = n;
    // The callee reports whether it allocated the atoms. The caller must free av only when owned
    // is true.
    owned = allocated != 0;
    return true;
}

// The frozen value of an object's attribute while it is frozen, or false.
bool frozen_value(object* o, symbol* name, t_atom_long& ac, atom*& av, bool& owned)
{
    owned = true;
    // The frozen test comes first, so an object that is not frozen is skipped without asking for a
    // value. The atoms returned here are the caller's to free.
    return object_attr_frozen(o, name) && object_attr_getvalueof_frozen(o, name, 1, &ac, &av) == 0 && av;
}

// Sets the row to the value of the first object of its list that has one, as the value cell
// would (one value change on the whole list), and redraws the row.
template <typename Source>
void set_from_first(Controller* x, t_attreditor* row, Source source)
{
    // If the first of three objects has no value but the second does, the second's value is set on
    // the whole row and the third is not asked. If none has one, the row is left alone.
    for (t_atom_long i = 0; i < objectlist_count(row->list); ++i) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        bool owned = false;
        if (!source(row->list->members[i], row->name, ac, av, owned))
            continue;
        const bool kept = jinspector_value_setvalue(x->insp, row, ac, av) == 0;
        if (owned)
            sysmem_freeptr(av);
        // Setting the value can rebuild the inspector or end the controller, so controller_alive
        // must be tested before x is read again, and row is used only if it is still the selected
        // row. The && order carries this.
        if (kept && controller_alive(x) && row_of(x) == row)
            redraw_row(x, row);
        return;
    }
}

// Class names are interned symbols, so comparing pointers is enough.
bool is_patcher(object* o)
{
    return o && object_classname(o) == gensym("jpatcher");
}

// The box of a box or of a box's object; null for anything else.
object* box_of(object* o)
{
    // Patchers are ruled out before the box test so that they give null, as the callers that tell
    // patchers from boxes expect.
    if (!o || is_patcher(o))
        return nullptr;
    if (jbox_isbox(o))
        return o;
    void* box = nullptr;
    // An object that lives in a box keeps that box under #B. When nothing is found, box stays null
    // and so does the result.
    object_obex_lookup(o, gensym("#B"), &box);
    return static_cast<object*>(box);
}

// The patcher an object lives in, or the object itself when it is a patcher.
object* patcher_of(object* o)
{
    if (is_patcher(o))
        return o;
    object* box = box_of(o);
    return box ? jbox_get_patcher(box) : nullptr;
}

// Null when the object has no patcher, for example when it is neither a patcher nor tied to a box.
// Callers then make their change without a transaction.
t_jpatchercontroller* controller_of(object* o)
{
    object* p = patcher_of(o);
    return p ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p)) : nullptr;
}

// The class prototype's value of the object's attribute, as a new block.
bool prototype_value(object* o, symbol* name, t_atom_long& ac, atom*& av)
{
    t_dictionary* proto = dictionary_prototypefromclass(object_class(o));
    long n = 0;
    atom* found = nullptr;
    if (!proto || dictionary_getatoms(proto, name, &n, &found) != 0 || n <= 0 || !found)
        return false;
    // The atoms found belong to the prototype dictionary, so they are copied into a block the
    // caller can free like the other default values. Three atoms give a block of 3 * sizeof(atom)
    // bytes.
    av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
    if (!av)
        return false;
    for (long i = 0; i < n; ++i)
        av[i] = found[i];
    ac = n;
    return true;
}

}  // namespace

// The default of the row as its first object has it, preferring its dynamic colour, then (every
// object styled) its inherited style value, then its named default, then its class prototype.
// The whole change is one undoable step.
void row_set_to_default(t_jinspector* insp, t_attreditor* row, bool patcher)
{
    object* first = attreditor_firstobject(row);
    const bool styled = objectlist_allhasstyle(row->list) != 0;
    // Returning here comes before the transaction is opened, so a row with no default to go back
    // to leaves no empty undo step.
    if (!first || !(row->hasprototype || styled))
        return;
    symbol* name = row->name;
    t_objectlist* list = row->list;
    t_jpatchercontroller* c = controller_of(first);
    // Each path below runs on to the matching endtransaction at the bottom. A return added in
    // between would leave the transaction open.
    if (c)
        jpatchercontroller_begintransaction(c, patcher ? "patcherattrchange" : "attrchange");
    t_atom_long ac = 0;
    atom* av = nullptr;
    bool owned = true;
    // A dynamic colour wins over everything else: found is then true, so the style branch and both
    // other lookups are passed over. Its atoms are freed below because owned starts out true.
    bool found = object_attr_dynamiccolor_getdefaultatoms(first, name, &ac, &av) == 0 && av;
    if (!found && styled) {
        // Boxes go through the list call, which is given the controller. Patchers, and objects
        // without a controller, are set to inherit one by one.
        if (c && !is_patcher(first)) {
            objectlist_setinherited(list, name, reinterpret_cast<object*>(c), 1);
        } else {
            // A patcher: its value before and after is what undo and redo set.
            if (c)
                jpatchercontroller_savepatcherattr(c, 0, name);
            // The loop has to sit between the two savepatcherattr calls, 0 before and 1 after, or
            // the saved values would not bracket the change.
            for (t_atom_long i = 0; i < objectlist_count(list); ++i)
                object_attr_setinherited(list->members[i], name, 1, 1);
            if (c)
                jpatchercontroller_savepatcherattr(c, 1, name);
        }
    } else {
        // Reached with a dynamic colour already found, or with a row whose objects are not all
        // styled. In the second case the named default is tried before the prototype.
        if (!found)
            found = named_default(first, name, ac, av, owned);
        if (!found) {
            owned = true;
            found = prototype_value(first, name, ac, av);
        }
        if (found)
            jinspector_value_setvalue(insp, row, ac, av);
        // A named default that was not allocated for the caller must not be freed here. Dynamic
        // colour atoms and the prototype copy are.
        if (owned)
            sysmem_freeptr(av);
    }
    if (c)
        jpatchercontroller_endtransaction(c);
}

// Gives code outside the unnamed namespace access to the attribute copy. It ignores any text
// selection, unlike cmd_copy.
void row_copy(t_attreditor* row)
{
    copy_attribute(row);
}

namespace {

void set_to_default(Controller* x, t_attreditor* row)
{
    // The inspector is remembered because the change may replace it. The redraw happens only if
    // the controller is alive, still has this inspector and still selects this row.
    t_jinspector* insp = x->insp;
    row_set_to_default(insp, row, x->patcher != nullptr);
    if (controller_alive(x) && x->insp == insp && row_of(x) == row)
        redraw_row(x, row);
}

// --- handlers

void* cmd_addattr(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (!x->insp)
        return nullptr;
    char name[64];
    // The counter is read and then advanced: at 3 the name is untitled_attr_3 and the next one
    // ends in 4.
    std::snprintf(name, sizeof name, "untitled_attr_%ld", static_cast<long>(x->insp->counter++));
    objectlist_addattr(x->inspectees, gensym(name), gensym("atom"), 0, 0, nullptr);
    // The attribute is added to the objects before its row is made, and selecting the view again
    // comes last, when both are in place.
    attreditor_new(&x->insp->rows, x->inspectees, gensym(name), 1, 0);
    jinspector_selectview(x->insp, x->viewindex);
    return reinterpret_cast<void*>(1);
}

void* cmd_removeattr(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    object* first = row ? attreditor_firstobject(row) : nullptr;
    // Both the row's first object and the first inspected object must carry the attribute as an
    // instance attribute. Attributes that come from the class are therefore not removed.
    if (!first || !object_attr_instanceattr(first, row->name) ||
        !object_attr_instanceattr(objectlist_getfirst(x->inspectees), row->name))
        return nullptr;
    symbol* name = row->name;
    objectlist_deleteattr(x->inspectees, name);
    // The row is still needed to find its section and its place in the view, so it leaves the view
    // first, then the table of editors, and is freed last. Freeing it earlier would leave both
    // holding a dead pointer.
    if (x->insp->dv)
        jdataview_deleterowfromsection(x->insp->dv, static_cast<t_jdataview_section*>(jinspector_sectionfromattreditor(x->insp, row)), row);
    hashtab_chuckkey(x->insp->rows.editors, name);
    attreditor_free(row);
    return reinterpret_cast<void*>(1);
}

void* cmd_freeze(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (t_attreditor* row = row_of(x)) {
        // A toggle over the whole row: with one of three objects frozen, the first call unfreezes
        // all three and the next freezes all three.
        set_frozen(row, !any_frozen(row));
        redraw_row(x, row);
    }
    return nullptr;
}

// Unlike freeze this is not a toggle, so running it on a row that is not frozen keeps it that way.
void* cmd_unfreeze(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (t_attreditor* row = row_of(x)) {
        set_frozen(row, false);
        redraw_row(x, row);
    }
    return nullptr;
}

void* cmd_showattrs(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (x->insp && x->insp->dv) {
        // The new state is the reverse of what the column shows now, and the preference gets the
        // same value, so the view and the preference agree.
        const t_atom_long shown = jdataview_colname_getvisible(x->insp->dv, gensym("attrname")) ? 0 : 1;
        jdataview_colname_setvisible(x->insp->dv, gensym("attrname"), shown);
        jinspector_prefs()->showattrs = shown;
    }
    return nullptr;
}

void* cmd_showheader(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (x->insp && x->insp->dv) {
        // A height of 0 is how a hidden header is recognised, so no separate flag is kept. Showing
        // it sets 24, hiding it sets 0.
        const bool hidden = jdataview_getcolumnheaderheight(x->insp->dv) == 0;
        jdataview_setcolumnheaderheight(x->insp->dv, hidden ? 24 : 0);
        jinspector_prefs()->showheader = hidden ? 1 : 0;
    }
    return nullptr;
}

// For table entries whose work is done by their enabler, such as setting a check mark. The table
// still needs a handler for them.
void* cmd_nothing(void*, symbol*, void*, void*, void*)
{
    return nullptr;
}

// Serves both undo and redo: the command's own symbol s is passed on, so the target tells them
// apart. Without a target the result is -1 rather than null.
void* cmd_undoredo(void* p, symbol* s, void* ac, void* av, void* rv)
{
    Controller* x = self(p);
    if (!x->target)
        return reinterpret_cast<void*>(-1);
    return pass_typed(x->target, s, ac, av, rv);
}

void* cmd_attr_ref(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    if (!row || !x->app)
        return nullptr;
    symbol* page = gensym("patcher");
    if (!x->patcher) {
        object* box = objectlist_getfirst(x->inspectees);
        object* inner = box ? jbox_get_object(box) : nullptr;
        page = inner ? object_classname(inner) : gensym("");
    }
    char file[512];
    // The file name is built from the class of the first inspected box's object, so a class named
    // slider gives slider.kivref.xml. For a patcher inspector the page is patcher.
    std::snprintf(file, sizeof file, "%s.kivref.xml", page->name);
    atom av[3];
    atom_setsym(av, gensym(file));
    atom_setsym(av + 1, gensym("reference"));
    atom_setsym(av + 2, row->name);
    // The application is asked first whether it has the method, and nothing happens if it does
    // not. The row's name is the third argument, after the file and "reference".
    if (zgetfn(x->app, gensym("showdoc")))
        object_method_typed(x->app, gensym("showdoc"), 3, av, nullptr);
    return nullptr;
}

void* cmd_sidebarpatcherinspector(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    x->showpatcher = x->showpatcher ? 0 : 1;
    jinspector_prefs()->showpatcher = x->showpatcher;
    // The flag and the preference must be updated before the selection is checked again, so that
    // the check runs with the new setting.
    inspectorcontroller_checkselection(&x->ob, 0);
    return nullptr;
}

void* cmd_revert(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    // The row keeps the value to go back to as revertcount atoms in revert. A null revert means
    // there is none.
    if (!row || !row->revert)
        return nullptr;
    jinspector_value_setvalue(x->insp, row, row->revertcount, row->revert);
    return nullptr;
}

// Works on the cell, not on the attribute as a whole; en_cut accordingly asks for selected text.
void* cmd_cut(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (row_of(x) && x->insp->dv)
        jdataview_cellcut(x->insp->dv);
    return nullptr;
}

void* cmd_copy(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    if (!row)
        return nullptr;
    // Selected text wins over the attribute. en_copy makes the same choice for the menu text, so
    // the two conditions must stay in step.
    if (text_selected(x))
        jdataview_cellcopy(x->insp->dv);
    else
        copy_attribute(row);
    return nullptr;
}

// Copied attributes go to every object of the row as one undoable step; text goes into the
// edited cell.
void* cmd_paste(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    object* clip = row ? new_clipboard() : nullptr;
    if (!clip)
        return nullptr;
    t_jinspector* insp = x->insp;
    // The old flag is kept rather than assumed to be 0, so a paste made during another value
    // change does not clear that change's mark.
    const char changing = insp->valuechange;
    insp->valuechange = 1;
    t_dictionary* d = nullptr;
    t_dictionary* attributes = nullptr;
    const t_atom_long types = clipboard_types(clip);
    // Attributes are preferred: types of 17 takes this branch. If the dictionary cannot be read or
    // holds no "attributes", control falls to the text branch, which needs the text bit and an
    // open cell. A null result from todictionary means success.
    if ((types & kClipAttributes) &&
        object_method(clip, gensym("todictionary"), &d) == nullptr && d &&
        dictionary_getdictionary(d, gensym("attributes"), reinterpret_cast<object**>(&attributes)) == 0 && attributes) {
        objectlist_apply(row->list, row->name, attributes);
        // The change may have rebuilt the inspector: redraw only a row it still shows.
        if (controller_alive(x) && x->insp == insp && row_of(x) == row)
            redraw_row(x, row);
    } else if ((types & kClipText) && cell_edited(x)) {
        jdataview_cellpaste(insp->dv);
    }
    // attributes lies inside d, so d can be freed only after objectlist_apply has run, and
    // attributes is not freed separately.
    if (d)
        object_free(d);
    object_free(clip);
    // insp is written only if the controller still holds it. If the paste replaced the inspector,
    // the remembered pointer may be dead and there is no flag to restore.
    if (controller_alive(x) && x->insp == insp)
        insp->valuechange = changing;
    return nullptr;
}

void* cmd_setnameddefault(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (t_attreditor* row = row_of(x))
        set_from_first(x, row, &named_default);
    return nullptr;
}

void* cmd_setdefault(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    // The settable test is repeated here, so the command does nothing on a locked row even when it
    // is run without its enabler.
    if (row && row_settable(row))
        set_to_default(x, row);
    return nullptr;
}

// An attribute control for the row's attribute is made above the box of the row's first object,
// which then is the view's selection.
void* cmd_makeselectedattr(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    object* box = row && !x->patcher ? box_of(attreditor_firstobject(row)) : nullptr;
    object* view = x->target;
    // The hook that makes the control may be unset, in which case the command does nothing.
    auto make = jinspector_views()->makeattrcontrol;
    if (!box || !view || !make)
        return nullptr;
    // Making the control may change the selection and rebuild the inspector: nothing of the row
    // is read afterwards.
    symbol* name = row->name;
    make(box, view, name);
    atom a;
    atom_setobj(&a, box);
    // The selection is set after the control is made and holds one atom, the original box, so it
    // replaces whatever making the control selected.
    object_attr_setvalueof(view, gensym("selectedboxes"), 1, &a);
    return nullptr;
}

// Puts the frozen value back as the row's present value; it does not change whether the attribute
// is frozen.
void* cmd_setfrozen(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    if (t_attreditor* row = row_of(x))
        set_from_first(x, row, &frozen_value);
    return nullptr;
}

void* cmd_closesidebar(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    // Both conditions are needed: an inspector that is not in a sidebar has nothing to close, and
    // the message goes to the target.
    if (x->sidebar && x->target)
        object_method(x->target, gensym("closesidebar"));
    return nullptr;
}

void* cmd_attr_reveal(void* p, symbol*, void*, void*, void*)
{
    Controller* x = self(p);
    // The list hook is preferred when it is set. Otherwise the target is asked to reveal the
    // objects, provided it has that method.
    if (x->inspectees && jeditor_collectionhooks()->showlist)
        jeditor_collectionhooks()->showlist(x->inspectees);
    else if (x->target && x->inspectees && zgetfn(x->target, gensym("revealobjects")))
        object_method(x->target, gensym("revealobjects"), x->inspectees);
    return nullptr;
}

// --- enablers

t_atom_long en_inspector(void* p, symbol*)
{
    // An enabler returns nonzero when its command can run. Some also set the menu text or check
    // mark as they answer, so asking has a visible effect.
    return self(p)->insp != nullptr;
}

t_atom_long en_row(void* p, symbol*)
{
    return row_of(self(p)) != nullptr;
}

t_atom_long en_always(void*, symbol*)
{
    return 1;
}

t_atom_long en_removeattr(void* p, symbol*)
{
    t_attreditor* row = row_of(self(p));
    object* first = row ? attreditor_firstobject(row) : nullptr;
    return first && object_attr_instanceattr(first, row->name);
}

t_atom_long en_freeze(void* p, symbol* s)
{
    t_attreditor* row = row_of(self(p));
    object* first = row ? attreditor_firstobject(row) : nullptr;
    const bool frozen = any_frozen(row);
    // The check mark is set before the answer is worked out, so it is cleared when no row is
    // selected and stays right when the command is disabled.
    checkmark(s, frozen);
    return first && !object_attr_attr_getlong(first, row->name, gensym("nofreeze")) && row_settable(row);
}

t_atom_long en_unfreeze(void* p, symbol*)
{
    return any_frozen(row_of(self(p)));
}

t_atom_long en_showattrs(void* p, symbol* s)
{
    Controller* x = self(p);
    checkmark(s, x->insp && x->insp->dv && jdataview_colname_getvisible(x->insp->dv, gensym("attrname")));
    return x->insp != nullptr;
}

t_atom_long en_showheader(void* p, symbol* s)
{
    Controller* x = self(p);
    checkmark(s, x->insp && x->insp->dv && jdataview_getcolumnheaderheight(x->insp->dv) != 0);
    return x->insp != nullptr;
}

// The check mark comes from the controller's own attrdetails, not from the data view, so it is
// right even before a view exists.
t_atom_long en_showattrdetails(void* p, symbol* s)
{
    Controller* x = self(p);
    checkmark(s, x->attrdetails != 0);
    return x->insp != nullptr;
}

t_atom_long en_undoredo(void* p, symbol* s)
{
    Controller* x = self(p);
    // The target knows its own undo state, so the question is passed on under the same command
    // symbol. No target means disabled.
    return x->target ? object_commandenabled(x->target, s) : 0;
}

t_atom_long en_cut(void* p, symbol*)
{
    Controller* x = self(p);
    return row_of(x) && text_selected(x);
}

t_atom_long en_copy(void* p, symbol* s)
{
    Controller* x = self(p);
    t_attreditor* row = row_of(x);
    if (!row)
        return 0;
    if (!text_selected(x)) {
        // With text selected the menu text is left as it is, since the command then copies the
        // text and not the attribute.
        attribute_menutext(s, "Copy");
    }
    return 1;
}

t_atom_long en_paste(void* p, symbol* s)
{
    Controller* x = self(p);
    if (!row_of(x))
        return 0;
    // A clipboard object is made for each query and freed before the answer is worked out; types
    // is a plain number and outlives it. If none could be made, types is 0 and paste is disabled.
    object* clip = new_clipboard();
    const t_atom_long types = clipboard_types(clip);
    if (clip)
        object_free(clip);
    if (types & kClipAttributes) {
        attribute_menutext(s, "Paste");
        return 1;
    }
    return (types & kClipText) && cell_edited(x);
}

t_atom_long en_makeselectedattr(void* p, symbol*)
{
    Controller* x = self(p);
    return row_of(x) && !x->patcher;
}

t_atom_long en_sidebarpatcherinspector(void* p, symbol* s)
{
    checkmark(s, self(p)->showpatcher != 0);
    return 1;
}

t_atom_long en_revert(void* p, symbol*)
{
    t_attreditor* row = row_of(self(p));
    // Needs a saved value, a present value that differs from it and a row that can be set, so
    // revert is off when it would change nothing.
    return row && row->revert && attreditor_changed(row) && row_settable(row);
}

t_atom_long en_setdefault(void* p, symbol*)
{
    t_attreditor* row = row_of(self(p));
    return row && row_settable(row) && (objectlist_anyhasstyle(row->list) || row->hasprototype);
}

t_atom_long en_setnameddefault(void* p, symbol*)
{
    t_attreditor* row = row_of(self(p));
    if (!row || !row_settable(row))
        return 0;
    // One object is enough: the command is on as soon as some object has a named default that its
    // present value does not match. Objects without a named default are passed over.
    for (t_atom_long i = 0; i < objectlist_count(row->list); ++i) {
        object* o = row->list->members[i];
        t_atom_long ac = 0;
        atom* av = nullptr;
        bool owned = false;
        if (named_default(o, row->name, ac, av, owned)) {
            if (owned)
                sysmem_freeptr(av);
            if (!defaults_comparevalue(o, row->name))
                return 1;
        }
    }
    return 0;
}

t_atom_long en_setfrozen(void* p, symbol*)
{
    t_attreditor* row = row_of(self(p));
    // Only a frozen row whose value has since changed has something to put back.
    return row && row_settable(row) && any_frozen(row) && attreditor_changed(row);
}

t_atom_long en_closesidebar(void* p, symbol*)
{
    return self(p)->sidebar;
}

t_atom_long en_titleenabler(void* p, symbol* s)
{
    Controller* x = self(p);
    // The view is asked for its focus only after checking that it has the method. No window view
    // counts as unfocused and clears the mark.
    checkmark(s, x->windowview && zgetfn(x->windowview, gensym("hasfocus")) &&
                     object_method(x->windowview, gensym("hasfocus")));
    return 1;
}

// One command's name with the functions that run it and that tell whether it can run.
struct CommandEntry {
    const char* name;
    command_handler_fn handler;
    command_enabler_fn enabler;
};

// Entries may share functions: undo and redo do, and copyattribute runs the same handler as copy
// but is enabled by the row alone and leaves the menu text untouched. A new command needs just a
// line here, since registration walks the whole table.
const CommandEntry kCommands[] = {
    {"addattr", &cmd_addattr, &en_inspector},
    {"removeattr", &cmd_removeattr, &en_removeattr},
    {"attr_reveal", &cmd_attr_reveal, &en_inspector},
    {"freeze", &cmd_freeze, &en_freeze},
    {"unfreeze", &cmd_unfreeze, &en_unfreeze},
    {"showattrs", &cmd_showattrs, &en_showattrs},
    {"showheader", &cmd_showheader, &en_showheader},
    {"showattrdetails", &cmd_nothing, &en_showattrdetails},
    {"undo", &cmd_undoredo, &en_undoredo},
    {"redo", &cmd_undoredo, &en_undoredo},
    {"cut", &cmd_cut, &en_cut},
    {"copy", &cmd_copy, &en_copy},
    {"copyattribute", &cmd_copy, &en_row},
    {"paste", &cmd_paste, &en_paste},
    {"attr_ref", &cmd_attr_ref, &en_row},
    {"makeselectedattr", &cmd_makeselectedattr, &en_makeselectedattr},
    {"sidebarpatcherinspector", &cmd_sidebarpatcherinspector, &en_sidebarpatcherinspector},
    {"revert", &cmd_revert, &en_revert},
    {"setdefault", &cmd_setdefault, &en_setdefault},
    {"setnameddefault", &cmd_setnameddefault, &en_setnameddefault},
    {"setfrozen", &cmd_setfrozen, &en_setfrozen},
    {"closesidebar", &cmd_closesidebar, &en_closesidebar},
    {"sidebarsearchbarenabler", &cmd_nothing, &en_always},
    {"titleenabler", &cmd_nothing, &en_titleenabler},
};

}  // namespace

// Call this while the class is being set up, with c the controller's class, because the handlers
// cast their first argument to Controller.
void controller_add_commands(kivclass* c)
{
    for (const CommandEntry& e : kCommands)
        class_addcommand(c, kiv::objects::as_method(e.handler), kiv::objects::as_method(e.enabler), nullptr,
                         e.name);
}

// Untyped handler arguments are turned back into a typed call: ac is a count carried in a pointer,
// av the atoms and rv the place for the result. The error code returns the same way, so success,
// 0, comes back as a null pointer.
void* pass_typed(object* to, symbol* s, void* ac, void* av, void* rv)
{
    const t_kiv_err err = object_method_typed(to, s, reinterpret_cast<t_atom_long>(ac), static_cast<atom*>(av),
                                              static_cast<atom*>(rv));
    return reinterpret_cast<void*>(static_cast<intptr_t>(err));
}

}  // namespace kiv::editor::inspector
