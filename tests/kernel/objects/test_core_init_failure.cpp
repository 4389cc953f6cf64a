#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kiv/core.h"
#include "support/log_capture.h"
#include "symbols/symtab.h"

namespace {

t_ptr no_block(t_ptr_uint)
{
    return nullptr;
}

// This program (built alone) must not make a symbol before the test: the symbol table is
// still unmade.
TEST(CoreInitFailure, MissingSymbolTableStopsStartUp)
{
    char folder[] = "/tmp/kiv_core_failure_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    {
        kiv::test::LogCapture capture;
        symtab_set_block_allocator(no_block);
        EXPECT_EQ(kiv_core_init(6), -1);
        // Start-up does not run again after a failure.
        EXPECT_EQ(kiv_core_init(6), -1);
        symtab_set_block_allocator(nullptr);

        // Read while the logger runs: once shut down it writes nothing, the capture's marks
        // included.
        EXPECT_TRUE(capture.contains("no space for symtab 3"));
        EXPECT_TRUE(capture.contains("kiv_core_init: no symbol table, start-up stopped"));
        for (const std::string& line : capture.lines())
            EXPECT_NE(line.rfind("-> ", 0), 0u) << "a step ran: " << line;
        kiv_core_deinit();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
