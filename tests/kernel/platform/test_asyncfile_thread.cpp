/*
 * Checks that waiting file requests made from a method already running on the asynchronous file
 * thread finish instead of blocking that thread on itself. The test queues one object-method
 * request without the wait flag; the method then asks for the length and reads four bytes through
 * the same file. Results come back in the object's fields.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kernel/platform/kernel_threads_support.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"
#include "platform/sysfile.h"

namespace {

using kiv::test::eventually;

// A method run on the asynchronous file thread that asks for the file's length and reads
// it, both waiting, as a streaming object's method would.
struct t_streamer {
    object ob;
    t_asyncfile* file;
    t_ptr_uint length;
    t_kiv_err read_result;
    char bytes[8];
    std::atomic<bool> done;
};

void* streamer_refill(t_streamer* x, t_asyncfile_params*)
{
    asyncfile_geteof(x->file, &x->length);
    t_asyncfile_params p{};
    p.file = x->file;
    p.flags = ASYNCFILE_FLAG_WAIT;
    p.count = 4;
    p.buffer = x->bytes;
    p.result = 12345;
    if (asyncfile_read(&p) == 0)
        x->read_result = p.result;
    // Stored last: the other fields are plain, so the test thread may read them only after seeing
    // this.
    x->done = true;
    return nullptr;
}

TEST(AsyncFileOnItsThread, WaitingRequestsFromAMethodOnTheThreadAreCarriedOut)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    t_asyncfile* file = nullptr;
    asyncfile_create(nullptr, 0, 1, 0, &file, 0);
    ASSERT_NE(file, nullptr);
    t_handle h = sysmem_newhandle(6);
    std::memcpy(*h, "abcdef", 6);
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITEABLE, &file->fh), 0);

    kivclass* c = class_new("asyncfile_test_streamer", nullptr, nullptr, sizeof(t_streamer), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&streamer_refill), "refill", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    auto* x = static_cast<t_streamer*>(object_alloc(c));
    x->file = file;
    // Differs from success, so a refused read, which leaves the field alone, fails the check
    // below.
    x->read_result = -99;
    t_asyncfile_params p{};
    p.object = x;
    p.method = gensym("refill");
    // May return before the method has run, so p has to outlive the request.
    ASSERT_EQ(asyncfile_object_method(&p), 0);
    ASSERT_TRUE(eventually([&] { return x->done.load(); }));  // not stuck waiting for itself
    EXPECT_EQ(x->length, 6u);
    EXPECT_EQ(x->read_result, 0);
    EXPECT_EQ(std::string(x->bytes, 4), "abcd");

    asyncfile_close(file);
    object_free(x);
    sysmem_freehandle(h);
    kiv::test::shut_kernel_down();
}

}  // namespace
