// Typing into boxes and replacing boxes: a class change re-creates the box and undo restores the
// old one with its id, cords and stacking; a text-only box keeps its object and undo restores
// its text and rectangles; replacing two boxes and undoing leaves exactly the two old boxes.
#include <cstring>

#include "edits_fixture.h"
#include "kiv/jbox.h"
#include "kiv/jediting.h"

namespace {

using namespace edits_test;

// A box text holder answering "gettextptr".
struct Field {
    // Stays the first member: new_field casts the allocation to Field, and b_textfield keeps the
    // address of ob, which settext and note_jsave cast back to Field.
    object ob;
    // Both writers copy at most 255 bytes, so a longer text is cut; strncpy fills the rest of
    // those 255 with zeros, so a short text leaves nothing of a longer one behind.
    char text[256];
};

// Also tells make_classes that the classes exist already.
kivclass* s_field = nullptr;
kivclass* s_note = nullptr;

// Hands out the field's own buffer, not a copy. The size counts the terminating zero: "hello"
// gives 6.
void field_gettextptr(Field* x, char** text, t_atom_long* size)
{
    *text = x->text;
    *size = static_cast<t_atom_long>(std::strlen(x->text)) + 1;
}

Field* new_field(const char* text)
{
    auto* f = static_cast<Field*>(object_alloc(s_field));
    std::strncpy(f->text, text, sizeof f->text - 1);
    return f;
}

// A box of text only (as a comment): typing changes its text, never its object.
struct Note {
    // First member, so that a Note and its t_jbox share one address: settext and note_jsave are
    // registered for Note but take a t_jbox.
    t_jbox box;
};

void* note_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    auto* x = static_cast<Note*>(object_alloc(s_note));
    jbox_new(&x->box, 0, argc, argv);
    const char* text = "";
    if (d)
        dictionary_getstring(d, gensym("text"), &text);
    // Set before jbox_ready, so the box has its text holder by the time it is declared ready.
    x->box.b_textfield = &new_field(text)->ob;
    jbox_ready(&x->box);
    return x;
}

void note_free(Note* x)
{
    jbox_free(&x->box);
}

// Overwrites the text in place; the box and its field stay the same objects.
void settext(t_jbox* x, const char* text)
{
    auto* f = reinterpret_cast<Field*>(x->b_textfield);
    std::strncpy(f->text, text, sizeof f->text - 1);
}

// Writes the key that note_new reads, so a note made from its saved dictionary gets its text back.
void note_jsave(t_jbox* x, t_dictionary* d)
{
    dictionary_appendstring(d, gensym("text"), reinterpret_cast<Field*>(x->b_textfield)->text);
}

void note_enter(t_jbox*) {}

void make_classes()
{
    // SetUp runs for each test, but the classes are registered once per process.
    if (s_field)
        return;
    s_field = class_new("edits_field", nullptr, nullptr, sizeof(Field), nullptr, atomtype_cant, 0);
    class_addmethod(s_field, as_method(&field_gettextptr), "gettextptr", atomtype_cant, 0);
    class_register(gensym("nobox"), s_field);

    s_note = class_new("edits_note", as_method(&note_new), as_method(&note_free), sizeof(Note), nullptr,
                       atomtype_gimme, 0);
    s_note->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(s_note, 0);
    class_addmethod(s_note, as_method(&settext), "settext", atomtype_cant, 0);
    class_addmethod(s_note, as_method(&note_enter), "enter", atomtype_cant, 0);
    class_addmethod(s_note, as_method(&note_jsave), "jsave", atomtype_cant, 0);
    class_register(gensym("box"), s_note);

    // Typing goes to the real object box.
    kivclass* newobj = class_findbyname(gensym("box"), gensym("newobj"));
    ASSERT_NE(newobj, nullptr);
    ASSERT_NE(class_mess(newobj, gensym("settext")), nullptr);
    ASSERT_NE(class_mess(newobj, gensym("enter")), nullptr);
}

class Typing : public Edits {
protected:
    void SetUp() override
    {
        make_classes();
        // obj-2 is the middle of a chain, with a cord to each neighbour, so re-creating it puts
        // two cords at stake. Both rectangles of obj-4 start 100 wide.
        open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60) + "," +
                 json_box("obj-3", "+ 3", 20, 100) + "," +
                 R"({"box": {"id": "obj-4", "kivclass": "edits_note", "text": "hello", "patching_rect": [200, 20, 100, 22], "presentation_rect": [5, 5, 100, 22]}})",
             json_cord("obj-1", 0, "obj-2", 0) + "," + json_cord("obj-2", 0, "obj-3", 1));
    }

    // Looks the box up by id at each call, since a class change or a replacement puts another
    // object under the same id. A holder that sets no pointer reads as "".
    std::string text(const char* id) const
    {
        object* tf = jbox_get_textfield(box(id));
        char* t = nullptr;
        t_atom_long size = 0;
        object_method(tf, gensym("gettextptr"), &t, &size);
        return t ? t : "";
    }

    void type(const char* id, const char* newtext)
    {
        atom a = box_atom(id);
        jpatchercontroller_beginentertext(ctl, &a);
        jpatchercontroller_entertext(ctl, &a, 0, newtext);
    }
};

TEST_F(Typing, AClassChangeUndoesToTheOldBoxWithItsIdCordsAndStacking)
{
    const std::vector<std::string> order = ids();
    const std::set<std::string> joined = cords();
    type("obj-2", "* 5");
    ASSERT_EQ(text("obj-2"), "* 5");
    EXPECT_EQ(object_classname(jbox_get_object(box("obj-2"))), gensym("*")) << "the box was made again";
    EXPECT_EQ(cords(), joined);
    // The second round undoes a box that redo made, not the one made by typing.
    for (int round = 0; round < 2; ++round) {
        undo();
        EXPECT_EQ(text("obj-2"), "+ 2");
        EXPECT_EQ(ids(), order);
        EXPECT_EQ(cords(), joined);
        redo();
        EXPECT_EQ(text("obj-2"), "* 5");
        EXPECT_EQ(ids(), order);
        EXPECT_EQ(cords(), joined);
    }
}

TEST_F(Typing, ATextOnlyEditRestoresTextAndBothRectanglesOfTheSameBox)
{
    object* note = box("obj-4");
    atom a = box_atom("obj-4");
    // Not done through type(), because the widening has to fall between begin and enter. Undo must
    // go back to the width at begin, 100, and redo to the width at enter, 180.
    jpatchercontroller_beginentertext(ctl, &a);
    t_rect wider{200, 20, 180, 22};
    jbox_set_patching_rect(note, &wider);
    t_rect pwider{5, 5, 180, 22};
    jbox_set_presentation_rect(note, &pwider);
    jpatchercontroller_entertext(ctl, &a, 0, "hello world");
    // The checks below go on using the note pointer, which holds only while the box is not made
    // again.
    ASSERT_EQ(box("obj-4"), note);
    for (int round = 0; round < 2; ++round) {
        undo();
        EXPECT_EQ(box("obj-4"), note) << "no box is made again";
        EXPECT_EQ(text("obj-4"), "hello");
        t_rect r{};
        jbox_get_patching_rect(note, &r);
        EXPECT_EQ(r.width, 100);
        jbox_get_presentation_rect(note, &r);
        EXPECT_EQ(r.width, 100);
        redo();
        EXPECT_EQ(text("obj-4"), "hello world");
        jbox_get_patching_rect(note, &r);
        EXPECT_EQ(r.width, 180);
    }
}

TEST_F(Typing, ReplacingTwoBoxesUndoesToExactlyTheTwoOldBoxes)
{
    const std::vector<std::string> order = ids();
    const std::set<std::string> joined = cords();
    // One box without an id stands in for both: each replaced box takes the text "* 9" and keeps
    // its own id.
    t_dictionary* d =
        dictionary_fromjson(R"({"boxes": [{"box": {"kivclass": "newobj", "text": "* 9", "patching_rect": [0, 0, 60, 22]}}]})");
    atom two[2] = {box_atom("obj-1"), box_atom("obj-2")};
    // The transaction makes both replacements one step, so a single undo() brings back both boxes.
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "replace"), 0);
    jpatchercontroller_replaceboxes(ctl, d, 2, two, 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    // Freed before the first undo, so redo has to work from what the commands recorded.
    object_free(d);
    EXPECT_EQ(text("obj-1"), "* 9");
    EXPECT_EQ(text("obj-2"), "* 9");
    for (int round = 0; round < 2; ++round) {
        undo();
        // Comparing the whole id list also catches a replacement box left beside the old ones.
        EXPECT_EQ(ids(), order);
        EXPECT_EQ(text("obj-1"), "+ 1");
        EXPECT_EQ(text("obj-2"), "+ 2");
        EXPECT_EQ(cords(), joined);
        redo();
        EXPECT_EQ(ids(), order);
        EXPECT_EQ(text("obj-1"), "* 9");
    }
}

}  // namespace
