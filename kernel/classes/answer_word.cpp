// Which word of a method's call holds the pointer it answers through, by class and selector.
#include "kiv/answerword.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"

namespace {

struct AnswerWords {
    std::shared_mutex lock;
    // The word, and the method marked (a class made later at the same address, with another
    // method of the selector, is not taken for it).
    std::map<std::pair<const kivclass*, const symbol*>, std::pair<t_atom_long, method>> words;
    std::atomic<bool> any{false};
};

AnswerWords& answer_words()
{
    static AnswerWords r;
    return r;
}

constexpr t_atom_long kMaxAnswerWord = 8;

// Selectors whose private ("cant") methods answer through a pointer in every class that has
// one, by the word that holds it (the last one when there are several). Selectors some class
// answers by return ("getwind" of windows, "getname" of attributes, "updatecommand" of the font
// panel ...) are marked per class.
constexpr std::pair<std::string_view, t_atom_long> kConventionalWords[] = {
    {"appendtogroup_withboxes", 4}, {"assist", 4}, {"autocompletion_query", 7}, {"baglines", 3},
    {"boxcomponent", 2}, {"boxspan", 4}, {"canvastoscreen", 4}, {"createcomponent", 1},
    {"currenttabpatcherview", 1}, {"deleteinport", 3}, {"deleteoutport", 3}, {"endlognewgroups", 2},
    {"errorstring", 2}, {"findconnected", 4}, {"fontfixwidth", 3}, {"getargumentinfo", 3}, {"getattributeinfo", 3},
    {"getbounds", 1}, {"getboxes", 2}, {"getboxnames", 2}, {"getcolorinfo", 3}, {"getcomponent", 1},
    {"getcomponentpeer", 1}, {"getcontainedcomponent", 2}, {"getcurrentvalue", 2}, {"getdescription", 3},
    {"getdevicescalefactor", 1}, {"getdrawerwidth", 1}, {"getdspchain", 1}, {"getfilesquery", 1},
    {"getfindflags", 1}, {"getfindtext", 1}, {"getframecomponent", 1}, {"getframecomponent_nosearch", 1},
    {"getholder", 1}, {"getlayoutinfo", 6}, {"getlocked", 1}, {"getmenuclassname", 1}, {"getnametextandicon", 4},
    {"getneighbors", 6}, {"getnextloadbang", 1}, {"getplugdevice", 1}, {"getremap", 4}, {"getrevertvalues", 2},
    {"getsaverect", 1}, {"gettextptr", 2}, {"gettoolbaritemcanvasbounds", 2},
    {"gettoolbaritemcanvasboundsandbar", 3}, {"gettoolbaritemscreenbounds", 2},
    {"gettoolbaritemscreenboundsandbar", 3}, {"gettransforms", 2}, {"getvisiblecanvasrect", 1}, {"getvnewobj", 1},
    {"getvnewobjparent", 1}, {"helpname", 1}, {"inletinfo", 3}, {"isindrop", 1}, {"lookup_key1", 2},
    {"lookup_key2", 2}, {"lookup_key2_approximate", 3}, {"mappingoverlaycomponent", 1}, {"measuretext", 3},
    {"menulist", 1}, {"nativewindow", 1}, {"okclose", 2}, {"opname", 1}, {"parse_len", 3}, {"patchercomponent", 1},
    {"patchercontentcomponent", 1}, {"quantizetozoom", 2}, {"removalwoulddeletegroup", 3},
    {"removefromgroup_withboxes", 4}, {"replacenametext", 6}, {"rootpatcherview", 1}, {"screentocanvas", 4},
    {"selectdropped", 1}, {"sendboxattr", 1}, {"style_getparent", 2}, {"synced_remote_index", 1},
    {"todictionary", 1}, {"transform_changedattrs_enable", 2}, {"transfprm_subpatcher_enable", 2}, {"traverse", 3},
    {"traverseunique", 4}, {"wantslivesearch", 2},
};

// The conventional selectors as symbols, sorted by address: a call looks its selector up by
// pointer (symbols are unique per text) instead of comparing texts.
struct ConventionalSymbols {
    std::vector<std::pair<const symbol*, t_atom_long>> words;
    ConventionalSymbols()
    {
        words.reserve(std::size(kConventionalWords));
        for (const auto& [name, word] : kConventionalWords)
            if (const symbol* s = gensym(std::string(name).c_str()))
                words.emplace_back(s, word);
        std::sort(words.begin(), words.end());
    }
};

const ConventionalSymbols& conventional_symbols()
{
    static const ConventionalSymbols table;
    return table;
}

t_atom_long conventional_word(kivclass* c, symbol* s, method m)
{
    const auto& words = conventional_symbols().words;
    const auto found = std::lower_bound(words.begin(), words.end(), s,
                                        [](const auto& entry, const symbol* key) { return entry.first < key; });
    if (found == words.end() || found->first != s)
        return 0;
    const messlist* e = kiv::objects::class_lookup_entry(c, s);
    return e && e->method == m && e->types[0] == atomtype_cant ? found->second : 0;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err class_method_answersthrough(kivclass* c, const char* selector, t_atom_long word)
{
    if (!c || !selector || word < 1 || word > kMaxAnswerWord)
        return -1;
    symbol* s = gensym(selector);
    messlist* e = kiv::objects::class_lookup_entry(c, s);
    if (!e || !e->method)
        return -1;
    method m = e->method;
    AnswerWords& r = answer_words();
    std::unique_lock guard(r.lock);
    r.words[{c, s}] = {word, m};
    r.any.store(true, std::memory_order_release);
    return 0;
}

KIV_EXPORT t_atom_long class_method_answerword(kivclass* c, symbol* selector, method m)
{
    AnswerWords& r = answer_words();
    if (!c || !selector)
        return 0;
    if (!r.any.load(std::memory_order_acquire))
        return conventional_word(c, selector, m);
    {
        std::shared_lock guard(r.lock);
        if (auto found = r.words.find({c, selector}); found != r.words.end())
            return found->second.second != m ? 0 : found->second.first;
    }
    return conventional_word(c, selector, m);
}

}  // extern "C"
