// The patcher layer with the drag object, and small kernel classes around a drop: dragged
// objects ("tdragged": a name, a role, an answer to "selectdropped"), a receiver ("treceiver":
// records every drag message and offers the actions it is told to), a patcher view ("tview")
// and a patcher controller that records the insertion flags.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jdrag.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

using kiv::objects::as_method;

// Every message the test objects heard, in order.
inline std::vector<std::string>& drag_journal()
{
    // A function-local static in an inline function is one vector for the whole test program,
    // built at first use. It outlives each test, so DragTest::SetUp has to clear it.
    static std::vector<std::string> j;
    return j;
}

inline void note(std::string line)
{
    drag_journal().push_back(std::move(line));
}

// Numbers travel to these handlers in pointer-sized arguments, so the pointer's bits are printed
// as a signed integer and never dereferenced: a px holding 10 gives "10".
inline std::string word(void* v)
{
    return std::to_string(reinterpret_cast<t_atom_long>(v));
}

struct tdragged {
    // Stays the first member: the struct pointer and the address of ob are used interchangeably as
    // the kernel's object pointer, in object_alloc casts and object_free alike.
    object ob;
    symbol* name;
    symbol* dragrole;
    t_atom_long select_answer;  // -1: leaves the flag
    // The box last reported by "dragobjectcreated"; tests compare it with made_boxes() to see
    // which item a box was made for.
    object* created;
};

inline void* tdragged_getname(tdragged* x, symbol** name)
{
    *name = x->name;
    return nullptr;
}

inline void* tdragged_selectdropped(tdragged* x, t_atom_long* flag)
{
    // A negative answer does not touch *flag, so the caller's own default stands; 0 and 1 are
    // written through as a no and a yes.
    if (x->select_answer >= 0)
        *flag = x->select_answer;
    return nullptr;
}

inline void* tdragged_created(tdragged* x, object* box)
{
    x->created = box;
    return nullptr;
}

struct Action {
    // Used twice by add_actions: as the message sent when the action runs and as the text of its
    // menu entry.
    const char* message;
    bool per_item;
};

// receiver() fills in only actions and accepts, so the remaining flags and at_drop count on
// object_alloc returning zeroed memory. Tests switch on what they need afterwards.
struct treceiver {
    object ob;
    t_atom_long accepts;
    t_atom_long could_accept;
    // Borrowed, not owned: the vector has to outlive every "acceptsdrag" sent to the receiver,
    // which is why tests pass static vectors. Null adds no actions.
    const std::vector<Action>* actions;  // added at "acceptsdrag"
    bool ask_again;                      // the next "dragmove" asks for a new "acceptsdrag"
    bool free_at_drop;
    bool run_drop;    // "dragdrop" runs jdrag_process_drop
    bool note_items;  // "acceptsdrag" and "dragdrop" note the items' names
    bool mark_last;   // "acceptsdrag" renames the last item "marked"
    void (*at_drop)(void*);  // called by "dragdrop" with at_drop_arg, when set
    void* at_drop_arg;
};

// Gives one journal line, such as "items one two" for two items and plain "items" for an empty
// drag.
inline std::string item_names(t_jdrag* d)
{
    std::string out = "items";
    for (t_atom_long i = 0; i < jdrag_itemcount(d); ++i)
        out += std::string(" ") + jdrag_getitemstring(d, i, 0, 0);
    return out;
}

inline void add_actions(treceiver* x, t_jdrag* d)
{
    // Both registration functions take the same arguments, so the conditional picks the function
    // and the call is written once. Actions are added in vector order, and that order decides
    // which is first in the drop.
    if (x->actions)
        for (const Action& a : *x->actions)
            (a.per_item ? jdrag_add_iterated : jdrag_add)(d, &x->ob, gensym(a.message), a.message, nullptr);
}

inline void* treceiver_accepts(treceiver* x, t_jdrag* d, void*)
{
    note("acceptsdrag");
    // Noted before the renaming below, so this entry holds the names as they arrived.
    if (x->note_items)
        note(item_names(d));
    // The count is checked first because an empty drag would otherwise ask for item -1.
    if (x->mark_last && jdrag_itemcount(d) > 0)
        object_method(jdrag_getobject(d, jdrag_itemcount(d) - 1), gensym("setname"), gensym("marked"));
    add_actions(x, d);
    return reinterpret_cast<void*>(x->accepts);
}

inline void* treceiver_could(treceiver* x, t_jdrag*, void*)
{
    note("couldacceptdrag");
    return reinterpret_cast<void*>(x->could_accept);
}

inline void* treceiver_enter(treceiver*, t_jdrag*, void*, void*, void* px, void* py)
{
    note("dragenter " + word(px) + " " + word(py));
    return nullptr;
}

inline void* treceiver_move(treceiver* x, t_jdrag*, void*, void*, void* px, void* py, t_atom_long* again)
{
    note("dragmove " + word(px) + " " + word(py));
    // Clears itself before asking, so a single "dragmove" requests a new "acceptsdrag" and later
    // moves do not. When it is not set, *again is left as the caller had it.
    if (x->ask_again) {
        x->ask_again = false;
        *again = 1;
    }
    return nullptr;
}

inline void* treceiver_exit(treceiver*, t_jdrag*, void*, void*)
{
    note("dragexit");
    return nullptr;
}

inline void* treceiver_drop(treceiver* x, t_jdrag* d, void*, void*, void* px, void* py)
{
    note("dragdrop " + word(px) + " " + word(py));
    if (x->note_items)
        note(item_names(d));
    // The coordinates are integers carried in pointers, so they go through t_atom_long before
    // becoming doubles. The actions run inside this call, after the "dragdrop" entry, and their
    // journal lines follow it.
    if (x->run_drop)
        jdrag_process_drop(d, &x->ob, nullptr, gensym("dropaction"), nullptr, static_cast<double>(reinterpret_cast<t_atom_long>(px)),
                           static_cast<double>(reinterpret_cast<t_atom_long>(py)));
    if (x->at_drop)
        x->at_drop(x->at_drop_arg);
    // Has to be the last use of x, which is gone afterwards. A receiver made by
    // DragTest::receiver() is also listed in made, so a test that sets this flag must take it out
    // of that list or TearDown frees it again.
    if (x->free_at_drop)
        object_free(x);
    return nullptr;
}

inline void* treceiver_fail(treceiver*, t_jdrag*, void*)
{
    note("dragfail");
    return nullptr;
}

// An action's message: its name, the item index and the argument.
template <int N>
inline void* treceiver_action(treceiver*, t_jdrag*, void* index, void*, void*)
{
    // The handler is not told which message called it, so each name gets its own instantiation. N
    // indexes this table and may be only 0 or 1; a further action needs a new entry here and its
    // own class_addmethod line.
    static const char* const names[] = {"act_a", "act_b"};
    note(std::string(names[N]) + " " + word(index));
    return nullptr;
}

// Boxes made by "act_box": a box of class "tbox" for the item at the drop.
inline std::vector<object*>& made_boxes()
{
    static std::vector<object*> b;
    return b;
}

inline void* treceiver_make_box(treceiver*, t_jdrag* d, void* index, object* view, void*)
{
    // The dictionary belongs to this handler and is freed once jdrag_createobject has returned.
    // The result is stored even when it is null, so a test can see that a box was not made.
    t_dictionary* dict = dictionary_new();
    dictionary_appendsym(dict, gensym("kivclass"), gensym("tbox"));
    made_boxes().push_back(jdrag_createobject(d, view, dict, reinterpret_cast<t_atom_long>(index)));
    object_free(dict);
    return nullptr;
}

// The drag code cannot know this struct; patcher and presentation are readable from outside as
// attributes, registered by offset in register_drag_test_classes.
struct tview {
    object ob;
    object* patcher;
    char presentation;
};

// The patcher's controller: boxes come from the patcher, the flags are recorded.
struct tcontroller {
    object ob;
    object* patcher;
};

// One entry for each "createobject" the controller received, in order, so the entries line up with
// the boxes a test asked for.
inline std::vector<t_atom_long>& insert_flags()
{
    static std::vector<t_atom_long> f;
    return f;
}

inline void* tcontroller_new(object* patcher)
{
    auto* x = static_cast<tcontroller*>(object_alloc(class_findbyname(gensym("nobox"), gensym("jpatchercontroller"))));
    x->patcher = patcher;
    return x;
}

inline void* tcontroller_setview(tcontroller*, object* view)
{
    // Setting and removing the view leave different lines, which lets a test check that the view
    // is taken away before the transaction ends.
    note(view ? "setpatcherview" : "setpatcherview none");
    return nullptr;
}

inline void* tcontroller_begin(tcontroller*, symbol* name)
{
    note(std::string("begintransaction ") + name->name);
    return nullptr;
}

// The "text" of each box dictionary the controller was given.
inline std::vector<std::string>& inserted_texts()
{
    static std::vector<std::string> t;
    return t;
}

inline void* tcontroller_create(tcontroller* x, t_dictionary* d, void* flags)
{
    // Recorded before the box is made, so the flags are kept even if the creation fails.
    insert_flags().push_back(reinterpret_cast<t_atom_long>(flags));
    symbol* cls = nullptr;
    const char* text = nullptr;
    dictionary_getsym(d, gensym("kivclass"), &cls);
    // dictionary_getstring answers 0 on success. Boxes without a "text", such as those of
    // "act_box", therefore leave flags but no entry in inserted_texts().
    if (dictionary_getstring(d, gensym("text"), &text) == 0 && cls)
        inserted_texts().push_back(std::string(cls->name) + ": " + text);
    return newobject_fromdictionary(x->patcher, d);
}

inline void* tcontroller_end(tcontroller*)
{
    note("endtransaction");
    return nullptr;
}

// Runs before every test through SetUp. The handlers take raw C arguments rather than atoms, so
// their signatures must match what the sender passes; nothing checks them at the call.
inline void register_drag_test_classes()
{
    kivclass* c = class_new("tdragged", nullptr, nullptr, sizeof(tdragged), nullptr, 0);
    class_addmethod(c, as_method(&tdragged_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&tdragged_selectdropped), "selectdropped", atomtype_cant, 0);
    class_addmethod(c, as_method(&tdragged_created), "dragobjectcreated", atomtype_cant, 0);
    // Only tdragged gets this attribute. A treceiver used as a drag item thus serves as an object
    // without a role.
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdragged, dragrole)));
    class_register(gensym("nobox"), c);

    c = class_new("treceiver", nullptr, nullptr, sizeof(treceiver), nullptr, 0);
    class_addmethod(c, as_method(&treceiver_accepts), "acceptsdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_could), "couldacceptdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_enter), "dragenter", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_move), "dragmove", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_exit), "dragexit", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_drop), "dragdrop", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_fail), "dragfail", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_action<0>), "act_a", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_action<1>), "act_b", atomtype_cant, 0);
    class_addmethod(c, as_method(&treceiver_make_box), "act_box", atomtype_cant, 0);
    class_register(gensym("nobox"), c);

    c = class_new("tview", nullptr, nullptr, sizeof(tview), nullptr, 0);
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(tview, patcher)));
    class_addattr(c, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr, offsetof(tview, presentation)));
    class_register(gensym("nobox"), c);

    // Registered under the name tcontroller_new looks up. Its constructor takes one object, the
    // patcher, and the final 0 closes the argument type list.
    c = class_new("jpatchercontroller", as_method(&tcontroller_new), nullptr, sizeof(tcontroller), nullptr,
                  atomtype_object, 0);
    class_addmethod(c, as_method(&tcontroller_setview), "setpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_begin), "begintransaction_localized", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_create), "createobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&tcontroller_end), "endtransaction", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
}

// The patcher layer with the test classes, a patcher with its controller and a view of it.
class DragTest : public BoxTest {
protected:
    void SetUp() override
    {
        // The classes come first, because the allocation of the view below looks its class up by
        // name. The records are static and are emptied after the base setup, so a test starts with
        // nothing noted.
        register_drag_test_classes();
        jdrag_initclass();
        BoxTest::SetUp();
        drag_journal().clear();
        insert_flags().clear();
        inserted_texts().clear();
        made_boxes().clear();
        view = static_cast<tview*>(object_alloc(class_findbyname(gensym("nobox"), gensym("tview"))));
        view->patcher = reinterpret_cast<object*>(p);
    }
    void TearDown() override
    {
        jdrag_new();  // frees the items the drag owns while the kernel still runs
        // Comes after jdrag_new() has let go of its items and before the base teardown, since
        // object_free still needs the kernel.
        for (object* o : made)
            object_free(o);
        object_free(view);
        BoxTest::TearDown();
    }

    // The texts are interned by gensym, so the caller's strings may be temporary. The object is
    // owned by made and must not be freed by the test.
    tdragged* dragged(const char* name, const char* role = nullptr, t_atom_long select_answer = -1)
    {
        auto* x = static_cast<tdragged*>(object_alloc(class_findbyname(gensym("nobox"), gensym("tdragged"))));
        x->name = gensym(name);
        x->dragrole = role ? gensym(role) : nullptr;
        x->select_answer = select_answer;
        made.push_back(&x->ob);
        return x;
    }

    treceiver* receiver(const std::vector<Action>* actions = nullptr, t_atom_long accepts = 1)
    {
        auto* x = static_cast<treceiver*>(object_alloc(class_findbyname(gensym("nobox"), gensym("treceiver"))));
        x->actions = actions;
        x->accepts = accepts;
        made.push_back(&x->ob);
        return x;
    }

    // A drag of the objects.
    t_jdrag* drag_of(const std::vector<tdragged*>& objects)
    {
        // There is one drag object, so each call empties and refills the same one: a pointer from
        // an earlier drag_of now shows the new items.
        t_jdrag* d = jdrag_new();
        for (tdragged* o : objects)
            jdrag_addsource(d, &o->ob, nullptr);
        return d;
    }

    std::vector<object*> made;
    tview* view = nullptr;
};

}  // namespace kiv::test
