/*
 * Checks linked folder lists: stepping through one, turning it into text and posts, marking its
 * sub-folders, and taking in a folder during a rescan. Each test starts from a null pointer and
 * passes its address to path_build, so the first folder can become the head, and frees the list
 * through the same pointer at the end.
 */
#include <cstring>
#include <string>
#include <vector>

#include "kernel/folders/folder_test_support.h"
#include "kiv/fileref.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

class FolderLists : public FolderFixture {
protected:
    // Takes the path by way of the folder id, so it matches what the list functions write for that
    // id.
    std::string full(const std::string& name)
    {
        char out[MAX_PATH_CHARS];
        EXPECT_EQ(path_topathname(folder_id(native(name)), "", out), 0);
        return out;
    }
};

TEST_F(FolderLists, NextFolderOfAList)
{
    const short a = made("a");
    const short b = made("b");
    const short c = made("c");
    t_pathlink* list = nullptr;
    for (short f : {a, b, c})
        path_build(&list, f, 0);
    struct Case {
        const char* what;
        t_pathlink* list;
        short in;
        short err;
        short out;
    };
    // The path argument is both question and answer: 0 asks for the first folder, a listed folder
    // for the one after it. On -1 it keeps the value passed in, so the last folder c stays c.
    const std::vector<Case> cases = {
        {"0 gives the first", list, 0, 0, a},
        {"the next of the first", list, a, 0, b},
        {"the next of the middle", list, b, 0, c},
        {"the last has none", list, c, -1, c},
        {"a folder not listed", list, made("d"), -1, folder_id(native("d"))},
        {"an empty list", nullptr, 0, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        short path = k.in;
        EXPECT_EQ(path_getnext(k.list, &path), k.err);
        EXPECT_EQ(path, k.out);
    }
    path_freelist(&list);
}

TEST_F(FolderLists, TheListAsTextAndAsPosts)
{
    t_pathlink* list = nullptr;
    t_handle empty = path_tobuffer(list);
    ASSERT_NE(empty, nullptr);
    // An empty list still gives a handle, one byte long, holding only the closing zero, so it can
    // be read as a string.
    EXPECT_EQ(sysmem_handlesize(empty), 1);
    EXPECT_EQ((*empty)[0], 0);
    sysmem_freehandle(empty);

    path_build(&list, made("one"), 0);
    path_build(&list, made("two"), 0);
    t_handle h = path_tobuffer(list);
    ASSERT_NE(h, nullptr);
    const std::string expected = full("one") + "\n" + full("two") + "\n";
    // Every path ends in a newline, the last one too, and the handle size counts the closing zero
    // as well.
    EXPECT_EQ(sysmem_handlesize(h), static_cast<t_atom_long>(expected.size() + 1));
    EXPECT_EQ(std::string(*h), expected);
    sysmem_freehandle(h);

    Posts posts;
    path_printlist(list);
    // As posts, each folder is a line of its own with a space in front and no newline.
    EXPECT_EQ(posts.texts(), (std::vector<std::string>{" " + full("one"), " " + full("two")}));
    path_freelist(&list);
}

TEST_F(FolderLists, MarksOfChildrenAndTheRescanCallback)
{
    const short top = made("top");
    made("top/a/deep");
    made("top/b");
    t_pathlink* list = nullptr;
    // The 1 takes in the sub-folders, so the list holds four entries: top, a, deep and b.
    path_build(&list, top, 1);
    const short a = folder_id(native("top/a"));
    const short deep = folder_id(native("top/a/deep"));
    const short b = folder_id(native("top/b"));
    // Looks the folder up anew each time and uses the result unchecked, so it may be asked only
    // about folders in the list.
    auto mark = [&](short p) { return pathlist_find(list, p)->mark; };

    // With 0 as third argument only the direct children get the mark; with 1, below, deep gets it
    // as well. The starting folder top stays unmarked.
    path_settemp_children(list, top, 0, 1);
    EXPECT_EQ(mark(a), 1);
    EXPECT_EQ(mark(b), 1);
    EXPECT_EQ(mark(deep), 0);
    EXPECT_EQ(mark(top), 0);
    path_settemp_children(list, top, 1, 2);
    EXPECT_EQ(mark(deep), 2);

    // A folder already listed loses its mark; a new one is appended with sub-folders.
    EXPECT_EQ(path_watch_updatefolder(&list, a, top, top), 255);
    // The result is 255 whether the folder was known or new, so only the list itself tells what
    // happened. Clearing a leaves b with the 2 of the second marking.
    EXPECT_EQ(mark(a), 0);
    EXPECT_EQ(mark(b), 2);
    const short fresh = made("top/fresh");
    EXPECT_EQ(path_watch_updatefolder(&list, fresh, top, top), 255);
    const t_pathlink* added = pathlist_find(list, fresh);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->root, top);
    EXPECT_EQ(added->parent, top);
    EXPECT_EQ(added->recursive, 1);
    EXPECT_EQ(added->mark, 0);
    EXPECT_EQ(added->next, nullptr);
    // Four entries from the build and fresh make five, so updating a did not list it twice.
    EXPECT_EQ(pathlist_count(list), 5);
    path_freelist(&list);
}

}  // namespace
}  // namespace kiv::test
