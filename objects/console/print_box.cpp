// The print box: posts every message it receives as a console line under the name of the
// inlet it came in by, with optional time prefixes, alert level and popup.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "console/console_classes.h"
#include "console/console_hooks.h"
#include "console/print_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::console {
namespace {

// Common path for messages with atoms: finds the source of the receiving inlet, formats the text,
// then posts it. Lists and floats come through here with a null selector, as they have no leading
// word of their own.
void print_anything(t_print* x, symbol* s, long argc, atom* argv)
{
    t_printobj* source = print_source(x);
    print_post(x, source, print_text(x, s, argc, argv));
}

void print_list(t_print* x, symbol*, long argc, atom* argv)
{
    print_anything(x, nullptr, argc, argv);
}

void print_float(t_print* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    print_anything(x, nullptr, 1, &a);
}

void print_int(t_print* x, t_atom_long n)
{
    char text[32];
    // Formatted directly, as precision and quoting do not matter for an integer. The longest
    // value, -9223372036854775808, takes 20 characters and fits.
    std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(n));
    print_post(x, print_source(x), text);
}

void print_bang(t_print* x)
{
    print_post(x, print_source(x), "bang");
}

void print_dblclick(t_print*)
{
    console_hooks().show_console();
}

// The first inlet's name stands for the whole box.
symbol* print_postname(t_print* x)
{
    return printobj_name(x->sources[0]);
}

// Writes help for inlets only and otherwise leaves the text untouched. An inlet number out of
// range falls back to the first source.
void print_assist(t_print* x, void*, long m, long a, char* s)
{
    if (m != kiv::objects::kAssistInlet)
        return;
    const t_printobj* source = a >= 0 && a < x->count ? x->sources[a] : x->sources[0];
    static symbol* const s_print = gensym("print");
    const char* text = str_tr(" Anything to be Printed in Kiv Window");
    // Symbols are interned, so comparing pointers is enough. An inlet named "foo" gets " (foo)"
    // appended; the default name and number names add nothing.
    if (source->name.a_type == atomtype_symbol && source->name.a_w.w_sym != s_print)
        std::snprintf(s, kiv::objects::kAssistSize, "%s (%s)", text, source->name.a_w.w_sym->name);
    else
        std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

// Switching on makes one popup for each source that has none; off frees them, after a print
// on another thread is done with them.
void set_popups(t_print* x, bool on)
{
    const ConsoleHooks& hooks = console_hooks();
    // Collects the popups detached under the lock, to be freed once it is released. A pointer
    // already cleared in its source can no longer be picked up by a printing thread.
    std::vector<void*> gone;
    critical_enter(x->popuplock);
    for (t_atom_long k = 0; k < x->count; ++k) {
        t_printobj* source = x->sources[k];
        // A slot is null when print_new() gave up halfway and print_free() is cleaning up.
        if (!source)
            continue;
        if (on && !source->popup)
            source->popup = hooks.popup_new(&source->ob);
        else if (!on && source->popup)
            gone.push_back(std::exchange(source->popup, nullptr));
    }
    critical_exit(x->popuplock);
    for (void* popup : gone)
        hooks.popup_free(popup);
}

t_kiv_err print_attr_setpopup(t_print* x, void*, long argc, atom* argv)
{
    if (argc < 1 || !argv)
        return -1;
    // Reduced to 0 or 1 before it is stored as a char: 5 counts as on, and 256 does not turn into
    // 0. Going from 1 to 5 is thus no change.
    const char on = atom_getlong(argv) != 0;
    if (on != x->popup) {
        x->popup = on;
        set_popups(x, on);
    }
    return 0;
}

kivclass* make_print_class();

// Each argument before the first attribute names one inlet: "print a b @popup 1" makes sources a
// and b and then switches popups on. Without names there is one inlet with the default name.
void* print_new(symbol*, long argc, atom* argv)
{
    kivclass* c = kiv::objects::box_class<make_print_class>();
    auto* x = c ? static_cast<t_print*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    // Comes before anything that can fail, because each failure below frees the box and
    // print_free() uses this lock.
    critical_new(&x->popuplock);
    const long names = std::max(0L, attr_args_offset(static_cast<short>(argc), argv));
    x->count = std::max(1L, names);
    // Cleared memory lets print_free() tell filled slots from those never reached.
    x->sources = static_cast<t_printobj**>(static_cast<void*>(sysmem_newptrclear(x->count * sizeof(t_printobj*))));
    x->proxies = x->count > 1 ? static_cast<void**>(static_cast<void*>(
                                    sysmem_newptrclear((x->count - 1) * sizeof(void*))))
                              : nullptr;
    if (!x->sources || (x->count > 1 && !x->proxies)) {
        object_free(x);
        return nullptr;
    }
    void* patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    for (t_atom_long k = 0; k < x->count; ++k) {
        x->sources[k] = printobj_new(&x->ob, names ? &argv[k] : nullptr);
        if (!x->sources[k]) {
            object_free(x);
            return nullptr;
        }
        if (patcher)
            object_obex_storeflags(x->sources[k], gensym("#P"), patcher, 1);
    }
    // Inlet 0 is the box itself, so inlet k is kept at index k - 1. Three names make the proxy for
    // inlet 2 at index 1, then that for inlet 1 at index 0. They share inletnum.
    for (t_atom_long k = x->count - 1; k >= 1; --k)
        x->proxies[k - 1] = proxy_new(x, k, &x->inletnum);
    // Runs last because the popup setter walks the sources, which must exist by then.
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

// Also takes a half-built box, so each array and each slot is tested.
void print_free(t_print* x)
{
    if (x->sources) {
        // Popups hang on the sources and are detached under the lock, so they go before both.
        set_popups(x, false);
        for (t_atom_long k = 0; k < x->count; ++k)
            if (t_printobj* source = x->sources[k])
                object_free(source);
        sysmem_freeptr(x->sources);
        x->sources = nullptr;
    }
    if (x->proxies) {
        for (t_atom_long k = 0; k + 1 < x->count; ++k)
            if (x->proxies[k])
                object_free(x->proxies[k]);
        sysmem_freeptr(x->proxies);
        x->proxies = nullptr;
    }
    critical_free(x->popuplock);
    x->popuplock = nullptr;
}

// Registers an attribute kept in the t_print field at offset, with its inspector settings. The
// type must match the field's size, "char" or "long". Without a setter the value is stored
// directly.
void add_attr(kivclass* c, const char* name, const char* type, long offset, const char* label, const char* style,
              method set = nullptr, const char* enumvals = nullptr)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, offset));
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    class_attr_addattr_parse(c, name, "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, "Behavior");
    if (enumvals)
        class_attr_addattr_parse(c, name, "enumvals", gensym("atom"), 0, enumvals);
}

kivclass* make_print_class()
{
    // Each box needs at least one source, so without that class no print box could be made.
    if (!printobj_class())
        return nullptr;
    kivclass* c = class_new("print", as_method(&print_new), as_method(&print_free), sizeof(t_print), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &print_bang, "bang");
    add_method(c, &print_int, "int", atomtype_long);
    add_method(c, &print_float, "float", atomtype_float);
    add_method(c, &print_list, "list", atomtype_gimme);
    add_method(c, &print_anything, "anything", atomtype_gimme);
    // These kinds share one method, which receives the kind as its selector.
    for (const char* kind : {"dictionary", "array", "string"})
        add_method(c, &print_value, kind, atomtype_gimme);
    add_method(c, &print_dblclick, "dblclick", atomtype_cant);
    add_method(c, &print_assist, "assist", atomtype_cant);
    add_method(c, &print_postname, "postname", atomtype_cant);
    // The only attribute here with a setter, since a change must make or free popups.
    add_attr(c, "popup", "char", offsetof(t_print, popup), "Popup When Message Received", "onoff",
             as_method(&print_attr_setpopup));
    add_attr(c, "time", "char", offsetof(t_print, time), "Print Message Time", "onoff");
    add_attr(c, "deltatime", "char", offsetof(t_print, deltatime), "Print Time Between Messages", "onoff");
    // The position of the word is what gets stored, so "low" gives 1; the order must agree with
    // the values noted at the field.
    add_attr(c, "floatprecision", "long", offsetof(t_print, floatprecision), "Float Precision", "enumindex",
             nullptr, "regular low high");
    add_attr(c, "level", "long", offsetof(t_print, level), "Alert Level", "enumindex", nullptr,
             "Print Warn Error Bug");
    add_attr(c, "bettersymquotes", "char", offsetof(t_print, bettersymquotes), "Clearer Symbol Quotes", "onoff");
    return c;
}

}  // namespace

void print_initclass()
{
    kiv::objects::box_class<make_print_class>();
}

}  // namespace kiv::console
