// The regular-expression class: every match with its groups, the substituted text, and the
// errors of bad patterns, bad references and too many groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "objects/objects_test_support.h"
#include "regex/kivpcre.h"

namespace {

using kiv::test::console;

// The matches as text: each match's atom ("i:42" for an integer, the text for a symbol),
// followed by its groups in brackets; matches separated by " | ".
std::string render(t_atomarray* matches)
{
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(matches, &ac, &av);
    std::string out;
    for (long i = 0; i < ac; ++i) {
        if (atomisatomarray(&av[i])) {
            out += " [" + render(static_cast<t_atomarray*>(atom_getobj(&av[i]))) + "]";
            continue;
        }
        if (i > 0)
            out += " | ";
        out += av[i].a_type == atomtype_long ? "i:" + std::to_string(av[i].a_w.w_long) : kiv::test::atom_text(av[i]);
    }
    return out;
}

// A kivpcre object made by name, freed with the test.
class Regex {
public:
    explicit Regex(const char* pattern, const char* templ = nullptr)
        : x_(static_cast<object*>(object_new(gensym("nobox"), gensym("kivpcre"), pattern, templ)))
    {
    }
    ~Regex() { object_free(x_); }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The result code; matches and substituted text in the out strings.
    t_atom_long run(const char* subject, std::string* matches, std::string* subst = nullptr)
    {
        t_atomarray* result = nullptr;
        t_string* replaced = nullptr;
        auto rc = reinterpret_cast<t_atom_long>(
            object_method(x_, gensym("execute"), subject, &result, subst ? &replaced : nullptr));
        if (result) {
            *matches = render(result);
            object_free(result);
        }
        if (replaced) {
            *subst = string_getptr(replaced);
            object_free(replaced);
        }
        return rc;
    }
    object* get() const { return x_; }

private:
    object* x_;
};

// A pattern, a subject and what the test expects of them.
struct PatternRow {
    const char* pattern;
    const char* subject;
    const char* expected;
};

TEST(Kivpcre, FindsEveryMatchWithItsGroups)
{
    const PatternRow rows[] = {
        {"a(b)?", "xabxa", "ab [b] | a"},
        // Empty matches at 0 and 1; not the one at the end.
        {"x*", "ab", " | "},
        {"\\d+", "42", "i:42"},
        {"[\\d.]+", "x 2.5 7", "2.5 | i:7"},
        {"(a)|(b)", "ab", "a [a] | b [ | b]"},
        {"(\\w+)@(\\w+)", "me@here you@there", "me@here [me | here] | you@there [you | there]"},
        {"é+", "aéé b é", "éé | é"},
    };
    for (const PatternRow& r : rows) {
        Regex re(r.pattern);
        std::string got;
        EXPECT_EQ(re.run(r.subject, &got), 0) << r.pattern;
        EXPECT_EQ(got, r.expected) << r.pattern << " on " << r.subject;
    }
}

TEST(Kivpcre, EmptyMatchesStepOverWholeCharacters)
{
    const PatternRow rows[] = {
        {"x*", "ab", "<>a<>b"},
        // One UTF-8 character of two bytes: one step.
        {"x*", "\xC3\xA9z", "<>\xC3\xA9<>z"},
        // CR LF is one newline when the convention allows it, else two characters.
        {"(*CRLF)x*", "\r\na", "<>\r\n<>a"},
        {"(*ANYCRLF)x*", "\r\na", "<>\r\n<>a"},
        {"(*LF)x*", "\r\na", "<>\r<>\n<>a"},
        {"(*CR)x*", "\r\na", "<>\r<>\n<>a"},
    };
    for (const PatternRow& r : rows) {
        Regex re(r.pattern, "<>");
        std::string matches;
        std::string out;
        EXPECT_EQ(re.run(r.subject, &matches, &out), 0) << r.pattern;
        EXPECT_EQ(out, r.expected) << r.pattern;
    }
}

TEST(Kivpcre, SubstitutesTemplateReferences)
{
    struct Row {
        const char* pattern;
        const char* templ;
        const char* subject;
        const char* expected;
        const char* error;  // "" when none
    };
    const Row rows[] = {
        {"(\\d+)", "[%1]", "a1b22", "a[1]b[22]", ""},
        {"(\\d+)", "100%%", "a1", "a100%", ""},
        {"(\\d+)", "x%2", "a1b22", "ax2bx2", "only 1 backreferences in result\n"},
        {"\\d+", "<%1>", "a1", "a<1>", "only 0 backreferences in result\n"},
        {"(\\d+)", "%0|%q|%", "a1", "a|%q|%", ""},
        {"(a)(b)", "%0x2%1", "ab", "ba", ""},
        {"(\\d+)\\.(\\d+)", "%2.%1", "v1.25", "v25.1", ""},
        {"(x)", "%99999999999999999999999", "x", "99999999999999999999999", "only 1 backreferences in result\n"},
        {"q", "-", "no match here", "", ""},
    };
    for (const Row& r : rows) {
        Regex re(r.pattern, r.templ);
        console().take();
        std::string matches;
        std::string out;
        const t_atom_long rc = re.run(r.subject, &matches, &out);
        EXPECT_EQ(rc, *r.expected ? 0 : -1) << r.templ;
        EXPECT_EQ(out, r.expected) << r.templ;
        EXPECT_EQ(console().first_error(), r.error) << r.templ;
    }
}

TEST(Kivpcre, AFailedCompileKeepsTheEarlierPattern)
{
    Regex re("b+");
    console().take();
    object_method(re.get(), gensym("set"), "a(");
    EXPECT_EQ(console().first_error().rfind("PCRE compile error ", 0), 0u);
    std::string got;
    EXPECT_EQ(re.run("abbc", &got), 0);
    EXPECT_EQ(got, "bb");

    Regex none("(");
    EXPECT_EQ(console().first_error().rfind("PCRE compile error ", 0), 0u);
    EXPECT_EQ(none.run("(", &got), -1);
}

TEST(Kivpcre, APatternThatCanSplitACharacterIsRefused)
{
    Regex re("b");
    console().take();
    object_method(re.get(), gensym("set"), "\\C");
    EXPECT_EQ(console().first_error().rfind("PCRE compile error ", 0), 0u);
    std::string got;
    EXPECT_EQ(re.run("\xC3\xA9z b", &got), 0);
    EXPECT_EQ(got, "b");
}

TEST(Kivpcre, OneObjectMatchesOnSeveralThreadsAtOnce)
{
    Regex re("(\\d+)-([a-z]+)");
    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string word(20 + 13 * t, static_cast<char>('a' + t));
            const std::string number = std::to_string(1000 * (t + 1));
            const std::string subject = number + "-" + word + " " + number + "-" + word;
            const std::string pair = number + "-" + word + " [i:" + number + " | " + word + "]";
            const std::string expected = pair + " | " + pair;
            for (int i = 0; i < 300; ++i) {
                std::string got;
                if (re.run(subject.c_str(), &got) != 0 || got != expected)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Kivpcre, NoPatternNoMatchAndBadSubjectAnswerNegative)
{
    Regex none(nullptr);
    std::string got;
    EXPECT_EQ(none.run("abc", &got), -1);
    Regex re("z");
    EXPECT_EQ(re.run("abc", &got), -1);
    // Not UTF-8: the library's own error code.
    EXPECT_LT(re.run("\xFF\xFE", &got), -1);
    // The template can be removed again.
    Regex templ("b", "B");
    std::string out = "untouched";
    object_method(templ.get(), gensym("set_substitution_string"), nullptr);
    EXPECT_EQ(templ.run("abc", &got, &out), 0);
    EXPECT_EQ(out, "untouched");
}

TEST(Kivpcre, MoreGroupsThanTheMatchDataHoldsAreCut)
{
    std::string pattern;
    std::string subject;
    for (int i = 0; i < 300; ++i) {
        pattern += "(a)";
        subject += "a";
    }
    Regex re(pattern.c_str(), "%255");
    console().take();
    std::string got;
    std::string out;
    EXPECT_EQ(re.run(subject.c_str(), &got, &out), 0);
    EXPECT_EQ(console().first_error(), "too many substrings, raz: 255\n");
    EXPECT_EQ(out, "a");
    // The whole match and 255 groups.
    EXPECT_EQ(std::count(got.begin(), got.end(), '|'), 254);
}

TEST(Kivpcre, SubstitutionKeepsLongTextBetweenMatchesWhole)
{
    const std::string gap(40000, 'b');
    const std::string subject = "1" + gap + "2" + gap;
    Regex re("\\d", "<%0>");
    std::string got;
    std::string out;
    EXPECT_EQ(re.run(subject.c_str(), &got, &out), 0);
    EXPECT_EQ(out, "<>" + gap + "<>" + gap);
}

TEST(Kivpcre, LongMatchesAreCutOnAWholeCharacter)
{
    std::string subject(32766, 'a');
    subject += "\xC3\xA9";  // 32,768 bytes: the last character does not fit
    Regex re(".+");
    std::string got;
    EXPECT_EQ(re.run(subject.c_str(), &got), 0);
    EXPECT_EQ(got, std::string(32766, 'a'));
}

}  // namespace

namespace {

// A search the library stops at its match limit posts the error and keeps the matches found
// before it.
TEST(Kivpcre, AMatchLimitStopPostsTheErrorAndKeepsEarlierMatches)
{
    Regex r("x|(a+)+b");
    const std::string subject = "x x " + std::string(40, 'a') + "c";
    console().take();
    std::string matches;
    EXPECT_EQ(r.run(subject.c_str(), &matches), 0);
    EXPECT_EQ(matches, "x | x");
    EXPECT_EQ(console().first_error(), "PCRE match error match limit exceeded");

    // Stopped before anything was found: the library's error, posted too.
    console().take();
    matches.clear();
    EXPECT_LT(r.run(subject.substr(4).c_str(), &matches), -1);
    EXPECT_EQ(console().first_error(), "PCRE match error match limit exceeded");
}

// A pattern slow at every start position over a long subject stops within the scan's budget
// with the matches found so far, instead of holding the thread for the square of the length.
TEST(Kivpcre, AWholeScanStopsWhenItsBudgetIsSpent)
{
    struct Case {
        const char* pattern;
        const char* first;
        const char* about;
    };
    const Case cases[] = {
        {"(?=[^z]*z)a", "a", "every match looks to the end"},
        {"q|(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(?=[^z]*y)|a(?=[^z]*y)", "q", "after one match, none at any position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        Regex r(c.pattern);
        const std::string long_subject = std::string(c.first) + std::string(200000, 'a') + "z";
        console().take();
        std::string matches;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(r.run(long_subject.c_str(), &matches), 0);
        // A hang detector, not a speed check: unbounded, the search would not end.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(matches.substr(0, 1), c.first);
        EXPECT_EQ(console().first_error().rfind("search stopped after 250 ms, with ", 0), 0u)
            << console().first_error();
    }
}

}  // namespace
