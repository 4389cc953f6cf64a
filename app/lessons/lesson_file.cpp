// The lesson record and its reader, the topics table and the headmaster.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "lessons/lesson.h"

namespace {

// Doubles as the sign that everything below is set up: lesson_recordclass_init() returns at once
// when it is set, and lesson_cleanup() clears it last.
kivclass* s_lesson_class = nullptr;
object* s_headmaster = nullptr;
// Maps a topic to a list of its lessons. Neither the table nor the lists own what they hold, so
// the lists are disposed of by hand.
t_hashtab* s_lesson_topics = nullptr;
std::vector<t_lesson*>* s_lessons_made = nullptr;

symbol* lsym(const char* s)
{
    return gensym(s);
}

// A freed lesson leaves the records of the run and its topics; a topic with no lesson left goes.
void lesson_forget(t_lesson* x)
{
    if (s_lessons_made)
        s_lessons_made->erase(std::remove(s_lessons_made->begin(), s_lessons_made->end(), x), s_lessons_made->end());
    if (!s_lesson_topics)
        return;
    t_atom_long count = 0;
    symbol** keys = nullptr;
    // The keys come in an array of their own, so entries can leave the table during the loop; the
    // array is freed afterwards.
    hashtab_getkeys(s_lesson_topics, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        t_linklist* list = nullptr;
        if (hashtab_lookup(s_lesson_topics, keys[i], reinterpret_cast<void**>(&list)) != 0 || !list)
            continue;
        const long at = linklist_objptr2index(list, x);
        if (at >= 0)
            linklist_chuckindex(list, at);
        if (linklist_getsize(list) == 0) {
            // The key goes before its list, so that the table at no time points to a list already
            // gone.
            hashtab_chuckkey(s_lesson_topics, keys[i]);
            linklist_chuck(list);
        }
    }
    if (keys)
        sysmem_freeptr(keys);
}

void lesson_free(t_lesson* x)
{
    // Comes first, because the topic lists hold plain pointers and would otherwise keep one to a
    // freed lesson.
    lesson_forget(x);
    if (x->steps)
        sysmem_freeptr(x->steps);
    x->steps = nullptr;
    if (x->dict)
        object_free(x->dict);
    x->dict = nullptr;
}

// The work patcher going: the lesson forgets it and its view, and its status changes.
t_kiv_err lesson_notify(t_lesson* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == lsym("free") && sender && sender == x->workpatcher) {
        object_detach_byptr(x, sender);
        // Cleared before the announcement, so that a listener asking lesson_status() no longer
        // finds the lesson in progress.
        x->workpatcher = nullptr;
        x->workview = nullptr;
        x->lessonwindow = nullptr;
        object_notify(s_headmaster, lsym("lesson_status_changed"), x);
    }
    return 0;
}

// Lessons last for the run: they go at its end, with the topics' lists.
void lesson_cleanup(void*)
{
    if (s_lessons_made) {
        std::vector<t_lesson*>* made = s_lessons_made;
        s_lessons_made = nullptr;  // the lessons freed below need not leave it
        // An open work patcher goes first, as when its window is closed: its lesson window
        // forgets the lesson before the lesson goes.
        for (t_lesson* x : *made)
            if (x->workpatcher)
                object_free(x->workpatcher);
        for (t_lesson* x : *made)
            object_free(x);
        delete made;
    }
    // Comes after the lessons, since lesson_free() still looks through this table; lists left in
    // it are disposed of one by one.
    if (s_lesson_topics) {
        t_atom_long count = 0;
        symbol** keys = nullptr;
        hashtab_getkeys(s_lesson_topics, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i) {
            t_linklist* list = nullptr;
            if (hashtab_lookup(s_lesson_topics, keys[i], reinterpret_cast<void**>(&list)) == 0 && list) {
                linklist_chuck(list);
            }
        }
        if (keys)
            sysmem_freeptr(keys);
        hashtab_chuck(s_lesson_topics);
        s_lesson_topics = nullptr;
    }
    // Has to outlive the lessons: freeing an open work patcher above makes lesson_notify()
    // announce through it.
    if (s_headmaster) {
        object_unregister(s_headmaster);
        object_free(s_headmaster);
        s_headmaster = nullptr;
    }
    s_lesson_class = nullptr;  // a later start of the layers registers the classes again
}

// Accepts an entry stored as a string or as a symbol and never gives null. A string result points
// into the dictionary, so it is good only as long as that lives.
const char* dict_string(t_dictionary* d, const char* key)
{
    const char* s = nullptr;
    if (d && dictionary_getstring(d, lsym(key), &s) == 0 && s)
        return s;
    symbol* sym = nullptr;
    if (d && dictionary_getsym(d, lsym(key), &sym) == 0 && sym)
        return sym->name;
    return "";
}

// An entry of another type, such as a number, counts as absent. The caller picks the fallback,
// which may be null.
symbol* dict_sym(t_dictionary* d, const char* key, symbol* absent)
{
    atom a;
    if (d && dictionary_getatom(d, lsym(key), &a) == 0 && atom_gettype(&a) == atomtype_symbol)
        return atom_getsym(&a);
    return absent;
}

long dict_long(t_dictionary* d, const char* key)
{
    t_atom_long v = 0;
    if (d && dictionary_getlong(d, lsym(key), &v) == 0)
        return static_cast<long>(v);
    return 0;
}

double dict_time(t_dictionary* d, const char* key)
{
    atom a;
    if (!d || dictionary_getatom(d, lsym(key), &a) != 0)
        return 0;
    return lesson_time(&a);
}

t_dictionary* dict_dict(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (d && dictionary_getdictionary(d, lsym(key), &o) == 0)
        return reinterpret_cast<t_dictionary*>(o);
    return nullptr;
}

// Makes the topic's list on first use. The index test keeps a lesson from entering twice when a
// file repeats a topic.
void add_to_topic(t_lesson* x, symbol* topic)
{
    t_linklist* list = nullptr;
    if (hashtab_lookup(s_lesson_topics, topic, reinterpret_cast<void**>(&list)) != 0 || !list) {
        list = linklist_new();
        linklist_flags(list, LINKLIST_FLAG_REFERENCE);
        hashtab_store(s_lesson_topics, topic, list);
    }
    if (linklist_objptr2index(list, x) < 0)
        linklist_append(list, x);
}

}  // namespace

void lesson_recordclass_init()
{
    if (s_lesson_class)
        return;
    s_lesson_class = class_new("lesson", nullptr, reinterpret_cast<method>(&lesson_free), sizeof(t_lesson), nullptr, 0);
    // The way in for the work patcher's "free", on which lesson_notify() relies.
    class_addmethod(s_lesson_class, reinterpret_cast<method>(&lesson_notify), "notify", atomtype_cant, 0);
    class_register(lsym("nobox"), s_lesson_class);
    kivclass* headmaster = class_new("headmaster", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(lsym("nobox"), headmaster);
    // A class without a constructor makes no instance by name: the one instance is allocated.
    s_headmaster = static_cast<object*>(object_alloc(headmaster));
    object_register(lsym("nobox"), symbol_unique(), s_headmaster);
    s_lesson_topics = hashtab_new(0);
    hashtab_flags(s_lesson_topics, HASHTAB_FLAG_REFERENCE);
    s_lessons_made = new std::vector<t_lesson*>;
    // Installed with each set-up, so everything made here is undone at the end of the run.
    quittask_install(&lesson_cleanup, nullptr);
}

double lesson_time(const atom* a)
{
    switch (atom_gettype(a)) {
    case atomtype_long:
        return static_cast<double>(atom_getlong(a));
    case atomtype_float:
        return atom_getfloat(a);
    case atomtype_symbol: {
        int minutes = 0, seconds = 0, hundredths = 0;
        // Missing fields keep their 0 and count from the left: "1:30:5" gives 60000 + 30000 + 50 =
        // 90050, while "90" means 90 minutes. Text that does not start with a number gives 0.
        if (std::sscanf(atom_getsym(a)->name, "%d:%d:%d", &minutes, &seconds, &hundredths) < 1)
            return 0;
        return minutes * 60000.0 + seconds * 1000.0 + hundredths * 10.0;
    }
    default:
        return 0;
    }
}
t_lesson* lesson_new()
{
    lesson_recordclass_init();
    auto* x = static_cast<t_lesson*>(object_alloc(s_lesson_class));
    if (!x)
        return nullptr;
    // These start with a real string or symbol instead of null, so a lesson without metadata still
    // has a title whose name can be read. The end patcher and cover image get no such start, and
    // the reader may leave them null.
    x->description = "";
    x->id = lsym("");
    x->title = lsym("");
    x->movie = lsym("");
    x->webfolder = lsym("");
    x->webintro = lsym("");
    x->startpatcher = lsym("");
    x->filename = lsym("");
    object_register(lsym("nobox"), symbol_unique(), x);  // its work patcher's "free" reaches it
    // Recorded so that lesson_cleanup() can free it; lesson_free() takes it out if it goes
    // earlier.
    s_lessons_made->push_back(x);
    return x;
}
// Fills the record from the "metadata", "files" and "steps" entries. A missing section leaves the
// values of lesson_new() in place. The dictionary has to stay alive with the lesson, because
// descriptions and comments are not copied.
void lesson_fromdictionary(t_lesson* x, t_dictionary* d)
{
    if (t_dictionary* meta = dict_dict(d, "metadata")) {
        x->title = dict_sym(meta, "title", lsym(""));
        x->estimatedtime = dict_long(meta, "estimated_time");
        x->description = dict_string(meta, "description");
        symbol* level = dict_sym(meta, "level", nullptr);
        // Anything else, a missing level included, counts as 0.
        x->level = level == lsym("intermediate") ? 1 : level == lsym("advanced") ? 2 : 0;
        x->sequence = dict_long(meta, "sequence");
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(meta, lsym("topics"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                if (atom_gettype(av + i) == atomtype_symbol)
                    add_to_topic(x, atom_getsym(av + i));
        x->id = dict_sym(meta, "id", lsym(""));
        x->minwidth = dict_long(meta, "minwidth");
        x->maxwidth = dict_long(meta, "maxwidth");
    }
    if (t_dictionary* files = dict_dict(d, "files")) {
        x->startpatcher = dict_sym(files, "start_patcher", lsym(""));
        x->endpatcher = dict_sym(files, "end_patcher", nullptr);
        x->movie = dict_sym(files, "movie", lsym(""));
        x->coverimage = dict_sym(files, "coverimage", nullptr);
        x->webfolder = dict_sym(files, "html", lsym(""));
        x->webintro = dict_sym(files, "htmlintro", lsym(""));
    }
    // Settled before the steps are read, because their names depend on it.
    x->hasmovie = x->movie != lsym("");
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, lsym("steps"), &ac, &av) != 0 || ac <= 0)
        return;
    // The entries that are dictionaries are the steps.
    std::vector<t_dictionary*> entries;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object && object_classname(atom_getobj(av + i)) == lsym("dictionary"))
            entries.push_back(static_cast<t_dictionary*>(atom_getobj(av + i)));
    if (entries.empty())
        return;
    // Sized by the dictionaries found, not by the raw entry count, so stepcount and the array
    // agree when other entries were skipped.
    x->steps = reinterpret_cast<t_lesson_step*>(sysmem_newptrclear(static_cast<t_atom_long>(entries.size() * sizeof(t_lesson_step))));
    x->stepcount = static_cast<long>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        t_dictionary* e = entries[i];
        t_lesson_step& s = x->steps[i];
        s.start = dict_time(e, "start");
        // A stop in the file wins; otherwise a step lasts until the next one starts, and the last
        // gets -1. With starts "0:10:0" and "0:25:0", the first stops at 25000 and the second at
        // -1.
        if (dictionary_hasentry(e, lsym("stop")))
            s.stop = dict_time(e, "stop");
        else
            s.stop = i + 1 < entries.size() ? dict_time(entries[i + 1], "start") : -1;
        s.description = dict_string(e, "description");
        s.comment = dict_string(e, "comment");
        // The fallback is the place among the steps, counted from 1.
        s.number = dictionary_hasentry(e, lsym("number")) ? dict_long(e, "number") : static_cast<long>(i + 1);
        // A step's name is read only in a lesson without a movie.
        s.name = x->hasmovie ? lsym("") : dict_sym(e, "name", lsym(""));
    }
}
object* lesson_getheadmaster()
{
    // Sets up on demand, so the headmaster can be asked for before any lesson exists.
    lesson_recordclass_init();
    return s_headmaster;
}
// Gives the topics sorted, in an array the caller frees with sysmem_freeptr(). With no topics the
// count is 0 and the array null, and an array the table handed out anyway is freed here.
void lesson_gettopics(long* count, symbol*** topics)
{
    lesson_recordclass_init();
    t_atom_long n = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(s_lesson_topics, &n, &keys);
    if (n > 0)
        symbolarray_sort(static_cast<long>(n), keys);
    *count = static_cast<long>(n);
    *topics = n > 0 ? keys : nullptr;
    if (n <= 0 && keys)
        sysmem_freeptr(keys);
}
long lesson_hastopic(t_lesson* x, symbol* topic)
{
    lesson_recordclass_init();
    t_linklist* list = nullptr;
    // A null topic, or one that no lesson has, gives 0.
    if (!topic || hashtab_lookup(s_lesson_topics, topic, reinterpret_cast<void**>(&list)) != 0 || !list)
        return 0;
    return linklist_objptr2index(list, x) >= 0;
}
