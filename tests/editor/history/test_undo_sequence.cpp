// A long run of mixed edits undone step by step gives back the patcher as it was saved, cord
// order included (an outlet's firing order follows it once the patcher is loaded again), and
// redone gives back the end state.
#include <functional>

#include "history_fixture.h"

namespace {

using namespace history_test;

class UndoSequence : public History {
public:
    atom line(const char* from, const char* to) const
    {
        atom a;
        atom_setobj(&a, cord(from, to));
        return a;
    }
    void connect(const char* from, int outlet, const char* to, int inlet)
    {
        t_dictionary* d = dictionary_fromjson(json_cord(from, outlet, to, inlet).c_str());
        atom a;
        atom_setobj(&a, d);
        EXPECT_EQ(send("newlines", {a}), 0);
        object_free(d);
    }
    void move(const char* id, double dx, double dy)
    {
        atom a = box_atom(id);
        t_rect r{};
        jbox_get_patching_rect(box(id), &r);
        r.x += dx;
        r.y += dy;
        EXPECT_EQ(jpatchercontroller_setboxrect(ctl, 1, &a, gensym("patching_rect"), &r), 0);
    }
};

TEST_F(UndoSequence, UndoneToTheStartGivesTheSavedPatcherBack)
{
    open(column_boxes(), column_cords());
    const std::string start = saved();
    // Four rounds of eight commands; each round's removal takes the box the round before made,
    // whose cords lie in the middle of the cord list by then.
    t_atom_long commands = 0;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const std::string a = "a" + std::to_string(r);
        const std::string previous = r ? "a" + std::to_string(r - 1) : "obj-3";
        const t_atom_long first = jpatchercontroller_topserialnumber(ctl);
        EXPECT_EQ(insert(json_box(a, "+ 5", 300, 40 + 50 * r)), 0);
        connect("obj-1", 0, a.c_str(), 0);
        connect(a.c_str(), 0, "obj-4", 1);
        move(a.c_str(), 10, 5);
        if (r % 2)
            connect("obj-1", 0, "obj-2", 0);
        else
            EXPECT_EQ(send("removelines", {line("obj-1", "obj-2")}), 0);
        EXPECT_EQ(send("removeobjects", {box_atom(previous.c_str())}), 0);
        atom four = box_atom("obj-4");
        EXPECT_EQ(jpatchercontroller_copyboxes(ctl, 1, &four, 0), 0);
        EXPECT_EQ(jpatchercontroller_paste(ctl), 0);
        atom pasted;
        atom_setobj(&pasted, jpatcher_get_lastobject(reinterpret_cast<object*>(p)));
        EXPECT_EQ(jpatchercontroller_cutboxes(ctl, 1, &pasted), 0);
        commands += jpatchercontroller_topserialnumber(ctl) - first;
    }
    EXPECT_EQ(commands, 32);
    const std::string end = saved();
    t_atom_long undone = 0;
    while (jpatchercontroller_canundo(ctl)) {
        undo();
        ++undone;
    }
    EXPECT_EQ(undone, 32);
    EXPECT_EQ(saved(), start);
    while (jpatchercontroller_canredo(ctl))
        redo();
    EXPECT_EQ(saved(), end);
}

}  // namespace
