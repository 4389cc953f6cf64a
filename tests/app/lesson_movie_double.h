// Stand-ins for the movie player "imovie" and the range slider "rslider", box classes from outside
// the program: the movie answers the duration, play state and size the test sets, and both keep
// the messages they are sent.
#pragma once

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test {

// Keeps one process-wide record through which a test and the two box doubles talk. The test sets
// the duration, play state and size before or between calls; the movie's getters read the first
// two afresh at each query, while the size is copied into a box once, when it is made. Messages
// flow the other way: the movie's go into `received` in order of arrival, the slider's latest list
// into `range`. Nothing here resets the record, so values and messages carry over from one test to
// the next unless the test assigns a fresh state.
struct LessonMovieState {
    double duration = 10000;
    char playing = 0;
    double fraction = 0;
    long width = 640;
    long height = 480;
    // Each message as its selector and first number, when it has one.
    std::vector<std::pair<std::string, double>> received;
    std::vector<double> range;  // the last "list" the range slider got
};

inline LessonMovieState& lesson_movie()
{
    static LessonMovieState state;
    return state;
}

// Both classes allocate this one struct, though only the movie exposes its fields as attributes.
// The box header stays first, because the box functions treat a pointer to the object as a pointer
// to its `t_jbox`.
struct t_lessonmovie_double {
    t_jbox b;
    symbol* name;
    char border;
    char autofit;
    t_atom_long dimcount;
    t_atom_long dim[2];
};

inline void lessonmovie_getdurationms(t_lessonmovie_double*, double* d)
{
    *d = lesson_movie().duration;
}

// The last output is left unwritten, so a caller that passes it must not count on a value there.
inline void lessonmovie_getplaystate(t_lessonmovie_double*, char* playing, double* fraction, double*)
{
    *playing = lesson_movie().playing;
    *fraction = lesson_movie().fraction;
}

inline void lessonmovie_record(t_lessonmovie_double*, symbol* s, long ac, atom* av)
{
    // A message without arguments is kept with 0.0, so "pause" gives ("pause", 0.0) and looks the
    // same as "pause 0".
    lesson_movie().received.emplace_back(s->name, ac > 0 ? atom_getfloat(av) : 0.0);
    // Mimics a real player's feedback: after "pos 0.25" the next play state query answers 0.25. A
    // bare "pos" is recorded but leaves the position alone.
    if (s == gensym("pos") && ac > 0)
        lesson_movie().fraction = atom_getfloat(av);
    else if (s == gensym("pause"))
        lesson_movie().playing = 0;
    else if (s == gensym("resume"))
        lesson_movie().playing = 1;
}

inline void lessonrange_list(t_lessonmovie_double*, symbol*, long ac, atom* av)
{
    // Each list replaces the one before, and an empty list leaves `range` empty.
    lesson_movie().range.clear();
    for (long i = 0; i < ac; ++i)
        lesson_movie().range.push_back(atom_getfloat(av + i));
}

// Declared ahead because maker and class refer to each other.
inline kivclass* lessonmovie_class(const char* name);

inline void* lessonmovie_make(const char* name, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!d)
        return nullptr;
    auto* x = static_cast<t_lessonmovie_double*>(object_alloc(lessonmovie_class(name)));
    if (!x)
        return nullptr;
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->dimcount = 2;
    x->dim[0] = lesson_movie().width;
    x->dim[1] = lesson_movie().height;
    // Runs after the defaults are set, so a "moviedim" in the box's dictionary overrides 640 by
    // 480.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// The class, registered once per process.
inline kivclass* lessonmovie_class(const char* name)
{
    using kiv::objects::as_method;
    static kivclass* movie = nullptr;
    static kivclass* range = nullptr;
    const bool ismovie = std::string(name) == "imovie";
    // A reference, so that the assignment below fills the static slot and later calls return
    // early.
    kivclass*& c = ismovie ? movie : range;
    if (c)
        return c;
    c = class_new(name,
                  ismovie ? as_method(+[](symbol*, t_atom_long ac, atom* av) { return lessonmovie_make("imovie", ac, av); })
                          : as_method(+[](symbol*, t_atom_long ac, atom* av) { return lessonmovie_make("rslider", ac, av); }),
                  as_method(&jbox_free), sizeof(t_lessonmovie_double), nullptr, atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    if (ismovie) {
        class_addmethod(c, as_method(&lessonmovie_getdurationms), "getdurationms", atomtype_cant, 0);
        class_addmethod(c, as_method(&lessonmovie_getplaystate), "getplaystate", atomtype_cant, 0);
        for (const char* m : {"pos", "pause", "resume"})
            class_addmethod(c, as_method(&lessonmovie_record), m, atomtype_gimme, 0);
        class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_lessonmovie_double, name)));
        class_addattr(c, attr_offset_new("border", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_lessonmovie_double, border)));
        class_addattr(c, attr_offset_new("autofit", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_lessonmovie_double, autofit)));
        class_addattr(c, attr_offset_array_new("moviedim", gensym("long"), 2, 0, nullptr, nullptr,
                                               offsetof(t_lessonmovie_double, dimcount),
                                               offsetof(t_lessonmovie_double, dim)));
    } else {
        class_addmethod(c, as_method(&lessonrange_list), "list", atomtype_gimme, 0);
    }
    class_register(gensym("box"), c);
    return c;
}

}  // namespace kiv::test
