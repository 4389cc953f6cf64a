/*
 * Sets up, makes and frees the part that data tree boxes have in common. Making starts with the
 * tree, then the box, the outlet and the link to the patcher; freeing drops the patcher link first
 * and the box itself last. The tree pointer can be null, so the code here tests it before use.
 */
#include "datatree/datatree_box.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnotify.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
namespace {

using kiv::objects::as_method;

// Drawn first inlet and the box flags the data tree boxes are made with.
constexpr t_atom_ulong kBoxFlags = 327;
constexpr t_atom_ulong kClassFlags = 8192;

void datatreebox_showroot(t_datatreebox* x, t_atom_long flag)
{
    if (x->tree)
        jdatatree_setshowroot(x->tree, static_cast<long>(flag));
}

// The tree view component placed in the patcher view does the drawing, which leaves the box
// nothing to paint.
void datatreebox_paint(t_datatreebox*, object*) {}

}  // namespace

void datatreebox_freepatcherview(t_datatreebox* x, object*)
{
    if (x->tree)
        jdatatree_patcherinvis(x->tree);
}

void datatreebox_setup_class(kivclass* c)
{
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    class_addmethod(c, as_method(&datatreebox_showroot), "showroot", atomtype_long, 0);
    class_addmethod(c, as_method(&datatreebox_paint), "paint", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
}

bool datatreebox_init(t_datatreebox* x, t_atom_long argc, atom* argv, void** outlet)
{
    x->tree = jdatatree_new(&x->box.b_ob);
    const bool made = jbox_new(&x->box, kBoxFlags, argc, argv) == 0;
    x->box.b_firstin = &x->box.b_ob;
    *outlet = outlet_new(x, nullptr);
    if (object* patcher = jbox_get_patcher(&x->box.b_ob))
        jpatcher_addboxlistener(reinterpret_cast<t_jpatcher*>(patcher), &x->box.b_ob);
    // Comes after the tree, outlet and listener are in place. When jbox_new fails this is skipped,
    // but the tree and outlet have been made all the same.
    if (made)
        jbox_ready(&x->box);
    return made;
}

void datatreebox_free(t_datatreebox* x)
{
    if (object* patcher = jbox_get_patcher(&x->box.b_ob))
        jpatcher_removeboxlistener(reinterpret_cast<t_jpatcher*>(patcher), &x->box.b_ob);
    if (x->tree)
        object_free(x->tree);
    // A later datatreebox_freepatcherview then finds no tree to work on.
    x->tree = nullptr;
    jbox_free(&x->box);
}

// On failure the class is freed here, so the caller must not use c after a result of -1.
t_kiv_err datatreebox_register(kivclass* c)
{
    if (class_register(gensym("box"), c) == 0)
        return 0;
    class_free(c);
    return -1;
}

}  // namespace kiv::toolkit
