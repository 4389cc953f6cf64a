// The object name table, filled by "objectfile" messages: which file provides a name, the
// names a file provides, help names, completion matches and the class finder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/nametab/nametab_test_support.h"

namespace kiv::test {
namespace {

using NameTable = NametabFixture;

// Returns the file name as a string and, if known is given, whether the table lists the object.
// The buffer is not cleared first: an unlisted object still gets a string, its own name.
std::string filename_of(const char* objectname, short* known = nullptr)
{
    char buffer[512];
    const short k = nametab_filename(buffer, gensym(objectname));
    if (known)
        *known = k;
    return buffer;
}

// The reverse of filename_of. A null symbol becomes the text "(null)", so a failing comparison
// prints it instead of reading through a null pointer.
std::string objectname_of(const char* file, short* known = nullptr)
{
    symbol* s = nullptr;
    const short k = nametab_objectname(file, &s);
    if (known)
        *known = k;
    return s ? s->name : "(null)";
}

// The table keeps its entries between tests, so the tests here mostly use names with a prefix of
// their own, nt1, nt2 and so on. Otherwise counts and first names would depend on which tests ran
// before.
TEST_F(NameTable, ObjectNameMapsToItsFileAndTheFileToItsFirstName)
{
    ASSERT_EQ(send({"objectfile", "nt1~", "nt1"}), 0);
    short known = 0;
    EXPECT_EQ(filename_of("nt1~", &known), "nt1");
    EXPECT_EQ(known, 1);
    EXPECT_EQ(objectname_of("nt1", &known), "nt1~");
    EXPECT_EQ(known, 1);
    EXPECT_EQ(objectname_of("nt1.qvo"), "nt1~") << "the file's suffix is removed first";

    // Unlisted names and files answer themselves.
    EXPECT_EQ(filename_of("nt1-unlisted", &known), "nt1-unlisted");
    EXPECT_EQ(known, 0);
    EXPECT_EQ(objectname_of("nt1-file.qvo", &known), "nt1-file");
    EXPECT_EQ(known, 0);
}

TEST_F(NameTable, HelpNamesAndTabs)
{
    ASSERT_EQ(send({"objectfile", "+", "nt2plus"}), 0);
    // The words after the selector are the object name, its file, its help name and its help tab.
    // The last two may be left out, as for "+" above.
    ASSERT_EQ(send({"objectfile", "nt2a", "nt2file", "nt2help", "nt2tab"}), 0);
    char help[256];
    EXPECT_EQ(nametab_helpname(help, gensym("+")), 1);
    EXPECT_STREQ(help, "nt2plus") << "no help name: the file name";
    EXPECT_EQ(nametab_filenames_for_helpname(gensym("nt2plus")), nullptr) << "the help table is left alone";
    // A listed object without a tab gives the empty symbol, while an unlisted one gives null at
    // the end of this test. Callers can tell the two apart.
    EXPECT_EQ(nametab_helptab(gensym("+")), gensym(""));

    EXPECT_EQ(nametab_helpname(help, gensym("nt2a")), 1);
    EXPECT_STREQ(help, "nt2help");
    EXPECT_EQ(nametab_helptab(gensym("nt2a")), gensym("nt2tab"));
    // The help table leads from a help name back to files, so the answer is "nt2file" and not the
    // object name "nt2a".
    t_nametab_helpfiles* files = nametab_filenames_for_helpname(gensym("nt2help"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(names_of(files->filenames, files->count), std::vector<std::string>{"nt2file"});

    // The buffer still holds "nt2help" from above, so the empty string shows that a miss clears
    // it.
    EXPECT_EQ(nametab_helpname(help, gensym("nt2-none")), 0);
    EXPECT_STREQ(help, "");
    EXPECT_EQ(nametab_helptab(gensym("nt2-none")), nullptr);
}

TEST_F(NameTable, SixteenFilesPerHelpName)
{
    // Seventeen different files share one help name, one more than its list takes. The files keep
    // the order of the messages, so index 0 is file 1, index 15 is file 16, and the seventeenth is
    // dropped.
    for (int i = 1; i <= 17; ++i) {
        const std::string n = std::to_string(i);
        send({"objectfile", "nt3obj" + n, "nt3file" + n, "nt3help"});
    }
    send({"objectfile", "nt3again", "nt3file1", "nt3help"});  // a file is listed once
    t_nametab_helpfiles* files = nametab_filenames_for_helpname(gensym("nt3help"));
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->count, 16);
    EXPECT_EQ(files->filenames[0], gensym("nt3file1"));
    EXPECT_EQ(files->filenames[15], gensym("nt3file16"));
}

TEST_F(NameTable, ASecondObjectfileReplacesTheEntry)
{
    send({"objectfile", "nt4a", "nt4file"});
    send({"objectfile", "nt4b", "nt4file"});
    // The count includes the file's own name, so an unlisted file answers 1 and not 0.
    EXPECT_EQ(nametab_objectcount("nt4file"), 3) << "two listed names and the file's own";
    EXPECT_EQ(nametab_objectcount("nt4-unlisted"), 1);

    // The same name and file again: replaced in place, still first.
    send({"objectfile", "nt4a", "nt4file", "nt4help"});
    EXPECT_EQ(nametab_objectcount("nt4file"), 3);
    EXPECT_EQ(objectname_of("nt4file"), "nt4a");
    char help[256];
    nametab_helpname(help, gensym("nt4a"));
    EXPECT_STREQ(help, "nt4help");

    // Another file: listed there, and the old file's list stays as it was.
    send({"objectfile", "nt4a", "nt4other"});
    // The object now maps to the new file, whose count is 2: nt4a and the file's own name. The old
    // file still counts 3, because moving an object does not take it off the earlier list.
    EXPECT_EQ(filename_of("nt4a"), "nt4other");
    EXPECT_EQ(nametab_objectcount("nt4other"), 2);
    EXPECT_EQ(nametab_objectcount("nt4file"), 3);

    symbol* file = nullptr;
    // The suffix is removed before the lookup, and file receives the bare name. Index 1 holds nt4b
    // because nt4a kept its place at the front when it was replaced.
    t_linklist* list = nametab_oblist("nt4file.qvo", &file);
    EXPECT_EQ(file, gensym("nt4file"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<t_nametab_entry*>(linklist_getindex(list, 1))->objectname, gensym("nt4b"));
}

TEST_F(NameTable, ALongFileNameIsNeverCutToAnother)
{
    // A file name too long for the suffix removal stays whole: cut, it would be another file.
    const std::string prefix(255, 'n');
    send({"objectfile", "nt8short", prefix});
    // The names have 259 and 263 characters. Cut to 255, either would equal the listed prefix, and
    // the answers would be "nt8short" and a count of 2. Instead both are unknown files whose only
    // name is their own, though ".qvo" is still taken off the second.
    for (const std::string& file : {prefix + "tail", prefix + "tail.qvo"}) {
        short known = -1;
        EXPECT_EQ(objectname_of(file.c_str(), &known), prefix + "tail") << file.size();
        EXPECT_EQ(known, 0);
        EXPECT_EQ(nametab_objectcount(file.c_str()), 1);
        EXPECT_EQ(nametab_oblist(file.c_str(), nullptr), nullptr);
    }
    // The prefix with its suffix has 259 characters and is still resolved, so length alone does
    // not stop a listed file from being found.
    EXPECT_EQ(objectname_of((prefix + ".qvo").c_str()), "nt8short");
}

TEST_F(NameTable, CompletionMatches)
{
    for (const char* name : {"print", "int", "nt5inlet", "nt5pin"})
        send({"objectfile", name, name});
    const symbol* untouched = gensym("untouched");
    t_atom_long count = -7;
    // The pointer is only a marker to compare against and is never read through as an array.
    auto names = reinterpret_cast<symbol**>(const_cast<symbol*>(untouched));
    nametab_getmatches("i", &count, &names, 0);
    EXPECT_EQ(count, -7) << "one character: outputs untouched";
    EXPECT_EQ(names, reinterpret_cast<symbol**>(const_cast<symbol*>(untouched)));

    // Mode 1 takes names that begin with the text, mode 2 those that hold it further in, and mode
    // 0 both. For "in", "int" begins with it while "print", "nt5inlet" and "nt5pin" only contain
    // it, so mode 0 gives all four in the order they were listed.
    const struct {
        const char* text;
        t_atom_long mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"in", 2, {"print", "nt5inlet", "nt5pin"}},  // containing, not beginning
        {"in", 1, {"int"}},                          // beginning
        {"nt5", 1, {"nt5inlet", "nt5pin"}},
        {"in", 0, {"print", "int", "nt5inlet", "nt5pin"}},
        {"zzzq", 0, {}},
    };
    for (const auto& k : cases) {
        count = -1;
        names = nullptr;
        nametab_getmatches(k.text, &count, &names, k.mode);
        std::vector<std::string> got = names_of(names, count);
        // The table may hold matching names from elsewhere, so only this test's names are
        // compared. Removing the others keeps the order of the rest.
        std::erase_if(got, [](const std::string& s) {
            return s != "print" && s != "int" && s.rfind("nt5", 0) != 0;
        });
        EXPECT_EQ(got, k.expected) << k.text << " mode " << k.mode;
        if (k.expected.empty()) {
            // This is the count before filtering, so nothing in the whole table may match "zzzq".
            // With no match the array is null as well.
            EXPECT_EQ(count, 0);
            EXPECT_EQ(names, nullptr);
        }
        sysmem_freeptr(names);
    }
}

TEST_F(NameTable, MessagesRefuseMissingOrNonSymbolArguments)
{
    atom args[2];
    atom_setsym(&args[0], gensym("nt6"));
    atom_setlong(&args[1], 3);
    // With two arguments the file is a number, and with one it is missing. Both are refused, as is
    // an "oblist" without a class.
    EXPECT_EQ(nametab_message(nullptr, gensym("objectfile"), 2, args), -1);
    EXPECT_EQ(nametab_message(nullptr, gensym("objectfile"), 1, args), -1);
    EXPECT_EQ(nametab_message(nullptr, gensym("oblist"), 1, args), -1);
    EXPECT_EQ(nametab_message(nullptr, gensym("nosuchmessage"), 0, nullptr), -1);
    // A count of 1 is what an unlisted file gives, so the refused number was not turned into a
    // file named "3".
    EXPECT_EQ(nametab_objectcount("3"), 1);
}

// The finder keeps its categories for good: each run's end in a number of its own, and only
// theirs are read from the listing.
TEST_F(NameTable, FinderListsCategoriesAndClassesIgnoringCase)
{
    static int runs = 0;
    const std::string run = std::to_string(runs++);
    const std::string math = "nt7Math" + run;
    const std::string data = "nt7data" + run;
    // The messages are sent out of order on purpose. The listing must put "nt7data" before
    // "nt7Math", which a plain byte comparison would reverse, since capitals come before small
    // letters there.
    send({"oblist", math, "zeta"});
    send({"oblist", data, "Coll"});
    send({"oblist", math, "Abs"});
    // The third word does not show up in the listing: only the category and the class name count.
    send({"oblist", math, "atan", "ignored"});
    send({"oblist", data, "coll"});
    console.take();
    ASSERT_EQ(send({"findertest"}), 0);
    std::vector<std::string> lines;
    bool mine = false;
    for (const ConsoleLine& l : console.take()) {
        // A "cat: " line opens a category, and the lines after it are its classes. The flag
        // therefore changes only at such a line and holds until the next one.
        if (l.text.rfind("cat: ", 0) == 0)
            mine = l.text == "cat: " + math || l.text == "cat: " + data;
        if (mine)
            lines.push_back(l.text);
    }
    // "Coll" and "coll" are both kept: ignoring case decides the order but does not merge names.
    const std::vector<std::string> expected = {"cat: " + data, " Coll", " coll", "cat: " + math,
                                               " Abs", " atan", " zeta"};
    EXPECT_EQ(lines, expected);

    t_atom_long count = -1;
    symbol** classes = nullptr;
    finder_getclasses(gensym(math.c_str()), &count, &classes);
    EXPECT_EQ(names_of(classes, count), (std::vector<std::string>{"Abs", "atan", "zeta"}));
    sysmem_freeptr(classes);
    // count is still 3 and classes still holds the address of the freed array, so the checks below
    // show that an unknown category overwrites both.
    finder_getclasses(gensym("nt7none"), &count, &classes);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(classes, nullptr);
}

}  // namespace
}  // namespace kiv::test
