// Links in the error bar: "kiv:" links send one command to the application object.
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jerrorbar.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

constexpr char kScheme[] = "kiv:";

// Only a link that a listed record of the patcher carries is followed.
bool carried(t_jpatcher* p, const char* link)
{
    for (t_atom_long i = 0, n = jpatcher_obtrusiveerror_count(p); i < n; ++i) {
        auto d = static_cast<t_dictionary*>(linklist_getindex(p->obtrusive, i));
        for (const char* key : {"linktext", "hyperlink"}) {
            const char* text = nullptr;
            if (dictionary_getstring(d, gensym(key), &text) == 0 && text && std::strcmp(text, link) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" void jpatcher_obtrusiveerror_linkclicked(t_jpatcher* p, void*, const char* linktext)
{
    using namespace kiv::patcher;
    const size_t scheme = sizeof kScheme - 1;
    if (!p || !linktext || std::strncmp(linktext, kScheme, scheme) != 0 || !carried(p, linktext))
        return;
    // A selector word and at most one more word, sent as a symbol: a link names one command,
    // it does not carry arbitrary messages.
    std::istringstream in(linktext + scheme);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    auto app = static_cast<object*>(gensym("kiv")->binding);
    if (words.empty() || words.size() > 2 || !app || !kiv::objects::live_object_usable(app))
        return;
    atom arg;
    if (words.size() == 2)
        atom_setsym(&arg, gensym(words[1].c_str()));
    object_method_typed(app, gensym(words[0].c_str()), static_cast<t_atom_long>(words.size() - 1), &arg, nullptr);
}
