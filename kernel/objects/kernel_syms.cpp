/*
 * Defines the ps_ pointers and binds them to symbols by expanding the shared lists with different
 * macros, so an entry added to a list is both defined and bound. The pointers stay null until the
 * init functions run.
 */
#include "objects/kernel_syms.h"

#include <cstring>

#include "kiv/symbol.h"
#include "kiv/translate.h"

extern "C" {

#define KIV_DEFINE_PATCHER_SYM(name, text) symbol* ps_##name = nullptr;
KIV_PATCHER_SYMS(KIV_DEFINE_PATCHER_SYM)
KIV_PATCHER_KERNEL_SYMS(KIV_DEFINE_PATCHER_SYM, KIV_DEFINE_PATCHER_SYM)
#undef KIV_DEFINE_PATCHER_SYM

symbol* ps_All = nullptr;

}

namespace kiv::objects {

void compose_all_text(const char* all, char (&out)[32])
{
    static constexpr char kSuffix[] = " \xE2\x96\xBE";  // a space and U+25BE
    constexpr size_t kRoom = sizeof out - sizeof kSuffix;  // 27 bytes for the word
    size_t n = std::strlen(all);
    if (n > kRoom) {
        // A 28-byte word whose last two bytes form one character is first cut to 27; byte 27
        // continues that character, so n drops to 26 and the character goes whole.
        n = kRoom;
        while (n > 0 && (static_cast<unsigned char>(all[n]) & 0xC0) == 0x80)
            --n;  // all[n] continues a character: cut before that character starts
    }
    std::memcpy(out, all, n);
    std::memcpy(out + n, kSuffix, sizeof kSuffix);
}

}  // namespace kiv::objects

extern "C" {

void jpatcher_syms_init(void)
{
#define KIV_BIND(name, text) ps_##name = gensym(text);
    KIV_PATCHER_SYMS(KIV_BIND)
#undef KIV_BIND
}

void jpatcher_kernel_syms_init(void)
{
    jpatcher_syms_init();
#define KIV_BIND(name, text) ps_##name = gensym(text);
#define KIV_BIND_TR(name, text) ps_##name = gensym_tr(text);
    KIV_PATCHER_KERNEL_SYMS(KIV_BIND, KIV_BIND_TR)
#undef KIV_BIND_TR
#undef KIV_BIND
    char all[32];
    kiv::objects::compose_all_text(str_tr("All"), all);
    ps_All = gensym(all);
}

}
