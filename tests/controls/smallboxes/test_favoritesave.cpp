// The Save Snippet request object on an injected clock: refused within a second of the last
// strip's disappearing, its default names from the box's class and a serial, and its actions.
#include "smallboxes_fixture.h"

#include <cstring>

#include "kiv/favoritesave.h"

namespace kiv::test::smallboxes {
namespace {

using kiv::controls::FavoriteSaveServices;

// State shared by the recording services and the cases. The clock counts milliseconds, and a
// reported_id of -1 means that a save reports no id.
struct Calls {
    int64_t now = 0;
    std::vector<std::string> log;
    t_atom_long reported_id = -1;
};

Calls& calls()
{
    static Calls c;
    return c;
}

FavoriteSaveServices recording_services()
{
    FavoriteSaveServices s;
    // The clock is read at the time of the call, so a case moves time by assigning to calls().now.
    s.now = [] { return calls().now; };
    s.show_save_by_name = [](void*, object*) { calls().log.push_back("show"); };
    s.save_snippet = [](object*, const char* name, t_atom_long* id) -> t_kiv_err {
        calls().log.push_back(std::string("save ") + name);
        // Without an id to report, the caller's variable is left untouched though the save still
        // returns success.
        if (calls().reported_id != -1)
            *id = calls().reported_id;
        return 0;
    };
    s.show_browser_for_id = [](t_atom_long id) { calls().log.push_back("browse " + std::to_string(id)); };
    s.set_command_state = [](symbol* command, long state) -> t_kiv_err {
        calls().log.push_back(std::string("state ") + command->name + " " + std::to_string(state));
        return 0;
    };
    return s;
}

// A box class named "metro" when the program has none.
struct t_metro {
    object ob;
};

// Looks the class up first, so a metro already registered is used and not replaced. It must run
// before a patch with a metro box is loaded.
void ensure_metro()
{
    if (class_findbyname(gensym("box"), gensym("metro")))
        return;
    // The plus sign turns the lambda into a plain function pointer, which as_method can take. It
    // captures nothing, so it finds its class by name when an object is made.
    kivclass* c = class_new("metro", kiv::objects::as_method(+[](symbol*, t_atom_long, atom*) -> void* {
                                return object_alloc(class_findbyname(gensym("box"), gensym("metro")));
                            }),
                            nullptr, sizeof(t_metro), nullptr, atomtype_gimme, 0);
    class_register(gensym("box"), c);
}

class FavoriteSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls() = Calls{};
        calls().now = 1'000'000;
        kiv::controls::set_favoritesave_services(recording_services());
        ASSERT_NE(metro, nullptr);
        atom_setobj(&box, metro);
    }
    void TearDown() override
    {
        for (object* o : made)
            object_method(o, gensym("cleanup"));
        // Later cases start with the strip long gone.
        calls().now = 1'000'000'000'000;
        // The disappearance time outlasts the request that reported it. A case that set it to
        // 5'000'000 would leave it later than the 1'000'000 at which the next case starts, so it
        // goes back to 0. The clock is moved far ahead first, or this request could itself be
        // refused.
        if (object* o = favoritesave_new(nullptr, nullptr, gensym("x"), 1, &box)) {
            object_method(o, gensym("disappeartime"), reinterpret_cast<void*>(t_atom_long(0)));
            object_method(o, gensym("cleanup"));
        }
        // Comes last because each cleanup above still calls set_command_state.
        kiv::controls::set_favoritesave_services({});
    }
    // Keeps the request for TearDown to clean up. Null is a valid result here, meaning refused,
    // and is not recorded. A request that a case cleans up itself must not come from here, or it
    // would be cleaned up twice.
    object* request(void* frame = nullptr)
    {
        object* o = favoritesave_new(view.get(), frame, gensym("savesnippet"), 1, &box);
        if (o)
            made.push_back(o);
        return o;
    }
    // The method gives the text through the pointer and its length as the return value, so both
    // are checked against each other; a null text must come with length 0.
    std::string text(object* o)
    {
        char* t = nullptr;
        const auto n = reinterpret_cast<t_atom_long>(object_method(o, gensym("gettext"), &t));
        EXPECT_EQ(n, t_atom_long(t ? std::strlen(t) : 0));
        return t ? t : "";
    }
    // Reporting a time needs a request to send it to, so the clock must allow one when this is
    // called. The time travels as a pointer-sized argument, as object_method expects.
    void disappeared_at(int64_t when)
    {
        object* o = favoritesave_new(nullptr, nullptr, gensym("x"), 1, &box);
        ASSERT_NE(o, nullptr);
        object_method(o, gensym("disappeartime"), reinterpret_cast<void*>(t_atom_long(when)));
        object_method(o, gensym("cleanup"));
    }

    // Members are initialised in this order: the class must exist before the patch loads its
    // "metro 100" box, and metro is then taken from that patch. The comma expression lets a void
    // function run as an initialiser.
    bool metro_made = (ensure_metro(), true);
    Patch patch{patch_json({R"({"box": {"id": "obj-1", "kivclass": "newobj", "text": "metro 100",
        "patching_rect": [10.0, 10.0, 70.0, 22.0]}})"})};
    object* metro = reinterpret_cast<object*>(patch.jbox("obj-1"));
    atom box{};
    Recorder view;
    std::vector<object*> made;
};

TEST_F(FavoriteSave, ANewRequestWaitsASecondAfterTheStripDisappeared)
{
    disappeared_at(5'000'000);
    // At 5'000'999 only 999 ms have passed and the request is refused; at 5'001'000 exactly 1000
    // have, which is enough.
    const struct {
        int64_t now;
        bool made;
    } cases[] = {{5'000'999, false}, {5'000'000, false}, {5'001'000, true}, {5'002'000, true}};
    for (const auto& c : cases) {
        calls().now = c.now;
        EXPECT_EQ(request() != nullptr, c.made) << c.now;
    }
}

TEST_F(FavoriteSave, DefaultNamesCountUpWithEveryReturn)
{
    // A frame that is not null makes the request show its save-by-name window at once. The
    // recording service ignores the pointer, so a dummy value will do.
    object* o = request(reinterpret_cast<void*>(0x1));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(calls().log, std::vector<std::string>{"show"});
    const std::string first = text(o);
    ASSERT_EQ(first.rfind("snippet-metro", 0), 0u) << first;
    // "snippet-metro" has 13 characters, so the digits start at 13. The serial is read from the
    // text, so the case does not depend on where counting begins.
    const int serial = std::stoi(first.substr(13));
    auto name = [](int n) {
        char buf[32];
        // At least three digits, padded with zeros: 7 gives "snippet-metro007".
        std::snprintf(buf, sizeof buf, "snippet-metro%.3d", n);
        return std::string(buf);
    };
    // Losing the focus neither saves "typed" nor uses up a serial; the return key does both,
    // saving the typed name while the default moves on.
    object_method(o, gensym("savebynamefocuslost"), "typed");
    EXPECT_EQ(text(o), name(serial));
    object_method(o, gensym("savebynamereturnkey"), "mine");
    EXPECT_EQ(text(o), name(serial + 1));
    object_method(o, gensym("savebynamereturnkey"), "mine too");
    EXPECT_EQ(text(o), name(serial + 2));
    EXPECT_EQ(calls().log, (std::vector<std::string>{"show", "save mine", "save mine too"}));

    symbol* cmd = nullptr;
    long count = 0;
    object_method(o, gensym("getcmd"), &cmd);
    object_method(o, gensym("getcount"), &count);
    EXPECT_EQ(cmd, gensym("savesnippet"));
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(static_cast<const char*>(object_method(o, gensym("savebynamedescriptionstring"))), "Save Snippet");
    EXPECT_STREQ(static_cast<const char*>(object_method(o, gensym("savebynamesuccessstring"))), "Snippet Saved!");
}

TEST_F(FavoriteSave, EditClickedShowsTheSnippetOnlyOnceASaveReportedItsId)
{
    object* o = request();
    ASSERT_NE(o, nullptr);
    // No save has reported an id yet, so the click has nothing to show. Made without a frame, the
    // request has logged no "show" either.
    object_method(o, gensym("editclicked"));
    EXPECT_TRUE(calls().log.empty());
    calls().reported_id = 42;
    object_method(o, gensym("savebynamereturnkey"), "kept");
    object_method(o, gensym("editclicked"));
    EXPECT_EQ(calls().log, (std::vector<std::string>{"save kept", "browse 42"}));
}

TEST_F(FavoriteSave, CleanupTurnsItsCommandOffAndFreesTheRequest)
{
    // Made directly and not through request(), since cleanup frees it here and TearDown would
    // otherwise use it again.
    object* o = favoritesave_new(view.get(), nullptr, gensym("savesnippet"), 1, &box);
    ASSERT_NE(o, nullptr);
    object_method(o, gensym("cleanup"));
    EXPECT_EQ(calls().log, std::vector<std::string>{"state savesnippet 0"});
}

}  // namespace
}  // namespace kiv::test::smallboxes
