// Fuzzes the reader of the user history's file: the input is the text of a
// "userhistory.kivpref". Every input is read or refused cleanly; what is read has, per key, the
// dates n ... 1 in order, and writing it and reading that again gives the same entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appobject/userhistory_file.h"
#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/path.h"

namespace {

void check_dates(const std::vector<kiv::app::KeyHistory>& keys)
{
    for (const auto& h : keys) {
        const auto n = t_atom_long(h.entries.size());
        if (n == 0 || h.counter != n)
            std::abort();
        for (t_atom_long j = 0; j < n; ++j)
            if (h.entries[size_t(j)].date != n - j || !h.entries[size_t(j)].text || !h.entries[size_t(j)].kind ||
                !h.entries[size_t(j)].othertext)
                std::abort();
    }
}

bool same(const std::vector<kiv::app::KeyHistory>& a, const std::vector<kiv::app::KeyHistory>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].key != b[k].key || a[k].entries.size() != b[k].entries.size())
            return false;
        for (size_t i = 0; i < a[k].entries.size(); ++i) {
            const auto& x = a[k].entries[i];
            const auto& y = b[k].entries[i];
            if (x.text != y.text || x.kind != y.kind || x.othertext != y.othertext || x.date != y.date)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (!kiv::fuzz::input_as_file(data, size, "userhistory.kivpref", &path, &name[0]))
        return 0;
    t_dictionary* read = nullptr;
    if (dictionary_read(name, path, &read) != 0 || !read)
        return 0;
    const auto keys = kiv::app::userhistory_fromdictionary(read);
    object_free(read);
    check_dates(keys);
    t_dictionary* written = kiv::app::userhistory_todictionary(keys);
    if (!written)
        std::abort();
    const auto again = kiv::app::userhistory_fromdictionary(written);
    object_free(written);
    if (!same(keys, again))
        std::abort();
    return 0;
}
