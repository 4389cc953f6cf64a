// The "preset" box class: creation, freeing, its messages and attributes.
#include <algorithm>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jboxsave.h"
#include "kiv/jrgba.h"
#include "kiv/jstacking.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/translate.h"
#include "objects/object_live.h"
#include "preset/preset_box.h"

namespace kiv::controls::preset {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box outline, grows both ways, background drawn.
constexpr t_atom_ulong kBoxFlags = 0x1004F;
constexpr t_atom_ulong kClassFlags = 0x40000;
// Zero-based from the left. The capture outlet is made first in preset_new and so is the last of
// the five; changing the order there means changing this number and the texts in preset_assist.
constexpr long kCaptureOutlet = 4;

// Stays null until registration has succeeded; preset_new refuses to make a box before that.
kivclass* s_preset_class = nullptr;

// Slots a vpreset made for this box from the older text form, or none.
std::vector<t_preobj*> take_text_form_slots(bool* taken)
{
    std::vector<t_preobj*> slots;
    symbol* s_X = sym("#X");
    auto* v = static_cast<t_vpreset*>(s_X->binding);
    *taken = false;
    // The binding of #X can be any object or a stale pointer, so it is checked for being alive
    // before its class is read.
    if (!v || !kiv::objects::live_object_usable(v) || object_classname(v) != sym("vpreset"))
        return slots;
    if (t_linklist* records = v->records) {
        // The list is taken off the vpreset first, so that freeing the vpreset below cannot reach
        // the records.
        v->records = nullptr;
        while (linklist_getsize(records) > 0) {
            slots.push_back(static_cast<t_preobj*>(linklist_getindex(records, 0)));
            // Chucked, not deleted: the slot now belongs to the vector, and the list must be empty
            // of it before being freed.
            linklist_chuckindex(records, 0);
        }
        object_free(records);
    }
    s_X->binding = nullptr;
    object_free(v);
    *taken = true;
    return slots;
}

// The order matters. The slots, the captures and the defaults are in place before the dictionary
// is processed, because attribute setters run then and saved values must win over the defaults.
// The box is declared ready last.
void* preset_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_preset_class || !d)
        return nullptr;
    auto* x = static_cast<t_preset*>(object_alloc(s_preset_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = self(x);
    // Outlets are made from right to left: capture, stored, exclude, recalled, include. Seen from
    // the left, include is outlet 0 and capture is outlet 4.
    x->capture_outlet = outlet_new(x, nullptr);
    x->stored_outlet = intout(x);
    x->exclude_outlet = outlet_new(x, "preset");
    x->recalled_outlet = intout(x);
    x->include_outlet = outlet_new(x, "preset");
    bool converted = false;
    x->slots = new std::vector<t_preobj*>(take_text_form_slots(&converted));
    x->converted = converted;
    x->captures = new std::vector<object*>;
    x->filetype = sym("");
    x->pattrstorage = sym("");
    x->spacing = 4;
    x->margin = 4;
    x->bubblesize = 8;
    x->embed = 1;
    x->bgcolor = {0.94, 0.94, 0.94, 1};
    x->textcolor = {0.5, 0.5, 0.5, 1};
    x->stored1 = {0.412, 0.412, 0.412, 1};
    x->active1 = {0.79, 0.83, 1, 1};
    x->emptycolor = {0.83, 0.83, 0.83, 1};
    jbox_processlegacydefaults(&x->b, d, 0);
    attr_dictionary_process(x, d);
    // Cleared after the dictionary, so a new box starts with no current slot, whatever the setters
    // did.
    x->hovered = x->busy = x->storepending = x->current = x->pressed = 0;
    jbox_ready(&x->b);
    return x;
}

// The pattrstorage link goes first, while the box is still whole. The captures list outlives
// jbox_free, and its pointer is then nulled, which preset_patchlineupdate tests for.
void preset_free(t_preset* x)
{
    pattr_detach(x);
    if (x->slots)
        for (t_preobj* p : *x->slots)
            slot_free(p);
    delete x->slots;
    x->slots = nullptr;
    jbox_free(&x->b);
    delete x->captures;
    x->captures = nullptr;
}

// A slot that was not stored is ignored and sends no number, except for the pressed slot while its
// store is pending. The number goes out after the recall, so whatever it triggers finds the
// objects already set.
void preset_int(t_preset* x, t_atom_long n)
{
    if (!slot_stored(x, n) && !(x->storepending && x->pressed == n))
        return;
    recall_slot(x, n);
    outlet_int(x->recalled_outlet, n);
}

// The fraction is cut off, not rounded: 2.9 recalls slot 2.
void preset_float(t_preset* x, double f)
{
    preset_int(x, static_cast<t_atom_long>(f));
}

// With no current slot the number is 0, which recall_slot rejects after running the pending
// conversions.
void preset_bang(t_preset* x)
{
    recall_slot(x, x->current);
}

// The list's contents are ignored; it acts as a bang.
void preset_list(t_preset* x, symbol*, long, atom*)
{
    preset_bang(x);
}

// No range check here: store_slot rejects bad numbers and takes 0 as the current slot.
void preset_storemsg(t_preset* x, t_atom_long n)
{
    store_slot(x, n);
}

// The message's numbers differ from clear_slot's. Here 0 means the current slot, or slot 1 if
// there is none, and -1 means all slots, while clear_slot takes 0 for all. With slot 3 current,
// "clear 0" passes 3 and "clear -1" passes 0.
void preset_clearmsg(t_preset* x, t_atom_long n)
{
    if (n < -1 || n > kMaxSlot || x->busy)
        return;
    if (n == 0)
        n = x->current ? x->current : 1;
    clear_slot(x, n < 0 ? 0 : n);
}

// Refused during a recall, like a single clear, because clear_slot does not test busy itself.
void preset_clearall(t_preset* x)
{
    if (!x->busy)
        clear_slot(x, 0);
}

// A null symbol becomes the empty one, as set in preset_new, so the field keeps a symbol.
void preset_name(t_preset* x, symbol* s)
{
    x->filetype = s ? s : sym("");
}

// recall_slot runs the conversions too, so a recall that comes before the loadbang does not miss
// them.
void preset_loadbang(t_preset* x)
{
    run_pending_conversions(x);
}

// Keeps captures in step with the patch lines leaving the capture outlet: kind 1 adds the object
// at the other end, kind 0 removes it. An object is listed once, so a repeated connect message
// changes nothing. Lines from other outlets or other objects are ignored.
void preset_patchlineupdate(t_preset* x, object*, t_atom_long kind, object* src, t_atom_long outletnum, object* dst,
                            t_atom_long)
{
    if (src != self(x) || outletnum != kCaptureOutlet || !dst || !x->captures)
        return;
    auto& list = *x->captures;
    auto found = std::find(list.begin(), list.end(), dst);
    if (kind == 1 && found == list.end())
        list.push_back(dst);
    else if (kind == 0 && found != list.end())
        list.erase(found);
}

// Fills the dictionary of a new box: the arguments become its rectangle, followed by starting
// sizes.
void preset_stdargs(t_preset*, t_dictionary* d, symbol*, long ac, atom* av)
{
    if (!d)
        return;
    dictionary_appendatoms(d, sym("patching_rect"), ac, av);
    dictionary_appendlong(d, sym("bubblesize"), 8);
    dictionary_appendlong(d, sym("margin"), 4);
    dictionary_appendlong(d, sym("spacing"), 2);
}

// Messages from the linked pattrstorage are handled here and go no further; everything else goes
// to the box. The box's own notifications are sorted out first, before the sender is compared with
// the link.
t_kiv_err preset_notify(t_preset* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (sender != self(x) && x->pattr && sender == x->pattr) {
        if (msg == sym("free")) {
            // The sender is on its way out, so the pointer is only dropped. The name stays, which
            // lets a later pattr_in_use try to link again.
            x->pattr = nullptr;
        } else if (msg == sym("slot_modified")) {
            // The name is held across the detach and put back, so that the link is made again
            // under the same name whatever the detach does to the field.
            symbol* name = x->pattrstorage;
            pattr_detach(x);
            x->pattrstorage = name;
            pattr_attached(x);
        }
        return 0;
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Anything but m == 1 is taken as an outlet, with the texts in order from the left. An outlet
// number outside 0 to 4 leaves the buffer untouched.
void preset_assist(t_preset*, void*, long m, long a, char* s)
{
    if (m == 1) {
        std::snprintf(s, 500, "Store or Recall Presets");
        return;
    }
    static const char* const texts[] = {"Connect to Objects to Include in a Preset", "Preset Number When Recalled",
                                        "Connect to Objects to Exclude From a Preset", "Preset Number When Stored",
                                        "Connect to Object to Capture Attributes"};
    if (a >= 0 && a < 5)
        sprintf_tr(s, "%s", texts[a]);
}

// The attribute "pattrstorage": the change runs on the main thread.
void apply_pattrstorage(t_preset* x, symbol*, short ac, atom* av)
{
    symbol* name = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : sym("");
    // The old link is dropped before the new name is set, and for an empty name this is all that
    // happens to it.
    pattr_detach(x);
    if (name != sym("")) {
        void* patcher = nullptr;
        if (object_obex_lookup(x, sym("#P"), &patcher) == 0 && patcher) {
            x->pattrstorage = name;
            // When nothing can be linked yet the name is kept, and the next store, recall or clear
            // tries again through pattr_in_use.
            if (!pattr_attached(x))
                x->pattr = nullptr;
        }
    }
    object_notify(self(x), sym("attr_modified"), object_attr_get(x, sym("pattrstorage")));
    jbox_redraw(&x->b);
}

// A missing or non-symbol value counts as the empty name, which unlinks the box. Linking is
// deferred because this setter can run from the dictionary pass in preset_new, before jbox_ready.
t_kiv_err pattrstorage_set(t_preset* x, void*, long ac, atom* av)
{
    atom name;
    atom_setsym(&name, ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : sym(""));
    // The name is kept now, so that the box saves it before the deferred link runs.
    x->pattrstorage = atom_getsym(&name);
    defer_low(x, kiv::objects::as_method(&apply_pattrstorage), nullptr, 1, &name);
    return 0;
}

// Sizes below 2 are raised to 2, so 0 or a negative number still leaves a square to draw. Without
// an argument the size stays as it is.
t_kiv_err bubblesize_set(t_preset* x, void*, long ac, atom* av)
{
    if (ac > 0 && av)
        x->bubblesize = static_cast<int32_t>(std::max<t_atom_long>(2, atom_getlong(av)));
    return 0;
}

// Reports no values and succeeds, so a reader must accept a count of 0 with a null pointer.
t_kiv_err obsolete_get(t_preset*, void*, long* ac, atom** av)
{
    *ac = 0;
    *av = nullptr;
    return 0;
}

// Accepts and drops the value, so that a dictionary still naming an obsolete attribute is
// processed without an error.
t_kiv_err obsolete_set(t_preset*, void*, long, atom*)
{
    return 0;
}

// The field at the offset must match the type named, since the attribute reaches it by offset
// alone. A null setter leaves the writing to the attribute's standard one.
void add_attr(kivclass* c, const char* name, const char* type, long offset, method set = nullptr)
{
    class_addattr(c, attr_offset_new(name, sym(type), 0, nullptr, set, offset));
    class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
}

void describe(kivclass* c, const char* name, const char* label, const char* category)
{
    class_attr_addattr_format(c, name, "label", sym("symbol"), 0, "s", sym(label));
    class_attr_addattr_format(c, name, "category", sym("symbol"), 0, "s", sym(category));
}

// The offset must point at a t_jrgba, which is read as four float64 values in a row. The older
// string is the legacy default; the five given below equal the colours set in preset_new, so a
// change to one calls for a look at the other.
void add_colour(kivclass* c, const char* name, const char* label, long offset, const char* preview,
                const char* older)
{
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, as_method(&jgraphics_attr_setrgba), 0,
                                           offset));
    class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", sym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, name, "preview", sym("symbol"), 0, "s", sym(preview));
    class_attr_addattr_parse(c, name, "legacydefault", sym("float64"), 0, older);
    describe(c, name, label, "Color");
}

void add_attributes(kivclass* c)
{
    // This attribute comes from jbox_initclass, which is why initclass calls that first; here only
    // its default is changed.
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 100. 40.");
    add_attr(c, "embed", "char", offsetof(t_preset, embed));
    class_attr_addattr_parse(c, "embed", "style", sym("symbol"), 0, "onoff");
    describe(c, "embed", "Save Preset in Patcher", "Behavior");
    add_attr(c, "paramonly", "char", offsetof(t_preset, paramonly));
    class_attr_addattr_parse(c, "paramonly", "style", sym("symbol"), 0, "onoff");
    describe(c, "paramonly", "Capture Only Object Parameters", "Behavior");
    add_attr(c, "bubblesize", "long", offsetof(t_preset, bubblesize), as_method(&bubblesize_set));
    class_attr_addattr_parse(c, "bubblesize", "paint", sym("long"), 0, "1");
    describe(c, "bubblesize", "Slot Size", "Appearance");
    add_colour(c, "bgcolor", "Background Color", offsetof(t_preset, bgcolor), "rect_fill", ".94 .94 .94 1.");
    add_colour(c, "textcolor", "Text Color", offsetof(t_preset, textcolor), "text_number", ".5 .5 .5 1.");
    add_colour(c, "stored1", "Stored Color", offsetof(t_preset, stored1), "rect_fill", ".412 .412 .412 1.");
    add_colour(c, "active1", "Active Color", offsetof(t_preset, active1), "rect_fill", ".79 .83 1. 1.");
    add_colour(c, "emptycolor", "Empty Color", offsetof(t_preset, emptycolor), "rect_fill", ".83 .83 .83 1.");
    class_addattr(c, attr_offset_new("pattrstorage", sym("symbol"), 0, nullptr, as_method(&pattrstorage_set),
                                     offsetof(t_preset, pattrstorage)));
    class_attr_addattr_format(c, "pattrstorage", "label", sym("symbol"), 0, "s", sym("Pattrstorage"));
    // Write-only in effect: the setter takes in data, while the getter reports none.
    class_addattr(c, attr_offset_new("preset_data", sym("atom"), 0x200, as_method(&obsolete_get),
                                     as_method(&preset_data_set), 0));
    class_attr_addattr_parse(c, "preset_data", "invisible", sym("long"), 0, "1");
    // These names stay known but are hidden and inert. The fields spacing and margin exist in
    // t_preset, yet setting the attributes of those names does not reach them.
    for (const char* name : {"active2", "bordercolor", "circlecolor", "clicked1", "clicked2", "margin", "showtrack",
                             "spacing", "stored2"}) {
        class_addattr(c, attr_offset_new(name, sym("atom"), 0, as_method(&obsolete_get), as_method(&obsolete_set), 0));
        class_attr_addattr_parse(c, name, "invisible", sym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "obsolete", sym("long"), 0, "1");
    }
}

// as_method drops the function's type, so the argument types listed must agree with each handler's
// parameters by hand: a gimme handler takes symbol, count and atoms, an int handler one integer.
void add_methods(kivclass* c)
{
    class_addmethod(c, as_method(&preset_int), "int", atomtype_long, 0);
    class_addmethod(c, as_method(&preset_float), "float", atomtype_float, 0);
    class_addmethod(c, as_method(&preset_bang), "bang", 0);
    class_addmethod(c, as_method(&preset_list), "list", atomtype_gimme, 0);
    class_addmethod(c, as_method(&preset_storemsg), "store", atomtype_long_or_zero, 0);
    class_addmethod(c, as_method(&preset_clearmsg), "clear", atomtype_long_or_zero, 0);
    class_addmethod(c, as_method(&preset_clearall), "clearall", 0);
    class_addmethod(c, as_method(&preset_read), "read", atomtype_gimme, 0);
    class_addmethod(c, as_method(&preset_write), "write", atomtype_gimme, 0);
    class_addmethod(c, as_method(&preset_name), "name", atomtype_symbol, 0);
    class_addmethod(c, as_method(&preset_loadbang), "loadbang", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_patchlineupdate), "patchlineupdate", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_stdargs), "stdargs", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_assist), "assist", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_jsave), "jsave", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_mouseup), "mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_mousemove), "mousemove", atomtype_cant, 0);
    class_addmethod(c, as_method(&preset_mouseleave), "mouseleave", atomtype_cant, 0);
}

}  // namespace

// Slot 3 is at index 2. Numbers below 1 or past the last slot made give null, not an error.
t_preobj* slot_at(t_preset* x, long n)
{
    if (!x->slots || n < 1 || n > static_cast<long>(x->slots->size()))
        return nullptr;
    return (*x->slots)[static_cast<size_t>(n - 1)];
}

// Slots are kept without gaps: with two made, asking for slot 5 makes 3, 4 and 5, the first two of
// them unstored. If one cannot be made, those already added stay.
t_preobj* slot_make(t_preset* x, long n)
{
    if (!x->slots || n < 1 || n > kMaxSlot)
        return nullptr;
    while (static_cast<long>(x->slots->size()) < n) {
        t_preobj* made = preobj_new();
        if (!made)
            return nullptr;
        x->slots->push_back(made);
    }
    return slot_at(x, n);
}

namespace {

// Works on the array's own atoms, so the pointers are nulled in place. It has to run before
// anything that replaces, clears or frees the array.
void forget_freed_objects(t_preobj* slot)
{
    long ac = 0;
    atom* av = nullptr;
    if (!slot->atoms || atomarray_getatoms(slot->atoms, &ac, &av) != 0 || !av)
        return;
    // Only the address is looked up among the live objects; the object itself is not touched, as
    // it may be gone.
    for (long i = 0; i < ac; ++i)
        if (av[i].a_type == atomtype_object && av[i].a_w.w_obj && !kiv::objects::live_object_contains(av[i].a_w.w_obj))
            av[i].a_w.w_obj = nullptr;
}

}  // namespace

void slot_set_atoms(t_preobj* slot, long ac, const atom* av)
{
    if (!slot)
        return;
    forget_freed_objects(slot);
    atomarray_setatoms(slot->atoms, ac, av);
}

// The slot keeps its place in the vector, so the numbers of the other slots do not move.
void slot_empty(t_preobj* slot)
{
    if (!slot)
        return;
    forget_freed_objects(slot);
    atomarray_clear(slot->atoms);
    slot->set = 0;
}

// Frees the slot but does not take it out of any vector; preset_free deletes the vector right
// after.
void slot_free(t_preobj* slot)
{
    if (!slot)
        return;
    forget_freed_objects(slot);
    object_free(slot);
}

// Goes by the set flag, not by the records: a slot stored when no object answered still counts as
// stored, and so does one whose state lies in the pattrstorage.
bool slot_stored(t_preset* x, long n)
{
    const t_preobj* p = slot_at(x, n);
    return p && p->set;
}

// Calling it again after success does nothing. After a failed registration the class is freed and
// the pointer stays null, so a later call starts over.
void initclass()
{
    if (s_preset_class)
        return;
    kivclass* c = class_new("preset", as_method(&preset_new), as_method(&preset_free), sizeof(t_preset), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    // Set before registration, since preset_new works only from the dictionary in its arguments.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    add_methods(c);
    add_attributes(c);
    // The font attributes come from the box class; they are only marked here to be saved.
    class_attr_addattr_parse(c, "fontname", "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "fontsize", "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "fontface", "save", sym("long"), 0, "1");
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_preset_class = c;
    // Preset files are JSON.
    for (const char* suffix : {".kivpresets", ".json"})
        if (fileformat_suffixtotype(sym(suffix)) == 0)
            fileformat_add(sym(suffix), sym("JSON"), 0, nullptr, sym("presets"));
}

}  // namespace kiv::controls::preset

void jpreset_initclass(void)
{
    kiv::controls::preset::initclass();
}
