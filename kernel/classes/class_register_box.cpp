// The "box" part of registration: parameter support, constructor types taken from the
// creation receiver, the file a class came from, and the "sendbox" method.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "classes/class_internal.h"
#include "classes/class_register.h"
#include "classes/dispatch_internal.h"
#include "classes/legacy_class.h"
#include "classes/method_call.h"
#include "objects/object_refs.h"

namespace kiv::objects {

namespace {

constexpr std::size_t kMaxFileName = 511;

struct BoxSyms {
    symbol* getvalueof = gensym("getvalueof");
    symbol* setvalueof = gensym("setvalueof");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* creation = gensym("#N");
    symbol* box = gensym("#B");
    symbol* empty = gensym("");
};

const BoxSyms& box_syms()
{
    static const BoxSyms k;
    return k;
}

bool class_answers(kivclass* c, symbol* s)
{
    messlist* e = class_lookup_entry(c, s);
    return e && e->method && e->method != as_method(&method_false);
}

bool has_attribute(kivclass* c, symbol* name)
{
    void* attr = nullptr;
    return c->attributes && hashtab_lookup(c->attributes, name, &attr) == 0 && attr;
}

// The creator of the class's name installed in the creation receiver's message list.
messlist* creator_entry(kivclass* c)
{
    void* receiver = refs_bound_object(box_syms().creation);
    if (!receiver)
        return nullptr;
    kivclass* rc = object_class(receiver);
    return rc ? class_lookup_entry(rc, c->name) : nullptr;
}

}  // namespace

void box_class_prepare(kivclass* c)
{
    if (c->message_list && class_answers(c, box_syms().getvalueof) && class_answers(c, box_syms().setvalueof) &&
        !has_attribute(c, box_syms().parameter_enable)) {
        c->flags |= CLASS_FLAG_PARAMETER;
        kivcore_class_parameter_init(c);
    }
    if (c->constructor) {
        if (messlist* creator = creator_entry(c)) {
            for (int i = 0; i < 6; ++i) {
                c->constructor->types[i] = creator->types[i];
                if (!creator->types[i])
                    break;
            }
        }
    }
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

t_kiv_err box_class_register(kivclass* c)
{
    if (!c)
        return -2;
    // A class registered by an external being installed is named after the external's file.
    symbol* file = nullptr;
    if (legacy_open_definition(&file, nullptr) && file && file->name) {
        const std::string name(file->name, strnlen(file->name, kMaxFileName));
        c->file_name = legacy_strip_external_suffix(name.c_str());
    }
    return class_doregister(namespace_box(), c);
}

KIV_EXPORT t_kiv_err object_sendbox(void* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return -1;
    void* box = nullptr;
    if (object_isnogood(x) || object_obex_lookup(x, box_syms().box, &box) != 0 || !box)
        return -1;
    symbol* message = atom_getsym(av);
    if (!message || message == box_syms().empty)
        return -1;
    // The recorded box may have been freed since: only a live object is read, and it is
    // kept from being freed until the method returns.
    const held_object held = refs_hold_box(x, box);
    if (!held) {
        warn("method %s called on invalid object", message->name);
        return -1;
    }
    messlist* m = typedmess_lookup(box, message, 0);
    if (!m || !m->method)
        return -1;
    const int code = m->types[0];
    if (code == atomtype_gimme || (code >= 65 && code <= 68)) {
        call_method_gimme_result(m->method, box, message, ac - 1, av + 1, nullptr);
        return 0;
    }
    if (code == atomtype_cant || code == atomtype_gimmeback)
        return -1;
    typedmess_fun(box, m, message, ac - 1, av + 1);
    return 0;
}

}  // extern "C"
