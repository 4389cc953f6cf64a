// Snapshot, bank, group and mapping edits through the controller, with a box that holds a
// snapshot list, a parameter hub of banks and mappings kept by the test, and a view that makes
// groups; and the wrapper transaction.
#include <algorithm>
#include <map>

#include "attr_edits_support.h"
#include "kiv/jbox.h"
#include "kiv/jparamedits.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"

namespace {

using namespace edits_test;

// A snapshot list: dictionaries with "id" and "name", in order.
struct SnapList {
    object ob;
};

// The list entries live here, not in SnapList, so the handlers below ignore the SnapList they are
// passed. The vector owns its dictionaries: list_insertcontainer puts clones in, and
// list_deletecontainerandfile or TearDown frees them.
std::vector<t_dictionary*>& snaps()
{
    static std::vector<t_dictionary*> s;
    return s;
}

symbol* snap_id(t_dictionary* d)
{
    symbol* id = nullptr;
    dictionary_getsym(d, gensym("id"), &id);
    return id;
}

// Compares symbol pointers, which works because gensym gives the same pointer for equal text. An
// unknown id yields end(), which list_movecontainer and list_namecontainer dereference without a
// check, so they need an id that is in the list.
std::vector<t_dictionary*>::iterator find_snap(symbol* id)
{
    return std::find_if(snaps().begin(), snaps().end(), [&](t_dictionary* d) { return snap_id(d) == id; });
}

symbol* list_getcontainerid(SnapList*, t_dictionary* d)
{
    return snap_id(d);
}

t_dictionary* list_getcontainerbyid(SnapList*, symbol* id)
{
    auto it = find_snap(id);
    return it == snaps().end() ? nullptr : *it;
}

// An unknown id gives the list size, not -1. With entries a and b, "b" gives 1 and a missing id
// gives 2.
t_atom_long list_getcontainerposition(SnapList*, symbol* id)
{
    return static_cast<t_atom_long>(find_snap(id) - snaps().begin());
}

// A position past the end is capped to the list size, so it appends; a negative one is not
// adjusted. Storing a clone lets the caller free its own dictionary afterwards, as add_snapshot
// does.
void list_insertcontainer(SnapList*, t_dictionary* d, t_atom_long pos, t_atom_long)
{
    snaps().insert(snaps().begin() + std::min<t_atom_long>(pos, static_cast<t_atom_long>(snaps().size())),
                   dictionary_clone(d));
}

// Frees the stored clone, then drops its slot; an unknown id changes nothing. No file is touched
// here, despite the name.
void list_deletecontainerandfile(SnapList*, symbol* id)
{
    auto it = find_snap(id);
    if (it != snaps().end()) {
        object_free(*it);
        snaps().erase(it);
    }
}

// The entry is taken out before it is put back, so pos counts places in the shortened list. Moving
// b to 0 in "a b" gives "b a"; moving it back to 1 inserts at the end of the one entry left.
void list_movecontainer(SnapList*, symbol* id, t_atom_long pos)
{
    auto it = find_snap(id);
    t_dictionary* d = *it;
    snaps().erase(it);
    snaps().insert(snaps().begin() + pos, d);
}

// Changes the stored dictionary in place, so the id and the position stay as they were.
void list_namecontainer(SnapList*, symbol* id, symbol* name)
{
    dictionary_appendsym(*find_snap(id), gensym("name"), name);
}

// Snapshot ids and names in order, "a:First b:Second".
std::string snap_text()
{
    std::string out;
    for (t_dictionary* d : snaps()) {
        symbol* name = nullptr;
        dictionary_getsym(d, gensym("name"), &name);
        out += (out.empty() ? "" : " ") + std::string(snap_id(d)->name) + ":" + name->name;
    }
    return out;
}

// Returns a reference to the pointer so that SetUp can fill it once. The same list object then
// serves all the tests in the process.
SnapList*& the_list()
{
    static SnapList* l = nullptr;
    return l;
}

// A box that answers "snapshotlist".
struct SnapBox {
    t_jbox box;
};

// Also the sign that both test classes are registered: SetUp registers them while this is null.
kivclass* s_snapbox = nullptr;

void* snapbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<SnapBox*>(object_alloc(s_snapbox));
    jbox_new(&x->box, 0, argc, argv);
    jbox_ready(&x->box);
    return x;
}

void snapbox_free(SnapBox* x)
{
    jbox_free(&x->box);
}

// All boxes of this class answer with the one shared list, so the box passed in does not matter.
SnapList* snapbox_snapshotlist(SnapBox*)
{
    return the_list();
}

// Banks of the hub: name and eight slots.
struct Bank {
    std::string name;
    std::vector<std::string> slots;
};

std::vector<Bank>& banks()
{
    static std::vector<Bank> b;
    return b;
}

// A null name becomes empty text, unused slots read "-", and names past the slot count are
// dropped. Two names give "gain pan" and six dashes; sixteen names a to p keep a to h.
Bank bank_from(symbol* name, t_atom_long count, atom* names)
{
    Bank b{name ? name->name : "", std::vector<std::string>(PARAM_BANK_SLOTS, "-")};
    for (t_atom_long i = 0; i < std::min<t_atom_long>(count, PARAM_BANK_SLOTS); ++i)
        b.slots[static_cast<size_t>(i)] = atom_getsym(names + i)->name;
    return b;
}

std::string bank_text(const Bank& b)
{
    std::string out = b.name;
    for (const std::string& s : b.slots)
        out += " " + s;
    return out;
}

// Mappings: the "key" entries of the mapping dictionaries, in order of creation.
std::vector<std::string>& mappings()
{
    static std::vector<std::string> m;
    return m;
}

// A dictionary without a key gives empty text instead of a null pointer, which std::string could
// not take.
std::string map_key(t_dictionary* d)
{
    symbol* key = nullptr;
    dictionary_getsym(d, gensym("key"), &key);
    return key ? key->name : "";
}

// The groups the view made: box sets.
std::vector<std::set<void*>>& groups()
{
    static std::vector<std::set<void*>> g;
    return g;
}

// A set ignores order and repeats, so the same box passed twice counts once towards the size that
// view_removefromgroup checks.
t_kiv_err view_creategroup(object*, t_atom_long count, atom* boxes)
{
    std::set<void*> g;
    for (t_atom_long i = 0; i < count; ++i)
        g.insert(atom_getobj(boxes + i));
    groups().push_back(g);
    return 0;
}

// Takes the boxes out of whatever groups hold them and reports the ones that were really removed.
// The result is -1 when none of them was in a group, which is how the group test gets its refusal
// for obj-3.
t_kiv_err view_removefromgroup(object*, t_atom_long count, atom* boxes, t_atom_long* outcount, atom** out)
{
    std::vector<atom> left;
    for (t_atom_long i = 0; i < count; ++i)
        for (auto& g : groups())
            if (g.erase(atom_getobj(boxes + i)))
                left.push_back(boxes[i]);
    // A group needs two boxes. Removing obj-1 from the pair obj-1 and obj-2 leaves a set of size
    // 1, so the whole group goes.
    std::erase_if(groups(), [](const std::set<void*>& g) { return g.size() < 2; });
    // The caller may pass no output pointers. When it does, the array is allocated with one spare
    // atom, so the request is not for zero bytes even when nothing was removed.
    if (outcount) {
        *outcount = static_cast<t_atom_long>(left.size());
        *out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * (left.size() + 1))));
        std::copy(left.begin(), left.end(), *out);
    }
    return left.empty() ? -1 : 0;
}

class DataEdits : public Edits {
protected:
    void SetUp() override
    {
        // Classes stay registered for the life of the process while SetUp runs before each test,
        // so this block must run just once.
        if (!s_snapbox) {
            kivclass* l = class_new("edits_snaplist", nullptr, nullptr, sizeof(SnapList), nullptr, 0, 0);
            class_addmethod(l, as_method(&list_getcontainerid), "getcontainerid", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_getcontainerbyid), "getcontainerbyid", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_getcontainerposition), "getcontainerposition", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_insertcontainer), "insertcontainer", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_deletecontainerandfile), "deletecontainerandfile", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_movecontainer), "movecontainer", atomtype_cant, 0);
            class_addmethod(l, as_method(&list_namecontainer), "namecontainer", atomtype_cant, 0);
            class_register(gensym("nobox"), l);
            the_list() = static_cast<SnapList*>(object_alloc(l));

            s_snapbox = class_new("edits_snapbox", as_method(&snapbox_new), as_method(&snapbox_free), sizeof(SnapBox),
                                  nullptr, atomtype_gimme, 0);
            s_snapbox->flags |= CLASS_FLAG_NEWDICTIONARY;
            jbox_initclass(s_snapbox, 0);
            class_addmethod(s_snapbox, as_method(&snapbox_snapshotlist), "snapshotlist", atomtype_cant, 0);
            class_register(gensym("box"), s_snapbox);
        }
        // Outside the guard above, so the group handlers are put in place again for each test.
        class_replacemethod(view_class(), as_method(&view_creategroup), "creategroup_withboxes", atomtype_cant, 0);
        class_replacemethod(view_class(), as_method(&view_removefromgroup), "removefromgroup_withboxes",
                            atomtype_cant, 0);
        // The patcher must be open before the hub can be stored on it below. The first two boxes
        // are plain ones; obj-3 is the box that answers "snapshotlist".
        open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60) + "," +
             R"({"box": {"id": "obj-3", "kivclass": "edits_snapbox", "patching_rect": [200, 20, 40, 40]}})");
        hub = dictionary_new();
        // Stored as a reference, so the hub remains owned by the fixture and TearDown frees it.
        object_obex_storeflags(p, gensym("_parameter_hub"), hub, HASHTAB_FLAG_REFERENCE);
        t_param_edit_services s{};
        s.banks_newbank = [](object*, object*, t_atom_long index, symbol* name, t_atom_long count, atom* names) {
            // A negative index appends and one past the end is capped. With one bank present, -1
            // gives place 1, which is the index that undo later has to delete.
            const auto at = index < 0 ? banks().size() : std::min(banks().size(), static_cast<size_t>(index));
            banks().insert(banks().begin() + static_cast<std::ptrdiff_t>(at), bank_from(name, count, names));
            return t_kiv_err{0};
        };
        // Replaces the whole bank, so slots not named in the call go back to "-". An index outside
        // the list makes at() throw.
        s.banks_editbank = [](object*, object*, t_atom_long index, symbol* name, t_atom_long count, atom* names) {
            banks().at(static_cast<size_t>(index)) = bank_from(name, count, names);
            return t_kiv_err{0};
        };
        s.banks_deletebank = [](object*, object*, t_atom_long index) {
            banks().erase(banks().begin() + index);
            return t_kiv_err{0};
        };
        s.banks_getbankcount = [](object*) { return static_cast<t_atom_long>(banks().size()); };
        s.banks_getbankname = [](object*, t_atom_long index) {
            return gensym(banks().at(static_cast<size_t>(index)).name.c_str());
        };
        // Fills exactly count atoms, so count must not exceed the number of slots a bank has.
        s.banks_getbankparamnames = [](object*, t_atom_long index, t_atom_long count, atom* out) {
            for (t_atom_long i = 0; i < count; ++i)
                atom_setsym(out + i, gensym(banks().at(static_cast<size_t>(index)).slots[static_cast<size_t>(i)].c_str()));
        };
        s.map_docreate_direct = [](t_jpatcher*, t_dictionary* d) {
            mappings().push_back(map_key(d));
            return t_kiv_err{0};
        };
        // Removes all entries with an equal key, not just the first one.
        s.map_dodelete_direct = [](t_jpatcher*, t_dictionary* d) {
            std::erase(mappings(), map_key(d));
            return t_kiv_err{0};
        };
        // The call hands back the table that was in force, kept so that TearDown can restore it.
        previous = param_edit_setservices(&s);
    }
    // The order matters: the view is unlinked while the patcher still exists, and the hub is freed
    // after the base teardown because the patcher refers to it. The static vectors outlive the
    // fixture, so they are emptied here or the next test would start with old entries.
    void TearDown() override
    {
        param_edit_setservices(&previous);
        if (view && p && p->views)
            linklist_chuckobject(p->views, view);
        Edits::TearDown();
        if (hub)
            object_free(hub);
        hub = nullptr;
        for (t_dictionary* d : snaps())
            object_free(d);
        snaps().clear();
        banks().clear();
        mappings().clear();
        groups().clear();
    }

    // The caller owns the returned dictionary and must free it.
    t_dictionary* snapshot(const char* id, const char* name)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("id"), gensym(id));
        dictionary_appendsym(d, gensym("name"), gensym(name));
        return d;
    }

    void add_snapshot(const char* id, const char* name, t_atom_long pos)
    {
        t_dictionary* d = snapshot(id, name);
        jpatchercontroller_addsnapshot(ctl, box("obj-3"), d, pos);
        object_free(d);
    }

    // The edits take a raw pointer into the returned vector, so the caller must keep the vector in
    // a variable for the length of the call.
    std::vector<atom> names(std::vector<const char*> list)
    {
        std::vector<atom> out(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            atom_setsym(&out[i], gensym(list[i]));
        return out;
    }

    t_dictionary* hub = nullptr;
    t_param_edit_services previous{};
};

TEST_F(DataEdits, SnapshotEditsUndoToTheSameListAndCarryTheirCategory)
{
    add_snapshot("a", "First", 0);
    add_snapshot("b", "Second", 1);
    EXPECT_EQ(jpatchercontroller_topundocategory(ctl), gensym("snapshotlist"));
    // Deletes the first entry rather than the last, so an undo that merely appended would give
    // "b:Second a:First" and fail the next check.
    jpatchercontroller_deletesnapshot(ctl, box("obj-3"), gensym("a"), 0);
    EXPECT_EQ(snap_text(), "b:Second");
    undo();
    EXPECT_EQ(snap_text(), "a:First b:Second") << "the snapshot goes back to its place";
    redo();
    EXPECT_EQ(snap_text(), "b:Second");
    undo();

    // Takes the old name before the new one; undo needs the old one to put "Second" back.
    jpatchercontroller_namesnapshot(ctl, box("obj-3"), gensym("b"), gensym("Second"), gensym("Two"));
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "namesnapshot");
    jpatchercontroller_movesnapshot(ctl, box("obj-3"), gensym("b"), 0);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "movesnapshot");
    EXPECT_EQ(snap_text(), "b:Two a:First");
    // Undoes the move alone: b returns to place 1 but keeps the name "Two", which the following
    // undo takes back.
    undo();
    EXPECT_EQ(snap_text(), "a:First b:Two");
    undo();
    EXPECT_EQ(snap_text(), "a:First b:Second");

    // The replacement has the same id but another name, so undo has to bring back the old contents
    // and not just the old id.
    t_dictionary* again = snapshot("b", "Other");
    jpatchercontroller_replacesnapshot(ctl, box("obj-3"), gensym("b"), again);
    object_free(again);
    undo();
    EXPECT_EQ(snap_text(), "a:First b:Second");
    EXPECT_EQ(jpatchercontroller_topundocategory(ctl), gensym("snapshotlist"));

    // Since obj-1 cannot record this, canundo stays 1 on account of the two snapshot additions,
    // which are still on the stack.
    jpatchercontroller_autosavesnapshot(ctl, box("obj-1"), 1);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 1) << "a box without the attribute records nothing";
    atom a = box_atom("obj-1");
    atom one;
    atom_setlong(&one, 1);
    jpatchercontroller_setattr(ctl, 1, &a, gensym("hidden"), -1, 1, &one);
    EXPECT_EQ(jpatchercontroller_topundocategory(ctl), gensym(""));
}

TEST_F(DataEdits, BankEditsUndoWithTheBankIndexNameAndEightSlots)
{
    std::vector<atom> first = names({"gain", "pan"});
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(ctl, box("obj-1"), -1, gensym("Mix"), 2, first.data()), 0);
    // Passes the same atoms with a count of 1, so this bank gets "gain" alone.
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(ctl, box("obj-1"), -1, gensym("Fx"), 1, first.data()), 0);
    ASSERT_EQ(banks().size(), 2u);
    undo();
    ASSERT_EQ(banks().size(), 1u) << "the appended bank is deleted at the index it got";
    EXPECT_EQ(banks()[0].name, "Mix");
    redo();

    // After the redo the banks are Mix and Fx. Deleting index 0 removes Mix, so undo must restore
    // its name, its slots and its place ahead of Fx.
    EXPECT_EQ(jpatchercontroller_parameterbanks_deletebank(ctl, box("obj-1"), 0), 0);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "parameterbanks_deletebank");
    ASSERT_EQ(banks().size(), 1u);
    undo();
    ASSERT_EQ(banks().size(), 2u);
    EXPECT_EQ(bank_text(banks()[0]), "Mix gain pan - - - - - -");

    std::vector<atom> sixteen = names({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"});
    // An edit accepts up to sixteen names although a bank here shows eight, so the call succeeds
    // and the text stops at h.
    EXPECT_EQ(jpatchercontroller_parameterbanks_editbank(ctl, box("obj-1"), 0, gensym("All"), 16, sixteen.data()), 0);
    EXPECT_EQ(bank_text(banks()[0]), "All a b c d e f g h");
    undo();
    EXPECT_EQ(bank_text(banks()[0]), "Mix gain pan - - - - - -");

    // Empties the captured console output, so the later take() holds just the messages of the two
    // refused calls.
    kiv::test::console_lines().take();
    const t_atom_long depth = linklist_getsize(ctl->undomanager->undostack);
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(ctl, box("obj-1"), -1, gensym("X"), 9, sixteen.data()), -1);
    // The vector holds sixteen atoms, so a count of 17 must be refused before the names are read.
    EXPECT_EQ(jpatchercontroller_parameterbanks_editbank(ctl, box("obj-1"), 0, gensym("X"), 17, sixteen.data()), -1);
    const std::vector<std::string> lines = kiv::test::console_lines().take();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "error: new bank: bad number of parameter arguments (9 provided, should be between 0 and 8)",
                         "error: edit bank: bad number of parameter arguments (17 provided, should be between 0 and 16)"}));
    // Clears the patcher's entry but not the hub field, so TearDown still frees the dictionary.
    object_obex_storeflags(p, gensym("_parameter_hub"), nullptr, HASHTAB_FLAG_REFERENCE);
    EXPECT_EQ(jpatchercontroller_parameterbanks_deletebank(ctl, box("obj-1"), 0), -1) << "no hub";
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), depth);
    EXPECT_EQ(banks().size(), 2u);
}

TEST_F(DataEdits, GroupEditsNeedEnoughBoxesAndAViewThatAgrees)
{
    atom pair[] = {box_atom("obj-1"), box_atom("obj-2")};
    atom on;
    atom_setlong(&on, 1);
    jpatchercontroller_begintransaction(ctl, "paste");
    // An edit that succeeds gives the transaction a command to inspect; the refused group edit
    // must leave no trace in its do list or undo list.
    jpatchercontroller_setattr(ctl, 1, pair, gensym("hidden"), -1, 1, &on);
    EXPECT_EQ(jpatchercontroller_jboxgroup_create(ctl, 2, pair), -1) << "no view makes groups";
    jpatchercontroller_endtransaction(ctl);
    EXPECT_TRUE(recorded(top_command(ctl)->dolist, "boxgroup_create").empty());
    EXPECT_TRUE(recorded(top_command(ctl)->undolist, "boxgroup_delete").empty());
    // Takes back the "hidden" edit so that the stack is empty and canundo can be expected to be 0
    // below.
    undo();
    attach_view();
    ASSERT_NE(p->views, nullptr);
    // Group edits look for a view in this list. TearDown takes the view out again.
    linklist_append(p->views, view);
    atom one = box_atom("obj-1");
    EXPECT_EQ(jpatchercontroller_jboxgroup_create(ctl, 1, &one), -1);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    atom two[] = {box_atom("obj-1"), box_atom("obj-2")};
    EXPECT_EQ(jpatchercontroller_jboxgroup_create(ctl, 2, two), 0);
    EXPECT_EQ(groups().size(), 1u);
    // Undo removes both boxes, which leaves an empty set that view_removefromgroup then drops.
    undo();
    EXPECT_TRUE(groups().empty());
    redo();
    EXPECT_EQ(groups().size(), 1u);
    const t_atom_long depth = linklist_getsize(ctl->undomanager->undostack);
    atom three = box_atom("obj-3");
    EXPECT_EQ(jpatchercontroller_jboxgroup_remove(ctl, 1, &three), -1) << "a box in no group";
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), depth) << "a refused change leaves no command";
    // A refused edit must also close any transaction it opened, or later edits would be gathered
    // into it.
    EXPECT_EQ(jpatchercontroller_insidetransaction(ctl), 0);
}

TEST_F(DataEdits, AMappingRecordedWithoutApplyIsMadeOnceAndUndoDeletesIt)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("key"), gensym("cc7"));
    mappings().push_back("cc7");  // made by the caller already
    // The last argument 0 records the edit without carrying it out. The list therefore still has
    // one "cc7", where applying it would have given two. Undo then erases it and redo creates it
    // through the service.
    EXPECT_EQ(jpatchercontroller_mapping_create(ctl, d, 0), 0);
    EXPECT_EQ(mappings(), std::vector<std::string>{"cc7"});
    EXPECT_EQ(jpatchercontroller_topundocategory(ctl), gensym("parameter_map"));
    undo();
    EXPECT_TRUE(mappings().empty());
    redo();
    EXPECT_EQ(mappings(), std::vector<std::string>{"cc7"});
    EXPECT_EQ(jpatchercontroller_mapping_update(ctl, d, nullptr), -1);
    object_free(d);
}

TEST_F(DataEdits, AWrapperCancelLeavesNoCommand)
{
    // The cancelled round comes first, while the undo stack is empty, so that canundo can show 0;
    // after the second round it shows 1.
    for (t_atom_long cancel : {1, 0}) {
        SCOPED_TRACE(cancel);
        jpatchercontroller_wrapper_begin(ctl, gensym("parameterbanks_newbank"));
        std::vector<atom> n = names({"gain"});
        jpatchercontroller_parameterbanks_newbank(ctl, box("obj-1"), -1, gensym("A"), 1, n.data());
        jpatchercontroller_parameterbanks_newbank(ctl, box("obj-1"), -1, gensym("B"), 1, n.data());
        // Cancelling drops the command but does not take back the edits already made: banks A and
        // B stay. The second round brings the total to four, and the single undo below leaves two.
        jpatchercontroller_wrapper_end(ctl, cancel);
        EXPECT_EQ(jpatchercontroller_insidetransaction(ctl), 0);
        EXPECT_EQ(jpatchercontroller_canundo(ctl), cancel ? 0 : 1);
    }
    undo();
    EXPECT_EQ(banks().size(), 2u) << "one undo takes back both banks of the wrapper; the cancelled ones stay";
}

}  // namespace
