// The per-thread text buffers stay usable, and leak nothing, for thread-local destructors
// that run after the buffers' own clean-up (run under the leak checker to see a leak).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kiv/atombuf.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kernel/symbols/test_lexer_support.h"

namespace {

using kiv::test::S;

const std::string& long_name()
{
    static const std::string name = std::string(3000, 'n') + " " + std::string(3000, 'm');
    return name;
}

std::string shown_by_atom_string()
{
    atom a = S(long_name());
    return atom_string(&a);
}

std::string quoted(char* (*quote)(char*))
{
    std::string text = long_name().substr(2990, 20);
    return quote(text.data());
}

std::string atombuf_text_of_long_name()
{
    atom a = S(long_name());
    atombuf* x = atombuf_new(1, &a);
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    std::string out = atombuf_totext(x, h, &size) == 0 ? std::string(*h, size) : "<error>";
    sysmem_freehandle(h);
    atombuf_free(x);
    return out;
}

// Made on the thread before the kernel's buffers, so destroyed after them.
struct LateUser {
    std::string (*use)() = nullptr;
    std::string* result = nullptr;
    ~LateUser()
    {
        if (use)
            *result = use();
    }
};

TEST(ThreadBufferAtThreadExit, UsersAfterTheBuffersAreGoneGetTheSameText)
{
    const struct {
        const char* name;
        std::string (*use)();
    } cases[] = {
        {"atom_string", &shown_by_atom_string},
        {"quotestring", [] { return quoted(&quotestring); }},
        {"mayquote", [] { return quoted(&mayquote); }},
        {"atombuf_totext", &atombuf_text_of_long_name},
    };
    for (const auto& c : cases) {
        std::string during;
        std::string late;
        std::thread t([&] {
            thread_local LateUser user;
            user.use = c.use;
            user.result = &late;
            during = c.use();
        });
        t.join();
        EXPECT_FALSE(during.empty()) << c.name;
        EXPECT_EQ(late, during) << c.name;
    }
}

}  // namespace
