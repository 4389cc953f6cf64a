// Snapshot files, the snapshot list of an owner object, and what a list saves and loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/sysmem.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/params.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/snapshots.h"
#include "kiv/systime.h"
#include "snapshots/snapshotlist_internal.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// An owner whose state is one number; its payload is {"v": number}.
struct owner {
    // The header is the first member, so a pointer to the owner is also a pointer to its object.
    object ob;
    t_atom_long state;
    // Counts the payloads applied, which shows whether a restore ran even when the state would
    // look the same.
    t_atom_long applied;
    // Returned by "cansnapshot"; zero makes the list refuse new snapshots.
    char can;
    // Written into new snapshots and used to judge old ones: once it changes, file snapshots of
    // the former origin no longer fit this owner.
    symbol* origin;
};

void* owner_cansnapshot(owner* x)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(x->can));
}
// The base for names: with no snapshot called "Beat" in the list, that is the proposal, and
// otherwise a number in brackets is added.
void* owner_name(owner*)
{
    return sym("Beat");
}
// Makes a new dictionary on each call and keeps no pointer to it, so the caller ends up holding
// it.
void* owner_payload(owner* x, symbol** type, symbol** subtype, symbol** origin, t_dictionary** payload)
{
    *type = sym("thing");
    *subtype = sym("Undefined");
    *origin = x->origin;
    *payload = dictionary_new();
    dictionary_appendlong(*payload, sym("v"), x->state);
    return nullptr;
}
void* owner_apply(owner* x, t_dictionary* payload)
{
    t_atom_long v = -1;
    dictionary_getlong(payload, sym("v"), &v);
    x->state = v;
    ++x->applied;
    return nullptr;
}
// Fills in the origin and the type only; the other two arguments stay as the caller set them.
void* owner_search(owner* x, symbol**, symbol** origin, symbol** type, symbol**)
{
    *origin = x->origin;
    *type = sym("thing");
    return nullptr;
}

kivclass* owner_class()
{
    // One registration per process, shared by all tests. These method names are the whole contract
    // between a list and its owner, so a renamed one would go unanswered.
    static kivclass* c = [] {
        kivclass* k = class_new("snapowner", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k, as_method(&owner_cansnapshot), "cansnapshot", atomtype_cant, 0);
        class_addmethod(k, as_method(&owner_name), "snapshotname", atomtype_cant, 0);
        class_addmethod(k, as_method(&owner_payload), "createsnapshotpayload", atomtype_cant, 0);
        class_addmethod(k, as_method(&owner_apply), "applysnapshotpayload", atomtype_cant, 0);
        class_addmethod(k, as_method(&owner_search), "getsearchdata", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<std::string> keys_of(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    // The names are copied into strings before the key array is freed.
    for (long i = 0; i < n; ++i)
        out.push_back(keys[i]->name);
    if (keys)
        dictionary_freekeys(d, n, keys);
    return out;
}

// A file that cannot be opened gives an empty string, so comparing with expected text also fails
// when the file is gone.
std::string read_all(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh temporary folder that is removed with its contents when the object goes out of scope. It
// must outlive any path a test builds from it.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp ? tmp : "/tmp") + "/snapXXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a
        // closing zero, which a vector copied from the string does not have by itself.
        buf.push_back(0);
        path_ = mkdtemp(buf.data());
    }
    ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

template <t_atom_ulong Flags>
class SnapshotsUnder : public ::testing::Test {
public:
    // The flags choose the kind of program the layer is brought up as, so the same helpers serve
    // both the editor and the runtime tests.
    SnapshotsUnder() : layer(Flags) {}
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        ASSERT_EQ(parameter_init(), 0);
    }
    void TearDown() override
    {
        // Each list is freed before the owner it was set up on. The queue is served afterwards, so
        // deferred updates do not leak into the next test.
        for (auto& [o, l] : owners) {
            snapshotlist_free(l);
            object_free(o);
        }
        sched_dequeue();
    }

    // A new owner and its list, made from the saved dictionary when one is given.
    std::pair<owner*, t_snapshotlist*> make(t_dictionary* saved = nullptr)
    {
        auto* o = static_cast<owner*>(object_alloc(owner_class()));
        o->state = 0;
        o->applied = 0;
        o->can = 1;
        o->origin = sym("Beat");
        // Besides its own "thing" the owner accepts "list", which is the type a saved list
        // carries.
        symbol* types[] = {sym("thing"), sym("list")};
        t_snapshotlist* l = snapshotlist_setup(&o->ob, nullptr, nullptr, 2, types, saved, 0);
        // The fixture keeps both pointers and frees them in TearDown, so a test must not free
        // either of them.
        owners.emplace_back(o, l);
        return {o, l};
    }

    static void send(owner* o, const char* msg, std::vector<atom> args = {})
    {
        object_method_typed(o, sym(msg), static_cast<long>(args.size()), args.data(), nullptr);
    }
    static atom L(t_atom_long v)
    {
        atom a;
        atom_setlong(&a, v);
        return a;
    }
    static atom S(const std::string& s)
    {
        atom a;
        atom_setsym(&a, sym(s.c_str()));
        return a;
    }
    static t_atom_long num(owner* o) { return reinterpret_cast<t_atom_long>(object_method(o, sym("getnumsnapshots"))); }
    static t_atom_long current(owner* o)
    {
        return reinterpret_cast<t_atom_long>(object_method(o, sym("getcurrentsnapshot")));
    }
    static std::string name(owner* o, t_atom_long i)
    {
        return static_cast<symbol*>(object_method(o, sym("getsnapshotname"), reinterpret_cast<void*>(i)))->name;
    }
    // The states held by the snapshots, in list order.
    static std::vector<t_atom_long> states(t_snapshotlist*, owner* o)
    {
        std::vector<t_atom_long> out;
        t_dictionary* d = nullptr;
        // The list is reached through its owner, so the unnamed first argument plays no part. If
        // no dictionary comes back, the result is an empty vector.
        object_method(o, sym("snapshotserialize"), &d);
        if (!d)
            return out;
        long ac = 0;
        atom* av = nullptr;
        dictionary_getatoms(d, sym("snapshots"), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            object* payload = nullptr;
            // Declared inside the loop, so a number cannot carry over from the entry before.
            t_atom_long v = -1;
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(atom_getobj(av + i)), sym("payload"), &payload);
            dictionary_getlong(reinterpret_cast<t_dictionary*>(payload), sym("v"), &v);
            out.push_back(v);
        }
        // The entries belong to this dictionary, so it is freed only after the numbers have been
        // copied out.
        object_free(d);
        return out;
    }
    static symbol* container_id_at(t_snapshotlist* l, t_atom_long i)
    {
        // The id belongs to the container around a snapshot, not to the snapshot, so it changes
        // when the entry is replaced.
        return kiv::params::snapshots::container_id(kiv::params::snapshots::container_at(l, i));
    }
    static t_dictionary* snapshot_of(t_snapshotlist* l, t_atom_long i)
    {
        // Gives the snapshot held by the list, not a copy. Tests edit it in place, and the pointer
        // must be fetched again after the entry has been replaced.
        return kiv::params::snapshots::container_snapshot(kiv::params::snapshots::container_at(l, i));
    }
    // Takes snapshots of the states, appended in order.
    static void take(owner* o, std::vector<t_atom_long> values)
    {
        // Leaves the owner's state at the last value and the last snapshot as the current one:
        // after {10, 20} the current index is 1.
        for (t_atom_long v : values) {
            o->state = v;
            send(o, "addsnapshot");
        }
    }

    Console core;
    PatcherLayer layer;
    std::vector<std::pair<owner*, t_snapshotlist*>> owners;
};

using Snapshots = SnapshotsUnder<KIV_TARGET_EDITOR>;
using RuntimeSnapshots = SnapshotsUnder<KIV_TARGET_RUNTIME>;

TEST_F(Snapshots, TheWriterKeepsItsKeyOrderAndTheReaderItsVersionRules)
{
    t_snapshotwriter* w = snapshotwriter_new(sym("Drums"), sym("Beat"), "patcher", "Undefined", 1, 0);
    t_dictionary* payload = dictionary_new();
    dictionary_appendlong(payload, sym("v"), 3);
    snapshotwriter_addpayload(w, payload);
    // The writer keeps its own hold on the payload, so the dictionary built below still has its
    // "snapshot" entry.
    object_free(payload);
    snapshotwriter_addfileref(w, sym("my.take"), sym("/somewhere"), -1);
    t_dictionary* d = nullptr;
    ASSERT_EQ(snapshotwriter_buildtodictionary(w, &d), 0);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"filetype", "version", "minorversion", "name", "origin", "type",
                                                    "subtype", "embed", "snapshot", "fileref"}));
    symbol* filename = nullptr;
    snapshot_getfilepathandname(d, nullptr, &filename);
    EXPECT_STREQ(filename->name, "my.take") << "a name with a dot gets no extension";
    // The built dictionary does not depend on the writer and is used further after this.
    object_free(w);

    // Versions up to 2 are read and 3 is refused. The loop reuses one dictionary, since appending
    // under an existing key replaces its value.
    const struct {
        t_atom_long version;
        bool read;
    } versions[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& v : versions) {
        dictionary_appendlong(d, sym("version"), v.version);
        t_snapshotreader* r = snapshotreader_from_dictionary(d);
        EXPECT_EQ(r != nullptr, v.read) << "version " << v.version;
        if (r)
            object_free(r);
    }
    dictionary_appendsym(d, sym("filetype"), sym("anything"));
    // The loop left version 3 behind, which would be refused whatever the file type says, so it is
    // put back to 2.
    dictionary_appendlong(d, sym("version"), 2);
    t_snapshotreader* r = snapshotreader_from_dictionary(d);
    EXPECT_NE(r, nullptr) << "the file type's value is never compared";
    if (r)
        object_free(r);
    dictionary_deleteentry(d, sym("name"));
    EXPECT_EQ(snapshotreader_from_dictionary(d), nullptr) << "a snapshot without name";
    object_free(d);
}

TEST_F(Snapshots, FileIdsTellPositionsAndOriginsApart)
{
    Folder f;
    short path = 0;
    char ignored[MAX_FILENAME_CHARS] = "";
    // The trailing slash makes the whole string a folder, so the name part that lands in the last
    // argument is of no interest.
    ASSERT_EQ(path_frompathname((f.path() + "/").c_str(), &path, ignored), 0);
    // The three ids share file name and folder: a and b differ only in the position, a and c only
    // in the origin.
    symbol* a = snapshot_createfileid("x.kivsnap", path, sym("Beat"), -1);
    symbol* b = snapshot_createfileid("x.kivsnap", path, sym("Beat"), 0);
    symbol* c = snapshot_createfileid("x.kivsnap", path, sym("Other"), -1);
    EXPECT_EQ(std::string(a->name).size(), 32u);
    EXPECT_EQ(std::string(a->name).find_first_not_of("0123456789abcdef"), std::string::npos) << a->name;
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    // The same four inputs give the same symbol, so an id can be computed again and compared by
    // pointer.
    EXPECT_EQ(a, snapshot_createfileid("x.kivsnap", path, sym("Beat"), -1));
}

TEST_F(Snapshots, ThreeSnapshotsOfOneNameGetThePlainTheDatedAndTheNumberedFile)
{
    Folder f;
    t_datetime now{};
    systime_datetime(&now);
    char date[16];
    // Month and day are padded to two digits: month 3 and day 7 come out as 0307.
    snprintf(date, sizeof date, "%d%02d%02d", static_cast<int>(now.year), static_cast<int>(now.month),
             static_cast<int>(now.day));
    const std::vector<std::string> expected = {"Drums.kivsnap", std::string("Drums_") + date + ".kivsnap",
                                               std::string("Drums_") + date + "_1.kivsnap"};
    // The rounds depend on each other, because each leaves its file in the folder. The first finds
    // the plain name free, the second has to add the date, and the third has to add a number after
    // the date.
    for (const std::string& want : expected) {
        t_snapshotwriter* w = snapshotwriter_new(sym("Drums"), sym("Beat"), "patcher", "Undefined", 0, 0);
        // With no file name given, the writer picks one from the snapshot's name and what the
        // folder already holds.
        snapshotwriter_addfileref(w, nullptr, sym(f.path().c_str()), -1);
        ASSERT_EQ(snapshotwriter_writefilesnapshot(w), 0);
        EXPECT_EQ(std::string(snapshotwriter_getfilename(w)->name), want);
        t_dictionary* d = nullptr;
        snapshotwriter_buildtodictionary(w, &d);
        EXPECT_TRUE(dictionary_hasentry(d, sym("fileref"))) << "the copy in memory names its file";
        // The file on disk carries no reference to itself, while the dictionary built after the
        // write does.
        const std::string text = read_all(f.path() + "/" + want);
        EXPECT_EQ(text.find("fileref"), std::string::npos) << text;
        EXPECT_NE(text.find("\"Q52Snapshot\""), std::string::npos) << text;
        object_free(d);
        object_free(w);
    }
}

// A file that cannot be written is reported, and the snapshot keeps its payload: a link at the
// last component is not followed, and a folder that is not there is not made.
TEST_F(Snapshots, AFailedFileWriteIsAnErrorAndTheSnapshotStaysEmbedded)
{
    Folder f;
    // The link's target lies in a folder that does not exist, and the link has exactly the name
    // the writer is told to use.
    ASSERT_EQ(symlink("/nonexistent/target", (f.path() + "/Drums.kivsnap").c_str()), 0);
    for (const std::string& folder : {f.path(), f.path() + "/missing"}) {
        SCOPED_TRACE(folder);
        t_snapshotwriter* w = snapshotwriter_new(sym("Drums"), sym("Beat"), "patcher", "Undefined", 0, 0);
        t_dictionary* payload = dictionary_new();
        snapshotwriter_addpayload(w, payload);
        object_free(payload);
        // The name is given outright, so the writer goes for that file and does not look for a
        // free name.
        snapshotwriter_addfileref(w, sym("Drums.kivsnap"), sym(folder.c_str()), -1);
        EXPECT_NE(snapshotwriter_writefilesnapshot(w), 0);
        t_dictionary* d = nullptr;
        snapshotwriter_buildtodictionary(w, &d);
        EXPECT_EQ(snapshot_getembed(d), 1);
        EXPECT_TRUE(dictionary_hasentry(d, sym("snapshot")));
        EXPECT_TRUE(core.posted("could not write snapshot file"));
        object_free(d);
        object_free(w);
    }
}

TEST_F(Snapshots, TakingReplacesInsideTheListAndAppendsPastItsEnd)
{
    auto [o, l] = make();
    take(o, {10, 20});
    ASSERT_EQ(num(o), 2);
    EXPECT_EQ(current(o), 1);
    o->state = 11;
    object_method(o, sym("setsnapshotname"), reinterpret_cast<void*>(t_atom_long{0}), sym("Kick"));
    // The id and the file id are read before the replacement, since the container they come from
    // does not survive it.
    symbol* id_before = container_id_at(l, 0);
    symbol* file_before = snapshot_getfileid(snapshot_of(l, 0));
    send(o, "snapshot", {L(0)});
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{11, 20}));
    EXPECT_EQ(name(o, 0), "Kick") << "a replaced snapshot keeps its name";
    EXPECT_NE(container_id_at(l, 0), id_before) << "and gets a new container";
    EXPECT_EQ(snapshot_getfileid(snapshot_of(l, 0)), file_before) << "and keeps its file";
    o->state = 30;
    // Index 7 lies past the two entries, so the snapshot is appended: it lands at index 2 and
    // becomes the current one.
    send(o, "snapshot", {L(7)});
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{11, 20, 30}));
    EXPECT_EQ(current(o), 2);

    Folder f;
    // Makes index 0 current, so the next snapshot is inserted in front of the others. It also sets
    // the state back to 11, which is why 5 is assigned only after it.
    send(o, "restore", {L(0)});
    o->state = 5;
    send(o, "snapshot", {S(f.path() + "/take.kivsnap")});
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{5, 11, 20, 30})) << "a path inserts at the current index";
    EXPECT_EQ(current(o), 0);
    // The name comes from the file name without its folder and extension.
    EXPECT_EQ(name(o, 0), "take");

    o->can = 0;
    send(o, "snapshot", {L(9)});
    send(o, "addsnapshot");
    EXPECT_EQ(num(o), 4) << "an owner that cannot snapshot refuses silently";
}

TEST_F(Snapshots, DeletingMovingAndRestoring)
{
    const struct {
        std::vector<atom> args;
        t_atom_long current_before;
        t_atom_long current_after;
    } deletions[] = {
        {{L(2), L(0)}, 3, 2},  // the current one moves down by one
        {{L(2), L(5)}, 0, 2},  // limited to the last index
        {{L(1)}, 1, 0},        // deleting the current one
    };
    // Each case starts from four snapshots and deletes one, so the valid indices afterwards are 0
    // to 2.
    for (const auto& d : deletions) {
        auto [o, l] = make();
        take(o, {1, 2, 3, 4});
        // Set after the taking, which by itself leaves index 3 current.
        object_method(o, sym("setcurrentsnapshot"), reinterpret_cast<void*>(d.current_before));
        send(o, "deletesnapshot", d.args);
        EXPECT_EQ(num(o), 3);
        EXPECT_EQ(current(o), d.current_after);
    }

    auto [o, l] = make();
    take(o, {1, 2, 3});
    object_method(o, sym("setcurrentsnapshot"), reinterpret_cast<void*>(t_atom_long{1}));
    // The target position is counted before the entry is lifted out, so 3 means behind the last of
    // three. The order 1, 2, 3 becomes 2, 3, 1, and the current snapshot with state 2 moves from
    // index 1 to 0.
    object_method(o, sym("movesnapshot"), reinterpret_cast<void*>(t_atom_long{0}), reinterpret_cast<void*>(t_atom_long{3}));
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{2, 3, 1}));
    EXPECT_EQ(current(o), 0) << "the current one is followed";

    send(o, "restore", {L(1)});
    EXPECT_EQ(o->state, 3);
    EXPECT_EQ(current(o), 1);
    send(o, "restore", {S("/no/such/file.kivsnap")});
    EXPECT_TRUE(core.posted("could not read snapshot: /no/such/file.kivsnap"));

    // The owner restores again while it applies a payload.
    static owner* s_nested = nullptr;
    s_nested = o;
    // Replaces the payload method for this one object. The unary plus turns the lambda into the
    // function pointer that as_method takes.
    object_addmethod(o, as_method(+[](owner* x, t_dictionary*) -> void* {
                         object_method_typed(s_nested, sym("restore"), 0, nullptr, nullptr);
                         ++x->applied;
                         return nullptr;
                     }),
                     "applysnapshotpayload", atomtype_cant, 0);
    const t_atom_long applied = o->applied;
    send(o, "restore", {L(0)});
    EXPECT_TRUE(core.posted("recursive snapshot restore - cancelled"));
    // Only the outer restore reaches the method: the inner one is cancelled before it applies
    // anything, so the count rises by one and not by two.
    EXPECT_EQ(o->applied, applied + 1);
}

TEST_F(Snapshots, ProposedNamesCountInBrackets)
{
    // With index -1 the proposal starts from the owner's name "Beat"; with an index it starts from
    // that snapshot's name. A number in closing brackets is counted up, so "Beat[7]" gives
    // "Beat[8]". Brackets around anything else belong to the name, so "Beat[x]" gets its own
    // "[1]". Names already in the list are passed over, and a free name is proposed as it is.
    const struct {
        std::vector<std::string> names;
        t_atom_long index;
        std::string proposed;
    } cases[] = {
        {{"Beat"}, -1, "Beat[1]"},
        {{"Beat", "Beat[1]"}, -1, "Beat[2]"},
        {{"Beat[7]"}, 0, "Beat[8]"},
        {{"Beat[x]"}, 0, "Beat[x][1]"},
        {{"Other"}, -1, "Beat"},
    };
    for (const auto& c : cases) {
        auto [o, l] = make();
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // One snapshot is added per round, so it sits at index i and can be renamed there at
            // once.
            take(o, {static_cast<t_atom_long>(i)});
            object_method(o, sym("setsnapshotname"), reinterpret_cast<void*>(static_cast<t_atom_long>(i)),
                          sym(c.names[i].c_str()));
        }
        auto* s = static_cast<symbol*>(object_method(o, sym("proposename"), reinterpret_cast<void*>(c.index)));
        EXPECT_EQ(std::string(s->name), c.proposed) << c.names.back();
    }
}

TEST_F(Snapshots, AListSavesAndComesBackWithoutBeingApplied)
{
    auto [empty, el] = make();
    t_dictionary* d = dictionary_new();
    snapshotlist_appendtodictionary(el, d);
    // An empty list writes its autosave setting and no "snapshot" entry.
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"autosave"}));
    object_free(d);

    auto [o, l] = make();
    take(o, {4, 5});
    // Taking two snapshots left index 1 current; this moves it to 0, so the saved index can be
    // told from the one the taking left.
    send(o, "restore", {L(0)});
    d = dictionary_new();
    snapshotlist_appendtodictionary(l, d);
    t_dictionary* s = nullptr;
    dictionary_getdictionary(d, sym("snapshot"), reinterpret_cast<object**>(&s));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(snapshot_gettype(s)->name, "list");
    EXPECT_EQ(snapshot_getembed(s), 1);
    t_dictionary* list = nullptr;
    dictionary_getdictionary(s, sym("snapshotlist"), reinterpret_cast<object**>(&list));
    t_atom_long cur = -1;
    dictionary_getlong(list, sym("current_snapshot"), &cur);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(dictionary_entryisatomarray(list, sym("entries")), 1);

    auto [back, bl] = make(d);
    EXPECT_EQ(back->applied, 0) << "nothing is applied while the list is made";
    EXPECT_EQ(states(bl, back), (std::vector<t_atom_long>{4, 5}));
    // The initial restore is a separate step that the list does not take by itself. It applies the
    // saved current index 0, hence state 4 and not 5.
    EXPECT_EQ(snapshotlist_initial_restore(bl), 1);
    EXPECT_EQ(back->state, 4);
    object_free(d);
}

TEST_F(Snapshots, AutosaveReplacesTheCurrentSnapshotOnlyWhileSaving)
{
    auto [o, l] = make();
    take(o, {1, 2});
    object_attr_setlong(o, sym("autosave"), 1);
    // Makes the first snapshot current, and so the one autosave will replace. It also sets the
    // state to 1, so 9 is assigned after it.
    send(o, "restore", {L(0)});
    o->state = 9;
    t_dictionary* d = dictionary_new();
    snapshotlist_appendtodictionary(l, d);
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{1, 2})) << "outside a save";
    // The same append call now runs between begin and end, which is what makes it count as part of
    // a save. Only then is the current snapshot replaced, turning {1, 2} into {9, 2}.
    eventcontext_begin(13, 0, 0, nullptr);
    snapshotlist_appendtodictionary(l, d);
    eventcontext_end();
    EXPECT_EQ(states(l, o), (std::vector<t_atom_long>{9, 2}));
    object_free(d);
}

TEST_F(Snapshots, DevalidationDropsValidityAndTheCachedValue)
{
    auto [o, l] = make();
    t_atom_long ac = 0;
    atom* av = nullptr;
    o->state = 1;
    // Starting from a null pointer, the call supplies the atom array. Later calls are handed the
    // same variables, and the array is freed once at the end of the test.
    ASSERT_EQ(snapshotlist_getvalueof(l, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    // The dictionary in the atom is the caller's to free. Freeing it does not harm the cached
    // value, which the next call still returns.
    object_free(atom_getobj(av));
    o->state = 2;
    ASSERT_EQ(snapshotlist_getvalueof(l, &ac, &av), 0);
    // Reads the number and then frees the dictionary, so it may be used only once after each
    // getvalueof.
    const auto value = [](atom* a) {
        t_dictionary* payload = nullptr;
        t_atom_long v = -1;
        dictionary_getdictionary(reinterpret_cast<t_dictionary*>(atom_getobj(a)), sym("snapshot"),
                                 reinterpret_cast<object**>(&payload));
        dictionary_getlong(payload, sym("v"), &v);
        object_free(atom_getobj(a));
        return v;
    };
    EXPECT_EQ(value(av), 1) << "cached until devalidated";
    // Puts a snapshot into the list, after which the owner reads as valid; the devalidation below
    // then has something to clear.
    take(o, {2});
    EXPECT_EQ(object_attr_getlong(o, sym("snapshotvalid")), 1);
    snapshotlist_devalidate_snapshot(l);
    EXPECT_EQ(object_attr_getlong(o, sym("snapshotvalid")), 0);
    o->state = 3;
    ASSERT_EQ(snapshotlist_getvalueof(l, &ac, &av), 0);
    // The cached 1 is gone, so the payload is made again from the present state 3.
    EXPECT_EQ(value(av), 3);
    sysmem_freeptr(av);
}

TEST_F(Snapshots, ListFilesExportImportAndCleanUp)
{
    auto [o, l] = make();
    // Without an index there is nothing to export, and the message says so.
    send(o, "exportsnapshot");
    EXPECT_TRUE(core.posted("No valid snapshot position given."));
    take(o, {6});
    Folder f;
    const std::string file = f.path() + "/out.kivsnap";
    send(o, "exportsnapshot", {L(0), S(file)});
    const std::string text = read_all(file);
    EXPECT_NE(text.find("\"thing\""), std::string::npos) << text;

    auto [other, ol] = make();
    send(other, "importsnapshot", {S(file)});
    ASSERT_EQ(num(other), 1);
    EXPECT_EQ(current(other), -1) << "an import changes no current index";
    // The import left no snapshot current, so the restore names index 0. The state 6 shows that
    // the payload made the way through the file.
    send(other, "restore", {L(0)});
    EXPECT_EQ(other->state, 6);

    // The file is reported as used; once removed outside, the snapshot goes at the next update.
    binbuf* usage = binbuf_new();
    snapshotlist_fileusage(ol, usage);
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    ASSERT_EQ(binbuf_totext(usage, h, &size), 0);
    // The length is passed on, so the text in the handle needs no closing zero.
    const std::string lines(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
    object_free(usage);
    // Searching backwards from position 0 succeeds only if the text begins with the prefix.
    EXPECT_EQ(lines.rfind("#CX addfile 0 Beat", 0), 0u) << "one report, of the copy the import made: " << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ';'), 1) << lines;
    snapshotlist_forceupdatefilesnapshots(ol);
    // The update is deferred, so its result is checked only after the queue has been served.
    sched_dequeue();
    EXPECT_EQ(num(other), 1) << "its file is there";
    symbol* fname = nullptr;
    short fpath = 0;
    object_method(other, sym("getfileinfo"), reinterpret_cast<void*>(t_atom_long{0}), &fname, &fpath);
    char full[MAX_PATH_CHARS] = "";
    // Turns the path number and name into a system path. This is the list's own copy of the file,
    // not the one exported above.
    path_toabsolutesystempath(fpath, fname->name, full);
    ASSERT_EQ(unlink(full), 0) << full;
    snapshotlist_forceupdatefilesnapshots(ol);
    // Served twice, so that work queued during the first round is also done before the count is
    // checked.
    sched_dequeue();
    sched_dequeue();
    EXPECT_EQ(num(other), 0) << "a file snapshot whose file is gone is removed";
}

// The clean-up of file snapshots: a second container of one file goes unless embedded, and so
// does one whose origin no longer fits the owner.
TEST_F(Snapshots, TheCleanUpDropsDuplicatesAndStrangersButKeepsEmbeddedOnes)
{
    auto [o, l] = make();
    take(o, {1});
    t_dictionary* c = kiv::params::snapshots::container_at(l, 0);
    t_dictionary* twin = dictionary_clone(c);
    // The clone gets another id but still refers to the same file, which is what makes it a
    // duplicate.
    dictionary_appendsym(twin, sym("ID"), sym("twin"));
    object_method(l, sym("appendcontainer"), twin, nullptr);
    object_method(l, sym("appendcontainer"), twin, nullptr);
    // Both entries stay in the list after the twin is freed, and the change to entry 2 below must
    // not show in entry 1.
    object_free(twin);
    ASSERT_EQ(num(o), 3);
    snapshot_setembed(snapshot_of(l, 2), 0);
    // Marks the third entry as embedded by writing to its dictionary directly; this is what lets
    // it stay although it shares its file.
    dictionary_appendlong(snapshot_of(l, 2), sym("embed"), 1);
    snapshotlist_forceupdatefilesnapshots(l);
    sched_dequeue();
    // Entry 0 is the first container of the file and stays, entry 1 goes, and entry 2 is kept by
    // its embed mark.
    EXPECT_EQ(num(o), 2) << "one duplicate goes, the embedded one stays";

    // Entry 0 still carries the origin "Beat" and is not embedded, so it goes as well; the
    // embedded entry stays.
    o->origin = sym("Renamed");
    snapshotlist_forceupdatefilesnapshots(l);
    sched_dequeue();
    EXPECT_EQ(num(o), 1) << "the file snapshot of another origin goes";
}

// Moving snapshots to a new origin: an untitled owner's files are rewritten in place, other
// owners' files stay and new files are written.
TEST_F(Snapshots, ANewOriginRewritesUntitledFilesAndCopiesOthers)
{
    const struct {
        const char* origin;
        bool same_file;
    } cases[] = {{"Untitled 3", true}, {"Beat", false}};
    for (const auto& c : cases) {
        auto [o, l] = make();
        // Set before the snapshot is taken, because the snapshot receives its origin at that
        // moment.
        o->origin = sym(c.origin);
        take(o, {1});
        // Symbols are unique per name, so comparing the pointers before and after tells whether
        // the file name changed.
        symbol* before = nullptr;
        snapshot_getfilepathandname(snapshot_of(l, 0), nullptr, &before);
        snapshotlist_rewriteorigin(l, sym("Song"));
        symbol* after = nullptr;
        snapshot_getfilepathandname(snapshot_of(l, 0), nullptr, &after);
        EXPECT_STREQ(snapshot_getorigin(snapshot_of(l, 0))->name, "Song");
        EXPECT_EQ(after == before, c.same_file) << c.origin << ": " << before->name << " " << after->name;
        symbol* located = nullptr;
        short path = 0;
        // Finds the actual file, so that the new origin is checked on disk and not only in memory.
        ASSERT_EQ(snapshot_getfilenameandvol(snapshot_of(l, 0), &located, &path), 0);
        char full[MAX_PATH_CHARS] = "";
        path_toabsolutesystempath(path, located->name, full);
        const std::string text = read_all(full);
        EXPECT_NE(text.find("\"Song\""), std::string::npos) << text;
        // The files lie in the snapshots folder, which no Folder object removes, so the test
        // deletes them here.
        snapshotlist_deleteallsnapshots(l);
    }
}

// A list made from a saved file may name any file in its references and names: rewriting the
// origin, replacing and deleting never touch a file outside the snapshots folder.
TEST_F(Snapshots, SavedReferencesNeverReachFilesOutsideTheSnapshotsFolder)
{
    enum class Act { rewrite, replace, remove };
    const struct {
        const char* origin;
        bool escaping_name;
        Act act;
    } cases[] = {
        {"Untitled 2", false, Act::rewrite},  // would rewrite the referenced file in place
        {"Beat", true, Act::rewrite},         // a new file named after the snapshot
        {"Beat", false, Act::replace},
        {"Untitled 2", false, Act::remove},   // the clean-up of a never-saved patcher
    };
    for (const auto& c : cases) {
        Folder f;
        const std::string victim = f.path() + "/victim.txt";
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(victim) << "keep";
        auto [o, l] = make();
        take(o, {1});
        // The list's own snapshot is edited in place, which gives it the contents that a list
        // loaded from a saved file could have.
        t_dictionary* s = snapshot_of(l, 0);
        ASSERT_NE(s, nullptr);
        dictionary_appendsym(s, sym("origin"), sym(c.origin));
        dictionary_appendlong(s, sym("embed"), 1);
        // The name climbs with ".." steps and goes down again into the test folder. Joined to the
        // snapshots folder as it stands, it would lead to "escaped.kivsnap" there.
        if (c.escaping_name)
            dictionary_appendsym(s, sym("name"), sym(("../../../../../../../../../.." + f.path() + "/escaped").c_str()));
        t_dictionary* ref = nullptr;
        dictionary_getdictionary(s, sym("fileref"), reinterpret_cast<object**>(&ref));
        ASSERT_NE(ref, nullptr);
        // From here on the reference names the victim file, so any step that followed it would
        // change or delete that file.
        dictionary_appendsym(ref, sym("filepath"), sym(f.path().c_str()));
        dictionary_appendsym(ref, sym("filename"), sym("victim.txt"));
        if (c.act == Act::rewrite)
            snapshotlist_rewriteorigin(l, sym("Song"));
        else if (c.act == Act::replace)
            send(o, "snapshot", {L(0)});
        else
            snapshotlist_deleteallsnapshots(l);
        // A deleted file reads as an empty string, so this check catches removal as well as
        // rewriting.
        EXPECT_EQ(read_all(victim), "keep") << c.origin;
        // A non-zero result means that the file does not exist.
        EXPECT_NE(access((f.path() + "/escaped.kivsnap").c_str(), F_OK), 0) << c.origin;
        snapshotlist_deleteallsnapshots(l);
    }
}

// Importing one file twice: in a runtime the second import replaces the first (same file id);
// elsewhere each import writes its own copy into the snapshots folder and adds a container.
template <typename Fixture>
void import_twice(Fixture& t, t_atom_long expected)
{
    auto [o, l] = t.make();
    o->state = 8;
    t_dictionary* d = nullptr;
    // Makes the snapshot without adding it to the list, so the count at the end covers the imports
    // alone.
    ASSERT_EQ(snapshotlist_momentary_snapshot(l, &d), 0);
    Folder f;
    const std::string file = f.path() + "/one.kivsnap";
    t_snapshotwriter* w = snapshotwriter_fromsnapshot(d);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((f.path() + "/").c_str(), &path, name), 0);
    // Writes the file at a place the test chooses and leaves the list untouched.
    ASSERT_EQ(snapshotwriter_saveto(w, "one.kivsnap", path), 0);
    object_free(w);
    object_free(d);
    t.send(o, "importsnapshot", {t.S(file)});
    t.send(o, "importsnapshot", {t.S(file)});
    EXPECT_EQ(t.num(o), expected);
}

TEST_F(Snapshots, EachImportAddsItsOwnCopy)
{
    import_twice(*this, 2);
}

TEST_F(RuntimeSnapshots, ASecondImportOfOneFileReplacesTheFirst)
{
    import_twice(*this, 1);
    // A second owner with its own list; the one used inside import_twice stays with the fixture
    // until TearDown.
    auto [o, l] = make();
    take(o, {1});
    object_method(o, sym("setembedsnapshot"), reinterpret_cast<void*>(t_atom_long{0}),
                  reinterpret_cast<void*>(t_atom_long{1}));
    // The null argument is index 0, the snapshot just told to embed. The request leaves no trace,
    // and the flag still reads 0.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(o, sym("getembedsnapshot"), nullptr)), 0)
        << "a runtime does not embed";
}

}  // namespace
}  // namespace kiv::test
