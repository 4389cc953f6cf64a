/*
 * Turns JSON text into one atom, which the caller owns if it is an object. The text is parsed as
 * it stands and, if that fails, once more inside brackets.
 */
#include "valueobj/json_value.h"

#include "kiv/json.h"

namespace kiv::objects {

namespace {

bool parse(const std::string& text, atom* out)
{
    t_jsonreader* reader = jsonreader_new();
    if (!reader)
        return false;
    const bool ok = jsonreader_parse(reader, text.c_str(), out) == 0;
    object_free(reader);
    return ok;
}

}  // namespace

bool json_value_parse(const std::string& text, atom* out)
{
    if (parse(text, out))
        return true;
    // The reader takes containers only: a bare value is read as the one element of an array.
    atom wrapped{};
    if (!parse("[" + text + "]", &wrapped))
        return false;
    auto array = wrapped.a_type == atomtype_object ? static_cast<t_atomarray*>(wrapped.a_w.w_obj) : nullptr;
    bool ok = false;
    // "5" becomes "[5]" and passes, but "1, 2" becomes an array of two and is refused.
    if (array && object_classname(array) == gensym("atomarray") && array->count == 1) {
        *out = array->atoms[0];
        // The element belongs to the wrapping array, which is freed below, so the caller gets a
        // clone.
        if (out->a_type == atomtype_object && out->a_w.w_obj)
            out->a_w.w_obj = object_clone(out->a_w.w_obj);
        ok = true;
    }
    if (wrapped.a_type == atomtype_object && wrapped.a_w.w_obj)
        object_free(wrapped.a_w.w_obj);
    return ok;
}

}  // namespace kiv::objects
