// The sixteen box colours and the fixed palette: lookups, the index check, the "boxcolor"
// message and the colours file it writes and start-up reads back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jboxcolor.h"
#include "kiv/jconvert.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

namespace {

namespace fs = std::filesystem;

// Takes the place of the core's console output and keeps each line as its kind, a space and the
// text, so that cases can count exact lines.
class Lines : public kiv::CoreInterface {
public:
    void object_poststring(object*, long kind, long, const char* text) override
    {
        lines.push_back(std::to_string(kind) + " " + text);
    }
    std::vector<std::string> lines;  // kind (3: bug report), then the text
};

// Hands the atoms on without the receiver and the selector, which the colour code does not take.
void app_boxcolor(object*, symbol*, long ac, atom* av)
{
    boxcolor_message(ac, av);
}

bool same(const t_rgbcolor& a, const t_rgbcolor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A kernel in a home of its own, with an application object that takes "boxcolor".
class BoxColors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six trailing letters in place, so it needs a writable string, and
        // that string then holds the real path.
        std::string pattern = fs::temp_directory_path() / "kiv_boxcolors_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // Set before the kernel starts, so that the folders it works out lie in the temporary home
        // and not in that of the user running the tests.
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            setenv(var, home_.c_str(), 1);
        kiv::set_core_interface(&posts);
        ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
        kivclass* c = class_new("tkivapp", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&app_boxcolor), "boxcolor", atomtype_gimme, 0);
        class_register(gensym("nobox"), c);
        app_ = static_cast<object*>(object_alloc(c));
        // Lines of the colours file begin with "kiv", and this binding makes that name lead to the
        // application object and its "boxcolor" method.
        gensym("kiv")->binding = app_;
        short settings = 0;
        ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
        settings_ = home_ + "/Norwend/" + path_userkivfoldername() + "/Settings";
        // One case writes the colours file straight into this folder, so it has to exist by now.
        ASSERT_TRUE(fs::is_directory(settings_)) << settings_;
    }
    void TearDown() override
    {
        // Undone in reverse: the name lets go of the object before it is freed, the object goes
        // before the kernel, and the console double stays in place until the kernel has ended.
        gensym("kiv")->binding = nullptr;
        object_free(app_);
        kiv_core_deinit();
        kiv::set_core_interface(nullptr);
        fs::remove_all(home_);
    }

    std::string file() const { return settings_ + "/kivboxcolors.txt"; }
    // Read in binary so that comparisons are byte for byte. A file that cannot be opened gives an
    // empty string.
    std::string file_text() const
    {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The numbers are the index, then red, green and blue as bytes, then the save flag.
    void send(std::vector<long> args)
    {
        std::vector<atom> av(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            atom_setlong(&av[i], args[i]);
        object_method_typed(app_, gensym("boxcolor"), static_cast<long>(av.size()), av.data(), nullptr);
    }

    Lines posts;
    std::string home_;
    std::string settings_;
    object* app_ = nullptr;
};

TEST_F(BoxColors, PaletteAndBoxColourLookupsAnswerOnlyInsideTheirRanges)
{
    boxcolor_init();
    // A colour that none of the lookups below returns, so finding it afterwards shows that an
    // index outside the range leaves the caller's value alone.
    const t_rgbcolor untouched{1, 2, 3};
    // The valid indexes are 0 to 47 for the palette and 0 to 15 for the box colours; the rows test
    // both ends and the first index beyond each.
    const struct {
        bool palette;
        t_atom_long index;
        t_rgbcolor expected;
    } cases[] = {
        {true, 5, {0x0000, 0xBBBB, 0x0000}},
        {true, 0, {0xFFFF, 0xFFFF, 0xFFFF}},
        {true, 47, {0x5EB3, 0xCDDD, 0xCDDD}},
        {true, 48, untouched},
        {true, -1, untouched},
        {false, 0, {0xAAAA, 0xAAAA, 0xAAAA}},
        {false, 15, {0xFFFF, 0x8A3C, 0xD709}},
        {false, 16, untouched},
        {false, -1, untouched},
    };
    for (const auto& c : cases) {
        t_rgbcolor rgb = untouched;
        if (c.palette)
            palette_getcolor(nullptr, c.index, &rgb);
        else
            box_getcolor(nullptr, c.index, &rgb);
        EXPECT_TRUE(same(rgb, c.expected)) << (c.palette ? "palette " : "box ") << c.index;
    }
    // The box colour accessor reports itself on every call, in range or not.
    const std::string line = "3 box_getcolor: we need a simple way to do this.";
    // Four rows of the table ask for a box colour, two inside the range and two outside, hence 4.
    // Adding such a row changes this number.
    EXPECT_EQ(std::count(posts.lines.begin(), posts.lines.end(), line), 4) << ::testing::PrintToString(posts.lines);
}

TEST_F(BoxColors, ColourToIndexNeedsAnExactMatch)
{
    boxcolor_init();
    const struct {
        t_rgbcolor rgb;
        t_atom_long index;
    } cases[] = {
        {{0xCCCC, 0x9C28, 0x6147}, 1},
        {{0xAAAA, 0xAAAA, 0xAAAA}, 0},
        {{0xCCCC, 0x9C28, 0x6148}, -1},
        {{0xCC00, 0x9C00, 0x6100}, -1},
    };
    // The third colour misses entry 1 by one in blue, and the fourth has just the high bytes of
    // that entry; neither may be taken for it.
    for (const auto& c : cases)
        EXPECT_EQ(boxcolor_rgb2index(&c.rgb), c.index) << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue;
    // The patcher layer's conversions go through the same table and palette.
    const t_jrgba entry1{0xCCCC / 65535.0, 0x9C28 / 65535.0, 0x6147 / 65535.0, 1};
    // The fractions must come back to exactly the same 16-bit values, because the lookup accepts
    // no near match.
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&entry1), 1);
    t_jrgba green{};
    set_jrgba_from_palette_index(5, &green);
    EXPECT_DOUBLE_EQ(green.green, 0xBBBB / 65535.0);
    // One check serves for two channels: with neither of them negative, a sum of zero means that
    // both are zero.
    EXPECT_DOUBLE_EQ(green.red + green.blue, 0.0);
}

TEST_F(BoxColors, SavedChangeWritesAllSixteenEntriesAsBytes)
{
    boxcolor_init();
    // Sets entry 3 to full red and asks for the file to be written.
    send({3, 255, 0, 0, 1});
    const std::string text = file_text();
    std::vector<std::string> lines;
    // Cuts the text at the semicolons and strips the line break in front of each entry; what
    // follows the last semicolon is ignored.
    for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        line.erase(0, line.find_first_not_of(" \n\r\t"));
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 16u) << text;
    // The file keeps the high byte of each 16-bit channel, so 0xAAAA is written as 0xAA = 170. The
    // last number is the save flag, written as 0 so that reading the line back does not write the
    // file again.
    EXPECT_EQ(lines[0], "kiv boxcolor 0 170 170 170 0");
    EXPECT_EQ(lines[1], "kiv boxcolor 1 204 156 97 0");
    EXPECT_EQ(lines[3], "kiv boxcolor 3 255 0 0 0");
    // The low bytes are dropped and not rounded: 0x8A3C gives 0x8A = 138 and 0xD709 gives 0xD7 =
    // 215.
    EXPECT_EQ(lines[15], "kiv boxcolor 15 255 138 215 0");
    // A byte from a message becomes the high byte with a zero low byte, so 255 is stored as 0xFF00
    // and not as 0xFFFF.
    const t_rgbcolor byte_red{0xFF00, 0, 0}, full_red{0xFFFF, 0, 0};
    EXPECT_EQ(boxcolor_rgb2index(&byte_red), 3);
    EXPECT_EQ(boxcolor_rgb2index(&full_red), -1);
}

TEST_F(BoxColors, MessagesOutsideOneToFifteenChangeNothing)
{
    boxcolor_init();
    // Entry 0 exists and can be looked up, but messages may not change it. The save flag is 1
    // here, so the absent file shows that the whole message was refused.
    for (long index : {0L, 16L, -1L})
        send({index, 255, 0, 0, 1});
    EXPECT_FALSE(fs::exists(file()));
    const t_rgbcolor byte_red{0xFF00, 0, 0};
    EXPECT_EQ(boxcolor_rgb2index(&byte_red), -1);
    t_rgbcolor first{};
    box_getcolor(nullptr, 0, &first);
    EXPECT_TRUE(same(first, {0xAAAA, 0xAAAA, 0xAAAA}));
    // Without the save flag the table changes and the file is not written.
    send({2, 1, 2, 3, 0});
    const t_rgbcolor sent{0x0100, 0x0200, 0x0300};
    // The bytes 1, 2 and 3 were stored as 0x0100, 0x0200 and 0x0300.
    EXPECT_EQ(boxcolor_rgb2index(&sent), 2);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(BoxColors, StartUpReadsTheFileWithoutRewritingIt)
{
    // The second line tries to set entry 0, which the index check must refuse when the file is
    // read, just as for a message sent directly.
    const std::string saved = "kiv boxcolor 1 204 156 97 0;\nkiv boxcolor 0 1 2 3 0;\n";
    std::ofstream(file(), std::ios::binary) << saved;
    boxcolor_init();
    // Only the high bytes were kept: entry 1 no longer matches its factory value.
    const t_rgbcolor factory{0xCCCC, 0x9C28, 0x6147}, read_back{0xCC00, 0x9C00, 0x6100};
    EXPECT_EQ(boxcolor_rgb2index(&factory), -1);
    EXPECT_EQ(boxcolor_rgb2index(&read_back), 1);
    const t_rgbcolor entry0{0xAAAA, 0xAAAA, 0xAAAA};
    // Entry 0 keeps its factory colour in spite of its line in the file.
    EXPECT_EQ(boxcolor_rgb2index(&entry0), 0);
    // The file still has its two lines; a save during start-up would have replaced them with
    // sixteen.
    EXPECT_EQ(file_text(), saved);
}

}  // namespace
