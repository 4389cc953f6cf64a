// Dictionaries from dictionary syntax, JSON and compressed JSON.
#include <cctype>
#include <cstring>
#include <string>

#include "dict/dict_syntax.h"
#include "kiv/compression.h"
#include "kiv/json.h"
#include "kiv/text.h"

namespace {

// The text of a symbol or string object atom; null for other atoms.
const char* first_atom_text(const atom& a)
{
    if (a.a_type == atomtype_symbol && a.a_w.w_sym)
        return a.a_w.w_sym->name;
    if (a.a_type == atomtype_object && a.a_w.w_obj && !object_isnogood(a.a_w.w_obj) &&
        object_classname(a.a_w.w_obj) == gensym("string"))
        return string_getptr(static_cast<t_string*>(a.a_w.w_obj));
    return nullptr;
}

// Copies the text so that the buffer can be freed here. No atoms and a failed conversion both give
// an empty string.
std::string joined_atom_text(long ac, const atom* av)
{
    char* text = nullptr;
    long size = 0;
    if (ac <= 0 || atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_NO_ESCAPE) != 0 || !text)
        return "";
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

bool is_dictionary(void* o)
{
    return o && !object_isnogood(o) && object_classname(o) == gensym("dictionary");
}

// A dictionary parsed from JSON text; null otherwise.
t_dictionary* parse_json(t_jsonreader* reader, const char* json)
{
    atom result{};
    if (jsonreader_parse(reader, json, &result) != 0)
        return nullptr;
    if (result.a_type == atomtype_object && is_dictionary(result.a_w.w_obj))
        return static_cast<t_dictionary*>(result.a_w.w_obj);
    // JSON may parse to an object of another class, which nobody else holds, so it is freed here.
    if (result.a_type == atomtype_object && result.a_w.w_obj)
        object_free(result.a_w.w_obj);
    return nullptr;
}

}  // namespace

extern "C" {

// *d must be null or a dictionary the caller owns, since it is freed before parsing; an
// uninitialised pointer would be freed too. After a failure the old dictionary is gone and *d is
// null. Null text counts as empty.
t_kiv_err dictobj_dictionaryfromstring(t_dictionary** d, const char* text, long isjson, char* errorbuf)
{
    if (!d)
        return -2;
    if (*d)
        object_free(*d);
    *d = nullptr;
    const std::string json = isjson ? std::string(text ? text : "") : kiv::objects::dict_syntax_to_json(text ? text : "");
    t_jsonreader* reader = jsonreader_new();
    if (!reader)
        return -1;
    atom result{};
    t_kiv_err err = -1;
    if (jsonreader_parse(reader, json.c_str(), &result) != 0) {
        // The reader is asked for the reason, so this must come before it is freed.
        if (errorbuf)
            jsonreader_errorstring(reader, json.c_str(), errorbuf);
        else
            post("dict_dictionaryfromstring(): json parsing failed to produce dictionary \n");
    } else if (result.a_type == atomtype_object && is_dictionary(result.a_w.w_obj)) {
        *d = static_cast<t_dictionary*>(result.a_w.w_obj);
        err = 0;
    } else if (result.a_type == atomtype_object && result.a_w.w_obj) {
        object_free(result.a_w.w_obj);
    }
    object_free(reader);
    return err;
}

t_kiv_err dictobj_dictionaryfromatoms(t_dictionary** d, long ac, const atom* av)
{
    // The atoms are turned into text before the call frees the old *d.
    return dictobj_dictionaryfromstring(d, joined_atom_text(ac, av).c_str(), 0, nullptr);
}

// Picks the form from the first atom's text: a leading digit is tried as compressed JSON, a
// leading "{" is JSON, and the rest is dictionary syntax. A return of 0 means that the text was
// handed to a parser, so callers must still check *d for null. The -1 returns leave *d as it was.
t_kiv_err dictobj_dictionaryfromatoms_extended(t_dictionary** d, symbol*, long ac, const atom* av)
{
    if (ac <= 0 || !av || !d)
        return -1;
    const char* first = first_atom_text(av[0]);
    if (!first)
        return -1;
    std::string text = first;
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        t_handle h = sysmem_newhandle(0);
        // Text that doesn't decompress is kept as it is and goes on as dictionary syntax, since a
        // key may start with a digit as well.
        if (h && compression_decompressjson_headless(text.c_str(), static_cast<t_atom_long>(text.size()), h) == 0) {
            // Copied out before the handle is freed.
            text = *h ? *h : "";
            sysmem_freehandle(h);
            if (text.empty())
                return -1;
        } else if (h) {
            sysmem_freehandle(h);
        }
    }
    // The JSON must be in the first atom alone; further atoms are ignored.
    if (!text.empty() && text[0] == '{') {
        if (*d)
            object_free(*d);
        *d = nullptr;
        if (t_jsonreader* reader = jsonreader_new()) {
            *d = parse_json(reader, text.c_str());
            object_free(reader);
        }
        return 0;
    }
    // A single atom's text is used directly. With more atoms, all of them are joined again, the
    // first included.
    if (ac == 1)
        dictobj_dictionaryfromstring(d, text.c_str(), 0, nullptr);
    else
        dictobj_dictionaryfromstring(d, joined_atom_text(ac, av).c_str(), 0, nullptr);
    return 0;
}

}  // extern "C"
