// The table of named interface colours: the "jcolor" class, records by id and by label, reading
// and changing colours.
#include <cstring>

#include <juce_graphics/juce_graphics.h>

#include "colors/jcolor_internal.h"
#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jrgba_juce.h"
#include "kiv/symbol.h"

namespace kiv::styles {
namespace {

// These three stay null until jcolor_initclass runs. Code outside it should reach the tables
// through id_table and label_table, which make sure of that.
kivclass* s_jcolor_class = nullptr;
t_hashtab* s_jcolor_id2color = nullptr;
t_hashtab* s_jcolor_label2color = nullptr;

// The interned text, or null for none.
const char* interned(const char* text)
{
    // Records hold the symbol's text rather than the caller's pointer, so the caller's string need
    // not outlive the call and the record has nothing to free.
    return text ? gensym(text)->name : nullptr;
}

// Maps two category names to the ones the menus group by; any other, null included, passes through
// unchanged.
const char* stored_category(const char* category)
{
    if (category && std::strcmp(category, "Kiv Window") == 0)
        return "Kiv Console";
    if (category && std::strcmp(category, "Arvo") == 0)
        return "Arvo Theme Colors";
    return category;
}

// Keeps the label table pointing at x under its label only.
void relabel(t_jcolor* x, const char* label)
{
    if (x->label) {
        void* holder = nullptr;
        symbol* old = gensym(x->label);
        // Two records may share a label. If the entry now points at the other record, it must
        // stay, or that one could no longer be found by label.
        if (hashtab_lookup(s_jcolor_label2color, old, &holder) == 0 && holder == x)
            hashtab_chuckkey(s_jcolor_label2color, old);
    }
    x->label = label;
    // A null label leaves the record reachable by id only.
    if (label)
        hashtab_store(s_jcolor_label2color, gensym(label), x);
}

}  // namespace

t_hashtab* id_table()
{
    jcolor_initclass();
    return s_jcolor_id2color;
}

t_hashtab* label_table()
{
    jcolor_initclass();
    return s_jcolor_label2color;
}

// The id table is the sender, so only objects attached to it hear this. The record must be up to
// date before the call, because listeners read it while being notified.
void announce(symbol* id)
{
    static symbol* const s_color_modified = gensym("color_modified");
    object_notify(id_table(), s_color_modified, id);
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void jcolor_initclass(void)
{
    if (s_jcolor_class)
        return;
    s_jcolor_class = class_new("jcolor", nullptr, nullptr, sizeof(t_jcolor), nullptr, 0);
    class_register(gensym("nobox"), s_jcolor_class);
    // Both tables are made together with the class, so the single class check above covers them
    // too.
    s_jcolor_id2color = hashtab_new(0);
    s_jcolor_label2color = hashtab_new(0);
    // The id table owns the records. Without this flag the label table would claim them as well.
    hashtab_flags(s_jcolor_label2color, HASHTAB_FLAG_REFERENCE);
    // Makes the table reachable through the symbol's binding, without a call into this code.
    gensym("jcolor_id2color")->binding = s_jcolor_id2color;
}

t_jcolor* jcolor_new(symbol* id, const t_jrgba* on, const t_jrgba* off, t_atom_long flags, const char* label,
                     const char* category, const char* visibility)
{
    if (!id)
        return nullptr;
    jcolor_initclass();
    // A record already under the id is reused: pointers handed out earlier stay valid.
    t_jcolor* x = jcolor_lookup(id);
    if (!x) {
        x = static_cast<t_jcolor*>(object_alloc(s_jcolor_class));
        if (!x)
            return nullptr;
        x->id = id;
        // Only a new record is stored; a reused one is already under its id.
        hashtab_store(s_jcolor_id2color, id, x);
    }
    // From here on everything but the id is overwritten, for reused records too. A null label,
    // category or visibility therefore clears the old one instead of keeping it.
    x->oncolor = on ? *on : t_jrgba{};
    x->offcolor = off ? *off : t_jrgba{};
    x->flags = flags;
    x->category = interned(stored_category(category));
    x->visibility = interned(visibility);
    // Must go through relabel rather than a plain assignment, as it needs the old label to remove
    // the old table entry.
    relabel(x, interned(label));
    return x;
}

t_jcolor* jcolor_newnotify(symbol* id, const t_jrgba* on, const t_jrgba* off, t_atom_long flags,
                           const char* label, const char* category, const char* visibility)
{
    t_jcolor* x = jcolor_new(id, on, off, flags, label, category, visibility);
    // Plain jcolor_new stays silent; use this one when linked objects should follow the new colour
    // at once.
    if (x)
        announce(id);
    return x;
}

t_jcolor* jcolor_lookup(symbol* id)
{
    void* x = nullptr;
    // id_table creates the table if needed, so a lookup before any colour exists simply gives
    // null.
    return id && hashtab_lookup(id_table(), id, &x) == 0 ? static_cast<t_jcolor*>(x) : nullptr;
}

t_jcolor* jcolor_lookup_label(symbol* label)
{
    void* x = nullptr;
    return label && hashtab_lookup(label_table(), label, &x) == 0 ? static_cast<t_jcolor*>(x) : nullptr;
}

t_kiv_err jcolor_getcolor(symbol* id, t_jrgba* on, t_jrgba* off)
{
    const t_jcolor* x = jcolor_lookup(id);
    if (!x)
        return KIV_ERR_GENERIC;
    if (on)
        *on = x->oncolor;
    // With the flag set, `off` is left untouched and the call still succeeds, so a caller should
    // give it a value beforehand.
    if (off && !(x->flags & JCOLOR_FLAG_NOOFFCOLOR))
        *off = x->offcolor;
    return KIV_ERR_NONE;
}

t_kiv_err jcolor_setcolor(symbol* id, const t_jrgba* on, const t_jrgba* off)
{
    t_jcolor* x = jcolor_lookup(id);
    if (!x)
        return KIV_ERR_GENERIC;
    if (on)
        x->oncolor = *on;
    // An off colour is silently ignored for a record flagged as having none; the on colour is
    // still set.
    if (off && !(x->flags & JCOLOR_FLAG_NOOFFCOLOR))
        x->offcolor = *off;
    // Sent on every successful call, even when the colours are the same as before or both pointers
    // are null.
    announce(id);
    return KIV_ERR_NONE;
}

void jcolor_getnames(t_atom_long* count, symbol*** ids)
{
    if (!count || !ids)
        return;
    *count = 0;
    *ids = nullptr;
    // The caller receives the key array and frees it with sysmem_freeptr, as the label menus do.
    hashtab_getkeys(id_table(), count, ids);
}

}  // extern "C"

// Gives the on colour only, and leaves `colour` untouched when the id is unknown, so a caller can
// preset a fallback.
bool jcolor_getjucecolor(symbol* id, juce::Colour& colour)
{
    const t_jcolor* x = jcolor_lookup(id);
    if (!x)
        return false;
    colour = kiv::graphics::to_juce_colour(x->oncolor);
    return true;
}
