/*
 * Turns evaluated atoms into names and method calls. The first atom alone decides how a message is
 * sent: a number keeps every atom as an argument, while a symbol is taken off as the selector.
 */
#include "binbuf/message_eval.h"

#include <string>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "classes/dispatch_internal.h"

namespace kiv::symbols {

namespace {

constexpr size_t name_max = 1023;

}  // namespace

symbol* dollar_joined_name(const atom& argument, const char* rest)
{
    std::string name = atom_string(&argument);
    name += rest;
    if (name.size() > name_max)
        name.resize(name_max);
    return gensym(name.c_str());
}

// Reads the first atom before looking at n, so the caller must pass at least one.
void* deliver_message(void* receiver, atom* message, long n)
{
    static symbol* const s_int = gensym("int");
    static symbol* const s_float = gensym("float");
    static symbol* const s_list = gensym("list");
    symbol* selector = nullptr;
    atom* args = message;
    long count = n;
    switch (message[0].a_type) {
    case atomtype_long:
        // 5 alone goes out as "int" with one argument; 5 6 goes out as "list" with both.
        selector = n == 1 ? s_int : s_list;
        break;
    case atomtype_float:
        selector = n == 1 ? s_float : s_list;
        break;
    case atomtype_symbol:
        selector = message[0].a_w.w_sym;
        args = message + 1;
        count = n - 1;
        break;
    default:
        break;
    }
    if (!selector) {
        object_error(nullptr, "badly formed message");
        return nullptr;
    }
    messlist* entry = typedmess_lookup(receiver, selector, 0);
    return entry ? typedmess_fun(receiver, entry, selector, count, args) : nullptr;
}

}  // namespace kiv::symbols
