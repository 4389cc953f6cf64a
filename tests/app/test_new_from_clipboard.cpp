// File > New From Clipboard in the program's layers: what the clipboard holds decides whether a
// text window opens, and with what text.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "appobject/app_object.h"
#include "controller/edits_internal.h"
#include "kiv/attr.h"
#include "kiv/clipboard_backend.h"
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

// The text editors now registered.
std::vector<object*> text_editors()
{
    std::vector<object*> found;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (object_register_getnames(gensym("nobox"), &count, &names) != 0)
        return found;
    for (t_atom_long i = 0; i < count; ++i)
        if (auto* o = static_cast<object*>(object_findregistered(gensym("nobox"), names[i])))
            if (object_classname(o) == gensym("jed"))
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
        const size_t before = text_editors().size();
        object* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
        ASSERT_NE(clip, nullptr);
        object_method(clip, gensym("newfrom"));
        object_free(clip);
        const std::vector<object*> after = text_editors();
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
    object* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
    ASSERT_NE(clip, nullptr);
    object_method(clip, gensym("newfrom"));
    object_free(clip);
    EXPECT_EQ(ctl::preference("patchingmechanics"), 0);
    object_attr_setlong(app, gensym("patchingmechanics"), was);
    kiv::toolkit::set_clipboard_backend(nullptr);
}

}  // namespace
}  // namespace kiv::test
