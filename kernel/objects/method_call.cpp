#include "objects/method_call.h"

#include "kiv/object.h"

namespace kiv::objects {

namespace {
using words_fn = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*);
using ctor_fn = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*);
using free_fn = void (*)(void*);
using one_fn = void* (*)(void*, void*);
using two_fn = void* (*)(void*, void*, void*);
using gimme_fn = void* (*)(void*, symbol*, t_atom_long, atom*);
}  // namespace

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

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* method_true(void*)
{
    return reinterpret_cast<void*>(1);
}

KIV_EXPORT void* method_false(void*)
{
    return nullptr;
}

}

// object_method and object_new forward their eight argument positions unchanged. With
// pointer-sized arguments a variadic call lays them out exactly as the fixed-argument
// call of the _imp form does (six registers, then the stack), so each is a plain jump to
// its _imp form: no va_list, and positions the caller left out are never read here.
#if defined(__x86_64__) && defined(__ELF__)
asm(R"(
    .text
    .globl object_method
    .type object_method, @function
    .p2align 4
object_method:
    .cfi_startproc
    endbr64
    jmp object_method_imp@PLT
    .cfi_endproc
    .size object_method, .-object_method

    .globl object_new
    .type object_new, @function
    .p2align 4
object_new:
    .cfi_startproc
    endbr64
    jmp object_new_imp@PLT
    .cfi_endproc
    .size object_new, .-object_new
)");
#else
#error "object_method and object_new forward arguments for x86-64 System V only"
#endif
