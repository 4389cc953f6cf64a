// Fuzz target of the expression compiler: the input is an expression text (cut to the 255
// characters a box hands over), compiled; when it compiles it is evaluated with every
// variable set and a table "t" of three elements bound.
#include <cstdint>
#include <string>

#include "expr/ex_node.h"
#include "kiv/kernel.h"
#include "fuzz_support.h"

namespace {

struct FuzzTable {
    object ob;
    long* data;
    long size;
};

long g_elements[3] = {4, -7, 1000};

void table_handle(FuzzTable* t, long*** h)
{
    *h = &t->data;
}
void table_size(FuzzTable* t, long* n)
{
    *n = t->size;
}

template <class F>
method to_method(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void set_up_once()
{
    static const bool done = [] {
        kiv::fuzz::start_quiet();
        kivclass* c = class_new("tabledata", nullptr, nullptr, sizeof(FuzzTable), nullptr, 0);
        class_addmethod(c, to_method(&table_handle), "gettabhandle", atomtype_cant, 0);
        class_addmethod(c, to_method(&table_size), "getsize", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        auto* t = static_cast<FuzzTable*>(object_alloc(c));
        t->data = g_elements;
        t->size = 3;
        gensym("t")->binding = t;
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    std::string text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    text = text.substr(0, text.find('\0'));
    using namespace kiv::expr;
    auto* x = static_cast<t_expr*>(object_alloc(expr_class()));
    if (!x)
        return 0;
    if (ex_new(x, text.c_str()) == 0) {
        for (ex_ex& v : x->var) {
            if (v.type == ET_II)
                v.v_int = -3;
            else if (v.type == ET_FI)
                v.v_flt = 2.5;
            else if (v.type == ET_SI)
                v.v_sym = gensym("t");
        }
        ex_ex result{};
        ex_eval(x, x->stack, &result);
    }
    object_free(x);
    return 0;
}
