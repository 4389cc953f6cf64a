/*
 * Exercises the string object through its plain functions and through the class system, from
 * creation and growth to cloning, blobs and locking. Most tests wrap a string in `Str`, which
 * frees it at the end of the scope, call one operation, and then read text, length and capacity
 * straight from the object. Length counts bytes without the terminator while capacity counts the
 * room including it, so "hello" gives 5 and 6. The tables make a fresh string for each row
 * wherever the operation changes it, so one row cannot influence the next. Two tests differ in
 * setting: one limits memory in a child process, and one shares a locked string between a writer
 * and several reader threads.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// A string freed at the end of a scope.
struct Str {
    // Owned by the wrapper: a test that passes `s.s` to a function must not free it as well.
    t_string* s;
    // The check is non-fatal because the fatal assertions of the test library return from the
    // function, which a constructor does not allow.
    explicit Str(t_string* made) : s(made) { EXPECT_NE(made, nullptr); }
    explicit Str(const char* text = nullptr) : Str(string_new(text)) {}
    ~Str() { object_free(s); }
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    t_string* operator->() const { return s; }
    // Absent text gets a marker of its own, so a comparison with "" fails when the pointer is
    // null. Building a `std::string` from null would be undefined.
    std::string text() const { return s->text ? std::string(s->text) : std::string("(none)"); }
};

// --- making --------------------------------------------------------------------------------

TEST(StringNew, HoldsACopyOrNoText)
{
    char source[] = "hello";
    Str s(source);
    // Changing the source after creation shows that the string holds its own bytes.
    source[0] = 'j';
    EXPECT_EQ(s.text(), "hello");
    EXPECT_EQ(s->length, 5);
    EXPECT_EQ(s->capacity, 6);
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->lock, nullptr);
    EXPECT_EQ(object_classname(s.s), gensym("string"));

    Str none;
    // No text means a null pointer with both counts at 0, which differs from empty text, where a
    // terminator exists.
    EXPECT_EQ(none->text, nullptr);
    EXPECT_EQ(none->length, 0);
    EXPECT_EQ(none->capacity, 0);
    EXPECT_EQ(string_getptr(none.s), nullptr);
}

TEST(StringNew, FromCStringTakesAtMostTheGivenBytes)
{
    const struct {
        const char* text;
        t_atom_long n;
        const char* result;
        // A count of 0 means the whole text. Otherwise capacity is the count plus one even when
        // the text is shorter: with 12 and ten letters, length is 10 and capacity 13. The append
        // test below uses this to get spare room of a known size.
        t_atom_long length, capacity;
    } cases[] = {
        {"abcdef", 0, "abcdef", 6, 7},
        {"abcdef", 3, "abc", 3, 4},
        // A length beyond the text stops at its terminator: the length is what was copied.
        {"abcdefghij", 12, "abcdefghij", 10, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Str s(string_new_fromcstring(c.text, c.n));
        EXPECT_EQ(s.text(), c.result);
        EXPECT_EQ(s->length, c.length);
        EXPECT_EQ(s->capacity, c.capacity);
    }
}

TEST(StringNew, LockedStringHasItsLockAndFlag)
{
    Str s(string_new_lock("x"));
    EXPECT_EQ(s->flags, t_atom_ulong(STRING_FLAG_LOCKED));
    ASSERT_NE(s->lock, nullptr);
    // The lock functions return the lock they took, so a caller can tell whether there was one.
    // Each is paired with its unlock before the next is tried.
    EXPECT_EQ(string_wrlock(s.s), s->lock);
    string_wrunlock(s.s);
    EXPECT_EQ(string_rdlock(s.s), s->lock);
    string_rdunlock(s.s);

    Str plain("x");
    // Without a lock, or without a string, the result is null.
    EXPECT_EQ(string_rdlock(plain.s), nullptr);
    EXPECT_EQ(string_wrlock(nullptr), nullptr);
}

TEST(StringClass, IsRegisteredInNoboxAndMadeByName)
{
    // Registration has to come before the lookup and before creation by name.
    string_initclass();
    kivclass* c = class_findbyname(gensym("nobox"), gensym("string"));
    ASSERT_NE(c, nullptr);
    auto s = static_cast<t_string*>(object_new(gensym("nobox"), gensym("string"), "made by name"));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(string_getptr(s), "made by name");
    // Methods are called directly with plain arguments.
    object_method(s, gensym("append"), "!");
    EXPECT_STREQ(static_cast<const char*>(object_method(s, gensym("getptr"))), "made by name!");
    // This string was made without the wrapper, so it is freed by hand.
    object_free(s);
}

// --- growing and appending -------------------------------------------------------------------

TEST(StringAppend, OnNoTextGrowsByTheTextAndSlack)
{
    for (const char* text : {"", "a", "abcdefgh"}) {
        Str s;
        string_append(s.s, text);
        EXPECT_EQ(s.text(), text);
        EXPECT_EQ(s->length, t_atom_long(strlen(text)));
        // The first growth adds the text length and 512: "" gives 512 and "abcdefgh" gives 520.
        // Even an empty append turns absent text into empty text.
        EXPECT_EQ(s->capacity, t_atom_long(strlen(text)) + 512);
    }
}

TEST(StringAppend, GrowsOnlyWhenTheTextNoLongerFits)
{
    // The block is kept only while old length plus added length is below capacity, because the
    // terminator needs the last byte. Adding two bytes gives 12, below 13, so it stays; adding
    // three gives 13, so it grows to 13 + 3 + 512 = 528.
    const struct {
        const char* appended;
        t_atom_long capacity;
    } cases[] = {
        {"abc", 13 + 3 + 512},  // 10 + 3 is not below 13
        {"ab", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appended);
        Str s(string_new_fromcstring("0123456789", 12));  // length 10, capacity 13
        string_append(s.s, c.appended);
        EXPECT_EQ(s.text(), std::string("0123456789") + c.appended);
        EXPECT_EQ(s->capacity, c.capacity);
    }
}

TEST(StringAppend, LongRunsOfSmallAppendsGrowTheBlockGeometrically)
{
    // 2^20 eight-byte pieces: from 1 MB to 8 MB, a fixed step would grow the block thousands of times.
    constexpr long kPieces = 1 << 20;
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        Str s(locked ? string_new_lock(nullptr) : string_new(nullptr));
        long growths = 0;
        t_atom_long capacity = 0;
        for (long i = 0; i < kPieces; ++i) {
            string_append(s.s, "8 bytes ");
            // Growth is seen as a change of capacity since the previous append. Growths below 1 MB
            // are left out, as slack matters more than the growth factor there.
            if (s->capacity != capacity && s->length > (1 << 20))
                ++growths;
            capacity = s->capacity;
        }
        // From 1 MB to 8 MB is three doublings, so the bound of 8 also allows a smaller factor.
        // Adding only about 520 bytes each time would need some 14,000 growths.
        EXPECT_LE(growths, 8);
        EXPECT_EQ(s->length, kPieces * 8);
        // Measuring the text itself catches a stray terminator inside it, which the stored length
        // would not reveal.
        EXPECT_EQ(std::strlen(s->text), size_t{kPieces} * 8);
        EXPECT_EQ(std::string(s->text + s->length - 16), "8 bytes 8 bytes ");
        EXPECT_LT(s->length, s->capacity);
    }
}

TEST(StringAppend, LengthSelectsAPrefix)
{
    const struct {
        // A negative length, or one beyond the text, takes the whole text. Zero appends nothing,
        // unlike the creation function above, where 0 means everything.
        t_atom_long length;
        const char* result;
    } cases[] = {{2, "ab"}, {-1, "abcdef"}, {100, "abcdef"}, {0, ""}, {6, "abcdef"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Str s("x");
        string_append_len(s.s, "abcdef", c.length);
        EXPECT_EQ(s.text(), std::string("x") + c.result);
        EXPECT_EQ(s->length, t_atom_long(1 + strlen(c.result)));
    }
}

TEST(StringAppend, OwnTextMayBeAppended)
{
    // Capacity is 4 here, so appending three more bytes must grow the block that the source
    // pointer points into. The source has to stay readable until it has been copied.
    Str s("abc");
    string_append(s.s, string_getptr(s.s));  // the block moves while the text is copied
    EXPECT_EQ(s.text(), "abcabc");
    // Offset 4 of "abcabc" is "bc". The source now starts in the middle of the text, and its old
    // terminator is overwritten by the append.
    string_append(s.s, string_getptr(s.s) + 4);
    EXPECT_EQ(s.text(), "abcabcbc");
}

TEST(StringReserve, GrowsKeepingTheTextAndNeverShrinks)
{
    Str s("abc");
    string_reserve(s.s, 100);
    // An explicit reserve gives exactly the requested capacity, without the slack an append adds.
    EXPECT_EQ(s->capacity, 100);
    EXPECT_EQ(s.text(), "abc");
    string_reserve(s.s, 10);
    EXPECT_EQ(s->capacity, 100);

    Str none;
    // Reserving on a string without text also makes the text empty rather than absent, so the
    // pointer becomes usable.
    string_reserve(none.s, 8);
    EXPECT_EQ(none.text(), "");
    EXPECT_EQ(none->capacity, 8);
}

TEST(StringReserve, FailedGrowthKeepsTheBlock)
{
    Str s("abc");
    char* before = s->text;
    // No allocation of this size can succeed, so pointer, capacity and bytes must all be as
    // before.
    string_reserve(s.s, PTRDIFF_MAX);
    EXPECT_EQ(s->text, before);
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(s.text(), "abc");
}

// Appending when the block cannot grow leaves the string as it was. Memory is limited in a
// child process; sanitizers reserve more address space than such a limit allows.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(StringAppend, FailedGrowthLeavesTheStringUnchanged)
{
    // This style runs the test binary again for the child instead of continuing from a bare fork,
    // which is more robust when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcomes apart: 0 for an unchanged string, 1 for a changed one, 2
    // when the memory size could not be read and 3 when the limit could not be set.
    auto run = [] {
        const std::string big(64 << 20, 'b');
        // Made before the limit is lowered, since this 64 MB block has to succeed.
        t_string* s = string_new(big.c_str());
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Room for small allocations, not for a block of twice the text.
        rlimit tight{limit.rlim_cur, limit.rlim_max};
        // The first number in this file is the total size of the process address space in pages.
        FILE* f = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!f || fscanf(f, "%lu", &pages) != 1)
            _exit(2);
        fclose(f);
        // The limit is the present size, counted in pages of 4096 bytes, plus 32 MB. Growing the
        // 64 MB text to hold another 64 MB cannot fit in that.
        tight.rlim_cur = pages * 4096 + (32 << 20);
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            _exit(3);
        string_append(s, big.c_str());
        bool unchanged = s->length == t_atom_long(big.size()) && s->capacity == t_atom_long(big.size()) + 1 &&
                         strlen(s->text) == big.size();
        _exit(unchanged ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
#endif

// --- clearing, replacing, cutting ------------------------------------------------------------

TEST(StringEdit, ClearKeepsTheBlockAndReplaceReusesIt)
{
    Str s("abcdef");
    // Remembered to show that the block survives both the clear and a replacement that fits: "xyz"
    // needs 4 bytes of the 7 available.
    char* block = s->text;
    string_clear(s.s);
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(s->capacity, 7);
    string_replace(s.s, "xyz");
    EXPECT_EQ(s.text(), "xyz");
    EXPECT_EQ(s->text, block);
    string_replace(s.s, "a longer text");
    EXPECT_EQ(s.text(), "a longer text");
    // Source and destination overlap here, so the new text must not be damaged while it is moved
    // to the front.
    string_replace(s.s, string_getptr(s.s) + 2);  // a tail of its own text
    EXPECT_EQ(s.text(), "longer text");

    string_clear(nullptr);
    Str none;
    // Clearing does not create a block: absent text stays absent.
    string_clear(none.s);
    EXPECT_EQ(none->text, nullptr);
}

TEST(StringEdit, ChopRemovesBytesFromTheEnd)
{
    const struct {
        const char* text;
        // A count beyond the length empties the string, and zero or a negative count changes
        // nothing.
        t_atom_long n;
        const char* result;
    } cases[] = {
        {"ab", 3, ""}, {"abcdef", 3, "abc"}, {"abcdef", 6, ""}, {"abcdef", 0, "abcdef"}, {"abcdef", -2, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
        Str s(c.text);
        string_chop(s.s, c.n);
        EXPECT_EQ(s.text(), c.result);
        EXPECT_EQ(s->length, t_atom_long(strlen(c.result)));
    }
}

TEST(StringEdit, SubstituteWithAndWithoutCase)
{
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        // When set, letters match regardless of case, so "A" also finds the first "a" of "aAbA"
        // and gives "xxbx". The two accented letters in the table share their first byte, so a
        // match must cover both bytes of the character.
        long ignorecase;
        const char* result;
    } cases[] = {
        {"aAbA", "A", "x", 1, "xxbx"},
        {"aAbA", "A", "x", 0, "axbx"},
        {"Hello hello HELLO", "hello", "bye", 1, "bye bye bye"},
        {"Hello hello HELLO", "hello", "bye", 0, "Hello bye HELLO"},
        {"\xC3\x84rger \xC3\xA4rger", "\xC3\xA4", "a", 0, "\xC3\x84rger arger"},  // whole characters
        {"aaa", "a", "aa", 0, "aaaaaa"},                                   // no re-scan of insertions
        {"abc", "", "x", 1, "abc"},                                        // nothing to find
        {"abc", "zz", "x", 1, "abc"},
        {"abc", "b", "", 0, "ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.find << " ignorecase " << c.ignorecase);
        Str s(c.text);
        string_substitute(s.s, c.find, c.replacement, c.ignorecase);
        EXPECT_EQ(s.text(), c.result);
    }
}

TEST(StringEdit, SetPtrTakesTheBlock)
{
    Str s("old");
    // Taken from the allocator of the string's own library, because ownership passes to the
    // string; the test does not free it.
    char* block = sysmem_newptr(6);
    strcpy(block, "taken");
    string_setptr(s.s, block);
    EXPECT_EQ(s->text, block);
    EXPECT_EQ(s->length, 5);
    EXPECT_EQ(s->capacity, 6);
    // Passing null returns the string to having no text, with both counts at 0.
    string_setptr(s.s, nullptr);
    EXPECT_EQ(s->text, nullptr);
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(s->capacity, 0);
}

// --- values and texts -------------------------------------------------------------------------

TEST(StringValue, GetValueTextCopiesIntoTheBufferOrAllocates)
{
    Str s("abcdef");
    const struct {
        // The size includes the terminator: 4 leaves room for "abc" and 1 for the terminator
        // alone.
        t_atom_long size;
        const char* result;
    } cases[] = {{4, "abc"}, {1, ""}, {7, "abcdef"}, {50, "abcdef"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        // Filling the buffer with a letter means the terminator found later must have been written
        // by the call.
        memset(buffer, 'z', sizeof buffer);
        char* text = buffer;
        t_atom_long size = c.size;
        EXPECT_EQ(string_getvaluetext(s.s, &size, &text), 0);
        EXPECT_EQ(text, buffer);
        EXPECT_STREQ(text, c.result);
        // With a buffer supplied, the size stays as the caller gave it, even when the text is
        // shorter.
        EXPECT_EQ(size, c.size);
    }

    // A null pointer asks the function to allocate. It then reports 7, six letters and the
    // terminator, and the caller must free the block.
    char* text = nullptr;
    t_atom_long size = 0;
    EXPECT_EQ(string_getvaluetext(s.s, &size, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abcdef");
    EXPECT_EQ(size, 7);
    sysmem_freeptr(text);
}

TEST(StringValue, SetValueTextAndCopyCStr)
{
    Str s("abc");
    EXPECT_EQ(string_setvaluetext(s.s, "longer text"), 0);
    EXPECT_EQ(s.text(), "longer text");
    EXPECT_EQ(s->capacity, 12);
    char* copy = string_copycstr(s.s);
    EXPECT_STREQ(copy, "longer text");
    EXPECT_NE(copy, s->text);
    sysmem_freeptr(copy);

    Str none;
    // Absent text is copied as an allocated empty string, so the caller gets a block to free in
    // this case too.
    copy = string_copycstr(none.s);
    EXPECT_STREQ(copy, "");
    sysmem_freeptr(copy);
}

TEST(StringValue, GetValueOfParsesTheText)
{
    Str s("12 2.5 foo");
    long ac = 0;
    // Starting with a null pointer and a count of 0 makes the function allocate the atoms, which
    // the caller frees.
    atom* av = nullptr;
    EXPECT_EQ(string_getvalueof(s.s, &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    // The type follows the spelling: "12" becomes an integer atom, "2.5" a float and "foo" a
    // symbol.
    EXPECT_EQ(atom_gettype(av), atomtype_long);
    EXPECT_EQ(atom_getlong(av), 12);
    EXPECT_EQ(atom_getfloat(av + 1), 2.5);
    EXPECT_EQ(atom_getsym(av + 2), gensym("foo"));
    sysmem_freeptr(av);
}

TEST(StringValue, SetValueOfWritesTheAtomsText)
{
    Str s("old");
    atom atoms[3];
    atom_setlong(atoms, 1);
    atom_setsym(atoms + 1, gensym("foo"));
    atom_setfloat(atoms + 2, 2.5);
    EXPECT_EQ(string_setvalueof(s.s, 3, atoms), 0);
    EXPECT_EQ(s.text(), "1 foo 2.5");
    EXPECT_EQ(s->length, 9);
    // Nine bytes and a terminator, with no slack, so the append that follows has to grow the
    // block.
    EXPECT_EQ(s->capacity, 10);
    // The text is a block of the string's own: it can grow.
    string_append(s.s, " more");
    EXPECT_EQ(s.text(), "1 foo 2.5 more");
}

// --- copies -----------------------------------------------------------------------------------

TEST(StringCopies, CloneHasItsOwnBlockAndLock)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        Str s(locked ? string_new_lock("abc") : string_new("abc"));
        Str c(string_clone(s.s));
        EXPECT_EQ(c.text(), "abc");
        EXPECT_NE(c->text, s->text);
        EXPECT_EQ(c->flags, s->flags);
        if (locked) {
            ASSERT_NE(c->lock, nullptr);
            // A shared lock would tie the two strings together and would be left dangling when
            // either one is freed.
            EXPECT_NE(c->lock, s->lock);
        } else {
            EXPECT_EQ(c->lock, nullptr);
        }
        // Through the class: "object_clone".
        Str o(static_cast<t_string*>(object_clone(s.s)));
        EXPECT_EQ(o.text(), "abc");
        EXPECT_NE(o->text, s->text);
    }
    EXPECT_EQ(string_clone(nullptr), nullptr);
}

TEST(StringCopies, CloneToExisting)
{
    Str src("source text");
    Str dst(string_new_lock("x"));
    Str none;
    // Copying onto itself, a null on either side and a source without text are all refused, and
    // the destination keeps its "x".
    EXPECT_EQ(string_clone_to_existing(src.s, src.s), -1);
    EXPECT_EQ(string_clone_to_existing(nullptr, dst.s), -1);
    EXPECT_EQ(string_clone_to_existing(src.s, nullptr), -1);
    EXPECT_EQ(string_clone_to_existing(none.s, dst.s), -1);
    EXPECT_EQ(dst.text(), "x");
    EXPECT_EQ(string_clone_to_existing(src.s, dst.s), 0);
    EXPECT_EQ(dst.text(), "source text");
    EXPECT_NE(dst->text, src->text);
}

// --- blobs --------------------------------------------------------------------------------------

TEST(StringBlob, SerializeGivesTheTextWithItsTerminator)
{
    for (const char* text : {"abc", static_cast<const char*>(nullptr)}) {
        Str s(text);
        t_handle h = nullptr;
        EXPECT_EQ(string_serializeblob(s.s, &h), 0);
        ASSERT_NE(h, nullptr);
        // The size includes the terminator, so absent text becomes a blob of a single byte and
        // reads back as empty.
        EXPECT_EQ(sysmem_handlesize(h), text ? 4 : 1);
        EXPECT_STREQ(*h, text ? text : "");
        sysmem_freehandle(h);
    }
    Str s("x");
    EXPECT_EQ(string_serializeblob(s.s, nullptr), -1);
    t_handle h = nullptr;
    EXPECT_EQ(string_serializeblob(nullptr, &h), -1);
}

TEST(StringBlob, DeserializeTakesAtMostSizeMinusOneBytes)
{
    const struct {
        // The size counts the terminator. Size 4 stores three bytes; size 20 stops at the end of
        // the text but still gives a capacity of 20. Null text with a size makes an empty string.
        t_atom_long size;
        const char* text;
        t_kiv_err result;
        const char* stored;  // null: no text
        t_atom_long length, capacity;
    } cases[] = {
        {4, "abcdef", 0, "abc", 3, 4},
        {20, "abcdef", 0, "abcdef", 6, 20},
        {3, nullptr, 0, "", 0, 3},
        {0, "abcdef", -1, nullptr, 0, 0},
        {PTRDIFF_MAX, "abcdef", -1, nullptr, 0, 0},  // no block can be had
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The string starts with text to show that a failed call drops the old contents, unlike a
        // failed append or reserve, which keeps them.
        Str s("old text");
        EXPECT_EQ(string_deserializeblob(s.s, c.size, c.text), c.result);
        if (c.stored) {
            EXPECT_EQ(s.text(), c.stored);
        } else {
            EXPECT_EQ(s->text, nullptr);
        }
        EXPECT_EQ(s->length, c.length);
        EXPECT_EQ(s->capacity, c.capacity);
    }
}

// --- locking --------------------------------------------------------------------------------------

TEST(StringLocking, ReadersNeverSeeAHalfWrittenText)
{
    Str s(string_new_lock("aaaa"));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // Readers work on a copy, because a pointer into the string could be invalidated
                // by the writer's next replacement.
                char* copy = string_copycstr(s.s);
                std::string text(copy);
                sysmem_freeptr(copy);
                // Every text the writer makes is one letter repeated, four or 700 times.
                bool whole = (text.size() == 4 || text.size() == 700) &&
                             text.find_first_not_of(text[0]) == std::string::npos;
                if (!whole)
                    ++bad;
            }
        });
    }
    // Lengths of 4 and 700 make the writer alternate between small and large texts, so a mixed or
    // cut text shows up by letter or by length.
    const std::string longer(700, 'b');
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            string_replace(s.s, "aaaa");
        else
            string_replace(s.s, longer.c_str());
        string_wrlock(s.s);  // several steps under one lock
        // The variants without locking are used because the write lock is already held. Between
        // the clear and the append the text is empty, and a reader that saw this would count it as
        // bad, since size 0 is neither 4 nor 700.
        string_clear_nolock(s.s);
        string_append_nolock(s.s, i % 2 ? "cccc" : longer.c_str());
        string_wrunlock(s.s);
    }
    // Set only after the last write. The joins then make sure that no reader still uses the string
    // when it is freed, and that the count is final when it is checked.
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace

// Short texts live inside the object: every way of replacing or growing the text around that
// room's size must keep the bytes and free only real blocks.
TEST(StringEdit, TextsAroundTheShortSizeGrowAndAreReplaced)
{
    // The empty text, a dense run of sizes on either side of likely boundaries, and one far larger
    // size.
    for (size_t n : {0, 1, 22, 23, 24, 25, 30, 31, 32, 33, 100}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'a');
        {
            Str s(text.c_str());
            EXPECT_EQ(s.text(), text);
            EXPECT_EQ(s->capacity, t_atom_long(n + 1));
            string_append(s.s, "bc");
            EXPECT_EQ(s.text(), text + "bc");
        }
        {
            Str s(text.c_str());
            string_reserve(s.s, t_atom_long(n + 40));
            EXPECT_EQ(s.text(), text);
            // Doubling fits the reserved n + 40 bytes for sizes up to 33, where 66 is below 73. At
            // 100 it does not, so the block must grow while its own text is the source.
            string_append(s.s, string_getptr(s.s));
            EXPECT_EQ(s.text(), text + text);
        }
        {
            Str s(text.c_str());
            char* block = sysmem_newptr(4);
            // Four bytes, so the terminator is copied as well.
            std::memcpy(block, "xyz", 4);
            string_setptr(s.s, block);
            EXPECT_EQ(s.text(), "xyz");
            // The text moves from the block handed over back to one the string makes itself. The
            // handed-over block has to be released exactly once, and the room inside the object
            // not at all.
            EXPECT_EQ(string_setvaluetext(s.s, text.c_str()), 0);
            EXPECT_EQ(s.text(), text);
        }
    }
}
