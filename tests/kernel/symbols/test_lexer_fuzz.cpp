// Fuzz target of the lexer: the first byte chooses the flags and the lexer, the rest is the
// text. Every atom read is written back with the formatter and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kernel/symbols/test_fuzz_support.h"

// Aborts on a broken rule, which ends the process in either build, so a fault cannot pass as a
// normal return.
KIV_FUZZ_TARGET(fuzz_lexer)
{
    // Without a first byte there is nothing to choose by, and size - 1 below would wrap around.
    if (size == 0)
        return 0;
    // The low five bits are the flags and the next one picks the older lexer: 0x0B gives flags 11
    // with the current rules.
    const long flags = data[0] & 0x1F;
    const long previous = cmdlex_setoldreadatom((data[0] & 0x20) != 0);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* p = text.data();
    const long end = static_cast<long>(text.size());
    long n = 0;
    atom a;
    std::vector<atom> atoms;
    for (;;) {
        const long before = n;
        if (!readatom_flags(token.data(), &p, &n, end, &a, flags))
            break;
        if (n <= before || n > end || std::strlen(token.data()) >= LEXER_TOKEN_SIZE)
            std::abort();  // every atom consumes text, and the token fits its buffer
        atoms.push_back(a);
    }
    if (n != end)
        std::abort();

    // Has to run before the loop that frees the objects, since the formatter reads the same atoms.
    // The written text is used and freed only when the call returns 0.
    for (long gettext_flags : {0L, 0x2L, 0x4L, 0x188L, 0x290L}) {
        long length = 0;
        char* written = nullptr;
        if (atom_gettext(static_cast<long>(atoms.size()), atoms.data(), &length, &written, gettext_flags) == 0) {
            text_toatomcount(written);
            sysmem_freeptr(written);
        }
    }
    for (const atom& x : atoms) {
        atom_string(&x);
        if (x.a_type == atomtype_object)
            object_free(x.a_w.w_obj);
    }
    // In the GoogleTest build other inputs and tests follow in the same process.
    cmdlex_setoldreadatom(previous);
    return 0;
}

#ifndef KIV_LIBFUZZER

#include <gtest/gtest.h>

#include "kernel/objects/object_test_support.h"

TEST(LexerFuzz, SeedsAndMutationsReadWithoutFault)
{
    // The explicit length of 1 keeps a zero first byte, which a plain C string would drop. Two
    // seeds hold runs longer than one token.
    const std::vector<std::string> seeds = {
        std::string("\x00", 1) + "foo 1 2.5 ; $1 $1-x \"a b\" c,d",
        std::string("\x02", 1) + "a;b \\$1 0x1F -0x1F 007 1.2.3 - . +5 1e5",
        std::string("\x04", 1) + "abc\r\ndef \"x\ny\" \\",
        std::string("\x08", 1) + "big \"quoted\" $2 12 .5 -.",
        std::string("\x10", 1) + "\"keep\" \"them\"",
        std::string("\x20", 1) + "\"abc\" \"a b\" \"; x,y \"x,y\"",
        std::string("\x0B", 1) + "\xC3\xA9t\xC3\xA9 \xD5\x80 ;;,,",
        std::string("\x00", 1) + std::string(33000, 'a') + "\\" + std::string(10, '"'),
        std::string("\x20", 1) + "\"" + std::string(32770, 'q') + "\"",
    };
    kiv::test::run_fuzz(fuzz_lexer, seeds, 600);
}

#endif
