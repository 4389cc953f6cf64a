// File > New From Clipboard in the program's layers: what the clipboard holds decides whether a
// text window opens, and with what text.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "appobject/app_object.h"
#include "controller/edits_internal.h"
#include "kiv/attr.h"
#include "kiv/clipboard_backend.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jundo.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "program_layers_support.h"

namespace kiv::test {
namespace {

// A clipboard holding the text and, when asked, a small image.
class Board : public kiv::toolkit::ClipboardBackend {
public:
    Board(std::string text, bool image) : text_(std::move(text)), image_(image) { ++changes_; }
    std::string text() override { return text_; }
    bool putText(std::string_view) override { return false; }
    bool imagePng(std::string& png) override
    {
        if (!image_)
            return false;
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(juce::Image(juce::Image::ARGB, 3, 2, true), out);
        png.assign(static_cast<const char*>(out.getData()), out.getDataSize());
        return true;
    }
    long changeNumber() override { return changes_; }

private:
    std::string text_;
    bool image_;
    static inline long changes_ = 0;  // each board is a change the clipboard class sees
};

// The objects of the class now registered.
std::vector<object*> registered(const char* classname)
{
    std::vector<object*> found;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (object_register_getnames(gensym("nobox"), &count, &names) != 0)
        return found;
    for (t_atom_long i = 0; i < count; ++i)
        if (auto* o = static_cast<object*>(object_findregistered(gensym("nobox"), names[i])))
            if (object_classname(o) == gensym(classname))
                found.push_back(o);
    sysmem_freeptr(names);
    return found;
}

std::string text_of(object* editor)
{
    char** text = nullptr;
    object_method(editor, gensym("gettext"), &text);
    std::string out = text && *text ? *text : "";
    if (text)
        sysmem_freehandle(text);
    return out;
}

void new_from_clipboard()
{
    object* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
    ASSERT_NE(clip, nullptr);
    object_method(clip, gensym("newfrom"));
    object_free(clip);
}

class NewFromClipboard : public ProgramLayersTest {};

TEST_F(NewFromClipboard, TextOpensATextWindowAndAnImageAloneOpensNothing)
{
    const struct {
        const char* text;
        bool image;
        bool opens;
    } cases[] = {{"", true, false}, {"words", true, true}, {"words", false, true}, {"", false, true}};
    for (const auto& c : cases) {
        kiv::toolkit::set_clipboard_backend(std::make_unique<Board>(c.text, c.image));
        const size_t before = registered("jed").size();
        new_from_clipboard();
        const std::vector<object*> after = registered("jed");
        ASSERT_EQ(after.size(), before + (c.opens ? 1 : 0)) << '"' << c.text << '"' << c.image;
        if (c.opens) {
            EXPECT_EQ(text_of(after.back()), c.text);
            object_free(after.back());
        }
    }
    kiv::toolkit::set_clipboard_backend(nullptr);
}

// Patcher data pastes into a new patcher with its own reading of the edit preferences; after it
// the editor reads the application's preferences again, not the built-in values.
TEST_F(NewFromClipboard, PatcherDataLeavesTheEditorReadingTheApplicationsPreferences)
{
    namespace ctl = kiv::editor::controller;
    object* app = kiv::app::app_object();
    ASSERT_NE(app, nullptr);
    const t_atom_long was = object_attr_getlong(app, gensym("patchingmechanics"));
    object_attr_setlong(app, gensym("patchingmechanics"), 0);  // built in: 1
    ASSERT_EQ(ctl::preference("patchingmechanics"), 0);
    kiv::toolkit::set_clipboard_backend(std::make_unique<Board>(R"({ "boxes" : [ ], "lines" : [ ] })", false));
    new_from_clipboard();
    EXPECT_EQ(ctl::preference("patchingmechanics"), 0);
    object_attr_setlong(app, gensym("patchingmechanics"), was);
    kiv::toolkit::set_clipboard_backend(nullptr);
}

// Copied boxes open a new patcher each time: untitled under a name of its own, unlocked, edited,
// holding the boxes, with the paste undoable as one step named for the command.
TEST_F(NewFromClipboard, PatcherDataOpensAnUntitledUnlockedEditedPatcherEachTime)
{
    kiv::toolkit::set_clipboard_backend(std::make_unique<Board>(
        R"({ "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "text" : "t b", )"
        R"("patching_rect" : [ 20.0, 20.0, 40.0, 22.0 ] } } ], "lines" : [ ] })",
        false));
    const std::vector<object*> before = registered("jpatcher");
    new_from_clipboard();
    new_from_clipboard();
    std::vector<object*> made;
    for (object* p : registered("jpatcher"))
        if (std::find(before.begin(), before.end(), p) == before.end())
            made.push_back(p);
    ASSERT_EQ(made.size(), 2u);
    std::vector<std::string> names;
    for (object* p : made) {
        names.emplace_back(object_attr_getsym(p, gensym("name"))->name);
        EXPECT_EQ(names.back().rfind("Untitled", 0), 0u) << names.back();
        // Its view holds the lock state the user sees.
        object* view = jpatcher_get_firstview(p);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(object_attr_getlong(view, gensym("locked")), 0);
        EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 0);
        EXPECT_NE(object_attr_getlong(p, gensym("dirty")), 0);
        EXPECT_NE(jpatcher_get_firstobject(p), nullptr);
        auto* controller = reinterpret_cast<t_jpatchercontroller*>(reinterpret_cast<t_jpatcher*>(p)->controller);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(linklist_getsize(controller->undomanager->undostack), 1);
        EXPECT_STREQ(static_cast<t_undoable_command*>(linklist_getindex(controller->undomanager->undostack, 0))->name,
                     "New From Clipboard");
    }
    EXPECT_NE(names[0], names[1]);
    kiv::toolkit::set_clipboard_backend(nullptr);
}

}  // namespace
}  // namespace kiv::test
