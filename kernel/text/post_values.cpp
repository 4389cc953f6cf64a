/*
 * Answers questions about values through a replaceable table of function pointers, so this code
 * need not know how the values are written. Calls for text give an empty optional until a reader
 * is set, while names fall back on the object registry. set_value_readers swaps the table as a
 * whole.
 */
#include "text/post_values.h"

#include <atomic>

#include "kiv/registry.h"

namespace kiv::post {
namespace {

std::atomic<const ValueReaders*> g_readers{nullptr};

template <typename R, typename Arg>
R ask(R (*ValueReaders::*reader)(Arg), Arg value)
{
    // Loaded once, so the test and the call use the same table; acquire pairs with the release in
    // set_value_readers, so fields filled in before installing are visible here.
    const ValueReaders* r = g_readers.load(std::memory_order_acquire);
    if (!r || !(r->*reader))
        return R{};
    return (r->*reader)(value);
}

// The name an installed reader gives, else the name the object is registered under.
symbol* registered_name(symbol* (*ValueReaders::*reader)(void*), void* x)
{
    const ValueReaders* r = g_readers.load(std::memory_order_acquire);
    // An installed reader has the last word: when it returns null, the registry is not asked.
    if (r && r->*reader)
        return (r->*reader)(x);
    symbol* name = nullptr;
    return object_findregisteredbyptr(nullptr, &name, x) == 0 ? name : nullptr;
}

}  // namespace

void set_value_readers(const ValueReaders* readers)
{
    g_readers.store(readers, std::memory_order_release);
}

symbol* stringobj_name(void* str)
{
    return registered_name(&ValueReaders::stringobj_name, str);
}

symbol* arrayobj_name(void* arr)
{
    return registered_name(&ValueReaders::arrayobj_name, arr);
}

std::optional<std::string> atomarray_json(void* arr)
{
    return ask(&ValueReaders::atomarray_json, arr);
}

std::optional<std::string> dictionary_text(void* d)
{
    return ask(&ValueReaders::dictionary_text, d);
}

std::optional<std::string> dictionary_json(void* d)
{
    return ask(&ValueReaders::dictionary_json, d);
}

}  // namespace kiv::post
