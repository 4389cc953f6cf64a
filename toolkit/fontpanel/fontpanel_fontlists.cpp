// The recent and favourite font names: dictionaries whose keys, in order of addition, are the
// names, read from and written to the preferences folder.
#include "fontpanel/fontpanel_object.h"
#include "kiv/jfont.h"
#include "kiv/json.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::fontpanel {
namespace {

constexpr const char* kRecentFile = "recentfonts.kivfonts";
constexpr const char* kFavoritesFile = "favoritefonts.kivfonts";
constexpr long kMaxRecent = 20;

// Symbols are unique for their text, so comparing with this pointer is enough to detect an empty
// name.
symbol* empty()
{
    static symbol* const s = gensym("");
    return s;
}

// Zero stands for no folder; reading then starts with empty lists and shutdown writes nothing.
short preferences_folder()
{
    short path = 0;
    return preferences_path(nullptr, 1, &path) == 0 ? path : 0;
}

// A list that cannot be read is replaced by a new, empty one. The caller owns the result.
t_dictionary* read_list(short folder, const char* file)
{
    t_dictionary* d = nullptr;
    if (folder && dictionary_read(file, folder, &d) == 0 && d)
        return d;
    return dictionary_new();
}

// The key at the index in order of addition (negative: from the end), or null.
symbol* key_at(t_dictionary* d, long index)
{
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0)
        return nullptr;
    // With five keys, -1 becomes 4, the newest. An index still out of range, such as -6, gives
    // null.
    if (index < 0)
        index += n;
    symbol* key = index >= 0 && index < n ? keys[index] : nullptr;
    dictionary_freekeys(d, n, keys);
    return key;
}

}  // namespace

// recent_fixed is left alone here, as fontpanel_getrecent builds it on demand.
void lists_read(t_fontpanel* x)
{
    const short folder = preferences_folder();
    x->recent = read_list(folder, kRecentFile);
    x->favorites = read_list(folder, kFavoritesFile);
}

void lists_free(t_fontpanel* x)
{
    for (t_dictionary** d : {&x->recent, &x->recent_fixed, &x->favorites}) {
        if (*d)
            object_free(*d);
        *d = nullptr;
    }
}

// A name already listed keeps its place. After a new selection the first new font is appended and
// clears targets_changed; a second new font tried on that selection then replaces the first.
void addrecent(t_fontpanel* x, symbol* name)
{
    if (!name || name == empty() || !x->recent)
        return;
    if (!dictionary_hasentry(x->recent, name)) {
        // Trying font after font on one selection keeps only the last one tried.
        if (!x->targets_changed)
            if (symbol* last = key_at(x->recent, -1))
                dictionary_deleteentry(x->recent, last);
        dictionary_appendsym(x->recent, name, empty());
        x->targets_changed = 0;
    }
    // A loop, because a list read from disk may exceed the limit by more than one.
    while (dictionary_getentrycount(x->recent) > kMaxRecent) {
        symbol* oldest = key_at(x->recent, 0);
        // Without a key nothing can be deleted, and the loop would not end.
        if (!oldest)
            break;
        dictionary_deleteentry(x->recent, oldest);
    }
}

}  // namespace kiv::toolkit::fontpanel

using namespace kiv::toolkit::fontpanel;

// The returned dictionary belongs to the panel object, so callers must not free it. The
// fixed-width list is rebuilt on each request, which invalidates the one handed out before.
t_dictionary* fontpanel_getrecent(long fixedonly)
{
    t_fontpanel* x = instance();
    if (!x)
        return nullptr;
    if (!fixedonly)
        return x->recent;
    if (x->recent_fixed)
        object_free(x->recent_fixed);
    x->recent_fixed = dictionary_new();
    long n = 0;
    symbol** keys = nullptr;
    if (x->recent_fixed && dictionary_getkeys_ordered(x->recent, &n, &keys) == 0) {
        for (long i = 0; i < n; ++i)
            if (jfont_isfixedwidth(keys[i]->name))
                dictionary_appendsym(x->recent_fixed, keys[i], gensym(""));
        dictionary_freekeys(x->recent, n, keys);
    }
    return x->recent_fixed;
}

t_dictionary* fontpanel_getfavorites(void)
{
    t_fontpanel* x = instance();
    return x ? x->favorites : nullptr;
}

// Empty names and names already present are ignored, so a favourite keeps its original position.
void fontpanel_addfavorite(symbol* name)
{
    t_fontpanel* x = instance();
    if (x && x->favorites && name && name->name[0] && !dictionary_hasentry(x->favorites, name))
        dictionary_appendsym(x->favorites, name, gensym(""));
}

void fontpanel_addrecent(symbol* name)
{
    if (t_fontpanel* x = instance())
        addrecent(x, name);
}

// A null or proportional name is replaced by the default fixed-width font.
symbol* fontpanel_enforce_fixedwidth(symbol* name)
{
    if (name && jfont_isfixedwidth(name->name))
        return name;
    return gensym(jfont_get_default_fixedwidth_name());
}

void fontpanel_shutdown(void)
{
    t_fontpanel* x = instance();
    const short folder = preferences_folder();
    // Saving must come before free_instance, which frees both dictionaries with the object.
    if (x && folder) {
        if (x->recent)
            dictionary_write(x->recent, kRecentFile, folder);
        if (x->favorites)
            dictionary_write(x->favorites, kFavoritesFile, folder);
    }
    // The kernel goes next: the object goes with it.
    free_instance();
}
