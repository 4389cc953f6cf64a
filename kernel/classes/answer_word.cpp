// Which word of a method's call holds the pointer it answers through, by class and selector.
#include "kiv/answerword.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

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
    if (!c || !selector || !r.any.load(std::memory_order_acquire))
        return 0;
    std::shared_lock guard(r.lock);
    auto found = r.words.find({c, selector});
    return found == r.words.end() || found->second.second != m ? 0 : found->second.first;
}

}  // extern "C"
