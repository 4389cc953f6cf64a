// Accessors of text fields, and the clipboard's data types.
#include "access/jaccess_support.h"
#include "kiv/objectnew.h"

extern "C" {

KIV_GET_OBJ(textfield_get_owner, "owner")
KIV_GET_COLOR(textfield_get_textcolor, "textcolor")
KIV_SET_COLOR(textfield_set_textcolor, "textcolor")
KIV_GET_COLOR(textfield_get_bgcolor, "bgcolor")
KIV_SET_COLOR(textfield_set_bgcolor, "bgcolor")

t_kiv_err textfield_get_textmargins(object* tf, double* pleft, double* ptop, double* pright, double* pbottom)
{
    double v[4] = {0, 0, 0, 0};
    // Exactly four values must arrive. Reading into a local array first means that a shorter
    // answer returns -1 without changing any of the caller's variables.
    if (!tf || object_attr_getdouble_array(tf, gensym("textmargins"), 4, v) != 4)
        return -1;
    // The attribute's order is left, top, right, bottom, the same order the setter below uses.
    double* out[4] = {pleft, ptop, pright, pbottom};
    // A null pointer skips that margin, so a caller can ask for the left one alone.
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = v[i];
    return 0;
}

t_kiv_err textfield_set_textmargins(object* tf, double left, double top, double right, double bottom)
{
    const double v[4] = {left, top, right, bottom};
    // The four margins are replaced together. To change one, read the others first and pass them
    // back.
    return tf ? object_attr_setdouble_array(tf, gensym("textmargins"), 4, v) : -1;
}

// The textfield_set_ functions of these pairs take a char, and the empty text further down is a
// symbol.
KIV_CHAR_PAIR(textfield_get_editonclick, textfield_set_editonclick, "editonclick")
KIV_CHAR_PAIR(textfield_get_selectallonedit, textfield_set_selectallonedit, "selectallonedit")
KIV_CHAR_PAIR(textfield_get_noactivate, textfield_set_noactivate, "noactivate")
KIV_CHAR_PAIR(textfield_get_readonly, textfield_set_readonly, "readonly")
KIV_CHAR_PAIR(textfield_get_wordwrap, textfield_set_wordwrap, "wordwrap")
KIV_CHAR_PAIR(textfield_get_useellipsis, textfield_set_useellipsis, "useellipsis")
KIV_CHAR_PAIR(textfield_get_autoscroll, textfield_set_autoscroll, "autoscroll")
KIV_CHAR_PAIR(textfield_get_wantsreturn, textfield_set_wantsreturn, "wantsreturn")
KIV_CHAR_PAIR(textfield_get_wantstab, textfield_set_wantstab, "wantstab")
KIV_CHAR_PAIR(textfield_get_underline, textfield_set_underline, "underline")
KIV_CHAR_PAIR(textfield_get_justification, textfield_set_justification, "justification")
KIV_CHAR_PAIR(textfield_get_autofixwidth, textfield_set_autofixwidth, "autofixwidth")
KIV_GET_SYM(textfield_get_emptytext, "emptytext")
KIV_SET_SYM(textfield_set_emptytext, "emptytext")

object* jclipboard_datatypes(void)
{
    // The list of types is obtained from a clipboard object made just for this call, in the
    // "nobox" namespace. If it cannot be made the result is null.
    auto clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!clip)
        return nullptr;
    auto types = static_cast<object*>(object_method(clip, gensym("datatypes")));
    // Freed only after the method has run, since it needs a living receiver. What is returned is
    // the method's result, not the clipboard object.
    object_free(clip);
    return types;
}

}
