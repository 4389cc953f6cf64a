// The patcher's make-placeholder step of box creation.
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/jplaceholder.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "placeholder/placeholder_internal.h"

namespace kiv::patcher {

// Makes a juibogus box that stands in for a class that could not be made. It works on a copy of
// the caller's dictionary, adds the patcher and the wanted class name to it, and passes it as the
// single argument of the new box. The copy is freed whether or not the box was made, and the
// caller's dictionary stays as it was.
t_jbox* make_placeholder_box(t_jpatcher* p, t_dictionary* d, symbol* classname, const char* why)
{
    if (!p || !d)
        return nullptr;
    t_dictionary* clone = dictionary_clone(d);
    if (!clone)
        return nullptr;
    dictionary_readonly(clone, 1);
    // Entered as a reference, because the copy is freed below and the patcher has to outlive it.
    dictionary_appendobject_flags(clone, gensym("#P"), reinterpret_cast<object*>(p), DICTIONARY_FLAG_REFERENCE);
    symbol* name = classname ? classname : gensym("");
    dictionary_appendsym(clone, gensym("realclass"), name);
    atom a;
    atom_setobj(&a, clone);
    auto* box = static_cast<t_jbox*>(object_new_typed(gensym("box"), gensym("juibogus"), 1, &a));
    object_free(clone);
    if (!box)
        return nullptr;
    box->b_bogus = 1;
    // The console names the box by its class already.
    object_error(reinterpret_cast<object*>(box), "%s", why ? why : gensym_tr("no such object")->name);
    return box;
}

}  // namespace kiv::patcher

extern "C" t_jbox* jpatcher_makejuibogus(t_jpatcher* p, t_dictionary* d, symbol* classname)
{
    return kiv::patcher::make_placeholder_box(p, d, classname, nullptr);
}
