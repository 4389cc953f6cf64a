// Shared by the legacy text sources.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "kiv/atom.h"
#include "kiv/jpatcher.h"
#include "kiv/symbol.h"
#include "tree/tree_depth.h"

namespace kiv::patcher::legacy {

// A symbol bound to a value for a scope; the earlier binding comes back on every way out.
// Stored atomically: objects made on other threads read the bindings of "#P" and "#B".
class Binding {
public:
    Binding(symbol* s, void* value) : m_symbol(s), m_saved(s->binding) { bind(value); }
    ~Binding() { bind(m_saved); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    // The value, freed meanwhile, is not put back: null is.
    void forget(void* gone)
    {
        if (m_saved == gone)
            m_saved = nullptr;
    }

private:
    void bind(void* value) { std::atomic_ref<void*>(m_symbol->binding).store(value, std::memory_order_release); }

    symbol* m_symbol;
    void* m_saved;
};

inline bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// The atom as a number; 0 for an atom that is not one (or past the end).
inline double number_at(t_atom_long argc, const atom* argv, t_atom_long i)
{
    return i < argc && argv && is_number(argv + i) ? atom_getfloat(argv + i) : 0.0;
}

// After legacy text named `name` was evaluated with "#P" and "#B" bound as given: patchers the
// text opened and did not "pop" are popped (innermost first), the bindings are put back, and
// the outermost of them is returned (with an error posted) in place of `made`. An answer that
// is not the object the text made last (a message answering no object) gives null.
void* finish_text(const char* name, void* bound_patcher, void* bound_box, void* made);

// The most patchers a text may have open at once: its outermost patcher and the subpatchers
// nested in it, all within reach of the tree walks (loadbang) from the outermost.
constexpr std::size_t kMaxOpenPatchers = kMaxTreeDepth;

// While legacy text is evaluated: a subpatcher the text finishes inside another patcher it
// made is offered to the box line that follows in that patcher, for a "p" or "patcher" box to
// take. An offer nobody took is reported and the subpatcher freed at the next box line of that
// patcher, at its "pop", or when the text ends. Scopes nest (an older text file read while
// another is read); the innermost holds the offers.
class ReadingText {
public:
    // `name` (kept, not copied) names the text in errors.
    explicit ReadingText(const char* name = nullptr);
    ~ReadingText();
    ReadingText(const ReadingText&) = delete;
    ReadingText& operator=(const ReadingText&) = delete;

    ReadingText* m_enclosing;
    std::unordered_set<void*> m_made;  // the patchers the text made (or pastes into)
    t_jpatcher* m_parent = nullptr;    // the open offer: the patcher it is made to ...
    t_jpatcher* m_sub = nullptr;       // ... and the subpatcher offered
    bool m_box_line = false;           // a box line of m_parent is being made
    bool m_closing = false;            // the text ended: patchers left open are being popped

    const char* m_name;
    std::vector<t_jpatcher*> m_open;   // the patchers the text opened and has not popped, innermost last
    std::size_t m_refused = 0;         // patchers opened past kMaxOpenPatchers whose "pop" is to come

    // While m_refused, the receivers of the text's lines ("#N", "#P", "#X", "#Q") are bound to
    // skippers that take those lines unseen; what they were bound to before comes back after.
    static constexpr std::size_t kSkippedReceivers = 4;
    std::array<object*, kSkippedReceivers> m_skippers{};
    std::array<void*, kSkippedReceivers> m_bound_before{};
};

// A box line of the patcher is being made: a "p" box it makes may take the offer; afterwards
// an offer it did not take is dropped.
class BoxLine {
public:
    BoxLine(t_jpatcher* p, symbol* kind);
    ~BoxLine();
    BoxLine(const BoxLine&) = delete;
    BoxLine& operator=(const BoxLine&) = delete;

private:
    t_jpatcher* m_patcher;
    ReadingText* m_reading = nullptr;
};

// The text ended: the patchers it left open are popped without being offered (the text's end
// is reported once for all of them).
void closing_text();

// A patcher the text made with "vpatcher", or the one it pastes into.
void note_made(void* patcher);

// The text being read on this thread; null outside a text.
ReadingText* reading_text();

// Before "vpatcher" opens a patcher: false when the text has kMaxOpenPatchers open already. The
// refused patcher's lines, down to its "pop", are then skipped, and the error is posted once.
bool may_open_patcher();

// A patcher "vpatcher" opened.
void opened_patcher(t_jpatcher* p);

// Before "pop" finishes the patcher: false (with an error) when the text being read did not
// open it or has closed it, a "pop" with no patcher of the text open.
bool may_pop_patcher(t_jpatcher* p);

// The text ended: the patchers it opened and left open, innermost first, which it no longer
// holds open (closing_text first: their "pop" is allowed); lines still being skipped stop.
std::vector<t_jpatcher*> patchers_left_open();

// The text is done with: lines still being skipped stop and the skippers are freed.
void release_skippers(ReadingText& r);

// "pop" of the patcher: an offer made to it is dropped, and the patcher itself, when made inside
// another patcher of the text and held by no box, is offered to that patcher.
void offer_popped(t_jpatcher* p, void* parent);

}  // namespace kiv::patcher::legacy
