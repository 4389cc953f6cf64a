// Text the program lays out is drawn, character by character, in a face that has it: the kiv
// program runs a patcher whose test box lays a text out on a pinned font set.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/support/pinned_fonts.h"
#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

// The fonts the program run from here sees, for the scope.
class FontEnvironment {
public:
    explicit FontEnvironment(const kiv::test::PinnedFonts& fonts)
    {
        for (const char* name : {"FONTCONFIG_FILE", "JUCE_FONT_PATH"})
            if (const char* value = getenv(name))
                saved_[name] = value;
        fonts.set_environment();
    }
    ~FontEnvironment()
    {
        for (const char* name : {"FONTCONFIG_FILE", "JUCE_FONT_PATH"})
            if (const auto s = saved_.find(name); s != saved_.end())
                setenv(name, s->second.c_str(), 1);
            else
                unsetenv(name);
    }

private:
    std::map<std::string, std::string> saved_;
};

// The last count numbers of each printed line that begins with the prefix.
std::vector<std::vector<double>> numbers_of(const std::string& out, const std::string& prefix, size_t count)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream words(line);
        std::vector<std::string> all;
        for (std::string w; words >> w;)
            all.push_back(w);
        std::vector<double> row;
        for (size_t i = all.size() - count; i < all.size(); ++i)
            row.push_back(std::stod(all[i]));
        rows.push_back(row);
    }
    return rows;
}

TEST(ProgramFonts, ACharacterTheFontLacksIsPlacedInAFaceThatHasIt)
{
    // U+2312 is in DejaVu Sans Mono only.
    struct Case {
        const char* text;
        int wrap;        // 0: one line from baseline 0
        size_t count;
        size_t wrapped;  // the glyph that starts the second line, or 0
    } cases[] = {
        {"a\xe2\x8c\x92z", 0, 3, 0},
        // Room for "a_z " (about 25 pixels), not for both words.
        {"\"a\xe2\x8c\x92z a\xe2\x8c\x92z\"", 32, 7, 4},
    };
    const kiv::test::PinnedFonts fonts;
    const FontEnvironment environment(fonts);
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/glyphprobe.qvo", folder.path() + "/glyphprobe.qvo",
                          std::filesystem::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_patcher(folder.path() + "/glyphs.kivpat",
                      {"loadbang",
                       std::string("glyphprobe \"DejaVu Sans\" \"DejaVu Sans Mono\" 12 ") + c.text + " " +
                           std::to_string(c.wrap),
                       "print probe"},
                      {{0, 0, 1, 0}, {1, 0, 2, 0}});
        const ProgramRun run = run_program(folder, "--until-idle glyphs.kivpat");
        ASSERT_EQ(run.exit_code(), 0) << run.err;
        // Per glyph: character, x, y, width, height; measured alone in each family: width,
        // ascent, height.
        const auto glyphs = numbers_of(run.out, "probe: glyph", 5);
        const auto alone = numbers_of(run.out, "probe: alone", 3);
        ASSERT_EQ(glyphs.size(), c.count) << run.out;
        ASSERT_EQ(alone.size(), 2 * glyphs.size()) << run.out;
        // Laid out before the font list is read, the text leaves that list the pinned set's
        // eight faces.
        const auto fonts = numbers_of(run.out, "probe: fonts", 1);
        ASSERT_EQ(fonts.size(), 1u) << run.out;
        EXPECT_EQ(fonts[0][0], 8) << run.out;
        const double line_height = alone[0][2];
        double first_baseline = 0, previous_baseline = 0;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            SCOPED_TRACE(i);
            // The font itself, except for U+2312: the face that has it.
            const bool substituted = glyphs[i][0] == 0x2312;
            EXPECT_EQ(substituted, i % 4 == 1);
            const std::vector<double>& face = alone[2 * i + (substituted ? 1 : 0)];
            EXPECT_NEAR(glyphs[i][3], face[0], 1e-3);
            EXPECT_NEAR(glyphs[i][4], face[2], 1e-3);
            const double baseline = glyphs[i][2] + face[1];
            if (i == 0) {
                first_baseline = baseline;
                if (c.wrap == 0) {
                    EXPECT_NEAR(baseline, 0, 1e-3);
                }
            }
            if (c.wrapped != 0 && i == c.wrapped) {
                EXPECT_NEAR(glyphs[i][1], 0, 1e-3);
                EXPECT_NEAR(baseline, first_baseline + line_height, 1e-3);
            } else if (i > 0) {
                EXPECT_NEAR(glyphs[i][1], glyphs[i - 1][1] + glyphs[i - 1][3], 1e-3);
                EXPECT_NEAR(baseline, previous_baseline, 1e-3);
            }
            previous_baseline = baseline;
        }
    }
}

}  // namespace
