// Typed call forms: argument atoms built from text, binbufs, attributes, object values,
// formats, single values and arrays, by selector and through a given function; and
// attr_typedfun_set.
#include <gtest/gtest.h>

#include "support/atoms.h"
#include "support/log_capture.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/methodforms.h"
#include "object_test_support.h"
#include "classes/method_call.h"

using kiv::objects::as_method;

namespace {

// Compares two ways of making the same call: by selector, where the receiver's class supplies the
// method, and through a function handed in directly. Both end in a recorder that copies what
// arrived into one global record, and the tests read that record back, mostly as short tagged
// strings. The probe object serves as receiver and, through "getvalueof", as a source of n atoms.
// Because the record outlives a test step, it has to be reset wherever a call count or a leftover
// atom would mislead. The last tests set attributes through a method object attached to them.
struct form_probe {
    object ob;
    long n;  // for "getvalueof": the number of atoms answered (a new block)
};

// What the last call received.
struct FormCall {
    // Counts calls since the last reset, while the other fields describe only the latest call. A
    // test that expects exactly 1 must reset the record first.
    int calls = 0;
    void* x = nullptr;
    symbol* s = nullptr;
    // Copied rather than pointed to, because the tests read the atoms after the call has returned,
    // when the array given to the method may be gone.
    std::vector<atom> atoms;
    bool on_stack = false;
};
FormCall g_form_call;

// Whether p lies in the calling thread's stack.
bool on_this_stack(const void* p)
{
    pthread_attr_t attr;
    // A GNU extension that fills attr with the running thread's actual stack placement. It also
    // initialises attr, hence the matching destroy below.
    pthread_getattr_np(pthread_self(), &attr);
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    const auto* lo = static_cast<const char*>(base);
    // pthread_attr_getstack reports the lowest address, so the range is half open: base itself is
    // inside and base + size is the first byte outside.
    return p >= lo && p < lo + size;
}

void record(void* x, symbol* s, long ac, const atom* av)
{
    ++g_form_call.calls;
    g_form_call.x = x;
    g_form_call.s = s;
    // A count of zero or less gives the empty range av to av, so old atoms are cleared and a null
    // av is accepted. With ac = -4 the end is av + 0.
    g_form_call.atoms.assign(av, av + (ac > 0 ? ac : 0));
    // Judged from the original array, since the copied atoms sit in the vector's own storage. A
    // null av is reported as not on the stack.
    g_form_call.on_stack = av && on_this_stack(av);
}

// Returns nothing, so the 0 that the tests expect from calls by selector is not a code supplied by
// this method.
void form_gimme(form_probe* x, symbol* s, long ac, atom* av)
{
    record(x, s, ac, av);
}

// A typed method function: records, answers 5 in the result atom and 7 as its code.
t_kiv_err typed_fn(void* x, symbol* s, long ac, atom* av, atom* rv)
{
    record(x, s, ac, av);
    // Many of the calls ask for no result, so rv may be null.
    if (rv)
        atom_setlong(rv, 5);
    // Differs from both 0 and -2, the other codes the tests look for, so seeing 7 shows that this
    // function's own return value came back.
    return 7;
}

// Hands the caller a newly allocated block through av and its length through ac, and keeps no
// pointer to it. The values count up in tens: n = 2 answers 10 and 20, and n = 0 answers a count
// of 0.
t_kiv_err m_getvalueof(form_probe* x, long* ac, atom** av)
{
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(x->n) * sizeof(atom)));
    for (long i = 0; i < x->n; ++i)
        atom_setlong(*av + i, 10 * (i + 1));
    *ac = x->n;
    return 0;
}

// Receives its arguments unpacked, so the atoms must already have been converted to an integer and
// a double. It packs them again to let got() show the converted values. The temporary vector lives
// until the end of the full expression, which keeps data() valid for the whole of record().
void m_typed_lf(form_probe* x, t_atom_long l, double f)
{
    record(x, gensym("typed"), 2, std::vector<atom>{kiv::test::L(l), kiv::test::F(f)}.data());
}

kivclass* form_probe_class()
{
    // The static initialiser runs once, so the probes share one class and it is not registered
    // again for the next test.
    static kivclass* c = [] {
        kivclass* k = class_new("method_forms_probe", nullptr, nullptr, sizeof(form_probe), nullptr, 0);
        class_addmethod(k, as_method(&form_gimme), "rec", atomtype_gimme, 0);
        // Marked atomtype_cant because the function takes two answer pointers instead of a list of
        // atoms.
        class_addmethod(k, as_method(&m_getvalueof), "getvalueof", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class MethodForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        attr_init();
        x = static_cast<form_probe*>(object_alloc(form_probe_class()));
        // Each test starts with no recorded calls. The probe's n is not set here; tests set it on
        // the extra probes they allocate.
        g_form_call = FormCall{};
    }
    void TearDown() override { freeobject(x); }

    // Renders type and value together, so one comparison covers count, order, type and value. An
    // integer 2 becomes "l:2" and 2.5 becomes "f:2.500000". std::to_string prints six decimals, so
    // 0.1f and 0.1 look alike here and have to be compared on the atom itself.
    std::vector<std::string> got() const
    {
        std::vector<std::string> out;
        for (const atom& a : g_form_call.atoms) {
            switch (a.a_type) {
            case atomtype_long: out.push_back("l:" + std::to_string(a.a_w.w_long)); break;
            case atomtype_float: out.push_back("f:" + std::to_string(a.a_w.w_float)); break;
            case atomtype_symbol: out.push_back(std::string("s:") + a.a_w.w_sym->name); break;
            // Shows only that an object arrived. Which object it was has to be checked through
            // w_obj.
            case atomtype_object: out.push_back("o"); break;
            // An unexpected type still yields an entry, so it appears by number in the failure
            // output instead of shortening the list.
            default: out.push_back("t" + std::to_string(a.a_type));
            }
        }
        return out;
    }

    form_probe* x = nullptr;
    symbol* rec = gensym("rec");
    method fn = as_method(&typed_fn);
};

using Strings = std::vector<std::string>;

TEST_F(MethodForms, ConvertingFormsPassTheBuiltAtomsBothWays)
{
    binbuf* b = binbuf_new();
    char* text = const_cast<char*>("q 2");
    // The length 3 covers the characters of "q 2" without the terminating null.
    binbuf_text(b, &text, 3);
    form_probe* source = static_cast<form_probe*>(object_alloc(form_probe_class()));
    // Two atoms, 10 and 20, which the "objval" row expects.
    source->n = 2;
    // Added to this one object, not to its class. The text "3 4" is parsed into two atoms, which
    // the "attrval" row expects.
    ASSERT_EQ(object_addattr(source, attribute_new_parse("size", gensym("atom"), 0, "3 4")), 0);

    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. Binbuf and source
        // are passed to every row, used or not, to give the rows one common signature.
        t_kiv_err (*by_selector)(form_probe*, symbol*, binbuf*, form_probe*);
        t_kiv_err (*by_function)(method, form_probe*, symbol*, binbuf*, form_probe*);
        Strings expected;
    };
    const Case cases[] = {
        {"parse", [](form_probe* x, symbol* s, binbuf*, form_probe*) { return object_method_parse(x, s, "1 two 3.5", nullptr); },
         [](method f, form_probe* x, symbol* s, binbuf*, form_probe*) { return call_method_parse(f, x, s, "1 two 3.5", nullptr); },
         {"l:1", "s:two", "f:3.500000"}},
        {"binbuf", [](form_probe* x, symbol* s, binbuf* b, form_probe*) { return object_method_binbuf(x, s, b, nullptr); },
         [](method f, form_probe* x, symbol* s, binbuf* b, form_probe*) { return call_method_binbuf(f, x, s, b, nullptr); },
         {"s:q", "l:2"}},
        {"attrval",
         [](form_probe* x, symbol* s, binbuf*, form_probe* src) { return object_method_attrval(x, s, gensym("size"), src, nullptr); },
         [](method f, form_probe* x, symbol* s, binbuf*, form_probe* src) {
             return call_method_attrval(f, x, s, gensym("size"), src, nullptr);
         },
         {"l:3", "l:4"}},
        {"objval", [](form_probe* x, symbol* s, binbuf*, form_probe* src) { return object_method_objval(x, s, src, nullptr); },
         [](method f, form_probe* x, symbol* s, binbuf*, form_probe* src) { return call_method_objval(f, x, s, src, nullptr); },
         {"l:10", "l:20"}},
        {"format",
         [](form_probe* x, symbol* s, binbuf*, form_probe*) { return object_method_format(x, s, nullptr, "lfs", 3, 2.5, gensym("x")); },
         [](method f, form_probe* x, symbol* s, binbuf*, form_probe*) {
             return call_method_format(f, x, s, nullptr, "lfs", 3, 2.5, gensym("x"));
         },
         {"l:3", "f:2.500000", "s:x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_form_call = FormCall{};
        EXPECT_EQ(c.by_selector(x, rec, b, source), 0);
        EXPECT_EQ(g_form_call.calls, 1);
        EXPECT_EQ(g_form_call.s, rec);
        EXPECT_EQ(got(), c.expected);

        g_form_call = FormCall{};
        // The same source must produce the same atoms, but the code now comes from typed_fn
        // instead of being 0.
        EXPECT_EQ(c.by_function(fn, x, rec, b, source), 7);
        EXPECT_EQ(g_form_call.x, x);
        EXPECT_EQ(got(), c.expected);
        EXPECT_EQ(c.by_function(nullptr, x, rec, b, source), -2);
        // Still the one call made through fn: the null function added none, and the record was not
        // reset in between.
        EXPECT_EQ(g_form_call.calls, 1);
    }
    freeobject(source);
    freeobject(b);
}

TEST_F(MethodForms, EmptySourcesStillCallWithNoAtoms)
{
    form_probe* without_value = static_cast<form_probe*>(object_alloc(form_probe_class()));
    without_value->n = 0;
    binbuf* empty = binbuf_new();
    for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        g_form_call = FormCall{};
        // Plants a leftover atom. Finding the list empty afterwards then shows that the call
        // overwrote it, not merely that the reset had cleared it.
        g_form_call.atoms.resize(1);
        switch (form) {
        case 0: object_method_parse(x, rec, "", nullptr); break;
        case 1: object_method_binbuf(x, rec, empty, nullptr); break;
        // No attribute named "nothing" was added to this object, yet the method must still be
        // called, with no atoms.
        case 2: object_method_attrval(x, rec, gensym("nothing"), without_value, nullptr); break;
        case 3: object_method_format(x, rec, nullptr, ""); break;
        }
        EXPECT_EQ(g_form_call.calls, 1);
        EXPECT_TRUE(g_form_call.atoms.empty());
    }
    freeobject(empty);
    freeobject(without_value);
}

TEST_F(MethodForms, SingleValuesKeepTheirTypeAndWidth)
{
    // 200 does not fit a signed 8-bit char; passed through one it would arrive as -56.
    object_method_char(x, rec, 200, nullptr);
    EXPECT_EQ(got(), Strings{"l:200"});
    // 2 to the power 40 has its low 32 bits all zero, so a cut to 32 bits would deliver 0.
    object_method_long(x, rec, 1LL << 40, nullptr);
    EXPECT_EQ(got(), Strings{"l:1099511627776"});
    object_method_float(x, rec, 0.1f, nullptr);
    ASSERT_EQ(g_form_call.atoms.size(), 1u);
    // Widening a float to double is exact, so equality is a fair test. 0.1f widens to about
    // 0.1000000015, which differs from the double 0.1 expected further down.
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, static_cast<double>(0.1f));
    object_method_double(x, rec, 0.1, nullptr);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, 0.1);
    object_method_sym(x, rec, gensym("y"), nullptr);
    EXPECT_EQ(got(), Strings{"s:y"});
    object_method_obj(x, rec, x, nullptr);
    ASSERT_EQ(got(), Strings{"o"});
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_obj, x);

    // Starts at 0, so the 5 read below must have been written by typed_fn.
    atom rv = kiv::test::L(0);
    EXPECT_EQ(call_method_char(fn, x, rec, 255, &rv), 7);
    EXPECT_EQ(got(), Strings{"l:255"});
    EXPECT_EQ(rv.a_w.w_long, 5);
    call_method_float(fn, x, rec, 0.1f, nullptr);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, static_cast<double>(0.1f));
    call_method_long(fn, x, rec, -3, nullptr);
    EXPECT_EQ(got(), Strings{"l:-3"});
    call_method_double(fn, x, rec, 1.25, nullptr);
    EXPECT_EQ(got(), Strings{"f:1.250000"});
    // A null object is still passed on as one atom of object type, not dropped.
    call_method_obj(fn, x, rec, nullptr, nullptr);
    EXPECT_EQ(got(), Strings{"o"});

    g_form_call = FormCall{};
    EXPECT_EQ(call_method_sym(nullptr, x, rec, gensym("y"), nullptr), -2);
    EXPECT_EQ(call_method_long(nullptr, x, rec, 1, nullptr), -2);
    EXPECT_EQ(call_method_typed(nullptr, x, rec, 0, nullptr, nullptr), -2);
    // The reset above makes this cover the three calls with a null function: each returns -2 and
    // reaches no method.
    EXPECT_EQ(g_form_call.calls, 0);
}

TEST_F(MethodForms, ArraysUpTo2048UseTheStackAndLargerOnesTheHeap)
{
    // Run under ASan: the heap block must be freed, and every value passed.
    struct Case {
        long count;
        bool on_stack;
    };
    // 2048 and 2049 sit on either side of the limit, so a limit off by one in either direction
    // fails one of these rows.
    for (const Case& c : {Case{1, true}, Case{2048, true}, Case{2049, false}, Case{5000, false}}) {
        SCOPED_TRACE(c.count);
        std::vector<t_atom_long> values(static_cast<size_t>(c.count));
        for (long i = 0; i < c.count; ++i)
            values[static_cast<size_t>(i)] = i * 3;
        g_form_call = FormCall{};
        EXPECT_EQ(object_method_long_array(x, rec, c.count, values.data(), nullptr), 0);
        ASSERT_EQ(static_cast<long>(g_form_call.atoms.size()), c.count);
        EXPECT_EQ(g_form_call.on_stack, c.on_stack);
        // Values rise by 3, so the last one shows that the array was filled to its end: for a
        // count of 2049 it is 2048 * 3 = 6144.
        EXPECT_EQ(g_form_call.atoms.back().a_w.w_long, (c.count - 1) * 3);

        g_form_call = FormCall{};
        EXPECT_EQ(call_method_long_array(fn, x, rec, c.count, values.data(), nullptr), 7);
        EXPECT_EQ(static_cast<long>(g_form_call.atoms.size()), c.count);
        // Calls through a function must switch from stack to heap at the same count as calls by
        // selector.
        EXPECT_EQ(g_form_call.on_stack, c.on_stack);
    }
}

TEST_F(MethodForms, ArrayFormsOfEachType)
{
    const unsigned char chars[2] = {200, 1};
    object_method_char_array(x, rec, 2, chars, nullptr);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(got(), (Strings{"l:200", "l:1"}));
    const float floats[2] = {0.1f, 2.0f};
    object_method_float_array(x, rec, 2, floats, nullptr);
    ASSERT_EQ(g_form_call.atoms.size(), 2u);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, static_cast<double>(0.1f));
    const double doubles[1] = {0.1};
    call_method_double_array(fn, x, rec, 1, doubles, nullptr);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, 0.1);
    symbol* const syms[2] = {gensym("a"), gensym("b")};
    object_method_sym_array(x, rec, 2, syms, nullptr);
    EXPECT_EQ(got(), (Strings{"s:a", "s:b"}));
    void* const objs[1] = {x};
    call_method_obj_array(fn, x, rec, 1, objs, nullptr);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_obj, x);
    // The array holds two values but the count is 1, so only 200 may arrive.
    call_method_char_array(fn, x, rec, 1, chars, nullptr);
    EXPECT_EQ(got(), Strings{"l:200"});
    call_method_float_array(fn, x, rec, 1, floats, nullptr);
    EXPECT_EQ(g_form_call.atoms[0].a_w.w_float, static_cast<double>(0.1f));
    call_method_sym_array(fn, x, rec, 1, syms, nullptr);
    EXPECT_EQ(got(), Strings{"s:a"});
    object_method_double_array(x, rec, 1, doubles, nullptr);
    EXPECT_EQ(got(), Strings{"f:0.100000"});
    object_method_obj_array(x, rec, 1, objs, nullptr);
    EXPECT_EQ(got(), Strings{"o"});
}

TEST_F(MethodForms, ArrayCountsBelowOneAndMissingValuesPassNoAtoms)
{
    const t_atom_long v[1] = {1};
    for (long count : {0L, -4L}) {
        g_form_call = FormCall{};
        // As in the test of empty sources, a planted atom has to be cleared by a real call.
        g_form_call.atoms.resize(1);
        object_method_long_array(x, rec, count, v, nullptr);
        EXPECT_EQ(g_form_call.calls, 1);
        EXPECT_TRUE(g_form_call.atoms.empty());
    }
    g_form_call = FormCall{};
    g_form_call.atoms.resize(1);
    // The count promises three values but the pointer is null; the method must be called with no
    // atoms and nothing read through the pointer.
    object_method_long_array(x, rec, 3, nullptr, nullptr);
    EXPECT_EQ(g_form_call.calls, 1);
    EXPECT_TRUE(g_form_call.atoms.empty());
}

TEST_F(MethodForms, CallMethodTypedPassesTheAtomsUnchanged)
{
    atom av[2] = {kiv::test::S("k"), kiv::test::L(2)};
    // Has no initial value; typed_fn writes it before it is read below.
    atom rv;
    EXPECT_EQ(call_method_typed(fn, x, rec, 2, av, &rv), 7);
    EXPECT_EQ(got(), (Strings{"s:k", "l:2"}));
    EXPECT_EQ(rv.a_w.w_long, 5);
}

// ---------------------------------------------------------------- attr_typedfun_set

class TypedfunSet : public MethodForms {
protected:
    // An attribute whose "typedfun" attribute-attribute holds the method object.
    void* attr_with(method_object* mo)
    {
        void* a = attribute_new_parse("value", gensym("atom"), 0, "");
        // Without a method object the attribute simply lacks "typedfun", which is the case that
        // gets logged.
        if (mo)
            object_addattr(a, attribute_new_obj("typedfun", gensym("object"), 0, mo));
        attrs.push_back(a);
        return a;
    }
    // Attributes are freed before the method objects their "typedfun" values refer to, so no
    // attribute is left holding a freed one. The base class frees the receiver last.
    void TearDown() override
    {
        for (void* a : attrs)
            freeobject(a);
        for (method_object* m : methods)
            freeobject(m);
        MethodForms::TearDown();
    }
    // Returns its argument, so a new method object can be noted for release inside the expression
    // that attaches it.
    method_object* keep(method_object* m)
    {
        methods.push_back(m);
        return m;
    }
    std::vector<void*> attrs;
    std::vector<method_object*> methods;
};

TEST_F(TypedfunSet, CallsGimmeDirectlyAndTypedThroughTheChecker)
{
    // The types are the reverse of what the typed method declares. The gimme method gets them as
    // they are, while the typed one gets 3 and 2.0: 3.7 loses its fraction and is not rounded to
    // 4.
    atom av[2] = {kiv::test::F(3.7), kiv::test::L(2)};
    void* gimme = attr_with(keep(method_object_new(as_method(&form_gimme), "settled", atomtype_gimme, 0)));
    EXPECT_EQ(attr_typedfun_set(x, gimme, 2, av), 0);
    EXPECT_EQ(g_form_call.calls, 1);
    EXPECT_EQ(g_form_call.s, gensym("settled"));
    EXPECT_EQ(got(), (Strings{"f:3.700000", "l:2"}));

    void* typed = attr_with(keep(method_object_new(as_method(&m_typed_lf), "typed", atomtype_long, atomtype_float, 0)));
    g_form_call = FormCall{};
    // Captured so that a failed count below can print what was logged.
    kiv::test::LogCapture log;
    EXPECT_EQ(attr_typedfun_set(x, typed, 2, av), 0);
    EXPECT_EQ(g_form_call.calls, 1) << testing::PrintToString(log.lines());
    EXPECT_EQ(got(), (Strings{"l:3", "f:2.000000"}));  // converted to the declared types
}

TEST_F(TypedfunSet, NotCallableMethodsAndMissingMethodObjects)
{
    atom av[1] = {kiv::test::L(1)};
    void* cant = attr_with(keep(method_object_new(as_method(&form_gimme), "cant", atomtype_cant, 0)));
    EXPECT_EQ(attr_typedfun_set(x, cant, 1, av), 0);
    void* back = attr_with(keep(method_object_new(as_method(&form_gimme), "back", atomtype_gimmeback, 0)));
    EXPECT_EQ(attr_typedfun_set(x, back, 1, av), 0);
    // The 0 returned by both calls above does not mean that a method ran; this count shows that
    // neither did.
    EXPECT_EQ(g_form_call.calls, 0);

    kiv::test::LogCapture log;
    EXPECT_EQ(attr_typedfun_set(x, attr_with(nullptr), 1, av), 0);
    EXPECT_TRUE(log.contains("attr_typedfun_set: no method object"));
    // A null attribute is an error, -2, whereas an attribute without a method object logs a
    // message and returns 0.
    EXPECT_EQ(attr_typedfun_set(x, nullptr, 1, av), -2);
    EXPECT_EQ(g_form_call.calls, 0);
}

}  // namespace
