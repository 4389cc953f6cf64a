// The patcher's recovery workspace: the dictionary it gives (top patcher, subpatchers by box
// path, windows), the restore (messages, untitled names, second instances, the message bar)
// and the clean-up of the logs it names.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "edits_fixture.h"
#include "log_folder.h"
#include "kiv/fileref.h"
#include "kiv/jerrorbar.h"
#include "kiv/jundolog.h"
#include "kiv/jworkspace.h"
#include "kiv/obex.h"
#include "kiv/path.h"

namespace workspace_test {

using namespace edits_test;
namespace fs = std::filesystem;

// The service as the workspace sees it: restore state, kept data, untitled numbers in use.
struct Service {
    // A count, not a flag: set_inside_restore adds one on entering and takes one off on leaving,
    // so after two entries and one exit it is 1 and inside_restore still answers true.
    int restoring = 0;
    // Handed out through inside_restore's pointer argument on each call, whether or not a restore
    // is running.
    char kind = 0;
    // Dictionaries received through adddata, keyed by name. The fixture frees them in TearDown, so
    // a test may read them but must not free them.
    std::map<std::string, t_dictionary*> data;
    // Numbers in the order they were reported; restoring "Untitled3" leaves {3}.
    std::vector<long> untitled;
};

// The hooks are lambdas without captures, since they have to convert to plain function pointers,
// so this is their only way to the running test's service. It must be set before a hook can be
// called.
Service* s_service = nullptr;

void install_service()
{
    // The braces clear the table first, so a hook that is not assigned below is null and not stack
    // garbage.
    t_workspace_hooks h{};
    h.inside_restore = [](char* kind) -> t_atom_long {
        *kind = s_service->kind;
        return s_service->restoring > 0;
    };
    h.set_inside_restore = [](t_atom_long entering) { s_service->restoring += entering ? 1 : -1; };
    h.adddata = [](symbol* name, t_dictionary* d) { s_service->data[name->name] = d; };
    h.untitled_prefix = [] { return "Untitled"; };
    h.untitled_inuse = [](long n) { s_service->untitled.push_back(n); };
    workspace_sethooks(&h);
}

// A window view: it is its own root view and its holder is a window.
struct WindowView {
    // The header stays first, because the view is handed to the list and object calls as a plain
    // object.
    object ob;
    // Owned by the fixture: add_window allocates it and TearDown frees it just before the view.
    object* holder;
    t_atom_long visible;
    t_atom_long presentation;
    t_atom_long locked;
    symbol* title;
};

// As the patcher view, it answers through the pointer it is given.
void view_root(WindowView* x, object** out)
{
    *out = &x->ob;
}

void view_holder(WindowView* x, object** out)
{
    *out = x->holder;
}

// The same rectangle for every view. Its third number, 300, is the one the dictionary test finds
// again in the third atom of "rect".
void view_saverect(WindowView*, t_rect* r)
{
    *r = t_rect{10, 20, 300, 200};
}

// Registers two classes, the view and the "jwind" of its holder, and returns only the first.
// add_window finds the second by name, so it has to call this function beforehand.
kivclass* window_view_class()
{
    // Kept for the whole process, so a second test that wants a window gets the class already
    // registered and does not register the names again.
    static kivclass* c = nullptr;
    if (c)
        return c;
    c = class_new("workspace_test_view", nullptr, nullptr, sizeof(WindowView), nullptr, atomtype_cant, 0);
    class_addmethod(c, as_method(&view_root), "rootpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_holder), "getholder", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_saverect), "getsaverect", atomtype_cant, 0);
    // Offset attributes read straight from the struct, so a plain assignment such as view->locked
    // = 1 is what a reader of the "locked" attribute gets.
    class_addattr(c, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr, offsetof(WindowView, visible)));
    class_addattr(c, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(WindowView, presentation)));
    class_addattr(c, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(WindowView, locked)));
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(WindowView, title)));
    class_register(gensym("nobox"), c);
    // A bare object is enough here: what makes the holder count as a window is its class name.
    kivclass* w = class_new("jwind", nullptr, nullptr, sizeof(object), nullptr, atomtype_cant, 0);
    class_register(gensym("nobox"), w);
    return c;
}

class Workspace : public Edits {
protected:
    void SetUp() override
    {
        ASSERT_NE(logs.folder, 0);
        // A copy by value, taken before install_service replaces the table, so that TearDown can
        // put the earlier hooks back.
        previous = *workspace_hooks();
        s_service = &service;
        install_service();
        // Drops lines collected so far, so that a test sees only its own.
        kiv::test::console_lines().take();
    }
    // The order matters. The view leaves the patcher while the patcher still exists, and the hooks
    // and s_service stay in place through the base clean-up, so a hook called while the patcher
    // closes still finds the service.
    void TearDown() override
    {
        if (view) {
            // Takes the view off the list without freeing it, so the two frees that follow are the
            // only ones.
            linklist_chuckobject(p->views, view);
            object_free(view->holder);
            object_free(view);
            view = nullptr;
        }
        Edits::TearDown();
        // These came in through adddata and belong to the service, so they are released here and
        // not by the restore.
        for (auto& [key, d] : service.data)
            object_free(d);
        workspace_sethooks(&previous);
        s_service = nullptr;
    }
    // Needs an open patcher. The class is fetched first because that call also registers "jwind",
    // which the holder's lookup depends on.
    void add_window()
    {
        kivclass* c = window_view_class();
        view = static_cast<WindowView*>(object_alloc(c));
        view->holder = static_cast<object*>(object_alloc(class_findbyname(gensym("nobox"), gensym("jwind"))));
        view->visible = 1;
        view->locked = 1;
        view->title = gensym("main");
        linklist_insertindex(p->views, view, 0);
    }

    // The patcher inside box "s" of kWithSubpatcher; it is null if that box holds none, which the
    // test asserts before using it.
    t_jpatcher* sub() const
    {
        return reinterpret_cast<t_jpatcher*>(jbox_get_object(box("s")));
    }

    // The top patcher and the subpatcher each have their own controller, hence their own log name.
    t_jpatchercontroller* controller(t_jpatcher* q) const
    {
        return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(q)));
    }

    // The stream is a temporary, so the file is written and closed by the time the statement ends.
    void touch(const std::string& name, const fs::path& where) { std::ofstream(where / name) << "{}"; }

    // The console lines of a restore of the dictionary (JSON).
    std::vector<std::string> restore(const std::string& json)
    {
        t_dictionary* d = dictionary_fromjson(json.c_str());
        EXPECT_NE(d, nullptr);
        kiv::test::console_lines().take();
        // The 1 asks for a restore; the clean-up test passes 0 to have the logs deleted instead.
        jpatcher_restorefromkivworkspace(d, 1);
        // Freed before the caller looks at any result, so what the service keeps from the restore
        // has to outlive this dictionary.
        object_free(d);
        return kiv::test::console_lines().take();
    }

    // Declared ahead of the two references below, which bind to its members; members are
    // initialised in the order of declaration.
    LogFolder logs;
    const fs::path& dir = logs.dir;
    const short& folder = logs.folder;
    t_workspace_hooks previous{};
    Service service;
    WindowView* view = nullptr;
};

const std::string kWithSubpatcher =
    R"({"box": {"id": "a", "kivclass": "newobj", "text": "+ 1", "patching_rect": [20, 20, 60, 22]}},
       {"box": {"id": "s", "kivclass": "newobj", "text": "p inner", "patching_rect": [20, 60, 60, 22],
        "patcher": {"boxes": [], "lines": []}}})";

TEST_F(Workspace, GivesTheTopPatcherAndItsSubpatchersByBoxPath)
{
    open(kWithSubpatcher);
    add_window();
    ASSERT_NE(sub(), nullptr);
    // The log names and folder are planted in the controllers by hand, so the test knows the exact
    // values without recording an edit.
    strcpy(controller(p)->logname, "stack-2021-01-01_00-00-00.log");
    controller(p)->logpath = folder;
    strcpy(controller(sub())->logname, "stack-2021-01-01_00-00-00[1].log");
    controller(sub())->logpath = folder;
    p->savedserial = 4;
    p->title = gensym("Main");
    p->filename = gensym("main.kivpat");
    p->path = folder;

    t_dictionary* d = dictionary_new();
    jpatcher_getkivworkspacedata(p, d);
    // Starts at a value the patcher does not hold, so a lookup that wrote nothing cannot pass for
    // the 4 set above.
    t_atom_long serial = -1;
    symbol* log = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("logfilename"), &log), 0);
    EXPECT_EQ(log, gensym("stack-2021-01-01_00-00-00.log"));
    EXPECT_EQ(dictionary_getlong(d, gensym("savedserialnumber"), &serial), 0);
    EXPECT_EQ(serial, 4);
    symbol* title = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("title"), &title), 0);
    EXPECT_EQ(title, gensym("Main"));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("allowmod")));

    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("views"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto* v = static_cast<t_dictionary*>(atom_getobj(av));
    t_atom_long locked = 0;
    dictionary_getlong(v, gensym("locked"), &locked);
    EXPECT_EQ(locked, 1);
    long rc = 0;
    atom* rv = nullptr;
    ASSERT_EQ(dictionary_getatoms(v, gensym("rect"), &rc, &rv), 0);
    ASSERT_EQ(rc, 4);
    EXPECT_EQ(atom_getfloat(rv + 2), 300);

    // Subpatchers sit in a nested dictionary whose keys are box paths, so the entry is looked up
    // with the path that the subpatcher itself reports.
    object* subs = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("subpatchers"), &subs), 0);
    object* entry = nullptr;
    ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary*>(subs), jpatcher_get_boxpath(sub()), &entry), 0);
    EXPECT_NE(jpatcher_get_boxpath(sub())->name[0], 0);
    symbol* sublog = nullptr;
    dictionary_getsym(reinterpret_cast<t_dictionary*>(entry), gensym("logfilename"), &sublog);
    EXPECT_EQ(sublog, gensym("stack-2021-01-01_00-00-00[1].log"));
    // Only the top patcher was given a window, so the subpatcher's entry must carry its log but no
    // views.
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(entry), gensym("views")));
    object_free(d);

    // Without a window, or as an associated patcher, nothing is written.
    for (bool assoc : {false, true}) {
        // Each pass removes one condition only: the first takes the window off the list and leaves
        // assoc alone, the second keeps the window and sets assoc. An empty dictionary then has a
        // single cause.
        t_dictionary* none = dictionary_new();
        object* kept = p->assoc;
        if (assoc)
            p->assoc = &view->ob;
        else
            linklist_chuckobject(p->views, view);
        jpatcher_getkivworkspacedata(p, none);
        EXPECT_EQ(dictionary_getentrycount(none), 0);
        // Both changes are taken back before the next pass, and TearDown counts on finding the
        // view in the list.
        p->assoc = kept;
        if (!assoc)
            linklist_insertindex(p->views, view, 0);
        object_free(none);
    }
}

TEST_F(Workspace, RestoreFailuresArePosted)
{
    // This file exists but cannot be parsed, which must give the load error and not the line about
    // a missing path.
    std::ofstream(dir / "broken.kivpat") << "not a patcher";
    std::ofstream(dir / "project.kivproj") << "{}";
    const std::string broken = (dir / "broken.kivpat").string();
    struct Case {
        std::string json;
        std::string line;
    };
    // The project case also names a patcher that does not exist, yet the line looked for is the
    // one about the project. The device case has no path at all and is told apart by "arvoowner".
    const Case cases[] = {
        {R"({"filepath": "/nowhere/gone.kivpat"})", "crash recovery: patcher no longer exists at path [/nowhere/gone.kivpat]"},
        {R"({"filepath": ")" + broken + R"("})", "error: Unable to load patcher " + broken},
        {R"({"projectfilepath": ")" + (dir / "project.kivproj").string() + R"(", "filepath": "/nowhere/x.kivpat"})",
         "crash recovery: unable to load project from path [" + (dir / "project.kivproj").string() + "]"},
        {R"({"arvoowner": 1, "title": "Bass Device"})",
         "Edits to JQV device will be recovered when edited (device is at Bass Device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::vector<std::string> lines = restore(c.json);
        // Other lines may surround the expected one, but the line itself has to match in full.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
    }
    // The device's edits wait in the service under its title.
    ASSERT_EQ(service.data.count("Bass Device"), 1u);
    symbol* title = nullptr;
    dictionary_getsym(service.data["Bass Device"], gensym("title"), &title);
    EXPECT_EQ(title, gensym("Bass Device"));
}

// An untitled patcher comes back under its name, its number kept from later untitled windows;
// the restored patcher is marked, so that a later request for its file opens a new instance.
TEST_F(Workspace, UntitledNameIsKeptAndMarked)
{
    open("");
    // With the service's prefix "Untitled", the rest of the name is "3", and that is the number
    // reported as in use.
    t_dictionary* d = dictionary_fromjson(R"({"name": "Untitled3", "savedserialnumber": 0})");
    jpatcher_restorefromkivworkspace_initpatcher(p, d);
    object_free(d);
    EXPECT_EQ(jpatcher_get_name(reinterpret_cast<object*>(p)), gensym("Untitled3"));
    EXPECT_EQ(service.untitled, (std::vector<long>{3}));
    t_atom_long was = 0;
    // The mark is stored on the object itself; a result of 0 means it was found, and was starts at
    // 0 so that the 1 must come from the lookup.
    EXPECT_EQ(object_obex_lookuplong(p, gensym("##wasrestored##"), &was), 0);
    EXPECT_EQ(was, 1);
}

// Both passes make the same unsaved edit and finish loading inside a restore, so the kind is the
// only difference between a message and none.
TEST_F(Workspace, MessageBarShowsWhenTheRestoreKindIsSet)
{
    for (char kind : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(kind));
        open(json_box("a", "+ 1", 20, 20));
        ASSERT_EQ(insert(0, json_box("b", "+ 1", 20, 60)), 0);
        service.kind = kind;
        // Set directly and cleared right after the call, so that only the end of loading runs
        // inside a restore.
        service.restoring = 1;
        jpatcher_notifyloadfinished_fun(p, nullptr);
        service.restoring = 0;
        const char* message = nullptr;
        symbol* id = nullptr;
        if (kind) {
            ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
            jpatcher_get_obtrusiveerror(p, 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, &id);
            EXPECT_STREQ(message, "Unsaved changes were restored! Revert or undo to rollback.");
            EXPECT_EQ(id, gensym("unsaved_noshow"));
        } else {
            EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
        }
        // The loop opens a new patcher on each pass, so this one is freed here and the pointers
        // are cleared, leaving nothing stale for the next open or for TearDown.
        object_free(p);
        p = nullptr;
        ctl = nullptr;
    }
    service.kind = 0;
}

// The names come from the dictionary, top entry and subpatchers alike, but a name alone is not
// enough: three logs go, while a neighbour, a file outside the folder and a file of another kind
// stay.
TEST_F(Workspace, CleanUpDeletesExactlyTheNamedLogs)
{
    const char* named[] = {"stack-2021-01-01_00-00-00.log", "stack-2021-01-01_00-00-00[1].log",
                           "stack-2021-01-01_00-00-00[2].log"};
    for (const char* n : named)
        touch(n, dir / "logs");
    // Looks like a log and differs by one second, but no entry names it, so it must survive.
    touch("stack-2021-01-01_00-00-01.log", dir / "logs");
    // Lies one level above the logs folder, where the entry "../victim.log" would lead if it were
    // followed.
    touch("victim.log", dir);
    // Named by an entry and in the right folder, but its name does not have the form of a log's.
    touch("notes.txt", dir / "logs");
    t_dictionary* d = dictionary_fromjson(R"({"logfilename": "stack-2021-01-01_00-00-00.log",
        "subpatchers": {"obj-1": {"logfilename": "stack-2021-01-01_00-00-00[1].log"},
                        "obj-2": {"logfilename": "stack-2021-01-01_00-00-00[2].log"},
                        "obj-3": {"logfilename": "../victim.log"},
                        "obj-4": {"logfilename": "notes.txt"},
                        "obj-5": {"logfilename": ""}}})");
    ASSERT_NE(d, nullptr);
    jpatcher_restorefromkivworkspace(d, 0);
    object_free(d);
    for (const char* n : named)
        EXPECT_FALSE(fs::exists(dir / "logs" / n)) << n;
    EXPECT_TRUE(fs::exists(dir / "logs" / "stack-2021-01-01_00-00-01.log"));
    EXPECT_TRUE(fs::exists(dir / "victim.log"));
    EXPECT_TRUE(fs::exists(dir / "logs" / "notes.txt"));
}

}  // namespace workspace_test
