// The audio owner's class: duration tabs and range, per-file metadata from the base pass, the
// results query and row filter, details, and the notifications of its boxes and preview.
#include "browser/audio_owner.h"
#include "browser/media_owner.h"
#include "browser/owner_boxes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"

namespace kiv::browser {
namespace {

using kiv::app::browser::PlayCircleComponent;

constexpr const char* kAudioOwnerClass = "audio_categoryowner";

char s_audio_builtin = 1;
// Slider values from 0 to 127, which run against the duration table: the low one sets the longest
// duration and the high one the shortest.
long s_audio_low = 25;
long s_audio_high = 75;

// Lets functions of different signatures be passed as a method. The compiler no longer checks the
// arguments, so a caller of the message must match the function's real parameters.
template <typename F>
method audioowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

symbol* audioowner_metasym(t_dictionary* d, const char* key, symbol* fallback)
{
    symbol* s = nullptr;
    return d && dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : fallback;
}

// Tries a float first and then an integer, since a number may be stored as either. A null
// dictionary or a missing key gives 0, which audioowner_filter takes as "no limit".
double audioowner_metafloat(t_dictionary* d, const char* key)
{
    double v = 0;
    if (d && dictionary_getfloat(d, gensym(key), &v) == 0)
        return v;
    t_atom_long l = 0;
    return d && dictionary_getlong(d, gensym(key), &l) == 0 ? static_cast<double>(l) : 0;
}

void* audioowner_new(symbol*, symbol*)
{
    // Looks the class up by name, so this returns null until the class has been registered.
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kAudioOwnerClass));
    auto* x = c ? static_cast<t_audioowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->base, "Audio", "audio files", "kind:audio factory:true", "", "audiofile", 22, 0,
                                1);
    // The empty symbol, not null, stands for "no current file"; audioowner_notify and
    // audioowner_close set it again when playing is over.
    x->current = gensym("");
    x->metadata = hashtab_new(0);
    x->update = qelem_new(x, reinterpret_cast<t_qelem_fn>(&audioowner_update));
    // The string and SafePointer members need their constructors run, which object_alloc does not
    // do for a C++ struct, so they live in an object made with new.
    x->state = new AudioOwnerState;
    return x;
}

void audioowner_createpreviewcomponent(t_audioowner* x, object*, void** component)
{
    if (!component)
        return;
    *component = nullptr;
    // The component stays null when the preview patcher cannot be built, so the caller must expect
    // a null result.
    if (audioowner_makepreview(x) == 0)
        *component = new PlayCircleComponent(&x->base.ob);
}

void audioowner_makedetails(t_audioowner* x, t_dictionary* entry, char** text, char* flag)
{
    if (flag)
        *flag = 0;
    if (!text)
        return;
    // The text handed out points into this string, so it holds until the next call for the same
    // owner. Without an entry it is empty, not null.
    std::string& out = x->state->details;
    out.clear();
    if (entry) {
        symbol* name = nullptr;
        dictionary_getsym(entry, gensym("filename"), &name);
        // When the entry has no metadata this stays null, and the helpers supply the defaults:
        // format "Unknown", length 0.0 and "0 Channels".
        t_dictionary* meta = nullptr;
        dictionary_getdictionary(entry, gensym("metadata"), reinterpret_cast<object**>(&meta));
        char line[512];
        out = std::string(str_tr("Name: ")) + (name ? name->name : "") + "<br/><br/>";
        std::snprintf(line, sizeof line, str_tr("Format: %s<br/>"),
                      audioowner_metasym(meta, "format", gensym("Unknown"))->name);
        out += line;
        // Durations are kept in milliseconds, so 2500 shows as 2.5 seconds.
        std::snprintf(line, sizeof line, str_tr("Length: %.1f seconds<br/>"),
                      audioowner_metafloat(meta, "duration") / 1000);
        out += line;
        const auto channels = static_cast<long>(audioowner_metafloat(meta, "channels"));
        if (channels == 1)
            out += str_tr("Mono");
        else if (channels == 2)
            out += str_tr("Stereo");
        else {
            std::snprintf(line, sizeof line, str_tr("%d Channels"), static_cast<int>(channels));
            out += line;
        }
    }
    *text = out.data();
}

void audioowner_filtertab(t_audioowner*, t_dictionary** tabs)
{
    if (!tabs)
        return;
    struct Tab {
        const char* label;
        double min, max;
    };
    // Limits in milliseconds, where 0 means no limit. The lower one is inclusive and the upper one
    // exclusive, so a file of exactly 1000 ms falls under "Hits" and not "Impulses", and
    // neighbouring tabs do not overlap.
    static const Tab kTabs[] = {{"All", 0, 0},         {"Impulses", 0, 1000}, {"Hits", 1000, 2000},
                                {"Samples", 2000, 3000}, {"Loops", 3000, 5000}, {"Recordings", 5000, 0}};
    t_dictionary* d = dictionary_new();
    t_atomarray* list = atomarray_new(0, nullptr);
    // The array takes over the tab dictionaries, so they are not freed here one by one.
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (const Tab& t : kTabs) {
        t_dictionary* tab = dictionary_sprintf("@label %s @minduration %.2f @maxduration %.2f", t.label, t.min, t.max);
        atom a;
        atom_setobj(&a, tab);
        if (tab)
            atomarray_appendatom(list, &a);
    }
    dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<object*>(list));
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    *tabs = d;
}

void audioowner_ouc_dictionary(t_audioowner*, t_atom_long, t_atom_long, t_dictionary** query)
{
    // The slider's high value gives the minimum, because 127 minus the value is the table index.
    // With the starting values, 75 becomes index 52 or 600 ms, and 25 becomes index 102 or 8500
    // ms.
    if (query)
        *query = dictionary_sprintf("@minduration %.2f @maxduration %2f", audioowner_duration(127 - s_audio_high),
                                    audioowner_duration(127 - s_audio_low));
}

void audioowner_basequery(t_audioowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    // The metadata is loaded in a single pass; once audioowner_finalize has set the flag, no
    // further base query is given out until it is cleared.
    if (pass != 0 || x->finalized)
        return;
    // The column order is what audioowner_baseresult relies on: the file name at 0 and the
    // metadata at 2. The caller gets a pointer into state->sql, which audioowner_query overwrites
    // too, so the text must be used before the next query is asked for.
    x->state->sql = "SELECT _filename, _path, _meta FROM _things WHERE _status = '' AND _kind IS 'audiofile'";
    *sql = x->state->sql.data();
}

void audioowner_baseresult(t_audioowner* x, t_atom_long, t_atom_long, t_atom_long columns, char** row)
{
    // A row without a name or metadata is not stored, and audioowner_filter then leaves that file
    // out of the results.
    if (!row || columns < 3 || !row[0] || !row[2])
        return;
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    if (dictionary_deserializeblob(d, static_cast<t_atom_long>(std::strlen(row[2])), row[2]) != 0) {
        object_free(d);
        return;
    }
    hashtab_store(x->metadata, gensym(row[0]), reinterpret_cast<object*>(d));
}

void audioowner_finalize(t_audioowner* x, t_atom_long flag)
{
    // A zero flag drops the collected metadata and reopens the base pass; a new table is needed at
    // once because audioowner_baseresult and audioowner_filter use it unchecked.
    if (!flag) {
        object_free(x->metadata);
        x->metadata = hashtab_new(0);
    }
    x->finalized = flag ? 1 : 0;
}

void audioowner_query(t_audioowner* x, symbol* search, t_dictionary*, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    char clause[4096];
    categoryowner_searchclause(search, "_filename", 0, clause, sizeof clause);
    // A search text that yields no clause gives no query; going on would list the whole category
    // as if nothing had been typed.
    if (search && *search->name && !clause[0])
        return;
    // The clause and the built-in filter are appended to the WHERE part, so each must be empty or
    // continue that condition. The two columns serve audioowner_filter as lookup key and display
    // name.
    x->state->sql = std::string("SELECT _filename, _name FROM _things WHERE _status = '' AND _kind IS 'audiofile' ") +
                    clause + " " + (s_audio_builtin ? "" : kMediaOwnerBuiltinClause) + " ORDER BY _name";
    *sql = x->state->sql.data();
}

void audioowner_filter(t_audioowner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary* q,
                       char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    // The row counts as skipped from the start, so the early returns below leave it out without
    // further work.
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    *skip = 1;
    *metadata = nullptr;
    *displayname = nullptr;
    const double min = audioowner_metafloat(q, "minduration");
    const double max = audioowner_metafloat(q, "maxduration");
    void* found = nullptr;
    // Needs the table filled by the base pass: a file name not found there is skipped, whatever
    // its duration.
    if (columns < 2 || !row[0] || hashtab_lookup(x->metadata, gensym(row[0]), &found) != 0 || !found)
        return;
    auto* meta = static_cast<t_dictionary*>(found);
    // With both limits 0, as in the "All" tab or without a query dictionary, the duration is not
    // looked at. With 5000 and 0, a file of 5000 ms or more passes.
    if (min != 0 || max != 0) {
        const double duration = audioowner_metafloat(meta, "duration");
        if (!(duration >= min && (max == 0 || duration < max)))
            return;
    }
    *skip = 0;
    *metadata = dictionary_new();
    // The caller gets a copy of its own, because the stored dictionary belongs to the table that
    // audioowner_finalize replaces.
    if (*metadata)
        dictionary_copyunique(*metadata, meta);
    *displayname = row[1];
    *kind = gensym("audiofile");
}

void audioowner_notify(t_audioowner* x, symbol*, symbol* msg, void* sender, void*)
{
    // The end of a file. If audioowner_resume has just replaced one file with another, restarted
    // is set and the new current file is kept; otherwise current is emptied, which makes
    // audioowner_update reset the circle.
    if (sender && sender == x->bbbang) {
        if (!x->restarted)
            x->current = gensym("");
        x->restarted = 0;
        qelem_set(x->update);
        return;
    }
    if (msg != gensym("modified") || !sender)
        return;
    if (sender == x->number) {
        const double v = ownerbox_value(x->number, 0);
        // Unchanged positions are ignored, so the circle is not redrawn for nothing.
        if (v != x->position) {
            x->position = v;
            qelem_set(x->update);
        }
    } else if (sender == x->slider) {
        // The new range is stored before the browser is told, since audioowner_ouc_dictionary
        // reads these values when it is asked for the query.
        s_audio_low = static_cast<long>(ownerbox_value(x->slider, 0));
        s_audio_high = static_cast<long>(ownerbox_value(x->slider, 1));
        if (x->browser)
            object_method(x->browser, gensym("initquery"));
    } else if (sender == x->checkbox) {
        // This flag acts through the SQL text of audioowner_query, so it too must be set before
        // the message goes out.
        s_audio_builtin = ownerbox_value(x->checkbox, 0) != 0 ? 1 : 0;
        if (x->browser)
            object_method(x->browser, gensym("sendquery"));
    }
}

void audioowner_close(t_audioowner* x)
{
    if (x->sfplay)
        object_method(x->sfplay, gensym("pause"));
    if (x->dac)
        object_method(x->dac, gensym("int"), 0L);
    audioowner_freelayout(x);
    // An update still in the queue now finds no circle and does nothing.
    x->state->circle = nullptr;
    x->position = 0;
    // Emptied so that resuming the same file later opens it afresh and switches the output on
    // again. The preview patcher itself stays for reuse.
    x->current = gensym("");
}

}  // namespace

char* audioowner_builtin(void)
{
    return &s_audio_builtin;
}

long* audioowner_sliderlow(void)
{
    return &s_audio_low;
}

long* audioowner_sliderhigh(void)
{
    return &s_audio_high;
}

}  // namespace kiv::browser

extern "C" void audio_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    // A second call finds the class and returns, so the option and the owner are not registered
    // twice.
    if (class_getifloaded(gensym("nobox"), gensym(kAudioOwnerClass)))
        return;
    kivclass* c = class_new(kAudioOwnerClass, audioowner_method(&audioowner_new), nullptr, sizeof(t_audioowner),
                            nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, audioowner_method(&audioowner_createpreviewcomponent), "createpreviewcomponent", atomtype_cant,
                    0);
    class_addmethod(c, audioowner_method(&audioowner_makedetails), "makedetails", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_filtertab), "filtertab", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_ouc_dictionary), "ouc_dictionary", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_resume), "resume", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_pause), "pause", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_basequery), "basequery", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_baseresult), "baseresult", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_finalize), "finalize", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_query), "query", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_filter), "filter", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_close), "close", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_filtertab_layout), "filtertab_layout", atomtype_cant, 0);
    class_addmethod(c, audioowner_method(&audioowner_option_layout), "option_layout", atomtype_cant, 0);
    categoryowner_addattributes(c, CATEGORYOWNER_NO_DETAILSHEIGHT);
    // The option works on the static flag by its address, so it is shared by the owners and
    // outlives them.
    preferences_defineoption("audiobrowser_factorycontent", "Audio Browser Built-in Content", "interface",
                             &s_audio_builtin, nullptr, PREFERENCES_FLAG_INVISIBLE);
    // Needed before a preview is built, because audioowner_makepreview puts a "bbbang" object into
    // its patcher.
    bbbang_initclass();
    categoryowner_register(c, "browser_audio", &audioowner_new);
}
