// The text editor object: files opened and saved, encodings, the owner protocol, find, line
// selection, close answers, menu enabling and remembered window locations.
#include <gtest/gtest.h>

#include "jed_object_fixture.h"
#include "kiv/binbuf.h"
#include "kiv/code_tokenisers.h"
#include "kiv/dictionary.h"
#include "kiv/jwind_list.h"

namespace kiv::controls::texteditor::test {
namespace {

// Messages whose arguments arrive as an atom list (seterror, scroll, clr, paste) go through here.
// object_method is used instead where the handler takes plain C arguments. The returned atom is
// discarded, so tests check effects rather than results.
void typed(t_jed* x, const char* message, long ac = 0, atom* av = nullptr)
{
    atom rv;
    object_method_typed(x, gensym(message), ac, av, &rv);
}

// Gives back null when nothing was opened, so callers can assert on the pointer. The editor is not
// added to the fixture's list here; a test that gets one pushes it onto editors itself, after the
// null check.
t_jed* opened(const char* name, short folder, long* result = nullptr)
{
    object* made = nullptr;
    const long r = open_file(name, folder, &made);
    if (result)
        *result = r;
    return as_jed(made);
}

TEST_F(JedObjectTest, OpeningAFileChoosesTheSyntaxByItsExactSuffix)
{
    // Case matters: notes.CPP gets no syntax while notes.cpp does. The attribute holds the name of
    // the syntax, not the file's own suffix, so notes.cp reports .cpp.
    const struct {
        const char* name;
        const char* syntax;
    } cases[] = {{"notes.CPP", ""}, {"notes.cp", ".cpp"}, {"notes.cpp", ".cpp"}, {"s.lua", ".lua"},
                 {"notes.txt", ""}, {"noext", ""}};
    for (const auto& c : cases) {
        write(c.name, "int a;\n");
        t_jed* x = opened(c.name, folder);
        ASSERT_NE(x, nullptr) << c.name;
        editors.push_back(&x->ob);
        EXPECT_STREQ(object_attr_getsym(x, gensym("syntax"))->name, c.syntax) << c.name;
        EXPECT_STREQ(x->title->name, c.name);
        EXPECT_EQ(text_of(x), "int a;\n");
        // Filling a new editor from a file does not count as an edit.
        EXPECT_EQ(x->dirty, 0);
    }
}

TEST_F(JedObjectTest, TextThatIsNotUtf8OpensAsMacRomanAndBinaryTextKeepsTheOldText)
{
    // 0x8e is a UTF-8 continuation byte with no lead byte before it, so the file cannot be read as
    // UTF-8 and the Mac Roman reading is taken. The e acute is then held as the two bytes C3 A9.
    write("roman.txt", "caf\x8e");  // Mac Roman e acute
    t_jed* x = opened("roman.txt", folder);
    ASSERT_NE(x, nullptr);
    editors.push_back(&x->ob);
    EXPECT_EQ(text_of(x), "caf\xc3\xa9");

    // The bytes hold zeros at offsets 2 and 5, so the length 6 has to be passed; counting up to a
    // terminator would stop after two bytes. The refusal shows as a nonzero result and a posted
    // message, with the earlier text still in place.
    const char binary[] = "\x01\x02\x00\x04\x05\x00";
    EXPECT_NE(jed_settextwithlength(&x->ob, binary, 6, nullptr), 0);
    EXPECT_EQ(text_of(x), "caf\xc3\xa9");
    EXPECT_TRUE(posted("invalid text data, could not display in editor window"));

    // Inserted text is converted from its encoding, at the caret.
    code_editor(x).moveCaretToEnd(false);
    // With the caret moved to the end, the three bytes are appended, and 0x8e again turns into C3
    // A9.
    object_method(x, gensym("inserttext"), const_cast<char*>(" \x8e!"), gensym("macroman"));
    EXPECT_EQ(text_of(x), "caf\xc3\xa9 \xc3\xa9!");

    // Malformed bytes the length left unchecked, or inserted as UTF-8, become U+FFFD.
    ASSERT_EQ(jed_settextwithlength(&x->ob, "ab\xff\xc3", 2, nullptr), 0);
    // The length 2 covers just "ab", yet the text that arrives has all four bytes. 0xff and the
    // lead byte 0xc3 with nothing after it each turn into one U+FFFD, which is EF BF BD.
    EXPECT_EQ(text_of(x), "ab\xef\xbf\xbd\xef\xbf\xbd");
    object_method(x, gensym("inserttext"), const_cast<char*>("\xfe"), gensym("utf-8"));
    // The new character lands in front because replacing the whole text left the caret at the
    // start. The literal is split before "ab" because a and b are hex digits and would otherwise
    // be read as part of the \xbf\xbd escape.
    EXPECT_EQ(text_of(x), "\xef\xbf\xbd" "ab\xef\xbf\xbd\xef\xbf\xbd");

    // The explicit length 7 keeps the zero bytes; a string built from the bare literal would end
    // after "ab".
    write("data.txt", std::string("ab\0\0cd\0", 7));
    long result = 0;
    t_jed* data = opened("data.txt", folder, &result);
    ASSERT_NE(data, nullptr);
    editors.push_back(&data->ob);
    // Binary data still yields an editor, empty and with result -1, unlike an unreadable file,
    // where the pointer is null as well. The test therefore has an editor to hand to the fixture.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(text_of(data), "");
}

TEST_F(JedObjectTest, ABinaryPatcherWithoutATextSuffixOpensUntitledWithoutAFileName)
{
    binbuf* b = binbuf_new();
    atom a[2];
    atom_setsym(a, gensym("hello"));
    atom_setlong(a + 1, 3);
    binbuf_insert(b, nullptr, 2, a);
    char name[] = "patch.bin";
    ASSERT_EQ(binbuf_write(b, name, folder, 1), 0);
    object_free(b);

    t_jed* x = opened("patch.bin", folder);
    ASSERT_NE(x, nullptr);
    editors.push_back(&x->ob);
    // The file name stays empty although a file was read, so the editor holding the text form is
    // not tied to patch.bin.
    EXPECT_STREQ(x->filename->name, "");
    // rfind with start position 0 can match at the very beginning and nowhere else, so this tests
    // for a prefix and allows whatever follows "Untitled".
    EXPECT_EQ(std::string(x->title->name).rfind("Untitled", 0), 0u) << x->title->name;
    EXPECT_NE(text_of(x).find("hello 3"), std::string::npos) << text_of(x);
}

TEST_F(JedObjectTest, AProtectedBinaryPatcherOpensNothing)
{
    binbuf* b = binbuf_new();
    atom a;
    atom_setsym(&a, gensym("hidden"));
    binbuf_insert(b, nullptr, 1, &a);
    char name[] = "locked.bin";
    ASSERT_EQ(binbuf_write(b, name, folder, 1), 0);
    object_free(b);
    std::string bytes = read("locked.bin");
    // Checked before the byte is changed: if the layout of the file moved, the test stops here
    // instead of altering some other byte and passing or failing for the wrong reason.
    ASSERT_EQ(bytes[0], 2);  // the version, little-endian: 3 is the one that cannot be unlocked
    bytes[0] = 3;
    write("locked.bin", bytes);

    long result = 0;
    EXPECT_EQ(opened("locked.bin", folder, &result), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(posted("locked.bin: file is protected"));
}

TEST_F(JedObjectTest, AFileThatCannotBeReadOpensNothing)
{
    // Starts at 0 so that the -1 checked below must have been written by the open call.
    long result = 0;
    EXPECT_EQ(opened("missing.txt", folder, &result), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(posted("missing.txt: can't open, error"));
}

TEST_F(JedObjectTest, SavingUnderALuaNameRebuildsTheEditorKeepingTextAndAnnotations)
{
    t_jed* x = make();
    // Length 0 takes the string up to its terminator, as the other tests here rely on too.
    ASSERT_EQ(jed_settextwithlength(&x->ob, "print(1)\n", 0, nullptr), 0);
    // The caret is at the start after the text is set, so the insertion gives "-- print(1)". It
    // also marks the editor as changed, which lets the later dirty check show that the save
    // cleared the mark.
    code_editor(x).insertTextAtCaret("-- ");
    ASSERT_EQ(x->dirty, 1);
    t_dictionary* error = dictionary_new();
    dictionary_appendsym(error, gensym("type"), gensym("error"));
    dictionary_appendlong(error, gensym("line"), 1);
    dictionary_appendsym(error, gensym("msg"), gensym("bad"));
    atom a;
    atom_setobj(&a, error);
    typed(x, "seterror", 1, &a);
    // The dictionary is freed right after the message, and the annotation is still counted after
    // the save, so the annotation must not depend on the dictionary staying alive.
    object_free(error);
    // Kept for comparing addresses and nothing else. The save replaces the editor component, so
    // this pointer must not be followed afterwards.
    JedTextEditor* before = x->textEditor;

    EXPECT_EQ(jed_saveto(x, "x.lua", folder), 0);
    EXPECT_NE(x->textEditor, before);
    // The cast gives null for a tokeniser of another class, so this checks that the Lua one was
    // really put in, beyond the change of component.
    EXPECT_NE(dynamic_cast<KivLuaCodeTokeniser*>(x->textEditor->tokeniser()), nullptr);
    EXPECT_EQ(text_of(x), "-- print(1)\n");
    EXPECT_EQ(read("x.lua"), "-- print(1)\n");
    EXPECT_EQ(x->textEditor->view().annotations().size(), 1);
    // Putting the text into the new component must not remain as an undo step; otherwise one undo
    // after the save would take the whole text away.
    EXPECT_FALSE(x->textEditor->document().getUndoManager().canUndo());
    EXPECT_EQ(x->dirty, 0);
    EXPECT_STREQ(x->title->name, "x.lua");
}

TEST_F(JedObjectTest, ARefusedSaveRenamesButWritesNothingAndReportsFailure)
{
    // The owner answers the save question with this value. Both rounds take the new name, d0.json
    // or d1.json, but 0 stops before the file is written and the text stays dirty.
    for (const t_atom_long cansave : {0, 1}) {
        // The log of owner messages is shared by both rounds, and the comparisons below are
        // against its whole contents.
        told.clear();
        t_jed* x = make(&make_owner(cansave)->ob);
        jed_settextwithlength(&x->ob, "{}", 0, nullptr);
        code_editor(x).insertTextAtCaret(" ");
        const std::string name = "d" + std::to_string(cansave) + ".json";
        const t_atom_long result = jed_saveto(x, name.c_str(), folder);
        EXPECT_STREQ(x->title->name, name.c_str());
        EXPECT_STREQ(x->filename->name, name.c_str());
        if (cansave) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(read(name.c_str()), " {}");
            EXPECT_EQ(x->dirty, 0);
            // The owner is asked before the write and told after it, both times under the new
            // name. A refusal ends with the question, so the second message is absent there.
            EXPECT_EQ(told, (std::vector<std::string>{"edcansave " + name, "eddidsave " + name}));
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_FALSE(std::filesystem::exists(dir / name));
            EXPECT_EQ(x->dirty, 1);
            EXPECT_EQ(told, (std::vector<std::string>{"edcansave " + name}));
        }
    }
}

TEST_F(JedObjectTest, AFailedCreateReportsFailureAndKeepsTheTextDirty)
{
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "old", 0, nullptr);
    code_editor(x).insertTextAtCaret("new ");
    // With the folder gone, no file can be created in it, so the failure comes at the creating
    // step. The edit stays marked as unsaved.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(jed_saveto(x, "gone.txt", folder), -1);
    EXPECT_EQ(x->dirty, 1);
    EXPECT_TRUE(posted("gone.txt: error -1 creating file"));
}

TEST_F(JedObjectTest, AFailedSaveLeavesTheOldFileWhole)
{
    write("keep.txt", "precious");
    // The save fails here because the owner refuses, not because of the disk, and the file already
    // under that name must come through untouched.
    t_jed* x = make(&make_owner(0)->ob);
    jed_settextwithlength(&x->ob, "other", 0, nullptr);
    EXPECT_EQ(jed_saveto(x, "keep.txt", folder), -1);
    EXPECT_EQ(read("keep.txt"), "precious");
}

// Saving over a file replaces its text whole and keeps what the file was: its permissions, and
// a link stays a link to the file it named. What is left over from an interrupted save does not
// leak into the file.
TEST_F(JedObjectTest, SavingOverAFileKeepsItsModeAndItsLink)
{
    namespace fs = std::filesystem;
    // The modes are 0600 and 0750. Under the common umask of 022 a newly created plain file gets
    // 0644, so neither can come about by chance; the save has to carry the mode over from the old
    // file.
    const struct {
        const char* name;
        fs::perms mode;
    } files[] = {{"private.txt", fs::perms::owner_read | fs::perms::owner_write},
                 {"tool.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec}};
    for (const auto& f : files) {
        write(f.name, "old text, longer than the new");
        fs::permissions(dir / f.name, f.mode);
        // This is the name the save uses for its temporary file, for example .private.txt.saving.
        // Appending to the leftover, or giving up because it exists, would show in the check for
        // exactly "new".
        write((std::string(".") + f.name + ".saving").c_str(), "left over from a save that was cut short");
        t_jed* x = make();
        jed_settextwithlength(&x->ob, "new", 0, nullptr);
        ASSERT_EQ(jed_saveto(x, f.name, folder), 0) << f.name;
        EXPECT_EQ(read(f.name), "new") << f.name;
        EXPECT_EQ(fs::status(dir / f.name).permissions(), f.mode) << f.name;
    }
    write("real.txt", "old");
    // The link's target is relative and resolves from the link's own directory. Renaming a new
    // file over link.txt would turn the link into a plain file and leave real.txt saying "old", so
    // the save has to follow the link first.
    fs::create_symlink("real.txt", dir / "link.txt");
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "through the link", 0, nullptr);
    ASSERT_EQ(jed_saveto(x, "link.txt", folder), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read("real.txt"), "through the link");
}

// A save that cannot replace the file reports it and leaves no temporary file behind.
TEST_F(JedObjectTest, ASaveThatCannotReplaceTheFileReportsItAndCleansUp)
{
    // A directory with something in it holds the target name, so a file cannot be renamed over it.
    // The temporary file can still be created beside it, which puts the failure in the replacing
    // step; hence "writing" in the message, not "creating".
    std::filesystem::create_directories(dir / "taken.txt" / "inside");
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "text", 0, nullptr);
    code_editor(x).insertTextAtCaret("more ");
    EXPECT_EQ(jed_saveto(x, "taken.txt", folder), -1);
    EXPECT_EQ(x->dirty, 1);
    EXPECT_TRUE(posted("taken.txt: error -1 writing file"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".taken.txt.saving"));
}

TEST_F(JedObjectTest, FreeingHandsTheWholeTextToTheOwner)
{
    t_jed* x = make(&make_owner(1)->ob);
    jed_settextwithlength(&x->ob, "abc", 0, nullptr);
    object_free(x);
    // The test has already freed the editor, so the fixture must drop its pointer and not handle
    // it again.
    forget(x);
    EXPECT_EQ(closed_text, "abc");
}

TEST_F(JedObjectTest, FindNextWalksTheMatchesIgnoringCaseThenWraps)
{
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "ab AB ab", 0, nullptr);
    x->frame->getFindBar()->setFindText("ab");
    // Ranges exclude their end. The three matches start at 0, 3 and 6, with the middle one
    // differing in case, and the fourth click wraps to the first.
    for (const auto& [start, end] : {std::pair{0, 2}, {3, 5}, {6, 8}, {0, 2}}) {
        object_method(x, gensym("findnextclicked"));
        EXPECT_EQ(selection(x), juce::Range<int>(start, end));
    }
    // Nothing before the caret: previous wraps to the last match.
    code_editor(x).moveCaretTo(juce::CodeDocument::Position(x->textEditor->document(), 0), false);
    object_method(x, gensym("findprevclicked"));
    EXPECT_EQ(selection(x), juce::Range<int>(6, 8));
    object_method(x, gensym("findprevclicked"));
    // Going back again starts from the selected match at 6, not from its end, and so reaches the
    // one at 3.
    EXPECT_EQ(selection(x), juce::Range<int>(3, 5));

    x->frame->getFindBar()->setFindText("");
    object_method(x, gensym("findnextclicked"));
    // Empty search text leaves the selection as it was.
    EXPECT_EQ(selection(x), juce::Range<int>(3, 5));
}

TEST_F(JedObjectTest, SelectLineCountsFromOneAndTakesZeroAsOne)
{
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "first\nsecond\nthird", 0, nullptr);
    for (const auto& [line, start, end] : {std::tuple{0, 0, 5}, {1, 0, 5}, {2, 6, 12}, {3, 13, 18}}) {
        object_method(x, gensym("selectline"), reinterpret_cast<void*>(static_cast<t_atom_long>(line)));
        EXPECT_EQ(selection(x), juce::Range<int>(start, end)) << line;
    }
}

TEST_F(JedObjectTest, ScrollKeepsItsRangeRule)
{
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "0123456789", 0, nullptr);
    // The second number is not where the selection ends. The expected ends fit b minus a, raised
    // to a when smaller: 2 and 7 give 2 to 5, while 4 and 6 give 2, so the range is empty at 4.
    for (const auto& [a, b, start, end] : {std::tuple{2, 7, 2, 5}, {4, 6, 4, 4}}) {
        atom av[2];
        atom_setlong(av, a);
        atom_setlong(av + 1, b);
        typed(x, "scroll", 2, av);
        EXPECT_EQ(selection(x), juce::Range<int>(start, end));
    }
}

TEST_F(JedObjectTest, ClearPutsTheRemovedTextOnTheClipboard)
{
    t_jed* x = make();
    jed_settextwithlength(&x->ob, "keep remove", 0, nullptr);
    code_editor(x).setHighlightedRegion(juce::Range<int>(5, 11));
    EXPECT_EQ(object_commandenabled(x, gensym("clr")), 1);
    typed(x, "clr");
    EXPECT_EQ(text_of(x), "keep ");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), "remove");
    // Removing the selected text leaves nothing selected, which disables the command again.
    EXPECT_EQ(object_commandenabled(x, gensym("clr")), 0);
}

TEST_F(JedObjectTest, PasteIsEnabledForClipboardText)
{
    t_jed* x = make();
    // The words are put on the clipboard without going through the editor, so both the enabling
    // and the paste have to read it.
    kiv::toolkit::clipboard_backend().putText("words");
    EXPECT_EQ(object_commandenabled(x, gensym("paste")), 1);
    typed(x, "paste");
    EXPECT_EQ(text_of(x), "words");
}

TEST_F(JedObjectTest, TheExternalEditorCommandNamesTheFile)
{
    EXPECT_EQ(jed_external_editor_menu_text("a.txt"), "Open a.txt with External Editor");
    EXPECT_EQ(jed_external_editor_menu_text(""), "Open with External Editor");
    // Static, because a lambda that captures nothing is needed for a plain function pointer, and a
    // static variable can be used without capture.
    static std::string set;
    jed_set_command_text = [](symbol*, const char* text) { set = text; };
    t_jed* x = make();
    object_method(x, gensym("filename"), const_cast<char*>("b.js"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)));
    // Asking whether the command is enabled also updates its menu text, so the answer itself is
    // not looked at.
    object_commandenabled(x, gensym("openexternaleditor"));
    jed_set_command_text = nullptr;
    EXPECT_EQ(set, "Open b.js with External Editor");
}

TEST_F(JedObjectTest, TheWindowAndFilePathCannotBeWritten)
{
    t_jed* x = make();
    object_method(x, gensym("filename"), const_cast<char*>("kept.txt"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)));
    object* window = x->window;
    object_attr_setsym(x, gensym("filepath"), gensym("/elsewhere/other.txt"));
    object_attr_setobj(x, gensym("wind"), nullptr);
    EXPECT_STREQ(x->filename->name, "kept.txt");
    EXPECT_EQ(x->window, window);
}

TEST_F(JedObjectTest, AScratchEditorClosesWithoutAsking)
{
    t_jed* x = make();
    // -1 is neither of the two expected answers, so a handler that wrote nothing would be caught.
    // Between the calls the scratch attribute is the one thing that changes, so it alone turns 0
    // into 3.
    short answer = -1;
    object_method(x, gensym("okclose"), const_cast<char*>("Save?"), &answer);
    EXPECT_EQ(answer, 0);
    object_attr_setlong(x, gensym("scratch"), 1);
    object_method(x, gensym("okclose"), const_cast<char*>("Save?"), &answer);
    EXPECT_EQ(answer, 3);
}

TEST_F(JedObjectTest, ListwindowReadsTheVisibleByte)
{
    t_jed* x = make();
    EXPECT_EQ(object_attr_getlong(x, gensym("listwindow")), 0);
    object_attr_setlong(x, gensym("listwindow"), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("visible")), 1);
    object_method(x, gensym("vis"));
    // The vis message leaves the byte with all bits set. It is read as unsigned, giving 255 where
    // a signed read would give -1, so callers must not compare the attribute with 1.
    EXPECT_EQ(object_attr_getlong(x, gensym("listwindow")), 255);
}

TEST_F(JedObjectTest, ASecondEditorWithARememberedTitleTakesTheRememberedRectangle)
{
    RecordingOwner* first_owner = make_owner(1);
    // The owner supplies this rectangle, and closing the first editor stores it under the title
    // "Remembered". The title must therefore be set before the close.
    const double remembered[4] = {40, 50, 300, 200};
    std::copy(remembered, remembered + 4, first_owner->windowrect);
    t_jed* first = make(&first_owner->ob);
    object_attr_setsym(first, gensym("title"), gensym("Remembered"));
    object_method(first, gensym("close"));
    forget(first);

    RecordingOwner* second_owner = make_owner(1);
    t_jed* second = make(&second_owner->ob);
    object_attr_setsym(second, gensym("title"), gensym("Other"));
    // Another title finds nothing stored, so the owner's rectangle is still zero. This shows that
    // the later values come from the matching title.
    EXPECT_EQ(second_owner->windowrect[2], 0);
    object_attr_setsym(second, gensym("title"), gensym("Remembered"));
    EXPECT_EQ(std::vector<double>(second_owner->windowrect, second_owner->windowrect + 4),
              std::vector<double>(remembered, remembered + 4));
}

}  // namespace
}  // namespace kiv::controls::texteditor::test
