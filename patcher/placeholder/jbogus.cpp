// "jbogus": the object of an object box whose class is missing or could not be made. It
// swallows every message and answers "postname" and "helpname" with the box text's class word.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jplaceholder.h"
#include "kiv/nametab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "classes/method_call.h"
#include "placeholder/placeholder_internal.h"

namespace kiv::patcher {
namespace {

kivclass* s_jbogus = nullptr;

void swallow(object*) {}
void swallow_long(object*, t_atom_long) {}
void swallow_float(object*, double) {}
void swallow_gimme(object*, symbol*, t_atom_long, atom*) {}

void jbogus_free(t_jbogus* x)
{
    free_placeholder_ports(x->ports);
}

// The first word (at most 255 characters) of the text of the box that owns x; "jbogus" when
// there is no box or no text.
std::string box_word(object* x)
{
    void* box = nullptr;
    if (object_obex_lookup(x, gensym("#B"), &box) != 0 || !box || object_isnogood(box))
        return "jbogus";
    void* field = object_attr_getobj(box, gensym("textfield"));
    if (!field)
        return "jbogus";
    char* text = nullptr;
    t_atom_long size = 0;
    object_method(field, gensym("gettextptr"), &text, &size);
    if (!text)
        return "jbogus";
    std::string word(text, strnlen(text, 255));
    word.erase(std::min(word.find_first_of(" \t\r\n"), word.size()));
    return word.empty() ? "jbogus" : word;
}

symbol* jbogus_postname(object* x)
{
    return gensym(box_word(x).c_str());
}

void jbogus_helpname(object* x, char* name)
{
    if (!name)
        return;
    const std::string word = box_word(x);
    char help[256] = "";
    if (nametab_helpname(help, gensym(word.c_str())) && help[0])
        std::snprintf(name, 256, "%s", help);
    else
        std::snprintf(name, 256, "%s", word.c_str());
}

// Posts (and clears) the reason the object maker recorded for the creation that failed.
void report_failed_creation(object* x)
{
    void* maker = gensym("#N")->binding;
    if (!maker || object_isnogood(maker))
        return;
    struct Reason {
        const char* key;
        const char* text;
    };
    for (const Reason& r : {Reason{"badarguments", "bad arguments creating object"},
                            Reason{"missingarguments", "missing required arguments creating object"}}) {
        void* value = nullptr;
        if (object_obex_lookup(maker, gensym(r.key), &value) == 0 && value) {
            object_error(x, "%s", gensym_tr(r.text)->name);
            object_obex_chuck(maker, gensym(r.key));
        }
    }
}

}  // namespace

kivclass* jbogus_class()
{
    return s_jbogus;
}

void add_swallowing_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&swallow_long), "int", atomtype_long, 0);
    class_addmethod(c, as_method(&swallow_float), "float", atomtype_float, 0);
    class_addmethod(c, as_method(&swallow), "bang", 0);
    class_addmethod(c, as_method(&swallow_gimme), "list", atomtype_gimme, 0);
    class_addmethod(c, as_method(&swallow_gimme), "anything", atomtype_gimme, 0);
}

t_kiv_err jbogus_class_init()
{
    using kiv::objects::as_method;
    if (s_jbogus)
        return 0;
    kivclass* c = class_new("jbogus", as_method(&jbogus_new), as_method(&jbogus_free), sizeof(t_jbogus), nullptr, 0);
    if (!c)
        return -1;
    class_setnoinlet(c);
    add_swallowing_methods(c);
    class_addmethod(c, as_method(&jbogus_helpname), "helpname", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbogus_postname), "postname", atomtype_cant, 0);
    class_register(gensym("box"), c);
    s_jbogus = c;
    return 0;
}

}  // namespace kiv::patcher

extern "C" void* jbogus_new(void)
{
    using namespace kiv::patcher;
    if (!s_jbogus)
        return nullptr;
    auto* x = static_cast<t_jbogus*>(object_alloc(s_jbogus));
    if (!x)
        return nullptr;
    x->ports = nullptr;
    report_failed_creation(&x->ob);
    return x;
}
