// The grid path finder: path length and cost with the default costs, the order in which equal
// nodes are expanded, the time limit, and cells far apart that must stay distinct.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "editor_layers.h"
#include "kiv/class.h"
#include "kiv/jastar.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "routing/astar_sets.h"

namespace {

using kiv::objects::as_method;
using Cells = std::vector<std::pair<t_atom_long, t_atom_long>>;

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new kiv::test::EditorLayers);

// An owner whose costs the test sets: every step costs `step`, every estimate `guess`; the
// cells the search expands are kept in order.
struct Owner {
    object ob;
};

t_atom_long g_step = 10;
t_atom_long g_guess = 0;
Cells g_expanded;

t_atom_long owner_movementcost(t_astar*, t_astarnode* from, t_atom_long, t_atom_long, t_atom_long)
{
    if (g_expanded.empty() || g_expanded.back() != std::make_pair(from->x, from->y))
        g_expanded.emplace_back(from->x, from->y);
    return g_step;
}

t_atom_long owner_heuristiccost(t_astar*, t_atom_long, t_atom_long)
{
    return g_guess;
}

object* make_owner()
{
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("astar_test_owner", nullptr, nullptr, sizeof(Owner), nullptr, atomtype_cant, 0);
        class_addmethod(c, as_method(&owner_movementcost), "movementcost", atomtype_cant, 0);
        class_addmethod(c, as_method(&owner_heuristiccost), "heuristiccost", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    g_expanded.clear();
    return static_cast<object*>(object_alloc(c));
}

struct Search {
    t_kiv_err result = -1;
    Cells path;
    t_atom_long goal_g = -1;
};

Search run(object* owner, bool orthogonal, t_atom_long limit, t_atom_long sx, t_atom_long sy, t_atom_long gx,
           t_atom_long gy)
{
    Search out;
    t_astar* a = astar_new(owner, limit);
    EXPECT_NE(a, nullptr);
    if (!a)
        return out;
    a->orthogonal = orthogonal;
    out.result = astar_process(a, sx, sy, gx, gy);
    t_atom_long n = 0;
    t_atom_long* cells = nullptr;
    EXPECT_EQ(astar_getpath(a, &n, &cells), 0);
    for (t_atom_long i = 0; i < n; ++i)
        out.path.emplace_back(cells[2 * i], cells[2 * i + 1]);
    if (cells)
        sysmem_freeptr(cells);
    auto& closed = static_cast<kiv::editor::routing::Sets*>(a->sets)->closed;
    if (auto it = closed.find(kiv::editor::routing::cell_key(gx, gy)); it != closed.end())
        out.goal_g = it->second->G;
    astar_free(a);
    return out;
}

TEST(AStar, DefaultCostsGivePathFromStartToGoal)
{
    struct Case {
        const char* what;
        bool orthogonal;
        t_atom_long gx, gy;
        Cells path;
        t_atom_long g;
    };
    const Case cases[] = {
        {"straight steps; the step onto the goal is free", true, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 20},
        {"start is the goal", true, 0, 0, {{0, 0}}, 0},
        {"diagonal steps cost 14", false, 2, 2, {{0, 0}, {1, 1}, {2, 2}}, 14},
        {"upward and to the left", true, 0, -2, {{0, 0}, {0, -1}, {0, -2}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Search s = run(nullptr, c.orthogonal, 1500, 0, 0, c.gx, c.gy);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.goal_g, c.g);
    }
}

// With no estimate, the start's four neighbours all get the same F; the one inserted last
// (direction 7, to the left) is expanded next, as a list that inserts before equal F would.
TEST(AStar, AmongEqualCostsTheLatestInsertedIsExpandedFirst)
{
    object* owner = make_owner();
    g_step = 10;
    g_guess = 0;
    const Search s = run(owner, true, 1500, 0, 0, 5, 5);
    EXPECT_EQ(s.result, 0);
    ASSERT_GE(g_expanded.size(), 3u);
    EXPECT_EQ(g_expanded[0], std::make_pair(t_atom_long{0}, t_atom_long{0}));
    EXPECT_EQ(g_expanded[1], std::make_pair(t_atom_long{-1}, t_atom_long{0}));
    EXPECT_EQ(g_expanded[2], std::make_pair(t_atom_long{0}, t_atom_long{1}));
    object_free(owner);
}

// Steps so expensive that the goal is never reached before the limit: the search gives up
// with -1 and no path, soon after the limit.
TEST(AStar, ExpensiveStepsEndAtTheTimeLimit)
{
    object* owner = make_owner();
    g_step = 1000000000;
    g_guess = 0;
    const double before = systimer_gettime();
    const Search s = run(owner, false, 40, 0, 0, 10000, 0);
    const double took = systimer_gettime() - before;
    EXPECT_EQ(s.result, -1);
    EXPECT_TRUE(s.path.empty());
    EXPECT_GE(took, 40.0);
    EXPECT_LT(took, 40.0 + 10000.0);  // the margin is for a loaded machine
    object_free(owner);
}

// Cells 65,536 apart on one row are different cells: the straight path passes x = 65,536,
// whose key must not be taken for the start's.
TEST(AStar, DistantCellsOfOneRowStayDistinct)
{
    const Search s = run(nullptr, true, 20000, 0, 0, 65540, 0);
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.path.size(), 65541u);
    EXPECT_EQ(s.goal_g, 655390);
    for (size_t i = 0; i < s.path.size(); ++i)
        if (s.path[i] != std::make_pair(static_cast<t_atom_long>(i), t_atom_long{0})) {
            ADD_FAILURE() << "cell " << i << " is " << s.path[i].first << "," << s.path[i].second;
            break;
        }
}

}  // namespace
