#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/platform/kernel_threads_support.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"
#include "platform/sysfile.h"

namespace {

using kiv::test::eventually;

constexpr long kRing = 4096;

// Whether a callback holds the asynchronous file thread, and whether it is holding it.
std::atomic<bool> g_hold{true};
std::atomic<bool> g_holding{false};

// A started kernel and an asynchronous file without a file of its own, on which a test
// puts the handle it needs.
class AsyncFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(6), 0);
        EXPECT_EQ(asyncfile_create(nullptr, 0, 1, 0, &file_, 7), -1);
        ASSERT_NE(file_, nullptr);
        EXPECT_EQ(file_->fh, nullptr);
        EXPECT_EQ(file_->value, 7);
    }
    void TearDown() override
    {
        g_hold = false;  // a case stopped early lets the thread go
        asyncfile_close(file_);
        for (t_handle h : memory_)
            sysmem_freehandle(h);
        kiv::test::shut_kernel_down();
    }
    // A handle on memory holding the bytes.
    t_filehandle on_memory(const std::string& bytes)
    {
        t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        memory_.push_back(h);
        t_filehandle fh = nullptr;
        EXPECT_EQ(sysfile_openhandle(h, SYSFILE_WRITEABLE, &fh), 0);
        return fh;
    }
    // A handle on a new temporary file holding the bytes.
    t_filehandle on_file(const std::string& bytes)
    {
        char name[] = "/tmp/kiv_asyncfile_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        unlink(name);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        t_filehandle fh = nullptr;
        EXPECT_EQ(kiv::sysfile::open_fd(fd, 0, &fh), 0);
        return fh;
    }
    // Queues the request, waiting for it.
    t_asyncfile_params request(t_int32 kind, t_ptr_int position, t_ptr_int count, void* buffer,
                               t_asyncfile_callback callback = nullptr)
    {
        t_asyncfile_params p{};
        p.file = file_;
        p.kind = kind;
        p.flags = ASYNCFILE_FLAG_WAIT;
        p.position = position;
        p.count = count;
        p.buffer = buffer;
        p.callback = callback;
        p.result = 12345;
        EXPECT_EQ(asyncfile_makerequest(&p), 0);
        return p;
    }

    t_asyncfile* file_ = nullptr;
    std::vector<t_handle> memory_;
};

std::atomic<int> g_callbacks{0};
void count_callback(t_asyncfile_params* p)
{
    p->user1 = reinterpret_cast<void*>(static_cast<intptr_t>(reinterpret_cast<intptr_t>(p->user1) + 1));
    ++g_callbacks;  // after the mark, which the test reads once the count is reached
}

TEST_F(AsyncFile, RequestsOnMemoryRangesAndFiles)
{
    char buf[16] = {};
    // Memory: the length field answers, not the size of the memory.
    file_->fh = on_memory("0123456789");
    ASSERT_EQ(sysfile_seteof(file_->fh, 6), 0);
    t_ptr_uint length = 0;
    EXPECT_EQ(asyncfile_geteof(file_, &length), 0);
    EXPECT_EQ(length, 6u);
    t_asyncfile_params p = request(ASYNCFILE_READ, 4, 10, buf);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.actual, 2);
    EXPECT_EQ(std::string(buf, 2), "45");
    // Memory is not written through the thread.
    p = request(ASYNCFILE_WRITE, 0, 2, buf);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(asyncfile_seteof(file_, 3), 0);
    EXPECT_EQ(asyncfile_seteof(file_, 11), -1);
    EXPECT_EQ(asyncfile_geteof(file_, &length), 0);
    EXPECT_EQ(length, 3u);
    ASSERT_EQ(sysfile_close(file_->fh), 0);

    // A range: a read at its end gives -39 and nothing, and still calls back.
    file_->fh = on_file("abcdefghij");
    sysfile_subfile(file_->fh, 2, 5);
    g_callbacks = 0;
    p = request(ASYNCFILE_READ, 5, 4, buf, count_callback);
    EXPECT_EQ(p.result, KIV_ERR_EOF);
    EXPECT_EQ(p.actual, 0);
    EXPECT_EQ(g_callbacks.load(), 1);
    p = request(ASYNCFILE_READ, 3, 4, buf);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.actual, 2);
    EXPECT_EQ(std::string(buf, 2), "fg");
    EXPECT_EQ(asyncfile_geteof(file_, &length), 0);
    EXPECT_EQ(length, 5u);
    ASSERT_EQ(sysfile_close(file_->fh), 0);

    // A file: written at a position, sized and read back.
    file_->fh = on_file("abc");
    p = request(ASYNCFILE_WRITE, 5, 3, const_cast<char*>("XYZ"));
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.actual, 3);
    EXPECT_EQ(asyncfile_geteof(file_, &length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(asyncfile_seteof(file_, 7), 0);
    p = request(ASYNCFILE_READ, 4, 10, buf);
    EXPECT_EQ(p.actual, 3);
    EXPECT_EQ(std::string(buf, 3), std::string("\0XY", 3));

    // Unknown kinds are refused by the thread; missing handles too.
    EXPECT_EQ(request(99, 0, 0, nullptr).result, -1);
    t_asyncfile_params no_file{};
    no_file.flags = ASYNCFILE_FLAG_WAIT;
    EXPECT_EQ(asyncfile_read(&no_file), 0);
    EXPECT_EQ(no_file.result, -1);
    EXPECT_EQ(asyncfile_makerequest(nullptr), -1);

    // Closed by a request: the handle field is cleared, and closing only frees the block.
    p = request(ASYNCFILE_CLOSE, 0, 0, nullptr);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(file_->fh, nullptr);
    EXPECT_EQ(asyncfile_geteof(file_, &length), -1);
    EXPECT_EQ(asyncfile_close(file_), 0);
    file_ = nullptr;
}

// The thread is held inside the first request's callback until released.
void hold_callback(t_asyncfile_params* p)
{
    g_holding = true;
    while (g_hold)
        usleep(1000);
    count_callback(p);
}

TEST_F(AsyncFile, AFullRingRefusesTheNextRequestAndKeepsTheRunningOne)
{
    static t_asyncfile_params requests[kRing + 1];
    for (t_asyncfile_params& p : requests)
        p = t_asyncfile_params{};
    g_hold = true;
    g_holding = false;
    g_callbacks = 0;
    requests[0].kind = 99;
    requests[0].callback = hold_callback;
    ASSERT_EQ(asyncfile_makerequest(&requests[0]), 0);
    ASSERT_TRUE(eventually([] { return g_holding.load(); }));
    // The running request keeps its slot: 4,095 more fill the ring.
    for (long i = 1; i < kRing; ++i) {
        requests[i].kind = 99;
        requests[i].callback = count_callback;
        ASSERT_EQ(asyncfile_makerequest(&requests[i]), 0) << i;
    }
    requests[kRing].kind = 99;
    requests[kRing].callback = count_callback;
    EXPECT_EQ(asyncfile_makerequest(&requests[kRing]), -1);
    EXPECT_EQ(asyncfile_read(&requests[kRing]), -1);
    g_hold = false;
    ASSERT_TRUE(eventually([] { return g_callbacks.load() == kRing; }));
    for (long i = 0; i < kRing; ++i)
        EXPECT_EQ(reinterpret_cast<intptr_t>(requests[i].user1), 1) << i;
    EXPECT_EQ(requests[kRing].user1, nullptr);
    EXPECT_EQ(requests[0].result, -1);
}

TEST_F(AsyncFile, AfterQuitOnlyQuitRequestsAreAccepted)
{
    file_->fh = on_memory("abc");
    ASSERT_TRUE(eventually([] { return kiv::test::count_threads("asyncfile") == 1; }));
    quittask_exec();
    EXPECT_EQ(kiv::test::count_threads("asyncfile"), 0);

    t_asyncfile_params p{};
    p.file = file_;
    EXPECT_EQ(asyncfile_read(&p), -1);
    EXPECT_EQ(asyncfile_write(&p), -1);
    EXPECT_EQ(asyncfile_object_method(&p), -1);
    t_ptr_uint length = 0;
    EXPECT_EQ(asyncfile_geteof(file_, &length), -1);
    EXPECT_EQ(length, ~t_ptr_uint{0});
    EXPECT_EQ(asyncfile_seteof(file_, 1), -1);
    static t_asyncfile_params quit{};
    quit.kind = ASYNCFILE_QUIT;
    quit.flags = ASYNCFILE_FLAG_WAIT;  // nothing serves it: no wait
    EXPECT_EQ(asyncfile_makerequest(&quit), 0);
    // The handle is closed here (the sanitizer build sees no leak).
    EXPECT_EQ(asyncfile_close(file_), 0);
    file_ = nullptr;
}

// After a client's own quit request the thread ends: later requests are refused rather than
// queued where nothing would run them, and the file is still closed.
TEST_F(AsyncFile, AfterAClientsQuitRequestOtherRequestsAreRefused)
{
    file_->fh = on_memory("abc");
    static t_asyncfile_params quit{};
    quit.kind = ASYNCFILE_QUIT;
    ASSERT_EQ(asyncfile_makerequest(&quit), 0);

    g_callbacks = 0;
    t_asyncfile_params p{};
    p.file = file_;
    p.count = 1;
    char byte = 0;
    p.buffer = &byte;
    p.callback = count_callback;
    EXPECT_EQ(asyncfile_read(&p), -1);
    t_ptr_uint length = 0;
    EXPECT_EQ(asyncfile_geteof(file_, &length), -1);
    EXPECT_TRUE(eventually([] { return kiv::test::count_threads("asyncfile") == 0; }));
    EXPECT_EQ(g_callbacks.load(), 0);
    EXPECT_EQ(asyncfile_close(file_), 0);  // closed here: the sanitizer build sees no leak
    file_ = nullptr;
}

// A kind-6 request calls the object's method with the parameters.
struct t_reader {
    object ob;
    t_asyncfile_params* seen;
};
void* reader_read(t_reader* x, t_asyncfile_params* p)
{
    x->seen = p;
    p->result = 5;
    return nullptr;
}

TEST_F(AsyncFile, MethodRequestsAndFilesByName)
{
    kivclass* c = class_new("asyncfile_test_reader", nullptr, nullptr, sizeof(t_reader), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&reader_read), "readcallback", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    auto* reader = static_cast<t_reader*>(object_alloc(c));
    t_asyncfile_params p{};
    p.flags = ASYNCFILE_FLAG_WAIT;
    p.object = reader;
    p.method = gensym("readcallback");
    EXPECT_EQ(asyncfile_object_method(&p), 0);
    EXPECT_EQ(reader->seen, &p);
    EXPECT_EQ(p.result, 5);
    object_free(reader);

    const std::string folder = std::filesystem::temp_directory_path() / ("kiv_asyncfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = folder + "/made.txt";
    t_asyncfile* made = nullptr;
    ASSERT_EQ(asyncfile_create(name.c_str(), 0, PATH_RW_PERM, 0x54455854 /* TEXT */, &made, 0), 0);
    ASSERT_NE(made->fh, nullptr);
    t_asyncfile_params w{};
    w.file = made;
    w.flags = ASYNCFILE_FLAG_WAIT;
    w.count = 5;
    w.buffer = const_cast<char*>("hello");
    EXPECT_EQ(asyncfile_write(&w), 0);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(asyncfile_close(made), 0);
    std::ifstream in(name);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "hello");
    std::filesystem::remove_all(folder);
    // Without an out argument nothing is made (the sanitizer build sees no lost block).
    EXPECT_EQ(asyncfile_create(nullptr, 0, 1, 0, nullptr, 0), -1);
}

TEST(AsyncFileShutdown, TheQuitTaskEndsTheThreadAfterWhatWasQueued)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    EXPECT_EQ(kiv::test::count_threads("asyncfile"), 0);  // made on first use
    t_asyncfile* f = nullptr;
    asyncfile_create(nullptr, 0, 1, 0, &f, 0);
    EXPECT_TRUE(eventually([] { return kiv::test::count_threads("asyncfile") == 1; }));
    static t_asyncfile_params late[3];
    g_callbacks = 0;
    for (auto& p : late) {
        p.kind = 99;
        p.callback = count_callback;
        ASSERT_EQ(asyncfile_makerequest(&p), 0);
    }
    asyncfile_close(f);
    kiv::test::shut_kernel_down();
    EXPECT_EQ(g_callbacks.load(), 3);
    EXPECT_EQ(kiv::test::count_threads("asyncfile"), 0);
}

}  // namespace
