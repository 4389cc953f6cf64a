#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include "kernel/platform/kernel_threads_support.h"
#include "kiv/kernel.h"

namespace {

// A launched program does not hold this program's descriptors: the end of a pipe closed
// here is seen as closed while the program still runs.
TEST(SysprocessDescriptors, ALaunchedProgramDoesNotInheritOpenFiles)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);  // without close-on-exec, as a plug-in might open it
    const t_atom_long child = sysprocess_launch("/bin/sleep", "5");
    ASSERT_GT(child, 0);
    close(ends[1]);
    pollfd reader{ends[0], POLLIN, 0};
    EXPECT_EQ(poll(&reader, 1, 1000), 1);
    char c;
    EXPECT_EQ(read(ends[0], &c, 1), 0);  // end of file: nobody else can write
    close(ends[0]);
    EXPECT_EQ(sysprocess_kill(child), 0);
    kiv::test::shut_kernel_down();
}

}  // namespace
