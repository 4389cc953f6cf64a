// What every box class has: the common attributes and methods, added by jbox_initclass.
#include <cstddef>
#include <cstring>

#include "box/jbox_attr.h"
#include "box/jbox_internal.h"
#include "kiv/jnotify.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jboxhelp.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "stacking/stacking_internal.h"

namespace kiv::patcher {
namespace {

// add tests the 0x100 bit of these values to decide whether an attribute is marked invisible.
// 0x101, 0x300 and 0x302 carry the bit, 0x202 does not.
constexpr long kWriteOnly = 0x101;
constexpr long kReadOnly = 0x202;
constexpr long kHidden = 0x300;
constexpr long kHiddenReadOnly = 0x302;
// Offset 0 can be a real field, so absence needs a value that offsetof cannot give.
constexpr std::ptrdiff_t kNoField = -1;
// Marks a class as a box class in its extra table; the construction flags ride along.
constexpr t_atom_ulong kBoxClassMark = 1ULL << 62;

// One attribute as add registers it. The offset and the count together choose the kind of
// attribute, and a null get or set is handed on as null.
struct Decl {
    const char* name;
    const char* type;
    long flags;
    std::ptrdiff_t offset;
    // Read by add only together with a real offset: above 0 it makes an array attribute of that
    // many values, 0 makes a single value.
    long count;
    BoxGetter get;
    BoxSetter set;
    // True gives the attribute the "save" attribute-attribute.
    bool saved;
};

// A single value stored in t_jbox. Count and getter are fixed at 0 and null here, so an array
// field has to be written out in full, as kColor is.
#define FIELD(name, type, flags, member, set, saved) {name, type, flags, offsetof(t_jbox, member), 0, nullptr, set, saved}
// No offset goes with the attribute, so its value is reached through get and set alone.
#define ACCESSOR(name, type, flags, count, get, set, saved) {name, type, flags, kNoField, count, get, set, saved}

// Registered row by row for every box class, whatever its flags. Of the geometry rows only
// patching_rect is saved; a new row that also stores geometry should not be saved beside it
// without checking how the two would restore.
const Decl kCommon[] = {
    ACCESSOR("rect", "float64", kWriteOnly, 4, nullptr, set_rect, false),
    ACCESSOR("presentation_rect", "float64", 0, 4, get_presentation_rect, set_presentation_rect, false),
    ACCESSOR("patching_rect", "float64", 0, 4, get_patching_rect, set_patching_rect, true),
    ACCESSOR("position", "float64", kWriteOnly, 2, nullptr, set_position, false),
    ACCESSOR("presentation_position", "float64", 0, 2, get_presentation_position, set_presentation_position, false),
    ACCESSOR("patching_position", "float64", 0, 2, get_patching_position, set_patching_position, false),
    ACCESSOR("size", "float64", kWriteOnly, 2, nullptr, set_size, false),
    ACCESSOR("presentation_size", "float64", 0, 2, get_presentation_size, set_presentation_size, false),
    ACCESSOR("patching_size", "float64", 0, 2, get_patching_size, set_patching_size, false),
    FIELD("hidden", "char", 0, b_hidden, set_hidden, true),
    ACCESSOR("hint", "symbol", 0, 0, get_hint, set_hint, false),
    FIELD("varname", "symbol", 0, b_name, set_varname, false),
    FIELD("id", "symbol", kHiddenReadOnly, b_id, nullptr, true),
    FIELD("background", "char", 0, b_background, set_background, true),
    FIELD("ignoreclick", "char", 0, b_ignoreclick, set_ignoreclick, true),
    FIELD("presentation", "char", 0, b_presentation, set_presentation, true),
    ACCESSOR("annotation", "symbol", 0, 0, get_annotation, set_annotation, false),
    ACCESSOR("kivclass", "symbol", kHiddenReadOnly, 0, get_kivclass, nullptr, false),
    ACCESSOR("object", "object", kHiddenReadOnly, 0, get_object, nullptr, false),
    FIELD("patcher", "object", kHiddenReadOnly, b_patcher, nullptr, false),
    FIELD("editactive", "char", kHidden, b_editactive, nullptr, false),
    ACCESSOR("nextobject", "object", kHiddenReadOnly, 0, get_nextobject, nullptr, false),
    ACCESSOR("prevobject", "object", kHiddenReadOnly, 0, get_prevobject, nullptr, false),
    FIELD("canhilite", "char", kHiddenReadOnly, b_hilitable, nullptr, false),
    FIELD("drawfirstin", "char", kHiddenReadOnly, b_drawfirstin, nullptr, false),
    FIELD("growy", "char", kHiddenReadOnly, b_growy, nullptr, false),
    FIELD("growboth", "char", kHiddenReadOnly, b_growboth, nullptr, false),
    FIELD("nogrow", "char", kHiddenReadOnly, b_nogrow, nullptr, false),
    FIELD("drawinlast", "char", kHiddenReadOnly, b_drawinlast, nullptr, false),
    FIELD("mousedragdelta", "char", kHidden, b_mousedragdelta, nullptr, false),
    FIELD("textfield", "object", kHiddenReadOnly, b_textfield, nullptr, false),
    FIELD("opaque", "char", kHidden, b_opaque, set_opaque, false),
    FIELD("useimagebuffer", "char", kHidden, b_useimagebuffer, set_useimagebuffer, false),
    FIELD("paintoverchildren", "char", kHidden, b_paintoverchildren, nullptr, false),
    FIELD("prototypename", "symbol", kHidden, b_prototypename, nullptr, false),
    ACCESSOR("numinlets", "long", kHiddenReadOnly, 0, get_numinlets, nullptr, true),
    ACCESSOR("numoutlets", "long", kHiddenReadOnly, 0, get_numoutlets, nullptr, true),
    ACCESSOR("outlettype", "symbol", kHiddenReadOnly, 64, get_outlettype, nullptr, true),
};

const Decl kFont[] = {
    FIELD("fontname", "symbol", 0, b_fontname, set_fontname, true),
    FIELD("fontface", "char", 0, b_fontface, set_fontface, true),
    FIELD("fontsize", "float64", 0, b_fontsize, set_fontsize, true),
};

// Written without FIELD because the count must be 4: add then makes an array attribute of four
// float64 values starting at b_color.
const Decl kColor = {"color", "float64", 0, offsetof(t_jbox, b_color), 4, nullptr, set_color, true};
const Decl kJustification = FIELD("textjustification", "char", 0, b_textjustification, nullptr, true);

#undef FIELD
#undef ACCESSOR

// The attribute-attribute `which` of type "long" set to 1, through the class as
// class_attr_addattr_parse (for an attribute the class did not take).
void add_flag(kivclass* c, const char* attrname, const char* which)
{
    // Looked up on the first call and kept, since gensym gives the same symbol for the same name.
    static symbol* const s_long = gensym("long");
    class_attr_addattr_parse(c, attrname, which, s_long, 0, "1");
}

// Makes the attribute with one of three constructors, adds it to the class, then marks it. The
// flags come as a parameter and not from d, so that jbox_initclass can replace those of a single
// row for one class.
void add(kivclass* c, const Decl& d, long flags)
{
    using kiv::objects::as_method;
    const method get = d.get ? as_method(d.get) : nullptr;
    const method set = d.set ? as_method(d.set) : nullptr;
    void* attr = nullptr;
    // This test has to come before the count. The row "rect" has a count of 4 but no field, and
    // would otherwise become an array attribute at offset -1.
    if (d.offset == kNoField)
        attr = attribute_new(d.name, gensym(d.type), flags, get, set);
    else if (d.count > 0)
        attr = attr_offset_array_new(d.name, gensym(d.type), d.count, flags, get, set, 0, d.offset);
    else
        attr = attr_offset_new(d.name, gensym(d.type), flags, get, set, d.offset);
    // An attribute that could not be made is skipped without a report, and the caller goes on with
    // the next row.
    if (!attr)
        return;
    static symbol* const s_jboxattr = gensym("jboxattr");
    static symbol* const s_save = gensym("save");
    static symbol* const s_invisible = gensym("invisible");
    // Room for the three marks that can be set below; a fourth mark needs a larger array.
    symbol* which[3];
    long count = 0;
    which[count++] = s_jboxattr;
    if (d.saved)
        which[count++] = s_save;
    // For example 0x302 & 0x100 is nonzero, so "id" is marked invisible, while "hidden" with flags
    // 0 is not.
    if (flags & 0x100)
        which[count++] = s_invisible;
    // Added to the attribute just made, made when its attribute-attributes are first used.
    if (class_addattr(c, attr) == 0) {
        // The marks are handed over in one call on the attribute itself, with no lookup by name.
        attr_addflags_deferred(attr, count, which);
        return;
    }
    // Here the marks go by attribute name, one call each. For patching_rect that means two calls,
    // "jboxattr" and "save".
    for (long i = 0; i < count; ++i)
        add_flag(c, d.name, which[i]->name);
}

// Gives jbox_appendtodictionary the pointer return of a method; the answer is null whatever
// happens.
void* appendtodictionary_method(t_jbox* b, struct _dictionary* d)
{
    jbox_appendtodictionary(b, d);
    return nullptr;
}

// The text methods of text-field classes; "bfixwidth" fits the width to the text.
void add_text_methods(kivclass* c, t_atom_ulong flags)
{
    using kiv::objects::as_method;
    // JBOX_FIXWIDTH has an effect only together with JBOX_TEXTFIELD, because of this return.
    if (!(flags & JBOX_TEXTFIELD))
        return;
    class_addmethod(c, as_method(&jbox_reline), "reline", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_settext), "settext", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_fontchanged), "fontchanged", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_measuretext), "measuretext", atomtype_cant, 0);
    class_addmethod(c, as_method(&fontfixwidth_method), "fontfixwidth", atomtype_cant, 0);
    if (flags & JBOX_FIXWIDTH)
        class_addmethod(c, as_method(&jbox_bfixwidth), "bfixwidth", atomtype_gimme, 0);
}

// Attribute-attributes the saved entry and the size rules read.
void add_box_defaults(kivclass* c)
{
    for (const char* name : {"hidden", "background", "presentation"})
        class_attr_addattr_parse(c, name, "default", gensym("long"), 0, "0");
    // jbox_initclass may already have given ignoreclick the default 1 for JBOX_IGNORELOCKCLICK.
    // The check keeps that value, so this function must run after that step.
    if (!class_attr_attr_get(c, gensym("ignoreclick"), gensym("default")))
        class_attr_addattr_parse(c, "ignoreclick", "default", gensym("long"), 0, "0");
    // One minimum for each of the two values of the size.
    class_attr_addattr_parse(c, "patching_size", "min", gensym("float64"), 0, "10. 10.");
}

}  // namespace

// The flags given to jbox_initclass, with the mark bit removed. A null class gives 0, and so does
// a box class registered with no flags, so use is_box_class to tell whether a class is a box
// class.
t_atom_ulong box_class_flags(kivclass* c)
{
    auto v = reinterpret_cast<t_atom_ulong>(c ? class_extra_lookup(c, gensym("##jboxflags##")) : nullptr);
    return v & ~kBoxClassMark;
}

bool is_box_class(kivclass* c)
{
    static symbol* const s_flags = gensym("##jboxflags##");
    // The mark bit is what is tested, not whether the entry is nonzero, so a box class registered
    // with flags 0 still counts.
    return c && (reinterpret_cast<t_atom_ulong>(class_extra_lookup(c, s_flags)) & kBoxClassMark);
}

}  // namespace kiv::patcher

extern "C" {

// Turns c into a box class: class flags, the flags entry, attributes, defaults, then methods.
// Fails with -1 only for a null class; single attributes that fail do not change the result. The
// instance struct of the class must begin with a t_jbox, because the offsets registered here are
// offsets into t_jbox.
t_kiv_err jbox_initclass(kivclass* c, t_atom_ulong flags)
{
    using namespace kiv::patcher;
    using kiv::objects::as_method;
    if (!c)
        return -1;
    // Added with or, so flags the class already has stay set.
    c->flags |= CLASS_FLAG_UI | CLASS_FLAG_BOX;
    if (flags & JBOX_MULTITOUCH)
        c->flags |= CLASS_FLAG_MULTITOUCH;
    class_obexoffset_set(c, offsetof(t_jbox, obex));
    // The stored value is the number itself cast to a pointer, with no memory behind it, so
    // nothing may follow or free it. box_class_flags and is_box_class read it back under the same
    // name.
    class_extra_storeflags(c, gensym("##jboxflags##"), reinterpret_cast<void*>(flags | kBoxClassMark),
                           HASHTAB_FLAG_REFERENCE);
    for (const Decl& d : kCommon) {
        // A local copy, since the table is constant and shared by all box classes.
        long f = d.flags;
        // Such a class gets ignoreclick hidden and read-only; its default is set to 1 further
        // down.
        if (std::strcmp(d.name, "ignoreclick") == 0 && (flags & JBOX_IGNORELOCKCLICK))
            f = kHiddenReadOnly;
        add(c, d, f);
    }
    // One test for both flags, so a class that sets both gets the font attributes once.
    if (flags & (JBOX_TEXTFIELD | JBOX_FONTATTR))
        for (const Decl& d : kFont)
            add(c, d, d.flags);
    if (flags & JBOX_COLOR)
        add(c, kColor, 0);
    if (flags & JBOX_TEXTJUSTIFICATIONATTR)
        add(c, kJustification, 0);
    // Must follow the loop over kCommon, which creates both attributes named here, and precede
    // add_box_defaults, which gives ignoreclick the default 0 if it finds none.
    if (flags & JBOX_IGNORELOCKCLICK) {
        class_attr_addattr_parse(c, "ignoreclick", "default", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, "annotation", "disabled", gensym("long"), 0, "1");
    }
    add_box_defaults(c);
    add_text_methods(c, flags);
    class_addmethod(c, as_method(&appendtodictionary_method), "appendtodictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_dynlet_begin), "dynlet_begin", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_dynlet_end), "dynlet_end", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_dynlet_update), "dynlet_update", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_iosetup), "iosetup", atomtype_cant, 0);
    // The patcher's redraw task asks each box to announce the redraw it has pending.
    class_addmethod(c, as_method(&jbox_boxnotifyredrawifspooled), "redrawifpending", atomtype_cant, 0);
    add_box_messages(c, flags);
    // Adds the description attribute and the help and reference methods.
    jbox_register_editor(c);
    // Comes last, when the common attributes and methods are already on the class.
    run_class_registration_with_name(c, "jbox");
    return 0;
}

t_atom_long jbox_isbox(void* x)
{
    // The order matters: null and bad objects are ruled out before the class is read from x.
    return x && !object_isnogood(x) && kiv::patcher::is_box_class(object_class(x)) ? 1 : 0;
}

}
