// Accessors of patchers.
#include "access/jaccess_support.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"

extern "C" {

t_atom_long jpatcher_is_patcher(object* p)
{
    // The order matters: null and object_isnogood are tested before the class name is read from p.
    // Comparing pointers is enough because gensym gives one symbol per text.
    return p && !object_isnogood(p) && object_classname(p) == gensym("jpatcher") ? 1 : 0;
}

KIV_GET_OBJ(jpatcher_get_box, "box")

object* jpatcher_get_box_loadsafe(object* p)
{
    // Needed before the cast to t_jpatcher further down.
    if (!jpatcher_is_patcher(p))
        return nullptr;
    // Three sources are tried in turn: the "box" attribute, the object kept in the obex under
    // "###box###", and the creationbox field. The first that yields a box wins.
    if (object* box = jpatcher_get_box(p))
        return box;
    void* held = nullptr;
    // A return of 0 means the key was found; held is tested as well because the entry itself may
    // be null.
    if (object_obex_lookup(p, gensym("###box###"), &held) == 0 && held)
        return static_cast<object*>(held);
    auto x = reinterpret_cast<t_jpatcher*>(p);
    // The field is used only when the patcher has a parent and the box passes object_isnogood,
    // since a stored pointer alone does not show that the box still exists.
    if (jpatcher_get_parentpatcher(x) && x->creationbox && !object_isnogood(x->creationbox))
        return x->creationbox;
    return nullptr;
}

// In this group the plain bgcolor getter and setter name "locked_bgcolor", so they share one value
// with jpatcher_get_locked_bgcolor. The editing colour is a separate attribute.
KIV_GET_CHAR(jpatcher_get_noedit, "noedit")
KIV_GET_OBJ(jpatcher_get_collective, "collective")
KIV_GET_LONG(jpatcher_get_count, "count")
KIV_CHAR_PAIR(jpatcher_get_locked, jpatcher_set_locked, "locked")
KIV_CHAR_PAIR(jpatcher_get_presentation, jpatcher_set_presentation, "presentation")
KIV_GET_OBJ(jpatcher_get_firstobject, "firstobject")
KIV_GET_OBJ(jpatcher_get_lastobject, "lastobject")
KIV_GET_OBJ(jpatcher_get_firstline, "firstline")
KIV_GET_OBJ(jpatcher_get_firstview, "firstview")
KIV_GET_SYM(jpatcher_get_title, "title")
KIV_SET_SYM(jpatcher_set_title, "title")
KIV_GET_SYM(jpatcher_get_name, "name")
KIV_GET_SYM(jpatcher_get_filepath, "filepath")
KIV_GET_SYM(jpatcher_get_filename, "filename")
KIV_CHAR_PAIR(jpatcher_get_dirty, jpatcher_set_dirty, "dirty")
KIV_GET_CHAR(jpatcher_get_bglocked, "bglocked")
KIV_GET_COLOR(jpatcher_get_locked_bgcolor, "locked_bgcolor")
KIV_GET_COLOR(jpatcher_get_bgcolor, "locked_bgcolor")
KIV_GET_COLOR(jpatcher_get_editing_bgcolor, "editing_bgcolor")
KIV_SET_COLOR(jpatcher_set_bgcolor, "locked_bgcolor")

t_kiv_err jpatcher_get_gridsize(object* p, double* gridsizex, double* gridsizey)
{
    // Both spacings live in one attribute as a pair, x before y.
    return kiv::patcher::access::get_pair(p, "gridsize", gridsizex, gridsizey);
}

t_kiv_err jpatcher_set_gridsize(object* p, double gridsizex, double gridsizey)
{
    return kiv::patcher::access::set_pair(p, "gridsize", gridsizex, gridsizey);
}

KIV_GET_OBJ(jpatcher_get_controller, "controller")
KIV_GET_SYM(jpatcher_get_kivclass, "kivclass")
KIV_GET_SYM(jpatcher_get_parentclass, "parentclass")
KIV_GET_RECT(jpatcher_get_rect, "rect")
KIV_SET_RECT(jpatcher_set_rect, "rect")
KIV_GET_RECT(jpatcher_get_defrect, "defrect")
KIV_SET_RECT(jpatcher_set_defrect, "defrect")
KIV_GET_SYM(jpatcher_get_default_fontname, "fontname")

float jpatcher_get_default_fontsize(object* p)
{
    return static_cast<float>(object_attr_getfloat(p, gensym("fontsize")));
}

KIV_GET_LONG(jpatcher_get_default_fontface, "fontface")
KIV_GET_CHAR(jpatcher_get_imprint, "imprint")

t_atom_long jpatcher_get_fileversion(object* p)
{
    // The cast fixes the sign whether or not plain char is signed on the platform: a stored byte
    // of 255 comes back as -1.
    return static_cast<signed char>(object_attr_getchar(p, gensym("fileversion")));
}

t_atom_long jpatcher_get_currentfileversion(void)
{
    return 1;
}

char jpatcher_get_outletsdisabled(object* p)
{
    // Read from the struct, not through an attribute, so the class check has to come before the
    // cast. Anything that is not a patcher reads as 0.
    return jpatcher_is_patcher(p) ? reinterpret_cast<t_jpatcher*>(p)->outletsdisabled : 0;
}

void jpatcher_set_outletsdisabled(object* p, char c)
{
    // The value is stored as given, without folding to 0 or 1, and other objects are left alone.
    if (jpatcher_is_patcher(p))
        reinterpret_cast<t_jpatcher*>(p)->outletsdisabled = c;
}

}
