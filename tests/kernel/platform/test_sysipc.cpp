// Named semaphores and named shared memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kiv/systhread.h"

namespace {

// Owner given to an object to make it foreign. The chown needs privileges, so tests that use it
// skip their remaining checks when it fails.
constexpr uid_t kOtherUser = 65534;

// A name unique to this run, and the file the C library keeps it in.
class NamedObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps tests apart and the process id keeps parallel runs apart. The base
        // has no slash because the file names are built from it, while the POSIX name needs a
        // leading one.
        base_ = "kivtest-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(getpid());
        name_ = "/" + base_;
    }

    static mode_t mode_of(const std::string& file)
    {
        struct stat st{};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
        // Masks off the file type and keeps the permission bits with setuid, setgid and sticky, so
        // a comparison with 0600 also rules those out.
        return st.st_mode & 07777;
    }

    static bool exists(const std::string& file)
    {
        struct stat st{};
        return stat(file.c_str(), &st) == 0;
    }

    std::string base_, name_;
};

class Semaphore : public NamedObject {
protected:
    // Also runs after a failed ASSERT, so no name outlives its test. The result is ignored because
    // some tests never create the object.
    void TearDown() override { sem_unlink(name_.c_str()); }
    // glibc keeps a named semaphore in /dev/shm with "sem." before its name; shared memory,
    // further down, has no such prefix.
    std::string file() const { return "/dev/shm/sem." + base_; }
};

TEST_F(Semaphore, NullHandles)
{
    EXPECT_EQ(syssem_close(nullptr), 0);
    for (auto op : {syssem_wait, syssem_trywait, syssem_post})
        EXPECT_EQ(op(nullptr), -1);
    t_syssem s = reinterpret_cast<t_syssem>(1);
    EXPECT_EQ(syssem_create(&s, nullptr, 0, 0), -1);
    EXPECT_EQ(syssem_create(nullptr, name_.c_str(), 0, 0), -1);
    // Also shows that the refused create above left no semaphore under this name.
    EXPECT_EQ(syssem_open(&s, name_.c_str(), 0), -1);  // does not exist
    EXPECT_EQ(s, nullptr);
}

TEST_F(Semaphore, CreatedPrivateAndSharedThroughItsName)
{
    t_syssem made = nullptr, opened = nullptr;
    ASSERT_EQ(syssem_create(&made, name_.c_str(), 0, 1), 0);
    EXPECT_EQ(mode_of(file()), 0600u);
    ASSERT_EQ(syssem_open(&opened, name_.c_str(), 0), 0);

    // The count starts at 1. Taking it through one handle must make the other fail, which proves
    // that both reach the same semaphore; the post through `made` then lets the wait on `opened`
    // return.
    EXPECT_EQ(syssem_trywait(opened), 0);
    EXPECT_EQ(syssem_trywait(made), -1);  // would block
    EXPECT_EQ(syssem_post(made), 0);
    EXPECT_EQ(syssem_wait(opened), 0);
    EXPECT_EQ(syssem_close(opened), 0);
    EXPECT_EQ(syssem_close(made), 0);
}

TEST_F(Semaphore, CreateReplacesAStaleSemaphoreOfTheSameUser)
{
    t_syssem stale = nullptr, fresh = nullptr;
    ASSERT_EQ(syssem_create(&stale, name_.c_str(), 0, 0), 0);
    ASSERT_EQ(syssem_create(&fresh, name_.c_str(), 0, 2), 0);
    // The old handle still refers to the replaced semaphore, whose count is 0. Had create reopened
    // the old one, both handles would share a count and the results would not differ.
    EXPECT_EQ(syssem_trywait(stale), -1);
    EXPECT_EQ(syssem_trywait(fresh), 0);
    EXPECT_EQ(syssem_trywait(fresh), 0);
    syssem_close(stale);
    syssem_close(fresh);
}

TEST_F(Semaphore, CreateLeavesAnotherUsersSemaphoreAlone)
{
    t_syssem theirs = nullptr;
    ASSERT_EQ(syssem_create(&theirs, name_.c_str(), 0, 0), 0);
    // The name outlasts the closed handle, which is what lets the file be handed to another user
    // next.
    syssem_close(theirs);
    if (chown(file().c_str(), kOtherUser, kOtherUser) != 0)
        GTEST_SKIP() << "cannot hand a file to another user here";
    // A non-null start value shows that the refused create clears the handle.
    t_syssem mine = reinterpret_cast<t_syssem>(1);
    EXPECT_EQ(syssem_create(&mine, name_.c_str(), 0, 0), -1);
    EXPECT_EQ(mine, nullptr);
    EXPECT_TRUE(exists(file()));
}

class SharedMemory : public NamedObject {
protected:
    void TearDown() override { shm_unlink(name_.c_str()); }
    std::string file() const { return "/dev/shm/" + base_; }
};

TEST_F(SharedMemory, NullAndMissing)
{
    // Non-null at first, so the check after the failed open proves that the handle was cleared.
    t_sysshmem shm = reinterpret_cast<t_sysshmem>(1);
    EXPECT_EQ(sysshmem_open(&shm, name_.c_str(), 0), -1);
    EXPECT_EQ(shm, nullptr);
    EXPECT_EQ(sysshmem_alloc(&shm, nullptr, 16, 0), -1);
    EXPECT_EQ(sysshmem_alloc(nullptr, name_.c_str(), 16, 0), -1);
    EXPECT_EQ(sysshmem_close(nullptr), -1);
    EXPECT_EQ(sysshmem_getsize(nullptr), 0u);
    EXPECT_EQ(sysshmem_getptr(nullptr), nullptr);
}

TEST_F(SharedMemory, CreatedPrivateAndMappedByEveryOpener)
{
    t_sysshmem made = nullptr, writer = nullptr, reader = nullptr;
    // 5000 is not a multiple of the page size: the size must come back as requested, not rounded
    // up to 8192 with 4096-byte pages, and an opener has to learn it without being told.
    ASSERT_EQ(sysshmem_alloc(&made, name_.c_str(), 5000, 0), 0);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(sysshmem_getsize(made), 5000u);
    std::strcpy(static_cast<char*>(sysshmem_getptr(made)), "shared");

    ASSERT_EQ(sysshmem_open(&writer, name_.c_str(), 0), 0);
    ASSERT_EQ(sysshmem_open(&reader, name_.c_str(), SYSSHMEM_FLAGS_READONLY), 0);
    EXPECT_EQ(sysshmem_getsize(reader), 5000u);
    EXPECT_STREQ(static_cast<const char*>(sysshmem_getptr(reader)), "shared");
    // Written through one mapping and read through another, so the openers share the memory and do
    // not hold copies.
    std::strcpy(static_cast<char*>(sysshmem_getptr(writer)), "changed");
    EXPECT_STREQ(static_cast<const char*>(sysshmem_getptr(made)), "changed");

    for (t_sysshmem shm : {reader, writer, made})
        EXPECT_EQ(sysshmem_close(shm), 0);
}

// Linux will not add write access to a shared mapping whose descriptor was opened read-only, so a
// refused mprotect shows that the segment itself was opened that way.
TEST_F(SharedMemory, ReadOnlyMappingRefusesWrites)
{
    t_sysshmem made = nullptr, reader = nullptr;
    ASSERT_EQ(sysshmem_alloc(&made, name_.c_str(), 100, 0), 0);
    ASSERT_EQ(sysshmem_open(&reader, name_.c_str(), SYSSHMEM_FLAGS_READONLY), 0);
    // The mapping's protection is what refuses: ask the kernel without writing.
    EXPECT_EQ(mprotect(sysshmem_getptr(reader), 100, PROT_READ | PROT_WRITE), -1);
    sysshmem_close(reader);
    sysshmem_close(made);
}

TEST_F(SharedMemory, AllocReplacesOwnStaleSegmentButNotAnotherUsers)
{
    t_sysshmem stale = nullptr, fresh = nullptr;
    ASSERT_EQ(sysshmem_alloc(&stale, name_.c_str(), 64, 0), 0);
    std::strcpy(static_cast<char*>(sysshmem_getptr(stale)), "old");
    ASSERT_EQ(sysshmem_alloc(&fresh, name_.c_str(), 128, 0), 0);
    EXPECT_EQ(sysshmem_getsize(fresh), 128u);
    // The new segment must start zeroed: a leftover 'o' from "old" would mean that the stale
    // memory was reused.
    EXPECT_EQ(static_cast<const char*>(sysshmem_getptr(fresh))[0], '\0');
    sysshmem_close(stale);
    sysshmem_close(fresh);

    if (chown(file().c_str(), kOtherUser, kOtherUser) != 0)
        GTEST_SKIP() << "cannot hand a file to another user here";
    t_sysshmem mine = reinterpret_cast<t_sysshmem>(1);
    // Now that the segment belongs to someone else, alloc must fail, clear the handle and leave
    // the file in place.
    EXPECT_EQ(sysshmem_alloc(&mine, name_.c_str(), 64, 0), -1);
    EXPECT_EQ(mine, nullptr);
    EXPECT_TRUE(exists(file()));
}

}  // namespace
