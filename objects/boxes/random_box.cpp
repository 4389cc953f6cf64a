// The random box: a number in [low, high) on each bang, from the object's own seeded
// generator (or the kernel's shared one with "classic").
#include <cstdint>
#include <cstdio>

#include "boxes/box_classes.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// State of one box. The two range atoms keep the type they arrived with, and floatoutput decides
// at each output how they are read. Nothing in random_new clears seeded or classic, so both rely
// on object_alloc handing out zeroed memory.
struct t_random {
    object ob;
    random_xoshiro256_state state;
    char classic;
    char floatoutput;
    atom range[2];
    void* proxy;
    t_atom_long inletnum;
    t_atom_long seed;
    char seeded;  // the seed attribute was set
    void* outlet;
};

symbol* s_range()
{
    static symbol* const s = gensym("range");
    return s;
}

t_atom_long as_int(const atom& a)
{
    return a.a_type == atomtype_float ? kiv::expr::float_to_int(a.a_w.w_float) : atom_getlong(&a);
}

void random_bang(t_random* x)
{
    // Float output returns before classic is looked at, so it draws from the box's own state
    // whatever that flag says.
    if (x->floatoutput) {
        const double low = atom_getfloat(&x->range[0]);
        const double high = atom_getfloat(&x->range[1]);
        outlet_float(x->outlet, low + (high - low) * random_xoshiro256_nextdouble_unipolar(&x->state));
        return;
    }
    const t_atom_long low = as_int(x->range[0]);
    // Subtracted as unsigned, because bounds far apart could overflow a signed subtraction, which
    // is undefined. For the range 10 15 the span is 5, and a draw of 12 gives 12 % 5 = 2, so 12
    // goes out.
    auto span = static_cast<t_atom_long>(static_cast<std::uint64_t>(as_int(x->range[1])) - static_cast<std::uint64_t>(low));
    // Equal bounds would make the remainder below divide by zero; with a span of 1 the output is
    // always low.
    if (span == 0)
        span = 1;
    const auto r = x->classic ? rerand() : static_cast<t_atom_long>(random_xoshiro256_nextint(&x->state));
    // r is not negative, so the remainder lies in 0 .. |span| - 1.
    outlet_int(x->outlet, static_cast<t_atom_long>(static_cast<std::uint64_t>(low) + static_cast<std::uint64_t>(r % span)));
}

void random_int(t_random* x, t_atom_long n)
{
    // Only inlet 1, the proxy's, sets the range; an int elsewhere is ignored.
    if (proxy_getinlet(x) != 1)
        return;
    atom_setlong(&x->range[0], 0);
    // Anything below 2 becomes 1, which leaves 0 as the only possible integer output.
    atom_setlong(&x->range[1], n < 2 ? 1 : n);
    // The atoms were written directly and not through random_range_set, so the attribute has to be
    // touched by hand.
    object_attr_touch(x, s_range());
}

void random_float(t_random* x, double f)
{
    if (proxy_getinlet(x) != 1)
        return;
    // floatoutput stays as it is: in integer mode these float bounds pass through as_int at the
    // next bang.
    atom_setfloat(&x->range[0], 0.0);
    atom_setfloat(&x->range[1], f <= 0.0 ? 1.0 : f);
    object_attr_touch(x, s_range());
}

void random_list(t_random* x, symbol*, long argc, atom* argv)
{
    // Going through the attribute reaches random_range_set, which puts the pair in order. Shorter
    // lists are dropped.
    if (proxy_getinlet(x) == 1 && argc >= 2)
        object_attr_setvalueof(x, s_range(), argc, argv);
}

// The smaller value (as floats) becomes low; each keeps its type.
t_kiv_err random_range_set(t_random* x, void*, long argc, atom* argv)
{
    if (argc < 2 || !argv)
        return -1;
    // A list 10 3 is stored as 3 10; equal values are not swapped.
    const bool swap = atom_getfloat(&argv[1]) < atom_getfloat(&argv[0]);
    x->range[0] = argv[swap ? 1 : 0];
    x->range[1] = argv[swap ? 0 : 1];
    return 0;
}

t_kiv_err random_range_get(t_random* x, void*, long* argc, atom** argv)
{
    // The caller's buffer is filled when it has room for two atoms; otherwise a new one is
    // allocated and handed over in *argv.
    if (*argc < 2 || !*argv) {
        *argv = reinterpret_cast<atom*>(sysmem_newptr(2 * sizeof(atom)));
        if (!*argv) {
            *argc = 0;
            return -4;
        }
    }
    *argc = 2;
    if (x->floatoutput) {
        atom_setfloat(&(*argv)[0], atom_getfloat(&x->range[0]));
        atom_setfloat(&(*argv)[1], atom_getfloat(&x->range[1]));
    } else {
        const t_atom_long low = as_int(x->range[0]);
        const t_atom_long high = as_int(x->range[1]);
        atom_setlong(&(*argv)[0], low);
        // Equal bounds are reported as the range random_bang really uses: 5 5 reads back as 5 6,
        // since its span is forced to 1.
        atom_setlong(&(*argv)[1], high == low ? high + 1 : high);
    }
    return 0;
}

// Keeps the seed the generator answers, not the requested one, so the attribute shows what is in
// use. The same value also goes to rand_setseed, so seeding one box reaches beyond its own state.
void seed_with(t_random* x, t_atom_long request)
{
    const auto used = static_cast<t_atom_long>(random_xoshiro256_seed(static_cast<std::uint64_t>(request), &x->state));
    rand_setseed(used);
    x->seed = used;
}

t_kiv_err random_seed_set(t_random* x, void*, long argc, atom* argv)
{
    if (argc < 1 || !argv)
        return -1;
    seed_with(x, atom_getlong(argv));
    // Tells random_new that an attribute has already seeded the box, so the seed argument must not
    // replace it.
    x->seeded = 1;
    return 0;
}

void random_assist(t_random*, void*, long m, long a, char* s)
{
    const char* text = m != kiv::objects::kAssistInlet ? " Random Number Output"
                       : a == 0                        ? " Causes Random Number Output"
                                                       : " Set the Random Number Range";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

// Declared early because random_new names it as a template argument, while its body needs the
// address of random_new.
kivclass* make_random_class();

// Takes the upper bound and then the seed as plain arguments, followed by attributes. Defaults
// come first, then the attributes, then the decisions that depend on them.
void* random_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_random*>(object_alloc(kiv::objects::box_class<make_random_class>()));
    if (!x)
        return nullptr;
    const long plain = attr_args_offset(static_cast<short>(argc), argv);
    atom_setlong(&x->range[0], 0);
    if (plain >= 1) {
        x->range[1] = argv[0];
        // A zero bound becomes 1 in its own type, so a 0.0 argument still leads to float output
        // over 0 to 1.
        if (x->range[1].a_type == atomtype_float && x->range[1].a_w.w_float == 0.0)
            atom_setfloat(&x->range[1], 1.0);
        else if (x->range[1].a_type != atomtype_float && atom_getlong(&x->range[1]) == 0)
            atom_setlong(&x->range[1], 1);
    } else {
        atom_setlong(&x->range[1], 1);
    }
    const t_atom_long request = plain >= 2 ? atom_getlong(&argv[1]) : 0;
    x->floatoutput = 0;
    x->outlet = outlet_new(x, nullptr);
    x->proxy = proxy_new(x, 1, &x->inletnum);
    // Must follow the defaults above, or they would overwrite what the attributes set.
    attr_args_process(x, static_cast<short>(argc), argv);
    // Checked after the attributes because the range attribute may bring in floats. One float
    // bound is enough, even when floatoutput was given as 0.
    if (x->range[0].a_type == atomtype_float || x->range[1].a_type == atomtype_float)
        x->floatoutput = 1;
    if (!x->seeded)
        seed_with(x, request);
    return x;
}

void random_free(t_random* x)
{
    if (x->proxy)
        object_free(x->proxy);
}

void add_attr(kivclass* c, const char* name, const char* type, method get, method set, long offset,
              const char* label, const char* style)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, get, set, offset));
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    if (style)
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
}

kivclass* make_random_class()
{
    kivclass* c = class_new("random", as_method(&random_new), as_method(&random_free), sizeof(t_random), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &random_bang, "bang");
    add_method(c, &random_int, "int", atomtype_long);
    add_method(c, &random_float, "float", atomtype_float);
    add_method(c, &random_list, "list", atomtype_gimme);
    add_method(c, &random_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    add_attr(c, "classic", "char", nullptr, nullptr, offsetof(t_random, classic),
             "Use Bad Old Random Number Generator", "onoff");
    add_attr(c, "floatoutput", "char", nullptr, nullptr, offsetof(t_random, floatoutput),
             "Generate Floating-Point Values", "onoff");
    add_attr(c, "range", "atom", as_method(&random_range_get), as_method(&random_range_set),
             offsetof(t_random, range), "Range of Generated Values", nullptr);
    add_attr(c, "seed", "atom_long", nullptr, as_method(&random_seed_set), offsetof(t_random, seed), "Random Seed",
             nullptr);
    return c;
}

}  // namespace

namespace kiv::objects {

// Asks for the same box_class instance that random_new allocates from.
void random_initclass()
{
    box_class<make_random_class>();
}

}  // namespace kiv::objects
