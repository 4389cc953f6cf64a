/*
 * Keeps a box attached to one registered dictionary and keeps one tree component per patcher view
 * in step with it. Messages that choose a dictionary end in view_by_name, which looks the name up,
 * swaps the retained pointer under the locks and sets the rebuild element; a "modified"
 * notification from that dictionary sets the same element. The element runs rebuild_views, where
 * the components look the dictionary up again by name, so no dictionary pointer passes between the
 * two steps. dictview_box_initclass must have registered the class before a box can be made.
 */
#include "dictview/dictview_box.h"

#include "classes/method_call.h"
#include "dictview/dictview_component.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/jconvert.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "valueobj/valueobj.h"

namespace kiv::controls::dictview {
namespace {

using kiv::objects::as_method;

// First inlet is the box; no box drawn; grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;

kivclass* s_dictview_class = nullptr;

void rebuild_views(t_dictview* x)
{
    for (auto& [view, component] : *x->views)
        component->regenerate();
}

// The lookup returns the dictionary already retained, and that reference becomes the one
// x->dictionary owns. An unknown name posts an error and leaves the present dictionary and name in
// place; a null name is ignored.
void view_by_name(t_dictview* x, symbol* name)
{
    if (!name)
        return;
    t_dictionary* found = dictobj_findregistered_retain(name);
    if (!found) {
        object_error(&x->b.b_ob, "no dictionary named %s", name->name);
        return;
    }
    // Changes from several threads take turns, so the box stays attached to the one it holds.
    systhread_mutex_lock(x->swapping);
    // Taken inside swapping and held just for the two assignments: dictview_notify and
    // dictview_name lock it too, so it must be free again before the attach and detach calls
    // below.
    systhread_mutex_lock(x->mutex);
    t_dictionary* previous = x->dictionary;
    x->dictionary = found;
    x->name = name;
    systhread_mutex_unlock(x->mutex);
    if (previous && previous != found)
        object_detach_byptr(x, previous);
    if (previous != found)
        object_attach_byptr_register(x, found, gensym("box"));
    // Naming the same dictionary twice leaves previous equal to found. The attachment then stays
    // as it is, but the lookup has added a second reference, and this release brings the box's
    // share back to one.
    if (previous)
        dictobj_release(previous);
    systhread_mutex_unlock(x->swapping);
    qelem_set(x->rebuild);
}

// Turns a dictionary pointer into a name, since the box and its components work by name. The
// reference the box keeps comes from the lookup in view_by_name, not from d.
void dictview_setdictionary(t_dictview* x, t_dictionary* d)
{
    if (!d)
        return;
    symbol* name = dictobj_namefromptr(d);
    if (!name || !name->name[0]) {
        name = nullptr;
        // An unnamed dictionary has to be registered before it can be looked up. The null name
        // goes in by address to be filled in; should it stay null, view_by_name returns without a
        // change.
        dictobj_register(d, &name);
    }
    view_by_name(x, name);
}

// Looks the current name up afresh, so a different dictionary since registered under that name
// replaces the one held.
void dictview_bang(t_dictview* x)
{
    symbol* name = dictview_name(x);
    if (name && name->name[0])
        view_by_name(x, name);
}

void expand_now(t_dictview* x, symbol*, short ac, atom* av)
{
    for (auto& [view, component] : *x->views)
        component->expand(ac, av);
}

void expandall_now(t_dictview* x, symbol*, short, atom*)
{
    for (auto& [view, component] : *x->views)
        component->expandAll();
}

// The work is put off to expand_now with defer because it changes JUCE components, which belong to
// the message thread.
void dictview_expand(t_dictview* x, symbol* s, long ac, atom* av)
{
    defer(x, as_method(&expand_now), s, static_cast<short>(ac), av);
}

void dictview_expandall(t_dictview* x, symbol* s, long ac, atom* av)
{
    defer(x, as_method(&expandall_now), s, static_cast<short>(ac), av);
}

// Registered for mousedown so that the box itself does nothing with a click; folding is done by
// the tree rows in BranchItem::itemClicked.
void dictview_nothing(t_dictview*) {}
void dictview_nothing_view(t_dictview*, object*) {}

t_kiv_err dictview_notify(t_dictview* x, symbol* s, symbol* msg, void* sender, void* data)
{
    static symbol* const s_modified = gensym("modified");
    // The rebuild looks the dictionary up by its name again. Nothing is attached or detached
    // here: the notification may come with the dictionary's own locks held.
    if (msg == s_modified && sender) {
        systhread_mutex_lock(x->mutex);
        // Only the pointers are compared, under the lock because view_by_name may be replacing the
        // box's pointer on another thread. If it changes right after the unlock, the cost is one
        // extra rebuild at most.
        const bool ours = sender == x->dictionary;
        systhread_mutex_unlock(x->mutex);
        if (ours) {
            qelem_set(x->rebuild);
            return 0;
        }
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

void dictview_newpatcherview(t_dictview* x, object* view)
{
    if (!view)
        return;
    auto* component = new DictionaryViewComponent(x);
    component->setVisible(true);
    // The view receives the new component before an earlier one for the same view is deleted, so
    // it is not left holding a deleted one in between.
    object_method(view, gensym("setcontainedcomponent"), x, component);
    if (auto found = x->views->find(view); found != x->views->end())
        delete found->second;
    (*x->views)[view] = component;
}

// A view holds its box's component only weakly: the box deletes the one of a view that goes.
void dictview_freepatcherview(t_dictview* x, object* view)
{
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    DictionaryViewComponent* component = found->second;
    x->views->erase(found);
    delete component;
}

void* dictview_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_dictview_class || !d)
        return nullptr;
    auto* x = static_cast<t_dictview*>(object_alloc(s_dictview_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->views = new std::map<object*, DictionaryViewComponent*>;
    x->dictionary = nullptr;
    x->name = gensym("");
    x->mutex = nullptr;
    x->swapping = nullptr;
    systhread_mutex_new(&x->mutex, 0);
    systhread_mutex_new(&x->swapping, 0);
    x->rebuild = qelem_new(x, reinterpret_cast<t_qelem_fn>(&rebuild_views));
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->stripecolor = t_jrgba{0.9, 0.9, 0.9, 1};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    // Defaults come first and the saved attributes after them, so a stored colour replaces its
    // default. jbox_ready comes last, when the views, locks and queue element exist.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void dictview_free(t_dictview* x)
{
    jbox_free(&x->b);
    std::map<object*, DictionaryViewComponent*> left;
    // The map is emptied before anything is deleted: a dictview_freepatcherview call arriving
    // during the deletions finds no entry and so cannot delete a component twice.
    left.swap(*x->views);
    for (auto& [view, component] : left)
        delete component;
    delete x->views;
    x->views = nullptr;
    if (x->rebuild)
        qelem_free(x->rebuild);
    x->rebuild = nullptr;
    if (x->dictionary) {
        // Detached while the dictionary is still retained, and before the mutexes go, because
        // dictview_notify locks one of them.
        object_detach_byptr(x, x->dictionary);
        dictobj_release(x->dictionary);
    }
    x->dictionary = nullptr;
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    if (x->swapping)
        systhread_mutex_free(x->swapping);
    x->mutex = x->swapping = nullptr;
}

// Adds one colour as an attribute of four doubles starting at offset, the fields of a t_jrgba. A
// null stylename leaves out the style mapping, as for bgcolor.
void add_colour(kivclass* c, const char* name, long offset, const char* label, const char* stylename,
                const char* preview)
{
    symbol* s_symbol = gensym("symbol");
    symbol* s_long = gensym("long");
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_parse(c, name, "save", s_long, 0, "1");
    class_attr_addattr_parse(c, name, "paint", s_long, 0, "1");
    class_attr_addattr_parse(c, name, "style", s_symbol, 0, "rgba");
    class_attr_addattr_parse(c, name, "preview", s_symbol, 0, preview);
    class_attr_addattr_format(c, name, "label", s_symbol, 0, "s", gensym_tr(label));
    class_attr_setstyle(c, name);
    if (stylename)
        class_attr_stylemap(c, name, stylename);
    class_attr_addattr_parse(c, name, "introduced", s_symbol, 0, "7.0.0");
}

}  // namespace

symbol* dictview_name(t_dictview* x)
{
    systhread_mutex_lock(x->mutex);
    symbol* name = x->name;
    systhread_mutex_unlock(x->mutex);
    return name;
}

void dictview_colours(t_dictview* x, t_jrgba* bg, t_jrgba* stripe, t_jrgba* text)
{
    *bg = x->bgcolor;
    *stripe = x->stripecolor;
    *text = x->textcolor;
    object_attr_getcolor(x, gensym("bgcolor"), bg);
    object_attr_getcolor(x, gensym("stripecolor"), stripe);
    object_attr_getcolor(x, gensym("textcolor"), text);
}

void dictview_box_initclass()
{
    if (s_dictview_class)
        return;
    kivclass* c = class_new("dict.view", as_method(&dictview_new), as_method(&dictview_free), sizeof(t_dictview),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY | CLASS_FLAG_VALUE_OBJECT;
    jbox_initclass(c, 0);
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&view_by_name), "dictionary", atomtype_symbol},
        {as_method(&dictview_setdictionary), "setdictionary", atomtype_cant},
        {as_method(&dictview_bang), "bang", 0},
        {as_method(&dictview_expand), "expand", atomtype_gimme},
        {as_method(&dictview_expandall), "expandall", atomtype_gimme},
        {as_method(&dictview_nothing), "mousedown", atomtype_cant},
        {as_method(&dictview_notify), "notify", atomtype_cant},
        {as_method(&dictview_newpatcherview), "newpatcherview", atomtype_cant},
        {as_method(&dictview_freepatcherview), "freepatcherview", atomtype_cant},
        {as_method(&dictview_nothing_view), "patcherview_vis", atomtype_cant},
        {as_method(&dictview_nothing_view), "patcherview_invis", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    add_colour(c, "bgcolor", offsetof(t_dictview, bgcolor), "Background Color", nullptr, "rect_fill");
    add_colour(c, "stripecolor", offsetof(t_dictview, stripecolor), "Background Color 2", "elementcolor",
               "rect_fill");
    add_colour(c, "textcolor", offsetof(t_dictview, textcolor), "Text Color", "textcolor_inverse", "text_letter");
    class_attr_addattr_parse(c, "style", "introduced", gensym("symbol"), 0, "7.0.0");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 100.");
    // A class that fails to register is freed and the static stays null, so dictview_new makes no
    // box and a later call here tries again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    class_alias(c, gensym("dictionaryview"));
    s_dictview_class = c;
}

}  // namespace kiv::controls::dictview
