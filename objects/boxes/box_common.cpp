// The box being made, as constructors name it in their errors.
#include "boxes/box_common.h"

#include <cstring>

namespace kiv::objects {

object* box_being_made()
{
    // The symbol is looked up once, but its binding is read at each call, since it differs from
    // box to box.
    static symbol* const s_box = gensym("#B");
    void* b = s_box->binding;
    return b && !object_isnogood(b) ? static_cast<object*>(b) : nullptr;
}

}  // namespace kiv::objects

namespace kiv::objects {

void add_offset_attr(kivclass* c, const char* name, const char* type, long flags, method get, method set,
                     long offset, std::initializer_list<AttrAttr> attrattrs)
{
    // The attribute goes in first, because the calls below find it by name in the class.
    class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, offset));
    for (const AttrAttr& a : attrattrs) {
        // Format "s" keeps a label with spaces as one symbol, where parsing would split it.
        if (std::strcmp(a.name, "label") == 0)
            class_attr_addattr_format(c, name, a.name, gensym("symbol"), 0, "s", gensym(a.text));
        else
            class_attr_addattr_parse(c, name, a.name, gensym("symbol"), 0, a.text);
    }
}

}  // namespace kiv::objects
