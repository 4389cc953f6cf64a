// The trigger box: one incoming message becomes one message per outlet, each converted as
// its argument asks or a constant, sent from the rightmost outlet to the leftmost.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "boxes/box_common.h"
#include "common/forward_methods.h"
#include "common/method_cast.h"
#include "fanout/fanout_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Turns the box arguments into a table of outlets and answers each message by walking that table
// from its end. entry_for picks a kind for each argument and outlet_type the type of the outlet
// created for it. At run time trigger_iterate wraps selector and atoms in an Input, and send_entry
// chooses a sender by kind; the senders share Input's tests to tell numbers, lists, bangs and
// other messages apart. The table is filled by the constructor and only read afterwards, so its
// order is the outlet order.
enum Kind : short {
    kPass = 0,  // an unreplaced "#1": the input unchanged in kind
    kIntConst = 1,
    kFloatConst = 2,
    kSymbolConst = 3,
    kInt = 5,
    kFloat = 6,
    kSymbol = 7,
    kList = 8,
    kBang = -1,
};

// constant keeps the argument atom for letter and "#1" entries too, but it is read only for the
// three constant kinds.
struct Entry {
    short kind;
    atom constant;
    void* outlet;
};

struct t_trigger {
    object ob;
    std::vector<Entry>* entries;  // leftmost outlet first
};

kivclass* make_trigger_class();

symbol* empty_symbol()
{
    static symbol* const s = gensym("");
    return s;
}

// The kind of outlet an argument makes.
Entry entry_for(const atom& a)
{
    // Integer constant is the starting kind. Atoms that are neither number nor symbol would keep
    // it, but trigger_new filters those out before calling.
    Entry e{kIntConst, a, nullptr};
    if (a.a_type == atomtype_float) {
        e.kind = kFloatConst;
        return e;
    }
    if (a.a_type != atomtype_symbol)
        return e;
    const char* t = a.a_w.w_sym->name;
    // Only the first two characters are tested, so "#1" and "#1abc" both give kPass.
    if (t[0] == '#' && t[1] >= '0' && t[1] <= '9') {
        e.kind = kPass;
    } else if (t[0] && !t[1] && std::strchr("iflsb", t[0])) {
        // A letter counts only when it stands alone: "i" converts to an integer, while "int"
        // becomes a symbol constant that sends the message int. The test of t[0] before strchr is
        // needed because strchr also finds the terminating zero.
        const char c = t[0];
        e.kind = c == 'i' ? kInt : c == 'f' ? kFloat : c == 'l' ? kList : c == 's' ? kSymbol : kBang;
    } else {
        e.kind = kSymbolConst;
    }
    return e;
}

// A null result gives an outlet without a fixed message type, needed where the kind of output
// depends on the input.
const char* outlet_type(const Entry& e)
{
    switch (e.kind) {
    case kIntConst:
    case kInt: return "int";
    case kFloatConst:
    case kFloat: return "float";
    case kBang: return "bang";
    case kSymbolConst: {
        const char* t = e.constant.a_w.w_sym->name;
        // A constant otherwise types its outlet with its own name. Names that start with "get",
        // such as "getvalue", leave the outlet untyped.
        return std::strncmp(t, "get", 3) == 0 ? nullptr : t;
    }
    default: return nullptr;
    }
}

bool is_number(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float;
}

// The input: "int", "float" and "list" with their atoms, "bang", or any other message.
struct Input {
    symbol* s;
    long ac;
    atom* av;
    // An outlet carries at most SHRT_MAX atoms.
    bool fits() const { return ac <= SHRT_MAX; }
    // The selector alone is not enough: senders read av[0] once this holds, so at least one atom
    // is required.
    bool number() const
    {
        static symbol* const s_int = gensym("int");
        static symbol* const s_float = gensym("float");
        return (s == s_int || s == s_float) && ac >= 1;
    }
    bool list() const
    {
        static symbol* const s_list = gensym("list");
        return s == s_list;
    }
    bool bang() const
    {
        static symbol* const s_bang = gensym("bang");
        return s == s_bang;
    }
};

// A number, or a list that begins with one.
bool leads_with_number(const Input& in)
{
    // The count is tested again because a list may be empty. "list 3 a" qualifies, "list a 3" does
    // not, and neither does "foo 3", whose selector is not a number or list.
    return (in.number() || in.list()) && in.ac >= 1 && is_number(in.av[0]);
}

t_atom_long input_int(const Input& in)
{
    // Input without a leading number still produces output: a bang or "foo 3" sends 0 from an "i"
    // outlet.
    return leads_with_number(in) ? atom_getlong(in.av) : 0;
}

double input_float(const Input& in)
{
    return leads_with_number(in) ? atom_getfloat(in.av) : 0.0;
}

// Expects a number atom; whatever is not a long is read as a float.
void send_number(void* out, const atom& a)
{
    if (a.a_type == atomtype_long)
        outlet_int(out, a.a_w.w_long);
    else
        outlet_float(out, a.a_w.w_float);
}

// "s": numbers become the empty message, a list a message of the empty selector.
void send_as_symbol(void* out, const Input& in)
{
    // Numbers and bangs are settled first, since they need no atom count. The fits test has to
    // come before the casts to short: a list of 40000 atoms exceeds SHRT_MAX and is dropped here,
    // after trigger_iterate has posted the error.
    if (in.number())
        outlet_anything(out, empty_symbol(), 0, nullptr);
    else if (in.bang())
        outlet_bang(out);
    else if (!in.fits())
        return;
    else if (in.list())
        outlet_anything(out, empty_symbol(), static_cast<short>(in.ac), in.av);
    else
        outlet_anything(out, in.s, static_cast<short>(in.ac), in.av);
}

void send_as_list(void* out, const Input& in)
{
    // Unlike send_as_symbol, a number stays a number and a list keeps its list selector.
    if (in.number())
        send_number(out, in.av[0]);
    else if (in.bang())
        outlet_bang(out);
    else if (!in.fits())
        return;
    else if (in.list())
        outlet_list(out, in.s, static_cast<short>(in.ac), in.av);
    else
        outlet_anything(out, in.s, static_cast<short>(in.ac), in.av);
}

void send_unchanged(void* out, const Input& in)
{
    // A list that begins with a number is cut to that number: 1 2 3 sends 1. A list that begins
    // with a symbol goes out as in send_as_symbol, and an empty list sends nothing.
    if (leads_with_number(in))
        send_number(out, in.av[0]);
    else if (!in.list() || (in.ac >= 1 && in.av[0].a_type == atomtype_symbol))
        send_as_symbol(out, in);
}

// A symbol constant is the message it names, without arguments. "list" too: the list sender
// would drop a list without atoms, so the message goes to the receivers' own methods.
void send_constant(void* out, symbol* s)
{
    static symbol* const s_list = gensym("list");
    if (s == s_list)
        outlet_anything_exact(out, s, 0, nullptr);
    else
        outlet_anything(out, s, 0, nullptr);
}

void send_entry(const Entry& e, const Input& in)
{
    switch (e.kind) {
    case kIntConst: outlet_int(e.outlet, e.constant.a_w.w_long); break;
    case kFloatConst: outlet_float(e.outlet, e.constant.a_w.w_float); break;
    case kSymbolConst: send_constant(e.outlet, e.constant.a_w.w_sym); break;
    case kBang: outlet_bang(e.outlet); break;
    case kInt: outlet_int(e.outlet, input_int(in)); break;
    case kFloat: outlet_float(e.outlet, input_float(in)); break;
    case kSymbol: send_as_symbol(e.outlet, in); break;
    case kList: send_as_list(e.outlet, in); break;
    default: send_unchanged(e.outlet, in); break;
    }
}

// Whether the entry's outlet would pass the input's atoms on.
bool passes_atoms(const Entry& e, const Input& in)
{
    // Decides only whether an oversized input deserves an error. A kPass entry with a leading
    // number sends that one value, so the length does not matter to it.
    return e.kind == kSymbol || e.kind == kList || (e.kind == kPass && !leads_with_number(in));
}

void trigger_iterate(t_trigger* x, symbol* s, long ac, atom* av)
{
    const Input in{s, ac, av};
    const std::vector<Entry>& e = *x->entries;
    // Posted once per message, however many outlets are affected, and before output starts. The
    // loop still runs, so bang, constant and number outlets send as usual.
    if (!in.fits() && std::any_of(e.begin(), e.end(), [&in](const Entry& n) { return passes_atoms(n, in); }))
        object_error(&x->ob, "message of %ld atoms is too long to send", ac);
    for (auto i = e.size(); i-- > 0;)
        send_entry(e[i], in);
}

// The text is in buf for numeric constants and elsewhere for the other kinds, so buf must stay
// alive as long as the result is used.
const char* describe(const Entry& e, char* buf, std::size_t size)
{
    switch (e.kind) {
    case kIntConst: std::snprintf(buf, size, "%lld", static_cast<long long>(e.constant.a_w.w_long)); return buf;
    case kFloatConst: std::snprintf(buf, size, "%f", e.constant.a_w.w_float); return buf;
    case kSymbolConst: return e.constant.a_w.w_sym->name;
    case kInt: return "int";
    case kFloat: return "float";
    case kSymbol: return "symbol";
    case kList: return "list";
    case kPass: return "anything";
    default: return "bang";
    }
}

void trigger_assist(t_trigger* x, void*, long m, long a, char* s)
{
    const std::vector<Entry>& e = *x->entries;
    // The range test protects e[a] below; an index outside the table gets the inlet's text.
    if (m == kiv::objects::kAssistInlet || a < 0 || a >= static_cast<long>(e.size())) {
        std::snprintf(s, kiv::objects::kAssistSize, "Message to be Fanned to Multiple Outputs");
        return;
    }
    char buf[64];
    // Outlets count from the left but fire from the right: of 3 outlets, index 2 is shown as order
    // 1 and index 0 as order 3.
    std::snprintf(s, kiv::objects::kAssistSize, "Output Order %ld (%s)", static_cast<long>(e.size()) - a,
                  describe(e[a], buf, sizeof buf));
}

void trigger_free(t_trigger* x)
{
    delete x->entries;
}

void* trigger_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<t_trigger*>(object_alloc(kiv::objects::box_class<make_trigger_class>()));
    if (!x)
        return nullptr;
    x->entries = new std::vector<Entry>;
    std::vector<Entry>& e = *x->entries;
    if (ac <= 0) {
        // Without arguments the box gets two "i" outlets. The zero only fills the constant field,
        // which kInt does not send.
        atom zero;
        atom_setlong(&zero, 0);
        e.assign(2, Entry{kInt, zero, nullptr});
        for (auto i = e.size(); i-- > 0;)
            e[i].outlet = outlet_new(x, nullptr);
        return x;
    }
    // Atoms of other types make no outlet, so the table can be shorter than ac and later code goes
    // by e.size().
    for (long i = 0; i < ac; ++i)
        if (is_number(av[i]) || av[i].a_type == atomtype_symbol)
            e.push_back(entry_for(av[i]));
    // Outlets are created once the table is complete, from the last entry to the first, so that
    // entry 0 gets the leftmost one.
    for (auto i = e.size(); i-- > 0;)
        e[i].outlet = outlet_new(x, outlet_type(e[i]));
    return x;
}

kivclass* make_trigger_class()
{
    kivclass* c = class_new("trigger", as_method(&trigger_new), as_method(&trigger_free), sizeof(t_trigger),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    kiv::objects::Forward<t_trigger, &trigger_iterate>::add(c);
    add_method(c, &trigger_assist, "assist", atomtype_cant);
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void trigger_initclass(void)
{
    // The alias lets the box be created as "t" as well; it is added only if the class could be
    // made.
    if (kivclass* c = kiv::objects::box_class<make_trigger_class>())
        class_alias(c, gensym("t"));
}

}  // extern "C"
