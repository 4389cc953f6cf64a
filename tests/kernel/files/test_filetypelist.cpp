// Plain type lists, file-type lists and types-and-suffixes records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/files/filetypelist_owner.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/filetypelist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/atoms.h"

namespace {

using kiv::test::filetype_of;
using kiv::test::fcc_text;
using kiv::test::FileFormatTest;
using kiv::test::L;
using kiv::test::S;

using kiv::test::List;

// Made from no types at all, so tests can start from a list without entries; the List owner takes
// the new list and frees it at the end of the scope.
List empty_list()
{
    return List(filetypelist_from_types(nullptr, 0));
}

// Reads every entry back as text, types and suffixes alike. The symbol is used without a null
// check, so every entry must be valid: filetypelist_gettypesym gives null for an entry whose kind
// is unknown.
std::vector<std::string> entry_texts(const t_filetypelist* list)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < list->count; ++i)
        out.push_back(filetypelist_gettypesym(list, i)->name);
    return out;
}

// Each flag bit adds its group of types, and groups follow the order of the bits, not of the
// request. With 0x7f the nine types of 0x3 come first, then "qv@c", the four of 0x38, and "mSnp"
// last: 15 in all.
TEST(TypeList, MakeAppendsTheGroupsInOrder)
{
    struct Case {
        long flags;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {0, {}},
        {0x3, {"iLaX", "JSON", "kivb", "TEXT", "WomX", "mPrj", "mZip", "mLsn", "mPak"}},
        {0x4 | 0x40, {"qv@c", "mSnp"}},
        {0x8 | 0x10 | 0x20, {"aqvd", "qv@s", "gDSP", "gZYT"}},
        {0x7f,
         {"iLaX", "JSON", "kivb", "TEXT", "WomX", "mPrj", "mZip", "mLsn", "mPak", "qv@c", "aqvd", "qv@s", "gDSP",
          "gZYT", "mSnp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Zeroed so that the last check can tell slots left alone from slots written past the
        // count.
        t_fourcc types[TYPELIST_SIZE] = {};
        short count = -1;
        typelist_make(types, c.flags, &count);
        std::vector<std::string> got;
        for (short i = 0; i < count; ++i)
            got.push_back(fcc_text(types[i]));
        EXPECT_EQ(got, c.types);
        // Nothing is written past the list.
        for (short i = count; i < TYPELIST_SIZE; ++i)
            EXPECT_EQ(types[i], 0u);
    }
}

// A list with no types, or with a negative count, accepts every type. "kivb" is refused by the two
// types here but accepted with the same array once the count is 0 or -1, so the count must be
// judged before the array is read.
TEST(TypeList, IncludedByAnEmptyList)
{
    const t_fourcc types[] = {filetype_of("TEXT"), filetype_of("JSON")};
    EXPECT_EQ(typelist_included(filetype_of("JSON"), types, 2), 1);
    EXPECT_EQ(typelist_included(filetype_of("kivb"), types, 2), 0);
    EXPECT_EQ(typelist_included(filetype_of("kivb"), types, 0), 1);
    EXPECT_EQ(typelist_included(filetype_of("kivb"), types, -1), 1);
}

// A symbol such as ".txt" becomes a suffix entry and other symbols become types. A short name is
// padded with spaces to four characters ("ab" is stored as "ab  ") and loses the padding when read
// back as text.
TEST(FileTypeList, AddTypesMakesSuffixAndTypeEntries)
{
    List list = empty_list();
    atom atoms[] = {S(".txt"), S("TEXT"), L(5), S("ab")};
    // The integer is skipped, so four atoms leave three entries. The answer 0 tells that some atom
    // was unusable, not that the list is unchanged.
    EXPECT_EQ(filetypelist_addtypes(list.get(), 4, atoms, 0), 0);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->entries[0].kind, FILETYPELIST_ENTRY_SUFFIX);
    EXPECT_EQ(list->entries[0].value.suffix, gensym(".txt"));
    EXPECT_EQ(list->entries[1].kind, FILETYPELIST_ENTRY_TYPE);
    EXPECT_EQ(list->entries[1].value.type, filetype_of("TEXT"));
    EXPECT_EQ(list->entries[2].value.type, filetype_of("ab  "));
    EXPECT_EQ(entry_texts(list.get()), (std::vector<std::string>{".txt", "TEXT", "ab"}));

    atom atoms_out[4];
    EXPECT_EQ(filetypelist_gettypes(list.get(), 4, atoms_out), 1);
    EXPECT_EQ(atom_getsym(&atoms_out[2]), gensym("ab"));
    EXPECT_EQ(filetypelist_gettypesym(list.get(), 3), nullptr);
    EXPECT_EQ(filetypelist_gettypesym(list.get(), -1), nullptr);

    // An invalid entry reads as "????".
    list->entries[1].kind = 7;
    EXPECT_EQ(filetypelist_gettypes(list.get(), 4, atoms_out), 0);
    EXPECT_EQ(atom_getsym(&atoms_out[1]), gensym("????"));
    EXPECT_EQ(filetypelist_gettypes(list.get(), 4, nullptr), 0);
    EXPECT_EQ(filetypelist_gettypesym(list.get(), 1), nullptr);

    atom replacing[] = {S("JSON")};
    // The last argument 1 empties the list before adding. That also drops the invalid entry,
    // without which entry_texts could not read the list.
    EXPECT_EQ(filetypelist_addtypes(list.get(), 1, replacing, 1), 1);
    EXPECT_EQ(entry_texts(list.get()), std::vector<std::string>{"JSON"});
}

// Three ways to fill a list meet the same limit of 128 differently. Building from types cuts the
// input short, adding atoms stops when the list is full and still answers 1, and building from a
// record refuses the whole record when it does not fit.
TEST(FileTypeList, NeverGrowsPast128Entries)
{
    std::vector<t_fourcc> types(200);
    // Every type gets a value of its own, so the last entry kept can be matched to its place in
    // the input. The index stays below 256 and changes only the low byte.
    for (size_t i = 0; i < types.size(); ++i)
        types[i] = static_cast<t_fourcc>(0x41414100 + i);
    List from_many(filetypelist_from_types(types.data(), 200));
    ASSERT_NE(from_many, nullptr);
    EXPECT_EQ(from_many->count, FILETYPELIST_MAX);
    EXPECT_EQ(from_many->entries[127].value.type, types[127]);

    List hundred(filetypelist_from_types(types.data(), 100));
    std::vector<atom> atoms(40, S("WXYZ"));
    EXPECT_EQ(filetypelist_addtypes(hundred.get(), 40, atoms.data(), 0), 1);
    EXPECT_EQ(hundred->count, 128);
    // Atoms past the room do not change the answer.
    atoms[39] = L(1);
    List again(filetypelist_from_types(types.data(), 100));
    // A list of 100 has room for 28 more, so atoms 0 to 27 are taken and the integer at index 39
    // is not looked at. Within the room an integer would have made the answer 0.
    EXPECT_EQ(filetypelist_addtypes(again.get(), 40, atoms.data(), 0), 1);

    struct Case {
        t_atom_long types;
        t_atom_long suffixes;
        long answer;
    };
    // 100 + 29 = 129 is one too many and gives no list; 100 + 28 and 128 + 0 fill the list
    // exactly. An empty record is valid and gives an empty list.
    const Case cases[] = {{100, 29, 0}, {100, 28, 1}, {0, 0, 1}, {128, 0, 1}};
    std::vector<symbol*> suffixes(40, gensym(".s"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.types) + " + " + std::to_string(c.suffixes));
        t_types_and_suffixes record{types.data(), c.types, suffixes.data(), c.suffixes};
        t_filetypelist* made = nullptr;
        EXPECT_EQ(filetypelist_from_types_and_suffixes(&record, &made), c.answer);
        EXPECT_EQ(made != nullptr, c.answer == 1);
        if (made) {
            EXPECT_EQ(made->count, c.types + c.suffixes);
        }
        // The pointer has no List owner here, so each round frees what it made.
        sysmem_freeptr(made);
    }
    t_types_and_suffixes record{types.data(), 1, nullptr, 0};
    // The record itself would fit, so only the null output can be the reason for the refusal.
    EXPECT_EQ(filetypelist_from_types_and_suffixes(&record, nullptr), 0);
}

// The record keeps types and suffixes in two arrays, each in list order, so how they were mixed is
// lost. ".a", "TYPA", ".b", "TYPB" comes back as both types followed by both suffixes.
TEST(FileTypeList, RecordRoundTripPutsTypesFirst)
{
    List list = empty_list();
    atom atoms[] = {S(".a"), S("TYPA"), S(".b"), S("TYPB")};
    filetypelist_addtypes(list.get(), 4, atoms, 0);
    t_types_and_suffixes* record = nullptr;
    ASSERT_EQ(filetypelist_to_types_and_suffixes(list.get(), &record), 1);
    ASSERT_EQ(record->typecount, 2);
    ASSERT_EQ(record->suffixcount, 2);
    EXPECT_EQ(record->types[1], filetype_of("TYPB"));
    EXPECT_EQ(record->suffixes[0], gensym(".a"));
    t_filetypelist* back = nullptr;
    ASSERT_EQ(filetypelist_from_types_and_suffixes(record, &back), 1);
    EXPECT_EQ(entry_texts(back), (std::vector<std::string>{"TYPA", "TYPB", ".a", ".b"}));
    sysmem_freeptr(back);
    types_and_suffixes_free(record);

    // An empty group has no array.
    List only_types(filetypelist_from_types(nullptr, 0));
    atom one[] = {S("TEXT")};
    filetypelist_addtypes(only_types.get(), 1, one, 0);
    // The call overwrites the pointer, so the record from the round trip had to be freed before
    // this.
    ASSERT_EQ(filetypelist_to_types_and_suffixes(only_types.get(), &record), 1);
    EXPECT_EQ(record->suffixes, nullptr);
    EXPECT_EQ(record->suffixcount, 0);
    types_and_suffixes_free(record);

    // For a record the caller owns, setup and cleanup handle only the arrays, and cleanup sets the
    // types pointer back to null. types_and_suffixes_free is for records made by
    // filetypelist_to_types_and_suffixes.
    t_types_and_suffixes local{};
    types_and_suffixes_setup(&local, 3);
    EXPECT_NE(local.types, nullptr);
    EXPECT_NE(local.suffixes, nullptr);
    types_and_suffixes_cleanup(&local);
    EXPECT_EQ(local.types, nullptr);
    types_and_suffixes_setup(&local, 0);
    EXPECT_EQ(local.types, nullptr);
}

TEST(FileTypeList, FileMatchesBySuffixTextOrType)
{
    List list = empty_list();
    // Starts at a value no match here would give, so the -1 below must have been written by the
    // call. An empty list accepts any file, but there is no entry to point to.
    t_atom_long index = 5;
    EXPECT_EQ(filetypelist_file_matches(list.get(), "A.TXT", 0, &index), 1);
    EXPECT_EQ(index, -1);

    atom suffix_only[] = {S(".txt")};
    filetypelist_addtypes(list.get(), 1, suffix_only, 0);
    struct Case {
        const char* name;
        const char* type;
        long answer;
        t_atom_long index;
    };
    // Suffixes are compared with their case: ".txt" matches "a.txt" but not "A.TXT". A type does
    // not help while the list holds suffixes only.
    const Case cases[] = {
        {"a.txt", "", 1, 0},
        {"A.TXT", "", 0, -1},
        {"A.TXT", "TEXT", 0, -1},
        {"noext", "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        // An empty type text is passed as 0, which stands for a file whose type is not known.
        EXPECT_EQ(filetypelist_file_matches(list.get(), c.name, c.type[0] ? filetype_of(c.type) : 0, &index), c.answer);
        EXPECT_EQ(index, c.index);
    }
    atom with_type[] = {S("TEXT")};
    filetypelist_addtypes(list.get(), 1, with_type, 0);
    // The suffix entry still fails on the upper-case name, so the type entry at index 1 gives the
    // match. With type 0 nothing is left to match.
    EXPECT_EQ(filetypelist_file_matches(list.get(), "A.TXT", filetype_of("TEXT"), &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(filetypelist_file_matches(list.get(), "A.TXT", 0, &index), 0);
}

// Unlike filetypelist_file_matches, this lookup ignores the case of the suffix and reports what it
// found in the entry. A name without a suffix is refused even by a list without entries.
TEST_F(FileFormatTest, ListContainsFileThroughTheRegistry)
{
    List list = empty_list();
    t_filetypelist_entry entry{};
    struct Case {
        const char* name;
        long answer;
        t_uint8 kind;
        const char* value;
    };
    // Without entries: the row's type, else the lowered suffix.
    const Case open_cases[] = {
        {"a.TXT", 1, FILETYPELIST_ENTRY_TYPE, "TEXT"},
        {"a.Zzz", 1, FILETYPELIST_ENTRY_SUFFIX, ".zzz"},
        {"noext", 0, 0, ""},
    };
    for (const Case& c : open_cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that a value left by the case before cannot pass for this
        // one's.
        entry = {};
        EXPECT_EQ(fileformat_filetypelist_containsfiletype(c.name, &entry, list.get()), c.answer);
        if (c.answer && c.kind == FILETYPELIST_ENTRY_TYPE) {
            EXPECT_EQ(fcc_text(entry.value.type), c.value);
        }
        if (c.answer && c.kind == FILETYPELIST_ENTRY_SUFFIX) {
            EXPECT_EQ(entry.value.suffix, gensym(c.value));
        }
    }
    atom atoms[] = {S("JSON"), S(".zzz")};
    filetypelist_addtypes(list.get(), 2, atoms, 0);
    // The list has no ".kivhelp" suffix, so the match has to come through the type the registry
    // gives. "a.txt" fails below because its type, TEXT, is not in the list.
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("p.KIVHELP", &entry, list.get()), 1);
    EXPECT_EQ(entry.kind, FILETYPELIST_ENTRY_TYPE);
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.ZZZ", &entry, list.get()), 1);
    EXPECT_EQ(entry.kind, FILETYPELIST_ENTRY_SUFFIX);
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.txt", &entry, list.get()), 0);
}

}  // namespace
