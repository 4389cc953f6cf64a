// attr_typedfun_set: calls the method held by an attribute's "typedfun" attribute-attribute.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/methodforms.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace {

// The method object the attribute's "typedfun" holds as its one object atom, or null.
method_object* typedfun_of(void* attr)
{
    // Looked up once and kept, as symbols are unique per name.
    static symbol* const s_typedfun = gensym("typedfun");
    static symbol* const s_method_object = gensym("method_object");
    t_atom_long n = 0;
    atom* v = nullptr;
    method_object* found = nullptr;
    if (object_attr_getvalueof(attr, s_typedfun, &n, &v) == 0 && v && n == 1 &&
        v[0].a_type == atomtype_object && object_classname_compare(v[0].a_w.w_obj, s_method_object))
        found = static_cast<method_object*>(v[0].a_w.w_obj);
    // Freed whether or not the test passed. The result stays usable, because it is the object the
    // atom pointed to and not part of the list.
    if (v)
        sysmem_freeptr(v);
    return found;
}

}  // namespace

// Only a null attribute gives an error code; a missing method object is logged and still returns
// 0.
extern "C" KIV_EXPORT t_kiv_err attr_typedfun_set(void* x, void* attr, long ac, atom* av)
{
    if (!attr)
        return -2;
    method_object* mo = typedfun_of(attr);
    if (!mo) {
        error("attr_typedfun_set: no method object");
        return 0;
    }
    messlist* entry = &mo->entry;
    // Read as unsigned so that a type code above 127 does not turn negative where char is signed.
    const int first = static_cast<unsigned char>(entry->types[0]);
    if (first == atomtype_cant || first == atomtype_gimmeback)
        return 0;
    // These types take the whole list in one call, with no result atom; others go through
    // typedmess_fun.
    if (first == atomtype_gimme || (first >= 65 && first <= 68))
        kiv::objects::call_method_gimme_result(entry->method, x, entry->selector, ac, av, nullptr);
    else
        typedmess_fun(x, entry, entry->selector, ac, av);
    return 0;
}
