// The toolkit's font list is set up at its first use, not at jfont_init: whichever way in comes
// first, in a fresh process, finds fontconfig's (pinned) folders and only their faces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/support/pinned_fonts.h"
#include "kiv/jfont.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::test {
const PinnedFonts& pinned_fonts();  // pinned_process.cpp
}  // namespace kiv::test

namespace {

const char* const kPinnedFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};

void measure_text()
{
    t_jfont* f = jfont_create("DejaVu Serif", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    double w = 0, h = 0;
    jfont_text_measure(f, "text", &w, &h);
    jfont_destroy(f);
}

void list_fonts()
{
    long count = 0;
    symbol** names = nullptr;
    if (jfont_getfontlist(&count, &names) == 0)
        sysmem_freeptr(names);
}

void read_platform_name_after_warm_up_call()
{
    jfont_copy_juce_platform_fontname(nullptr, 0);
    char name[128] = {};
    jfont_copy_juce_platform_fontname(name, sizeof name);
    if (std::strcmp(name, "DejaVu Sans") != 0)
        std::fprintf(stderr, "platform name '%s'\n", name);
}

void normalize_name()
{
    symbol* family = nullptr;
    symbol* style = nullptr;
    jfont_normalizefontname(gensym("DejaVu Sans Bold"), &family, &style);
}

// Each way in on a thread of its own, at once. One text only: the toolkit's glyph loading is not
// made for one face measured on several threads at a time.
void every_way_from_threads()
{
    std::vector<std::thread> threads;
    for (void (*way)() : {measure_text, list_fonts, normalize_name, read_platform_name_after_warm_up_call})
        threads.emplace_back(way);
    for (std::thread& t : threads)
        t.join();
}

// 0 when the toolkit lists exactly the pinned families after first_use; else 1, the cause on
// standard error.
int toolkit_list_after(void (*first_use)())
{
    first_use();
    int status = 0;
    const char* folders = std::getenv("JUCE_FONT_PATH");
    // The pinned configuration's one font folder: "fonts" beside its "fonts.conf".
    std::string pinned = kiv::test::pinned_fonts().config_file();
    pinned.erase(pinned.size() - std::strlen(".conf"));
    if (folders == nullptr || pinned != folders) {
        std::fprintf(stderr, "JUCE_FONT_PATH '%s', not '%s'\n", folders ? folders : "(unset)", pinned.c_str());
        status = 1;
    }
    const juce::StringArray families = juce::Font::findAllTypefaceNames();
    if (families.size() != 3)
        status = 1;
    for (const char* family : kPinnedFamilies)
        if (!families.contains(family))
            status = 1;
    if (status != 0)
        std::fprintf(stderr, "families: %s\n", families.joinIntoString(", ").toRawUTF8());
    juce::DeletedAtShutdown::deleteAll();
    return status;
}

TEST(FirstFontUse, EveryWayInSetsUpTheToolkitsListFromFontconfig)
{
    struct Case {
        const char* way;
        void (*first_use)();
    } cases[] = {
        {"a text measured", measure_text},
        {"the font list", list_fonts},
        {"the platform name, after the start's warm-up call", read_platform_name_after_warm_up_call},
        {"a name normalised", normalize_name},
        {"every way in, each on a thread of its own, at once", every_way_from_threads},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        EXPECT_EXIT(std::exit(toolkit_list_after(c.first_use)), testing::ExitedWithCode(0), "");
    }
}

TEST(FirstFontUse, StartLeavesTheToolkitsListUnread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // As the program starts: jfont_init (before main here) and the warm-up call.
    EXPECT_EXIT(
        {
            jfont_copy_juce_platform_fontname(nullptr, 0);
            std::exit(std::getenv("JUCE_FONT_PATH") == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
