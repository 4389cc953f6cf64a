// The contained-view record of a box: its class, its nine box attributes, the sizes the box
// takes while its view is shown or hidden, and the attributes kept until the record exists.
#include <algorithm>
#include <cstring>

#include "containedview/jboxview_internal.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstacking.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "classes/method_call.h"

namespace kiv::patcherview {

// The names must match those registered in jboxview_addtoclass. The dictionary functions follow
// this order, so on loading viewvisibility is applied before the other eight.
const char* const kViewAttrNames[9] = {"viewvisibility", "offset",       "lockeddragscroll",
                                       "clickthrough",   "enablehscroll", "enablevscroll",
                                       "lockedsize",     "bgmode",        "border"};

namespace {

using kiv::objects::as_method;

// Null until jboxview_init has succeeded; while it is null, no records are made.
kivclass* s_class = nullptr;

symbol* cache_key()
{
    return gensym("cached_jboxview_attributes");
}

object* as_obj(void* p)
{
    return static_cast<object*>(p);
}

bool is_ready(t_jbox* b)
{
    return (b->b_state & JBOX_STATE_READY) != 0;
}

// Asks the box first, then its object; 0 when neither answers.
t_atom_long ask(t_jbox* b, const char* message)
{
    // The zgetfn test comes first so that the message goes only to something that has a method for
    // it. A box that has the method settles the answer even with 0, and the object is then not
    // asked.
    symbol* s = gensym(message);
    if (zgetfn(as_obj(b), s))
        return reinterpret_cast<t_atom_long>(object_method(b, s));
    object* o = b->b_firstin;
    if (o && o != as_obj(b) && zgetfn(o, s))
        return reinterpret_cast<t_atom_long>(object_method(o, s));
    return 0;
}

void free_record(t_jboxview* x)
{
    if (x->views) {
        // The list is moved out and the pointer cleared before anything is freed, so code reached
        // from object_free finds a record without views instead of a list that is being walked.
        auto views = std::move(*x->views);
        delete x->views;
        x->views = nullptr;
        for (auto& [outer, inner] : views) {
            // The record stops listening to the outer view before the contained view, which it
            // owns, is freed.
            object_detach_byptr(x, outer);
            object_free(inner);
        }
    }
}

// A dictionary entry as the attribute: one atom for the flags, two for the offset.
void put(t_dictionary* d, symbol* name, t_atom_long ac, atom* av)
{
    if (ac == 1)
        dictionary_appendatom(d, name, av);
    else if (ac > 1)
        dictionary_appendatoms(d, name, static_cast<long>(ac), av);
}

// Keeps a value set before the record exists, to be applied when it does.
void cache_value(t_jbox* b, symbol* name, t_atom_long ac, atom* av)
{
    void* d = nullptr;
    // The dictionary is created on the first cached value and kept on the box under the cache key.
    if (object_obex_lookup(b, cache_key(), &d) != 0 || !d) {
        d = dictionary_new();
        object_obex_store(b, cache_key(), d);
    }
    auto* dict = static_cast<t_dictionary*>(d);
    // Removing the old entry makes the latest value win when an attribute is set repeatedly before
    // the record exists.
    dictionary_deleteentry(dict, name);
    put(dict, name, ac, av);
}

enum class Flag { visibility, hscroll, vscroll, lockeddrag, clickthrough, lockedsize, bgmode, border };

// Seven flags live in the record, but lockedsize is the box's own b_nogrow. That is why the getter
// and setter can serve it without a record.
char* field_of(t_jboxview* r, Flag f)
{
    switch (f) {
        case Flag::visibility: return &r->viewVisibility;
        case Flag::hscroll: return &r->enableHScroll;
        case Flag::vscroll: return &r->enableVScroll;
        case Flag::lockeddrag: return &r->lockedDragScroll;
        case Flag::clickthrough: return &r->clickThrough;
        case Flag::lockedsize: return &r->box->b_nogrow;
        case Flag::bgmode: return &r->bgMode;
        case Flag::border: return &r->border;
    }
    return nullptr;
}

template <Flag F>
t_kiv_err get_flag(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // Without a record the answer is 0, even if a value is waiting in the cache; only lockedsize
    // is read from the box.
    t_jboxview* r = record_of(b);
    char value = r ? *field_of(r, F) : 0;
    if (!r && F == Flag::lockedsize)
        value = b->b_nogrow;
    atom_setlong(a, value);
    return 0;
}

// Shared setter of the eight flags. An empty value is ignored with success. With a record the
// field is written first and the side effects follow, since the functions called here read the new
// value back from the record.
template <Flag F>
t_kiv_err set_flag(t_jbox* b, void* attr, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    t_jboxview* r = record_of(b);
    const t_atom_long v = atom_getlong(av);
    // The background mode keeps its number, while the others collapse to 0 or 1: a 2 stays 2 for
    // bgmode but becomes 1 for border.
    const char value = F == Flag::bgmode ? static_cast<char>(v) : (v ? 1 : 0);
    if (!r) {
        if (F == Flag::lockedsize) {
            b->b_nogrow = value;
            return 0;
        }
        atom a;
        atom_setlong(&a, value);
        // The setter is a template without a name of its own, so the attribute object supplies the
        // key for the cache.
        cache_value(b, static_cast<symbol*>(object_method(attr, gensym("getname"))), 1, &a);
        return 0;
    }
    char* field = field_of(r, F);
    const bool changed = *field != value;
    *field = value;
    // Acts only on a real change, because the size swap in jboxview_viewvisibilitychanged would
    // otherwise store the shown size as the hidden one.
    if (F == Flag::visibility && changed) {
        jboxview_enable_containedviewattrs(b, value);
        // Before the box is ready only the flag and the enabled attributes change; its rectangles
        // are left alone.
        if (is_ready(b))
            jboxview_viewvisibilitychanged(b);
    } else if ((F == Flag::hscroll || F == Flag::vscroll) && changed) {
        jboxview_updatescrollbars(b);
    } else if (F == Flag::bgmode) {
        // Runs even when the mode is unchanged, unlike the cases above.
        jboxview_notifybgcolor(b);
    }
    return 0;
}

t_kiv_err get_offset(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 2);
    if (!a)
        return -1;
    t_jboxview* r = record_of(b);
    atom_setfloat(a, r ? r->offset[0] : 0);
    atom_setfloat(a + 1, r ? r->offset[1] : 0);
    return 0;
}

t_kiv_err set_offset(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Exactly two numbers are needed; other counts are ignored with success and leave the offset
    // as it was.
    if (ac != 2 || !av)
        return 0;
    t_jboxview* r = record_of(b);
    if (!r) {
        cache_value(b, gensym("offset"), ac, av);
        return 0;
    }
    r->offset[0] = atom_getfloat(av);
    r->offset[1] = atom_getfloat(av + 1);
    // The contained views get pointers to the record's own two numbers, so both must be stored
    // before this loop.
    if (r->views)
        for (auto& [outer, inner] : *r->views)
            object_method(inner, gensym("updateoffset"), &r->offset[0], &r->offset[1]);
    return 0;
}

// Adds one attribute with its descriptive properties. The attribute must be in the class before
// the properties can be attached to it by name. A null style or default leaves that property out,
// as viewvisibility does with its default, which comes from the box when the record is made.
void add_attr(kivclass* c, const char* name, const char* type, method get, method set, const char* label,
              const char* category, const char* style, const char* def)
{
    void* a = attribute_new(name, gensym(type), 0, get, set);
    if (!a)
        return;
    class_addattr(c, a);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(str_tr(label)));
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym(str_tr(category)));
    if (style)
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    if (def)
        class_attr_addattr_parse(c, name, "default", gensym(type), 0, def);
}

}  // namespace

t_jboxview* record_of(t_jbox* box)
{
    object* r = box ? jbox_get_jboxview(box) : nullptr;
    // The class name is checked before the cast, so null covers a missing box, a box without a
    // record and an object of another class.
    return r && object_classname(r) == gensym("jboxview") ? reinterpret_cast<t_jboxview*>(r) : nullptr;
}

// Defined with the contained views.
t_kiv_err jboxview_notify(t_jboxview* x, symbol* s, symbol* msg, void* sender, void* data);

}  // namespace kiv::patcherview

using namespace kiv::patcherview;

extern "C" {

t_kiv_err jboxview_init(void)
{
    // Repeated calls do nothing once the class exists. After a failure s_class is still null, so
    // the next call tries again.
    if (s_class)
        return 0;
    kivclass* c = class_new("jboxview", nullptr, as_method(&free_record), sizeof(t_jboxview), nullptr, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&jboxview_notify), "notify", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_class = c;
    return 0;
}

void jboxview_addtoclass(kivclass* c)
{
    if (!c)
        return;
    // The result is not needed: if registration failed, the attributes are still added, and their
    // setters go on caching values because no record is created.
    jboxview_init();
    class_addmethod(c, as_method(&jboxview_internal_newpatcherview), "internalnewpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_display_containingview), "displaycontainingview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_can_display_containingview), "can_display_containingview",
                    atomtype_cant, 0);
    // Bound to the same function as displaycontainingview, so both messages give the same answer.
    class_addmethod(c, as_method(&jboxview_display_containingview), "containingviewshown", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_mousedrag), "mousedrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_mouseup), "mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_clearsizecache), "clearsizecache", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxview_find_containedview), "findcontainedview", atomtype_cant, 0);

    const char* appearance = "Appearance";
    const char* behavior = "Behavior";
    add_attr(c, "viewvisibility", "char", as_method(&get_flag<Flag::visibility>),
             as_method(&set_flag<Flag::visibility>), "Show View in Patcher", appearance, "onoff", nullptr);
    add_attr(c, "offset", "float64", as_method(&get_offset), as_method(&set_offset), "Offset", appearance, nullptr,
             "0. 0.");
    add_attr(c, "clickthrough", "char", as_method(&get_flag<Flag::clickthrough>),
             as_method(&set_flag<Flag::clickthrough>), "Click-through", behavior, "onoff", "0");
    add_attr(c, "lockeddragscroll", "char", as_method(&get_flag<Flag::lockeddrag>),
             as_method(&set_flag<Flag::lockeddrag>), "Enable Drag-Scrolling when Locked", behavior, "onoff", "0");
    add_attr(c, "enablehscroll", "char", as_method(&get_flag<Flag::hscroll>), as_method(&set_flag<Flag::hscroll>),
             "Enable Horizontal Scrollbar", behavior, "onoff", "0");
    add_attr(c, "enablevscroll", "char", as_method(&get_flag<Flag::vscroll>), as_method(&set_flag<Flag::vscroll>),
             "Enable Vertical Scrollbar", behavior, "onoff", "0");
    add_attr(c, "lockedsize", "char", as_method(&get_flag<Flag::lockedsize>),
             as_method(&set_flag<Flag::lockedsize>), "Disable resizing", behavior, "onoff", "0");
    add_attr(c, "bgmode", "char", as_method(&get_flag<Flag::bgmode>), as_method(&set_flag<Flag::bgmode>),
             "Background Mode", appearance, "enumindex", "0");
    // The position in this list is the stored number, from 0 to 2; the last entry is the mode for
    // which jboxview_notifybgcolor enables bgcolor.
    class_attr_addattr_format(c, "bgmode", "enumvals", gensym("symbol"), 0, "sss",
                              gensym(str_tr("Transparent")), gensym(str_tr("Patcher Background Color")),
                              gensym(str_tr("Override Background Color")));
    add_attr(c, "border", "char", as_method(&get_flag<Flag::border>), as_method(&set_flag<Flag::border>), "Border",
             appearance, "onoff", "0");
}

// Besides answering, this creates the record the first time a box says that it can display a view.
// The attributes cached until then are not applied here; that takes a later call to
// jboxview_restorejboxviewattributes.
t_atom_long jboxview_can_display_containingview(t_jbox* box)
{
    if (!box)
        return 0;
    const t_atom_long can = ask(box, "candisplayview");
    // The box is asked on each call, but an existing record is kept even if the answer is now 0.
    if (!can || record_of(box) || !s_class)
        return can;
    auto* x = static_cast<t_jboxview*>(object_alloc(s_class));
    if (!x)
        return 0;
    x->box = box;
    // These two are saved now because hiding the view writes them back to the box.
    x->savedGrowboth = box->b_growboth;
    x->savedDrawinlast = box->b_drawinlast;
    x->viewVisibility = ask(box, "defaultvisibility") ? 1 : 0;
    x->views = new std::vector<std::pair<object*, object*>>();
    x->bgMode = ask(box, "isaqvdtilde") ? 1 : 0;
    // -1 in either number marks a size as not known yet.
    for (double* size : {x->viewSize, x->viewPresentationSize, x->hiddenSize, x->hiddenPresentationSize})
        size[0] = size[1] = -1;
    // Stored last, so that lookups on the box find only a filled record.
    object_obex_store(box, gensym("jboxview"), x);
    return can;
}

t_atom_long jboxview_display_containingview(t_jbox* box)
{
    t_jboxview* r = record_of(box);
    // The record is tested first, so a box without one gets 0 and this query does not create it.
    // With a record, the inner call only asks the box again.
    return r && r->viewVisibility && jboxview_can_display_containingview(box) ? 1 : 0;
}

void jboxview_enable_containedviewattrs(t_jbox* box, t_atom_long enabled)
{
    if (!box)
        return;
    // With the view hidden these attributes have nothing to act on, so they are disabled together.
    for (const char* name : kViewAttrNames)
        object_attr_setdisabled(box, gensym(name), enabled ? 0 : 1);
    // viewvisibility is enabled again after the loop; otherwise a hidden view could not be
    // switched back on through it.
    object_attr_setdisabled(box, gensym("viewvisibility"), 0);
}

void jboxview_clearsizecache(t_jbox* box)
{
    // With the sizes unknown, the next showing asks the object for its default size again. If they
    // are cleared while the view is shown, the next hiding finds no hidden size and sets the
    // height to 0.
    if (t_jboxview* r = record_of(box))
        for (double* size : {r->viewSize, r->viewPresentationSize, r->hiddenSize, r->hiddenPresentationSize})
            size[0] = size[1] = -1;
}

// Swaps the box between two remembered sizes, separately for patching and presentation. A 100 by
// 22 box with a view size of 300 by 200 stores 100 by 22 when shown and takes 300 by 200. If it is
// then widened to 320 and hidden, 320 by 200 is stored and 100 by 22 comes back, and the next
// showing gives 320 by 200.
void jboxview_viewvisibilitychanged(t_jbox* box)
{
    t_jboxview* r = record_of(box);
    if (!r)
        return;
    object* b = reinterpret_cast<object*>(box);
    t_rect pr{}, qr{};
    // Both rectangles are read before either is set, so the stored sizes are those from before the
    // change.
    jbox_get_patching_rect(b, &pr);
    jbox_get_presentation_rect(b, &qr);
    const bool shown = jboxview_display_containingview(box) != 0;
    auto known = [](const double* s) { return s[0] != -1 && s[1] != -1; };
    if (shown) {
        // The object's default is asked for only when neither view size is known, so it does not
        // replace a remembered one.
        if (!known(r->viewSize) && !known(r->viewPresentationSize) && zgetfn(box->b_firstin, gensym("boxview_getdefaultsize")))
            object_method(box->b_firstin, gensym("boxview_getdefaultsize"), r->viewSize, r->viewPresentationSize);
        r->hiddenSize[0] = pr.width, r->hiddenSize[1] = pr.height;
        r->hiddenPresentationSize[0] = qr.width, r->hiddenPresentationSize[1] = qr.height;
        // Without a known view size the box keeps its present rectangle.
        if (known(r->viewSize)) {
            pr.width = r->viewSize[0], pr.height = r->viewSize[1];
            jbox_set_patching_rect(b, &pr);
        }
        if (known(r->viewPresentationSize)) {
            qr.width = r->viewPresentationSize[0], qr.height = r->viewPresentationSize[1];
            jbox_set_presentation_rect(b, &qr);
        }
    } else {
        box->b_growboth = r->savedGrowboth;
        box->b_drawinlast = r->savedDrawinlast;
        r->viewSize[0] = pr.width, r->viewSize[1] = pr.height;
        r->viewPresentationSize[0] = qr.width, r->viewPresentationSize[1] = qr.height;
        // Without a remembered size the width stays as it is and only the height goes to 0.
        if (known(r->hiddenSize))
            pr.width = r->hiddenSize[0], pr.height = r->hiddenSize[1];
        else
            pr.height = 0;
        jbox_set_patching_rect(b, &pr);
        if (known(r->hiddenPresentationSize))
            qr.width = r->hiddenPresentationSize[0], qr.height = r->hiddenPresentationSize[1];
        else
            qr.height = 0;
        jbox_set_presentation_rect(b, &qr);
    }
    // Follows what is really displayed, which can be off although the flag is on, when the box
    // says it cannot display a view.
    jboxview_enable_containedviewattrs(box, shown);
}

void jboxview_updatescrollbars(t_jbox* box)
{
    t_jboxview* r = record_of(box);
    // While the view is hidden the new flags stay in the record and are not passed on.
    if (!r || !r->viewVisibility || !r->views)
        return;
    for (auto& [outer, inner] : *r->views) {
        object_attr_setchar(inner, gensym("enablehscroll"), r->enableHScroll);
        object_attr_setchar(inner, gensym("enablevscroll"), r->enableVScroll);
    }
}

void jboxview_notifybgcolor(t_jbox* box)
{
    t_jboxview* r = record_of(box);
    if (!r)
        return;
    object* o = box->b_firstin;
    if (o && o != reinterpret_cast<object*>(box) && jboxview_display_containingview(box)) {
        // The box's object may be the patcher itself; otherwise it is asked for its subpatcher,
        // and a null answer skips the redraw.
        object* patcher = object_classname(o) == gensym("jpatcher")
                              ? o
                              : static_cast<object*>(object_method(o, gensym("subpatcher"), nullptr, nullptr));
        if (patcher)
            object_notify(patcher, gensym("redraw"), nullptr);
    }
    // The box's own colour is editable only in mode 2. This is set even if no view is displayed,
    // so the attribute follows the mode.
    object_attr_setdisabled(box, gensym("bgcolor"), r->bgMode == 2 ? 0 : 1);
}

void jboxview_dictionary_appendattributes(t_jbox* box, t_dictionary* d)
{
    if (!box || !d)
        return;
    for (const char* name : kViewAttrNames) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        // The null pointer makes the call allocate the atoms, which are therefore freed below in
        // each round, even after an error. An attribute without atoms adds no entry.
        if (object_attr_getvalueof(box, gensym(name), &ac, &av) == 0)
            put(d, gensym(name), ac, av);
        if (av)
            sysmem_freeptr(av);
    }
}

void jboxview_dictionary_getattributes(t_jbox* box, t_dictionary* d)
{
    if (!box || !d)
        return;
    for (const char* name : kViewAttrNames) {
        long ac = 0;
        atom* av = nullptr;
        // Missing or empty entries leave the attribute as it is. Values go through the attribute
        // setters, so they take effect at once with a record and are mostly cached without one.
        // The atoms stay with the dictionary and are not freed here.
        if (dictionary_getatoms(d, gensym(name), &ac, &av) == 0 && ac > 0)
            object_attr_setvalueof(box, gensym(name), ac, av);
    }
}

void jboxview_cachejboxviewattributes(t_jbox* box, t_dictionary* d)
{
    if (!box || !d)
        return;
    t_dictionary* cache = dictionary_new();
    for (const char* name : kViewAttrNames) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, gensym(name), &ac, &av) == 0 && ac > 0)
            put(cache, gensym(name), ac, av);
    }
    // A dictionary with none of the nine entries leaves an earlier cache in place.
    if (dictionary_getentrycount(cache) == 0) {
        object_free(cache);
        return;
    }
    void* old = nullptr;
    if (object_obex_lookup(box, cache_key(), &old) == 0 && old) {
        // The old cache is taken off the box before it is freed. It is replaced as a whole, not
        // merged: if it held border and the new one holds only offset, border is lost.
        object_obex_chuck(box, cache_key());
        object_free(old);
    }
    object_obex_store(box, cache_key(), cache);
}

void jboxview_restorejboxviewattributes(t_jbox* box)
{
    void* cache = nullptr;
    // Without a record the cache stays on the box, so the call can be repeated once the record
    // exists.
    if (!box || !record_of(box) || object_obex_lookup(box, cache_key(), &cache) != 0 || !cache)
        return;
    // Detached first, so the box does not hold a dictionary that is about to be freed; the values
    // are applied before it goes.
    object_obex_chuck(box, cache_key());
    jboxview_dictionary_getattributes(box, static_cast<t_dictionary*>(cache));
    object_free(cache);
    t_jboxview* r = record_of(box);
    // Needed because the visibility setter updates the enabled state only on a change, and the
    // cached value may equal the one the record started with.
    jboxview_enable_containedviewattrs(box, r->viewVisibility);
}

}
