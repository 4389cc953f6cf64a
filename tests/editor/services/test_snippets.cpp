// Snippets: the description of boxes saved as a snippet, which patchers take a dropped snippet,
// where it lands, and where snippets are found and may be changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jsnippet.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "patcher/support/temp_folder.h"
#include "services_fixture.h"

namespace {

using namespace services_test;

// Small patchers are built from JSON text, asked to describe themselves as a snippet or offered
// snippet files, and the answers are compared with fixed strings and codes. The fixture registers
// bare box classes before each test, so that texts such as "tone~" name a known class. It keeps
// the patchers it makes until the test is over, while the dictionaries handed out belong to the
// test. Later tests turn to the lookup of snippets by id or name and to which folders count as
// read-only.
struct Plain {
    object ob;
};

// The class is found again by the name the object is created under, so one constructor serves all
// the names registered below.
void* plain_new(symbol* s, t_atom_long, atom*)
{
    return object_alloc(class_findbyname(sym("box"), s));
}

// Box classes named as the tags they stand for.
void plain_classes()
{
    for (const char* n : {"zyt.gl.render", "zyt.movie", "tone~", "midiparse", "plus", "minus"}) {
        // Registered classes outlive a test and SetUp runs before each one, so from the second
        // test on the names are already there.
        if (class_findbyname(sym("box"), sym(n)))
            continue;
        kivclass* c = class_new(n, as_method(&plain_new), nullptr, sizeof(Plain), nullptr, atomtype_gimme, 0);
        class_register(sym("box"), c);
    }
}

// Stacks the boxes 40 units apart from y 10, each 60 by 22 at x 20, so n boxes span 60 by 40 * (n
// - 1) + 22. The texts are pasted in unescaped and must hold no quotes or backslashes.
std::string box_json(const std::vector<std::string>& texts)
{
    std::string out;
    double y = 10;
    for (size_t i = 0; i < texts.size(); ++i, y += 40)
        out += std::string(i ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(i) +
               R"(", "kivclass": "newobj", "text": ")" + texts[i] + R"(", "patching_rect": [20, )" +
               std::to_string(y) + R"(, 60, 22]}})";
    return out;
}

class Snippets : public ::testing::Test {
protected:
    void SetUp() override { plain_classes(); }
    void TearDown() override
    {
        // Tests pass these patchers around as bare pointers and must not free them themselves.
        for (t_jpatcher* p : made)
            object_free(p);
    }
    t_jpatcher* patcher(const std::vector<std::string>& texts, const char* ns = "box")
    {
        t_jpatcher* p =
            kiv::test::load_patch(R"({"patcher": {"boxes": [)" + box_json(texts) + R"(], "lines": []}})");
        EXPECT_NE(p, nullptr);
        // The boxes are made in "box"; the patcher then stands for a patcher of the namespace.
        p->classnamespace = sym(ns);
        made.push_back(p);
        return p;
    }
    // Starts from an empty dictionary, so that what it holds afterwards comes from the patcher.
    // The caller must free it.
    t_dictionary* info(t_jpatcher* p)
    {
        t_dictionary* d = dictionary_new();
        EXPECT_EQ(object_method(p, sym("getsnippetinfo"), nullptr, d, nullptr, nullptr), nullptr);
        return d;
    }
    // Writes a patcher with one box at the origin into the temporary folder and returns its full
    // path. A null type leaves "snippetinfo" empty, which makes the snippet untyped.
    std::string snippetFile(const char* leaf, const char* type)
    {
        const std::string info = type ? std::string(R"("type": ")") + type + "\"" : "";
        folder.write(leaf, R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "plus",
            "patching_rect": [0, 0, 60, 22]}}], "lines": [], "snippetinfo": {)" + info + "}}}");
        return folder.file(leaf);
    }

    kiv::test::TempFolder folder;
    std::vector<t_jpatcher*> made;
};

TEST_F(Snippets, InfoListsEachClassOnceAndCountsTheBoxes)
{
    // Both "plus" boxes share one class despite their arguments, so two names stand for three
    // objects. The boxes start at y 10, 50 and 90 and the last ends at 112, which gives the height
    // 112 - 10 = 102.
    t_dictionary* d = info(patcher({"plus 1", "plus 2", "minus 3"}));
    EXPECT_EQ(text(d, "objects"), "plus, minus");
    EXPECT_EQ(text(d, "description"), "60 x 102, containing 3 objects");
    EXPECT_EQ(text(d, "name"), "Untitled Snippet (from untitled patcher)");
    EXPECT_EQ(text(d, "type"), "-");
    EXPECT_NE(text(d, "image"), "-");
    object_free(d);

    d = info(patcher({"plus"}));
    EXPECT_EQ(text(d, "description"), "60 x 22, containing 1 object");
    object_free(d);

    // Keys the caller has set stay.
    d = dictionary_new();
    dictionary_appendstring(d, sym("name"), "mine");
    dictionary_appendstring(d, sym("tags"), "own");
    // A "tone~" box would bring the tag "audio", so finding "own" alone shows that the tag is
    // neither replaced nor extended.
    getsnippetinfo(patcher({"tone~"}), nullptr, d, 0, nullptr);
    EXPECT_EQ(text(d, "name"), "mine");
    EXPECT_EQ(text(d, "tags"), "own");
    object_free(d);
}

TEST_F(Snippets, TagsFollowTheClassesAndTheNamespace)
{
    struct Case {
        std::vector<std::string> boxes;
        const char* ns;
        const char* tags;
        const char* type;
    };
    // The second row lists the audio box first but expects "midi, audio": the tags do not follow
    // the order of the boxes. In the last three rows "plus" adds no tag of its own, and the
    // namespace supplies both tag and type.
    const Case cases[] = {
        {{"zyt.gl.render"}, "box", "opengl", "-"},
        {{"zyt.movie"}, "box", "video", "-"},
        {{"tone~", "midiparse"}, "box", "midi, audio", "-"},
        {{"plus"}, "dsp.wom", "womaudio", "womaudio"},
        {{"plus"}, "zyt.wom", "womvexlin", "womvexlin"},
        {{"plus"}, "wusk", "wusk", "wusk"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.boxes[0] + " in " + k.ns);
        t_dictionary* d = info(patcher(k.boxes, k.ns));
        EXPECT_EQ(text(d, "tags"), k.tags);
        EXPECT_EQ(text(d, "type"), k.type);
        object_free(d);
    }
}

TEST_F(Snippets, PatchersTakeSnippetsOfTheirKind)
{
    struct Case {
        const char* type;
        const char* ns;
        t_atom_long takes;
    };
    // A typed snippet fits only the namespace of its type, and an untyped one only "box", so the
    // two kinds never mix.
    const Case cases[] = {
        {"womaudio", "dsp.wom", 1}, {"womaudio", "zyt.wom", 0}, {"womaudio", "box", 0}, {"womvexlin", "zyt.wom", 1},
        {nullptr, "dsp.wom", 0},    {nullptr, "zyt.wom", 0},    {nullptr, "box", 1},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type ? k.type : "untyped") + " into " + k.ns);
        // Each case gets a new file name, so an answer remembered for the previous drag cannot be
        // taken for this one.
        const std::string leaf = "s" + std::to_string(n++) + ".kivsnip";
        const std::string file = snippetFile(leaf.c_str(), k.type);
        t_jpatcher* p = patcher({}, k.ns);
        EXPECT_EQ(jpatcher_wantsdrag_snippetfile(p, file.c_str()), k.takes);
        // The repeated check of one drag gives the same answer without the file.
        std::filesystem::remove(file);
        EXPECT_EQ(jpatcher_wantsdrag_snippetfile(p, file.c_str()), k.takes);
    }
    // This path was not asked about before, so there is no earlier answer to fall back on and the
    // unreadable file is refused.
    EXPECT_EQ(jpatcher_wantsdrag_snippetfile(patcher({}), folder.file("missing.kivsnip").c_str()), 0);
}

TEST_F(Snippets, ADropLandsTenUnitsUpAndLeft)
{
    const std::string file = snippetFile("drop.kivsnip", nullptr);
    t_jpatcher* p = patcher({});
    // The snippet's box lies at 0, 0, so its final position is the drop point less the offset: 100
    // - 10 = 90 and 80 - 10 = 70.
    ASSERT_EQ(jpatcher_snippet_dropat(p, nullptr, file.c_str(), 100, 80), 0);
    ASSERT_EQ(linklist_getsize(p->boxes), 1);
    t_rect r{};
    jbox_get_patching_rect(static_cast<object*>(linklist_getindex(p->boxes, 0)), &r);
    EXPECT_EQ(r.x, 90);
    EXPECT_EQ(r.y, 70);
    // A bare name is no path to drop.
    EXPECT_EQ(jpatcher_snippet_dropat(p, nullptr, "drop.kivsnip", 100, 80), -1);
}

TEST_F(Snippets, LocatingNeedsAnIdOrAPlainName)
{
    struct Case {
        const char* json;
        t_kiv_err result;
    };
    // Without a file database nothing is found; a query without id or name, or with a name
    // that leads out of its folder, is refused before it is made.
    const Case cases[] = {{"{}", -1},
                          {R"({"id": 0})", -1},
                          {R"({"name": "../../secret"})", -1},
                          {R"({"name": "a/b"})", -1},
                          {R"({"name": "x\" OR 1=1 --"})", -1},
                          {R"({"id": 4})", -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        t_dictionary* q = dictionary_fromjson(k.json);
        // Both outputs start with leftover values, so the checks below prove that a failed lookup
        // clears them instead of leaving them alone.
        char name[512] = "stale";
        short path = 7;
        EXPECT_EQ(snippet_locate(q, name, &path), k.result);
        EXPECT_STREQ(name, "");
        EXPECT_EQ(path, 0);
        object_free(q);
    }
    EXPECT_EQ(snippet_exists_forobjectname("plus"), 0);
    EXPECT_EQ(patcherview_savesnippetwithname(nullptr, sym("any")), -1);
}

TEST_F(Snippets, OnlyTheUsersSnippetsFolderIsWritable)
{
    char user[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_userkivfolder(), "", user), 0);
    const std::filesystem::path snippets = std::filesystem::path(user) / "snippets";
    std::filesystem::create_directories(snippets / "mine");
    std::filesystem::create_directories(std::filesystem::path(user) / "elsewhere");
    // The id starts at 0, and 0 itself counts as read-only. Without the check in here, a failed
    // lookup could pass for one of the folders expected to be read-only.
    auto id = [](const std::filesystem::path& dir) {
        short path = 0;
        char leaf[MAX_FILENAME_CHARS];
        EXPECT_EQ(path_frompathname(dir.string().c_str(), &path, leaf), 0) << dir;
        return path;
    };
    EXPECT_EQ(snippet_pathisreadonly(id(snippets)), 0);
    // Write access reaches down into subfolders, but not sideways to another folder next to
    // "snippets" in the same user folder.
    EXPECT_EQ(snippet_pathisreadonly(id(snippets / "mine")), 0);
    EXPECT_EQ(snippet_pathisreadonly(id(std::filesystem::path(user) / "elsewhere")), 1);
    EXPECT_EQ(snippet_pathisreadonly(id(folder.dir)), 1);
    EXPECT_EQ(snippet_pathisreadonly(0), 1);
}

}  // namespace
