// "juibogus": a box standing in for a missing user-interface class. Every dictionary entry its
// own class does not know becomes a saved attribute marked "bogus", and it saves "kivclass"
// as the missing class, so the box is written back as it was read.
#include <cstdio>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jplaceholder.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "placeholder/placeholder_internal.h"

namespace kiv::patcher {

void add_swallowing_methods(kivclass* c);
t_kiv_err jbogus_class_init();

namespace {

kivclass* s_juibogus = nullptr;

// Construction flags of placeholder boxes: first inlet drawn, no frame, grows both ways.
constexpr t_atom_ulong kBoxFlags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | 0x8 | JBOX_GROWBOTH;

struct TakeOver {
    t_dictionary* d;
    t_jbox* box;
};

void swallow_mouse(t_juibogus*, object*, t_pt, t_atom_long) {}

symbol* juibogus_postname(t_juibogus* x)
{
    return x->realclass;
}

void juibogus_helpname(t_juibogus* x, char* name)
{
    if (name)
        std::snprintf(name, 256, "%s", x->realclass ? x->realclass->name : "");
}

// "patcher", which names the box's own patcher as an attribute, is not taken over: the entry
// is written back from the kept dictionary as it came.
void juibogus_jsave(t_juibogus* x, t_dictionary* d)
{
    symbol* keys[] = {gensym("patcher"), nullptr};
    if (x->clone && d && dictionary_hasentry(x->clone, keys[0]) && !dictionary_hasentry(d, keys[0]))
        dictionary_copyentries(x->clone, d, keys);
}

}  // namespace

kivclass* juibogus_class()
{
    return s_juibogus;
}

}  // namespace kiv::patcher

extern "C" {

void object_addattrs_fromdictionary_cb(t_dictionary_entry* entry, void* context)
{
    using namespace kiv::patcher;
    auto* ctx = static_cast<TakeOver*>(context);
    if (!entry || !ctx || !ctx->box)
        return;
    symbol* key = dictionary_entry_getkey(entry);
    if (!key || key == gensym("arguments") || key == gensym("#P") || object_attr_get(ctx->box, key))
        return;
    long ac = 0;
    atom* av = nullptr;
    dictionary_entry_getvalues(entry, &ac, &av);
    if (object_addattr_atoms(ctx->box, key, gensym("atom"), 0, ac, av) == 0) {
        object_attr_addattr_parse(ctx->box, key->name, "save", gensym("char"), 0, "1");
        object_attr_addattr_parse(ctx->box, key->name, "bogus", gensym("char"), 0, "1");
    }
}

void* juibogus_new(symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!d || !s_juibogus)
        return nullptr;
    auto* x = static_cast<t_juibogus*>(object_alloc(s_juibogus));
    if (!x)
        return nullptr;
    x->realclass = gensym("");
    x->clone = nullptr;
    x->ports = nullptr;
    jbox_new(&x->box, kBoxFlags, argc, argv);
    x->box.b_firstin = reinterpret_cast<object*>(x);
    x->clone = dictionary_clone(d);
    if (x->clone) {
        dictionary_chuckentry(x->clone, gensym("#P"));
        // What argument substitution replaced is saved through the frozen attributes, not as an entry.
        dictionary_deleteentry(x->clone, gensym("replaced_args"));
        TakeOver ctx{x->clone, &x->box};
        dictionary_funall(x->clone, object_addattrs_fromdictionary_cb, &ctx);
        // An embedded subpatcher under "patcher" is not the patcher the box stands in: it is
        // kept out of the attributes, which would take it for the box's patcher.
        object* held = nullptr;
        symbol* s_patcher = gensym("patcher");
        if (dictionary_getdictionary(x->clone, s_patcher, &held) != 0)
            held = nullptr;
        if (held)
            dictionary_chuckentry(x->clone, s_patcher);
        object* owner = x->box.b_patcher;
        // Nor is its "id" the box's when the patcher gave the box another.
        symbol* id = x->box.b_id;
        attr_dictionary_process(x, x->clone);
        x->box.b_patcher = owner;
        x->box.b_id = id;
        if (held)
            dictionary_appenddictionary(x->clone, s_patcher, held);
        // The ports the missing class had, so that they are saved as they came.
        t_atom_long ins = 0, outs = 0;
        if (dictionary_getlong(x->clone, gensym("numinlets"), &ins) == 0 && ins > 0)
            jbogus_makeinlet(&x->box, ins - 1);
        if (dictionary_getlong(x->clone, gensym("numoutlets"), &outs) == 0 && outs > 0)
            jbogus_makeoutlet(&x->box, outs - 1);
    }
    jbox_ready(&x->box);
    return x;
}

void juibogus_free(t_jbox* b)
{
    using namespace kiv::patcher;
    auto* x = reinterpret_cast<t_juibogus*>(b);
    jbox_free(b);
    if (x->clone)
        object_free(x->clone);
    x->clone = nullptr;
    free_placeholder_ports(x->ports);
}

t_kiv_err jbogus_initclass(void)
{
    using namespace kiv::patcher;
    using kiv::objects::as_method;
    if (jbogus_class_init() != 0)
        return -1;
    if (s_juibogus)
        return 0;
    kivclass* c = class_new("juibogus", as_method(&juibogus_new), as_method(&juibogus_free), sizeof(t_juibogus),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    class_setnoinlet(c);
    jbox_initclass(c, 0);
    add_swallowing_methods(c);
    class_addmethod(c, as_method(&swallow_mouse), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&juibogus_postname), "postname", atomtype_cant, 0);
    class_addmethod(c, as_method(&juibogus_helpname), "helpname", atomtype_cant, 0);
    class_addmethod(c, as_method(&juibogus_jsave), "jsave", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_juibogus, realclass)));
    run_class_registration(c);
    class_register(gensym("box"), c);
    s_juibogus = c;
    return 0;
}

}  // extern "C"
