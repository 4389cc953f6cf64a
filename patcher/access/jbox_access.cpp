// Accessors of boxes.
#include "access/jaccess_support.h"
#include "box/jbox_attr.h"
#include "kiv/jbox.h"
#include "kiv/post.h"

namespace {

// Picks the attribute that holds a box's rectangle as the given view shows it. Without a view the
// patching rectangle is used.
const char* rect_name_for_view(object* view)
{
    return view && object_attr_getchar(view, gensym("presentation")) ? "presentation_rect" : "patching_rect";
}

// Presentation first; its failure is returned and the patching value left alone.
template <class Set>
t_kiv_err both(Set set, const char* presentation, const char* patching)
{
    if (t_kiv_err e = set(presentation))
        return e;
    // A failure here is returned too, but by then the presentation value has already been stored.
    return set(patching);
}

// A null point gives -1 before any attribute is looked up. The object is passed on as it came.
t_kiv_err set_point(object* b, const char* name, const t_pt* p)
{
    return p ? kiv::patcher::access::set_pair(b, name, p->x, p->y) : -1;
}

// Hands the addresses of the point's two members to get_pair, so the result lands directly in the
// caller's struct.
t_kiv_err get_point(object* b, const char* name, t_pt* p)
{
    return p ? kiv::patcher::access::get_pair(b, name, &p->x, &p->y) : -1;
}

// The cast is made only after jbox_isbox has agreed. Functions below that touch t_jbox fields
// directly go through here and treat null as "not a box".
t_jbox* as_box(object* b)
{
    return jbox_isbox(b) ? reinterpret_cast<t_jbox*>(b) : nullptr;
}

}  // namespace

// Points and sizes: two doubles.
#define KIV_GET_PT(fn, attr) \
    t_kiv_err fn(object* box, t_pt* p) { return get_point(box, attr, p); }
#define KIV_SET_PT(fn, attr) \
    t_kiv_err fn(object* box, t_pt* p) { return set_point(box, attr, p); }

extern "C" {

t_kiv_err jbox_get_rect_for_view(object* box, object* patcherview, t_rect* rect)
{
    return kiv::patcher::access::get_rect(box, rect_name_for_view(patcherview), rect);
}

t_kiv_err jbox_get_rect_for_sym(object* box, symbol* which, t_rect* pr)
{
    // The symbol's text is used as the attribute name, so the caller decides which rectangle is
    // read. A null symbol gives -1.
    return which ? kiv::patcher::access::get_rect(box, which->name, pr) : -1;
}

t_kiv_err jbox_set_rect_for_view(object* box, object* patcherview, t_rect* rect)
{
    return kiv::patcher::access::set_rect(box, rect_name_for_view(patcherview), rect);
}

t_kiv_err jbox_set_rect_for_sym(object* box, symbol* which, t_rect* pr)
{
    return which ? kiv::patcher::access::set_rect(box, which->name, pr) : -1;
}

t_kiv_err jbox_set_rect(object* box, t_rect* pr)
{
    // Checked before the pair of writes, so a null argument changes neither rectangle.
    if (!box || !pr)
        return -1;
    // The lambda holds box and pr by reference, which is fine because both() runs it before this
    // function returns.
    return both([&](const char* name) { return kiv::patcher::access::set_rect(box, name, pr); }, "presentation_rect",
                "patching_rect");
}

KIV_GET_RECT(jbox_get_patching_rect, "patching_rect")
KIV_SET_RECT(jbox_set_patching_rect, "patching_rect")
KIV_GET_RECT(jbox_get_presentation_rect, "presentation_rect")
KIV_SET_RECT(jbox_set_presentation_rect, "presentation_rect")

t_kiv_err jbox_set_position(object* box, t_pt* pos)
{
    // Same rule as in jbox_set_rect: both pointers are needed before either position is written.
    if (!box || !pos)
        return -1;
    return both([&](const char* name) { return set_point(box, name, pos); }, "presentation_position",
                "patching_position");
}

KIV_GET_PT(jbox_get_patching_position, "patching_position")
KIV_SET_PT(jbox_set_patching_position, "patching_position")
KIV_GET_PT(jbox_get_presentation_position, "presentation_position")
KIV_SET_PT(jbox_set_presentation_position, "presentation_position")

t_kiv_err jbox_set_size(object* box, t_size* size)
{
    if (!box || !size)
        return -1;
    // A t_size is accepted where set_point takes a t_pt, so x carries the width and y the height.
    return both([&](const char* name) { return set_point(box, name, size); }, "presentation_size", "patching_size");
}

KIV_GET_PT(jbox_get_patching_size, "patching_size")
KIV_SET_PT(jbox_set_patching_size, "patching_size")
KIV_GET_PT(jbox_get_presentation_size, "presentation_size")
KIV_SET_PT(jbox_set_presentation_size, "presentation_size")

KIV_GET_SYM(jbox_get_kivclass, "kivclass")

object* jbox_get_object(object* b)
{
    t_jbox* box = as_box(b);
    // Takes the object from the box itself rather than through an attribute; anything that is not
    // a box gives null.
    return box ? jbox_getobject(box) : nullptr;
}

KIV_GET_OBJ(jbox_get_patcher, "patcher")
KIV_CHAR_PAIR(jbox_get_hidden, jbox_set_hidden, "hidden")
KIV_GET_SYM(jbox_get_fontname, "fontname")
KIV_SET_SYM(jbox_set_fontname, "fontname")
KIV_GET_DOUBLE(jbox_get_fontsize, "fontsize")
KIV_SET_DOUBLE(jbox_set_fontsize, "fontsize")
KIV_GET_COLOR(jbox_get_color, "color")
KIV_SET_COLOR(jbox_set_color, "color")
KIV_GET_SYM(jbox_get_hint, "hint")

const char* jbox_get_hintstring(object* bb)
{
    t_jbox* b = as_box(bb);
    // The result is the box's own storage, not a copy. It stays valid until the hint is next
    // replaced, since set_owned_text frees the old block. A box without a hint and an object that
    // is no box both read as an empty text.
    return b && b->b_hint ? b->b_hint : "";
}

void jbox_set_hintstring(object* bb, const char* s)
{
    // Writes the field directly instead of going through the "hint" attribute. A null or empty
    // text removes the hint, and an object that is no box is ignored.
    if (t_jbox* b = as_box(bb))
        kiv::patcher::set_owned_text(b->b_hint, s);
}

char jbox_get_hinttrack(object*)
{
    error("jbox_get_hintrack: no longer supported");
    // Reports the setting as off for any object; the argument is not looked at.
    return 0;
}

t_kiv_err jbox_set_hinttrack(object*, char h)
{
    // Switching off succeeds quietly because off is what the getter reports anyway. Passing 0
    // returns 0, while passing 1 posts the error and returns -1.
    if (!h)
        return 0;
    error("jbox_set_hintrack: no longer supported");
    return -1;
}

const char* jbox_get_annotation(object* bb)
{
    t_jbox* b = as_box(bb);
    // As with the hint, the pointer belongs to the box and lasts until the annotation is replaced.
    return b && b->b_annotation ? b->b_annotation : "";
}

void jbox_set_annotation(object* bb, const char* s)
{
    // Stores the text without the "annotation" notice that the attribute setter set_annotation
    // sends.
    if (t_jbox* b = as_box(bb))
        kiv::patcher::set_owned_text(b->b_annotation, s);
}

KIV_GET_OBJ(jbox_get_nextobject, "nextobject")
KIV_GET_OBJ(jbox_get_prevobject, "prevobject")
KIV_GET_SYM(jbox_get_varname, "varname")
KIV_SET_SYM(jbox_set_varname, "varname")
KIV_GET_SYM(jbox_get_id, "id")
KIV_GET_CHAR(jbox_get_canhilite, "canhilite")
KIV_CHAR_PAIR(jbox_get_background, jbox_set_background, "background")
KIV_CHAR_PAIR(jbox_get_ignoreclick, jbox_set_ignoreclick, "ignoreclick")
KIV_GET_CHAR(jbox_get_drawfirstin, "drawfirstin")
KIV_CHAR_PAIR(jbox_get_outline, jbox_set_outline, "outline")
KIV_GET_CHAR(jbox_get_growy, "growy")
KIV_GET_CHAR(jbox_get_growboth, "growboth")
KIV_GET_CHAR(jbox_get_nogrow, "nogrow")
KIV_GET_CHAR(jbox_get_drawinlast, "drawinlast")
KIV_CHAR_PAIR(jbox_get_mousedragdelta, jbox_set_mousedragdelta, "mousedragdelta")
KIV_GET_OBJ(jbox_get_textfield, "textfield")
KIV_GET_CHAR(jbox_get_presentation, "presentation")

t_atom_long jbox_get_understanding(object* b, symbol* msg)
{
    atom rv;
    // Preset to 0, so a method that succeeds without filling in rv counts as a no.
    atom_setlong(&rv, 0);
    atom arg;
    atom_setsym(&arg, msg);
    // The question is sent to the object itself as the typed message "understands", with msg as
    // its one argument. A null object or a failed call answers 0.
    if (!b || object_method_typed(b, gensym("understands"), 1, &arg, &rv) != 0)
        return 0;
    // Any nonzero reply is folded to 1.
    return atom_getlong(&rv) ? 1 : 0;
}

// Object-box autocompletion is a setting of the editor, which this layer does not have.
// The completion provider the box's object offers through "autocompletion", or null.
object* jbox_get_autocompletion(object* b)
{
    static symbol* const s_autocompletion = gensym("autocompletion");
    // The method is looked up before it is called, so an object that does not offer it yields null
    // and is not sent the message.
    if (!b || !zgetfn(b, s_autocompletion))
        return nullptr;
    return static_cast<object*>(object_method(b, s_autocompletion));
}

void jbox_set_prototypename(object* bb, symbol* name)
{
    if (t_jbox* b = as_box(bb))
        b->b_prototypename = name;
}

object* jbox_get_dragtarget(object* b, char flag)
{
    static symbol* s_dragtarget = gensym("dragtarget");
    // A box may name its own drag target. The flag is widened to t_atom_long and then to a
    // pointer, because object_method takes its arguments at pointer size.
    if (b && zgetfn(b, s_dragtarget))
        return static_cast<object*>(object_method(b, s_dragtarget, reinterpret_cast<void*>(static_cast<t_atom_long>(flag))));
    // Without such a method the target is the box's object, or null when b is not a box.
    return jbox_get_object(b);
}

}
