/*
 * Turns a `method` pointer into a call of a concrete shape. The fixed forms cast the method and
 * pass their words straight on. call_converted instead picks a generated function from a table, by
 * the number of values and the positions of the floats, because doubles travel in other registers
 * than words and the cast must match the callee's real mix. Both tables, with and without a
 * leading object, are filled at compile time.
 */
#include "classes/method_call.h"

#include "classes/forward_variadic.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kiv/object.h"

namespace kiv::objects {

namespace {

// Converted-value calls. A shape is (number of values, mask of float positions); one
// template generates the call for each shape and the tables below list every one.
template <unsigned Mask, std::size_t I>
using value_t = std::conditional_t<((Mask >> I) & 1u) != 0, double, t_atom_long>;

template <unsigned Mask, std::size_t I>
inline value_t<Mask, I> value_of(const atom& a)
{
    // The mask alone decides how the atom is read; its type was already turned into a mask bit by
    // find_shape.
    if constexpr (((Mask >> I) & 1u) != 0) {
        return a.a_w.w_float;
    } else {
        t_atom_long word;
        std::memcpy(&word, &a.a_w, sizeof word);  // symbols and objects travel as their word
        return word;
    }
}

template <bool WithObject, unsigned Mask, std::size_t... I>
void* call_shape_values([[maybe_unused]] method m, [[maybe_unused]] void* x, [[maybe_unused]] const atom* v,
                        std::index_sequence<I...>)
{
    if constexpr (WithObject) {
        using fn = void* (*)(void*, value_t<Mask, I>...);
        return method_as<fn>(m)(x, value_of<Mask, I>(v[I])...);
    } else {
        using fn = void* (*)(value_t<Mask, I>...);
        return method_as<fn>(m)(value_of<Mask, I>(v[I])...);
    }
}

template <bool WithObject, std::size_t N, unsigned Mask>
void* call_shape(method m, void* x, const atom* v)
{
    return call_shape_values<WithObject, Mask>(m, x, v, std::make_index_sequence<N>{});
}

template <bool WithObject>
struct shape_filler {
    call_shapes table{};

    // Runs in a constant expression, so taking each function's address here is also what
    // instantiates every shape.
    constexpr shape_filler()
    {
        fill_mixed(std::make_index_sequence<call_shapes::kMaxMixed + 1>{});
        fill_words(std::make_index_sequence<call_shapes::kMaxWords + 1>{});
    }

    // Row N has one entry per mask, 1 << N of them: 1, 2, 4, 8 and 16 for N from 0 to 4. The rest
    // of a shorter row stays null from the table's initializer.
    template <std::size_t... N>
    constexpr void fill_mixed(std::index_sequence<N...>)
    {
        (fill_row<N>(std::make_index_sequence<(1u << N)>{}), ...);
    }

    template <std::size_t N, std::size_t... M>
    constexpr void fill_row(std::index_sequence<M...>)
    {
        ((table.mixed[N][M] = &call_shape<WithObject, N, static_cast<unsigned>(M)>), ...);
    }

    template <std::size_t... N>
    constexpr void fill_words(std::index_sequence<N...>)
    {
        ((table.words[N] = &call_shape<WithObject, N, 0u>), ...);
    }
};

constexpr call_shapes kPlainShapes = shape_filler<false>().table;

shape_fn find_shape(const call_shapes& table, t_atom_long n, const atom* values)
{
    // Checked before the loop, so the shift stays below 8 and a negative count never reaches the
    // table.
    if (n < 0 || n > call_shapes::kMaxWords)
        return nullptr;
    unsigned mask = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        if (values[i].a_type == atomtype_float)
            mask |= 1u << i;
    }
    // A float, a long and a float give mask 1 + 4 = 5 and so mixed[3][5]. Five values with one
    // float among them give null, since mixed rows end at four.
    return table.find(n, mask);
}
using words_fn = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*);
using ctor_fn = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*);
using free_fn = void (*)(void*);
using one_fn = void* (*)(void*, void*);
using two_fn = void* (*)(void*, void*, void*);
using gimme_fn = void* (*)(void*, symbol*, t_atom_long, atom*);
using gimme_result_fn = void* (*)(void*, symbol*, t_atom_long, atom*, atom*);
using ctor_gimme_fn = void* (*)(symbol*, t_atom_long, atom*);
using accessor_fn = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);
}  // namespace

// All eight words are passed whatever the method declares, so the caller must fill each element,
// if only with null.
void* call_method_words(method m, void* x, const method_words& w)
{
    return method_as<words_fn>(m)(x, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void* call_constructor_words(method m, const method_words& w)
{
    return method_as<ctor_fn>(m)(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void call_free_method(method m, void* x)
{
    method_as<free_fn>(m)(x);
}

void* call_method_1(method m, void* x, void* a)
{
    return method_as<one_fn>(m)(x, a);
}

void* call_method_2(method m, void* x, void* a, void* b)
{
    return method_as<two_fn>(m)(x, a, b);
}

void* call_method_gimme(method m, void* x, symbol* s, t_atom_long ac, atom* av)
{
    return method_as<gimme_fn>(m)(x, s, ac, av);
}

void* call_method_gimme_result(method m, void* x, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    return method_as<gimme_result_fn>(m)(x, s, ac, av, rv);
}

void* call_constructor_gimme(method m, symbol* s, t_atom_long ac, atom* av)
{
    return method_as<ctor_gimme_fn>(m)(s, ac, av);
}

void* call_accessor_words(method m, void* x, void* attr, const method_words& w)
{
    return method_as<accessor_fn>(m)(x, attr, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// constinit guarantees the table is complete before any dynamic initializer runs, so code called
// during static initialization can already use it.
constinit const call_shapes g_object_shapes = shape_filler<true>().table;

// When there is no matching shape, result is left untouched, so the caller must test the return
// value before reading it.
bool call_converted(method m, void* x, bool with_object, t_atom_long n, const atom* values, void*& result)
{
    shape_fn shape = find_shape(with_object ? g_object_shapes : kPlainShapes, n, values);
    if (!shape)
        return false;
    result = shape(m, x, values);
    return true;
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* method_true(void*)
{
    return reinterpret_cast<void*>(1);
}

// Its address also serves as a marker: object_lookup_method treats an entry holding this function
// as having no method, so it must stay a distinct function.
KIV_EXPORT void* method_false(void*)
{
    return nullptr;
}

}

// object_method and object_new forward their eight argument positions unchanged.
KIV_FORWARD_VARIADIC(object_method, object_method_imp);
KIV_FORWARD_VARIADIC(object_new, object_new_imp);
