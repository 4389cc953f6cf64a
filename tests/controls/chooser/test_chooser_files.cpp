// The chooser's file sources over a temporary folder tree and a stub file database, and its
// preview player with a fake "zyt.movie".
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "chooser_fixture.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/fileformat.h"
#include "kiv/jgraphics.h"
#include "kiv/pathlist.h"
#include "kiv/sched.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "support/atoms.h"

namespace kiv::test::chooser {
namespace {

namespace fs = std::filesystem;

// a.txt, b.wav, .hidden, sub/ (c.txt, deeper/ (d.txt)), and three hostile names.
class Tree {
public:
    Tree()
    {
        const char* tmp = std::getenv("TMPDIR");
        root_ = fs::path(tmp ? tmp : "/tmp") / ("chooser-tree-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* f : {"a.txt", "b.wav", ".hidden", "sub/c.txt", "sub/deeper/d.txt"})
            make(f);
    }
    ~Tree() { fs::remove_all(root_); }
    void make(const std::string& name)
    {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << "x";
    }
    std::string path() const { return root_.string(); }
    // The kernel's form of a path of the tree.
    std::string kernel(const std::string& rest = "") const { return "root:" + root_.string() + "/" + rest; }

private:
    fs::path root_;
};

std::vector<std::string>& queries()
{
    static std::vector<std::string> q;
    return q;
}

// Searches the stub was asked off the main thread: the file database is main-thread only.
int& searches_off_main()
{
    static int n = 0;
    return n;
}

t_kiv_err stub_search(const char* query, t_dictionary* result)
{
    if (!systhread_ismainthread()) {
        ++searches_off_main();
        return -1;
    }
    queries().push_back(query);
    if (std::string(query).find("empty") != std::string::npos)
        return 0;
    t_atomarray* rows = atomarray_new(0, nullptr);
    atomarray_flags(rows, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (const char* name : {"one.wav", ".dot.wav", "two.wav"}) {
        t_dictionary* row = dictionary_new();
        dictionary_appendstring(row, gensym("_filename"), name);
        dictionary_appendstring(row, gensym("_path"), "/somewhere");
        dictionary_appendstring(row, gensym("_type"), "WAVE");
        atom a;
        atom_setobj(&a, row);
        atomarray_appendatom(rows, &a);
    }
    t_dictionary* partial = dictionary_new();
    dictionary_appendstring(partial, gensym("_filename"), "nopath.wav");
    atom a;
    atom_setobj(&a, partial);
    atomarray_appendatom(rows, &a);
    dictionary_appendatomarray(result, gensym("sqlresult"), reinterpret_cast<object*>(rows));
    return 0;
}

const t_chooser_file_database kStub{&stub_search, nullptr};

class ChooserFiles : public ChooserBox {
protected:
    void SetUp() override { load(R"(, "autopopulate": 1)"); }
    void TearDown() override
    {
        chooser_set_file_database(nullptr);
        queries().clear();
        searches_off_main() = 0;
        ChooserBox::TearDown();
    }
    Tree tree;
};

TEST_F(ChooserFiles, PrefixFolderListsItsEntriesToTheDepth)
{
    set("prefix", {S(tree.path().c_str())});
    EXPECT_EQ(box->prefix->name, tree.path() + "/");
    EXPECT_EQ(items(), (std::vector<std::string>{"a.txt", "b.wav", "sub"}));
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 3"}));
    // As a saved box gives it back.
    set("prefix", {S((tree.path() + "/").c_str())});
    EXPECT_EQ(box->prefix->name, tree.path() + "/");
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 3"}));
    set("depth", {L(1)});
    EXPECT_EQ(items(), (std::vector<std::string>{"a.txt", "b.wav", "sub", "c.txt", "deeper"}));
    set("showdotfiles", {L(1)});
    EXPECT_EQ(items().front(), ".hidden");
    set("showdotfiles", {L(0)});
    heard().clear();

    // Mode 0 sends the full path from the item's own folder; 1 the folder and the name; 2 the name.
    send("int", {L(3)});
    send("set", {L(0)});
    set("prefix_mode", {L(1)});
    send("int", {L(3)});
    set("prefix_mode", {L(2)});
    send("int", {L(3)});
    EXPECT_EQ(take(), (std::vector<std::string>{"item " + tree.kernel("sub/c.txt"), "index 3",
                                                "item " + tree.kernel("sub") + " c.txt", "index 3", "item c.txt",
                                                "index 3"}));
}

TEST_F(ChooserFiles, PrefixNamingAFolderOnTheSearchPathTakesItsFullPath)
{
    path_addnamed(1, tree.path().c_str(), 1);
    set("prefix", {S("sub")});
    path_removenamed(0, tree.path().c_str());
    EXPECT_EQ(box->prefix->name, tree.kernel("sub/"));
    EXPECT_EQ(items(), (std::vector<std::string>{"c.txt", "deeper"}));
    // A name that is no folder (none at all, or a file) stays as text and is not listed.
    for (const std::string& name : {std::string("no-such-folder-here"), tree.path() + "/a.txt"}) {
        heard().clear();
        set("prefix", {S(name.c_str())});
        EXPECT_EQ(box->prefix->name, name);
        EXPECT_EQ(box->prefixpath, 0) << name;
        EXPECT_TRUE(take().empty()) << name;
    }
}

TEST_F(ChooserFiles, FilterTextAndTypesNarrowTheList)
{
    set("depth", {L(2)});
    set("prefix", {S(tree.path().c_str())});
    struct Case {
        const char* filter;
        std::vector<atom> types;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"s", {}, {"sub"}},
        {"t", {}, {}},  // one letter: the first letter only, though three names contain it
        {".txt", {}, {"a.txt", "c.txt", "d.txt"}},
        {"", {S(".txt")}, {"a.txt", "c.txt", "d.txt"}},
        {"c", {S(".txt")}, {"c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        set("types", c.types.empty() ? std::vector<atom>{} : c.types);
        set("filtertext", {S(c.filter)});
        EXPECT_EQ(items(), c.items);
    }
}

// Very long names and control characters are listed and sent as they are; a name that is not
// UTF-8 is left out by the folder reading and breaks nothing.
TEST_F(ChooserFiles, HostileNamesAreListedAndSentUnchanged)
{
    const std::string names[] = {std::string(250, 'L'), "ctl\x01\x1b[2J\nname"};
    for (const std::string& n : names)
        tree.make("odd/" + n);
    tree.make("odd/bad\xff\xfe.txt");
    set("prefix", {S((tree.path() + "/odd").c_str())});
    set("prefix_mode", {L(2)});
    ASSERT_EQ(items().size(), 2u) << ::testing::PrintToString(items());
    heard().clear();
    for (t_atom_long i = 0; i < 2; ++i)
        send("int", {L(i)});
    const auto out = take();
    ASSERT_EQ(out.size(), 4u);
    for (const std::string& n : names)
        EXPECT_NE(std::find(out.begin(), out.end(), "item " + n), out.end()) << n;
}

TEST_F(ChooserFiles, SettersClampRefuseAndStayQuietWithoutAutopopulate)
{
    struct Case {
        t_atom_long given, stored;
    };
    for (const Case c : {Case{5, 2}, Case{-1, 0}, Case{1, 1}}) {
        set("prefix_mode", {L(c.given)});
        EXPECT_EQ(box->prefix_mode, c.stored);
    }
    set("prefix_mode", {L(0)});
    set("multiselect", {L(1)});
    set("prefix_mode", {L(1)});
    EXPECT_EQ(box->prefix_mode, 0);
    EXPECT_TRUE(console_lines().saw("error: cannot use prefix mode 1 with multiple selection"));

    set("autopopulate", {L(0)});
    heard().clear();
    set("prefix", {S(tree.path().c_str())});
    set("depth", {L(1)});
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(take().empty());

    // A folder id that no longer names a folder.
    box->prefixpath = 31999;
    set("autopopulate", {L(1)});
    EXPECT_TRUE(console_lines().saw("error: no folder"));
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 0"}));

    // A listed folder gone since, or a file in its place, cannot be opened.
    for (const bool file_in_place : {false, true}) {
        set("prefix", {S((tree.path() + "/sub").c_str())});
        ASSERT_NE(box->prefixpath, 0);
        console_lines().take();
        heard().clear();
        fs::remove_all(tree.path() + "/sub");
        if (file_in_place)
            tree.make("sub");
        set("depth", {L(file_in_place ? 3 : 2)});
        EXPECT_TRUE(console_lines().saw("error: no folder")) << file_in_place;
        EXPECT_TRUE(items().empty()) << file_in_place;
        EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 0"})) << file_in_place;
        fs::remove_all(tree.path() + "/sub");
        tree.make("sub/c.txt");
    }
}

TEST_F(ChooserFiles, SourcesExcludeOneAnother)
{
    set("prefix", {S(tree.path().c_str())});
    set("collection", {S("mine")});
    EXPECT_STREQ(box->prefix->name, "");
    EXPECT_EQ(box->prefixpath, 0);
    set("filekind", {S("audio")});
    EXPECT_STREQ(box->collection->name, "");
    EXPECT_STREQ(box->filekind->name, "audio");
    set("collection", {S("mine")});
    EXPECT_STREQ(box->filekind->name, "");
    set("prefix", {S(tree.path().c_str())});
    EXPECT_STREQ(box->collection->name, "");
    EXPECT_NE(box->prefixpath, 0);

    long count = 0;
    symbol** kinds = nullptr;
    ASSERT_EQ(filekind_getnames(&count, &kinds), 0);
    long ac = 0;
    atom* av = nullptr;
    class_attr_attr_getvalueof(object_class(box), gensym("filekind"), gensym("enumvals"), &ac, &av);
    ASSERT_EQ(ac, count + 1);
    EXPECT_EQ(atom_getsym(av), gensym(""));
    for (long i = 0; i < count; ++i)
        EXPECT_EQ(atom_getsym(av + i + 1), kinds[i]);
    sysmem_freeptr(av);
    sysmem_freeptr(kinds);
}

std::vector<symbol*>& stub_collections()
{
    static std::vector<symbol*> names;
    return names;
}

// Lists asked off the main thread: the menu of collections is the class's.
int& collection_lists_off_main()
{
    static int n = 0;
    return n;
}

t_atom_long stub_collection_names(long, long, long* count, symbol*** names)
{
    if (!systhread_ismainthread())
        ++collection_lists_off_main();
    *count = static_cast<long>(stub_collections().size());
    const size_t bytes = sizeof(symbol*) * (stub_collections().size() + 1);
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<long>(bytes)));
    std::copy(stub_collections().begin(), stub_collections().end(), *names);
    return *count > 0 ? 0 : -1;
}

std::vector<std::string> chooser_enum_menu(kivclass* c, const char* attr)
{
    long ac = 0;
    atom* av = nullptr;
    class_attr_attr_getvalueof(c, gensym(attr), gensym("enumvals"), &ac, &av);
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getsym(av + i)->name);
    sysmem_freeptr(av);
    return out;
}

// The menu of kinds is the class's: a kind set from another thread refreshes it on the main
// thread, with the kinds as they are then.
TEST_F(ChooserFiles, TheKindsMenuChangesOnTheMainThreadOnly)
{
    const auto menu = [this] { return chooser_enum_menu(object_class(box), "filekind"); };
    set("filekind", {S("audio")});
    const std::vector<std::string> before = menu();
    atom probe = S("chooserprobekind");
    filekind_define(nullptr, gensym("definekind"), 1, &probe);
    std::thread([this] { set("filekind", {S("audio")}); }).join();
    const std::vector<std::string> off_main = menu();
    sched_dequeue();
    pump_posted();
    const std::vector<std::string> after = menu();
    // The kinds as the kernel's start-up makes them.
    filekind_shutdown();
    fileformat_shutdown();
    fileformat_init();
    EXPECT_EQ(off_main, before);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), "chooserprobekind"), after.end());
}

// Reading the collection refreshes the class's menu of collections: from another thread it is
// refreshed on the main thread, with the names as they are then.
TEST_F(ChooserFiles, TheCollectionsMenuChangesOnTheMainThreadOnly)
{
    const t_chooser_file_database db{&stub_search, &stub_collection_names};
    chooser_set_file_database(&db);
    const auto read = [this] {
        long ac = 0;
        atom* av = nullptr;
        object_attr_getvalueof(box, gensym("collection"), &ac, &av);
        sysmem_freeptr(av);
    };
    stub_collections() = {gensym("zeta"), gensym("alpha")};
    read();
    EXPECT_EQ(chooser_enum_menu(object_class(box), "collection"), (std::vector<std::string>{"", "alpha", "zeta"}));
    stub_collections().push_back(gensym("mid"));
    std::thread(read).join();
    EXPECT_EQ(collection_lists_off_main(), 0);
    EXPECT_EQ(chooser_enum_menu(object_class(box), "collection"), (std::vector<std::string>{"", "alpha", "zeta"}));
    sched_dequeue();
    pump_posted();
    EXPECT_EQ(chooser_enum_menu(object_class(box), "collection"),
              (std::vector<std::string>{"", "alpha", "mid", "zeta"}));
    EXPECT_EQ(collection_lists_off_main(), 0);
    stub_collections().clear();
    collection_lists_off_main() = 0;
}

TEST_F(ChooserFiles, DatabaseRowsFillTheListAndValuesCannotChangeTheQuery)
{
    heard().clear();
    set("filekind", {S("audio")});
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 0"}));

    chooser_set_file_database(&kStub);
    set("filekind", {S("audio")});
    EXPECT_EQ(items(), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 2"}));
    set("factorycontent", {L(1)});
    set("collection", {S("my"), S("sounds")});
    set("collection", {S("x\" factory:true kind:\\")});
    set("collection", {S("empty")});
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(queries(), (std::vector<std::string>{"kind:audio", "kind:audio factory:true",
                                                   "collection:\"my sounds\" factory:true",
                                                   "collection:\"x\\\" factory:true kind:\\\\\" factory:true",
                                                   "collection:empty factory:true"}));
}

TEST_F(ChooserFiles, AFillAskedOffTheMainThreadSearchesOnIt)
{
    chooser_set_file_database(&kStub);
    heard().clear();
    std::thread([this] { set("filekind", {S("audio")}); }).join();
    std::thread([this] { set("showdotfiles", {L(1)}); }).join();
    EXPECT_EQ(searches_off_main(), 0);
    sched_dequeue();
    pump_posted();
    EXPECT_EQ(searches_off_main(), 0);
    // Each fill reads the box's settings as they are when it runs.
    EXPECT_EQ(queries(), (std::vector<std::string>{"kind:audio", "kind:audio"}));
    EXPECT_EQ(items(), (std::vector<std::string>{"one.wav", ".dot.wav", "two.wav"}));
    EXPECT_EQ(take(), (std::vector<std::string>{"dump populate 3", "dump populate 3"}));
    // A fill still waiting when its box is freed is dropped.
    std::thread([this] { set("filtertext", {S("o")}); }).join();
    ChooserBox::TearDown();
    EXPECT_EQ(queries().size(), 2u);
}

TEST_F(ChooserFiles, PreviewLinksAPlayerAndSendsItPlayCommands)
{
    atom list[] = {S("a.mov"), T(atomtype_comma), S("b.mov"), T(atomtype_comma), S("c.mov")};
    object_attr_setvalueof(box, gensym("items"), 5, list);
    auto* player = static_cast<tplayer*>(object_alloc(player_class()));
    object* self = &box->box.b_ob;
    object_method(box, gensym("patchlineupdate"), nullptr, reinterpret_cast<void*>(1), self,
                  reinterpret_cast<void*>(4), player, reinterpret_cast<void*>(0));
    ASSERT_EQ(box->player, reinterpret_cast<object*>(player));
    EXPECT_EQ(box->playerkind, 1);

    send("play", {L(2)});
    EXPECT_EQ(take(), (std::vector<std::string>{"player read c.mov", "player loop 0", "player toggleplay"}));
    EXPECT_EQ(box->previewrow, 2);

    // The player's notice brings its state; while playing and not automatic the poll bangs it.
    player->state = 1;
    player->position = 0.25;
    object_notify(player, gensym("update"), nullptr);
    EXPECT_EQ(box->playing, 1);
    EXPECT_DOUBLE_EQ(box->progress, 0.25);
    sched_dequeue();
    EXPECT_EQ(take(), (std::vector<std::string>{"player bang"}));

    // A click on the playing row's control pauses it once it has progressed.
    set("preview", {L(1)});
    box->rowheight = 20;
    const double inside = box->margin_eff + 0.5 * 20;
    object_method(box, gensym("click"), gensym("list"), reinterpret_cast<void*>(3), inside, 10.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"player toggleplay"}));
    // With progress 0 the click stops it: the row is played with the start flag clear.
    box->progress = 0;
    object_method(box, gensym("click"), gensym("list"), reinterpret_cast<void*>(3), inside, 10.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"player toggleplay"}));
    EXPECT_EQ(box->playing, 0);
    // Outside the control nothing is sent.
    object_method(box, gensym("click"), gensym("list"), reinterpret_cast<void*>(3), inside + 40, 10.0);
    EXPECT_TRUE(take().empty());

    // Only the cord from the preview outlet links: removing one from outlet 0 keeps the player.
    object_method(box, gensym("patchlineupdate"), nullptr, reinterpret_cast<void*>(0), self,
                  reinterpret_cast<void*>(0), player, reinterpret_cast<void*>(0));
    EXPECT_EQ(box->player, reinterpret_cast<object*>(player));
    object_method(box, gensym("patchlineupdate"), nullptr, reinterpret_cast<void*>(0), self,
                  reinterpret_cast<void*>(4), player, reinterpret_cast<void*>(0));
    EXPECT_EQ(box->player, nullptr);
    object_method(box, gensym("click"), gensym("list"), reinterpret_cast<void*>(1), inside, 10.0);
    send("play", {L(0)});
    EXPECT_TRUE(take().empty());
    object_free(player);
}

// A linked player that is polled is asked for its state every 200 ms, and every 33.3 ms while it
// plays (banged then, its "automatic" being 0); once it stopped only its notices are followed.
// The poll clock's due times are read: a delay counts from the moment the clock is set, so the
// bounds leave room for a slow machine.
TEST_F(ChooserFiles, PreviewPollsThePlayerEvery200MsAndEveryFrameWhilePlaying)
{
    auto* player = static_cast<tplayer*>(object_alloc(player_class()));
    t_scheduler* s = scheduler_getglobal();
    double before = 0;
    scheduler_gettime(s, &before);
    object* self = &box->box.b_ob;
    object_method(box, gensym("patchlineupdate"), nullptr, reinterpret_cast<void*>(1), self,
                  reinterpret_cast<void*>(4), player, reinterpret_cast<void*>(0));
    ASSERT_EQ(box->player, reinterpret_cast<object*>(player));
    sched_dequeue();
    t_clock* clock = box->pollclock;
    ASSERT_NE(clock->list_cell, nullptr);
    EXPECT_GE(clock->due - before, 200.0);
    EXPECT_LT(clock->due - before, 300.0);
    // Runs the clock once and the poll it asked for: the messages the player heard.
    auto tick = [&] {
        scheduler_run(s, clock->due);
        sched_dequeue();
        return take();
    };
    // Stopped, each tick comes 200 ms after the last.
    double due = clock->due;
    EXPECT_TRUE(tick().empty());
    EXPECT_GE(clock->due - due, 200.0);
    EXPECT_LT(clock->due - due, 300.0);
    // Playing: the poll bangs it and the next ticks come a frame apart.
    player->state = 1;
    EXPECT_EQ(tick(), (std::vector<std::string>{"player bang"}));
    EXPECT_EQ(box->playing, 1);
    due = clock->due;
    EXPECT_EQ(tick(), (std::vector<std::string>{"player bang"}));
    EXPECT_GE(clock->due - due, 1000.0 / 30.0);
    EXPECT_LT(clock->due - due, 130.0);
    // Stopped, it is no longer polled; its notice that it plays again starts the frame polls.
    player->state = 0;
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(box->playing, 0);
    EXPECT_EQ(clock->list_cell, nullptr);
    player->state = 1;
    object_notify(player, gensym("update"), nullptr);
    ASSERT_NE(clock->list_cell, nullptr);
    EXPECT_EQ(tick(), (std::vector<std::string>{"player bang"}));
    object_free(player);
}

// The control drawn at x 0 in a 40-pixel row: the glyph's middle (20, 20) and three points of the
// ring, on its left, top and bottom, which an arc from angle 0 reaches only past a quarter turn.
TEST_F(ChooserFiles, PreviewControlShowsThePlayerStateAndProgress)
{
    auto* player = static_cast<tplayer*>(object_alloc(player_class()));
    struct Case {
        const char* name;
        bool linked, current, playing;
        double progress;
        double glyph, ring;  // alpha at the two points
    };
    const Case cases[] = {
        {"no player: half alpha", false, true, false, 0.5, 0.5, 0.5},
        {"another row: play triangle, whole ring", true, false, true, 0.2, 1, 1},
        {"playing: pause bars leave the middle empty", true, true, true, 0.2, 0, 0.5},
        {"progress 1.5: full ring", true, true, false, 1.5, 1, 1},
        {"progress -0.2: no arc", true, true, false, -0.2, 1, 0.5},
    };
    const t_jrgba black{0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->player = c.linked ? &player->ob : nullptr;
        box->playing = c.playing;
        box->progress = c.progress;
        t_jsurface* surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        t_jgraphics* g = jgraphics_create(surface);
        kiv::controls::chooser::draw_preview(box, g, black, c.current, 0, 40);
        jgraphics_destroy(g);
        t_jrgba glyph{};
        jgraphics_image_surface_get_pixel(surface, 20, 20, &glyph);
        EXPECT_NEAR(glyph.alpha, c.glyph, 0.05);
        for (const auto& [px, py] : {std::pair{4, 20}, std::pair{20, 4}, std::pair{20, 36}}) {
            t_jrgba ring{};
            jgraphics_image_surface_get_pixel(surface, px, py, &ring);
            EXPECT_NEAR(ring.alpha, c.ring, 0.05) << px << "," << py;
        }
        jgraphics_surface_destroy(surface);
    }
    box->player = nullptr;
    object_free(player);
}

TEST_F(ChooserFiles, AFreedBoxIsNotLeftForPlayersToLinkTo)
{
    auto* player = static_cast<tplayer*>(object_alloc(player_class()));
    object_method(box, gensym("patchlineupdate"), nullptr, reinterpret_cast<void*>(1), &box->box.b_ob,
                  reinterpret_cast<void*>(4), player, reinterpret_cast<void*>(0));
    ASSERT_EQ(box->player, reinterpret_cast<object*>(player));
    TearDown();
    // A player asked again (another cord, a "send" to the slot) finds no box.
    object_method_typed(player, gensym("__controller__"), 0, nullptr, nullptr);
    EXPECT_EQ(gensym("__controller__")->binding, nullptr);
    object_free(player);
}

}  // namespace
}  // namespace kiv::test::chooser
