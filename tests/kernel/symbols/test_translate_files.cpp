/*
 * Runs two readers of translation text, one for quoted pairs and one for comma-separated lines,
 * and then the loading of whole files. The parameterised cases parse a string into a private table
 * and compare its contents with an expected map, without installing anything. The file tests write
 * temporary files, append them to the installed translations and look texts up, so they also show
 * the order in which entries replace each other.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "text/translate.h"

namespace {

enum class Kind { pairs, csv };

// The entries a reader stores from the text, as UTF-8 texts.
std::map<std::string, std::string> read(Kind kind, const std::string& text)
{
    t_hashtab* map = hashtab_new(0);
    hashtab_flags(map, HASHTAB_FLAG_REFERENCE);
    if (kind == Kind::pairs)
        translation_processfile(text.c_str(), map);
    else
        translation_processcsvfile(text.c_str(), map);
    std::map<std::string, std::string> out;
    t_atom_long n = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(map, &n, &keys);
    for (long i = 0; i < n; i++) {
        void* value = nullptr;
        hashtab_lookup(map, keys[i], &value);
        // The value is dereferenced without a check, so a reader has to store a symbol for each
        // key. A CSV line with one field therefore shows up as an empty text, not as a null value.
        out[keys[i]->name] = static_cast<symbol*>(value)->name;
    }
    // The key array was allocated by hashtab_getkeys and belongs to the caller; the symbols it
    // points to are not freed with it.
    sysmem_freeptr(keys);
    hashtab_chuck(map);
    return out;
}

struct Case {
    const char* what;
    Kind kind;
    std::string text;
    std::map<std::string, std::string> entries;
};

class TranslationFile : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationFile, StoresItsEntries)
{
    EXPECT_EQ(read(GetParam().kind, GetParam().text), GetParam().entries);
}

// Longer than the 4000 characters a quoted string keeps, so the pairs reader has to cut it, while
// the CSV reader must return all 5000.
const std::string kLong(5000, 'x');

// In the percent case, "a%d" becomes "a %d" and "%   d" becomes " %d": a space goes before the
// sign and those after it are dropped, while the sign ending "50%" stays as it is. The NUL case
// passes an explicit length of 17, since the literal would otherwise end at the NUL. Literals such
// as "\x96" "ffnen" are split because a hex escape would swallow the following f's.
INSTANTIATE_TEST_SUITE_P(
    Readers, TranslationFile,
    ::testing::Values(
        Case{"pairs on two lines, a last source without translation", Kind::pairs,
             "\"Open\" \"Ouvrir\"\n\"Close\"\t\"Fermer\"\n\"Save\"", {{"Open", "Ouvrir"}, {"Close", "Fermer"}}},
        Case{"percent before the quote, after a letter, at the start, then spaces", Kind::pairs,
             "\"50%\" \"a%d\" \"%   d\" \"x %d\"", {{"50%", "a %d"}, {" %d", "x %d"}}},
        Case{"escaped quotes are kept, other backslashes dropped", Kind::pairs,
             R"("say \"hi\"" "sag \"hallo\" \n")", {{"say \"hi\"", "sag \"hallo\" n"}}},
        Case{"a missing final quote ends the file", Kind::pairs, "\"a\" \"b\"\n\"c\" \"d", {{"a", "b"}}},
        Case{"a very long string is cut and its entry still ends at its quote", Kind::pairs,
             "\"" + kLong + "\" \"long\"\n\"next\" \"suivant\"",
             {{std::string(4000, 'x'), "long"}, {"next", "suivant"}}},
        Case{"UTF-8 is decoded once", Kind::pairs, "\"Color\" \"Farbe \xc3\xa4\xe2\x82\xac\"",
             {{"Color", "Farbe \xc3\xa4\xe2\x82\xac"}}},
        Case{"bytes that are not UTF-8 are one character each", Kind::pairs, "\"caf\xe9\" \"x\xff\"",
             {{"caf\xc3\xa9", "x\xc3\xbf"}}},
        Case{"a NUL ends the text", Kind::pairs, std::string("\"a\" \"b\" \0 \"c\" \"d\"", 17), {{"a", "b"}}},
        Case{"two, three and one fields", Kind::csv, "Color,Farbe\nfirst,second,third\nalone\n",
             {{"Color", "Farbe"}, {"first", "third"}, {"alone", ""}}},
        Case{"doubled and escaped quotes in quoted fields", Kind::csv,
             "\"say \"\"hi\"\"\",a\n\"say \\\"yo\\\"\",b\n\"one, two\",c\n",
             {{"say \"hi\"", "a"}, {"say \"yo\"", "b"}, {"one, two", "c"}}},
        Case{"CR/LF line ends and a last line without LF", Kind::csv,
             "Open,\xc3\x96" "ffnen\r\nClose,Schlie\xc3\x9f" "en",
             {{"Open", "\xc3\x96" "ffnen"}, {"Close", "Schlie\xc3\x9f" "en"}}},
        Case{"a later line wins", Kind::csv, "a,1\na,2\n", {{"a", "2"}}},
        Case{"a very long line is kept whole", Kind::csv, kLong + "," + kLong, {{kLong, kLong}}},
        Case{"a quote left open stores nothing more", Kind::csv, "key,\"open", {{"key", ""}}}),
    [](const auto& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here, and the names must stay
        // distinct after the replacement. The cast matters because isalnum is undefined for
        // negative char values.
        for (const char* p = info.param.what; *p; p++)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Files read one after another into the installed map.
class TranslationFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The loaded translations are process-wide, so they are dropped here to keep them out of
        // later tests.
        translation_freefiles();
        std::filesystem::remove_all(dir_);
    }
    std::string write(const char* name, const std::string& text)
    {
        std::filesystem::create_directories(dir_);
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The process id keeps test processes that run at the same time from deleting each other's
    // files.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("kiv-translate-" + std::to_string(getpid()));
};

TEST_F(TranslationFiles, LaterFilesWinAndTheLookupsSeeThem)
{
    EXPECT_EQ(translation_appendfile(write("menus.csv", "Open,Ouvrir\nClose,Fermer\n").c_str()), 0);
    EXPECT_STREQ(str_tr("Open"), "Ouvrir");
    // This file is in the pairs form and replaces only "Open"; "Close" still comes from the first
    // file.
    EXPECT_EQ(translation_appendfile(write("more.txt", "\"Open\" \"Ouvrir...\"").c_str()), 0);
    EXPECT_STREQ(str_tr("Open"), "Ouvrir...");
    EXPECT_STREQ(str_tr("Close"), "Fermer");
    // A file that cannot be read reports -1 and leaves the entries loaded so far in place.
    EXPECT_EQ(translation_appendfile((dir_ / "missing.csv").c_str()), -1);
    EXPECT_STREQ(str_tr("Close"), "Fermer");
    translation_freefiles();
    EXPECT_STREQ(str_tr("Close"), "Close");
}

}  // namespace
