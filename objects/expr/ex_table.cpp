// Tables: "tabledata" objects bound to their names, read by index and by the table functions
// of the library. Sums are 64-bit (wrapping) for tables of any size.
#include <cmath>
#include <cstdint>

#include "expr/ex_funcs.h"

namespace kiv::expr {

namespace {

using u64 = std::uint64_t;

// A borrowed view of a table's elements, looked up anew in each call and not kept. The defaults
// describe an empty table: whenever size is 0, data is null and must not be read.
struct Table {
    long* data = nullptr;
    t_atom_long size = 0;
};

// The elements of the table named s; false when s names no table.
bool find_table(symbol* s, Table& t)
{
    long** h = nullptr;
    long n = 0;
    if (table_get(s, &h, &n) != 0)
        return false;
    // A table that exists but holds no elements still counts as found; t then keeps its empty
    // defaults.
    if (h && *h && n > 0) {
        t.data = *h;
        t.size = n;
    }
    return true;
}

// The table named by the first argument; an unnamed one posts "<name>: need a table name".
bool named_table(t_expr* x, const char* fn, const ex_ex& arg, Table& t)
{
    if (arg.type != ET_SYM) {
        run_err(x, "%s: need a table name", fn);
        return false;
    }
    // The result is ignored on purpose of the callers' rules: a symbol that names no table leaves
    // t empty, so the functions treat it like a table of size 0. kiv_ex_tab, by contrast, reports
    // it as an error.
    find_table(arg.v_sym, t);
    return true;
}

// Adds lo up to but not including hi. The caller must keep both within the table; equal bounds
// give 0.
t_atom_long sum_range(const Table& t, t_atom_long lo, t_atom_long hi)
{
    u64 sum = 0;
    for (t_atom_long i = lo; i < hi; ++i)
        sum += static_cast<u64>(t.data[i]);
    return static_cast<t_atom_long>(sum);
}

// The bounds of Sum and Avg; false (posted, result 0) when they are not integers.
bool int_bounds(t_expr* x, const char* fn, const ex_ex* argv, ex_ex* result)
{
    // Reads the second and third arguments, so it is only for functions that take three.
    if (argv[1].type == ET_INT && argv[2].type == ET_INT)
        return true;
    run_err(x, "%s: boundries have to be int values", fn);
    set_int(result, 0);
    return false;
}

// lo .. hi - 1 clipped to the table.
t_atom_long clipped_sum(const Table& t, t_atom_long lo, t_atom_long hi)
{
    if (lo < 0)
        lo = 0;
    // An upper bound of -1 means the end of the table. With 8 elements, -3 and 20 become 0 and 8;
    // any other negative upper bound leaves an empty range and the sum 0.
    if (hi == -1 || hi > t.size)
        hi = t.size;
    return lo < hi ? sum_range(t, lo, hi) : 0;
}

}  // namespace

int kiv_ex_tab(t_expr* x, symbol* s, const ex_ex* index, ex_ex* result)
{
    Table t;
    if (!find_table(s, t)) {
        set_int(result, 0);
        run_err(x, "no such table \"%s\"", s->name);
        return 1;
    }
    // An integer index of -1 yields the table's name as a symbol, which the table functions take
    // as their first argument. Other negative indexes read element 0 and those past the end wrap:
    // with 8 elements, 10 reads element 2.
    if (index->type == ET_INT) {
        const t_atom_long i = index->v_int;
        if (i == -1 && t.size > 0)
            set_sym(result, s);
        else if (t.size == 0)
            set_int(result, 0);
        else
            set_int(result, t.data[i < 0 ? 0 : i % t.size]);
        return 0;
    }
    if (index->type == ET_FLT) {
        if (t.size == 0) {
            set_int(result, 0);
            return 0;
        }
        const double v = index->v_flt;
        // Written as a negation so that NaN also takes this branch and reads the first element.
        if (!(v >= 0.0)) {
            set_int(result, t.data[0]);
            return 0;
        }
        // Reads between two neighbours: with elements 10 and 20, index 0.25 adds 10 * 0.25 = 2.5,
        // truncated to 2, and gives 12. The position wraps like an integer index.
        const t_atom_long i = float_to_int(v) % t.size;
        t_atom_long value = t.data[i];
        // The last element has no right neighbour, so it is returned without blending; reading i +
        // 1 would leave the table.
        if (i != t.size - 1) {
            const auto step = static_cast<float>(t.data[i + 1] - t.data[i]);
            value += float_to_int(step * (v - std::trunc(v)));
        }
        set_int(result, value);
        return 0;
    }
    // Reached for an index that is no number, such as a symbol. result is not written on this
    // path.
    run_err(x, "bad argument for table \"%s\"", s->name);
    return 1;
}

// A symbol that names no table gives 0 without a post; only an argument that is no symbol is
// reported.
void ex_size(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    set_int(result, named_table(x, "size", argv[0], t) ? t.size : 0);
}

// For an empty table the range 0 to 0 adds nothing, so no test of data is needed.
void ex_sum(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    set_int(result, named_table(x, "sum", argv[0], t) ? sum_range(t, 0, t.size) : 0);
}

void ex_avg(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    // The size test guards the division below, also for a name without a table. The quotient is an
    // integer: elements 3 and 4 average to 3.
    if (!named_table(x, "avg", argv[0], t) || t.size == 0) {
        set_int(result, 0);
        return;
    }
    set_int(result, sum_range(t, 0, t.size) / t.size);
}

void ex_Sum(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    if (!named_table(x, "Sum", argv[0], t)) {
        set_int(result, 0);
        return;
    }
    // The upper bound is exclusive: 2 and 5 add elements 2, 3 and 4. When the bounds are refused,
    // int_bounds has already set the result.
    if (int_bounds(x, "Sum", argv, result))
        set_int(result, clipped_sum(t, argv[1].v_int, argv[2].v_int));
}

// The ranged sum divided by hi - lo as given (hi = -1 counting as the size).
void ex_Avg(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    if (!named_table(x, "Avg", argv[0], t)) {
        set_int(result, 0);
        return;
    }
    if (!int_bounds(x, "Avg", argv, result))
        return;
    const t_atom_long lo = argv[1].v_int;
    // The -1 is resolved here only for the count; clipped_sum gets the bound as given and resolves
    // it itself.
    const t_atom_long hi = argv[2].v_int == -1 ? t.size : argv[2].v_int;
    if (lo >= hi) {
        set_int(result, 0);
        return;
    }
    // lo is below hi here, so the count is at least 1. It is 128 bits wide because the distance
    // between two 64-bit bounds may not fit in 64. It is not clipped: with 4 elements, bounds 0
    // and 10 divide the sum of 4 by 10.
    const __int128 count = static_cast<__int128>(hi) - lo;
    set_int(result, static_cast<t_atom_long>(clipped_sum(t, lo, argv[2].v_int) / count));
}

void ex_store(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    Table t;
    if (!named_table(x, "store", argv[0], t)) {
        // ET_END is no value kind, so an operator applied to this result fails with a bad-type
        // error.
        result->type = ET_END;
        result->v_int = 0;
        return;
    }
    if (argv[1].type != ET_INT || argv[2].type != ET_INT) {
        run_err(x, "store: arguments have to be integer");
        set_int(result, 0);
        return;
    }
    const t_atom_long i = argv[1].v_int;
    // Uses the same index rule as reading: negative goes to element 0 and, with 8 elements, 9
    // writes element 1. An empty or unknown table is left alone, yet the value is still returned.
    if (t.size > 0) {
        t.data[i < 0 ? 0 : i % t.size] = static_cast<long>(argv[2].v_int);
        table_dirty(argv[0].v_sym);
    }
    set_int(result, argv[2].v_int);
}

void ex_checksum(t_expr* x, long, ex_ex* argv, ex_ex* result)
{
    // The symbols are looked up once, on the first call. The binding is read anew each time,
    // because the object bound to the name may change between calls.
    static symbol* const s_format = gensym("__sxformat__");
    static symbol* const s_checksum = gensym("checksum");
    void* formatter = s_format->binding;
    if (!formatter || object_isnogood(formatter)) {
        run_err(x, "checksum: no current object");
        set_int(result, 0);
        return;
    }
    // Starts at 0, which is the result if the method writes nothing; the result is always within 0
    // to 255.
    unsigned char byte = 0;
    object_method_imp(formatter, s_checksum, reinterpret_cast<void*>(node_to_int(argv[0])),
                      reinterpret_cast<void*>(node_to_int(argv[1])), reinterpret_cast<void*>(node_to_int(argv[2])),
                      &byte, nullptr, nullptr, nullptr, nullptr);
    set_int(result, byte);
}

}  // namespace kiv::expr
