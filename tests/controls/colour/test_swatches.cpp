// The swatch palette and its file: partial and oversized files, skipped entries, the older
// file name, saving only what changed, and write errors.
#include <filesystem>
#include <fstream>
#include <string>

#include "colour_fixture.h"
#include "kiv/post.h"

namespace kiv::test::colour {
namespace {

namespace fs = std::filesystem;

// A swatch file of n entries, entry i holding (i/100, 0.5, 0.25, 1); "color" of three numbers
// where short_entry names the entry.
std::string swatch_file(int n, int short_entry = -1)
{
    std::string text = "{\"swatches\": [";
    for (int i = 0; i < n; ++i) {
        // std::to_string writes six decimals, so entry 2 becomes 0.020000 and reads back as
        // exactly 0.02.
        const std::string red = std::to_string(i / 100.0);
        // The default short_entry of -1 matches no index, so each entry then gets its fourth
        // number.
        text += (i ? ", " : "") + std::string("{\"color\": [") + red + ", 0.5, 0.25" +
                (i == short_entry ? "" : ", 1.0") + "]}";
    }
    return text + "]}";
}

// These tests work on real files in the settings folder. Resetting the palette also makes its next
// use read the preferences again, so the fixture clears both the files and the palette around each
// test; doing just one would let colours pass from one test to the next.
class Swatches : public ::testing::Test {
protected:
    void SetUp() override
    {
        swatches_reset();
        folder = settings_folder();
        ASSERT_FALSE(folder.empty());
        remove_files();
    }
    // The files go too: the palette of a later case would read them.
    void TearDown() override
    {
        remove_files();
        swatches_reset();
    }
    // remove_all accepts a missing name and also removes the folder that one test creates under
    // the swatch file's name.
    void remove_files()
    {
        for (const char* name : {"swatches.kivswatches", "swatches.kivpref", "other.kivswatches"})
            fs::remove_all(folder / name);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it. An existing file is overwritten.
    void write(const char* name, const std::string& text) { std::ofstream(folder / name) << text; }

    fs::path folder;
};

TEST_F(Swatches, AFileFillsAsManySwatchesAsItHasUpTo56AndSkipsShortColours)
{
    // No preference file exists yet, so these are the built-in defaults that untouched swatches
    // must keep.
    const t_jrgba first_default = swatches_getcolor(0);
    const t_jrgba last_default = swatches_getcolor(55);
    // 0.858824 and 0.827451 are the default reds of swatches 2 and 3. A skipped entry keeps its
    // place: with entry 2 short, swatch 2 stays at its default while entry 3 still lands in swatch
    // 3 as 0.03. The result is 0 for a non-empty array even when no entry in it is usable, and -1
    // when there is no array, an empty one or broken text. The text cut at 40 characters ends
    // inside the first colour, after "0.5, ", and nothing of it may be taken.
    const struct {
        const char* what;
        std::string text;
        long result;
        double red0, red2, red3, red55;  // red of swatches 0, 2, 3 and 55 after reading
    } cases[] = {
        {"60 entries", swatch_file(60), 0, 0.0, 0.02, 0.03, 0.55},
        {"3 entries", swatch_file(3), 0, 0.0, 0.02, 0.827451, last_default.red},
        {"entry 2 of 3 numbers", swatch_file(4, 2), 0, 0.0, 0.858824, 0.03, last_default.red},
        {"no swatches entry", "{\"colors\": []}", -1, first_default.red, 0.858824, 0.827451, last_default.red},
        {"empty array", "{\"swatches\": []}", -1, first_default.red, 0.858824, 0.827451, last_default.red},
        {"not JSON", "swatches", -1, first_default.red, 0.858824, 0.827451, last_default.red},
        {"cut short", swatch_file(3).substr(0, 40), -1, first_default.red, 0.858824, 0.827451, last_default.red},
        {"entries of other types",
         "{\"swatches\": [5, \"x\", [1, 2, 3, 4], {\"color\": 3}, {\"color\": {\"a\": 1}}, {\"colour\": [1, 1, 1, 1]}]}",
         0, first_default.red, 0.858824, 0.827451, last_default.red},
        {"10000 entries", swatch_file(10000), 0, 0.0, 0.02, 0.03, 0.55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the defaults back, or colours read by the case before would pass for
        // kept ones.
        swatches_reset();
        write("other.kivswatches", c.text);
        EXPECT_EQ(swatches_read("other.kivswatches", settings_path()), c.result);
        EXPECT_DOUBLE_EQ(swatches_getcolor(0).red, c.red0);
        EXPECT_DOUBLE_EQ(swatches_getcolor(2).red, c.red2);
        EXPECT_DOUBLE_EQ(swatches_getcolor(3).red, c.red3);
        EXPECT_DOUBLE_EQ(swatches_getcolor(55).red, c.red55);
        // Reading does not count as a change, so shutdown would not write the file back.
        EXPECT_FALSE(swatches_isdirty());
    }
    EXPECT_EQ(swatches_read("missing.kivswatches", settings_path()), -1);
}

TEST_F(Swatches, TheFirstUseReadsThePreferencesFileElseTheOlderOne)
{
    // The red of swatch 1 tells the source: 0.5 is the current file, 0.25 the older one and 1.0
    // the default. "{}" parses but holds no swatches, and that too falls back to the older file.
    const struct {
        const char* what;
        const char* current;  // text of swatches.kivswatches, null for none
        const char* older;    // text of swatches.kivpref
        double red1;
    } cases[] = {
        {"current file", "{\"swatches\": [{\"color\": [0, 0, 0, 1]}, {\"color\": [0.5, 0, 0, 1]}]}",
         "{\"swatches\": [{\"color\": [0, 0, 0, 1]}, {\"color\": [0.25, 0, 0, 1]}]}", 0.5},
        {"older file only", nullptr, "{\"swatches\": [{\"color\": [0, 0, 0, 1]}, {\"color\": [0.25, 0, 0, 1]}]}",
         0.25},
        {"current file unreadable", "{}", "{\"swatches\": [{\"color\": [0, 0, 0, 1]}, {\"color\": [0.25, 0, 0, 1]}]}",
         0.25},
        {"neither", nullptr, nullptr, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset makes the next use a first use again. The files must go as well, since the
        // pass before ended by writing a current file.
        swatches_reset();
        fs::remove(folder / "swatches.kivswatches");
        fs::remove(folder / "swatches.kivpref");
        if (c.current)
            write("swatches.kivswatches", c.current);
        if (c.older)
            write("swatches.kivpref", c.older);
        // Asking for the count is what triggers the read, so the files have to be in place by now.
        EXPECT_EQ(swatches_getcount(), SWATCHES_COUNT);
        EXPECT_DOUBLE_EQ(swatches_getcolor(1).red, c.red1);
        // Read once: a later change of the file is not seen.
        write("swatches.kivswatches", swatch_file(56));
        // The new file would give swatch 1 a red of 0.01, so a second read would show.
        swatches_getcount();
        EXPECT_DOUBLE_EQ(swatches_getcolor(1).red, c.red1);
    }
}

TEST_F(Swatches, ShutdownWritesTheWhole56OnlyAfterAChange)
{
    // This loads the palette without changing it, so the shutdown that follows has nothing to
    // write.
    swatches_getcount();
    swatches_shutdown();
    EXPECT_FALSE(fs::exists(folder / "swatches.kivswatches"));

    // These are sums of powers of two, which survive the trip through decimal text exactly, so the
    // colours can be compared with ==.
    const t_jrgba c{0.125, 0.25, 0.5, 0.75};
    swatches_setcolor(5, &c);
    EXPECT_TRUE(swatches_isdirty());
    swatches_shutdown();
    ASSERT_TRUE(fs::exists(folder / "swatches.kivswatches"));

    // Dropping the palette in memory makes sure that the colour checked below comes from the file.
    swatches_reset();
    EXPECT_EQ(swatches_read("swatches.kivswatches", settings_path()), 0);
    const t_jrgba back = swatches_getcolor(5);
    EXPECT_EQ((std::vector<double>{back.red, back.green, back.blue, back.alpha}),
              (std::vector<double>{0.125, 0.25, 0.5, 0.75}));
    // The file is opened as a plain dictionary because the palette has 56 swatches however few the
    // file holds.
    t_dictionary* d = nullptr;
    ASSERT_EQ(dictionary_read("swatches.kivswatches", settings_path(), &d), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("swatches"), &ac, &av), 0);
    EXPECT_EQ(ac, 56);
    object_free(d);
}

TEST_F(Swatches, AWriteThatFailsReportsItsError)
{
    // A folder where the file should go.
    fs::create_directories(folder / "swatches.kivswatches");
    EXPECT_NE(swatches_write("swatches.kivswatches", settings_path()), 0);
    // The failed write must leave what stood under that name in place.
    EXPECT_TRUE(fs::is_directory(folder / "swatches.kivswatches"));
    // No name, a folder that does not exist, an unknown path: refused without leaking.
    EXPECT_NE(swatches_write(nullptr, settings_path()), 0);
    EXPECT_NE(swatches_write("missing/swatches.kivswatches", settings_path()), 0);
    EXPECT_NE(swatches_write("swatches.kivswatches", 9999), 0);
}

TEST_F(Swatches, IndicesOutsideThePaletteAreRefused)
{
    const t_jrgba red{1, 0, 0, 1};
    // 56 is the first index past the end. Reading outside gives opaque black, so a red of 0 also
    // shows that the write was neither stored nor moved to a valid index.
    for (long i : {-1L, 56L, 1000L}) {
        swatches_setcolor(i, &red);
        EXPECT_EQ(swatches_getcolor(i).red, 0);
        EXPECT_EQ(swatches_getcolor(i).alpha, 1);
    }
    EXPECT_FALSE(swatches_isdirty());
}

}  // namespace
}  // namespace kiv::test::colour
