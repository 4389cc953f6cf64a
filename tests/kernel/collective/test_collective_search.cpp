// Finding files in open collectives: volumes, names without regard to case, main, hidden and
// low-priority entries, standalone programs, the lookup during a patcher load, opening
// entries, and reference counting.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "collective/coll_internal.h"
#include "kernel/collective/collective_test_support.h"
#include "kiv/attrargs.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/fileops.h"
#include "kiv/symbol.h"

namespace {

using namespace kiv::test;

// Several tests share these entries. secret.txt is both hidden and main, so a lookup without a
// name has to give main.kivpat instead. Readme.TXT has mixed case so that other spellings can be
// tried against it.
const std::vector<EntrySpec> kEntries = {
    {"Readme.TXT", fcc("TEXT"), "read me"},
    {"main.kivpat", fcc("JSON"), "{}", XPCOLL_FLAG_MAIN},
    {"secret.txt", fcc("TEXT"), "hidden", XPCOLL_FLAG_HIDDEN | XPCOLL_FLAG_MAIN},
    {"weak.txt", fcc("TEXT"), "weak", XPCOLL_FLAG_LOWPRIORITY},
    {"ext.qvo", fcc("iLaX"), "elf"},
};

// Two tests expect the first collective they open to get volume 10, so tests that share a process
// rely on the numbering starting over between them.
class CollectiveSearch : public CollectiveFixture {};

TEST_F(CollectiveSearch, VolumesCountFromTenAndWritingCollectivesAreNeverFound)
{
    t_xpcoll* a = open_file("a.qvf", collective_bytes(kEntries));
    t_xpcoll* b = open_memory(collective_bytes({{"only.txt", fcc("TEXT"), "b"}}));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(xpcoll_getvol(a), 10);
    EXPECT_EQ(xpcoll_getvol(b), 11);
    EXPECT_EQ(xpcoll_fromvolid(11), b);
    // A collective opened from a file reports the folder it came from, while one opened from
    // memory has no folder and reports a fixed constant.
    EXPECT_EQ(xpcoll_getpath(a), folder_id);
    EXPECT_EQ(xpcoll_getpath(b), XPCOLL_MEMORY_PATH);
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(xpcoll_voltoname(10, name), 0);
    EXPECT_STREQ(name, "a.qvf");
    EXPECT_EQ(xpcoll_voltoname(12, name), -1);

    write_file(folder.file("w.qvf"), "");
    t_xpcoll* w = xpcoll_newfile("w.qvf", folder_id, PATH_RW_PERM);
    ASSERT_NE(w, nullptr);
    // A collective that is still being written keeps volume 0. In a search 0 means that no volume
    // was named, so this one cannot be singled out by number.
    EXPECT_EQ(xpcoll_getvol(w), 0);
    // No other open collective has an entry called unique.txt, so a hit in the searches below
    // could only come from the one being written.
    xpcentry_setname(xpcoll_newentry(w), "unique.txt");
    short path = 0;
    EXPECT_EQ(xpcoll_filesearch("unique.txt", 0, &path, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(xpcoll_filesearch("unique.txt", 0x0, &path, nullptr, nullptr, 0, nullptr), -1);
    xpcoll_free(w);
    xpcoll_free(b);
    xpcoll_free(a);
}

TEST_F(CollectiveSearch, LookupRules)
{
    t_xpcoll* x = open_memory(collective_bytes(kEntries));
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    const t_fourcc text = fcc("TEXT");
    // An empty type list accepts any type. The type and low columns are compared only when result
    // is 0, so their zeros in the failing rows mean nothing. With one collective open at vol, vol
    // + 5 belongs to none.
    const struct {
        const char* what;
        const char* name;
        short volume;
        std::vector<t_fourcc> types;
        short result;
        t_fourcc type;
        short low;
    } cases[] = {
        {"exact", "Readme.TXT", vol, {}, 0, text, 0},
        {"other case", "README.txt", vol, {text}, 0, text, 0},
        {"no volume", "readme.txt", 0, {}, 0, text, 0},
        {"type not listed", "readme.txt", vol, {fcc("JSON")}, -1, 0, 0},
        {"no name: the main entry", nullptr, vol, {}, 0, fcc("JSON"), 0},
        {"empty name: the main entry", "", vol, {}, 0, fcc("JSON"), 0},
        {"hidden by name", "secret.txt", vol, {}, -1, 0, 0},
        {"low priority", "WEAK.txt", vol, {}, 0, text, 1},
        {"missing", "nothing.txt", vol, {}, -1, 0, 0},
        {"unknown volume", "readme.txt", short(vol + 5), {}, -1, 0, 0},
        {"external", "ext.qvo", vol, {}, 0, fcc("iLaX"), 0},
    };
    for (const auto& c : cases) {
        // These start values show whether the search wrote its outputs: a failed search must leave
        // path at -99, and a successful one must replace the -1 in low with 0 or 1.
        short path = -99;
        t_fourcc type = 0;
        short low = -1;
        EXPECT_EQ(xpcoll_filesearch(c.name, c.volume, &path, &type, c.types.data(), long(c.types.size()), &low),
                  c.result)
            << c.what;
        if (c.result == 0) {
            EXPECT_EQ(path, vol) << c.what;
            EXPECT_EQ(type, c.type) << c.what;
            EXPECT_EQ(low, c.low) << c.what;
        } else {
            EXPECT_EQ(path, -99) << c.what;
        }
        // Typing asks one volume's collective.
        t_fourcc t2 = 0;
        if (c.volume) {
            EXPECT_EQ(xpcoll_gettype(c.name, c.volume, c.types.data(), long(c.types.size()), &t2), c.result)
                << c.what;
        }
    }
    // A null name selects the main entry here as well, and the hidden entry that also carries the
    // main flag must not be returned.
    t_xpcentry* main = xpcoll_getnamedentry(x, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->filename->name, "main.kivpat");
    EXPECT_EQ(xpcoll_getnamedentry(x, "SECRET.TXT"), nullptr);

    // A standalone program never finds externals.
    core.standalone = 1;
    // The same name and volume succeeded in the table above, so the failures here come from the
    // standalone setting alone. The null output pointers also check that a caller may ask only
    // whether an entry exists.
    EXPECT_EQ(xpcoll_filesearch("ext.qvo", vol, nullptr, nullptr, nullptr, 0, nullptr), -1);
    t_filehandle fh = nullptr;
    EXPECT_EQ(xpcoll_openfile("ext.qvo", vol, &fh, PATH_READ_PERM), -1);
    EXPECT_EQ(xpcoll_extload("ext.qvo", gensym("ext"), vol), -1);
    core.standalone = 0;

    // Search flag bit 0 keeps the collective out of searches without a volume.
    xpcoll_setsearchflags(x, 1);
    // The "no volume" row above found this same name before the flag was set. Naming the volume
    // still reaches the collective afterwards, as the next line checks.
    EXPECT_EQ(xpcoll_filesearch("readme.txt", 0, nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(xpcoll_filesearch("readme.txt", vol, nullptr, nullptr, nullptr, 0, nullptr), 0);
    xpcoll_free(x);
}

TEST_F(CollectiveSearch, SearchesWithoutVolumeTakeTheFirstOpenedThatHasTheName)
{
    t_xpcoll* a = open_memory(collective_bytes({{"a.txt", fcc("TEXT"), "1"}}));
    t_xpcoll* b = open_memory(collective_bytes({{"b.txt", fcc("TEXT"), "2"}, {"a.txt", fcc("TEXT"), "3"}}));
    short path = 0;
    // Only the second collective has b.txt, so the search has to go on past the first one when the
    // name is not there.
    ASSERT_EQ(xpcoll_filesearch("b.txt", 0, &path, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(path, xpcoll_getvol(b));
    // Both collectives hold a.txt, and the one opened first wins. Once it is freed, the same
    // search falls through to the second.
    ASSERT_EQ(xpcoll_filesearch("A.TXT", 0, &path, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(path, xpcoll_getvol(a));
    xpcoll_free(a);
    ASSERT_EQ(xpcoll_filesearch("a.txt", 0, &path, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(path, xpcoll_getvol(b));
    xpcoll_free(b);
}

TEST_F(CollectiveSearch, EntriesOpenToTheirOwnBytes)
{
    const std::string bytes = collective_bytes(kEntries);
    for (const bool memory : {false, true}) {
        t_xpcoll* x = memory ? open_memory(bytes) : open_file("f.qvf", bytes);
        ASSERT_NE(x, nullptr);
        // Closing the last handle on a referenced collective frees it, so this reference keeps x
        // alive while handles are opened and closed one after another. Without it, the first
        // sysfile_close could end the collective in the middle of the loop.
        xpcoll_reference(x);
        const short vol = xpcoll_getvol(x);
        const struct {
            const char* name;
            std::string data;
        } cases[] = {{"readme.txt", "read me"}, {"weak.txt", "weak"}, {"main.kivpat", "{}"}};
        for (const auto& c : cases) {
            t_filehandle fh = nullptr;
            ASSERT_EQ(xpcoll_openfile(c.name, vol, &fh, PATH_READ_PERM), 0) << c.name;
            EXPECT_EQ(read_handle(fh), c.data) << c.name;
            // The end of file is that of the entry, not of the whole collective: readme.txt must
            // report 7 bytes, the length of "read me".
            t_ptr_uint eof = 0;
            sysfile_geteof(fh, &eof);
            EXPECT_EQ(eof, c.data.size());
            sysfile_close(fh);
        }
        // The file layer opens entries of a volume the same way.
        t_filehandle fh = nullptr;
        ASSERT_EQ(path_opensysfile("README.TXT", vol, &fh, PATH_READ_PERM), 0);
        EXPECT_EQ(read_handle(fh), "read me");
        sysfile_close(fh);
        // Entries can only be read through the file layer, so asking for write permission must
        // fail even though the name exists.
        EXPECT_NE(path_opensysfile("readme.txt", vol, &fh, PATH_RW_PERM), 0);
        EXPECT_TRUE(path_exists(vol, "readme.txt"));
        EXPECT_FALSE(path_exists(vol, "secret.txt"));
        // This gives back the reference taken at the top of the loop. It is the last one, so the
        // collective goes away and its volume no longer resolves, which is why xpcoll_free is not
        // called here.
        xpcoll_dereference(x);
        EXPECT_EQ(xpcoll_fromvolid(vol), nullptr);
    }
}

TEST_F(CollectiveSearch, EntriesClaimingBytesPastTheDataAreNotOpened)
{
    std::string bytes = collective_bytes({{"a.txt", fcc("TEXT"), "abc"}});
    // The entry's size field says 300 bytes.
    const size_t at = bytes.find(std::string("sz32\0\0\0\x0c", 8));
    // If the field were not found, npos + 8 would wrap round to 7 and the patch would land near
    // the start of the data.
    ASSERT_NE(at, std::string::npos);
    // The field is a four-byte tag, a four-byte length of 12 covering the whole field, and then
    // the value, which therefore starts 8 bytes in. Swapping four bytes for four leaves all other
    // offsets as they were, and only the claimed size changes from 3 to 300.
    bytes.replace(at + 8, 4, be32(300));
    for (const bool memory : {false, true}) {
        t_xpcoll* x = memory ? open_memory(bytes) : open_file("big.qvf", bytes);
        ASSERT_NE(x, nullptr);
        t_filehandle fh = nullptr;
        // The collective itself still opens with the bad size. The claim is refused only when the
        // entry is opened, and the handle must then stay null.
        EXPECT_EQ(xpcoll_openfile("a.txt", xpcoll_getvol(x), &fh, PATH_READ_PERM), -1);
        EXPECT_EQ(fh, nullptr);
        xpcoll_free(x);
    }
}

TEST_F(CollectiveSearch, HandlesCountReferencesAndExtraReleasesAreIgnored)
{
    t_xpcoll* x = open_file("r.qvf", collective_bytes(kEntries));
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    // "fopen" and "fclose" are what file handles send.
    object_method(x, gensym("fopen"));
    // The count goes to 1 with "fopen", to 2 with this handle and back to 1 with "fclose", so the
    // volume still resolves. Closing the handle brings it to 0 and frees the collective.
    t_filehandle fh = nullptr;
    ASSERT_EQ(xpcoll_openfile("readme.txt", vol, &fh, PATH_READ_PERM), 0);
    object_method(x, gensym("fclose"));
    EXPECT_EQ(xpcoll_fromvolid(vol), x);
    sysfile_close(fh);
    EXPECT_EQ(xpcoll_fromvolid(vol), nullptr);
    // Late releases of the freed collective touch nothing (the address sanitizer watches).
    xpcoll_dereference(x);
    // A late reference must be ignored too. x is a dangling pointer by now, so neither call may
    // read through it.
    xpcoll_reference(x);
}

// A patcher stand-in that carries the volume it loads from.
struct VolOwner {
    // The object header has to come first, so that one pointer serves both as a VolOwner and as a
    // plain object.
    object ob;
    t_atom_long vol;
    symbol* filename;
};

void* make_vol_owner(t_atom_long vol)
{
    // The static initializer registers the class on the first call only, and later calls reuse it.
    // VolOwner is local to this file, so code elsewhere can reach vol and filename only through
    // the attributes added here.
    static kivclass* c = [] {
        kivclass* k = class_new("coll_vol_owner", nullptr, nullptr, sizeof(VolOwner), nullptr, 0);
        class_addattr(k, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr, offsetof(VolOwner, vol)));
        class_addattr(k, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(VolOwner, filename)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* x = static_cast<VolOwner*>(object_alloc(c));
    x->vol = vol;
    x->filename = gensym("p.kivpat");
    return x;
}

TEST_F(CollectiveSearch, LookupDuringACollectiveLoad)
{
    t_xpcoll* x = open_memory(collective_bytes({{"abs.kivpat", fcc("JSON"), "{}"},
                                                {"weak.kivpat", fcc("JSON"), "{}", XPCOLL_FLAG_LOWPRIORITY},
                                                {"note.txt", fcc("TEXT"), "n"}}));
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    const t_fourcc json = fcc("JSON");
    // The name buffer is both input and output, and after is what it must hold at the end. "ABS"
    // becomes "ABS.kivpat", keeping the caller's case. A low-priority match gives 1 like a miss,
    // yet "weak" still gains its suffix, while "missing" comes back unchanged.
    const struct {
        const char* name;
        short result;
        const char* after;
    } cases[] = {
        {"abs.kivpat", 0, "abs.kivpat"},
        {"ABS", 0, "ABS.kivpat"},      // a suffix of the wanted type is tried
        {"weak.kivpat", 1, "weak.kivpat"},
        {"weak", 1, "weak.kivpat"},    // found by suffix, but low priority
        {"missing", 1, "missing"},
        {"note.kivpat", 1, "note.kivpat"},  // carries a wanted suffix already
    };
    void* owner = make_vol_owner(vol);
    for (const auto& c : cases) {
        // Each case gets a fresh writable copy, because the lookup may lengthen the name in place
        // and needs room for the suffix.
        char name[MAX_FILENAME_CHARS];
        std::snprintf(name, sizeof(name), "%s", c.name);
        short path = 0;
        t_fourcc type = 0;
        // No context has begun yet, so even abs.kivpat gives 1 here, though the same call gives 0
        // inside the load below.
        EXPECT_EQ(event_locatefile_collectiveload(name, &path, &type, &json, 1), 1) << "outside a load";
        eventcontext_begin(10, 0, 0, owner);
        EXPECT_EQ(event_locatefile_collectiveload(name, &path, &type, &json, 1), c.result) << c.name;
        eventcontext_end();
        EXPECT_STREQ(name, c.after);
        if (c.result == 0) {
            EXPECT_EQ(path, vol);
        }
    }
    // A context without a volume is reported and passed over.
    void* bad = make_vol_owner(0);
    // Messages collected so far are dropped, so the comparison at the end sees only what the
    // nested load reports.
    core.take();
    eventcontext_begin(10, 0, 0, owner);
    // The context with volume 0 is the innermost. The lookup has to report it once, using its
    // filename p.kivpat, and then go on to the outer context, whose volume holds abs.kivpat, so
    // the result is 0.
    eventcontext_begin(10, 0, 0, bad);
    char name[MAX_FILENAME_CHARS] = "abs.kivpat";
    EXPECT_EQ(event_locatefile_collectiveload(name, nullptr, nullptr, &json, 1), 0);
    eventcontext_end();
    eventcontext_end();
    EXPECT_EQ(core.take(), std::vector<std::string>{"bad trigger of collective load for patcher p.kivpat"});
    // The owners are freed only after both contexts have ended, since the contexts were given
    // pointers to them.
    freeobject(bad);
    freeobject(owner);
    xpcoll_free(x);
}

}  // namespace

namespace {

using namespace kiv::test;

TEST_F(CollectiveSearch, VolumesWrapWithinThePositiveRangePassingOverThoseInUse)
{
    const std::string bytes = collective_bytes({{"a.txt", fcc("TEXT"), "a"}});
    t_xpcoll* ten = open_memory(bytes);
    ASSERT_NE(ten, nullptr);
    ASSERT_EQ(xpcoll_getvol(ten), 10);
    // 0x7FFF is 32767, the largest value a short can hold. The next open takes it, and the one
    // after must not run into negative numbers: it starts again at 10, finds that in use by the
    // first collective, and gets 11.
    kiv::collective::set_next_volume(0x7FFF);
    t_xpcoll* last = open_memory(bytes);
    t_xpcoll* wrapped = open_memory(bytes);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(xpcoll_getvol(last), 0x7FFF);
    EXPECT_EQ(xpcoll_getvol(wrapped), 11);
    xpcoll_free(wrapped);
    xpcoll_free(last);
    xpcoll_free(ten);
}

}  // namespace
