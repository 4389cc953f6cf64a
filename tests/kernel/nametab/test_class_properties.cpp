// What an external's Info.plist declares: its properties, read once per file name, and the
// version check of the externals shipped with the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/nametab/nametab_test_support.h"

namespace kiv::test {
namespace {

class ClassProperties : public NametabFixture {
protected:
    // Writes folder/<name>.qvo/Contents/Info.plist with the version and the properties
    // (pairs of key and value); the folder's id.
    short plist(const std::string& folder, const std::string& name, const std::string& version,
                const std::vector<std::pair<std::string, std::string>>& properties)
    {
        std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
        if (!version.empty())
            text += "<key>CFBundleVersion</key><string>" + version + "</string>";
        text += "<key>Q52ObjectProperties</key><dict>";
        for (const auto& [k, v] : properties)
            text += "<key>" + k + "</key><string>" + v + "</string>";
        text += "<key>notastring</key><integer>3</integer></dict></dict></plist>";
        file(folder + "/" + name + ".qvo/Contents/Info.plist", text);
        return made(folder);
    }
    short folder_of(const std::string& folder) { return made(folder); }
};

TEST_F(ClassProperties, FactoryVersionCheck)
{
    const struct {
        const char* version;
        long result;
        std::vector<ConsoleLine> posted;
    } cases[] = {
        {"8.6.4", 0, {}},
        {"8.6.3", -1,
         {{3, "You are using an older version of 'pv' (8.6.3) than was shipped with Kiv 8.6.4."},
          {3, "Please verify your installation and your search paths."}}},
        {"9.0.0", 1,
         {{3, "You are using a newer version of 'pv' (9.0.0) than was shipped with Kiv 8.6.4."},
          {3, "Please verify your installation and your search paths."}}},
        {"8.6", -1,
         {{3, "You are using an older version of 'pv' (8.6.0) than was shipped with Kiv 8.6.4."},
          {3, "Please verify your installation and your search paths."}}},
        {"", -1,
         {{3, "You are using an older version of 'pv' (0.0.0) than was shipped with Kiv 8.6.4."},
          {3, "Please verify your installation and your search paths."}}},
    };
    int n = 0;
    for (const auto& k : cases) {
        // One file name per case: the properties of a name are read once.
        const std::string name = "pv" + std::to_string(n++);
        const short folder = plist("v", name, k.version, {{"q52factoryexternal", "yes"}});
        console.take();
        EXPECT_EQ(classfilename_verify_version((name + ".qvo").c_str(), folder, "pv", 1), k.result) << k.version;
        EXPECT_EQ(console.take(), k.posted) << k.version;
        EXPECT_EQ(classfilename_verify_version((name + ".qvo").c_str(), folder, "pv", 0), k.result) << k.version;
        EXPECT_EQ(console.take(), std::vector<ConsoleLine>{}) << "post 0 posts nothing";
    }

    // Not shipped with the program, or no folder: no check.
    const short folder = plist("v", "pvthird", "1.0.0", {{"q52factoryexternal", "no"}});
    EXPECT_EQ(classfilename_verify_version("pvthird.qvo", folder, "pvthird", 1), 0);
    EXPECT_EQ(classfilename_verify_version("pv1.qvo", 0, "pv", 1), 0);
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
}

TEST_F(ClassProperties, PropertiesAreReadOnceAndAFailureIsKept)
{
    const short folder = plist("p", "pprops", "", {{"q52excludefromcollectives", "yes"}, {"colour", "blue"}});
    EXPECT_EQ(classfilename_getproperty_forfile("pprops.qvo", folder, gensym("colour")), gensym("blue"));
    EXPECT_EQ(classfilename_getproperty_forfile("pprops.qvo", folder, gensym("q52excludefromcollectives")),
              gensym("yes"));
    EXPECT_EQ(classfilename_getproperty_forfile("pprops.qvo", folder, gensym("notastring")), nullptr);

    // Changing the file changes nothing: the table was read.
    plist("p", "pprops", "", {{"colour", "red"}});
    EXPECT_EQ(classfilename_getproperty_forfile("pprops.qvo", folder, gensym("colour")), gensym("blue"));

    // A file that could not be read answers null for the rest of the run, even once it exists.
    const short empty = folder_of("late");
    EXPECT_EQ(classfilename_getproperty_forfile("plate.qvo", empty, gensym("colour")), nullptr);
    plist("late", "plate", "", {{"colour", "green"}});
    EXPECT_EQ(classfilename_getproperty_forfile("plate.qvo", empty, gensym("colour")), nullptr);

    // Path 0: the file is found on the search path.
    plist("s", "psearch", "", {{"colour", "grey"}});
    search({"s"});
    EXPECT_EQ(classfilename_getproperty("psearch.qvo", gensym("colour")), gensym("grey"));
}

TEST_F(ClassProperties, ReadingNeedsAFolderAndABundle)
{
    t_hashtab* table = hashtab_new(0);
    hashtab_flags(table, HASHTAB_FLAG_DATA);
    const short folder = plist("r", "pread", "", {{"a", "b"}});
    EXPECT_EQ(classfilename_doreadproperties("pread.qvo", 0, table), -1);
    EXPECT_EQ(classfilename_doreadproperties("pabsent.qvo", folder, table), -1);
    EXPECT_EQ(classfilename_doreadproperties("pread.qvo", folder, table), 0);
    symbol* value = nullptr;
    EXPECT_EQ(hashtab_lookupsym(table, gensym("a"), &value), 0);
    EXPECT_EQ(value, gensym("b"));
    object_free(table);
}

}  // namespace
}  // namespace kiv::test
