// Making, opening and closing byte-order file objects, and their attributes.
#include <filesystem>

#include "obfile_test_support.h"

namespace {

using kiv::test::L;
using kiv::test::ObfileTest;
using kiv::test::S;

// Objects are made from a path, an access word and optional types, and their state is then
// followed through attributes such as "isopen", "filename", "position" and "eof". A failed open
// still leaves an object that can be asked why it is closed, so the tests check "isopen" and not
// the pointer. Files live in the fixture's private folder and are compared on disk where the
// object may have changed them.
class ObfileOpen : public ObfileTest {};

TEST_F(ObfileOpen, TheClassIsMadeAtStartUp)
{
    EXPECT_NE(class_getifloaded(gensym("nobox"), gensym("obfile")), nullptr);
    // The class exists already, so this is a repeated call, and it must still succeed.
    EXPECT_EQ(obfile_init(), 0);
}

TEST_F(ObfileOpen, SettersStoreOnlyTheNamesTheyKnow)
{
    struct Case {
        const char* attr;
        const char* value;
        const char* stored;
    };
    // One object goes through the rows in order, so each row starts from the value the last one
    // left. "crlf" follows "dos" and gives "native", which shows that an unknown name resets the
    // attribute instead of keeping the old value. Names are matched with their case: "BIG" is not
    // "big".
    const Case cases[] = {
        {"access", "append", "read"},       {"access", "write", "write"},   {"access", "readwrite", "readwrite"},
        {"byteorder", "BIG", "native"},     {"byteorder", "big", "big"},    {"byteorder", "little", "little"},
        {"linebreak", "dos", "dos"},        {"linebreak", "crlf", "native"}, {"linebreak", "mac", "mac"},
    };
    void* x = make({});
    for (const Case& c : cases) {
        object_attr_setsym(x, gensym(c.attr), gensym(c.value));
        EXPECT_EQ(attr_sym(x, c.attr), c.stored) << c.attr << " " << c.value;
    }
    // A number is not a known name either: "access" was left at "readwrite" by the table and falls
    // back to "read".
    object_attr_setlong(x, gensym("access"), 3);
    EXPECT_EQ(attr_sym(x, "access"), "read");
}

TEST_F(ObfileOpen, OpeningFindsCreatesOrRefuses)
{
    const std::string there = file("there.bin", "1234");
    const std::string missing = folder_.file("new.bin");
    struct Case {
        std::string name;
        const char* access;
        t_atom_long isopen;
        bool exists_after;
    };
    // Reading needs an existing file, while "readwrite" creates a missing one. A missing folder is
    // not created along the way, and a folder itself cannot be opened as a file.
    const Case cases[] = {
        {there, "read", 1, true},      {there, "write", 1, true},       {there, "readwrite", 1, true},
        {missing, "read", 0, false},   {missing, "readwrite", 1, true}, {folder_.file("no/such/x.bin"), "write", 0, false},
        {folder_.path(), "read", 0, true},
    };
    for (const Case& c : cases) {
        // The "readwrite" row creates this file, so it is removed before each row to keep the rows
        // independent of each other.
        std::filesystem::remove(missing);
        void* x = open(c.name, c.access);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(attr_long(x, "isopen"), c.isopen) << c.name << " " << c.access;
        EXPECT_EQ(std::filesystem::exists(c.name), c.exists_after) << c.name << " " << c.access;
        if (c.isopen) {
            // The name found, and the folder it was found in.
            EXPECT_EQ(attr_sym(x, "filename"), std::filesystem::path(c.name).filename().string());
            // Just the last part of the folder is compared, so a different spelling of the full
            // path does not fail the test.
            EXPECT_EQ(std::filesystem::path(attr_sym(x, "foldername")).filename(),
                      std::filesystem::path(folder_.path()).filename());
        }
    }
    // The file was opened for "write" and "readwrite" above and still has its content: opening
    // does not cut it to zero length.
    EXPECT_EQ(contents("there.bin"), "1234");
}

TEST_F(ObfileOpen, OpenUsesTheFolderFoundBeforeAndIgnoresItsArguments)
{
    file("a.bin", "A");
    file("b.bin", "B");
    void* x = open(folder_.file("a.bin"));
    ASSERT_EQ(attr_long(x, "isopen"), 1);
    send(x, "close");
    EXPECT_EQ(attr_long(x, "isopen"), 0);
    // A bare name is set, without a folder, so the following open can find b.bin only through the
    // folder remembered from a.bin.
    object_attr_setsym(x, gensym("filename"), gensym("b.bin"));
    atom args[] = {S("c.bin"), L(4)};
    object_method_typed(x, gensym("open"), 2, args, nullptr);
    ASSERT_EQ(attr_long(x, "isopen"), 1);
    EXPECT_EQ(kiv::test::ObfileTest::longs_of(send(x, "readbytes", {L(1)})), std::vector<t_atom_long>{'B'});
    // b.bin is still open at this point. The failed open must leave the object closed and not
    // attached to the earlier file.
    object_attr_setsym(x, gensym("filename"), gensym("missing.bin"));
    object_method_typed(x, gensym("open"), 0, nullptr, nullptr);
    EXPECT_EQ(attr_long(x, "isopen"), 0);
}

TEST_F(ObfileOpen, PositionAndLengthFollowTheFile)
{
    void* x = open(file("p.bin", "0123456789"), "readwrite");
    EXPECT_EQ(attr_long(x, "eof"), 10);
    object_attr_setlong(x, gensym("position"), 8);
    // From position 8 of 10, a request for five bytes gives the two that remain.
    EXPECT_EQ(longs_of(send(x, "readbytes", {L(5)})), (std::vector<t_atom_long>{'8', '9'}));
    // Setting "eof" cuts the file to four bytes, which the content read after closing confirms;
    // the negative length that follows is ignored.
    object_attr_setlong(x, gensym("eof"), 4);
    EXPECT_EQ(attr_long(x, "eof"), 4);
    object_attr_setlong(x, gensym("eof"), -3);
    EXPECT_EQ(attr_long(x, "eof"), 4);
    atom word = S("2");
    object_attr_setvalueof(x, gensym("position"), 1, &word);
    EXPECT_EQ(attr_long(x, "position"), 2);
    send(x, "close");
    EXPECT_EQ(attr_long(x, "position"), 0);
    EXPECT_EQ(attr_long(x, "eof"), 0);
    EXPECT_EQ(contents("p.bin"), "0123");
}

TEST_F(ObfileOpen, TypesFromCreationAndTheTypeList)
{
    const std::string name = file("data.txt", "x");
    // The atoms after the access word form the type list. The number 5 is no type and is skipped,
    // so two entries remain.
    void* x = make({S(name.c_str()), S("read"), S(".txt"), L(5), S("TEXT")});
    ASSERT_EQ(attr_long(x, "isopen"), 1);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(x, gensym("typelist"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym(".txt"));
    EXPECT_EQ(atom_getsym(av + 1), gensym("TEXT"));
    sysmem_freeptr(av);

    // A list the file does not match: the file is not found for reading.
    void* y = make({S(name.c_str()), S("read"), S(".bin")});
    EXPECT_EQ(attr_long(y, "isopen"), 0);
    // The list is kept although the open failed, and "filetype" shows its first entry.
    EXPECT_EQ(attr_sym(y, "filetype"), ".bin");
    // A new file is made with the type of the list's first entry.
    void* z = make({S(folder_.file("made").c_str()), S("write"), S("abc ")});
    EXPECT_EQ(attr_long(z, "isopen"), 1);
    // The trailing space that pads the type to four characters is not shown.
    EXPECT_EQ(attr_sym(z, "filetype"), "abc");
}

// The kernel's file lookup may find a file inside a collective (a volume id above 0): such a
// file is only ever opened for reading.
short lookup_in_collective(char* name, short* outpath, t_fourcc* outtype, const t_fourcc*, short, long)
{
    *outpath = 10;
    *outtype = 0;
    (void)name;
    // Zero reports the file as found, whatever name was asked for.
    return 0;
}

TEST_F(ObfileOpen, AFileInACollectiveOpensReadOnly)
{
    symbol* published = gensym("__locatefile_extended_flags__");
    void* const before = published->binding;
    // The lookup is reached through this symbol's binding, so replacing the binding redirects the
    // open that happens while the object is made. The kernel is shared by the whole program, so
    // the old binding is put back before any assertion can leave the test.
    published->binding = reinterpret_cast<void*>(&lookup_in_collective);
    void* x = make({S("inside.bin"), S("readwrite")});
    published->binding = before;
    ASSERT_NE(x, nullptr);
    // "readwrite" was asked for and "read" is stored, even though the object did not open.
    EXPECT_EQ(attr_sym(x, "access"), "read");
    EXPECT_EQ(attr_long(x, "isopen"), 0);
}

}  // namespace
