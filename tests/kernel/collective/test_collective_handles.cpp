// Entry handles that outlive their collective's owner: freeing the collective while a handle
// is open must leave the handle readable, and its close must release the collective.
#include <gtest/gtest.h>

#include <string>

#include "kernel/collective/collective_test_support.h"
#include "kiv/fileops.h"

namespace {

using namespace kiv::test;

class CollectiveHandles : public CollectiveFixture {};

TEST_F(CollectiveHandles, HandlesOutliveTheOwnersClose)
{
    const std::string data(40, 'x');
    const std::string bytes = collective_bytes({{"a.txt", fcc("TEXT"), data}, {"b.txt", fcc("TEXT"), "bee"}});
    for (const bool memory : {false, true}) {
        for (const bool referenced : {false, true}) {
            SCOPED_TRACE(testing::Message() << (memory ? "memory" : "file") << (referenced ? " referenced" : ""));
            t_xpcoll* x = memory ? open_memory(bytes) : open_file("h.qvf", bytes);
            ASSERT_NE(x, nullptr);
            const short vol = xpcoll_getvol(x);
            t_filehandle fh = nullptr;
            ASSERT_EQ(xpcoll_openfile("a.txt", vol, &fh, PATH_READ_PERM), 0);
            if (referenced)
                xpcoll_reference(x);
            // The owner frees the collective while the handle is open: the volume is gone at once...
            xpcoll_free(x);
            EXPECT_EQ(xpcoll_fromvolid(vol), nullptr);
            t_filehandle other = nullptr;
            EXPECT_NE(xpcoll_openfile("b.txt", vol, &other, PATH_READ_PERM), 0);
            // ...yet the open handle still reads its entry, and closing it releases the rest.
            EXPECT_EQ(read_handle(fh), data);
            sysfile_close(fh);
            if (referenced)
                xpcoll_dereference(x);
            // Late calls on the released collective touch nothing.
            xpcoll_dereference(x);
            xpcoll_free(x);
        }
    }
}

}  // namespace
