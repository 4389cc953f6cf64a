// Fuzzes the search page's requests to the search sidebar's handler: the input's zero-separated
// words are a list message (a word starting with a digit becomes a number). A request is taken
// only for a known command, its arguments are never null, and an address handed to the system's
// web browser always begins "http://" or "https://".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "browser/search_requests.h"
#include "fuzz_support.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() <= 8; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<atom> av(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        if (!words[i].empty() && words[i][0] >= '0' && words[i][0] <= '9')
            atom_setlong(&av[i], std::atol(words[i].c_str()));
        else
            atom_setsym(&av[i], gensym(words[i].c_str()));
    }
    const t_searchrequest r = searchrequest_read(static_cast<long>(av.size()), av.data());
    if (!r.arg || !r.arg2)
        std::abort();
    static const char* const known[] = {"opendoc", "openref", "openhelp", "openwomref", "openfile", "openurl",
                                        "showpackage"};
    bool isknown = false;
    for (const char* name : known)
        isknown = isknown || words[0] == name;
    if (!isknown && r.action != SEARCHREQUEST_NONE)
        std::abort();
    if (r.action == SEARCHREQUEST_OPENURL &&
        strncasecmp(r.arg->name, "http://", 7) != 0 && strncasecmp(r.arg->name, "https://", 8) != 0)
        std::abort();
    if (words[0] == "openurl" && r.action != SEARCHREQUEST_OPENURL && r.action != SEARCHREQUEST_REFUSED)
        std::abort();
    return 0;
}
