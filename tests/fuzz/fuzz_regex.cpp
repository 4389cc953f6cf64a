// Fuzz target of the regular-expression class: the input is split at its first two zero
// bytes into a pattern, a substitution template and a subject; the pattern is compiled and,
// when it compiles, every match is found and the subject substituted.
#include <cstdint>
#include <string>

#include "kiv/kernel.h"
#include "fuzz_support.h"
#include "regex/kivpcre.h"

namespace {

void set_up_once()
{
    static const bool done = [] {
        kiv::fuzz::start_quiet();
        return kiv::regex::kivpcre_init() == 0;
    }();
    (void)done;
}

// The next zero-terminated part of the input, at most limit bytes.
std::string take(const uint8_t*& data, size_t& size, size_t limit)
{
    std::string part;
    while (size > 0 && *data != 0) {
        if (part.size() < limit)
            part += static_cast<char>(*data);
        ++data;
        --size;
    }
    if (size > 0) {
        ++data;
        --size;
    }
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    const std::string pattern = take(data, size, 512);
    const std::string templ = take(data, size, 512);
    const std::string subject = take(data, size, 4096);
    auto* x = static_cast<object*>(object_new(gensym("nobox"), gensym("kivpcre"), pattern.c_str(), templ.c_str()));
    if (!x)
        return 0;
    t_atomarray* matches = nullptr;
    t_string* replaced = nullptr;
    if (kiv::regex::kivpcre_execute(x, subject.c_str(), &matches, &replaced) == 0) {
        object_free(matches);
        object_free(replaced);
    }
    object_free(x);
    return 0;
}
