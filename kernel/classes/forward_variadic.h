// Variadic entry points whose arguments are all pointer-sized, defined as a plain jump to a
// fixed-argument form with the same leading parameters. On x86-64 System V such a variadic call
// lays its arguments out exactly as the fixed-argument call does (six registers, then the
// stack), so the fixed form receives them unchanged, and positions the caller left out are
// never read through a va_list (which would read past the caller's arguments). The section is
// pushed and popped: the compiler's own idea of the current section stays true.
#pragma once

#if !(defined(__x86_64__) && defined(__ELF__))
#error "variadic entry points forward their arguments for x86-64 System V only"
#endif

#define KIV_FORWARD_VARIADIC(name, target) \
    asm(".pushsection .text\n"             \
        ".globl " #name "\n"                \
        ".type " #name ", @function\n"      \
        ".p2align 4\n" #name ":\n"          \
        ".cfi_startproc\n"                  \
        "endbr64\n"                         \
        "jmp " #target "@PLT\n"             \
        ".cfi_endproc\n"                    \
        ".size " #name ", .-" #name "\n"      \
        ".popsection\n")
