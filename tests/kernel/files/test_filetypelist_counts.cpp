// File-type lists and records whose counts are out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/files/filetypelist_owner.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/filetypelist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/atoms.h"

namespace {

using kiv::test::filetype_of;
using kiv::test::S;

using kiv::test::List;

// A count below zero is taken as zero before anything is added. Counting on from -3 would place
// the first entry in front of the array; instead the two atoms land at 0 and 1.
TEST(FileTypeListCounts, NegativeListCountIsEmpty)
{
    List list(filetypelist_from_types(nullptr, 0));
    ASSERT_NE(list, nullptr);
    list->count = -3;
    std::vector<atom> atoms = {S(".txt"), S("TEXT")};
    EXPECT_EQ(filetypelist_addtypes(list.get(), 2, atoms.data(), 0), 1);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->entries[0].kind, FILETYPELIST_ENTRY_SUFFIX);
    EXPECT_EQ(list->entries[1].value.type, filetype_of("TEXT"));
}

TEST(FileTypeListCounts, RecordCountsWhoseSumOverflowAreRefused)
{
    std::vector<t_fourcc> types(4, filetype_of("TEXT"));
    std::vector<symbol*> suffixes(4, gensym(".s"));
    // This is 2^62, so the two counts add up to 2^63, one more than a signed 64-bit count can
    // hold. A sum wrapped to a negative number would pass a plain test against the limit, and the
    // four-element arrays would then be read far past their ends.
    const t_atom_long huge = INT64_MAX / 2 + 1;
    t_types_and_suffixes record{types.data(), huge, suffixes.data(), huge};
    t_filetypelist* made = nullptr;
    EXPECT_EQ(filetypelist_from_types_and_suffixes(&record, &made), 0);
    EXPECT_EQ(made, nullptr);
    sysmem_freeptr(made);
}

}  // namespace
