// The box class "dict.compare": compares the dictionaries last received at its two inlets and
// sends 1 when they are equal, 0 when they differ.
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/inlet.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/outlet.h"
#include "kiv/translate.h"
#include "classes/method_call.h"

namespace {

// The box keeps its own two dictionaries and clones what arrives into them, so a later bang
// compares the contents as they were received, whatever the sender has changed since.
struct t_dict_compare {
    object ob;
    void* obex;
    char unordered;
    void* proxy;
    t_atom_long inletnum;
    t_dictionary* right;
    symbol* right_name;
    t_dictionary* left;
    symbol* left_name;
    void* outlet;
};

// Set only after registration succeeds; dict_compare_new allocates every box from it.
kivclass* s_compare_class = nullptr;
std::once_flag s_compare_once;

// A new empty dictionary registered under a unique name; null when none can be made.
t_dictionary* registered(symbol** name)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    *name = nullptr;
    // The pointer that registration returns is the one kept, not d; a failure also clears the
    // name.
    t_dictionary* kept = dictobj_register(d, name);
    if (!kept)
        *name = nullptr;
    return kept;
}

void output(t_dict_compare* x)
{
    // The comparison gives nonzero for a difference, so its result is turned round for the outlet.
    const long different = dictionary_compare(x->left, x->right, x->unordered);
    outlet_int(x->outlet, different ? 0 : 1);
}

void dict_compare_bang(t_dict_compare* x)
{
    output(x);
}

// The right inlet only stores, while the left stores and then outputs, so a patch must send the
// right dictionary first. A name that finds no dictionary changes nothing and sends nothing. The
// reference taken by the lookup keeps d alive while it is cloned and is given back at the end.
void dict_compare_dictionary(t_dict_compare* x, symbol* name)
{
    t_dictionary* d = dictobj_findregistered_retain(name);
    if (!d)
        return;
    if (proxy_getinlet(x) == 1) {
        dictionary_clone_to_existing(d, x->right);
    } else {
        dictionary_clone_to_existing(d, x->left);
        output(x);
    }
    dictobj_release(d);
}

void dict_compare_assist(t_dict_compare*, void*, long msg, long arg, char* dst)
{
    constexpr long kInlet = 1;
    constexpr std::size_t kAssistSize = 512;
    const char* text = msg == kInlet ? (arg == 0 ? "dictionary to compare with dictionary at right inlet"
                                                 : "dictionary to compare with dictionary at left inlet")
                                     : "1 if equivalent, 0 if different";
    // The text is cut to 512 bytes with its terminator, so dst must have that much room.
    std::snprintf(dst, kAssistSize, "%s", text);
}

void* dict_compare_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_dict_compare*>(object_alloc(s_compare_class));
    if (!x)
        return nullptr;
    // The id 1 given here is what dict_compare_dictionary tests for to recognise the right inlet.
    x->proxy = proxy_new(x, 1, &x->inletnum);
    x->right = registered(&x->right_name);
    x->left = registered(&x->left_name);
    x->outlet = outlet_new(x, nullptr);
    // Attributes typed into the box are applied last, once its dictionaries and outlet have been
    // set up.
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void dict_compare_free(t_dict_compare* x)
{
    // Null when registration failed in dict_compare_new.
    if (x->right)
        dictobj_release(x->right);
    if (x->left)
        dictobj_release(x->left);
    if (x->proxy)
        proxy_delete(x->proxy);
}

void make_compare_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("dict.compare", as_method(&dict_compare_new), as_method(&dict_compare_free),
                            sizeof(t_dict_compare), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_dict_compare, obex));
    class_addmethod(c, as_method(&dict_compare_bang), "bang", 0);
    class_addmethod(c, as_method(&dict_compare_dictionary), "dictionary", atomtype_symbol, 0);
    class_addmethod(c, as_method(&dict_compare_assist), "assist", atomtype_cant, 0);
    // The type "char" must match the field, as the attribute is read and written at this offset.
    class_addattr(c, attr_offset_new("unordered", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_dict_compare, unordered)));
    class_attr_addattr_parse(c, "unordered", "style", gensym("symbol"), 0, "onoff");
    // The quotes keep the label's several words together as one value when it is parsed.
    std::string label = std::string("\"") + str_tr("Ignore Order Of Arrays") + "\"";
    class_attr_addattr_parse(c, "unordered", "label", gensym("symbol"), 0, label.c_str());
    class_attr_addattr_parse(c, "unordered", "default", gensym("char"), 0, "0");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_compare_class = c;
}

}  // namespace

// Later calls do nothing, even after a failed registration, since call_once counts a normal return
// as done.
extern "C" void dict_compare_init(void)
{
    std::call_once(s_compare_once, make_compare_class);
}
