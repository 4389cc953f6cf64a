// Writing collectives: entry data back to back after the header and the directory last, the
// old file kept until the write is complete, hidden resource entries, and renaming and
// flagging entries through the collective's messages.
#include <gtest/gtest.h>

#include <string>

#include "kernel/collective/collective_test_support.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using namespace kiv::test;

t_handle handle_of(const std::string& bytes)
{
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class CollectiveWrite : public CollectiveFixture {
protected:
    // Adds the bytes as an entry through a data handle.
    static t_xpcentry* add(t_xpcoll* x, const char* name, const std::string& bytes, t_fourcc type,
                           t_fourcc rsrctype = 0, int64_t flags = 0, int64_t moddate = 0)
    {
        t_handle h = handle_of(bytes);
        t_xpcentry* e = xpcoll_addhandle(x, h, name, type, rsrctype, 128, flags, moddate);
        sysmem_freehandle(h);
        return e;
    }
};

TEST_F(CollectiveWrite, EntriesFollowTheHeaderAndTheDirectoryComesLast)
{
    t_xpcoll* x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("out.qvf", folder_id, &x), 0);
    EXPECT_EQ(xpcoll_getvol(x), 0);
    t_xpcentry* a = add(x, "a.txt", "hello", fcc("TEXT"), 0, 0, 3700000000LL);
    // The second entry comes from an open file.
    write_file(folder.file("src.kivpat"), "0123456789");
    t_filehandle src = nullptr;
    ASSERT_EQ(path_opensysfile("src.kivpat", folder_id, &src, PATH_READ_PERM), 0);
    t_xpcentry* b = xpcoll_addfilehandle(x, "b.kivpat", src, fcc("JSON"), 0, XPCOLL_FLAG_MAIN);
    sysfile_close(src);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->offset, 16u);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(b->offset, 21u);
    EXPECT_EQ(b->size, 10u);
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    xpcoll_free(x);

    const std::string bytes = read_file(folder.file("out.qvf"));
    EXPECT_EQ(bytes.substr(0, 16), std::string("qv@c\0\0\0\x10\0\0\0\0\0\0\0\x1f", 16));
    EXPECT_EQ(bytes.substr(16, 15), "hello0123456789");
    EXPECT_EQ(bytes.substr(31, 4), "dlst");

    // It reads back with its entries, their bytes and their fields.
    t_xpcoll* r = xpcoll_open("out.qvf", folder_id, fcc("qv@c"), 0, 0, nullptr);
    ASSERT_NE(r, nullptr);
    // Reading an entry through a handle holds a reference; the test holds one of its own.
    xpcoll_reference(r);
    const struct {
        const char* name;
        const char* bytes;
        t_fourcc type;
        int64_t moddate;
    } cases[] = {{"a.txt", "hello", fcc("TEXT"), 3700000000LL}, {"b.kivpat", "0123456789", fcc("JSON"), 0}};
    for (const auto& c : cases) {
        t_xpcentry* e = xpcoll_getnamedentry(r, c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->type, c.type) << c.name;
        EXPECT_EQ(e->moddate, c.moddate) << c.name;
        t_filehandle fh = nullptr;
        ASSERT_EQ(xpcoll_openfile(c.name, xpcoll_getvol(r), &fh, PATH_READ_PERM), 0) << c.name;
        EXPECT_EQ(read_handle(fh), c.bytes) << c.name;
        sysfile_close(fh);
    }
    EXPECT_EQ(xpcoll_getnamedentry(r, nullptr), xpcoll_getnamedentry(r, "b.kivpat"));
    // Letting go of the last reference frees it.
    xpcoll_dereference(r);
}

TEST_F(CollectiveWrite, TheOldFileStaysUntilTheWriteIsComplete)
{
    write_file(folder.file("keep.qvf"), "old");
    t_xpcoll* x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("keep.qvf", folder_id, &x), 0);
    add(x, "a.txt", "hello", fcc("TEXT"));
    EXPECT_EQ(read_file(folder.file("keep.qvf")), "old");
    // Freed without finishing: the old file is whole and nothing is left beside it.
    xpcoll_free(x);
    EXPECT_EQ(read_file(folder.file("keep.qvf")), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.qvf"});

    ASSERT_EQ(xpcoll_beginwrite("keep.qvf", folder_id, &x), 0);
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    xpcoll_free(x);
    EXPECT_EQ(read_file(folder.file("keep.qvf")).substr(0, 4), "qv@c");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.qvf"});

    // A folder that does not exist cannot take the file.
    core.take();
    EXPECT_EQ(xpcoll_beginwrite("x.qvf", -32000, &x), -1);
    EXPECT_EQ(x, nullptr);
    const auto lines = core.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "x.qvf: can't create file error -1");
}

TEST_F(CollectiveWrite, ResourceEntriesAreHiddenAndEntriesAreRenamedAndFlaggedByMessage)
{
    t_xpcoll* x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("names.qvf", folder_id, &x), 0);
    t_xpcentry* pict = add(x, "pic", "img", fcc("rsrc"), fcc("PICT"), 0x1);
    add(x, "a.txt", "hello", fcc("TEXT"));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->flags, XPCOLL_FLAG_LOADATOPEN | XPCOLL_FLAG_HIDDEN);
    EXPECT_EQ(pict->rsrcid, 128);
    EXPECT_EQ(xpcoll_getnamedentry(x, "pic"), nullptr);

    object* ob = reinterpret_cast<object*>(x);
    object_method(ob, gensym("renameentry"), "A.TXT", "Foo.Txt");
    // Without such an entry, or without a new name, nothing changes.
    object_method(ob, gensym("renameentry"), "missing.txt", "Other.txt");
    object_method(ob, gensym("renameentry"), "foo.txt", nullptr);
    object_method(ob, gensym("renameentry"), "foo.txt", "");
    EXPECT_EQ(xpcoll_getnamedentry(x, "a.txt"), nullptr);
    EXPECT_EQ(xpcoll_getnamedentry(x, "other.txt"), nullptr);
    t_xpcentry* foo = xpcoll_getnamedentry(x, "foo.txt");
    ASSERT_NE(foo, nullptr);
    EXPECT_STREQ(foo->filename->name, "Foo.Txt");

    object_method(ob, gensym("setentryflags"), "FOO.txt", reinterpret_cast<void*>(t_atom_long(0x28)));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("getentryflags"), "foo.txt")), 0x28);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("getentryflags"), "missing.txt")), 0);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("haslowpriority"))), 1);
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    xpcoll_free(x);

    const std::string bytes = read_file(folder.file("names.qvf"));
    EXPECT_NE(bytes.find(std::string("fnam\0\0\0\x10" "Foo.Txt\0", 16)), std::string::npos);
    t_xpcoll* r = xpcoll_open("names.qvf", folder_id, fcc("qv@c"), 0, 0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(xpcoll_getnamedentry(r, "pic"), nullptr);
    ASSERT_NE(xpcoll_getnamedentry(r, "foo.txt"), nullptr);
    EXPECT_STREQ(xpcoll_getnamedentry(r, "foo.txt")->filename->name, "Foo.Txt");
    xpcoll_free(r);
}

}  // namespace
