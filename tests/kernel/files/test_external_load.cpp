// Loading externals in a started kernel: entries, the failures and what is posted for them,
// the load-fail table and its deferred clear, the architecture check per top-level patcher,
// and which targets run the security step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "externals/external_internal.h"
#include "kernel/files/elf_damage_support.h"
#include "kernel/files/external_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/kernel.h"
#include "classes/legacy_class.h"

namespace {

using kiv::test::ConsoleLine;
using kiv::test::elf_head;
using kiv::test::make_bundle;
using kiv::test::read_file;

int g_validity_calls = 0;
bool g_validity_answer = true;

bool fake_validity(const kiv::files::ExternalBundle&, bool* quarantined)
{
    *quarantined = false;
    ++g_validity_calls;
    return g_validity_answer;
}

class ExternalLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
    }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    void SetUp() override
    {
        kiv::set_core_interface(&console);
        g_validity_calls = 0;
        g_validity_answer = true;
        kiv::files::external_set_validity_check(&fake_validity);
        built = kiv::test::folder_id(kiv::test::built_bundles());
        made = kiv::test::folder_id(tmp.path());
        ASSERT_NE(built, 0);
        ASSERT_NE(made, 0);
    }
    void TearDown() override
    {
        kiv::files::external_set_validity_check(nullptr);
        kiv::set_core_interface(nullptr);
    }

    static kivclass* box_class(const char* name) { return class_getifloaded(gensym("box"), gensym(name)); }

    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::test::TempFolder tmp;
    short built = 0;
    short made = 0;
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
};

TEST_F(ExternalLoad, BundleEnteredThroughExtMainRegistersItsClassWithTheFolder)
{
    EXPECT_EQ(external_load("hello.qvo", built, gensym("hello")), 0);
    kivclass* c = box_class("hello");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_getpath(c), built);
    EXPECT_EQ(c->file_name, gensym("hello"));
    // ext_main wins over main, which would have posted.
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
    EXPECT_FALSE(kiv::objects::legacy_open_definition(nullptr, nullptr)) << "the install record is closed";
}

TEST_F(ExternalLoad, BundleWithOnlyMainRecordsTheFileNameAndFolderOfItsClass)
{
    EXPECT_EQ(external_load("mainonly.qvo", built, gensym("mainonly")), 0);
    kivclass* c = box_class("viamain");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->file_name, gensym("mainonly"));
    EXPECT_EQ(class_getpath(c), built);
    EXPECT_EQ(class_getpath(nullptr), 0);
    EXPECT_EQ(class_setpath(c, 0), -2);
    EXPECT_EQ(class_getpath(c), built);
}

TEST_F(ExternalLoad, AnEntryThatThrowsFailsWithoutLeavingTheRecordOpen)
{
    t_eventcontext* before = eventcontext_get();
    EXPECT_EQ(external_load("thrower.qvo", built, gensym("thrower")), -1);
    EXPECT_FALSE(kiv::objects::legacy_open_definition(nullptr, nullptr));
    EXPECT_EQ(eventcontext_get(), before) << "the entry's event context is closed";
    EXPECT_TRUE(kiv::files::external_loadfail_recorded(built, "thrower.qvo"));
}

// A failure posts once; a second request before the deferred clear is silent; after the
// main queue ran, the next request checks and posts again.
short g_recurse_folder = 0;

long find_recurse(symbol*, char* filename, short* path)
{
    std::strcpy(filename, "recurse.qvo");
    *path = g_recurse_folder;
    return 0;
}

// The entry asks for its own class before registering it: the lookup finds its own bundle,
// which is not entered a second time.
TEST_F(ExternalLoad, AnEntryThatLoadsItsOwnBundleAgainIsNotEnteredTwice)
{
    g_recurse_folder = built;
    kiv::files::external_set_file_lookup(&find_recurse);
    const long result = external_load("recurse.qvo", built, gensym("recurse"));
    kiv::files::external_set_file_lookup(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console.take(), (std::vector<ConsoleLine>{{0, "recurse: entered"}}));
    EXPECT_NE(box_class("recurse"), nullptr);
    EXPECT_FALSE(kiv::files::external_loadfail_recorded(built, "recurse.qvo"));
    EXPECT_FALSE(kiv::objects::legacy_open_definition(nullptr, nullptr));
}

TEST_F(ExternalLoad, FailuresPostOnceAndRepeatAfterTheDeferredClear)
{
    // A whole shared object the loader refuses: marked as a relocatable object.
    std::string relocatable = read_file(kiv::test::built_bundles() + "/noentry.qvo/Contents/Linux-x86_64/noentry");
    relocatable[16] = 1;
    make_bundle(tmp.path(), "broken", ".qvo", "iLaX", relocatable);
    struct Case {
        const char* file;
        bool in_build;  // else in the test's own folder
        const char* classname;
        const char* first_line;
        bool captured_lines;  // the loader's own cause follows as " ..." errors
    };
    const Case cases[] = {
        {"noentry.qvo", true, "noentry",
         "noentry: unable to load extern, object has no function named 'ext_main' or 'main'", false},
        {"broken.qvo", false, "broken", "broken: unable to load object bundle executable", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const short folder = c.in_build ? built : made;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(external_load(c.file, folder, gensym(c.classname)), -1);
            std::vector<ConsoleLine> lines = console.take();
            ASSERT_FALSE(lines.empty()) << "round " << round;
            EXPECT_EQ(lines[0], (ConsoleLine{1, c.first_line}));
            if (c.captured_lines) {
                ASSERT_EQ(lines.size(), 2u);
                EXPECT_EQ(lines[1].kind, 1);
                EXPECT_EQ(lines[1].text.rfind(" ", 0), 0u) << lines[1].text;
                EXPECT_NE(lines[1].text.find("broken"), std::string::npos) << lines[1].text;
            } else {
                EXPECT_EQ(lines.size(), 1u);
            }
            EXPECT_EQ(external_load(c.file, folder, gensym(c.classname)), -1);
            EXPECT_EQ(console.take(), std::vector<ConsoleLine>{}) << "recorded failure, round " << round;
            sched_dequeue();
        }
    }
}

// Outside the editing environment nothing is captured: the loader's explanation is posted
// under the error line all the same.
TEST_F(ExternalLoad, TheLoadersExplanationFollowsTheErrorLineInARuntime)
{
    std::string relocatable = read_file(kiv::test::built_bundles() + "/noentry.qvo/Contents/Linux-x86_64/noentry");
    relocatable[16] = 1;
    make_bundle(tmp.path(), "broken", ".qvo", "iLaX", relocatable);
    EXPECT_EQ(kiv::files::external_bundleload_flags("broken.qvo", "broken", made,
                                                     KIV_TARGET_RUNTIME | KIV_TARGET_RUNTIME_APP),
              -1);
    const std::vector<ConsoleLine> lines = console.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (ConsoleLine{1, "broken: unable to load object bundle executable"}));
    EXPECT_EQ(lines[1].kind, 1);
    EXPECT_EQ(lines[1].text.rfind(" " + tmp.path() + "/broken.qvo/Contents/Linux-x86_64/broken: ", 0), 0u)
        << lines[1].text;
}

// A shared object cut short, or whose headers point past its end, is refused before it is
// opened, with a console line naming it.
TEST_F(ExternalLoad, ACutOrDamagedSharedObjectIsRefusedBeforeItIsOpened)
{
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    ASSERT_GT(whole.size(), 4000u);
    auto put64 = [](std::string bytes, size_t at, uint64_t value) {
        for (int i = 0; i < 8; ++i)
            bytes[at + size_t(i)] = char(value >> (8 * i));
        return bytes;
    };
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"cut20", whole.substr(0, 20)},
        {"cut64", whole.substr(0, 64)},
        {"cut200", whole.substr(0, 200)},
        {"cut3000", whole.substr(0, 3000)},
        {"cuthalf", whole.substr(0, whole.size() / 2)},
        {"cutlast", whole.substr(0, whole.size() - 1)},
        // e_phoff and e_shoff past the end of the file.
        {"farprogram", put64(whole, 32, whole.size() + 4096)},
        {"farsections", put64(whole, 40, uint64_t(1) << 62)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 1);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
        EXPECT_TRUE(kiv::files::external_loadfail_recorded(made, (std::string(c.name) + ".qvo").c_str()));
    }
}

// A file of full length with one damaged entry in its dynamic section is refused before the
// system loader follows the entry, with a console line naming it.
TEST_F(ExternalLoad, ADamagedDynamicEntryIsRefusedBeforeItIsOpened)
{
    using kiv::test::dynamic_value;
    using kiv::test::with_dynamic_entry;
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const uint64_t strings = dynamic_value(whole, DT_STRTAB);
    const uint64_t string_size = dynamic_value(whole, DT_STRSZ);
    const uint64_t relocations = dynamic_value(whole, DT_RELASZ) / sizeof(Elf64_Rela);
    ASSERT_NE(strings, 0u);
    ASSERT_NE(relocations, 0u);
    for (const int64_t tag : {DT_STRTAB, DT_SYMTAB, DT_GNU_HASH, DT_JMPREL, DT_VERNEED, DT_RELASZ, DT_NEEDED,
                              DT_RELACOUNT, DT_INIT_ARRAYSZ, DT_VERSYM})
        ASSERT_NE(kiv::test::dynamic_value_address(whole, tag), 0u) << "the external has no dynamic entry " << tag;
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        // Tables far outside what the file loads.
        {"farstrings", with_dynamic_entry(whole, DT_STRTAB, DT_STRTAB, 0x7fff00000000)},
        {"farsymbols", with_dynamic_entry(whole, DT_SYMTAB, DT_SYMTAB, strings + (uint64_t(1) << 40))},
        {"farhash", with_dynamic_entry(whole, DT_GNU_HASH, DT_GNU_HASH, 0x10000000)},
        {"farrelocations", with_dynamic_entry(whole, DT_JMPREL, DT_JMPREL, 0xfffffffffff00000)},
        {"farversions", with_dynamic_entry(whole, DT_VERNEED, DT_VERNEED, 0x40000000)},
        // A table that runs past its segment, and a name past the string table.
        {"longrelocations", with_dynamic_entry(whole, DT_RELASZ, DT_RELASZ, uint64_t(1) << 32)},
        {"farname", with_dynamic_entry(whole, DT_NEEDED, DT_NEEDED, string_size + 100000)},
        // More relative relocations than the table holds (the loader asserts and ends the process).
        {"relativecount", with_dynamic_entry(whole, DT_RELACOUNT, DT_RELACOUNT, relocations + 1)},
        // An entry whose tag was damaged leaves another without the entry it needs.
        {"nosize", with_dynamic_entry(whole, DT_INIT_ARRAYSZ, 0x94, 16)},
        {"noversions", with_dynamic_entry(whole, DT_VERSYM, 0x6fff60f0, dynamic_value(whole, DT_VERSYM))},
        {"badtag", with_dynamic_entry(whole, DT_VERSYM, 0xb5fffff0, dynamic_value(whole, DT_VERSYM))},
        {"misaligned", with_dynamic_entry(whole, DT_SYMTAB, DT_SYMTAB, dynamic_value(whole, DT_SYMTAB) + 4)},
        // The PLT's relocations named by their size and kind, but not where they are.
        {"noplttable", with_dynamic_entry(whole, DT_JMPREL, 0x97, dynamic_value(whole, DT_JMPREL))},
        // No symbol table, though no relocation names a symbol: the loader reads where it is.
        {"nosymboltable", with_dynamic_entry(kiv::test::without_symbol_relocations(whole), DT_SYMTAB, 0x94,
                                             dynamic_value(whole, DT_SYMTAB))},
        // Section headers placed, but none counted.
        {"nosections", [&whole] {
             std::string code = whole;
             Elf64_Ehdr eh;
             std::memcpy(&eh, code.data(), sizeof eh);
             eh.e_shnum = 0;
             std::memcpy(code.data(), &eh, sizeof eh);
             return code;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.code.size(), whole.size());
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 1);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
        EXPECT_TRUE(kiv::files::external_loadfail_recorded(made, (std::string(c.name) + ".qvo").c_str()));
    }
    // The file undamaged loads.
    make_bundle(tmp.path(), "whole", ".qvo", "iLaX", whole);
    EXPECT_EQ(external_load("whole.qvo", made, gensym("hello")), 0);
}

// A relocation the loader would apply where it must not write (into the dynamic section it is
// reading, across a word, past its segment) is refused before the file is opened.
TEST_F(ExternalLoad, ARelocationWritingWhereItMustNotIsRefusedBeforeItIsOpened)
{
    using kiv::test::dynamic_value;
    using kiv::test::dynamic_value_address;
    using kiv::test::relocation_of_kind;
    using kiv::test::with_relocation;
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const size_t relative = relocation_of_kind(whole, DT_RELA, DT_RELASZ, R_X86_64_RELATIVE);
    const size_t glob_dat = relocation_of_kind(whole, DT_RELA, DT_RELASZ, R_X86_64_GLOB_DAT);
    const size_t jump_slot = relocation_of_kind(whole, DT_JMPREL, DT_PLTRELSZ, R_X86_64_JUMP_SLOT);
    ASSERT_NE(relative, size_t(-1));
    ASSERT_NE(glob_dat, size_t(-1));
    ASSERT_NE(jump_slot, size_t(-1));
    const uint64_t strings = dynamic_value_address(whole, DT_STRTAB);
    const uint64_t symbols = dynamic_value_address(whole, DT_SYMTAB);
    ASSERT_NE(strings, 0u);
    ASSERT_NE(symbols, 0u);
    // The first loaded segment, which holds the loader's tables, made writable.
    ASSERT_EQ(kiv::test::segment_of_type(whole, PT_LOAD).p_flags, uint32_t(PF_R));
    const std::string writable_tables = kiv::test::with_first_segment_flags(whole, PF_R | PF_W);
    const Elf64_Phdr dynamic = kiv::test::segment_of_type(whole, PT_DYNAMIC);
    Elf64_Phdr writable{};  // the last loaded segment, which holds the data
    for (const Elf64_Phdr& p : kiv::test::program_headers(whole))
        if (p.p_type == PT_LOAD)
            writable = p;
    ASSERT_TRUE(writable.p_flags & PF_W);
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        // Into the dynamic section, of each kind the loader writes.
        {"globdatdynamic", with_relocation(whole, DT_RELA, glob_dat, strings, R_X86_64_GLOB_DAT)},
        {"sixtyfourdynamic", with_relocation(whole, DT_RELA, glob_dat, strings, R_X86_64_64, 0x100000)},
        {"relativedynamic", with_relocation(whole, DT_RELA, relative, symbols, R_X86_64_RELATIVE, 0x7fff0000)},
        {"jumpslotdynamic", with_relocation(whole, DT_JMPREL, jump_slot, strings, R_X86_64_JUMP_SLOT)},
        // Across the start of the dynamic section, and across the end of a writable segment.
        {"acrossdynamic", with_relocation(whole, DT_RELA, glob_dat, dynamic.p_vaddr - 4, R_X86_64_GLOB_DAT)},
        {"acrossend", with_relocation(whole, DT_RELA, relative, writable.p_vaddr + writable.p_memsz - 4,
                                      R_X86_64_RELATIVE, 0x1000)},
        // Into the next relocation, in a file whose tables lie in a writable segment.
        {"relocationtable", with_relocation(writable_tables, DT_RELA, relative,
                                            dynamic_value(whole, DT_RELA) + (relative + 1) * sizeof(Elf64_Rela),
                                            R_X86_64_RELATIVE, 0x10000000)},
    };
    for (const auto& c : cases)
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.code.size(), whole.size());
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    }
    // The file undamaged, and with its tables writable, loads.
    make_bundle(tmp.path(), "whole", ".qvo", "iLaX", whole);
    EXPECT_EQ(external_load("whole.qvo", made, gensym("hello")), 0);
    make_bundle(tmp.path(), "writable", ".qvo", "iLaX", writable_tables);
    EXPECT_EQ(external_load("writable.qvo", made, gensym("hello")), 0);
}

// A constructor the loader would call at an address no relocation made (part of it written by
// a relocation across two entries, or none relocating it) is refused before the file is opened.
TEST_F(ExternalLoad, AConstructorTheRelocationsLeaveUnknownIsRefusedBeforeItIsOpened)
{
    using kiv::test::dynamic_value;
    using kiv::test::file_offset;
    using kiv::test::read_at;
    using kiv::test::with_relocation;
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const uint64_t constructors = dynamic_value(whole, DT_INIT_ARRAY);
    ASSERT_GE(dynamic_value(whole, DT_INIT_ARRAYSZ), 16u);
    // The relocations of the first constructor and of a word outside the tables of functions.
    const uint64_t table = file_offset(whole, dynamic_value(whole, DT_RELA));
    const size_t count = dynamic_value(whole, DT_RELASZ) / sizeof(Elf64_Rela);
    size_t first = size_t(-1);
    size_t other = size_t(-1);
    for (size_t i = 0; i < count; ++i) {
        const auto r = read_at<Elf64_Rela>(whole, table + i * sizeof(Elf64_Rela));
        if (ELF64_R_TYPE(r.r_info) != R_X86_64_RELATIVE)
            continue;
        if (r.r_offset == constructors)
            first = i;
        else if (r.r_offset > constructors + 16 && r.r_offset >= dynamic_value(whole, DT_FINI_ARRAY) + 16)
            other = std::min(other, i);
    }
    ASSERT_NE(first, size_t(-1));
    ASSERT_NE(other, size_t(-1));
    const auto first_relocation = read_at<Elf64_Rela>(whole, table + first * sizeof(Elf64_Rela));
    // The first constructor in the file as its relocation would set it, and not relocated (no
    // longer counted among the relative relocations).
    std::string unrelocated = with_relocation(whole, DT_RELA, first, constructors, R_X86_64_NONE);
    unrelocated = kiv::test::with_dynamic_entry(unrelocated, DT_RELACOUNT, 0x94, dynamic_value(whole, DT_RELACOUNT));
    kiv::test::write_at(unrelocated, file_offset(whole, constructors), uint64_t(first_relocation.r_addend));
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"acrossconstructors", with_relocation(whole, DT_RELA, other, constructors + 4, R_X86_64_RELATIVE, 0x1000)},
        {"unrelocated", unrelocated},
    };
    for (const auto& c : cases)
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    }
}

// An indirect relocation, whose resolver the loader calls while relocating, with a resolver
// outside the code is refused before the file is opened.
TEST_F(ExternalLoad, AnIndirectRelocationWhoseResolverIsNoCodeIsRefusedBeforeItIsOpened)
{
    using kiv::test::dynamic_value;
    using kiv::test::with_relocation;
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const size_t relative = kiv::test::relocation_of_kind(whole, DT_RELA, DT_RELASZ, R_X86_64_RELATIVE);
    ASSERT_NE(relative, size_t(-1));
    // Its place kept, counted no longer among the relative relocations.
    const std::string uncounted =
        kiv::test::with_dynamic_entry(whole, DT_RELACOUNT, 0x94, dynamic_value(whole, DT_RELACOUNT));
    const uint64_t place = kiv::test::read_at<Elf64_Rela>(
        whole, kiv::test::file_offset(whole, dynamic_value(whole, DT_RELA)) + relative * sizeof(Elf64_Rela)).r_offset;
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"resolverintables", with_relocation(uncounted, DT_RELA, relative, place, R_X86_64_IRELATIVE,
                                             int64_t(dynamic_value(whole, DT_GNU_HASH)))},
        {"resolverfar", with_relocation(uncounted, DT_RELA, relative, place, R_X86_64_IRELATIVE, 0x7fff0000)},
    };
    for (const auto& c : cases)
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    }
    // Counted no longer among the relative ones, the relocations still load.
    make_bundle(tmp.path(), "uncounted", ".qvo", "iLaX", uncounted);
    EXPECT_EQ(external_load("uncounted.qvo", made, gensym("hello")), 0);
}

// Packed relative relocations: the loader writes the words a bitmap marks from the address of
// the entry before it, and from address 0 of the process when none came before.
TEST_F(ExternalLoad, PackedRelocationsWithABitmapFirstAreRefusedBeforeTheFileIsOpened)
{
    using kiv::test::dynamic_value;
    const std::string whole = read_file(kiv::test::built_bundles() + "/packedrel.qvo/Contents/Linux-x86_64/packedrel");
    const uint64_t packed = kiv::test::file_offset(whole, dynamic_value(whole, DT_RELR));
    ASSERT_NE(packed, 0u);
    ASSERT_EQ(kiv::test::read_at<Elf64_Relr>(whole, packed) & 1, 0u);
    // A table of one bitmap, in a file whose first segment (which holds its headers) is writable
    // and which calls no constructor or destructor (the entry it replaces set the first).
    std::string bitmap_first = kiv::test::with_first_segment_flags(whole, PF_R | PF_W);
    kiv::test::write_at(bitmap_first, packed, Elf64_Relr(0x3));
    bitmap_first = kiv::test::with_dynamic_entry(bitmap_first, DT_RELRSZ, DT_RELRSZ, sizeof(Elf64_Relr));
    for (const int64_t tag : {DT_INIT_ARRAY, DT_FINI_ARRAY})
        bitmap_first = kiv::test::with_dynamic_entry(bitmap_first, tag, 0x94, dynamic_value(whole, tag));
    make_bundle(tmp.path(), "bitmapfirst", ".qvo", "iLaX", bitmap_first);
    EXPECT_EQ(external_load("bitmapfirst.qvo", made, gensym("bitmapfirst")), -1);
    const std::vector<ConsoleLine> lines = console.take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string named = "bitmapfirst: cannot load " + tmp.path() + "/bitmapfirst.qvo/Contents/Linux-x86_64/bitmapfirst: ";
    EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    // Undamaged, it loads.
    make_bundle(tmp.path(), "packedrel", ".qvo", "iLaX", whole);
    EXPECT_EQ(external_load("packedrel.qvo", made, gensym("hello")), 0);
}

// The entry function the load calls lies in the file's code; where the entry point of the file
// itself lies the loader never looks.
TEST_F(ExternalLoad, AnEntryFunctionOutsideTheCodeIsRefusedBeforeItIsOpened)
{
    using kiv::test::with_first_segment_flags;
    using kiv::test::with_symbol_value;
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const std::string main_only = read_file(kiv::test::built_bundles() + "/mainonly.qvo/Contents/Linux-x86_64/mainonly");
    const uint64_t data = kiv::test::segment_of_type(whole, PT_DYNAMIC).p_vaddr;
    const std::string executable_headers = with_first_segment_flags(whole, PF_R | PF_X);
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        // On the file's headers, in a first segment that is executable.
        {"entryonheader", with_symbol_value(executable_headers, "ext_main", 16)},
        {"entryonsegments", with_symbol_value(executable_headers, "ext_main", sizeof(Elf64_Ehdr))},
        // In the data.
        {"entryindata", with_symbol_value(whole, "ext_main", data)},
        // Thread data, at 0 (which a lookup finds although other symbols at 0 count as none) and
        // at an offset that is an address in the code.
        {"entryinthreaddata", with_symbol_value(whole, "ext_main", 0, STT_TLS)},
        {"entrythreaddataincode",
         with_symbol_value(whole, "ext_main", kiv::test::dynamic_value(whole, DT_INIT), STT_TLS)},
        // A file with only main, which lies in the data.
        {"mainindata", with_symbol_value(main_only, "main", kiv::test::segment_of_type(main_only, PT_DYNAMIC).p_vaddr)},
    };
    for (const auto& c : cases)
        make_bundle(tmp.path(), c.name, ".qvo", "iLaX", c.code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(external_load((std::string(c.name) + ".qvo").c_str(), made, gensym(c.name)), -1);
        const std::vector<ConsoleLine> lines = console.take();
        ASSERT_EQ(lines.size(), 1u);
        const std::string named = std::string(c.name) + ": cannot load " + tmp.path() + "/" + c.name +
                                  ".qvo/Contents/Linux-x86_64/" + c.name + ": ";
        EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    }
    // A shared object's entry point may be anything, and its first segment executable.
    std::string any_entry = executable_headers;
    auto eh = kiv::test::read_at<Elf64_Ehdr>(any_entry, 0);
    for (const uint64_t entry : {uint64_t(0), uint64_t(0xdead0000)}) {
        eh.e_entry = entry;
        kiv::test::write_at(any_entry, 0, eh);
        // A file once loaded stays mapped: each is a file of its own.
        const std::string name = "entry" + std::to_string(entry);
        make_bundle(tmp.path(), name, ".qvo", "iLaX", any_entry);
        EXPECT_EQ(external_load((name + ".qvo").c_str(), made, gensym("hello")), 0) << entry;
    }
    // An entry function at 0 is none: the load goes on to main.
    make_bundle(tmp.path(), "entryzero", ".qvo", "iLaX", with_symbol_value(executable_headers, "ext_main", 0));
    EXPECT_EQ(external_load("entryzero.qvo", made, gensym("hello")), 0);
    const std::vector<ConsoleLine> lines = console.take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ConsoleLine{0, "hello: entered through main"}), 1) << lines.size();
    for (const ConsoleLine& l : lines)
        EXPECT_NE(l.kind, 1) << l;
}

// A GNU hash table whose buckets all lead into one chain through every symbol is walked once.
TEST_F(ExternalLoad, OneHashChainSharedByEveryBucketIsWalkedOnce)
{
    const std::string whole = read_file(kiv::test::built_bundles() + "/hello.qvo/Contents/Linux-x86_64/hello");
    const uint32_t symbols = 1 << 18;
    const std::string code = kiv::test::with_one_long_hash_chain(whole, symbols, symbols);
    ASSERT_FALSE(code.empty());
    make_bundle(tmp.path(), "longchain", ".qvo", "iLaX", code);
    // No lookup finds the entry function in it.
    EXPECT_EQ(external_load("longchain.qvo", made, gensym("longchain")), -1);
    EXPECT_EQ(console.take(),
              (std::vector<ConsoleLine>{{1, "longchain: unable to load extern, object has no function named 'ext_main' or 'main'"}}));
}

// A plain symbol hash table whose chains never end (the loader would walk them for ever looking
// up a name the file does not define) is refused before the file is opened.
TEST_F(ExternalLoad, APlainHashTableWithEndlessChainsIsRefused)
{
    using kiv::test::read_at;
    using kiv::test::write_at;
    const std::string whole = read_file(kiv::test::built_bundles() + "/sysvhash.qvo/Contents/Linux-x86_64/sysvhash");
    ASSERT_EQ(kiv::test::dynamic_value(whole, DT_GNU_HASH), 0u);
    const uint64_t hash = kiv::test::file_offset(whole, kiv::test::dynamic_value(whole, DT_HASH));
    ASSERT_NE(hash, 0u);
    const uint32_t buckets = read_at<uint32_t>(whole, hash);
    const uint64_t chain = hash + 8 + 4 * uint64_t(buckets);
    // Each chain's last symbol leads back to its first.
    std::string endless = whole;
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t first = read_at<uint32_t>(whole, hash + 8 + 4 * uint64_t(b));
        uint32_t last = first;
        while (last != 0 && read_at<uint32_t>(whole, chain + 4 * uint64_t(last)) != 0)
            last = read_at<uint32_t>(whole, chain + 4 * uint64_t(last));
        if (last != 0)
            write_at(endless, chain + 4 * uint64_t(last), first);
    }
    ASSERT_NE(endless, whole);
    make_bundle(tmp.path(), "endlesschain", ".qvo", "iLaX", endless);
    EXPECT_EQ(external_load("endlesschain.qvo", made, gensym("endlesschain")), -1);
    const std::vector<ConsoleLine> lines = console.take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string named = "endlesschain: cannot load " + tmp.path() + "/endlesschain.qvo/Contents/Linux-x86_64/endlesschain: ";
    EXPECT_EQ(lines[0].text.rfind(named, 0), 0u) << lines[0].text;
    // Undamaged, it loads.
    make_bundle(tmp.path(), "sysvhash", ".qvo", "iLaX", whole);
    EXPECT_EQ(external_load("sysvhash.qvo", made, gensym("hello")), 0);
}

// The checks pass the shared objects linkers make: the built externals and the system's libraries.
TEST_F(ExternalLoad, TheChecksPassTheBuiltExternalsAndTheSystemsLibraries)
{
    const std::string built_code = kiv::test::built_bundles();
    const std::string libraries = "/usr/lib/x86_64-linux-gnu/";
    const std::string files[] = {
        built_code + "/hello.qvo/Contents/Linux-x86_64/hello",
        built_code + "/mainonly.qvo/Contents/Linux-x86_64/mainonly",
        built_code + "/thrower.qvo/Contents/Linux-x86_64/thrower",
        built_code + "/entrycount.qvo/Contents/Linux-x86_64/entrycount",
        built_code + "/sysvhash.qvo/Contents/Linux-x86_64/sysvhash",
        libraries + "libc.so.6",
        libraries + "libm.so.6",
        libraries + "libstdc++.so.6",
        libraries + "libz.so.1",
        libraries + "libpng16.so.16",
        libraries + "libexpat.so.1",
        libraries + "libfreetype.so.6",
        libraries + "libicuuc.so.72",
    };
    for (const std::string& file : files) {
        const char* why = kiv::files::external_executable_damage(file);
        EXPECT_EQ(why, nullptr) << file << ": " << why;
    }
}

TEST_F(ExternalLoad, WhatIsNoExternalPackageFailsSilently)
{
    const std::string noentry = kiv::test::built_bundles() + "/noentry.qvo/Contents/Linux-x86_64/noentry";
    std::filesystem::create_directories(tmp.path() + "/bare.qvo/Contents");
    kiv::test::write_bytes(tmp.path() + "/file.qvo", "not a folder");
    make_bundle(tmp.path(), "app", ".ext", "APPL", elf_head(kiv::test::kMachineX86_64));
    make_bundle(tmp.path(), "typed", ".ext", "iLaX", "");
    std::filesystem::copy_file(noentry, tmp.path() + "/typed.ext/Contents/Linux-x86_64/typed",
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* file;
        long result;
        std::vector<ConsoleLine> lines;
    };
    const Case cases[] = {
        {"bare.qvo", -1, {}},
        {"file.qvo", -1, {}},
        {"missing.qvo", -1, {}},
        {"app.ext", -1, {}},
        // A package of the external type loads whatever its name: here it has no entry.
        {"typed.ext", -1, {{1, "typed: unable to load extern, object has no function named 'ext_main' or 'main'"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(external_load(c.file, made, gensym("typed")), c.result);
        EXPECT_EQ(console.take(), c.lines);
    }
}

// A fake patcher: the class name that marks patchers, its obex and its top-level patcher.
struct fake_patcher {
    object ob;
    void* obex;
    object* top;
};

kivclass* patcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("jpatcher", nullptr, nullptr, sizeof(fake_patcher), nullptr, 0);
        class_obexoffset_set(k, offsetof(fake_patcher, obex));
        class_addattr(k, attr_offset_new("toppatcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(fake_patcher, top)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

fake_patcher* new_patcher(fake_patcher* top)
{
    auto p = static_cast<fake_patcher*>(object_alloc(patcher_class()));
    p->top = top ? &top->ob : &p->ob;
    return p;
}

TEST_F(ExternalLoad, WrongArchitecturePostsOncePerTopLevelPatcherAndIsNeverRecorded)
{
    make_bundle(tmp.path(), "armed", ".qvo", "iLaX", elf_head(kiv::test::kMachineAarch64));
    const ConsoleLine arch{1, "armed: could not load due to incorrect architecture"};
    fake_patcher* first = new_patcher(nullptr);
    fake_patcher* inner = new_patcher(first);
    fake_patcher* second = new_patcher(nullptr);
    fake_patcher* other_kind = new_patcher(nullptr);
    struct Case {
        const char* what;
        t_atom_long kind;
        fake_patcher* patcher;
        std::vector<ConsoleLine> lines;
    };
    const Case cases[] = {
        {"outside any patcher", EVENTCONTEXT_KIND_UI, nullptr, {}},
        {"first top-level patcher", EVENTCONTEXT_KIND_UI, first, {arch}},
        {"again, from a subpatcher of it", EVENTCONTEXT_KIND_LOADING, inner, {}},
        {"another top-level patcher", EVENTCONTEXT_KIND_LOADING, second, {arch}},
        {"a patcher in a context of another kind", EVENTCONTEXT_KIND_QUEUE, other_kind, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eventcontext_begin(c.kind, 0, 0, c.patcher);
        EXPECT_EQ(external_load("armed.qvo", made, gensym("armed")), -1);
        eventcontext_end();
        EXPECT_EQ(console.take(), c.lines);
        EXPECT_FALSE(kiv::files::external_loadfail_recorded(made, "armed.qvo"));
    }
    void* list = nullptr;
    ASSERT_EQ(object_obex_lookup(first, gensym("failedexternals_arch"), &list), 0);
    void* reason = nullptr;
    ASSERT_EQ(hashtab_lookup(static_cast<t_hashtab*>(list), gensym("armed"), &reason), 0);
    EXPECT_EQ(reason, gensym("could not load due to incorrect architecture"));
    EXPECT_EQ(g_validity_calls, 0) << "the architecture is checked first";
    for (fake_patcher* p : {first, inner, second, other_kind})
        object_free(p);
}

// The security step runs where its flags say so, before the code is opened, and only for
// bundles outside the application's support folder.
TEST_F(ExternalLoad, SecurityStepRunsOnlyForTheTargetsItAppliesTo)
{
    char support[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(path_getsupportpath(), "", support), 0);
    ASSERT_EQ(kiv::test::built_bundles().rfind(support, 0), 0u) << "the test program's own folder is its support folder";
    const std::string noentry = kiv::test::built_bundles() + "/noentry.qvo/Contents/Linux-x86_64/noentry";
    make_bundle(tmp.path(), "noentry", ".qvo", "iLaX", "");
    std::filesystem::copy_file(noentry, tmp.path() + "/noentry.qvo/Contents/Linux-x86_64/noentry",
                               std::filesystem::copy_options::overwrite_existing);

    g_validity_answer = false;
    const ConsoleLine refused{1, "noentry: cannot be loaded due to system security policy"};
    const ConsoleLine no_entry{1, "noentry: unable to load extern, object has no function named 'ext_main' or 'main'"};
    struct Case {
        t_atom_ulong flags;
        bool in_support;
        int calls;
        ConsoleLine line;
    };
    const Case cases[] = {
        {KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME, false, 0, no_entry},
        {KIV_TARGET_EDITOR, false, 1, refused},
        {0x20 | KIV_TARGET_PLUGIN | KIV_TARGET_RUNTIME, false, 1, refused},
        {KIV_TARGET_EDITOR, true, 0, no_entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << (c.in_support ? " in the support folder" : ""));
        const short folder = c.in_support ? built : made;
        g_validity_calls = 0;
        EXPECT_EQ(kiv::files::external_bundleload_flags("noentry.qvo", "noentry", folder, c.flags), -1);
        EXPECT_EQ(g_validity_calls, c.calls);
        EXPECT_EQ(console.take(), std::vector<ConsoleLine>{c.line});
        EXPECT_TRUE(kiv::files::external_loadfail_recorded(folder, "noentry.qvo"));
        kiv::files::external_loadfailclear();
    }
}

TEST_F(ExternalLoad, ForceInstallIsNoLongerSupported)
{
    EXPECT_EQ(force_install(), 0);
    EXPECT_EQ(console.take(), (std::vector<ConsoleLine>{{3, "force_install: no longer supported"}}));
}

}  // namespace
