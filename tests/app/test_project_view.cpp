// The project view's tree built from a project (filter, dependencies, the empty view's "+") and
// the Duplicate Project bar's proposals and refusals, in a program started in this process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "project_folder_fixture.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jnewobject.h"
#include "kiv/objectnew.h"
#include "kiv/fileref.h"
#include "kiv/jdrag.h"
#include "kiv/path.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "projects/project.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_window.h"
#include "kiv/command.h"
#include "kiv/sysmem.h"
#include "projects/projectsave.h"
#include "projects/projectview.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::app::projects::ProjectItem;
using kiv::app::projects::ProjectViewComponent;
using kiv::app::projects::t_projectview;

// Builds the project view's tree, its paint output and the Duplicate Project bar from a real
// project in a temporary folder, without opening a window. The tree tests fill in a plain view
// struct whose model is the project, construct the component on it and read the items back as rows
// of text. Other tests make real view boxes in a patcher that is never shown. There the project
// and the box point at each other, and either may be freed first, so the tests free them in both
// orders and check the pointer left behind.
class ProjectViewTreeTest : public kiv::test::ProjectFolderFixture {
protected:
    void SetUp() override
    {
        ProjectFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        fs::create_directories(base_ / "Piece/patchers");
        x_ = project_new(gensym("Piece"), id(base_ / "Piece"), PROJECT_FLAG_NODATABASE | PROJECT_FLAG_NOAUTOOPEN);
        ASSERT_NE(x_, nullptr);
        x_->autoorganize = 0;
        // The struct is not a real box. The model and the filter text are the fields set here, and
        // tests change the filter text before rebuilding the tree.
        box_.model = &x_->ob;
        box_.filtertext = gensym("");
    }

    // The project is null when SetUp failed early, and also after the test that frees the project
    // itself.
    void TearDown() override
    {
        if (x_)
            object_free(x_);
        ProjectFolderFixture::TearDown();
    }

    void patcher(const char* name)
    {
        std::ofstream(base_ / "Piece/patchers" / name) << "{}";
        // The file has to be on disk first, because it is added by name and folder id. A result of
        // 1 means it was added.
        ASSERT_EQ(project_add_file(x_, name, id(base_ / "Piece/patchers"), nullptr, nullptr), 1) << name;
    }

    // An implicit item of the category that the patcher depends on.
    void dependency(const char* category, const char* name, const char* parent)
    {
        t_dataspec* item = project_init_dataspec(nullptr, gensym(name), gensym("file"), 0, 1, 0, 0);
        // No file is written for a dependency, so the item is marked as missing and carries folder
        // id 0.
        item->missing = 1;
        item->parents = hashtab_new(0);
        // Keyed by the parent's name. The tree uses this table to put the item under that patcher,
        // so the name must match the one given to patcher().
        hashtab_storelong(item->parents, gensym(parent), 1);
        dictionary_appendobject_flags(project_category_dictionary(x_, gensym(category)), item->name,
                                      reinterpret_cast<object*>(item), DICTIONARY_FLAG_DATA);
    }

    // Each shown row as "name" (headers "#Name", dependencies indented by two blanks).
    static std::vector<std::string> rows(ProjectViewComponent& c)
    {
        // Reads three levels: category headers, their items, and the dependencies below an item.
        // The casts rely on that layout, with headers directly under the root and project items
        // below them.
        std::vector<std::string> out;
        auto& root = c.root();
        for (int i = 0; i < root.getNumSubItems(); ++i) {
            auto* header = root.getSubItem(i);
            out.push_back(std::string("#") +
                          static_cast<kiv::app::projects::ProjectHeaderItem*>(header)->category->name);
            for (int k = 0; k < header->getNumSubItems(); ++k) {
                auto* item = static_cast<ProjectItem*>(header->getSubItem(k));
                out.push_back(item->name->name);
                for (int d = 0; d < item->getNumSubItems(); ++d)
                    out.push_back(std::string("  ") + static_cast<ProjectItem*>(item->getSubItem(d))->name->name);
            }
        }
        return out;
    }

    // A patcher of 300 x 500 that is never shown.
    static object* unshown_patcher()
    {
        // Carries the creation attributes to the new patcher as its single argument and is freed
        // here afterwards. The patcher belongs to the caller, who must free it.
        t_dictionary* d = dictionary_sprintf("@defrect 0 0 300 500");
        atom a;
        atom_setobj(&a, d);
        auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
        return p;
    }

    t_project* x_ = nullptr;
    // Zeroed by the braces, so the fields that SetUp does not fill start as null.
    t_projectview box_{};
};

TEST_F(ProjectViewTreeTest, TheFilterIgnoresCaseAndBlanksAndADependencyMatchShowsItsParent)
{
    patcher("main.kivpat");
    patcher("other.kivpat");
    dependency("media", "My Loop.wav", "main.kivpat");
    dependency("media", "Beat.wav", "main.kivpat");
    dependency("code", "a.js", "main.kivpat");
    // The constructor already builds the tree, so the first rows can be read without a call to
    // regenerateTree.
    ProjectViewComponent c(&box_, nullptr);
    // Grouped by category in their order, each group sorted.
    EXPECT_EQ(rows(c), (std::vector<std::string>{"#patchers", "main.kivpat", "  Beat.wav", "  My Loop.wav", "  a.js",
                                                 "other.kivpat"}));
    struct Case {
        const char* filter;
        std::vector<std::string> shown;
    } cases[] = {
        {"LOOP  ", {"#patchers", "main.kivpat", "  My Loop.wav"}},
        {"oth er", {"#patchers", "other.kivpat"}},
        {"nothing", {}},
    };
    // With "LOOP  " the patcher main.kivpat does not match itself but stays as the parent of "My
    // Loop.wav", while its other dependencies drop out. "oth er" finds other.kivpat once the blank
    // is ignored. With no match the header goes too.
    for (const Case& k : cases) {
        box_.filtertext = gensym(k.filter);
        // A changed filter text has no effect on the rows until the tree is built again.
        c.regenerateTree();
        EXPECT_EQ(rows(c), k.shown) << k.filter;
    }
    EXPECT_TRUE(kiv::app::projects::filter_passes("My Loop.wav", kiv::app::projects::filter_pattern("LOOP  ")));
    // Flat, every item of a category shows, dependencies among them.
    x_->viewmode = 1;
    box_.filtertext = gensym("");
    c.regenerateTree();
    // Here the dependencies keep the order in which they were added, so "My Loop.wav" comes before
    // "Beat.wav", unlike in the sorted grouped view.
    EXPECT_EQ(rows(c), (std::vector<std::string>{"#patchers", "main.kivpat", "other.kivpat", "#media", "My Loop.wav",
                                                 "Beat.wav", "#code", "a.js"}));
}

TEST_F(ProjectViewTreeTest, AnEmptyProjectShowsOnlyALargePlus)
{
    struct Case {
        bool items;
        bool drawn;
    } cases[] = {{false, true}, {true, false}};
    // Both cases use the same project and nothing removes the patcher again, so the empty case has
    // to come first.
    for (const Case& k : cases) {
        if (k.items)
            patcher("main.kivpat");
        ProjectViewComponent c(&box_, nullptr);
        c.setSize(200, 200);
        // The last argument clears the image to transparent, so a pixel with any alpha was painted
        // by the component.
        juce::Image image(juce::Image::ARGB, 200, 200, true);
        {
            // The inner block ends the drawing context before the pixels are read.
            juce::Graphics g(image);
            c.paint(g);
        }
        int marked = 0;
        // Counts painted pixels in the middle 80 by 80 of the view, 6400 in all. More than 100
        // counts as the plus being drawn, which leaves room for a few stray ones.
        for (int y = 60; y < 140; ++y)
            for (int x = 60; x < 140; ++x)
                marked += image.getPixelAt(x, y).getAlpha() > 0;
        EXPECT_EQ(marked > 100, k.drawn) << marked;
    }
}

TEST_F(ProjectViewTreeTest, DuplicatingProposesTheFirstFreeNameAndRefusesASecondBarWithinASecond)
{
    std::ofstream(base_ / "Piece/Piece.kivproj") << "{\"name\":\"Piece\"}";
    char folder[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(project_get_defaultpath(x_), "", folder), 0);
    const fs::path defaults = folder;
    EXPECT_EQ(projectsave_proposename(x_), "Piece Copy");
    fs::create_directories(defaults / "Piece Copy");
    fs::create_directories(defaults / "Piece Copy 1");
    // The plain "Copy" name is tried first, then numbers from 1. With "Piece Copy" and "Piece Copy
    // 1" taken, 2 is the first free one.
    EXPECT_EQ(projectsave_proposename(x_), "Piece Copy 2");
    const int64_t now = 1000000;
    // The time is passed in, so nothing has to wait. At 999 ms after the last bar went a new one
    // is refused, and at exactly 1000 ms, below, it is allowed.
    projectsave_setdisappeared(now - 999);
    EXPECT_EQ(projectsave_new(nullptr, nullptr, gensym("dupeproject"), x_, now), nullptr);
    projectsave_setdisappeared(now - 1000);
    object* bar = projectsave_new(nullptr, nullptr, gensym("dupeproject"), x_, now);
    ASSERT_NE(bar, nullptr);
    const char* text = nullptr;
    object_method(bar, gensym("gettext"), &text);
    EXPECT_STREQ(text, "Piece Copy 2");
    // The frame asks for the command (to place the bar by its toolbar button) and the count
    // through out arguments.
    symbol* cmd = nullptr;
    long count = 0;
    object_method(bar, gensym("getcmd"), &cmd);
    object_method(bar, gensym("getcount"), &count);
    EXPECT_EQ(cmd, gensym("dupeproject"));
    EXPECT_EQ(count, 1);
    // Saving by name makes a folder and a project file inside it, both with the name passed here.
    object_method(bar, gensym("savebynamereturnkey"), "Piece Copy 2");
    EXPECT_TRUE(fs::exists(defaults / "Piece Copy 2/Piece Copy 2.kivproj"));
    object_method(bar, gensym("cleanup"));
    // The time of the last bar outlives this test within the process, so it is moved far back to
    // keep a later bar from being refused.
    projectsave_setdisappeared(-1000000);
}

TEST_F(ProjectViewTreeTest, TheViewBoxTakesOnlyAnObjectAsItsModel)
{
    object* p = unshown_patcher();
    ASSERT_NE(p, nullptr);
    // The box lives in the patcher and goes with it, so the test frees only the patcher.
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass projectview @patching_rect 0. 0. 200. 200."));
    ASSERT_NE(box, nullptr);
    auto* view = reinterpret_cast<t_projectview*>(box);
    // An integer could otherwise end up being used as an object pointer. The setter returns -1 and
    // the model stays null.
    EXPECT_EQ(object_attr_setlong(box, gensym("model"), 12345), -1);
    EXPECT_EQ(view->model, nullptr);
    EXPECT_EQ(object_attr_setobj(box, gensym("model"), &x_->ob), 0);
    EXPECT_EQ(view->model, &x_->ob);
    EXPECT_EQ(x_->viewbox, box);
    // Sent to the project, which passes the text on to the filter of its view box through the link
    // made by setting the model.
    object_method(x_, gensym("performsearch"), "loop");
    EXPECT_STREQ(view->filtertext->name, "loop");
    object_free(p);
    // The freed box must have cleared the project's pointer to it, or the project would keep an
    // address that is no longer valid.
    EXPECT_EQ(x_->viewbox, nullptr);
}

// The window's boxes as project_window_open makes them, on a patcher that is not shown.
TEST_F(ProjectViewTreeTest, ItemDetailsShowBelowTheViewWhileTheirPaneIsOn)
{
    patcher("count.kivpat");
    object* p = unshown_patcher();
    ASSERT_NE(p, nullptr);
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass projectview @patching_rect 0. 0. 300. 500."));
    x_->detailsbox = static_cast<object*>(newobject_sprintf(p, "@kivclass markup @patching_rect 0. 0. 10. 10."));
    ASSERT_TRUE(box && x_->detailsbox);
    object_attr_setobj(box, gensym("model"), &x_->ob);
    // Stands in for opening the project window, so that the project's layout code has a window, a
    // view size of 300 by 500 and a details box to work on.
    x_->window = p;
    x_->viewrect[2] = 300;
    x_->viewrect[3] = 500;
    auto rect = [](object* b) {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(b, gensym("patching_rect"), 4, r);
        return std::vector<double>(r, r + 4);
    };
    // The text may come back as several atoms, which are joined with blanks. An atom that is not a
    // symbol adds no text of its own.
    auto shown_text = [&] {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string out;
        if (object_attr_getvalueof(x_->detailsbox, gensym("text"), &ac, &av) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                out += std::string(i ? " " : "") + (atom_getsym(av + i) ? atom_getsym(av + i)->name : "");
        // The getter allocates the atom array and the caller has to free it.
        sysmem_freeptr(av);
        return out;
    };
    struct Step {
        const char* what;
        char details;
        std::vector<double> view, pane;
        t_atom_long hidden;
    } steps[] = {
        {"pane shown", 1, {0, 1, 300, 380}, {0, 383, 301, 119}, 0},
        {"pane hidden", 0, {0, 1, 300, 500}, {0, 383, 301, 119}, 1},
    };
    // The same command is sent each time and switches the pane over, so the steps depend on their
    // order and on the pane being off at first. Shown, the view shrinks to a height of 380, ends
    // at 381, and the pane starts at 383. Hidden, the view takes back all 500 while the pane keeps
    // its rectangle and is only marked hidden.
    for (const Step& step : steps) {
        object_handlecommand(x_, gensym("showitemdetails"), nullptr, nullptr, nullptr);
        EXPECT_EQ(x_->detailsvisible, step.details) << step.what;
        EXPECT_EQ(rect(box), step.view) << step.what;
        EXPECT_EQ(rect(x_->detailsbox), step.pane) << step.what;
        EXPECT_EQ(object_attr_getlong(x_->detailsbox, gensym("hidden")), step.hidden) << step.what;
    }
    object_method(x_, gensym("categoryitemselected"), gensym("patchers"), gensym("count.kivpat"));
    EXPECT_NE(shown_text().find("count.kivpat"), std::string::npos) << shown_text();
    EXPECT_EQ(object_attr_getobj(x_->detailsbox, gensym("listener")), &x_->ob);
    // Null for both category and name means nothing is selected, and the item's name has to leave
    // the text.
    object_method(x_, gensym("categoryitemselected"), nullptr, nullptr);
    EXPECT_EQ(shown_text().find("count.kivpat"), std::string::npos) << shown_text();
    // The project outlives the patcher here, since TearDown frees it later, so it must let go of
    // both pointers before they become invalid.
    x_->window = x_->detailsbox = nullptr;
    object_free(p);
}

// A view box in a patcher that outlives its project (the project window's, freed later).
TEST_F(ProjectViewTreeTest, AViewBoxOutlivingItsProjectForgetsIt)
{
    object* p = unshown_patcher();
    ASSERT_NE(p, nullptr);
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass projectview @patching_rect 0. 0. 200. 200."));
    ASSERT_NE(box, nullptr);
    object_attr_setobj(box, gensym("model"), &x_->ob);
    object_free(x_);
    // Keeps TearDown from freeing the project a second time.
    x_ = nullptr;
    // The box itself is still alive at this point. Only its model has gone, and the pointer must
    // have been cleared by then.
    EXPECT_EQ(reinterpret_cast<t_projectview*>(box)->model, nullptr);
    object_free(p);
}

// A drag of an item keeps the view box as its source: the box going (its window closed while
// the drag lasts) leaves the shared drag naming no freed box.
TEST_F(ProjectViewTreeTest, AViewBoxClosedDuringItsItemsDragLeavesTheDragWithoutIt)
{
    patcher("count.kivpat");
    object* p = unshown_patcher();
    ASSERT_NE(p, nullptr);
    auto* box = static_cast<object*>(newobject_sprintf(p, "@kivclass projectview @patching_rect 0. 0. 200. 200."));
    ASSERT_NE(box, nullptr);
    object_attr_setobj(box, gensym("model"), &x_->ob);
    std::string description;
    {
        // The component is made on the real box, so that the item's drag description names that
        // box as its source. Only the string is kept once the component is gone.
        ProjectViewComponent c(reinterpret_cast<t_projectview*>(box), nullptr);
        ASSERT_EQ(c.root().getNumSubItems(), 1);
        ASSERT_EQ(c.root().getSubItem(0)->getNumSubItems(), 1);
        description = c.root().getSubItem(0)->getSubItem(0)->getDragSourceDescription().toString().toStdString();
    }
    t_jdrag* drag = jdrag_fromstring(description.c_str());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), box);
    EXPECT_EQ(jdrag_matchdragrole(drag, gensym("patcher"), 0), 1);
    // Frees the view box along with its patcher while the shared drag still refers to it.
    object_free(p);
    // A target the drag goes on to asks it for its sources and their role.
    drag = jdrag_fromstring(description.c_str());
    EXPECT_EQ(jdrag_getobject(drag, 0), nullptr);
    EXPECT_EQ(jdrag_matchdragrole(drag, gensym("patcher"), 1), 0);
    // A later drag of a text looks at the shared drag's first source first.
    EXPECT_NE(jdrag_fromstring(jdrag_url_tostring("object:count")), nullptr);
}

}  // namespace
