// Arrays as JSON text and back.
#include <cstring>
#include <string>

#include "kiv/json.h"
#include "valueobj/array_box.h"
#include "valueobj/json_value.h"

namespace {

// The text of a string or symbol atom; "[]" for any other.
std::string text_of(const atom* a)
{
    if (a && a->a_type == atomtype_symbol && a->a_w.w_sym)
        return a->a_w.w_sym->name;
    if (a && a->a_type == atomtype_object && a->a_w.w_obj && object_classname(a->a_w.w_obj) == gensym("string")) {
        const char* t = string_getptr(static_cast<t_string*>(a->a_w.w_obj));
        return t ? t : "";
    }
    // Read as JSON this is an empty array, so a parse without a usable source empties the box
    // instead of failing.
    return "[]";
}

// Plain atoms read from text that is not JSON.
void read_plain(t_atomarray* array, const std::string& text)
{
    atomarray_dispose(array);
    // The lexer takes a writable char pointer, so it works on a copy of the text; cursor and n
    // carry its position from one call to the next.
    std::string buffer = text;
    char* cursor = buffer.data();
    long n = 0;
    const long end = static_cast<long>(buffer.size());
    std::string token(LEXER_TOKEN_SIZE, '\0');
    atom a;
    while (readatom_flags(token.data(), &cursor, &n, end, &a, 11))
        atomarray_appendatom(array, &a);
}

}  // namespace

extern "C" {

void* arrayobj_atomarray_stringify(t_atomarray* a)
{
    if (!a)
        return nullptr;
    t_jsonwriter* writer = jsonwriter_new();
    if (!writer)
        return string_new("[ ]");
    // The extra reference keeps the array alive while the writer walks it.
    object_retain(a);
    atom value;
    atom_setobj(&value, a);
    jsonwriter_writeatom(writer, &value);
    t_handle h = nullptr;
    jsonwriter_getoutput(writer, &h);
    // The text handle is detached from the writer and so has to be freed here, apart from the
    // writer and after the string is made.
    jsonwriter_detachoutput(writer, 1);
    object_release(a);
    t_string* text = h && *h ? string_new(*h) : nullptr;
    if (h)
        sysmem_freehandle(h);
    object_free(writer);
    return text;
}

t_kiv_err arrayobj_parse_impl(t_arrayobj* x, const atom* source, long notify)
{
    if (!x || !x->array)
        return -1;
    const std::string text = text_of(source);
    atom parsed{};
    // The text is parsed in full before the array is touched, so a JSON value of an unsupported
    // kind leaves the old contents in place and sends no notice.
    const bool json = kiv::objects::json_value_parse(text, &parsed);
    t_kiv_err result = 0;
    if (json) {
        void* obj = parsed.a_type == atomtype_object ? parsed.a_w.w_obj : nullptr;
        symbol* cn = obj ? object_classname(obj) : nullptr;
        if (parsed.a_type == atomtype_long || parsed.a_type == atomtype_float || parsed.a_type == atomtype_symbol) {
            // A single value becomes the whole contents: the text 5 gives an array of one element.
            atomarray_setatoms(x->array, 1, &parsed);
        } else if (cn == gensym("atomarray")) {
            // The box's array keeps its own flags: it owns its objects and locks.
            auto parsed_array = static_cast<t_atomarray*>(obj);
            // The elements are cloned before the parsed array is freed, so the box does not depend
            // on objects that go with it.
            atomarray_setatoms_clone(x->array, static_cast<long>(parsed_array->count), parsed_array->atoms);
            object_free(obj);
        } else if (cn == gensym("string") || cn == gensym("dictionary")) {
            // The object itself goes into the array and is therefore not freed here, unlike the
            // parsed array above.
            atomarray_setatoms(x->array, 1, &parsed);
        } else {
            object_error(nullptr, "could not parse text to arrayobj");
            if (obj)
                object_free(obj);
            return -1;
        }
    } else {
        read_plain(x->array, text);
        // Here -1 tells the caller that the text was not JSON; the contents have been replaced all
        // the same, and the notice below still goes out.
        result = -1;
    }
    if (notify)
        kiv::objects::arrayobj_changed(x);
    return result;
}

}  // extern "C"
