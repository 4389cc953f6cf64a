// The audio and objects category owners of the file browser through the program's start-up, with
// doubles of the engine's player, output and position reporter and of the browser's outside boxes
// (number box, range slider, check box, comment and tree), which record what they are sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/started_app_fixture.h"
#include "browser/audio_owner.h"
#include "browser/browsermodel.h"
#include "browser/categoryowner.h"
#include "browser/media_owner.h"
#include "browser/objects_owner.h"
#include "browser/playcircle.h"
#include "classes/method_call.h"
#include "database/db.h"
#include "database/kivdb_index.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jpatcher.h"
#include "kiv/jrgba.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

using kiv::app::browser::PlayCircleComponent;
using kiv::objects::as_method;

// What the doubles were sent, as "class message args".
std::vector<std::string>& ownerdbl_log()
{
    // A function-local static is built on first use and lives until the process ends, so lines
    // from one case stay here for the next. Each check of exact contents therefore clears the log
    // right before the step it watches.
    static std::vector<std::string> log;
    return log;
}

std::string ownerdbl_atoms(t_atom_long ac, const atom* av)
{
    // Each atom adds a leading space, so the text can be appended straight after a message name.
    // Floats go through std::to_string and get six decimals, longs stay plain: 10.0 gives "
    // 10.000000" and 11 gives " 11". The expected strings in the tests rely on that difference.
    std::string out;
    for (t_atom_long i = 0; i < ac; ++i) {
        out += " ";
        if (atom_gettype(av + i) == atomtype_symbol)
            out += atom_getsym(av + i)->name;
        else if (atom_gettype(av + i) == atomtype_float)
            out += std::to_string(atom_getfloat(av + i));
        else
            out += std::to_string(atom_getlong(av + i));
    }
    return out;
}

// The engine's objects: plain objects that log "int", "open", "resume" and "pause".
struct OwnerDblEngine {
    // The object header has to stay first, because the engine casts between object pointers and
    // pointers to this struct.
    object ob;
    // The name the object was made under. One constructor and one set of methods serve sfplay~,
    // dac~ and snapshot~, and this symbol tells their log lines apart.
    symbol* cls;
};

std::map<std::string, kivclass*>& ownerdbl_classes()
{
    // Classes by name, kept for the whole process. The constructors look up here which class to
    // allocate, so an entry must be filled before an object of that name is made.
    static std::map<std::string, kivclass*> classes;
    return classes;
}

void* ownerdbl_engine_new(symbol* s, t_atom_long, atom*);
void ownerdbl_engine_int(OwnerDblEngine* x, t_atom_long n)
{
    // The logged number is what the tests read as on or off: "dac~ int 1" comes with the start of
    // a preview and "dac~ int 0" with the owner's close.
    ownerdbl_log().push_back(std::string(x->cls->name) + " int " + std::to_string(n));
}
void ownerdbl_engine_open(OwnerDblEngine* x, symbol* s)
{
    ownerdbl_log().push_back(std::string(x->cls->name) + " open " + s->name);
}
void ownerdbl_engine_resume(OwnerDblEngine* x)
{
    ownerdbl_log().push_back(std::string(x->cls->name) + " resume");
}
void ownerdbl_engine_pause(OwnerDblEngine* x)
{
    ownerdbl_log().push_back(std::string(x->cls->name) + " pause");
}

void* ownerdbl_engine_new(symbol* s, t_atom_long, atom*)
{
    // The creation name selects the class to allocate, so a name that ownerdbl_classfor has not
    // filled in would hand a null class to object_alloc.
    auto* x = static_cast<OwnerDblEngine*>(object_alloc(ownerdbl_classes()[s->name]));
    x->cls = s;
    // Symbols are interned, so comparing pointers compares names. This gives four outlets for
    // sfplay~, one for snapshot~ and none for dac~. The pointers from outlet_new are dropped, so
    // the double sends nothing through them; they are there only to exist on the object.
    const int outlets = s == gensym("sfplay~") ? 4 : s == gensym("snapshot~") ? 1 : 0;
    for (int i = 0; i < outlets; ++i)
        outlet_new(x, nullptr);
    return x;
}

// The outside boxes: each keeps its creation dictionary, its colours and the values it was set.
struct OwnerDblBox {
    // Comes first so that a pointer to the double can be used as a box pointer and back, which the
    // tests do with reinterpret_cast on the owner's fields.
    t_jbox b;
    symbol* cls;
    // A private copy of the creation dictionary, released in ownerdbl_box_free. It lets
    // ownerdbl_made check how the owner described the box long after the creation arguments are
    // gone.
    t_dictionary* made;
    // One row of four doubles for each name in kOwnerDblColours, in the same order. The attributes
    // write straight into this memory by offset, so the order of the names and of the rows must
    // stay the same.
    double colours[5][4];
    atom values[2];
    t_atom_long count;
};

// The index in this list is also the row in OwnerDblBox::colours; ownerdbl_classfor computes the
// offsets from it and ownerdbl_follows searches it.
constexpr const char* kOwnerDblColours[5] = {"bgcolor", "fgcolor", "bordercolor", "textcolor", "activecolor"};

void ownerdbl_box_set(OwnerDblBox* x, symbol*, t_atom_long ac, atom* av)
{
    // At most two values are kept, as many as the array holds, while the log line below still
    // shows all the arguments. Nothing is notified here, so a test that wants the owner to react
    // to "set" must send "modified" itself.
    x->count = ac < 2 ? ac : 2;
    for (t_atom_long i = 0; i < x->count; ++i)
        x->values[i] = av[i];
    ownerdbl_log().push_back(std::string(x->cls->name) + " set" + ownerdbl_atoms(ac, av));
}

void ownerdbl_box_float(OwnerDblBox* x, double f)
{
    // Unlike "set", a float stores its value and then notifies. The value has to be in place
    // first, because a listener may ask for it with "getvalueof" while it handles "modified".
    atom_setfloat(x->values, f);
    x->count = 1;
    object_notify(x, gensym("modified"), nullptr);
}

t_kiv_err ownerdbl_box_getvalueof(OwnerDblBox* x, t_atom_long* ac, atom** av)
{
    *ac = x->count;
    *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * 2));
    // The block made above is new on each call and has room for two atoms whatever the count is.
    // The double keeps no pointer to it, so releasing it is up to the caller.
    for (t_atom_long i = 0; i < x->count; ++i)
        (*av)[i] = x->values[i];
    return 0;
}

void* ownerdbl_box_new(symbol* s, t_atom_long argc, atom* argv)
{
    // The class found by name also fixes the size, which is why this constructor can serve the
    // larger tree double too. Only fields of the box part are set here; the tree's own fields stay
    // as object_alloc left them.
    auto* x = static_cast<OwnerDblBox*>(object_alloc(ownerdbl_classes()[s->name]));
    x->cls = s;
    jbox_new(&x->b, 0, argc, argv);
    // The box names itself as its inner object, so a message sent through jbox_get_object arrives
    // at the double's own "set" and "float".
    x->b.b_firstin = &x->b.b_ob;
    x->made = dictionary_new();
    // The entries are copied rather than the pointer kept, so the record does not depend on how
    // long the creation dictionary lives. Without a dictionary argument the copy stays empty and
    // ownerdbl_made answers "" for each key.
    if (auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv)))
        dictionary_copyunique(x->made, d);
    // Puts the creation values into the attributes declared in ownerdbl_classfor, which fills the
    // colour rows that ownerdbl_follows reads.
    attr_dictionary_process(x, static_cast<t_dictionary*>(object_dictionaryarg(argc, argv)));
    jbox_ready(&x->b);
    return x;
}

void ownerdbl_box_free(OwnerDblBox* x)
{
    // Logged first, while the class name can still be read from the object; a test counts these
    // lines to see that "close" released its boxes.
    ownerdbl_log().push_back(std::string(x->cls->name) + " freed");
    object_free(x->made);
    jbox_free(&x->b);
}

// The tree double: items are dictionaries holding "name", "parent" and "assoc", kept by the tree.
struct OwnerDblTree {
    // Comes first, so that the box constructor, "getvalueof" and the other box functions work on a
    // tree unchanged.
    OwnerDblBox box;
    // A pointer rather than a vector, because the object is allocated by the engine and no C++
    // constructor runs for it. It is created by the first "add" and deleted in ownerdbl_tree_free.
    std::vector<object*>* items;
    // Written directly by the tests to imitate a click, and handed out by "getselected". It points
    // at one of the items and does not own it.
    object* selected;
};

kivclass* ownerdbl_classfor(const char* name, bool box, size_t size)
{
    // A reference into the map: a missing name is inserted as null, and assigning to c below fills
    // the entry itself. A second call finds it set and returns, so each class is built and
    // registered once per process.
    kivclass*& c = ownerdbl_classes()[name];
    if (c)
        return c;
    if (!box) {
        // No free function is given, since an engine double holds nothing beyond its own memory
        // and its outlets.
        c = class_new(name, as_method(&ownerdbl_engine_new), nullptr, sizeof(OwnerDblEngine), nullptr, atomtype_gimme,
                      0);
        class_addmethod(c, as_method(&ownerdbl_engine_int), "int", atomtype_long, 0);
        class_addmethod(c, as_method(&ownerdbl_engine_open), "open", atomtype_symbol, 0);
        class_addmethod(c, as_method(&ownerdbl_engine_resume), "resume", 0);
        class_addmethod(c, as_method(&ownerdbl_engine_pause), "pause", 0);
    } else {
        // The size comes from the caller because the constructor is shared; it has to cover at
        // least OwnerDblBox, whose fields that constructor writes.
        c = class_new(name, as_method(&ownerdbl_box_new), as_method(&ownerdbl_box_free), static_cast<long>(size),
                      nullptr, atomtype_gimme, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        // Each attribute is an array of four doubles placed over one row of the colours. With
        // eight-byte doubles a row takes 32 bytes, so "textcolor" at index 3 starts 96 bytes into
        // the array.
        for (int i = 0; i < 5; ++i)
            class_addattr(c, attr_offset_array_new(kOwnerDblColours[i], gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                   static_cast<long>(offsetof(OwnerDblBox, colours) + i * 4 * sizeof(double))));
        class_addmethod(c, as_method(&ownerdbl_box_set), "set", atomtype_gimme, 0);
        class_addmethod(c, as_method(&ownerdbl_box_float), "float", atomtype_float, 0);
        class_addmethod(c, as_method(&ownerdbl_box_getvalueof), "getvalueof", atomtype_cant, 0);
    }
    // Registering also claims the name in the box namespace. That is why OwnerDoubles notes the
    // former entries before it calls this function.
    class_register(gensym("box"), c);
    return c;
}

// Puts the doubles into the box namespace for a case, and the classes they stand in for back after.
class OwnerDoubles {
public:
    // The classes they stand in for are noted before a double is first registered in their place.
    OwnerDoubles()
    {
        // All eight names are looked up in one loop before any double is built. The tree's name is
        // noted as well, although the constructor does not install it, so that a case which
        // installs it gets the former class back too.
        t_hashtab* ns = class_namespace_fromsym(gensym("box"));
        for (const char* name : {"sfplay~", "dac~", "snapshot~", "flonum", "rslider", "radiogroup", "comment", "jdtquery"}) {
            void* prior = nullptr;
            hashtab_lookup(ns, gensym(name), &prior);
            prior_[name] = static_cast<object*>(prior);
        }
        // The install is needed even though a new class registers itself: from the second case on,
        // the class comes from the cache and is not registered again, while the previous
        // destructor has taken it out of the namespace.
        for (const char* name : {"sfplay~", "dac~", "snapshot~"})
            install(name, ownerdbl_classfor(name, false, 0));
        for (const char* name : {"flonum", "rslider", "radiogroup", "comment"})
            install(name, ownerdbl_classfor(name, true, sizeof(OwnerDblBox)));
        // Starts the case with an empty log, whatever an earlier one left.
        ownerdbl_log().clear();
    }
    ~OwnerDoubles()
    {
        // A name that had a class gets it back; a name that had none is removed, so no double
        // stays reachable after the case. Objects made from the doubles keep their class, since
        // the classes themselves are not freed.
        t_hashtab* ns = class_namespace_fromsym(gensym("box"));
        for (auto& [name, prior] : prior_)
            if (prior)
                hashtab_store(ns, gensym(name.c_str()), prior);
            else
                hashtab_chuckkey(ns, gensym(name.c_str()));
    }
    static void install(const char* name, kivclass* c)
    {
        hashtab_store(class_namespace_fromsym(gensym("box")), gensym(name), reinterpret_cast<object*>(c));
    }

private:
    // Former namespace entry by class name; null means the name was free. Filled once in the
    // constructor and read in the destructor.
    std::map<std::string, object*> prior_;
};

object* ownerdbl_owner(const char* category)
{
    // Stays null when the lookup finds no owner, and the tests assert on that instead of on the
    // lookup's return value.
    object* owner = nullptr;
    categoryowner_lookup(gensym(category), gensym("box"), &owner);
    return owner;
}

double ownerdbl_dictfloat(t_dictionary* d, const char* key)
{
    // A missing key leaves -1. The expected durations include 0, so a default of 0 would let a
    // missing entry pass as a right one.
    double v = -1;
    dictionary_getfloat(d, gensym(key), &v);
    return v;
}

class BrowserOwners : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        // The program has to be started before the slider values are read, and they are saved
        // before a test can change them. TearDown goes the other way round and restores them while
        // the program is still up.
        StartedApp::SetUp();
        low_ = *kiv::browser::audioowner_sliderlow();
        high_ = *kiv::browser::audioowner_sliderhigh();
    }
    void TearDown() override
    {
        *kiv::browser::audioowner_sliderlow() = low_;
        *kiv::browser::audioowner_sliderhigh() = high_;
        StartedApp::TearDown();
    }
    // The slider's range is reached through pointers into the owner's module and outlives a case.
    // Without the restore, the test that expects a new slider to be set to 25 75 would depend on
    // which test ran before it.
    long low_ = 0;
    long high_ = 0;
};

// The slider values pick durations from the table; the top of the slider is the shortest.
TEST_F(BrowserOwners, SliderValuesGiveTheDurationRange)
{
    object* owner = ownerdbl_owner("browser_audio");
    ASSERT_NE(owner, nullptr);
    struct Case {
        long low, high;
        // A slider value v reads the table at 127 - v, so the high end gives the minimum. For 25
        // and 75 the minimum is entry 127 - 75 = 52, 600 ms, and the maximum entry 127 - 25 = 102,
        // 8500 ms. The last case shows the clamp: -5 and 300 act like 0 and 127.
        double min, max;
    } cases[] = {{25, 75, 600, 8500}, {0, 127, 0, 1200000}, {127, 127, 0, 0}, {-5, 300, 0, 1200000}};
    // The range is read again at each request, so writing the two values is enough to change the
    // next dictionary. That dictionary is new each time and is freed by the caller.
    for (const Case& c : cases) {
        *kiv::browser::audioowner_sliderlow() = c.low;
        *kiv::browser::audioowner_sliderhigh() = c.high;
        t_dictionary* q = nullptr;
        object_method(owner, gensym("ouc_dictionary"), 3L, 1L, &q);
        ASSERT_NE(q, nullptr);
        EXPECT_NEAR(ownerdbl_dictfloat(q, "minduration"), c.min, 0.01) << c.low << " " << c.high;
        EXPECT_NEAR(ownerdbl_dictfloat(q, "maxduration"), c.max, 0.01) << c.low << " " << c.high;
        object_free(q);
    }
    // The low entries are sample counts at 44100 Hz turned into milliseconds: entry 1 is 10
    // samples, about 0.227 ms, and entry 35 is 8000 samples, about 181.4 ms. Entry 36 goes on with
    // plain milliseconds at 200, so the table keeps rising across the change.
    EXPECT_NEAR(kiv::browser::audioowner_duration(1), 10 * 1000.0 / 44100, 1e-9);
    EXPECT_DOUBLE_EQ(kiv::browser::audioowner_duration(35), 8000 * 1000.0 / 44100);
    EXPECT_DOUBLE_EQ(kiv::browser::audioowner_duration(36), 200);
    EXPECT_DOUBLE_EQ(kiv::browser::audioowner_duration(52), 600);
    EXPECT_DOUBLE_EQ(kiv::browser::audioowner_duration(102), 8500);
    EXPECT_DOUBLE_EQ(kiv::browser::audioowner_duration(124), 90000);
}

// The outcome of one "filter" call. The texts are copies, so they stay valid when the owner reuses
// its buffers on the next row.
struct OwnerDblFiltered {
    bool skip;
    std::string display, kind;
};

OwnerDblFiltered ownerdbl_filter(object* owner, const char* file, const char* name, t_dictionary* q,
                                 t_dictionary** keep = nullptr)
{
    // The casts are there because a row is passed as char**, the form of a database record. The
    // two fields stand in the order file name, shown name.
    char* row[] = {const_cast<char*>(file), const_cast<char*>(name)};
    char* display = nullptr;
    char skip = 0;
    t_dictionary* metadata = nullptr;
    symbol* kind = nullptr;
    object_method(owner, gensym("filter"), 0L, 2L, row, q, &display, &skip, &metadata, &kind);
    // Copies the texts before the metadata below may be freed. A null display name or kind becomes
    // "", which a test can compare without checking pointers.
    OwnerDblFiltered out{skip != 0, display ? display : "", kind ? kind->name : ""};
    // The metadata dictionary is the caller's. With keep it is passed on and the test must release
    // it, otherwise it is freed here.
    if (keep)
        *keep = metadata;
    else if (metadata)
        object_free(metadata);
    return out;
}

void ownerdbl_audiobase(object* owner, const std::vector<std::vector<const char*>>& rows)
{
    // Runs a whole base pass by hand in the order the owner expects: "finalize" 0 opens it, the
    // records follow, "finalize" 1 closes it. Each record has three fields, file name, path and
    // metadata text, as in the owner's own statement. An empty list leaves the owner with no
    // records.
    object_method(owner, gensym("finalize"), 0L);
    long i = 0;
    for (const auto& r : rows)
        object_method(owner, gensym("baseresult"), 0L, i++, 3L, const_cast<char**>(r.data()));
    object_method(owner, gensym("finalize"), 1L);
}

// Rows without metadata from the base pass never show; the duration range filters the others,
// and the details give format, length and channels.
TEST_F(BrowserOwners, AudioRowsNeedMetadataAndPassTheDurationRange)
{
    object* owner = ownerdbl_owner("browser_audio");
    ASSERT_NE(owner, nullptr);
    char* base = nullptr;
    // Opens a pass so that "basequery" answers with a statement. After the closing "finalize" 1
    // the same request answers null, which is checked further down.
    object_method(owner, gensym("finalize"), 0L);
    object_method(owner, gensym("basequery"), 0L, &base);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base, "SELECT _filename, _path, _meta FROM _things WHERE _status = '' AND _kind IS 'audiofile'");
    // Four kinds of record: full metadata, metadata without a format, no metadata at all (a null
    // field, as from an SQL NULL), and text that is not JSON. The last two must both be skipped by
    // the filter.
    ownerdbl_audiobase(owner, {{"short.wav", "/s", "{ \"duration\" : 500, \"channels\" : 2, \"format\" : \"WAVE\" }"},
                               {"long.aif", "/l", "{ \"duration\" : 1500, \"channels\" : 2 }"},
                               {"bare.wav", "/b", nullptr},
                               {"broken.wav", "/x", "{ not json"}});
    object_method(owner, gensym("basequery"), 0L, &base);
    EXPECT_EQ(base, nullptr) << "no base pass once finalized";
    // A range of 0 to 0 lets the 500 ms file through, so it works as no limit. With 1000 to 2000
    // the 500 ms file is skipped and the 1500 ms file passes.
    t_dictionary* all = dictionary_sprintf("@minduration 0. @maxduration 0.");
    t_dictionary* hits = dictionary_sprintf("@minduration 1000. @maxduration 2000.");
    EXPECT_FALSE(ownerdbl_filter(owner, "short.wav", "short", all).skip);
    EXPECT_EQ(ownerdbl_filter(owner, "short.wav", "short", all).kind, "audiofile");
    EXPECT_EQ(ownerdbl_filter(owner, "short.wav", "short", all).display, "short");
    EXPECT_TRUE(ownerdbl_filter(owner, "bare.wav", "bare", all).skip);
    EXPECT_TRUE(ownerdbl_filter(owner, "broken.wav", "broken", all).skip);
    EXPECT_TRUE(ownerdbl_filter(owner, "short.wav", "short", hits).skip);
    t_dictionary* metadata = nullptr;
    EXPECT_FALSE(ownerdbl_filter(owner, "long.aif", "long", hits, &metadata).skip);
    ASSERT_NE(metadata, nullptr);

    // The entry imitates a result row. The metadata kept from the filter is put into it and is not
    // freed separately, so freeing the entry is its one release.
    t_dictionary* entry = dictionary_new();
    dictionary_appendsym(entry, gensym("filename"), gensym("long.aif"));
    dictionary_appenddictionary(entry, gensym("metadata"), reinterpret_cast<object*>(metadata));
    char* text = nullptr;
    // Starts at 1 so that the 0 expected afterwards has to come from the owner.
    char flag = 1;
    object_method(owner, gensym("makedetails"), entry, &text, &flag);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(flag, 0);
    // The 1500 ms become "1.5 seconds" and two channels become "Stereo". This file's metadata has
    // no format, hence "Unknown".
    EXPECT_STREQ(text, "Name: long.aif<br/><br/>Format: Unknown<br/>Length: 1.5 seconds<br/>Stereo");
    object_free(entry);
    // An entry without metadata must still give a full text, with length 0.0 and a channel count
    // of 0.
    entry = dictionary_new();
    dictionary_appendsym(entry, gensym("filename"), gensym("x.wav"));
    object_method(owner, gensym("makedetails"), entry, &text, &flag);
    EXPECT_STREQ(text, "Name: x.wav<br/><br/>Format: Unknown<br/>Length: 0.0 seconds<br/>0 Channels");
    object_free(entry);
    object_free(all);
    object_free(hits);

    char* sql = nullptr;
    object_method(owner, gensym("query"), gensym("kick"), static_cast<t_dictionary*>(nullptr), &sql);
    ASSERT_NE(sql, nullptr);
    EXPECT_NE(std::string(sql).find("AND ( _filename LIKE 'kick%' OR _filename LIKE '%kick%' )"), std::string::npos)
        << sql;
    EXPECT_EQ(std::string(sql).find("Q52"), std::string::npos) << "built-in content is included by default";
    // Leaves the owner without records, so later cases do not find the four files from this one.
    ownerdbl_audiobase(owner, {});
}

struct OwnerDblPreview {
    object* owner = nullptr;
    kiv::browser::t_audioowner* x = nullptr;
    PlayCircleComponent* first = nullptr;
    PlayCircleComponent* second = nullptr;
};

// The number box reports a position; the bbbang object tells the end of a file.
void ownerdbl_position(kiv::browser::t_audioowner* x, double ms)
{
    // The double stores the value and notifies "modified", which is how the position reaches the
    // owner. The scheduler is then run by hand, so that work the owner put off is done before the
    // test looks at the progress.
    object_method(jbox_get_object(x->number), gensym("float"), ms);
    sched_dequeue();
}

void ownerdbl_end(kiv::browser::t_audioowner* x)
{
    // Stands for the bang at the end of playback. As with the position, the queue is emptied at
    // once so that the effect can be checked on the next line.
    object_method(x->bbbang, gensym("bang"));
    sched_dequeue();
}

// Play, pause, resume, the end of a file and another row, against the engine's doubles.
TEST_F(BrowserOwners, PreviewPlaysResumesAndHandsOverBetweenRows)
{
    // Declared before the two circles, so it is destroyed after them, and in place before the
    // first preview component makes the owner create its engine objects.
    OwnerDoubles doubles;
    object* owner = ownerdbl_owner("browser_audio");
    ASSERT_NE(owner, nullptr);
    // Looks into the owner's own structure, because the length, the position and the current file
    // are fields that the test has to read or set directly.
    auto* x = reinterpret_cast<kiv::browser::t_audioowner*>(owner);
    void* made = nullptr;
    object_method(owner, gensym("createpreviewcomponent"), static_cast<object*>(nullptr), &made);
    // The component comes back through a plain pointer and the test takes ownership. Resetting it
    // later imitates a row that disappears from the list.
    std::unique_ptr<PlayCircleComponent> first(static_cast<PlayCircleComponent*>(made));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(x->sfplay, nullptr);
    ASSERT_NE(x->number, nullptr);
    ASSERT_NE(x->bbbang, nullptr);
    object_method(owner, gensym("createpreviewcomponent"), static_cast<object*>(nullptr), &made);
    std::unique_ptr<PlayCircleComponent> second(static_cast<PlayCircleComponent*>(made));
    // A file the search path does not hold keeps the length it had: 0 here.
    x->length = 0;
    ownerdbl_log().clear();
    object_method(owner, gensym("resume"), gensym("a.wav"), first.get());
    // A file that is not current needs three steps in this order: audio on, file opened, playback
    // started.
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"dac~ int 1", "sfplay~ open a.wav", "sfplay~ int 1"}));
    ownerdbl_position(x, 100);
    EXPECT_EQ(first->getProgress(), 0) << "length 0 gives progress 0";

    x->length = 1000;
    ownerdbl_position(x, 250);
    // Progress is position over length, 250 / 1000 = 0.25. Just before, a length of 0 gave
    // progress 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(first->getProgress(), 0.25);
    ownerdbl_log().clear();
    // Resuming the same file on the same circle after a pause continues it: neither "open" nor
    // "int 1" may appear, since either would lose the position.
    object_method(owner, gensym("pause"));
    object_method(owner, gensym("resume"), gensym("a.wav"), first.get());
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"sfplay~ pause", "sfplay~ resume"}));

    // Another row: the first circle is reset, and the old file's end does not stop the new one.
    first->setProgress(0.5);
    object_method(owner, gensym("resume"), gensym("b.wav"), second.get());
    EXPECT_EQ(first->getProgress(), 0);
    EXPECT_EQ(x->current, gensym("b.wav"));
    // The first end belongs to a.wav, which b.wav replaced while it was still playing. It must be
    // swallowed, so the current file stays b.wav; the second end is b.wav's own.
    ownerdbl_end(x);
    EXPECT_EQ(x->current, gensym("b.wav"));
    // Its own end makes nothing current; playing it again starts from the beginning.
    ownerdbl_end(x);
    EXPECT_EQ(x->current, gensym(""));
    ownerdbl_log().clear();
    object_method(owner, gensym("resume"), gensym("b.wav"), second.get());
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"dac~ int 1", "sfplay~ open b.wav", "sfplay~ int 1"}));
    // The same file at position 0 plays from the start.
    x->position = 0;
    ownerdbl_log().clear();
    object_method(owner, gensym("resume"), gensym("b.wav"), second.get());
    // The file is still open and the audio still on, so a plain start is enough, with no "dac~ int
    // 1" and no "open".
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"sfplay~ int 1"}));

    // The circle's component may go before the owner hears of it.
    second.reset();
    // A position arrives after the circle is gone. The owner must notice that and leave the dead
    // component alone; a raw pointer kept without a check would be used after its release here.
    ownerdbl_position(x, 600);
    ownerdbl_log().clear();
    object_method(owner, gensym("close"));
    // Closing stops the player before it turns the audio off, and makes no file current.
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"sfplay~ pause", "dac~ int 0"}));
    EXPECT_EQ(x->current, gensym(""));
}

// A double's creation attribute as text ("" when missing).
std::string ownerdbl_made(object* box, const char* key)
{
    auto* x = reinterpret_cast<OwnerDblBox*>(box);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // A null box, meaning the owner did not make it, gives "" just as a missing key does, so a
    // failed creation shows as a mismatch and not as a crash.
    if (!x || dictionary_getatoms(x->made, gensym(key), &ac, &av) != 0)
        return "";
    std::string out = ownerdbl_atoms(ac, av);
    // Drops the leading space that ownerdbl_atoms puts before the first atom; an empty text has
    // none to drop.
    return out.empty() ? out : out.substr(1);
}

// A patcher for the owner's boxes, as the browser's.
object* ownerdbl_patcher()
{
    // The patcher gets its settings as a dictionary wrapped in an atom. The dictionary is freed
    // right after the creation, so the patcher must not be made to depend on it later.
    t_dictionary* d = dictionary_sprintf("@defrect 0 0 400 400");
    atom a;
    atom_setobj(&a, d);
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    return patcher;
}

// The colour attribute follows the theme colour it is linked to.
bool ownerdbl_follows(object* box, const char* id, const char* attr)
{
    // Defaults for the case that the colour is not known yet: the lookup fails and the colour is
    // created with these values. If it is known, on and off receive its current values, which are
    // put back at the end.
    t_jrgba on{0.5, 0.5, 0.5, 1}, off{0.5, 0.5, 0.5, 1};
    // Without the interface folder the theme's colours are not loaded.
    if (jcolor_getcolor(gensym(id), &on, &off) != 0 && !jcolor_new(gensym(id), &on, &off, 0, id, "Test", ""))
        return false;
    // The parts are sums of powers of two, so they survive storage exactly and can be compared
    // with ==. Changing the theme colour and then reading the box's attribute proves a live link,
    // where comparing the present values could match by chance.
    const t_jrgba probe{0.125, 0.25, 0.5, 1};
    jcolor_setcolor(gensym(id), &probe, nullptr);
    auto* x = reinterpret_cast<OwnerDblBox*>(box);
    int i = 0;
    // Ends at 5 for a name that is not in the list; the check on i below then gives false instead
    // of reading past the rows.
    while (i < 5 && std::string(kOwnerDblColours[i]) != attr)
        ++i;
    const bool follows = i < 5 && x->colours[i][0] == 0.125 && x->colours[i][2] == 0.5;
    jcolor_setcolor(gensym(id), &on, &off);
    return follows;
}

// The slider with its five labels and the check box with its comment, from their exact texts;
// changes of slider and check box reach the browser; "close" frees them.
TEST_F(BrowserOwners, AudioBoxesAreMadeFromTheirTextsAndTellTheBrowser)
{
    OwnerDoubles doubles;
    object* owner = ownerdbl_owner("browser_audio");
    ASSERT_NE(owner, nullptr);
    auto* x = reinterpret_cast<kiv::browser::t_audioowner*>(owner);
    object* patcher = ownerdbl_patcher();
    ASSERT_NE(patcher, nullptr);
    // The class stays registered for the life of the process, so it is built once and reused when
    // the case is repeated. The plus sign turns each lambda without captures into the plain
    // function pointer that as_method takes.
    static kivclass* browser_class = nullptr;
    if (!browser_class) {
        browser_class = class_new("ownerdbl_browser", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(browser_class, as_method(+[](object*) { ownerdbl_log().push_back("browser initquery"); }),
                        "initquery", 0);
        class_addmethod(browser_class, as_method(+[](object*) { ownerdbl_log().push_back("browser sendquery"); }),
                        "sendquery", 0);
        class_register(gensym("nobox"), browser_class);
    }
    auto* browser = static_cast<object*>(object_alloc(browser_class));
    // A height of 254 gives two pixels for each of the slider's 127 steps, which keeps the
    // expected label positions simple. The log is cleared next so that the slider's first "set" is
    // its first line.
    t_rect r{10, 20, 100, 254};
    ownerdbl_log().clear();
    object_method(owner, gensym("filtertab_layout"), browser, patcher, static_cast<object*>(nullptr), &r);
    ASSERT_NE(x->slider, nullptr);
    // Floats in the creation text appear with six decimals and whole numbers without any, so these
    // strings check the type of each value as well as its size. The slider takes 30 of the 100
    // pixels in width.
    EXPECT_EQ(ownerdbl_made(x->slider, "patching_rect"), "10.000000 20.000000 30.000000 254.000000");
    EXPECT_EQ(ownerdbl_made(x->slider, "fgcolor"), "0.596000 0.620000 0.330000 1.000000");
    EXPECT_EQ(ownerdbl_made(x->slider, "bgcolor"), "0 0 0 0");
    // A new slider is set to the stored range at once, 25 to 75 here. The fixture's restore keeps
    // that true after tests that change the range.
    EXPECT_EQ(ownerdbl_log().front(), "rslider set 25 75");
    EXPECT_TRUE(ownerdbl_follows(x->slider, "toolbar_enabled_off", "bordercolor"));
    EXPECT_TRUE(ownerdbl_follows(x->slider, "toolbar_active_unique", "fgcolor"));
    struct Label {
        const char* text;
        double y;
    } labels[] = {{"600 samples", 20 + 254.0 * 15 / 127 - 10}, {"275 ms", 20 + 254.0 * 39 / 127 - 10},
                  {"1.1 seconds", 20 + 254.0 * 63 / 127 - 10}, {"3.5 seconds", 20 + 254.0 * 87 / 127 - 10},
                  {"16 seconds", 20 + 254.0 * 111 / 127 - 10}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(x->labels[i], nullptr) << i;
        EXPECT_EQ(ownerdbl_made(x->labels[i], "text"), labels[i].text);
        EXPECT_EQ(ownerdbl_made(x->labels[i], "fontsize"), "11");
        t_rect lr{};
        jbox_get_patching_rect(x->labels[i], &lr);
        // The labels start 2 pixels right of the slider, 10 + 30 + 2 = 42, and take the rest of
        // the width, 100 - 32 = 68.
        EXPECT_DOUBLE_EQ(lr.x, 42);
        EXPECT_NEAR(lr.y, labels[i].y, 0.006) << labels[i].text;
        EXPECT_DOUBLE_EQ(lr.width, 68);
        EXPECT_DOUBLE_EQ(lr.height, 20);
        EXPECT_TRUE(ownerdbl_follows(x->labels[i], "patcherbrowser_results_textcolor", "textcolor"));
    }
    // A second layout only moves the slider.
    t_rect moved{5, 6, 100, 200};
    object_method(owner, gensym("filtertab_layout"), browser, patcher, static_cast<object*>(nullptr), &moved);
    t_rect sr{};
    jbox_get_patching_rect(x->slider, &sr);
    EXPECT_DOUBLE_EQ(sr.x, 5);
    EXPECT_DOUBLE_EQ(sr.height, 200);

    t_rect o{100, 300, 200, 30};
    object_method(owner, gensym("option_layout"), browser, patcher, static_cast<object*>(nullptr), &o);
    ASSERT_NE(x->checkbox, nullptr);
    ASSERT_NE(x->checklabel, nullptr);
    // The box is placed from the corner of the option area: 100 + 3 and 300 + 4. Its comment
    // starts at 122, inside the 24 pixels of the check box, so the two rectangles overlap by 5
    // pixels.
    EXPECT_EQ(ownerdbl_made(x->checkbox, "patching_rect"), "103.000000 304.000000 24.000000 20.000000");
    EXPECT_EQ(ownerdbl_made(x->checkbox, "itemtype"), "1");
    EXPECT_EQ(ownerdbl_made(x->checkbox, "size"), "1");
    EXPECT_EQ(ownerdbl_made(x->checklabel, "text"), "Include Built-in Content");
    EXPECT_EQ(ownerdbl_made(x->checklabel, "patching_rect"), "122.000000 304.000000 115.000000 20.000000");
    EXPECT_TRUE(ownerdbl_follows(x->checkbox, "toolbar_enabled_off", "activecolor"));
    EXPECT_TRUE(ownerdbl_follows(x->checklabel, "toolbar_enabled_off", "textcolor"));

    // The slider's values become the range; the check box's the built-in switch.
    ownerdbl_log().clear();
    atom values[2];
    atom_setlong(values, 0);
    atom_setlong(values + 1, 127);
    // The double's "set" only stores and logs, so the change is announced by hand on the next
    // line. The owner then has to fetch the values from the box.
    object_method_typed(jbox_get_object(x->slider), gensym("set"), 2, values, nullptr);
    object_notify(x->slider, gensym("modified"), nullptr);
    EXPECT_EQ(*kiv::browser::audioowner_sliderlow(), 0);
    EXPECT_EQ(*kiv::browser::audioowner_sliderhigh(), 127);
    atom_setlong(values, 0);
    object_method_typed(jbox_get_object(x->checkbox), gensym("set"), 1, values, nullptr);
    object_notify(x->checkbox, gensym("modified"), nullptr);
    EXPECT_EQ(*kiv::browser::audioowner_builtin(), 0);
    char* sql = nullptr;
    object_method(owner, gensym("query"), gensym(""), static_cast<t_dictionary*>(nullptr), &sql);
    ASSERT_NE(sql, nullptr);
    // Content under the built-in path is shut out by the query text itself, so the next query
    // already follows the switch. The switch is put back to 1 just after, as it outlives the case.
    EXPECT_NE(std::string(sql).find("_path NOT LIKE 'Q52:/%%'"), std::string::npos) << sql;
    *kiv::browser::audioowner_builtin() = 1;
    // The two controls reach the browser by different messages: a new range asks for "initquery",
    // the built-in switch for "sendquery". The order also shows that each message follows its own
    // change.
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"rslider set 0 127", "browser initquery", "radiogroup set 0",
                                                        "browser sendquery"}));

    ownerdbl_log().clear();
    object_method(owner, gensym("close"));
    EXPECT_EQ(x->slider, nullptr);
    EXPECT_EQ(x->checkbox, nullptr);
    EXPECT_EQ(x->labels[0], nullptr);
    long freed = 0;
    // The comparison gives 0 or 1 and is added up. Expected are 1 slider, 5 labels, 1 check box
    // and 1 comment.
    for (const std::string& line : ownerdbl_log())
        freed += line.find(" freed") != std::string::npos;
    EXPECT_EQ(freed, 8) << "the slider, its five labels, the check box and its comment";
    // Freed after "close", when the owner has let go of its boxes and has no more reason to reach
    // the browser or the patcher.
    object_free(browser);
    object_free(patcher);
}

// The image owner's check box is made as the audio owner's; its change switches built-in content
// (the preference too) and has the browser rebuild its tabs and query again; "close" frees it.
TEST_F(BrowserOwners, ImageCheckBoxSwitchesBuiltInContentAndTellsTheBrowser)
{
    OwnerDoubles doubles;
    object* owner = ownerdbl_owner("browser_images");
    ASSERT_NE(owner, nullptr);
    auto* x = reinterpret_cast<kiv::browser::t_mediaowner*>(owner);
    object* patcher = ownerdbl_patcher();
    ASSERT_NE(patcher, nullptr);
    // Looks the class up by name in place of a static pointer; the effect is the same, one
    // registration per process.
    kivclass* c = class_getifloaded(gensym("nobox"), gensym("imgdbl_browser"));
    if (!c) {
        c = class_new("imgdbl_browser", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, as_method(+[](object*) { ownerdbl_log().push_back("browser updatefiltertabs"); }),
                        "updatefiltertabs", 0);
        class_addmethod(c, as_method(+[](object*) { ownerdbl_log().push_back("browser sendquery"); }), "sendquery",
                        0);
        class_register(gensym("nobox"), c);
    }
    auto* browser = static_cast<object*>(object_alloc(c));
    t_rect o{100, 300, 200, 30};
    object_method(owner, gensym("option_layout"), browser, patcher, static_cast<object*>(nullptr), &o);
    ASSERT_NE(x->checkbox, nullptr);
    EXPECT_EQ(ownerdbl_made(x->checkbox, "patching_rect"), "103.000000 304.000000 24.000000 20.000000");
    EXPECT_EQ(ownerdbl_made(x->checklabel, "text"), "Include Built-in Content");

    ownerdbl_log().clear();
    atom off;
    atom_setlong(&off, 0);
    object_method_typed(jbox_get_object(x->checkbox), gensym("set"), 1, &off, nullptr);
    // As with the audio boxes, "set" alone tells nobody, so the notification is sent by hand.
    object_notify(x->checkbox, gensym("modified"), nullptr);
    EXPECT_EQ(preferences_getchar("imagesbrowser_factorycontent"), 0);
    // The tabs are rebuilt before the query is sent, so the query runs against the new tabs.
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"radiogroup set 0", "browser updatefiltertabs",
                                                        "browser sendquery"}));
    char* sql = nullptr;
    object_method(owner, gensym("query"), gensym(""), static_cast<t_dictionary*>(nullptr), &sql);
    ASSERT_NE(sql, nullptr);
    EXPECT_NE(std::string(sql).find("_path NOT LIKE 'Q52:/%%'"), std::string::npos) << sql;
    // The preference lasts beyond this case and would hide built-in images from later ones, so it
    // is set back to 1.
    preferences_setchar("imagesbrowser_factorycontent", 1);

    object_method(owner, gensym("close"));
    EXPECT_EQ(x->checkbox, nullptr);
    EXPECT_EQ(x->checklabel, nullptr);
    object_free(browser);
    object_free(patcher);
}


// The tree double's items: name, parent and associated object; the tree logs what it is told.
struct OwnerDblItem {
    object ob;
    symbol* name;
    // Null for an item at the top level, as "All" and the packages are; a tag points to its
    // package. The owner reads it through "getparent" to tell the two apart.
    OwnerDblItem* parent;
    void* assoc;
};

kivclass* ownerdbl_itemclass();

symbol* ownerdbl_item_getname(OwnerDblItem* x)
{
    return x->name;
}
OwnerDblItem* ownerdbl_item_getparent(OwnerDblItem* x)
{
    return x->parent;
}
// Gives back the pointer passed to "add" unchanged; the double neither looks at it nor frees it.
void* ownerdbl_item_getassoc(OwnerDblItem* x)
{
    return x->assoc;
}
void ownerdbl_item_setopen(OwnerDblItem* x, t_atom_long open)
{
    ownerdbl_log().push_back(std::string("setopen ") + x->name->name + " " + std::to_string(open));
}
void ownerdbl_item_select(OwnerDblItem* x)
{
    ownerdbl_log().push_back(std::string("select ") + x->name->name);
}

kivclass* ownerdbl_itemclass()
{
    // Items are plain objects found through the messages below, so the owner can treat them like
    // items of the real tree. The getters are registered as untyped, because they return pointers.
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("ownerdbl_item", nullptr, nullptr, sizeof(OwnerDblItem), nullptr, 0);
        class_addmethod(c, as_method(&ownerdbl_item_getname), "getname", atomtype_cant, 0);
        class_addmethod(c, as_method(&ownerdbl_item_getparent), "getparent", atomtype_cant, 0);
        class_addmethod(c, as_method(&ownerdbl_item_getassoc), "getassoc", atomtype_cant, 0);
        class_addmethod(c, as_method(&ownerdbl_item_setopen), "setopen", atomtype_long, 0);
        class_addmethod(c, as_method(&ownerdbl_item_select), "select", 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

OwnerDblItem* ownerdbl_tree_add(OwnerDblTree* x, OwnerDblItem* parent, symbol* name, void* assoc)
{
    // The new item belongs to the tree and goes when the tree is freed, so a pointer from here or
    // from ownerdbl_treeitem is invalid after the owner's "close".
    auto* item = static_cast<OwnerDblItem*>(object_alloc(ownerdbl_itemclass()));
    item->name = name;
    item->parent = parent;
    item->assoc = assoc;
    // The shared constructor does not set this field, so the test for null counts on object_alloc
    // handing out cleared memory.
    if (!x->items)
        x->items = new std::vector<object*>;
    x->items->push_back(&item->ob);
    ownerdbl_log().push_back(std::string("add ") + name->name + (parent ? std::string(" in ") + parent->name->name : ""));
    return item;
}

object* ownerdbl_tree_getselected(OwnerDblTree* x)
{
    return x->selected;
}

void ownerdbl_tree_free(OwnerDblTree* x)
{
    // The items go first, then the vector that lists them, and the box part last, since jbox_free
    // ends the box. A tree that was never filled has a null vector, which delete accepts.
    if (x->items)
        for (object* item : *x->items)
            object_free(item);
    delete x->items;
    ownerdbl_box_free(&x->box);
}

kivclass* ownerdbl_treeclass()
{
    // Stored under the same name the box is created with, because ownerdbl_box_new finds its class
    // in this map by that name.
    kivclass*& c = ownerdbl_classes()["jdtquery"];
    if (!c) {
        c = class_new("jdtquery", as_method(&ownerdbl_box_new), as_method(&ownerdbl_tree_free), sizeof(OwnerDblTree),
                      nullptr, atomtype_gimme, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(&ownerdbl_tree_add), "add", atomtype_cant, 0);
        class_addmethod(c, as_method(&ownerdbl_tree_getselected), "getselected", atomtype_cant, 0);
        class_addmethod(c, as_method(+[](OwnerDblTree*) { ownerdbl_log().push_back("ensurevisible"); }),
                        "ensureselecteditemisvisible", 0);
        class_register(gensym("box"), c);
    }
    return c;
}

OwnerDblItem* ownerdbl_treeitem(object* tree, const char* name)
{
    auto* x = reinterpret_cast<OwnerDblTree*>(tree);
    // Names are compared as symbols, so an item renamed by a test is found under its new name. The
    // first match wins, and the result is null for an unknown name or an empty tree.
    if (x->items)
        for (object* item : *x->items)
            if (reinterpret_cast<OwnerDblItem*>(item)->name == gensym(name))
                return reinterpret_cast<OwnerDblItem*>(item);
    return nullptr;
}

std::string ownerdbl_sql(object* owner, const char* search)
{
    char* sql = nullptr;
    object_method(owner, gensym("query"), gensym(search), static_cast<t_dictionary*>(nullptr), &sql);
    // A missing statement becomes a visible text, so a search in it fails with a readable message
    // instead of building a string from a null pointer.
    return sql ? sql : "<null>";
}

void ownerdbl_objectsbase(object* owner, const std::vector<const char*>& packages,
                          const std::vector<std::vector<const char*>>& tags)
{
    // Pass 0 carries the packages and pass k + 1 the tags of package k, so tags[0] belongs to
    // packages[0]. This holds as long as the owner keeps each package given; a name it drops would
    // shift the passes after it.
    object_method(owner, gensym("finalize"), 0L);
    long i = 0;
    for (const char* p : packages) {
        char* row[] = {const_cast<char*>(p)};
        object_method(owner, gensym("baseresult"), 0L, i++, 1L, row);
    }
    for (size_t k = 0; k < tags.size(); ++k)
        for (const char* t : tags[k]) {
            char* row[] = {const_cast<char*>(t)};
            object_method(owner, gensym("baseresult"), static_cast<long>(k + 1), 0L, 1L, row);
        }
    object_method(owner, gensym("finalize"), 1L);
}

std::vector<std::string> ownerdbl_tabsof(object* owner, std::vector<std::string>* firstsubs)
{
    // Flattens the tab dictionary to its labels. The lists and symbols read from it are borrowed,
    // so their texts are copied before the one release of the dictionary at the end.
    std::vector<std::string> labels;
    t_dictionary* tabs = nullptr;
    object_method(owner, gensym("filtertab"), &tabs);
    t_atomarray* list = nullptr;
    long ac = 0;
    atom* av = nullptr;
    if (tabs && dictionary_getatomarray(tabs, gensym("tabs"), reinterpret_cast<object**>(&list)) == 0)
        atomarray_getatoms(list, &ac, &av);
    for (long i = 0; i < ac; ++i) {
        auto* tab = static_cast<t_dictionary*>(atom_getobj(av + i));
        symbol* label = nullptr;
        dictionary_getsym(tab, gensym("label"), &label);
        labels.push_back(label ? label->name : "?");
        t_atomarray* subs = nullptr;
        // Tab 0 is "All", so index 1 is the first package, and only its subcategories are
        // collected.
        if (i == 1 && firstsubs && dictionary_getatomarray(tab, gensym("subcategories"), reinterpret_cast<object**>(&subs)) == 0) {
            long sc = 0;
            atom* sv = nullptr;
            atomarray_getatoms(subs, &sc, &sv);
            for (long k = 0; k < sc; ++k)
                firstsubs->push_back(atom_getsym(sv + k)->name);
        }
    }
    if (tabs)
        object_free(tabs);
    return labels;
}

// Packages and their tags from the base pass: "testpackage" and empty names left out, names that
// differ in case taken once, tags shown without the package's name and capitalised.
TEST_F(BrowserOwners, ObjectsBasePassGroupsPackagesAndTheirTags)
{
    object* owner = ownerdbl_owner("browser_objects");
    ASSERT_NE(owner, nullptr);
    object_method(owner, gensym("finalize"), 0L);
    char* sql = nullptr;
    object_method(owner, gensym("basequery"), 0L, &sql);
    ASSERT_NE(sql, nullptr);
    EXPECT_NE(std::string(sql).find("GROUP BY LOWER(_package)"), std::string::npos);
    // Three of the five names drop out: "testpackage", the empty one, and "ALPHA" as a repeat of
    // "Alpha". "Alpha" becomes pass 1 and "O'Neil" pass 2, which is why pass 3 has no statement.
    for (const char* p : {"Alpha", "testpackage", "", "ALPHA", "O'Neil"}) {
        char* row[] = {const_cast<char*>(p)};
        object_method(owner, gensym("baseresult"), 0L, 0L, 1L, row);
    }
    object_method(owner, gensym("basequery"), 2L, &sql);
    ASSERT_NE(sql, nullptr);
    // The quote in the name is doubled, as SQL needs inside a text literal; undoubled it would end
    // the literal early.
    EXPECT_NE(std::string(sql).find("AND _package = 'O''Neil'"), std::string::npos) << sql;
    object_method(owner, gensym("basequery"), 3L, &sql);
    EXPECT_EQ(sql, nullptr);
    // Longer than a tag may be: of the 400 characters 255 remain, the capital first letter and 254
    // more.
    const std::string longtag(400, 'z');
    // One field may hold several tags. "Alpha foo, bar,,  baz" gives Foo, Bar and Baz: the
    // package's name is cut off the first, the empty part between the commas is dropped and the
    // spaces are trimmed.
    for (const char* t : {"Alpha foo, bar,,  baz", "", "zeta", longtag.c_str()}) {
        char* row[] = {const_cast<char*>(t)};
        object_method(owner, gensym("baseresult"), 1L, 0L, 1L, row);
    }
    object_method(owner, gensym("finalize"), 1L);
    std::vector<std::string> subs;
    EXPECT_EQ(ownerdbl_tabsof(owner, &subs), (std::vector<std::string>{"All", "Alpha", "O'Neil"}));
    EXPECT_EQ(subs, (std::vector<std::string>{"All", "Bar", "Baz", "Foo", "Zeta", "Z" + std::string(254, 'z')}));
    t_atom_long count = -1;
    object_method(owner, gensym("submenucount"), 1L, &count);
    // Counts the tags without the leading "All": Bar, Baz, Foo, Zeta and the long one. A package
    // without tags and an index past the last tab both give 0.
    EXPECT_EQ(count, 5);
    object_method(owner, gensym("submenucount"), 2L, &count);
    EXPECT_EQ(count, 0);
    object_method(owner, gensym("submenucount"), 3L, &count);
    EXPECT_EQ(count, 0);
    t_dictionary* q = nullptr;
    // The indexes count "All" as 0 on both levels, so tab 1 is Alpha and subcategory 2 is Baz,
    // after All and Bar.
    object_method(owner, gensym("ouc_dictionary"), 1L, 2L, &q);
    ASSERT_NE(q, nullptr);
    symbol* cat = nullptr;
    symbol* sub = nullptr;
    dictionary_getsym(q, gensym("category"), &cat);
    dictionary_getsym(q, gensym("subcategory"), &sub);
    EXPECT_EQ(cat, gensym("Alpha"));
    EXPECT_EQ(sub, gensym("Baz"));
    object_free(q);
    object_method(owner, gensym("basequery"), 0L, &sql);
    EXPECT_EQ(sql, nullptr) << "no base pass once finalized";
    // A pass without packages clears what this test added, and "All" is the one tab left for later
    // cases.
    ownerdbl_objectsbase(owner, {}, {});
    EXPECT_EQ(ownerdbl_tabsof(owner, nullptr), (std::vector<std::string>{"All"}));
}

// The query follows the tree's selection and the operators option; the tree is filled when it
// shows, with "All" first, and keeps open items across trees; the check box reaches the browser.
TEST_F(BrowserOwners, ObjectsQueryFollowsTheTreeAndTheOperatorsOption)
{
    OwnerDoubles doubles;
    // The tree is not among the classes that the constructor installs. Its former entry was noted
    // there before this call registers the double, so the destructor can still put it back.
    doubles.install("jdtquery", ownerdbl_treeclass());
    object* owner = ownerdbl_owner("browser_objects");
    ASSERT_NE(owner, nullptr);
    auto* x = reinterpret_cast<kiv::browser::t_objectsowner*>(owner);
    ownerdbl_objectsbase(owner, {"Alpha", "Beta"}, {{"Alpha foo", "bar"}, {}});
    // The filter for operator tags tests each word twice, at the start of the tag list and after a
    // comma, because the tags are stored as one comma-separated text.
    const std::string ops = "AND (_tags NOT LIKE 'Operator%' AND _tags NOT LIKE '%,Operator%' AND _tags NOT LIKE "
                            "'Math%' AND _tags NOT LIKE '%,Math%')";
    EXPECT_EQ(ownerdbl_sql(owner, ""), "SELECT DISTINCT _name FROM _things WHERE  ( _kind = 'object' AND ( _type IS "
                                       "NULL OR _type = 'iLaX' ) )  AND _status = ''    " + ops + " ORDER BY _name");
    EXPECT_NE(ownerdbl_sql(owner, "ab").find("AND ( _name LIKE 'ab%' OR _name LIKE '%.ab%' )"), std::string::npos);
    // With operators let in the whole clause disappears, so no "NOT LIKE" may be left. The field
    // goes back to 0 for the steps below.
    x->operators = 1;
    EXPECT_EQ(ownerdbl_sql(owner, "").find("NOT LIKE"), std::string::npos);
    x->operators = 0;

    object* patcher = ownerdbl_patcher();
    ASSERT_NE(patcher, nullptr);
    t_rect r{0, 0, 150, 300};
    object_method(owner, gensym("filtertab_layout"), static_cast<object*>(nullptr), patcher,
                  static_cast<object*>(nullptr), &r);
    ASSERT_NE(x->tree, nullptr);
    EXPECT_EQ(ownerdbl_made(x->tree, "patching_rect"), "0.000000 0.000000 150.000000 300.000000");
    ownerdbl_log().clear();
    // Creating the tree adds no items; they come with this notification. "All" is selected
    // straight away, since no package has been chosen yet.
    object_notify(x->tree, gensym("vis"), nullptr);
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"add All", "select All", "add Alpha", "add Bar in Alpha",
                                                        "add Foo in Alpha", "add Beta"}));
    auto* tree = reinterpret_cast<OwnerDblTree*>(x->tree);
    // A tag item: its package and the tag, whose quote and wildcard are matched as they are.
    OwnerDblItem* foo = ownerdbl_treeitem(x->tree, "Foo");
    ASSERT_NE(foo, nullptr);
    // The item is renamed in place so that the tag holds both a quote and an SQL wildcard. In the
    // query Fo'o_ becomes Fo''o\_ with a backslash as the escape, so the underscore matches itself
    // and not any character.
    foo->name = gensym("Fo'o_");
    tree->selected = &foo->ob;
    std::string sql = ownerdbl_sql(owner, "");
    EXPECT_NE(sql.find("AND _package='Alpha'"), std::string::npos) << sql;
    EXPECT_NE(sql.find("AND (_tags LIKE 'Fo''o\\_%' ESCAPE '\\' OR _tags LIKE '%,Fo''o\\_%' ESCAPE '\\')"),
              std::string::npos)
        << sql;
    foo->name = gensym("Foo");
    ownerdbl_sql(owner, "");
    // A package item has no parent, so the query names the package and has no condition on the
    // tags.
    tree->selected = &ownerdbl_treeitem(x->tree, "Beta")->ob;
    sql = ownerdbl_sql(owner, "");
    EXPECT_NE(sql.find("AND _package='Beta'"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("_tags LIKE"), std::string::npos) << sql;
    tree->selected = &ownerdbl_treeitem(x->tree, "Alpha")->ob;
    // Alpha is opened and left so; Beta is opened and closed again. Only Alpha may come back open
    // in the next tree.
    object_notify(x->tree, gensym("itemopened"), ownerdbl_treeitem(x->tree, "Alpha"));
    object_notify(x->tree, gensym("itemopened"), ownerdbl_treeitem(x->tree, "Beta"));
    object_notify(x->tree, gensym("itemclosed"), ownerdbl_treeitem(x->tree, "Beta"));
    // Runs a query with Alpha selected before the tree goes, so the owner has seen the selection
    // that the next tree is expected to show.
    ownerdbl_sql(owner, "");
    // A new tree after "close": the selected package and the open items come back.
    object_method(owner, gensym("close"));
    EXPECT_EQ(x->tree, nullptr);
    object_method(owner, gensym("filtertab_layout"), static_cast<object*>(nullptr), patcher,
                  static_cast<object*>(nullptr), &r);
    ASSERT_NE(x->tree, nullptr);
    ownerdbl_log().clear();
    object_notify(x->tree, gensym("vis"), nullptr);
    // This time "All" is added without being selected. Alpha is selected and opened after its tags
    // are in, because opening an item makes sense once it has children, and Beta stays closed.
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"add All", "add Alpha", "add Bar in Alpha",
                                                        "add Foo in Alpha", "select Alpha", "setopen Alpha 1",
                                                        "add Beta"}));
    // The end of the browser's animation brings the selected item into view.
    ownerdbl_log().clear();
    object_method(owner, gensym("animationended"), static_cast<object*>(nullptr));
    EXPECT_EQ(ownerdbl_log(), (std::vector<std::string>{"ensurevisible"}));
    object_method(owner, gensym("close"));
    // The animation may end after the tree is gone; with no tree the message must be harmless.
    object_method(owner, gensym("animationended"), static_cast<object*>(nullptr));
    // The open items and the selected package are kept beyond "close", so they are put back by
    // hand for the cases that follow.
    kiv::browser::objectsowner_openitems().clear();
    x->selpackage = gensym_tr("All");
    object_free(patcher);
}

// Details name the object with its digest; "help" and "ref" ask for the object last shown.
TEST_F(BrowserOwners, ObjectsDetailsAndHelpNameTheLastObject)
{
    object* owner = ownerdbl_owner("browser_objects");
    ASSERT_NE(owner, nullptr);
    auto* x = reinterpret_cast<kiv::browser::t_objectsowner*>(owner);
    // Declared before the capture, so the logger is running while lines are collected and still
    // runs when the capture is taken down.
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    // With no object shown yet, this "help" must ask for nothing. The count of one message at the
    // end covers both calls.
    x->lastclass = nullptr;
    object_method_typed(owner, gensym("help"), 0, nullptr, nullptr);
    t_dictionary* entry = dictionary_new();
    dictionary_appendsym(entry, gensym("filename"), gensym("trigger"));
    char* text = nullptr;
    char flag = 1;
    object_method(owner, gensym("makedetails"), entry, &text, &flag);
    ASSERT_NE(text, nullptr);
    // The digest of the class information, as the reference sidebar reads it.
    std::string digest;
    const char* d = nullptr;
    if (t_dictionary* info = object_refpage_get_class_info_fromclassname(gensym("trigger")))
        if (dictionary_getstring(info, gensym("digest"), &d) == 0 && d)
            digest = d;
    EXPECT_EQ(std::string(text), "<b>trigger</b> - " + digest);
    // A name with markup characters must come out escaped, as the details are shown as rich text.
    // No digest is found for it, so the text ends after the dash.
    dictionary_appendsym(entry, gensym("filename"), gensym("a<b>&c"));
    object_method(owner, gensym("makedetails"), entry, &text, &flag);
    EXPECT_STREQ(text, "<b>a&lt;b&gt;&amp;c</b> - ");
    // Shows "trigger" once more, because the details above made another name the last one.
    dictionary_appendsym(entry, gensym("filename"), gensym("trigger"));
    object_method(owner, gensym("makedetails"), entry, &text, &flag);
    object_free(entry);
    object_method_typed(owner, gensym("help"), 0, nullptr, nullptr);
    // The log is filled in the background. This line is sent last, so once it is seen, the lines
    // from both "help" calls are in the capture too.
    kivlogger_log(nullptr, 2, "objects owner help done");
    ASSERT_TRUE(kiv::test::eventually([&] { return log.contains("objects owner help done"); }));
    int asked = 0;
    for (const std::string& line : log.lines())
        asked += line.find("no help file found for") != std::string::npos;
    EXPECT_EQ(asked, 1) << "only the help after the details";
    EXPECT_EQ(x->lastclass, gensym("trigger"));
    // The application object takes "exportobjects" and does nothing with it.
    EXPECT_NE(object_getmethod(app_, gensym("exportobjects")), nullptr);
    atom name;
    atom_setsym(&name, gensym("list.txt"));
    // Sent with and without a file name; the test asks no more than that both are accepted.
    send_atoms("exportobjects", {name});
    send_atoms("exportobjects");
}

}  // namespace

// The browser model through the program's start-up, with stand-in owners: one that gives SQL over
// the file database, one that hands out the same rows itself, and one that logs its base passes.
namespace {

// What the stand-in owners were told.
std::vector<std::string>& bmodel_log()
{
    static std::vector<std::string> log;
    return log;
}

// The rows both owners give: name, kind.
const char* const kBmodelRows[][2] = {
    {"bmodel_alpha.txt", "textfile"}, {"bmodel_skip.txt", "textfile"}, {"bmodel beta.wav", "audiofile"}};

struct BmodelOwner {
    // The common owner part comes first, so that the owner handed out by the lookup can be cast to
    // this struct.
    t_categoryowner base;
    // The field count of the last row that reached "filter", read by the test of wide rows.
    long fieldsseen;
};

std::string& bmodel_sql()
{
    static std::string sql;
    return sql;
}

void bmodel_sqlquery(BmodelOwner*, symbol* search, t_dictionary*, char** sql)
{
    // The search text goes between the fixed prefix and the wildcard. An empty one gives
    // 'bmodel%', which matches all three rows; a single space gives 'bmodel %', which matches just
    // "bmodel beta.wav".
    bmodel_sql() = std::string("SELECT _filename, _kind FROM _things WHERE _filename LIKE 'bmodel") +
                   (search && *search->name ? search->name : "") + "%' ORDER BY _id";
    *sql = bmodel_sql().data();
}

void bmodel_rowsquery(BmodelOwner*, symbol* search, t_dictionary*, char** sql)
{
    *sql = nullptr;
    // The null statement tells the model to fetch rows with "results" and "nthresult". The search
    // text is remembered so that those two can decide which rows to hand out.
    bmodel_sql() = search ? search->name : "";
}

void bmodel_results(BmodelOwner*, t_atom_long* rows, t_atom_long* columns)
{
    *rows = bmodel_sql().empty() ? 3 : 1;
    *columns = 2;
}

void bmodel_nthresult(BmodelOwner*, t_atom_long i, char** row)
{
    // With a search text there is one row, the third of the table. That is the row the SQL owner
    // finds for a single space, which keeps the two owners comparable.
    const long index = bmodel_sql().empty() ? static_cast<long>(i) : 2;
    row[0] = const_cast<char*>(kBmodelRows[index][0]);
    row[1] = const_cast<char*>(kBmodelRows[index][1]);
}

// Skips names holding "skip"; the display name is the kind and the name; metadata for audio.
void bmodel_filter(BmodelOwner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary*, char** displayname,
                   char* skip, t_dictionary** metadata, symbol** kind)
{
    // Recorded before the early returns, so that the count is right for skipped rows as well.
    x->fieldsseen = static_cast<long>(columns);
    if (columns < 2) {
        *kind = gensym("many");
        *displayname = row[0];
        return;
    }
    if (std::string(row[0]).find("skip") != std::string::npos) {
        *skip = 1;
        return;
    }
    // The model gets a pointer into this string, so it must outlive the call. The next row
    // overwrites it, which means the model has to take its copy before it filters again.
    static std::string display;
    display = std::string(row[1]) + ":" + row[0];
    *displayname = display.data();
    *kind = gensym(row[1]);
    // Only audio rows get metadata, so a test can tell a row with a dictionary from one without.
    // The dictionary is handed over and not kept here.
    if (std::string(row[1]) == "audiofile") {
        *metadata = dictionary_new();
        dictionary_appendlong(*metadata, gensym("channels"), 2);
    }
}

void bmodel_finalize(BmodelOwner*, t_atom_long flag)
{
    bmodel_log().push_back("finalize " + std::to_string(flag));
}

// Pass 0 gives one statement while the log asks for it; pass 1 never does.
bool& bmodel_withbase()
{
    // Off by default and reset in SetUp, so a case that needs a statement has to switch it on.
    static bool with = false;
    return with;
}

void bmodel_basequery(BmodelOwner*, t_atom_long pass, char** sql)
{
    // The request is logged even when the answer is null, which lets a test see at which pass the
    // model stops asking.
    bmodel_log().push_back("basequery " + std::to_string(pass));
    static std::string text = "SELECT _filename FROM _things WHERE _filename LIKE 'bmodel%' ORDER BY _id";
    *sql = bmodel_withbase() && pass == 0 ? text.data() : nullptr;
}

void bmodel_baseresult(BmodelOwner*, t_atom_long pass, t_atom_long index, t_atom_long columns, char** row)
{
    bmodel_log().push_back("baseresult " + std::to_string(pass) + " " + std::to_string(index) + " " +
                           std::to_string(columns) + " " + row[0]);
}

void bmodel_wideql(BmodelOwner*, symbol*, t_dictionary*, char** sql)
{
    // One name and the numbers 1 to 119 make 120 fields, more than the model passes on. The
    // statement needs no table and gives exactly one row.
    bmodel_sql() = "SELECT 'bmodel_wide'";
    for (int i = 1; i < 120; ++i)
        bmodel_sql() += ", " + std::to_string(i);
    *sql = bmodel_sql().data();
}

// Registers a stand-in owner class under the category (again in each run of the layers).
void bmodel_register(const char* classname, const char* category, method query, bool rows, bool filter)
{
    // A class outlives the case that registered it, so a second registration under the same name
    // is avoided here.
    if (class_getifloaded(gensym("nobox"), gensym(classname)))
        return;
    kivclass* c = class_new(classname, nullptr, nullptr, sizeof(BmodelOwner), nullptr, 0);
    class_addmethod(c, query, "query", atomtype_cant, 0);
    // An owner that lacks these two messages can give rows through SQL alone; the rows owner needs
    // both, as its query returns no statement.
    if (rows) {
        class_addmethod(c, reinterpret_cast<method>(&bmodel_results), "results", atomtype_cant, 0);
        class_addmethod(c, reinterpret_cast<method>(&bmodel_nthresult), "nthresult", atomtype_cant, 0);
    }
    if (filter)
        class_addmethod(c, reinterpret_cast<method>(&bmodel_filter), "filter", atomtype_cant, 0);
    class_addmethod(c, reinterpret_cast<method>(&bmodel_finalize), "finalize", atomtype_cant, 0);
    class_addmethod(c, reinterpret_cast<method>(&bmodel_basequery), "basequery", atomtype_cant, 0);
    class_addmethod(c, reinterpret_cast<method>(&bmodel_baseresult), "baseresult", atomtype_cant, 0);
    // The factory is a plain function pointer and cannot capture, so it works out the class from
    // the category it is called with. The parameter hides the outer name of the same spelling; any
    // other category ends at the owner without a filter.
    categoryowner_register(c, category, +[](symbol* category, symbol*) -> void* {
        const char* name = category == gensym("bmodel_sql")    ? "bmodel_sqlowner"
                           : category == gensym("bmodel_rows") ? "bmodel_rowsowner"
                           : category == gensym("bmodel_wide") ? "bmodel_wideowner"
                                                               : "bmodel_nofilterowner";
        return object_alloc(class_getifloaded(gensym("nobox"), gensym(name)));
    });
}

// Hears the model's "results".
struct BmodelListener {
    object ob;
    int told;
    t_dictionary* last;
};

void bmodel_listener_notify(BmodelListener* x, symbol*, symbol* msg, void*, void* data)
{
    // Other messages from the model are ignored. The pointer is kept as it came, without a copy,
    // so it is good for a comparison while the model lives.
    if (msg == gensym("results")) {
        ++x->told;
        x->last = static_cast<t_dictionary*>(data);
    }
}

class BrowserModel : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        bmodel_log().clear();
        bmodel_withbase() = false;
        bmodel_register("bmodel_sqlowner", "bmodel_sql", reinterpret_cast<method>(&bmodel_sqlquery), false, true);
        bmodel_register("bmodel_rowsowner", "bmodel_rows", reinterpret_cast<method>(&bmodel_rowsquery), true, true);
        bmodel_register("bmodel_wideowner", "bmodel_wide", reinterpret_cast<method>(&bmodel_wideql), false, true);
        bmodel_register("bmodel_nofilterowner", "bmodel_nofilter", reinterpret_cast<method>(&bmodel_rowsquery), true,
                        false);
        // The rows go into the real index in table order. Both the query and the base statement
        // sort by _id, so they come back in that order. The model is created last, when the owners
        // and the rows are there.
        t_database* db = kiv::app::kivdb_index();
        ASSERT_NE(db, nullptr);
        for (const auto& row : kBmodelRows)
            ASSERT_EQ(db_query(db, nullptr, "INSERT INTO _things (_filename, _kind, _status) VALUES ('%s', '%s', '')",
                               row[0], row[1]),
                      0);
        model_ = browsermodel_new();
        ASSERT_NE(model_, nullptr);
    }
    void TearDown() override
    {
        // SetUp may stop at an assertion before the model exists, so the pointer is checked. The
        // model is freed while the program is still running.
        if (model_)
            object_free(model_);
        StartedApp::TearDown();
    }
    // Queries the category with the text in the class namespace "box".
    void query(const char* category, const char* text)
    {
        // The inner "extra" dictionary is handed to the request and not freed apart from it. The
        // request itself stays with the caller and is released once the model has answered.
        t_dictionary* request = dictionary_new();
        dictionary_appendsym(request, gensym("category"), gensym(category));
        dictionary_appendsym(request, gensym("text"), gensym(text));
        dictionary_appendsym(request, gensym("classnamespace"), gensym("box"));
        dictionary_appenddictionary(request, gensym("extra"), reinterpret_cast<object*>(dictionary_new()));
        object_method(model_, gensym("query"), request);
        object_free(request);
    }
    // The results as JSON text.
    std::string results() const
    {
        t_dictionary* d = browsermodel_getresults(model_);
        if (!d)
            return "<none>";
        t_handle h = nullptr;
        dictionary_serializeblob(d, &h);
        // The handle points to the text's address, so both levels are checked before the copy. The
        // handle is then released here, as the serializer made it for the caller.
        std::string out = h && *h ? *h : "";
        if (h)
            sysmem_freehandle(h);
        return out;
    }
    // Each row as "filename|kind|displayname|channels" (channels -1 without metadata).
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        object* list = nullptr;
        long ac = 0;
        atom* av = nullptr;
        // The list and its atoms belong to the model's results and are not freed; they change with
        // the next query, so the rows are turned into strings at once.
        if (dictionary_getatomarray(browsermodel_getresults(model_), gensym("results"), &list) == 0 && list)
            atomarray_getatoms(reinterpret_cast<t_atomarray*>(list), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            auto* row = static_cast<t_dictionary*>(atom_getobj(av + i));
            symbol* filename = nullptr;
            symbol* kind = nullptr;
            symbol* display = nullptr;
            dictionary_getsym(row, gensym("filename"), &filename);
            dictionary_getsym(row, gensym("kind"), &kind);
            dictionary_getsym(row, gensym("displayname"), &display);
            object* meta = nullptr;
            // Keeps -1 unless the row has metadata with a channel count, so a missing dictionary
            // looks different from a count of 0.
            t_atom_long channels = -1;
            if (dictionary_getdictionary(row, gensym("metadata"), &meta) == 0 && meta)
                dictionary_getlong(reinterpret_cast<t_dictionary*>(meta), gensym("channels"), &channels);
            out.push_back(std::string(filename ? filename->name : "?") + "|" + (kind ? kind->name : "?") + "|" +
                          (display ? display->name : "?") + "|" + std::to_string(channels));
        }
        return out;
    }
    // Counts the rows without reading them, so it also works for rows whose fields a test does not
    // care about. A missing list counts as 0.
    long count() const
    {
        object* rows = nullptr;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatomarray(browsermodel_getresults(model_), gensym("results"), &rows) == 0 && rows)
            atomarray_getatoms(reinterpret_cast<t_atomarray*>(rows), &ac, &av);
        return ac;
    }
    t_browsermodel* model_ = nullptr;
};

// Rows from the owner's SQL and rows the owner hands out give the same results; skipped rows are
// absent and the others keep their order; attached objects hear each query.
TEST_F(BrowserModel, OwnerSqlAndOwnerRowsGiveTheSameResults)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym("bmodel_listener"));
    if (!c) {
        c = class_new("bmodel_listener", nullptr, nullptr, sizeof(BmodelListener), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&bmodel_listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* listener = static_cast<BmodelListener*>(object_alloc(c));
    // The listener attaches to the model by its registered name, and must be detached again before
    // it is freed; the model would otherwise notify a dead object.
    ASSERT_NE(object_attach(gensym("nobox"), model_->name, listener), nullptr);

    query("bmodel_sql", "");
    // Kept as text, because the model refills its results on the next query. Comparing the whole
    // text later covers the order and the metadata of the rows as well.
    const std::string from_sql = results();
    // Three rows match and the one with "skip" in its name is filtered out.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(listener->told, 1);
    // The same dictionary is compared by pointer: the listener is given the model's results
    // themselves, not a copy.
    EXPECT_EQ(listener->last, browsermodel_getresults(model_));
    query("bmodel_rows", "");
    EXPECT_EQ(results(), from_sql);
    EXPECT_EQ(listener->told, 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"bmodel_alpha.txt|textfile|textfile:bmodel_alpha.txt|-1",
                                                 "bmodel beta.wav|audiofile|audiofile:bmodel beta.wav|2"}));

    // An owner that is not there leaves the results; they are told again.
    query("bmodel_missing", "");
    EXPECT_EQ(results(), from_sql);
    EXPECT_EQ(listener->told, 3);
    object_detach(gensym("nobox"), model_->name, listener);
    object_free(listener);
}

// A second query replaces every row of the first.
TEST_F(BrowserModel, ASecondQueryReplacesAllRows)
{
    for (const char* category : {"bmodel_sql", "bmodel_rows"}) {
        SCOPED_TRACE(category);
        query(category, "");
        ASSERT_EQ(count(), 2);
        // The space matches one row in both owners, so a row left over from the first query would
        // show up as a second entry.
        query(category, " ");
        EXPECT_EQ(rows(), std::vector<std::string>{"bmodel beta.wav|audiofile|audiofile:bmodel beta.wav|2"});
    }
}

// The base pass: "finalize" 0, each statement's records, "finalize" 1; an owner without a first
// statement hears only the two "finalize" calls besides its one "basequery".
TEST_F(BrowserModel, BaseQueriesRunUntilAnOwnerGivesNoStatement)
{
    // Goes through the model's message, while the calls below use the function directly; both must
    // run the same pass.
    object_method(model_, gensym("basequery"), gensym("bmodel_rows"), gensym("box"));
    EXPECT_EQ(bmodel_log(), (std::vector<std::string>{"finalize 0", "basequery 0", "finalize 1"}));
    bmodel_log().clear();
    bmodel_withbase() = true;
    browsermodel_basequery(model_, gensym("bmodel_rows"), gensym("box"));
    // The record index counts from 0 within the pass, and each record has one field. After the
    // records of pass 0 the model asks for pass 1, gets null and closes the pass.
    EXPECT_EQ(bmodel_log(),
              (std::vector<std::string>{"finalize 0", "basequery 0", "baseresult 0 0 1 bmodel_alpha.txt",
                                        "baseresult 0 1 1 bmodel_skip.txt", "baseresult 0 2 1 bmodel beta.wav",
                                        "basequery 1", "finalize 1"}));
    bmodel_log().clear();
    // For a category without an owner nothing is started, not even the first "finalize".
    browsermodel_basequery(model_, gensym("bmodel_missing"), gensym("box"));
    EXPECT_TRUE(bmodel_log().empty());
}

// Rows of more than 100 fields reach the owner as 100; an owner without "filter" gives no rows.
TEST_F(BrowserModel, WideRowsAreClampedAndOwnersWithoutFilterGiveNoRows)
{
    query("bmodel_wide", "");
    EXPECT_EQ(count(), 1);
    // The lookup gives the owner that the model used, so its field count shows what the model
    // passed on from the 120 selected.
    object* owner = nullptr;
    ASSERT_EQ(categoryowner_lookup(gensym("bmodel_wide"), gensym("box"), &owner), 0);
    EXPECT_EQ(reinterpret_cast<BmodelOwner*>(owner)->fieldsseen, BROWSERMODEL_MAXFIELDS);
    // This owner offers three rows, but without a filter none of them is taken over, and the
    // single row from the query before is gone too.
    query("bmodel_nofilter", "");
    EXPECT_EQ(count(), 0);
}

}  // namespace
