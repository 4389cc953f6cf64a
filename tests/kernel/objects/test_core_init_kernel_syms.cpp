/*
 * Checks the ps_ symbol pointers that jpatcher_kernel_syms_init fills in. The list macros from
 * kernel_syms.h walk the names, so each pointer is compared with the symbol of its own text. The
 * translation test changes the core map and runs the init again after each change. The last test
 * calls compose_all_text directly, with words around its length limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "objects/kernel_syms.h"

namespace {

const std::string kTriangle = " \xE2\x96\xBE";

TEST(KernelSyms, EveryPointerIsBoundToItsText)
{
    jpatcher_kernel_syms_init();
    int count = 0;
#define KIV_CHECK(name, text)                  \
    EXPECT_EQ(ps_##name, gensym(text)) << text; \
    ++count;
    KIV_PATCHER_SYMS(KIV_CHECK)
    EXPECT_EQ(count, 202);
    // This list takes two macros; the same check serves for both, and count goes on from 202.
    KIV_PATCHER_KERNEL_SYMS(KIV_CHECK, KIV_CHECK)
#undef KIV_CHECK
    EXPECT_EQ(count, 202 + 69);

    EXPECT_EQ(ps__set, gensym("set"));
    EXPECT_EQ(ps_jp_position, gensym("position"));
    EXPECT_EQ(ps_pound_PD, gensym("#PD"));
    EXPECT_EQ(ps_hashbox, gensym("###box###"));
    EXPECT_EQ(ps_All, gensym(("All" + kTriangle).c_str()));
}

TEST(KernelSyms, TranslatedNamesFollowTheMapInForce)
{
    t_hashtab* map = hashtab_new(0);
    hashtab_storesym(map, gensym("Color"), gensym("Farbe"));
    hashtab_storesym(map, gensym("All"), gensym("Alle"));
    // The map holds alpha too, yet its pointer must keep the plain text.
    hashtab_storesym(map, gensym("alpha"), gensym("not for untranslated names"));
    translation_core_map(map);
    jpatcher_kernel_syms_init();
    EXPECT_EQ(ps_Color, gensym("Farbe"));
    EXPECT_EQ(ps_Basic, gensym("Basic"));
    EXPECT_EQ(ps_Parameter, gensym("Parameter"));
    EXPECT_EQ(ps_alpha, gensym("alpha"));
    EXPECT_EQ(ps_All, gensym(("Alle" + kTriangle).c_str()));

    // The map is taken out of force before it is freed, so the next init cannot look names up in
    // freed memory.
    translation_core_map(nullptr);
    hashtab_chuck(map);
    jpatcher_kernel_syms_init();
    EXPECT_EQ(ps_Color, gensym("Color"));
}

// The word before the triangle gets at most 27 bytes, cut before a character that would not fit.
TEST(KernelSyms, LongTranslationOfAllIsCutAtACharacter)
{
    struct Case {
        std::string all;
        std::string word;
    };
    const std::string ae = "\xC3\xA4";  // U+00E4, two bytes
    // 26 letters and the two-byte character make 28 bytes, so the character is dropped; 25 and the
    // character make 27 and fit. Nine letters leave 18 bytes, room for six three-byte characters
    // out of seven.
    const Case cases[] = {
        {"All", "All"},
        {std::string(27, 'a'), std::string(27, 'a')},
        {std::string(40, 'a'), std::string(27, 'a')},
        {std::string(26, 'a') + ae, std::string(26, 'a')},
        {std::string(25, 'a') + ae + "b", std::string(25, 'a') + ae},
        {std::string(9, 'a') + "\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6",
         std::string(9, 'a') + "\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all);
        // 27 bytes of word, 4 of space and triangle and the closing null make 32, so the longest
        // result fills the buffer exactly.
        char out[32];
        kiv::objects::compose_all_text(c.all.c_str(), out);
        EXPECT_EQ(std::string(out), c.word + kTriangle);
    }
}

}  // namespace
