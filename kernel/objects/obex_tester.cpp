// "obex_tester": one method of every argument kind and attributes of every storage kind,
// each method reporting what it received on the console (and most in the log).
#include "objects/obex_tester.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "objects/app_interfaces.h"
#include "classes/method_call.h"
#include "atoms/atom_number.h"

namespace {

kivclass* s_class = nullptr;
std::once_flag s_once;
// Stays -1 when make_classes gives up early, so that failure needs no assignment of its own.
t_kiv_err s_result = -1;

symbol* sym(const char* text)
{
    return gensym(text);
}

// Console line (no source) and the same text with a line end in the log.
[[gnu::format(printf, 1, 2)]] void post_and_log(const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // The finished line is passed as an argument and not as the format, so a percent sign in it is
    // not read again. Text beyond 1023 characters was already cut by vsnprintf.
    object_post(nullptr, "%s", line);
    cpost("%s\n", line);
}

// The first atom as a long: a symbol read as a decimal number (warning when it is not one, or
// does not fit), a float cut toward zero (saturating), anything else 0.
t_atom_long first_as_long(t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    switch (atom_gettype(av)) {
    case atomtype_long:
    case atomtype_float:
        return atom_getlong(av);
    case atomtype_symbol: {
        symbol* s = atom_getsym(av);
        const auto n = s ? kiv::atoms::read_long_in_range(s->name) : std::nullopt;
        // A null symbol and text that is not a fitting number both arrive here as an empty
        // optional, so one warning serves both.
        if (!n) {
            object_warn(nullptr, "%s: bad number", s ? s->name : "");
            return 0;
        }
        return *n;
    }
    default:
        return 0;
    }
}

// Methods

void tester_cant(t_obex_tester*)
{
    post_and_log("obex tester CANT");
}

void tester_gimme(t_obex_tester*, symbol*, t_atom_long ac, atom*)
{
    object_post(nullptr, "obex tester gimme: ac %d", static_cast<int>(ac));
}

t_kiv_err tester_gimmeback(t_obex_tester*, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // The answer goes into rv, so the call itself still returns 0. As a square is never negative,
    // -1 cannot be mistaken for one.
    if (ac < 1 || !av) {
        atom_setlong(rv, -1);
        return 0;
    }
    t_atom_long n = first_as_long(ac, av);
    object_post(nullptr, "obex tester gimmeback av = %d", static_cast<int>(n));
    t_atom_long square = 0;
    // The largest n whose square fits is 3037000499; 3037000500 gives 9223372037000250000, above
    // INT64_MAX, and is answered with INT64_MAX. A negative n behaves alike, since its square is
    // positive too.
    if (__builtin_mul_overflow(n, n, &square))
        square = INT64_MAX;  // saturates
    atom_setlong(rv, square);
    return 0;
}

void tester_bang(t_obex_tester*)
{
    post_and_log("obex tester bang");
}

void tester_int(t_obex_tester*, t_atom_long n)
{
    post_and_log("obex tester int %lld", static_cast<long long>(n));
}

void tester_float(t_obex_tester*, double f)
{
    post_and_log("obex tester float %f", f);
}

void tester_symbol(t_obex_tester*, symbol* s)
{
    post_and_log("obex tester symbol %s", s && s->name ? s->name : "");
}

void tester_anything(t_obex_tester*, symbol* s, t_atom_long, atom*)
{
    object_post(nullptr, "obex tester anything: %s", s && s->name ? s->name : "");
}

void tester_task(t_obex_tester*, symbol*, t_atom_long, atom*)
{
    post_and_log("obex tester starting backgroundtask");
    const double start = systimer_gettime();
    double x = 0.74;
    // Since the squares of sine and cosine add up to 1, x is about 1 after the first round and
    // stays there. The loop exists for its running time, and printing x afterwards keeps its
    // result in use.
    for (long i = 0; i < 100000000L; ++i)
        x = std::sqrt(std::sin(x) * std::sin(x) + std::cos(x) * std::cos(x));
    post_and_log("obex tester finished backgroundtask result=%f time=%f", x, systimer_gettime() - start);
}

void tester_complete(t_obex_tester* x, symbol*, t_atom_long, atom*)
{
    post_and_log("obex tester backgroundtask COMPLETE");
    // The tester frees itself here, so whoever sent "complete" must not use x afterwards.
    object_free(x);
}

void tester_notify(t_obex_tester*, symbol* sender, symbol* msg, void* obj, void* data)
{
    symbol* cls = obj ? object_classname(obj) : gensym("");
    // The data pointer is cut to its low 32 bits to match %x: 0x1234567890 prints as 34567890. The
    // obj pointer is printed in full.
    post_and_log("obex tester NOTIFY: sender=%s, msg=%s, class=%s, obj=%p, data=%x",
                 sender && sender->name ? sender->name : "", msg && msg->name ? msg->name : "",
                 cls && cls->name ? cls->name : "", obj, static_cast<unsigned>(reinterpret_cast<t_ptr_uint>(data)));
}

void tester_free(t_obex_tester*) {}

// "attrchar": get and set through the long value of its byte.

t_kiv_err attrchar_get(t_obex_tester* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -2;
    // A buffer passed in with room for at least one atom is reused; otherwise one atom is
    // allocated, and the caller has to free it.
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av) {
            *ac = 0;
            return -4;
        }
    }
    *ac = 1;
    // Going through unsigned char keeps the value within 0 to 255: the byte 0xFF reads as 255, not
    // -1.
    atom_setlong(*av, static_cast<unsigned char>(x->attrchar));
    return 0;
}

t_kiv_err attrchar_set(t_obex_tester* x, void*, t_atom_long ac, atom* av)
{
    // Only the low eight bits are kept: 300 is stored as 44 and -1 as 255, and attrchar_get gives
    // back the same numbers. With no atoms the old value stays and the call still succeeds.
    if (ac > 0 && av)
        x->attrchar = static_cast<char>(first_as_long(ac, av) & 0xFF);
    return 0;
}

// Constructor

void* tester_new(symbol*, t_atom_long ac, atom* av)
{
    // The first atom must hold a valid dictionary object. Anything else ends in null before an
    // instance is allocated.
    void* d = (ac >= 1 && av && atom_gettype(av) == atomtype_object) ? atom_getobj(av) : nullptr;
    if (!d || object_isnogood(d) || object_classname(d) != sym("dictionary"))
        return nullptr;
    auto x = static_cast<t_obex_tester*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->attrsym = gensym("");
    // The array starts as 0, 10, 20, 30. These values are written before the dictionary is
    // processed, because afterwards they would overwrite what it had set.
    for (int i = 0; i < 4; ++i)
        x->attrintarray[i] = 10 * i;
    auto dict = static_cast<struct _dictionary*>(d);
    attr_dictionary_process(x, dict);
    kivcore_object_dynamiccolor_postprocess(&x->ob, dict);
    object_attr_parameter_process(x, dict);
    object_attr_cleanall(x);
    return x;
}

// Set-up

// Adds an attribute-attribute to the method object of a selector (before registration the
// method objects live in the extra table "methods").
void method_attr_long(kivclass* c, const char* selector, const char* name)
{
    auto methods = static_cast<t_hashtab*>(class_extra_lookup(c, sym("methods")));
    void* mo = nullptr;
    // Does nothing for a selector that is not in the table yet, so the class_addmethod call must
    // come before this one.
    if (!methods || hashtab_lookup(methods, sym(selector), &mo) != 0 || !mo)
        return;
    if (void* attr = attribute_new_parse(name, sym("long"), 0, "1"))
        object_addattr(mo, attr);
}

// The sticky table does not own its attributes: made keeps them until the table is cleared.
void sticky(kivclass* c, const char* name, const char* value, std::vector<void*>& made)
{
    if (void* attr = attribute_new_parse(name, sym("symbol"), 0, value)) {
        // Each attribute is recorded separately, so "group1" can still be freed after "group2" has
        // been stored under the same name.
        made.push_back(attr);
        class_sticky(c, sym("sticky_attr"), sym(name), attr);
    }
}

void add_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&tester_cant), "cant", atomtype_cant, 0);
    class_addmethod(c, as_method(&tester_gimme), "gimme", atomtype_gimme, 0);
    class_addmethod(c, as_method(&tester_gimmeback), "gimmeback", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&tester_bang), "bang", 0);
    class_addmethod(c, as_method(&tester_int), "int", atomtype_long_or_zero, 0);
    class_addmethod(c, as_method(&tester_float), "float", atomtype_float_or_zero, 0);
    class_addmethod(c, as_method(&tester_symbol), "symbol", atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&tester_anything), "anything", atomtype_gimme, 0);
    // Shares its function with "anything"; the selector passed in s shows which of the two was
    // called.
    class_addmethod(c, as_method(&tester_anything), "myhiddenmess", atomtype_gimme, 0);
    class_addmethod(c, as_method(&tester_task), "task", atomtype_gimme, 0);
    class_addmethod(c, as_method(&tester_complete), "complete", atomtype_gimme, 0);
    class_addmethod(c, as_method(&tester_notify), "notify", atomtype_cant, 0);
    // These marks go on method objects, so they have to follow the class_addmethod calls that
    // create them.
    method_attr_long(c, "myhiddenmess", "undocumented");
    method_attr_long(c, "myhiddenmess", "obsolete");
    method_attr_long(c, "cant", "documentable");
}

void add_attributes(kivclass* c)
{
    using kiv::objects::as_method;
    symbol* type_long = sym("long");
    std::vector<void*> made;
    // The order of the calls below decides what each attribute receives. attrchar and attrint are
    // added under category group1, attrfloat and attrsym under group2, and attrintarray after
    // category was cleared, so it gets only "anotherthing". attratomarray comes after everything
    // was cleared and gets neither.
    sticky(c, "category", "group1", made);
    sticky(c, "anotherthing", "so damn sticky", made);
    class_addattr(c, attr_offset_new("attrchar", sym("char"), 0, as_method(&attrchar_get), as_method(&attrchar_set),
                                     offsetof(t_obex_tester, attrchar)));
    class_attr_addattr_parse(c, "attrchar", "default", sym("char"), 0, "5");
    class_attr_addattr_parse(c, "attrchar", "save", type_long, 0, "1");
    class_addattr(c, attr_offset_new("attrint", type_long, 0, nullptr, nullptr, offsetof(t_obex_tester, attrint)));
    class_attr_addattr_parse(c, "attrint", "save", type_long, 0, "1");

    sticky(c, "category", "group2", made);
    class_addattr(c, attr_offset_new("attrfloat", sym("float32"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester, attrfloat)));
    class_attr_addattr_parse(c, "attrfloat", "default", sym("float32"), 0, "27.");
    class_addattr(c, attr_offset_new("attrsym", sym("symbol"), 0, nullptr, nullptr, offsetof(t_obex_tester, attrsym)));

    class_sticky_clear(c, sym("sticky_attr"), sym("category"));
    class_addattr(c, attr_offset_array_new("attrintarray", type_long, 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_obex_tester, attrintarray)));

    // A null name clears all the remaining sticky attributes. This has to happen before the loop
    // below frees them, or the table would be left holding dead pointers.
    class_sticky_clear(c, sym("sticky_attr"), nullptr);
    // Attributes added meanwhile hold clones of them.
    for (void* attr : made)
        freeobject(attr);
    class_addattr(c, attr_offset_array_new("attratomarray", sym("atom"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_obex_tester, attratomarray)));
    // Four words for the four atoms of the array.
    class_attr_addattr_parse(c, "attratomarray", "default", sym("atom"), 0, "wacky 2 39. stuff");
    double block[4] = {1, 2, 3, 4};
    // The count of block is written 4L because variadic arguments are not converted to the type
    // the reader expects; a plain 4 would be passed as an int.
    class_attr_addattr_format(c, "attratomarray", "squigglestuff", sym("atom"), 0, "cDsp", 0, 4L, block, sym("five"),
                              "6 seven 8.");
}

void make_classes()
{
    attr_init();
    kivclass* c = class_new("obex_tester", kiv::objects::as_method(&tester_new), kiv::objects::as_method(&tester_free),
                            sizeof(t_obex_tester), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // With a positive offset, obex_slot_of finds the obex inside the instance itself, so a tester
    // needs no obex_container in its inlet list.
    class_obexoffset_set(c, offsetof(t_obex_tester, obex));
    add_methods(c);
    add_attributes(c);
    c->flags |= CLASS_FLAG_PACKAGES | CLASS_FLAG_NEWDICTIONARY;
    // A class that could not be registered is freed at once, and s_class stays null, so
    // obex_tester_class never hands it out.
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set before the subclass is initialised, so obex_tester_class already answers with this class
    // during that step.
    s_class = c;
    s_result = kiv::objects::obex_tester_subclass_initclass(c);
}

}  // namespace

namespace kiv::objects {

kivclass* obex_tester_class()
{
    return s_class;
}

}  // namespace kiv::objects

extern "C" t_kiv_err obex_tester_initclass(void)
{
    // The classes are made by the first call only. Concurrent callers wait for it, and later ones
    // get the same result again, a failure included.
    std::call_once(s_once, make_classes);
    return s_result;
}
