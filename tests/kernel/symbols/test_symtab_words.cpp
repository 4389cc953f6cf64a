// Lookups that read names a word at a time: names that end at a page's last byte or fill a
// block of their exact size, names that share their first words, and bytes above 0x7f all
// find their own symbol.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kiv/symbol.h"
#include "symbols/symtab.h"

namespace {

// A page whose successor cannot be read: a name copied to its end faults if any byte past
// its terminator is read.
class PageEdge {
public:
    PageEdge()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (base_)
            mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~PageEdge()
    {
        if (base_)
            munmap(base_, 2 * page_);
    }
    bool ok() const { return base_ != nullptr; }

    // name copied so that its terminator is the page's last byte, shifted `back` bytes earlier.
    const char* at_end(const std::string& name, size_t back = 0)
    {
        char* p = base_ + page_ - (name.size() + 1) - back;
        std::memcpy(p, name.c_str(), name.size() + 1);
        return p;
    }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
};

TEST(GensymWords, NamesAtAPageEndFindTheirSymbol)
{
    PageEdge edge;
    ASSERT_TRUE(edge.ok());
    // Dynamic names of every length around the word sizes, one static name, the empty name.
    std::vector<std::string> names = {"", "bang", "thispatcher"};
    for (size_t n = 1; n <= 40; ++n)
        names.push_back("pe" + std::string(n, static_cast<char>('a' + n % 26)));
    for (const std::string& name : names) {
        symbol* s = gensym(name.c_str());
        ASSERT_NE(s, nullptr);
        for (size_t back : {0u, 1u, 3u, 7u, 8u, 9u}) {
            SCOPED_TRACE(name + " back " + std::to_string(back));
            EXPECT_EQ(gensym(edge.at_end(name, back)), s);
        }
        // A block of the name's exact size: under the address sanitizer, any byte read past
        // the terminator is reported.
        std::unique_ptr<char[]> exact(new char[name.size() + 1]);
        std::memcpy(exact.get(), name.c_str(), name.size() + 1);
        EXPECT_EQ(gensym(exact.get()), s) << name;
    }
}

TEST(GensymWords, NamesSharingTheirFirstWordsStayDistinct)
{
    // Pairs that differ in one byte only: at each place around the word boundaries, by length,
    // and by a byte above 0x7f.
    struct Case {
        std::string a, b;
    };
    std::vector<Case> cases;
    for (size_t len : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
        const std::string base = "sw" + std::string(len, 'q');
        for (size_t at = 0; at < base.size(); at += 3) {
            std::string other = base;
            other[at] = 'r';
            cases.push_back({base, other});
        }
        cases.push_back({base, base + "q"});
        cases.push_back({base, base.substr(0, base.size() - 1)});
        std::string high = base;
        high[base.size() - 1] = '\xe9';
        cases.push_back({base, high});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a + " / " + k.b);
        symbol* a = gensym(k.a.c_str());
        symbol* b = gensym(k.b.c_str());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        EXPECT_STREQ(a->name, k.a.c_str());
        EXPECT_STREQ(b->name, k.b.c_str());
        EXPECT_EQ(gensym(std::string(k.a).c_str()), a);
        EXPECT_EQ(gensym(std::string(k.b).c_str()), b);
    }
}

}  // namespace

namespace {

// A name made by gensym sits where every lookup looks for it: gensym_find, which hashes the
// name byte by byte, finds each new name of every length around the word sizes.
TEST(GensymWords, NewNamesAreFoundByTheByteWiseLookup)
{
    for (size_t n = 1; n <= 40; ++n) {
        for (const char last : {'k', '\xe9'}) {
            const std::string name = "b22nf" + std::string(n, static_cast<char>('a' + n % 26)) + last;
            SCOPED_TRACE(name);
            ASSERT_EQ(gensym_find(name.c_str()), nullptr);
            symbol* s = gensym(name.c_str());
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s->name, name.c_str());
            EXPECT_EQ(gensym_find(name.c_str()), s);
            EXPECT_EQ(gensym(name.c_str()), s);
        }
    }
}

}  // namespace
