// The host's text queries by index: enum item and icon texts, edit texts, values parsed from
// texts, whether a box is showing and its annotation.
#include <cstdio>
#include <string>

#include "classes/method_call.h"
#include "hub/hub_host.h"
#include "hub/param_hub.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/param_owner.h"
#include "kiv/sysmem.h"
#include "values/param_values.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// The texts of the atoms, kept in `keep` until its next use; a null array and count 0 unless
// found.
t_kiv_err answer_texts(long n, atom* av, HostTexts& keep, const char* const** out, int32_t* count, bool found)
{
    // Both outputs are cleared before the found test, so a caller that gets -1 reads a null array
    // and count 0, not leftovers.
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    if (!found)
        return -1;
    // From here the pointers handed out by the previous call on this store are dead.
    keep.text.clear();
    // A null atom array with a positive count stops the loop at once and answers an empty list
    // with 0, not an error.
    for (long i = 0; i < n && av; ++i) {
        char* text = nullptr;
        long size = 0;
        atom_gettext(1, av + i, &size, &text, 0);
        keep.text.emplace_back(text ? text : "");
        sysmem_freeptr(text);
    }
    // The pointers are taken in a second pass, once the strings no longer move. Growing the vector
    // relocates its strings, and a short one holds its characters inside the object, so a pointer
    // taken in the first loop could dangle after the next append.
    keep.cache.clear();
    for (const std::string& t : keep.text)
        keep.cache.push_back(t.c_str());
    if (out)
        *out = keep.cache.data();
    if (count)
        *count = static_cast<int32_t>(keep.cache.size());
    return 0;
}

// The owner's "stringtovalue" when its class has one, else the parameter's own parsing.
double value_of_text(t_param_object* p, const char* text)
{
    static symbol* const s = gensym("stringtovalue");
    // Without an owner every text gives 0, and the query that asked still reports success.
    if (!p->owner)
        return 0;
    if (method fn = zgetfn(p->owner, s)) {
        // Stays 0 when the owner's method writes nothing.
        double v = 0;
        using Parse = void (*)(object*, double*, const char*);
        // The method is called directly, so an owner's "stringtovalue" must have exactly this
        // signature: object, pointer to double, text. The step through a plain function pointer
        // changes only the type.
        reinterpret_cast<Parse>(reinterpret_cast<void (*)()>(fn))(p->owner, &v, text);
        return v;
    }
    return param_object_parameter_stringtovalue(p, text);
}

// One null result covers a missing parameter, owner or box, so callers test a single pointer.
object* box_of_entry(const t_param_object* p)
{
    return p && p->owner ? reinterpret_cast<object*>(box_of(p->owner)) : nullptr;
}

}  // namespace

t_kiv_err param_hub_getparamenumnames(t_param_hub* x, t_atom_long index, const char* const** out, int32_t* count)
{
    // The guard lives to the end of the function: the item atoms are read, and the hub's text
    // store refilled, under the hub's lock.
    auto [guard, p] = locked_entry(x, index);
    const bool found = p && p->parameter_type == kParamEnum;
    return answer_texts(found ? p->enum_count : 0, found ? p->enum_items : nullptr, x->state->enum_names, out, count,
                        found);
}

t_kiv_err param_hub_getparamenumicons(t_param_hub* x, t_atom_long index, const char* const** out, int32_t* count)
{
    auto [guard, p] = locked_entry(x, index);
    const bool found = p && p->parameter_type == kParamEnum;
    // Icons have their own count and their own store, so asking for them leaves the item names
    // handed out earlier intact.
    return answer_texts(found ? p->icon_count : 0, found ? p->enum_icons : nullptr, x->state->enum_icons, out, count,
                        found);
}

t_kiv_err param_hub_getparamvalueeditstring(t_param_hub* x, t_atom_long index, char* out, double value)
{
    // Terminated before the lookup, so the buffer holds an empty string when the answer is -1.
    if (out)
        out[0] = 0;
    auto [guard, p] = locked_entry(x, index);
    if (!p || !out)
        return -1;
    // Writes at most 255 characters and the terminator; longer text is cut. The "%s" keeps a
    // percent sign in the text from being read as a format.
    std::snprintf(out, kHostTextSize, "%s", param_object_parameter_editstring(p, value).c_str());
    return 0;
}

t_kiv_err param_hub_getstringparamvalue(t_param_hub* x, t_atom_long index, float* out, const char* text)
{
    auto [guard, p] = locked_entry(x, index);
    if (!p || !text)
        return -1;
    // With a null out the text is not parsed, and 0 only says that the parameter exists. An
    // owner's method runs here with the hub's lock held.
    if (out)
        *out = static_cast<float>(value_of_text(p, text));
    return 0;
}

t_kiv_err param_hub_geteditstringparamvalue(t_param_hub* x, t_atom_long index, float* out, const char* text)
{
    auto [guard, p] = locked_entry(x, index);
    if (!p || !text)
        return -1;
    // Edit texts go straight to the parameter's own parsing; the owner's "stringtovalue" is not
    // asked.
    if (out)
        *out = static_cast<float>(param_object_parameter_value_get_editstring(p, text));
    return 0;
}

t_kiv_err param_hub_getparamisshowing(t_param_hub* x, t_atom_long index, int32_t* out)
{
    static symbol* const s = gensym("isboxshowing");
    auto [guard, p] = locked_entry(x, index);
    object* box = box_of_entry(p);
    if (!box)
        return -1;
    object* view = jpatcher_get_firstview(jbox_get_patcher(box));
    // Without a view the message is not sent and the answer is 0.
    if (out)
        *out = view && object_method(view, s, box) ? 1 : 0;
    return 0;
}

t_kiv_err param_hub_getparamannotation(t_param_hub* x, t_atom_long index, symbol** name, const char** text)
{
    auto [guard, p] = locked_entry(x, index);
    if (!p || !p->owner)
        return -1;
    if (name)
        *name = object_parameter_get_effective_annotation_name(p->owner, nullptr);
    object* box = box_of_entry(p);
    // An owner without a box still succeeds: the name is answered and the text is null.
    if (text)
        *text = box ? jbox_get_annotation(box) : nullptr;
    return 0;
}

void param_hub_host_texts_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_hub_getparamenumnames), "getparamenumnames"},
        {as_method(&param_hub_getparamenumicons), "getparamenumicons"},
        {as_method(&param_hub_getparamvalueeditstring), "getparamvalueeditstring"},
        {as_method(&param_hub_getstringparamvalue), "getstringparamvalue"},
        {as_method(&param_hub_geteditstringparamvalue), "geteditstringparamvalue"},
        {as_method(&param_hub_getparamisshowing), "getparamisshowing"},
        {as_method(&param_hub_getparamannotation), "getparamannotation"},
    });
}

}  // namespace kiv::params
