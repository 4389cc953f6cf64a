// The file lookup against real open collectives, with the kernel's own collective search.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/collective/collective_test_support.h"
#include "kernel/files/pathcache_test_support.h"
#include "kiv/collective.h"

namespace kiv::test {
namespace {

const t_fourcc kCollectiveType = 0x71764063;  // 'qv@c'

class LocateInCollectives : public CacheFixture {};

// Returns the lookup's error and hands back name and path; the name is copied out on failure too,
// and the found type is dropped.
short find(const char* asked, std::vector<t_fourcc> types, std::string* name, short* path)
{
    char buffer[MAX_FILENAME_CHARS];
    std::strcpy(buffer, asked);
    t_fourcc type = 0;
    const short err = locatefile_extended(buffer, path, &type, types.data(), static_cast<short>(types.size()));
    *name = buffer;
    return err;
}

// The collective's file lies in "k", which is not on the search list, so its entries are reached
// through the open collective. They answer with its volume number as the path. "foo" with kText is
// completed to "foo.txt", just as for files on disk.
TEST_F(LocateInCollectives, OpenCollectivesAnswerAndLowPriorityEntriesLoseToTheCache)
{
    const short cached = file("c/both.txt");
    search({"c"});
    const short holder = file("k/notes.qvf", collective_bytes({
                                                 {"foo.txt", kText, "in the collective"},
                                                 {"both.txt", kText, "weak", XPCOLL_FLAG_LOWPRIORITY},
                                                 {"lonely.txt", kText, "weak", XPCOLL_FLAG_LOWPRIORITY},
                                             }));
    t_xpcoll* x = xpcoll_open("notes.qvf", holder, kCollectiveType, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    const short volume = xpcoll_getvol(x);
    // A volume that is not positive would make the path comparisons below meaningless, so the test
    // stops here.
    ASSERT_GT(volume, 0);

    const struct {
        const char* asked;
        std::vector<t_fourcc> types;
        short path;
        const char* name;
    } cases[] = {
        {"foo.txt", {}, volume, "foo.txt"},
        {"foo", {kText}, volume, "foo.txt"},
        {"both.txt", {}, cached, "both.txt"},     // low priority loses to the cached file
        {"lonely.txt", {}, volume, "lonely.txt"}, // and answers when nothing else does
    };
    for (const auto& k : cases) {
        std::string name;
        short path = 0;
        EXPECT_EQ(find(k.asked, k.types, &name, &path), 0) << k.asked;
        EXPECT_EQ(path, k.path) << k.asked;
        EXPECT_EQ(name, k.name) << k.asked;
    }
    // The open collectives belong to the main thread: other threads do not read them.
    short elsewhere = -1;
    // The join comes before elsewhere is read, and its start value of -1 differs from both found
    // (0) and not found (1), so a 1 proves that the lookup ran.
    std::thread([&] {
        std::string name;
        short path = 0;
        elsewhere = find("foo.txt", {}, &name, &path);
    }).join();
    EXPECT_EQ(elsewhere, 1);

    // Freeing the collective takes its entries out of the search: the name found above now fails.
    xpcoll_free(x);
    std::string name;
    short path = 0;
    EXPECT_EQ(find("foo.txt", {}, &name, &path), 1);
}

}  // namespace
}  // namespace kiv::test
